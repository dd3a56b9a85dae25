// What the order handlers decide per tick: a guard's choice of enemy, a subdue seen coming,
// armies sharing a cell, and a target that vanished.

#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "combat/orders.h"
#include "support/log_reader.h"

namespace qorse::testing {
namespace {

using OrdersTest = BattleTest;

TEST_F(OrdersTest, AGuardKeepsItsEnemyWhileInRangeElseTakesTheNearestOrStands) {
    Army* guard = Figure(20, 20, 0, kFootType, 0);
    Army* far = Figure(20, 26, 1);
    // The old enemy is 6 rows off, outside the guard's radius of 2. With nobody nearer the guard
    // keeps the id but stands, taking its own cell as the target cell.
    guard->order.second_target = far->id;
    guard->action = kArmyActionMove;
    ExecuteOrder(*guard);
    EXPECT_EQ(guard->order.second_target, far->id) << "beyond the radius of 2, and none other";
    EXPECT_EQ(guard->action, kArmyActionStand);
    EXPECT_EQ(guard->order.target_cell, guard->location);

    // One column and two rows away counts as inside the radius of 2, though the straight line is
    // about 2.24 cells.
    Army* near = Figure(21, 22, 1);
    ExecuteOrder(*guard);
    EXPECT_EQ(guard->order.second_target, near->id) << "the nearest within the radius";
    EXPECT_EQ(guard->location, Loc(20, 20)) << "it turns toward its step first";
    EXPECT_NE(guard->facing, 0);
}

TEST_F(OrdersTest, ASubdueSeenAtFourCellsEndsInAnAttackAndOneWithoutTargetResets) {
    Army* thief = Figure(10, 10, 0, kFootType, 2);
    Army* victim = Figure(14, 10, 1);
    thief->order.code = kOrderSubdueAttack;
    thief->order.target_army = victim->id;
    ExecuteOrder(*thief);
    EXPECT_EQ(thief->order.spotted, 1) << "seen at exactly 4 cells";
    // Next to the victim and facing it: spotted, so a normal attack is ordered.
    map().MoveSprite(thief, thief->location, Loc(13, 10));
    // Direction 2 points east, from x 13 to the victim at x 14.
    thief->facing = 2;
    ExecuteOrder(*thief);
    // The attack is only pending, so it still has to be sent and applied like any other order.
    EXPECT_EQ(GetPendingOrder(*thief).code, kOrderNormalAttack);
    EXPECT_EQ(GetPendingOrder(*thief).target, victim->id);
    EXPECT_NE(victim->action, kArmyActionCorpse);

    thief->order.target_army = 9999;
    // No army has id 9999, so the handler gives the order up: code back to guard, target to -1.
    ExecuteOrder(*thief);
    EXPECT_EQ(thief->order.code, kOrderGuard);
    EXPECT_EQ(thief->order.target_army, -1);
}

TEST_F(OrdersTest, ArmiesOnOneCellStandOrSubdueByTheTargetsFacing) {
    DebugCapture debug;
    Army* a = Figure(10, 10, 0, kFootType, 0);
    Army* b = Figure(10, 10, 1, kFootType, 2);
    for (int32_t code : {kOrderNormalAttack, kOrderMeleeAttack}) {
        a->order.code = code;
        a->order.target_army = b->id;
        // Set to moving before each pass, so that standing is the handler's doing and not left
        // over from before.
        a->action = kArmyActionMove;
        ExecuteOrder(*a);
        EXPECT_EQ(a->action, kArmyActionStand);
        EXPECT_EQ(a->facing, 0);
    }
    a->order.code = kOrderSubdueAttack;
    ExecuteOrder(*a);
    EXPECT_NE(debug.Text().find("two armies in same location!!"), std::string::npos);
    // The target faces 2, whose opposite is (2 + 4) % 8 = 6. From 0 the short way round is 0, 7,
    // 6, and one tick turns one step.
    EXPECT_EQ(a->facing, 7) << "turning toward the opposite of the target's facing (6)";
}

TEST_F(OrdersTest, ANormalAttackOnADeadTargetTakesTheNextOfItsSide) {
    Army* a = Figure(10, 10, 0, kFootType, 0);
    Army* dead = Figure(10, 5, 1);
    Army* other = Figure(30, 30, 1);
    // The shared combat_slot puts both enemies on one side, so the survivor qualifies however far
    // away it stands.
    other->combat_slot = dead->combat_slot = 3;
    a->order.code = kOrderNormalAttack;
    a->order.target_army = dead->id;
    dead->flags |= kArmyDeath;
    ExecuteOrder(*a);
    EXPECT_EQ(a->order.target_army, other->id);
    EXPECT_EQ(a->order.second_target, other->id);
    // With no army left on that side the order resets.
    other->flags |= kArmyDeath;
    ExecuteOrder(*a);
    EXPECT_EQ(a->order.code, kOrderGuard);
}

}  // namespace
}  // namespace qorse::testing
