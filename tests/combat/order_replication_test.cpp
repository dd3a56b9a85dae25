// Order replication: pending orders leave in batches of one code at most 30 armies long, the
// rest at once as ORDERS; what every computer applies, refuses and drops; the operators.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "battle_fixture.h"
#include "cities/city.h"
#include "combat/order_messages.h"
#include "platform/record_io.h"
#include "support/log_reader.h"

namespace qorse::testing {
namespace {

// Follows orders from the setters to the armies that carry them out. A setter stores a pending
// order on its army, SendPendingOrders turns what is pending into messages in network_.posted, and
// Deliver applies those to the armies, so a test has to make these calls in that sequence. Other
// tests enter further along, with an OrderRequest handed to ApplyOrder, or further up, with
// operators run through Typed. GetPendingOrder shows the state before sending and the army's order
// field the state after applying.
class OrderReplicationTest : public BattleTest {
protected:
    // Messages that do not decode as BatchOrders are skipped, so the returned count covers batches
    // alone. The queue is read without being emptied: Deliver still finds the messages, and
    // batches of an earlier send come back again unless a test clears the queue.
    std::vector<BatchOrders> PostedBatches() {
        std::vector<BatchOrders> out;
        for (const GameMessage& msg : network_.posted) {
            BatchOrders b;
            if (Decode(msg, &b)) out.push_back(b);
        }
        return out;
    }
};

TEST_F(OrderReplicationTest, ATicksPendingOrdersLeaveAsOneBatchPerCodeOfAtMostThirtyArmies) {
    Army* enemy = Figure(40, 40, 1);
    std::vector<Army*> own;
    // 31 is one more than a batch holds, so one code must split into 30 + 1.
    for (int32_t k = 0; k < 31; ++k) own.push_back(Figure(k, 2, 0));
    for (Army* a : own) ASSERT_EQ(OrderAttack(game(), *a, *enemy), 1);
    ASSERT_TRUE(network_.posted.empty()) << "the setters post nothing";
    SendPendingOrders(game());
    std::vector<BatchOrders> batches = PostedBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].count, 30);
    EXPECT_EQ(batches[1].count, 1);
    EXPECT_EQ(batches[1].entries[0].army, own.back()->id);
    EXPECT_EQ(batches[1].entries[1], BatchOrders::Entry{}) << "entries past the count are zero";
    for (Army* a : own) EXPECT_EQ(a->pending_order[0], 0) << "collected";
    EXPECT_EQ(own[0]->order.code, kOrderGuard) << "nothing applied before the message arrives";

    // Two codes interleaved: one message each, in sprite-id order.
    network_.posted.clear();
    // Armies 0 and 2 get the normal attack, 1 and 3 the melee attack. Each code therefore gathers
    // two entries, and entries[1] of the melee batch is army 3.
    for (size_t k = 0; k < 4; ++k)
        ASSERT_EQ(k % 2 ? OrderMeleeAttack(game(), *own[k], *enemy) : OrderAttack(game(), *own[k], *enemy), 1);
    SendPendingOrders(game());
    // The two batches of the first send would be counted here too had the queue not been cleared,
    // and Deliver below would apply them as well.
    batches = PostedBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].code, kOrderNormalAttack);
    EXPECT_EQ(batches[1].code, kOrderMeleeAttack);
    EXPECT_EQ(batches[0].count, 2);
    EXPECT_EQ(batches[1].entries[1].army, own[3]->id);

    EXPECT_EQ(Deliver(), 2);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(own[k]->order.code, k % 2 ? kOrderMeleeAttack : kOrderNormalAttack);
        // A batch carries one target, which goes into both fields.
        EXPECT_EQ(own[k]->order.target_army, enemy->id);
        EXPECT_EQ(own[k]->order.target_cell, enemy->id);
        EXPECT_EQ(own[k]->order.second_target, enemy->id);
    }
}

TEST_F(OrderReplicationTest, TheSettersRefuseWhatTheyMayNotOrder) {
    Army* a = Figure(5, 5, 0);
    Army* b = Figure(6, 5, 0);
    Army* enemy = Figure(9, 5, 1);
    EXPECT_EQ(OrderAttack(game(), *a, *b), 0) << "same owner";
    EXPECT_EQ(OrderDefend(game(), *a, *enemy), 0) << "owners differ";
    EXPECT_EQ(OrderSubdue(game(), *a, *enemy), 0) << "no thief, no champion";
    enemy->flags |= kArmyDeath;
    EXPECT_EQ(OrderMeleeAttack(game(), *a, *enemy), 0) << "dead";
    EXPECT_EQ(OrderSurrender(game(), 9999), 0);
    EXPECT_EQ(OrderFlee(game(), a->id), 0) << "no retreat area";
    EXPECT_EQ(a->pending_order[0], 0);
    // A second setter in the same tick overwrites the first.
    enemy->flags &= ~kArmyDeath;
    ASSERT_EQ(OrderAttack(game(), *a, *enemy), 1);
    ASSERT_EQ(OrderDefend(game(), *a, *b), 1);
    EXPECT_EQ(GetPendingOrder(*a).code, kOrderDefend);
    EXPECT_EQ(GetPendingOrder(*a).target, b->id);
}

