// Close combat: the melee blow asks the combat hit hook with (striker, victim) and acts on
// its answer; what no blow resolves; the facing of a hit; a missile on an army that cannot
// fight back; and a whole small battle whose blows come from a scripted hook.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle_fixture.h"
#include "combat/close_combat.h"
#include "combat/orders.h"
#include "armies/unit_extension.h"

namespace qorse::testing {
namespace {

class CloseCombatTest : public BattleTest {
protected:
    // A striker at (10, 10) facing east at a victim at (11, 10), both guarding.
    void SetUpPair(int32_t victim_facing = 2) {
        striker_ = Figure(10, 10, 0, kFootType, 2);
        victim_ = Figure(11, 10, 1, kFootType, victim_facing);
    }
    Army* striker_ = nullptr;
    Army* victim_ = nullptr;
};

TEST_F(CloseCombatTest, TheHitHookDecidesTheMeleeBlow) {
    struct Case {
        const char* answer;
        int32_t victim_hit_points;
        int32_t victim_action;
        uint8_t striker_marks;
        bool dead;
    };
    const Case cases[] = {
        {"1", 12, kArmyActionGetHit, kMarkStruck | kMarkDamaged, false},
        {"0", 12, 6 /* DEFEND */, kMarkStruck, false},
        {"-7", 0, kArmyActionDie, kMarkStruck | kMarkDamaged, true},
        {"2.5", 12, kArmyActionGetHit, kMarkStruck | kMarkDamaged, false},  // a real counts as its integer part
        {"(yes)", 12, 6, kMarkStruck, false},  // not a number: a parry, and error 14
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SetUpPair();
        victim_->units[0].hit_points = c.victim_hit_points;
        ASSERT_TRUE(runner_.Execute(std::string("{ exch print print ") + c.answer + " } setcombathitproc"));
        runner_.Lines();
        StrikeMelee(*striker_);
        std::vector<std::string> lines = runner_.Lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::to_string(striker_->id)) << "the striker first";
        EXPECT_EQ(lines[1], std::to_string(victim_->id));
        EXPECT_EQ(lines.size() > 2, std::string(c.answer) == "(yes)") << "only a non-number is an error";
        EXPECT_EQ(victim_->action, c.victim_action);
        EXPECT_EQ(striker_->order.marks, c.striker_marks);
        EXPECT_EQ(victim_->order.marks & kMarkAttacked, kMarkAttacked);
        EXPECT_EQ((victim_->flags & kArmyDeath) != 0, c.dead);
        map().sprites.Clear();
    }
}

TEST_F(CloseCombatTest, NoBlowIsResolvedWithoutAVictimAheadOrUnderAnOrderThatDoesNotStrike) {
    ASSERT_TRUE(runner_.Execute("{ exch print print 1 } setcombathitproc"));
    SetUpPair();
    // The victim stepped away: the cell ahead is empty.
    striker_->facing = 0;
    StrikeMelee(*striker_);
    // A missile army next to its target under an aimed attack only stands.
    striker_->facing = 2;
    striker_->order.code = kOrderAimedAttack;
    striker_->action = kArmyActionMove;
    StrikeMelee(*striker_);
    EXPECT_TRUE(runner_.Lines().empty()) << "the hook never ran";
    EXPECT_EQ(striker_->action, kArmyActionStand);
    EXPECT_EQ(victim_->action, kArmyActionStand);
    EXPECT_EQ(striker_->order.marks, 0);
}

TEST_F(CloseCombatTest, AttackFacingValueIsZeroOutsideAHitAndFourFromBehind) {
    EXPECT_EQ(Typed("attackfacingvalue missilewasaimed?"), "int:0 int:0");
    ASSERT_TRUE(runner_.Execute("{ pop pop attackfacingvalue print 1 } setcombathitproc"));
    const std::pair<int32_t, std::string> facings[] = {{2, "4"}, {6, "0"}, {0, "2"}, {5, "1"}};
    for (const auto& [facing, expected] : facings) {
        SCOPED_TRACE(facing);
        SetUpPair(facing);
        runner_.Lines();
        StrikeMelee(*striker_);
        EXPECT_EQ(runner_.Lines(), std::vector<std::string>{expected});
        map().sprites.Clear();
    }
    EXPECT_EQ(Typed("attackfacingvalue"), "int:0") << "the context is cleared after the hit";
}

TEST_F(CloseCombatTest, AMissileOnARetreatedArmyIsParriedWithoutAskingTheHook) {
    ASSERT_TRUE(runner_.Execute("{ exch print print 1 } setmissilehitproc"));
    SetUpPair();
    victim_->flags |= kArmyRetreated;
    OnMissileHit(*victim_, MissileHit{-1, striker_->id, -1, 0, false});
    EXPECT_TRUE(runner_.Lines().empty());
    EXPECT_EQ(victim_->action, 6);
    EXPECT_EQ(striker_->order.marks, kMarkStruck);

    victim_->flags &= ~kArmyRetreated;
    OnMissileHit(*victim_, MissileHit{-1, striker_->id, -1, 0, true});
    EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{std::to_string(striker_->id), std::to_string(victim_->id)}));
    EXPECT_EQ(victim_->action, kArmyActionGetHit);
}

