// A battle fought on the combat map, from START_COMBAT to the outcome on the world map: the
// world saved and the location map built around the defender, figures standing there (as the
// deployment would put them), one side beaten, the end check and LEAVE_COMBAT, the result
// file written from the combat map and read back after the world returns, and END_COMBAT
// applying what the file says to the world, the fixed records, the unit results and the
// players' spoils.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat_fixture.h"
#include "support/log_reader.h"
#include "tilewrite.h"
#include "world/terrain_sprite.h"

namespace qorse::testing {
namespace {

namespace tw = tilewrite;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class TacticalBattleTest : public CombatTest {
protected:
    TacticalBattleTest() {
        EXPECT_TRUE(app_.SetTempDirectory(dir_.path().string()));
        const std::string text = tw::TileSetText("TILES.LBM");
        EXPECT_EQ(map().tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "TILES.TIL"), 1);
        const std::string types = dir_.Write("SUBTYPE.LBM", Bytes(picwrite::EncodeLBM(tw::SubmapTypes())));
        const std::string heights = dir_.Write("SUBHGT.LBM", Bytes(picwrite::EncodeLBM(tw::SubmapHeights())));
        EXPECT_EQ(map().LoadSubmapPages(types.c_str(), heights.c_str(), nullptr), 1);
        for (int32_t l = 0; l < map().LocationCount(); ++l) map().Cells()[static_cast<size_t>(l)].tile = 0;
        app_.LocalSelection().player = 0;
        app_.interpreter->ClearStack();
        // Every battle is fought on the combat map.
        runner_.Execute("{ pop pop 0 } setautocalcshouldbeusedproc");
    }
    // The end check of successive ticks until this computer posted LEAVE_COMBAT.
    int TicksUntilLeave() {
        for (int tick = 1; tick <= 40; ++tick) {
            combat_->CheckCombatEnd(game());
            for (const GameMessage& m : network_.posted)
                if (m.type() == LEAVE_COMBAT) return tick;
        }
        return -1;
    }
    // The figure that the deployment made of an owner's unit at that combat slot.
    Army* DeployedFigure(int32_t owner, int32_t slot) {
        for (Army* x : MapArmies())
            if (x->owner == owner && x->combat_slot == slot) return x;
        return nullptr;
    }
};

TEST_F(TacticalBattleTest, ABattleOnTheCombatMapEndsAndItsResultFileIsAppliedToTheWorld) {
    Army* a = ArmyOf(5, 4, {kPlainType, kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kPlainType, kWarriorType}, 1);
    Army* bystander = ArmyOf(12, 9, {kPlainType}, 1);
    const int32_t a_id = a->id, d_id = d->id, bystander_id = bystander->id;
    a->flags |= kArmySelected;
    app_.LocalSelection().slots[0].sprite_id = a_id;
    ASSERT_TRUE(runner_.Execute(Battle(a, d_id)));
    ASSERT_EQ(DeliverAll(), 1);
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen) << "the battle is fought on the combat map";
    EXPECT_EQ(map().Width(), 48);

    // The deployment's figures, one per unit: the attacker's two (one wounded), the
    // defender's two, both beaten, one dead and one captured.
    Army* fa = DeployedFigure(0, 0);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(DeployedFigure(0, 1), nullptr);
    fa->units[0].hit_points = 3;
    Army* fd = DeployedFigure(1, 0);
    Army* fc = DeployedFigure(1, 1);
    ASSERT_NE(fd, nullptr);
    ASSERT_NE(fc, nullptr);
    fd->flags |= kArmyDeath;
    runner_.Execute("0 GOLD 5 setincombatspoils 1 FOOD 2 setincombatspoils");
    fc->flags |= kArmyPrisoner;  // a champion, who is held for ransom
    ASSERT_TRUE(fc->units[0].HasChampionRecord());

    const int ticks = TicksUntilLeave();
    EXPECT_EQ(ticks, 12) << "the first detection stops everything, ten ticks pass, then the leave";
    const int32_t gold = game().Players[0].stocks[kGold], food = game().Players[1].stocks[kFood];
    DeliverAll();

    ASSERT_EQ(app_.LocalSelection().view_mode, kScrollingMapScreen) << "back on the world map";
    ASSERT_EQ(map().Width(), kWidth);
    ASSERT_NE(MapArmy(bystander_id), nullptr) << "an army that did not fight is as it was";
    std::vector<int32_t> defenders;
    for (Army* x : MapArmies())
        if (x->owner == 1 && x->id != bystander_id) defenders.push_back(x->unit_count);
    EXPECT_EQ(defenders, std::vector<int32_t>{1}) << "of the beaten defender only the prisoner is left";
    Army* back = MapArmy(a_id);
    ASSERT_NE(back, nullptr) << "the attacker comes back under its id";
    EXPECT_EQ(back->location, Loc(5, 4));
    ASSERT_EQ(back->unit_count, 2);
    EXPECT_EQ(back->units[0].hit_points, 3) << "with what the battle did to it";
    EXPECT_EQ(back->units[1].hit_points, 10);

