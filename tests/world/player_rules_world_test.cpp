// What the world answers the player rules, the cell lookups and the game tick with: armies
// walked by id with the armies held by cities and buildings, their owners, prisoners and
// leaders, units removed (an emptied army leaves the map), city keeps, the sprites on a cell,
// and the sprites' tick, redraw after a pause and begin-turn.

#include <gtest/gtest.h>

#include <vector>

#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

class PlayerRulesWorldTest : public WorldTest {
protected:
    // Marks need a champion record to sit on.
    static Unit MakeUnit(int32_t type, uint32_t champion = 0) {
        if (champion) return ChampionUnit(type, kExtensionWarrior, champion);
        Unit u;
        u.type = type;
        return u;
    }
};

TEST_F(PlayerRulesWorldTest, ArmiesAreWalkedByIdHeldOnesUnderTheirHoldersIds) {
    Army* a = AddArmy(1, 1, 2);
    a->AddUnit(MakeUnit(5, kChampionLeader));
    a->AddUnit(MakeUnit(6));
    City* city = Add<City>(3, 3);
    city->owner = 2;
    city->garrison = std::make_unique<Army>(7);  // takes its city's owner when found
    city->garrison->AddUnit(MakeUnit(8));
    Add<City>(4, 4)->owner = 2;  // no garrison: no army
    Army* other = AddArmy(5, 5, 3);

    WorldPart& w = *world_;
    std::vector<int32_t> ids;
    for (int32_t id = w.NextArmyId(-1); id >= 0; id = w.NextArmyId(id)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int32_t>{a->id, city->id, other->id}));

    ArmyFacts f;
    ASSERT_TRUE(w.GetArmyFacts(city->id, &f));
    EXPECT_EQ(f.owner, 2);
    EXPECT_EQ(f.unit_count, 1);
    EXPECT_TRUE(w.IsLeaderUnit(a->id, 0));
    EXPECT_FALSE(w.IsLeaderUnit(a->id, 1));
    EXPECT_FALSE(w.IsLeaderUnit(a->id, 15));
    int32_t units = 0;
    EXPECT_EQ(game().CountArmies(2, &units), 2);
    EXPECT_EQ(units, 3);
    EXPECT_FALSE(w.GetArmyFacts(-1, &f));
    EXPECT_EQ(w.NextArmyId(2147483647), -1);
}

TEST_F(PlayerRulesWorldTest, APrisonerWhoseEscortIsGoneIsFree) {
    Army* escort = AddArmy(1, 1, 0);
    Army* prisoner = AddArmy(2, 2, 0);
    prisoner->escort = escort->id;
    ArmyFacts f;
    ASSERT_TRUE(world_->GetArmyFacts(prisoner->id, &f));
    EXPECT_TRUE(f.prisoner);
    game().RemoveSprite(escort);
    ASSERT_TRUE(world_->GetArmyFacts(prisoner->id, &f));
    EXPECT_FALSE(f.prisoner);
    EXPECT_EQ(prisoner->escort, -1);
}

TEST_F(PlayerRulesWorldTest, RemovedUnitsCloseUpAndAnEmptiedArmyLeavesTheMap) {
    Army* a = AddArmy(1, 1, 0);
    for (int32_t t : {10, 11, 12, 13}) a->AddUnit(MakeUnit(t));
    world_->RemoveUnits(a->id, 0x5);
    ASSERT_EQ(a->unit_count, 2);
    EXPECT_EQ(a->units[0].type, 11);
    EXPECT_EQ(a->units[1].type, 13);
    EXPECT_EQ(a->units[2].type, -1);
    const int32_t id = a->id;
    world_->RemoveUnits(id, 0x3);
    EXPECT_EQ(game().FindSprite(id, kSpriteArmy), nullptr);
    EXPECT_EQ(map().SpriteIdAt(Loc(1, 1), kSpriteArmy), -1);

    // A garrison emptied stays with its city.
    City* city = Add<City>(3, 3);
    city->garrison = std::make_unique<Army>(0);
    city->garrison->AddUnit(MakeUnit(1));
    world_->RemoveUnits(city->id, 0x1);
    EXPECT_EQ(game().FindSprite(city->id, kSpriteCity), city);
    EXPECT_EQ(city->garrison->unit_count, 0);
    game().FreeRemovedSprites();
}

TEST_F(PlayerRulesWorldTest, CitiesKeepsAndTheSpritesOnACell) {
    City* c1 = Add<City>(2, 3);
    c1->owner = 4;
    c1->faith = 6;
    c1->buildings[kKeepSlot].level = 3;
    c1->buildings[kKeepSlot].initiates = 12;
    City* c2 = Add<City>(5, 3);
    c2->owner = 4;
    c2->buildings[kKeepSlot].level = 1;
    c2->buildings[kKeepSlot].initiates = 5;
    EXPECT_EQ(world_->NextCityId(-1), c1->id);
    EXPECT_EQ(world_->NextCityId(c1->id), c2->id);
    EXPECT_EQ(world_->NextCityId(c2->id), -1);
    CityFacts f;
    ASSERT_TRUE(world_->GetCityFacts(c1->id, &f));
    EXPECT_EQ(f.faith, 6);
    EXPECT_EQ(f.keep_level, 3);
    EXPECT_EQ(game().CountInitiates(4), 17);
    EXPECT_EQ(game().GetHighestKeepLevel(4, nullptr), 3);
    // No terrain sprite kind, so no temple: nobody controls a faith.
    EXPECT_EQ(game().GetFaithController(6), -1);

    Army* a = AddArmy(2, 3, 1);
    EXPECT_EQ(world_->SpriteIdAtCell(2, 3, kSpriteCity), c1->id);
    EXPECT_EQ(world_->SpriteIdAtCell(2 + kWidth, 3 - kHeight, kSpriteArmy), a->id);  // wrapped
    EXPECT_EQ(world_->SpriteIdAtCell(2, 3, kSpriteSpellEffect), -1);
    EXPECT_EQ(world_->SpriteIdAtCell(0, 0, kSpriteCity), -1);
    map().Release(true);
    EXPECT_EQ(world_->SpriteIdAtCell(2, 3, kSpriteCity), -1);
}

TEST_F(PlayerRulesWorldTest, TheTickAndThePauseReachTheSprites) {
    Army* a = AddArmy(1, 1, 0);
    Add<City>(2, 2)->owner = 0;
    a->draw_flags = 0;
    game().SetPause(1);
    game().SetPause(0);
    EXPECT_NE(a->draw_flags & kDrawDirty, 0) << "unpausing redraws the armies";
    game().RedrawRequest = 0;
    EXPECT_EQ(world_->TickSprites(100), 0);
    EXPECT_EQ(game().RedrawRequest, 1) << "a sprite's first tick asks for a redraw";
    EXPECT_FALSE(a->IsNew());
    int32_t sums[5] = {1, 2, 3, 4, 5};
    world_->AddOwnedResourceDeltas(0, sums);  // the stand-ins yield no deltas
    EXPECT_EQ(sums[2], 3);
    game().CurrentPlayer = 0;
    world_->BeginTurnOf(0);
    EXPECT_EQ(game().CurrentCity, nullptr) << "published only while its begin-turn runs";
}

}  // namespace
}  // namespace qorse