TEST_F(OrderReplicationTest, AComputerArmyFleeingOrBreathingRefusesNewOrders) {
    game().Players[1].flags |= kPlayerComputer;
    Army* a = Figure(5, 5, 1);
    Army* enemy = Figure(9, 5, 0);
    struct Case {
        int32_t now;
        int32_t next;
        int applied;
    };
    // Fleeing and breathing are not alike: fleeing still gives way to the breath order, while an
    // army already breathing refuses even a second breath.
    const Case cases[] = {
        {kOrderFlee, kOrderNormalAttack, 0},       {kOrderSidestep, kOrderMeleeAttack, 0},
        {kOrderFlee, kOrderCastBreath, 1},         {kOrderCastBreath, kOrderCastBreath, 0},
        {kOrderCastBreath, kOrderNormalAttack, 0}, {kOrderGuard, kOrderNormalAttack, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.now) + " then " + std::to_string(c.next));
        // Written straight into the army, so a case does not depend on what the previous one left
        // in force.
        a->order.code = c.now;
        OrderRequest r;
        r.army = a->id;
        r.code = c.next;
        r.target_army = enemy->id;
        r.target_cell = enemy->id;
        EXPECT_EQ(ApplyOrder(game(), r), c.applied);
        EXPECT_EQ(a->order.code, c.applied ? c.next : c.now);
    }
    // A person's army takes any order.
    game().Players[1].flags &= ~kPlayerComputer;
    // Flee followed by a normal attack is the first case of the table, refused there; the owner's
    // cleared computer flag alone turns the result to 1.
    a->order.code = kOrderFlee;
    OrderRequest r;
    r.army = a->id;
    r.code = kOrderNormalAttack;
    r.target_army = enemy->id;
    EXPECT_EQ(ApplyOrder(game(), r), 1);
}

TEST_F(OrderReplicationTest, AGarrisonComesOutUnderANewIdToTakeItsOrder) {
    auto* city = new City();
    city->owner = 0;
    ASSERT_GE(map().AddSprite(city, Loc(10, 10)), 0);
    Army* a = Figure(10, 11, 0);
    ASSERT_EQ(Typed(std::to_string(city->id) + " " + std::to_string(a->id) + " entersprite"), "");
    // Inside, the army shares the city's id, so a request for that id is a request for the
    // garrison.
    ASSERT_EQ(a->id, city->id);
    // A cast whose data names the garrison, as its caster and as its target.
    OrderRequest r;
    r.army = city->id;
    r.code = kOrderSpellCast;
    r.target_army = city->id;
    r.target_cell = Loc(12, 12);
    RecordWriter w;
    // Fifteen 32-bit values, 60 bytes: slot 0 is 0, slots 3 and 9 carry the city's id and the rest
    // are -1. Slots 3 and 9 go stale once the army gets its new id, so applying the order has to
    // rewrite them.
    for (int i = 0; i < 15; ++i) w.WriteI32(i == 3 || i == 9 ? city->id : i == 0 ? 0 : -1);
    std::copy(w.bytes().begin(), w.bytes().end(), r.payload.begin());
    EXPECT_EQ(ApplyOrder(game(), r), 1);
    EXPECT_NE(a->id, city->id);
    EXPECT_EQ(ById(a->id), a);
    EXPECT_EQ(a->flags & kArmyContainerBits, 0u);
    EXPECT_EQ(a->order.code, kOrderSpellCast);
    RecordReader in(std::span<const uint8_t>(a->order.payload.data(), 60));
    std::array<int32_t, 15> v{};
    for (int32_t& x : v) in.ReadI32(&x);
    EXPECT_EQ(v[3], a->id);
    EXPECT_EQ(v[9], a->id);
    // An id that names neither an army nor a garrison is still refused.
    r.army = city->id;
    // The garrison has left, so the very id that was accepted above now finds nobody to order.
    EXPECT_EQ(ApplyOrder(game(), r), 0);
}

TEST_F(OrderReplicationTest, SurrenderMakesAPrisonerWithoutChangingTheOrder) {
    Army* a = Figure(5, 5, 0);
    a->order.code = kOrderDefend;
    a->order.target_army = 77;
    ASSERT_EQ(OrderSurrender(game(), a->id), 1);
    SendPendingOrders(game());
    Deliver();
    EXPECT_TRUE(a->flags & kArmyPrisoner);
    EXPECT_EQ(a->order.code, kOrderDefend);
    EXPECT_EQ(a->order.target_army, 77);
}

