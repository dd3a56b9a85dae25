// The move, flight, waypoint, parry and breath orders as each tick advances them.

#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "combat/orders.h"
#include "platform/record_io.h"

namespace qorse::testing {
namespace {

class OrderHandlersTest : public BattleTest {
protected:
    OrderHandlersTest() {
        game().FindArmy(kAttackerArmyId, kFindFixedArmy)->owner = 0;
        game().FindArmy(kDefenderArmyId, kFindFixedArmy)->owner = 1;
    }
    bool OnItsCell(const Army& a) {
        for (const Sprite* s = map().ChainHead(a.location); s; s = s->next)
            if (s == &a) return true;
        return false;
    }
    void Waypoints(Army& a, std::initializer_list<std::pair<int32_t, int32_t>> cells) {
        a.order.payload.fill(0);
        a.order.payload[1] = static_cast<uint8_t>(cells.size());
        RecordWriter w;
        for (auto [x, y] : cells) {
            w.WriteI32(x);
            w.WriteI32(y);
        }
        std::copy(w.bytes().begin(), w.bytes().end(), a.order.payload.begin() + 4);
    }
};

TEST_F(OrderHandlersTest, AFleeingArmyOnItsZoneLeavesTheBattleAndOneBlockedTurnsToTheNextCell) {
    map().Flags(Loc(5, 5)) |= kLocRetreatAttacker;
    map().Flags(Loc(2, 5)) |= kLocRetreatAttacker;
    Army* runner = Figure(5, 5, 0);
    runner->order.code = kOrderFlee;
    ExecuteOrder(*runner);
    EXPECT_TRUE(runner->flags & kArmyRetreated);
    EXPECT_FALSE(OnItsCell(*runner)) << "off its cell's chain";
    EXPECT_EQ(runner->order.code, kOrderGuard);
    EXPECT_TRUE(runner->IsOutOfPlay());

    Army* other = Figure(10, 5, 0);
    Figure(5, 5, 1);  // stands on the nearer retreat cell
    other->order.code = kOrderFlee;
    other->order.target_cell = Loc(5, 5);
    ExecuteOrder(*other);
    EXPECT_EQ(other->order.target_cell, Loc(2, 5)) << "the next nearest retreat cell";

    // A defender has no retreat cell here: it fights what is in reach.
    Army* cornered = Figure(30, 30, 1);
    Army* enemy = Figure(30, 31, 0);
    cornered->order.code = kOrderFlee;
    cornered->order.target_cell = -1;
    ExecuteOrder(*cornered);
    EXPECT_EQ(cornered->order.code, kOrderFlee);
    EXPECT_TRUE(cornered->action == kArmyActionMeleeAttack || cornered->facing != 0) << "it turns to fight or strikes";
    EXPECT_FALSE(cornered->flags & kArmyRetreated);
    EXPECT_TRUE(OnItsCell(*enemy));
}

TEST_F(OrderHandlersTest, AParryingArmyTurnsFirstToTheRight) {
    Army* parry = Figure(20, 20, 0, kFootType, 0);
    Army* left = Figure(19, 20, 1);
    Army* right = Figure(21, 20, 1);
    left->order.second_target = parry->id;
    right->order.second_target = parry->id;
    parry->order.code = kOrderParry;
    ExecuteOrder(*parry);
    EXPECT_EQ(parry->facing, 1) << "one turn step toward the east";
    right->order.second_target = -1;
    parry->facing = 2;
    ExecuteOrder(*parry);
    EXPECT_NE(parry->facing, 2) << "the one attacker is behind it";
}

TEST_F(OrderHandlersTest, AWaypointWalkEndsInAnAttackOnItsVisibleEnemyOrInAGuard) {
    Army* walker = Figure(10, 10, 0);
    Army* enemy = Figure(40, 40, 1);
    walker->order.code = kOrderWaypointsAttack;
    walker->order.second_target = enemy->id;
    Waypoints(*walker, {{10, 10}});
    walker->order.target_cell = Loc(10, 10);
    ExecuteOrder(*walker);  // on the cell: the only waypoint is taken; it is this cell again
    EXPECT_EQ(walker->order.code, kOrderWaypointsAttack);
    ExecuteOrder(*walker);  // the list is done
    EXPECT_EQ(walker->order.code, kOrderNormalAttack);
    EXPECT_EQ(walker->order.target_army, enemy->id);

    walker->order.code = kOrderWaypointsAttack;
    walker->order.second_target = enemy->id;
    enemy->flags |= kArmyDeath;
    ExecuteOrder(*walker);
    EXPECT_EQ(walker->order.code, kOrderGuard);
    EXPECT_EQ(walker->order.second_target, -1);
}

TEST_F(OrderHandlersTest, ABreathTurnsUntilItsConeHoldsTheTargetAndIsThenSpent) {
    Army* dragon = Figure(20, 20, 0, kFootType, 0);
    dragon->units[0].flags |= kUnitMayCastBreath;
    Army* target = Figure(20, 24, 1);
    dragon->order.code = kOrderCastBreath;
    dragon->order.target_army = target->id;
    ExecuteOrder(*dragon);
    EXPECT_NE(dragon->facing, 0) << "it turns toward the cone of the south";
    EXPECT_TRUE(dragon->units[0].flags & kUnitMayCastBreath);
    dragon->facing = 4;
    ExecuteOrder(*dragon);
    EXPECT_FALSE(dragon->units[0].flags & kUnitMayCastBreath) << "spent once the cone holds the target";
    EXPECT_TRUE(dragon->flags & kArmySpecialAction);

    dragon->order.target_army = 999;
    ExecuteOrder(*dragon);
    EXPECT_EQ(dragon->order.code, kOrderGuard) << "no target: reset";
}

TEST_F(OrderHandlersTest, AMoveGuardsOnArrivalAndAGuardLocationMoveTakesItsCell) {
    Army* mover = Figure(10, 10, 0);
    mover->order.code = kOrderMoveTo;
    mover->order.target_cell = Loc(10, 10);
    ExecuteOrder(*mover);
    EXPECT_EQ(mover->order.code, kOrderGuard);
    mover->order.code = kOrderMoveToGuardLocation;
    mover->order.target_cell = Loc(10, 10);
    ExecuteOrder(*mover);
    EXPECT_EQ(mover->order.code, kOrderGuardLocation);
}

}  // namespace
}  // namespace qorse::testing