TEST_F(CloseCombatTest, AnArmyHemmedInOnItsThreeForwardCellsStrikesTheCellAhead) {
    Army* a = Figure(10, 10, 0, kFootType, 0);
    Army* ahead = Figure(10, 9, 1);
    Figure(9, 9, 1);
    Figure(11, 9, 1);
    ApproachTarget(*a, ahead, 5, 0, Loc(10, 4));
    EXPECT_EQ(a->action, kArmyActionMeleeAttack);
    EXPECT_EQ(a->facing, 0);
}

// A seed of the game's generator whose next roll of 0..100 is `evades` (at most 50) or not.
int32_t SeedWhoseRollEvades(Game& game, bool evades) {
    for (int32_t seed = 1;; ++seed) {
        game.RandomState = seed;
        if ((game.Random(0, 100) <= 50) == evades) return seed;
    }
}

TEST_F(CloseCombatTest, MissileEvasionAlternatesSidesAndAFleeingChampionNeverSidesteps) {
    Army* shooter = Figure(10, 5, 0, kArcherType, 4);
    Army* victim = Figure(10, 10, 1, kFootType, 0);
    const int32_t seed = SeedWhoseRollEvades(game(), true);
    // The line to the shooter points north (0): the first sidestep goes to direction 6
    // (west), the next to 2 (east).
    const int32_t expected[] = {Loc(9, 10), Loc(11, 10), Loc(9, 10)};
    for (int32_t cell : expected) {
        victim->order.code = kOrderGuard;
        game().RandomState = seed;
        EvadeMissile(*shooter, *victim);
        EXPECT_EQ(victim->order.code, kOrderSidestep);
        EXPECT_EQ(victim->order.target_cell, cell);
    }
    EXPECT_EQ(shooter->order.marks & kMarkStruck, kMarkStruck);
    EXPECT_EQ(victim->order.marks & kMarkAttacked, kMarkAttacked);

    // A roll above 50: nothing happens to the victim.
    victim->order = Order{};
    game().RandomState = SeedWhoseRollEvades(game(), false);
    EvadeMissile(*shooter, *victim);
    EXPECT_EQ(victim->order.code, kOrderGuard);
    EXPECT_EQ(victim->order.marks, 0);

    // A warrior champion under flight stays on its course, a wizard under any other order
    // steps aside.
    struct Case {
        int32_t champion;
        int32_t code;
        bool sidesteps;
    };
    const Case cases[] = {{1, kOrderFlee, false}, {0, kOrderFlee, false}, {0, kOrderMeleeAttack, true},
                          {1, kOrderMeleeAttack, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.champion) + " " + std::to_string(c.code));
        victim->units[0].Destroy();
        victim->units[0].type = c.champion == 0 ? kWizardType : kWarriorType;
        victim->units[0].extension = CreateUnitExtension(c.champion).release();
        victim->order.code = c.code;
        game().RandomState = seed;
        EvadeMissile(*shooter, *victim);
        EXPECT_EQ(victim->order.code == kOrderSidestep, c.sidesteps);
    }
}

TEST_F(CloseCombatTest, AHitHookThatRemovesBothArmiesLeavesNothingBehind) {
    SetUpPair();
    const int32_t striker = striker_->id, victim = victim_->id;
    ASSERT_TRUE(runner_.Execute("{ -1 removeunits -1 removeunits 1 } setcombathitproc"));
    StrikeMelee(*ById(striker));
    game().FreeRemovedSprites();
    EXPECT_EQ(ById(striker), nullptr);
    EXPECT_EQ(ById(victim), nullptr);
    EXPECT_EQ(Typed("attackfacingvalue"), "int:0");
}

TEST_F(CloseCombatTest, AChampionsRetinueGoesBerserkOnItsKiller) {
    Army* killer = Figure(20, 20, 1);
    Army* champion = Figure(20, 21, 0);
    champion->units[0].extension = CreateUnitExtension(1).release();
    Army* follower = Figure(21, 21, 0);
    Army* second = Figure(22, 21, 0);
    Army* next_champion = Figure(23, 21, 0);
    next_champion->units[0].extension = CreateUnitExtension(1).release();
    Army* beyond = Figure(24, 21, 0);
    killer->order.second_target = champion->id;
    killer->order.marks = kMarkStruck;
    champion->units[0].hit_points = 0;
    champion->StartAction(kArmyActionDie);
    EXPECT_TRUE(champion->flags & kArmyDeath);
    for (Army* a : {follower, second}) {
        EXPECT_EQ(a->order.code, kOrderBerserk);
        EXPECT_EQ(a->order.target_army, killer->id);
    }
    EXPECT_EQ(next_champion->order.code, kOrderGuard) << "the run ends at the next champion";
    EXPECT_EQ(beyond->order.code, kOrderGuard);
}