    EXPECT_EQ(Fixed(-4)->id, a_id);
    EXPECT_EQ(Fixed(-4)->unit_count, 2);
    EXPECT_EQ(Fixed(-5)->unit_count, 0);
    EXPECT_EQ(Fixed(-7)->unit_count, 1) << "the defender's dead";
    EXPECT_EQ(Fixed(-7)->owner, 1);
    EXPECT_EQ(Fixed(-6)->unit_count, 0);
    // The captured champion follows the winner as its prisoner.
    EXPECT_EQ(Fixed(-11)->unit_count, 1);
    Army* prisoner = MapArmy(Fixed(-11)->id);
    ASSERT_NE(prisoner, nullptr);
    EXPECT_EQ(prisoner->escort, a_id);
    EXPECT_EQ(back->prisoner, prisoner->id);

    EXPECT_EQ(runner_.RunForIntegers("getcombatwinner numattackerunits numdefenderunits "
                                     "0 whathappenedtoattackerunit 0 whathappenedtodefenderunit "
                                     "1 whathappenedtodefenderunit"),
              "0 2 2 0 0 0 0 0 3 2 0 7");
    EXPECT_EQ(game().Players[0].stocks[kGold] - gold, 5 * 256) << "the spoils reach the players";
    EXPECT_EQ(game().Players[1].stocks[kFood] - food, 2 * 256);
    EXPECT_EQ(game().CombatantPlayers[0], -1);
    EXPECT_EQ(app_.LocalSelection().CurrentArmyId(game().world()), a_id) << "the selection keeps its army";
    std::string file;
    EXPECT_FALSE(map().ReadCombatResultFile(&file)) << "the result file is used once";
}

// Both sides beaten at a place nobody has conquered: the attacker's strongest figure lives on
// with one hit point, and the scripts are told.
TEST_F(TacticalBattleTest, ALuckySurvivorWhenBothSidesFallAtAPlace) {
    Army* a = ArmyOf(5, 4, {kPlainType, kPlainType}, 0);
    Tree* place = Add<Tree>(6, 4);
    place->procedure_id = 1;
    place->owner = kNeutralKeepers;
    place->occupant = std::make_unique<Army>(kNeutralKeepers);
    static_cast<Army&>(*place->occupant).AddUnit(NewUnit(*a, kPlainType));
    runner_.Execute("{ \"lucky\" print print } setexplainluckysurvivorproc");
    ASSERT_TRUE(runner_.Execute(Battle(a, place->id)));
    DeliverAll();
    ASSERT_EQ(app_.LocalSelection().view_mode, kCombatScreen);
    Army* weak = DeployedFigure(0, 0);
    Army* strong = DeployedFigure(0, 1);
    Army* keeper = DeployedFigure(kNeutralKeepers, 0);
    ASSERT_TRUE(weak && strong && keeper);
    weak->units[0].hit_points = 2;
    strong->units[0].hit_points = 7;
    for (Army* f : {weak, strong, keeper}) f->flags |= kArmyDeath;
    runner_.Lines();
    EXPECT_GT(TicksUntilLeave(), 0);
    EXPECT_EQ(strong->units[0].hit_points, 1);
    EXPECT_EQ(strong->flags & kArmyDeath, 0u);
    EXPECT_NE(weak->flags & kArmyDeath, 0u);
    EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{"\"lucky\"", std::to_string(strong->id)}));
}

// A result file that is not there: the outcome says so and the world keeps its armies.
TEST_F(TacticalBattleTest, WithoutAResultFileTheWorldKeepsItsArmies) {
    DebugCapture debug;
    Army* a = ArmyOf(5, 4, {kPlainType}, 0);
    Army* d = ArmyOf(6, 4, {kPlainType}, 1);
    const int32_t a_id = a->id, d_id = d->id;
    EndCombatMessage e;
    e.attacker = a_id;
    e.object = d_id;
    e.flags = 1;
    network_.posted.push_back(Encode(e));
    DeliverAll();
    EXPECT_NE(debug.Text().find("failed to open combat sprite file"), std::string::npos) << debug.Text();
    ASSERT_NE(MapArmy(a_id), nullptr);
    ASSERT_NE(MapArmy(d_id), nullptr);
    EXPECT_EQ(MapArmy(a_id)->unit_count, 1);
}

}  // namespace
}  // namespace qorse::testing
