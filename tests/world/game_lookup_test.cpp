// The game's lookups of map objects by sprite id: the kind flags of army lookups, the fixed
// ids, sprite ids of objects, buildings and cities, removal, and the game reset.

#include <gtest/gtest.h>

#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

// Looks up armies, buildings and cities by id and checks that an answer depends on the flags the
// caller passes as well as on the id. The fixture places one building, one city and one army on a
// map. An army lookup without kFindLookOnly also writes to the army it finds, so the tests look
// first and do the writing lookup afterwards. Garrisons get other owners than their containers,
// which makes that write visible. Later tests cover removal, reset and an army held by a terrain
// sprite, the last in a small world of its own.
class GameLookupTest : public WorldTest {
protected:
    GameLookupTest() {
        building_ = Add<Building>(2, 2);
        building_->block.owner = 4;
        city_ = Add<City>(3, 3);
        city_->owner = 6;
        city_->garrison = std::make_unique<Army>(1);
        army_ = AddArmy(1, 1, 2);
    }
    Building* building_;
    City* city_;
    Army* army_;
};

TEST_F(GameLookupTest, FindSpriteWantsTheType) {
    // The id alone is not enough: the same id asked for as a city gives null.
    EXPECT_EQ(game().FindSprite(army_->id, kSpriteArmy), army_);
    EXPECT_EQ(game().FindSprite(army_->id, kSpriteCity), nullptr);
    EXPECT_EQ(game().FindSprite(-1, kSpriteArmy), nullptr);
}

TEST_F(GameLookupTest, AMapArmyLosesItsContainerBitsUnlessOnlyLookedAt) {
    // The bits are set by hand so that both results show: a look-only search leaves them, an
    // ordinary one clears them.
    army_->flags |= kArmyContainerBits;
    EXPECT_EQ(game().FindArmy(army_->id, kFindSpriteArmy | kFindLookOnly), army_);
    EXPECT_EQ(army_->flags & kArmyContainerBits, kArmyContainerBits);
    EXPECT_EQ(game().FindArmy(army_->id, kFindSpriteArmy), army_);
    EXPECT_EQ(army_->flags & kArmyContainerBits, 0u);
    // Without its kind's flag the id names no army.
    EXPECT_EQ(game().FindArmy(army_->id, kFindCityArmy | kFindBuildingArmy | kFindFixedArmy), nullptr);
}

TEST_F(GameLookupTest, ABuildingWithoutAGarrisonAnswersNullAtOnce) {
    // The fixture gives the building no garrison. Its id is not tried as another kind of army,
    // even when the flags allow that.
    EXPECT_EQ(game().FindArmy(building_->id, kFindBuildingArmy | kFindFixedArmy), nullptr);
    EXPECT_EQ(game().FindArmy(building_->id, kFindReadScope), nullptr);
}

TEST_F(GameLookupTest, AGarrisonTakesItsContainersIdentityUnlessOnlyLookedAt) {
    // Owner 9 differs from the building's owner 4, so it is clear whose owner the garrison has
    // after each lookup.
    building_->garrison = std::make_unique<Army>(9);
    Army* g = building_->garrison.get();
    EXPECT_EQ(game().FindArmy(building_->id, kFindBuildingArmy | kFindLookOnly), g);
    EXPECT_EQ(g->owner, 9);
    EXPECT_EQ(g->id, -1);
    EXPECT_EQ(g->location, -1);
    EXPECT_EQ(g->flags & kArmyContainerBits, 0u);
    // The writing lookup fills in the owner, id, location and container bit from the building.
    // Code that reads these from a garrison depends on such a lookup having come first.
    EXPECT_EQ(game().FindArmy(building_->id, kFindWriteScope), g);
    EXPECT_EQ(g->owner, 4);
    EXPECT_EQ(g->id, building_->id);
    EXPECT_EQ(g->location, building_->location);
    EXPECT_EQ(g->flags & kArmyContainerBits, kArmyBuildingArmy);
    // A building's id is no city's.
    EXPECT_EQ(game().FindArmy(building_->id, kFindCityArmy), nullptr);

    Army* cg = city_->garrison.get();
    // The garrison was made with owner 1 and now takes the city's owner, 6.
    EXPECT_EQ(game().FindArmy(city_->id, kFindCityArmy), cg);
    EXPECT_EQ(cg->owner, 6);
    EXPECT_EQ(cg->flags & kArmyContainerBits, kArmyFromCity);
}

