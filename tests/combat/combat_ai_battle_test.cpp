// Battles that the demo's plays fight (data/demo/tactics.gs): two computer sides fight to the
// end without a person, and a computer side beats a person's side that gives no orders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle_fixture.h"
#include "combat/combat_ai.h"
#include "combat/combat_session.h"
#include "combat/combat_state.h"

namespace qorse::testing {
namespace {

class PlayedBattleTest : public BattleTest {
protected:
    PlayedBattleTest() {
        for (int p : {0, 1}) game().Players[static_cast<size_t>(p)].combat_ai.player = p;
        game().CombatantPlayers = {0, 1};
        EXPECT_EQ(runner_.Run("200 dict begin \"" QORSE_DEMO_SOURCE "/tactics.gs\" run"), "");
        // Every blow takes three hit points.
        EXPECT_TRUE(runner_.Execute(
            "{ /v exch def pop v 0 UNIT_HIT_POINTS v 0 UNIT_HIT_POINTS getunitdata 3 sub setunitdata 1 } "
            "setcombathitproc"));
        std::vector<int32_t> a_types, d_types;
        for (int i = 0; i < 8; ++i) a_types.push_back(i % 4 == 3 ? kArcherType : kFootType);
        for (int i = 0; i < 6; ++i) d_types.push_back(i % 3 == 2 ? kArcherType : kFootType);
        auto attackers = SourceArmy(game(), 0, 0, a_types, 1000);
        auto defenders = SourceArmy(game(), 1, 4, d_types, 2000);
        Army* both[] = {attackers.get(), defenders.get()};
        DeployOntoTacticalMap(game(), *armies_, both);
    }
    // Ticks the battle, the computer sides first, until one side has no figure in play: the
    // other side's owner, -1 when both still stand.
    int32_t Fight(bool person_defends, int32_t limit) {
        game().SetPlayerAI(0, 1);
        game().SetPlayerAI(1, person_defends ? 0 : 1);
        ResetCombatPlay(game());
        for (ticks = 0; ticks < limit; ++ticks) {
            for (int p : {0, 1})
                if (game().IsAiPlayer(p)) combat_->tactical_ai.Tick(game(), p);
            Tick();
            if (InPlay(0) == 0) return 1;
            if (InPlay(1) == 0) return 0;
        }
        return -1;
    }
    int32_t InPlay(int32_t owner) {
        int32_t n = 0;
        for (int32_t id : FiguresOf(game(), owner))
            if (Army* a = ById(id); a && !a->IsOutOfPlay()) ++n;
        return n;
    }
    int32_t ticks = 0;
};

TEST_F(PlayedBattleTest, TwoComputerSidesFightToTheEndWithoutAPerson) {
    const int32_t winner = Fight(false, 2000);
    EXPECT_EQ(winner, 0) << "the larger side wins after " << ticks << " ticks";
    EXPECT_GT(ticks, 60) << "both formed up before they closed in";
    EXPECT_EQ(InPlay(1), 0);
    EXPECT_GT(InPlay(0), 0);
    EXPECT_EQ(combat_->tactical_ai.Of(0)->current_play, 2) << "it closed in";
}

TEST_F(PlayedBattleTest, AComputerSideBeatsAPersonWhoGivesNoOrders) {
    // The same battle with a person defending whose figures only guard where they stand.
    const int32_t winner = Fight(true, 2000);
    EXPECT_EQ(winner, 0) << "after " << ticks << " ticks";
    EXPECT_GT(InPlay(0), 0);
    EXPECT_EQ(combat_->tactical_ai.Of(1)->current_play, -1) << "nobody played the person's side";
}

}  // namespace
}  // namespace qorse::testing