TEST_F(CloseCombatTest, AConfusedArmyWaitsOutItsRetriesBeforeAskingAgain) {
    Army* a = Figure(10, 10, 0, kFootType, 0);
    // Friends on the three cells ahead: no step, nothing to strike.
    for (int32_t x : {9, 10, 11}) Figure(x, 9, 0);
    Figure(10, 11, 1);  // an enemy behind, in contact
    a->flags |= kArmyConfused;
    a->blocked_move_retries = 3;
    EXPECT_EQ(ApproachTarget(*a, nullptr, 5, 0, Loc(10, 4)), 0);
    EXPECT_EQ(ApproachTarget(*a, nullptr, 5, 0, Loc(10, 4)), 0);
    EXPECT_EQ(a->blocked_move_retries, 1);
    EXPECT_EQ(a->action, kArmyActionStand) << "no blow while it waits";
    EXPECT_EQ(ApproachTarget(*a, nullptr, 5, 0, Loc(10, 4)), 1) << "the wait is over";
    EXPECT_NE(a->facing, 0) << "it turns to the enemy in contact";
    EXPECT_FALSE(a->flags & kArmyThinking) << "no path asked while an enemy is in contact";
}

TEST_F(CloseCombatTest, APursuerGivesUpWhenItsQuarryHasMovedTooFarFromThePathsEnd) {
    struct Case {
        int32_t quarry_x;  // the path ends at (14, 10)
        bool out_of_play;
        bool stops;
    };
    // Four steps left: it goes on while the quarry is at most 2 cells from the end.
    const Case cases[] = {{14, false, false}, {16, false, false}, {17, false, true}, {14, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quarry_x);
        Army* a = Figure(10, 10, 0, kFootType, 2);
        Army* quarry = Figure(c.quarry_x, 10, 1);
        if (c.out_of_play) quarry->flags |= kArmyRetreated;
        const uint8_t east[] = {2, 2, 2, 2};
        ASSERT_TRUE(a->SetPath(east));
        a->destination = Loc(14, 10);
        a->destination_army = quarry->id;
        CheckPursuit(*a);
        EXPECT_EQ(a->path_position < 0, c.stops);
        map().sprites.Clear();
    }
}

// Three against three on open ground: the attackers are ordered to attack, the defenders
// guard; the hook takes 5 hit points a blow, so the battle ends with one side dead.
TEST_F(CloseCombatTest, ABattleOfOrdersAndScriptedBlowsEndsWithOneSideDead) {
    ASSERT_TRUE(runner_.Execute(
        "200 dict begin /blows 0 def { /v exch def pop v 0 UNIT_HIT_POINTS v 0 UNIT_HIT_POINTS getunitdata 5 sub setunitdata "
        "/blows blows 1 add def 1 } setcombathitproc"));
    const int32_t foot[3] = {kFootType, kFootType, kFootType};
    auto attackers = SourceArmy(game(), 0, 0, foot, 100);
    auto defenders = SourceArmy(game(), 1, 4, foot, 200);
    Army* both[] = {attackers.get(), defenders.get()};
    ASSERT_EQ(DeployOntoTacticalMap(game(), *armies_, both), 1);
    const std::vector<int32_t> a = FiguresOf(game(), 0), d = FiguresOf(game(), 1);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(d.size(), 3u);
    for (size_t k = 0; k < a.size(); ++k) ASSERT_EQ(OrderAttack(game(), *ById(a[k]), *ById(d[k])), 1);
    auto alive = [&](const std::vector<int32_t>& ids) {
        int n = 0;
        for (int32_t id : ids)
            if (ById(id) && !(ById(id)->flags & kArmyDeath)) ++n;
        return n;
    };
    int ticks = 0;
    while (alive(a) > 0 && alive(d) > 0 && ticks < 2000) {
        Tick();
        ++ticks;

    }
    EXPECT_TRUE(runner_.Lines().empty()) << "the hook ran without an error";
    EXPECT_LT(ticks, 2000) << "the battle ended";
    EXPECT_TRUE(alive(a) == 0 || alive(d) == 0);
    EXPECT_NE(Typed("blows"), "int:0");
}

}  // namespace
}  // namespace qorse::testing