TEST_F(GameLookupTest, FixedIdsNeedTheirFlag) {
    Army* current = AddArmy(5, 5, 3);
    game().CurrentArmy = current;
    EXPECT_EQ(game().FindArmy(kTurnObjectId, kFindFixedArmy), current);
    // The write scope does not include the fixed armies, so the current army cannot be reached
    // through it by this id.
    EXPECT_EQ(game().FindArmy(kTurnObjectId, kFindWriteScope), nullptr);
    for (int i = 0; i < kFixedArmyCount; ++i) {
        // The fixed ids count downwards: army i has the id kAttackerArmyId - i.
        EXPECT_EQ(game().FindArmy(kAttackerArmyId - i, kFindReadScope), armies_->FixedArmy(i)) << i;
        EXPECT_NE(armies_->FixedArmy(i), nullptr);
    }
    EXPECT_EQ(game().FindArmy(kAutocalcAttackerId, kFindFixedArmy), combat_->AutocalcArmy(0));
    EXPECT_EQ(game().FindArmy(kAutocalcDefenderId, kFindFixedArmy), combat_->AutocalcArmy(1));
    EXPECT_NE(combat_->AutocalcArmy(0), combat_->AutocalcArmy(1));
    // Seven flags are set at once, so null here comes from the ids and not from a missing flag.
    for (int32_t id : {-1, -2, -15, 100000}) EXPECT_EQ(game().FindArmy(id, 0x7f), nullptr) << id;
}

TEST_F(GameLookupTest, SpriteIdsOfObjects) {
    // A bare nullptr would fit more than one overload; the casts choose which is tested.
    EXPECT_EQ(game().GetSpriteId(static_cast<const Army*>(nullptr)), -1);
    EXPECT_EQ(game().GetSpriteId(static_cast<const Sprite*>(nullptr)), -1);
    EXPECT_EQ(game().GetSpriteId(army_), army_->id);
    game().CurrentArmy = army_;
    EXPECT_EQ(game().GetSpriteId(army_), kTurnObjectId);  // even though it is also a sprite
    // The answer must not depend on the pointer's static type, so the same army is passed as a
    // Sprite too.
    EXPECT_EQ(game().GetSpriteId(static_cast<Sprite*>(army_)), kTurnObjectId);
    for (int i = 0; i < kFixedArmyCount; ++i)
        EXPECT_EQ(game().GetSpriteId(armies_->FixedArmy(i)), kAttackerArmyId - i);
    EXPECT_EQ(game().GetSpriteId(combat_->AutocalcArmy(1)), kAutocalcDefenderId);
    EXPECT_EQ(game().GetSpriteId(static_cast<Sprite*>(building_)), building_->id);
}

TEST_F(GameLookupTest, BuildingsAndCitiesByIdAndByTheirFixedIds) {
    EXPECT_EQ(game().FindBuilding(building_->id, kFindSprite), building_);
    EXPECT_EQ(game().FindBuilding(building_->id, kFindTurnObject), nullptr);
    EXPECT_EQ(game().FindBuilding(city_->id, kFindSprite), nullptr);
    // This building never goes on the map, so the test deletes it, and then clears CurrentBuilding
    // so that the game keeps no pointer to freed memory.
    auto* b = new Building();
    game().CurrentBuilding = b;
    EXPECT_EQ(game().FindBuilding(kTurnObjectId, kFindSprite | kFindTurnObject), b);
    EXPECT_EQ(game().FindBuilding(kTurnObjectId, kFindSprite), nullptr);
    EXPECT_EQ(game().FindBuilding(kTempBuildingId, kFindStaticBuilding), cities_->StaticBuilding());
    EXPECT_EQ(game().FindBuilding(kTempBuildingId, kFindTurnObject), nullptr);
    delete b;
    game().CurrentBuilding = nullptr;
    EXPECT_EQ(game().FindCity(city_->id, kFindSprite), city_);
    // The current city is the one on the map, so here the test has nothing to delete.
    game().CurrentCity = city_;
    EXPECT_EQ(game().FindCity(kTurnObjectId, kFindTurnObject), city_);
    EXPECT_EQ(game().FindCity(kTurnObjectId, kFindSprite), nullptr);
}

TEST_F(GameLookupTest, RemovalUnlinksAtOnceAndFreesLater) {
    // Id and location are copied because army_ may be used only until FreeRemovedSprites. Between
    // the two calls the object can still be read, as the check of its draw flags does, though no
    // lookup finds it.
    const int32_t id = army_->id;
    const int32_t loc = army_->location;
    game().RemoveSprite(army_);
    EXPECT_NE(army_->draw_flags & kDrawDirty, 0);
    EXPECT_EQ(game().FindSprite(id, kSpriteArmy), nullptr);
    EXPECT_FALSE(map().IsOccupied(loc));
    EXPECT_EQ(game().FindArmy(id, kFindReadScope), nullptr);
    game().FreeRemovedSprites();
    // What the list does not own is not freed by it.
    game().RemoveSprite(armies_->FixedArmy(0));
    // Path ball 3 sits in the list under index 3 and must still be there after the freeing.
    game().RemoveSprite(list().PathBall(3));
    game().FreeRemovedSprites();
    EXPECT_EQ(list().GetSprite(3), list().PathBall(3));
    // A garrison carries its building's id while looked up, but it is the building's, not
    // the list's: removing it takes nothing out of the list.
    building_->garrison = std::make_unique<Army>(2);
    // The write scope gives the garrison the building's id, which makes the case real: a removal
    // that went by id alone would take out the building.
    Army* g = game().FindArmy(building_->id, kFindWriteScope);
    ASSERT_EQ(g->id, building_->id);
    game().RemoveSprite(g);
    game().FreeRemovedSprites();
    EXPECT_EQ(game().FindSprite(building_->id, kSpriteBuilding), building_);
    // The garrison is still alive, with the owner the lookup gave it.
    EXPECT_EQ(building_->garrison->owner, 4);
}