TEST_F(OrderReplicationTest, AnOrderForAnArmyThatIsGoneIsDroppedWithADebugLine) {
    // Has to exist before the deliveries, whose log lines it collects.
    DebugCapture debug;
    Army* a = Figure(5, 5, 0);
    Army* enemy = Figure(9, 5, 1);
    ASSERT_EQ(OrderAttack(game(), *a, *enemy), 1);
    SendPendingOrders(game());
    const int32_t gone = a->id;
    game().RemoveSprite(a);
    game().FreeRemovedSprites();
    EXPECT_EQ(Deliver(), 1);
    OrderRequest r;
    r.army = 9999;
    r.code = kOrderRally;
    // Sending does not check that the army exists; the refusal comes on delivery.
    ASSERT_EQ(SendOrders(game(), r), 1);
    EXPECT_EQ(Deliver(), 1);
    const std::string text = debug.Text();
    EXPECT_NE(text.find("BATCH_ORDERS - order 2 for army " + std::to_string(gone) + " dropped"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ORDERS - order 23 for army 9999 not applied"), std::string::npos) << text;
}

TEST_F(OrderReplicationTest, OrdersTravelWholeAndAWaypointListHoldsSeven) {
    Army* a = Figure(5, 5, 0);
    Army* enemy = Figure(20, 20, 1);
    OrderRequest r;
    r.army = a->id;
    r.code = kOrderWaypointsAttack;
    r.target_army = enemy->id;
    r.sub = 0x21;
    r.payload[1] = 200;  // a count beyond the list's room
    // Waypoints are 8 bytes apart from offset 4, so the first bytes of the seven x values are at
    // 4, 12 and so on to 52.
    for (int i = 0; i < 7; ++i) r.payload[static_cast<size_t>(4 + 8 * i)] = static_cast<uint8_t>(10 + i);
    r.payload[8] = 3;  // the first waypoint is (10, 3)
    OrderRequest back;
    ASSERT_TRUE(Decode(Encode(r), &back));
    // The round trip keeps the count of 200; it is ApplyOrder that cuts it to 7.
    EXPECT_EQ(back, r);
    ASSERT_EQ(ApplyOrder(game(), back), 1);
    EXPECT_EQ(a->order.payload[1], 7);
    EXPECT_EQ(a->order.payload[0], 0);
    // Taken from the first waypoint, as target_cell was left unset in the request.
    EXPECT_EQ(a->order.target_cell, Loc(10, 3));
    EXPECT_EQ(a->order.flags, 0x21);

    BatchOrders b;
    b.code = kOrderDefend;
    b.sub = 4;
    b.count = 2;
    b.entries[0] = {300, -1};
    b.entries[1] = {301, 1234};
    BatchOrders bb;
    ASSERT_TRUE(Decode(Encode(b), &bb));
    EXPECT_EQ(bb, b);
    // A batch of a code that is never batched is ignored.
    b.code = kOrderRally;
    EXPECT_EQ(ApplyBatchOrders(game(), b), 0);
}

TEST_F(OrderReplicationTest, TheOrderOperators) {
    Army* a = Figure(5, 5, 0);
    Army* enemy = Figure(9, 5, 1);
    const std::string ids = std::to_string(a->id) + " " + std::to_string(enemy->id);
    // The code is the fourth operand, here 2, which arrives as kOrderNormalAttack.
    EXPECT_EQ(Typed(ids + " -1 2 0 specialorder"), "");
    EXPECT_EQ(GetPendingOrder(*a).code, kOrderNormalAttack);
    EXPECT_EQ(GetPendingOrder(*a).target, enemy->id);
    // The operands under the one that is not a number stay.
    EXPECT_EQ(Typed(ids + " -1 /x 0 specialorder"), "int:" + std::to_string(a->id) + " int:" + std::to_string(enemy->id) +
                                                         " int:-1 | specialorder : Invalid Operand Type");
    // An empty stack yields two errors in a row, the underflow first and then the type error.
    EXPECT_EQ(Typed("specialorder"), " | specialorder : Operand Stack Underflow | specialorder : Invalid Operand Type");
    EXPECT_EQ(Typed(ids + " castbreath " + ids + " spitweb"), "int:0 int:0") << "no unit that can";
    a->units[0].flags |= kUnitMayCastBreath;
    EXPECT_EQ(Typed(ids + " castbreath"), "int:-1");
    EXPECT_EQ(GetPendingOrder(*a).code, kOrderCastBreath);
    EXPECT_EQ(Typed("9999 " + std::to_string(enemy->id) + " castbreath"), " | castbreath : no army");
    EXPECT_EQ(Typed("0 startordermode 48 startordermode 3 startordermode"), "");
    app_.LocalSelection().slots[0].sprite_id = a->id;
    // Mode 20 needs no further input: the selected army has its surrender pending at once.
    EXPECT_EQ(Typed("20 startordermode"), "");
    EXPECT_EQ(GetPendingOrder(*a).code, kOrderSurrender);
}

}  // namespace
}  // namespace qorse::testing