TEST_F(GameLookupTest, ResetReleasesTheMapAndTheFixedArmiesUnits) {
    // Each army gets its own serial, 100 + i, so a record left behind can be traced to its army.
    for (int i = 0; i < kFixedArmyCount; ++i) armies_->FixedArmy(i)->AddUnit(testing::UnitOf(7, 100 + i));
    armies_->static_army.AddUnit(testing::UnitOf(7, 1));
    // Taken before the reset, which releases the map and the army with it.
    const int32_t id = army_->id;
    game().Reset();
    EXPECT_EQ(map().LocationCount(), 0);
    EXPECT_EQ(game().FindSprite(id, kSpriteArmy), nullptr);
    // The armies fall into three groups. These six have a count of 0 while the old unit record is
    // still in place, 2 and 3 have the record cleared to -1, and 8 keeps its unit.
    for (int i : {0, 1, 4, 5, 6, 7}) {
        EXPECT_EQ(armies_->FixedArmy(i)->unit_count, 0) << i;
        EXPECT_EQ(armies_->FixedArmy(i)->units[0].unique_id, 100 + i) << i;  // forgotten, not destroyed
    }
    for (int i : {2, 3}) EXPECT_EQ(armies_->FixedArmy(i)->units[0].unique_id, -1) << i;
    EXPECT_EQ(armies_->FixedArmy(8)->unit_count, 1);
    EXPECT_EQ(armies_->static_army.unit_count, 0);
}

// A terrain sprite kind of the tests' own: its occupant is the army it holds.
class Occupied : public Sprite {
public:
    // The type must match the one the kind is registered for below. The sprite's owner, 11,
    // differs from the occupant's, 5, so a mix-up would show.
    Occupied() { type = kSpriteTree; }
    int32_t GetOwner() override { return 11; }
    Army occupant{5};
};

class OccupiedKind : public SpriteKind {
public:
    std::unique_ptr<Sprite> Create() const override { return std::make_unique<Occupied>(); }
    // The cast holds because Occupied is the only sprite of this type that the test creates.
    Army* HeldArmy(Sprite& s, int32_t, int32_t) const override { return &static_cast<Occupied&>(s).occupant; }
    bool BlocksPath(const Sprite&) const override { return false; }
};

TEST(TerrainLookupTest, AnOccupantTakesTheTerrainSpritesPlaceButKeepsItsOwner) {
    App app;
    // The kinds are given a pointer to this object; being static, it outlives the app and the
    // world.
    static const OccupiedKind kind;
    SpriteKinds kinds;
    RegisterArmyKinds(kinds);
    kinds.Set(kSpriteTree, &kind);
    GameParts parts;
    auto world = std::make_unique<World>(app.game, kinds);
    World* w = world.get();
    // Only the world is attached; this lookup has to work without the armies, cities and combat
    // parts.
    parts.world = std::move(world);
    app.game.Attach(std::move(parts));
    ASSERT_EQ(w->map().Create(8, 8, true), 1);
    auto* t = new Occupied();
    ASSERT_GE(w->map().AddSprite(t, 9), 0);
    // Look-only comes first: the next lookup without it writes the id, location and flag checked
    // below.
    EXPECT_EQ(app.game.FindArmy(t->id, kFindTerrainArmy | kFindLookOnly), &t->occupant);
    EXPECT_EQ(t->occupant.flags & kArmySpriteArmy, 0u);
    EXPECT_EQ(app.game.FindArmy(t->id, kFindWriteScope), &t->occupant);
    EXPECT_EQ(t->occupant.id, t->id);
    EXPECT_EQ(t->occupant.location, 9);
    // Unlike a garrison, the occupant does not take its holder's owner: it stays 5, not 11.
    EXPECT_EQ(t->occupant.owner, 5);
    EXPECT_NE(t->occupant.flags & kArmySpriteArmy, 0u);
    // Although the occupant now has the sprite-army bit, only the terrain flag leads to it.
    EXPECT_EQ(app.game.FindArmy(t->id, kFindBuildingArmy | kFindSpriteArmy), nullptr);
    // Its kind says whether it stands in a path's way.
    EXPECT_FALSE(w->map().IsBlockedForPath(9));
}

}  // namespace
}  // namespace qorse
