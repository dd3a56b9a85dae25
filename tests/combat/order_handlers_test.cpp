// The magic, move, flight, waypoint, parry and breath orders as each tick advances them.

#include <gtest/gtest.h>

#include <array>

#include "battle_fixture.h"
#include "armies/unit_extension.h"
#include "combat/orders.h"
#include "platform/record_io.h"

namespace qorse::testing {
namespace {

// Puts single figures on the battle map, writes an order straight into them and calls ExecuteOrder
// by hand, one call standing for one tick, then checks the order code, facing, flags and cast
// countdown it leaves. An order may take several calls, so tests either check the first step or
// loop until the cast begins. Facings run clockwise in eight steps, with 0 north, 2 east and 4
// south, as y grows southward. CastData and Waypoints write different layouts into the same order
// payload, so a figure holds one or the other.
class OrderHandlersTest : public BattleTest {
protected:
    // Ties owner 0 to the attacking side and owner 1 to the defending one through the fixed
    // armies. The flight test relies on it: the attackers' retreat cells serve owner 0 but not
    // owner 1.
    OrderHandlersTest() {
        game().FindArmy(kAttackerArmyId, kFindFixedArmy)->owner = 0;
        game().FindArmy(kDefenderArmyId, kFindFixedArmy)->owner = 1;
    }
    // Looks for the sprite itself in the chain of its cell, comparing addresses. An army that has
    // left the battle may still carry a location, so the location alone would not show that it is
    // gone.
    bool OnItsCell(const Army& a) {
        for (const Sprite* s = map().ChainHead(a.location); s; s = s->next)
            if (s == &a) return true;
        return false;
    }
    // Spell 0 of faith 0 and range 3, counting down 5 ticks, known by both players; the
    // caster's cast data aims it at the target.
    void Spells() {
        // The 5 given to setspelldefdata is the cast_countdown the tests expect once a cast has
        // begun.
        ASSERT_EQ(Typed("1 setmaxspells 2 0 \"Zap\" 0 0 0 0 0 2 3 {} 0 0 0 0 0 0 addspelldef pop 0 7 5 setspelldefdata "
                        "0 0 grantspellknowledge 0 1 grantspellknowledge"),
                  "");
    }
    // A wizard's figure (the fixture's figures are made before their army knows its game's
    // unit types, so the type and the wizard's record are given here).
    Army* Wizard(int32_t x, int32_t y, int32_t owner) {
        Army* a = Figure(x, y, owner, kWizardType, 0);
        a->units[0].type = kWizardType;
        // release() hands the wizard's record over to the unit; the temporary owner would
        // otherwise delete it at the end of the statement.
        a->units[0].extension = CreateUnitExtension(kExtensionWizard).release();
        return a;
    }
    // Fills 15 four-byte slots, 60 bytes from the start of the payload: slot 0 the spell, 3 the
    // target, 9 the caster, 10 zero, and the rest -1. A slot that later differs from -1 was
    // therefore written by the order handler.
    void CastData(Army& caster, int32_t target_id, int32_t spell = 0) {
        std::array<int32_t, 15> v;
        v.fill(-1);
        v[0] = spell;
        v[3] = target_id;
        v[9] = caster.id;
        v[10] = 0;
        RecordWriter w;
        for (int32_t x : v) w.WriteI32(x);
        std::copy(w.bytes().begin(), w.bytes().end(), caster.order.payload.begin());
    }
    // Reads one slot of the layout CastData writes: field 3 starts at byte 12.
    int32_t CastField(const Army& a, int field) {
        RecordReader r(std::span<const uint8_t>(a.order.payload.data() + 4 * field, 4));
        int32_t v = -1;
        r.ReadI32(&v);
        return v;
    }
    // Byte 1 holds the number of cells and the x, y pairs follow from byte 4, four bytes a number.
    // For the single cell 10, 10, byte 1 is 1, x fills bytes 4 to 7 and y bytes 8 to 11. Clearing
    // the payload first removes what an earlier order left there.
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
    // The flight already aims at the cell five columns away, which an enemy now holds; the other
    // retreat cell is eight columns away.
    other->order.target_cell = Loc(5, 5);
    ExecuteOrder(*other);
    EXPECT_EQ(other->order.target_cell, Loc(2, 5)) << "the next nearest retreat cell";

    // A defender has no retreat cell here: it fights what is in reach.
    Army* cornered = Figure(30, 30, 1);
    // The enemy stands directly south while the cornered figure faces north, so a turn is as good
    // an answer as a blow.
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
    // Attackers are found through their second_target. Both are two turn steps from north, one to
    // the west and one to the east, so only the preference for the right decides.
    left->order.second_target = parry->id;
    right->order.second_target = parry->id;
    parry->order.code = kOrderParry;
    ExecuteOrder(*parry);
    EXPECT_EQ(parry->facing, 1) << "one turn step toward the east";
    // With the right one no longer attacking, the remaining one is due west of a figure facing
    // east. Both ways round take four steps, so the check asks only that it turns.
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

    // No waypoints are written again, so a single call reaches the end of the walk. The enemy is
    // dying by then, and the order falls back to a guard.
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
    // Facing south at once skips the turns in between.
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
    // The target is the cell it stands on, so one call settles the arrival.
    mover->order.target_cell = Loc(10, 10);
    ExecuteOrder(*mover);
    EXPECT_EQ(mover->order.code, kOrderGuard);
    mover->order.code = kOrderMoveToGuardLocation;
    mover->order.target_cell = Loc(10, 10);
    ExecuteOrder(*mover);
    EXPECT_EQ(mover->order.code, kOrderGuardLocation);
}

TEST_F(OrderHandlersTest, AMagicAttackClosesInToItsRangeFacesItsTargetAndCasts) {
    Spells();
    Army* wizard = Wizard(20, 10, 0);
    Army* target = Figure(20, 20, 1);
    wizard->order.code = kOrderMagicAttack;
    wizard->order.target_army = target->id;
    CastData(*wizard, target->id);
    ExecuteOrder(*wizard);
    EXPECT_EQ(wizard->cast_countdown, 0) << "ten cells off, out of range";
    EXPECT_EQ(wizard->order.code, kOrderMagicAttack);
    EXPECT_TRUE(wizard->location != Loc(20, 10) || (wizard->flags & kArmyThinking) || wizard->facing != 0)
        << "it closes in";
    // Within range but facing away: it turns first, then casts at the target where it stands.
    map().MoveSprite(wizard, wizard->location, Loc(20, 18));
    // Clears what the approach may have left, so that the next call starts from a standing figure.
    wizard->flags &= ~(kArmyThinking | kArmyMoving);
    wizard->facing = 0;
    ExecuteOrder(*wizard);
    EXPECT_EQ(wizard->cast_countdown, 0);
    EXPECT_NE(wizard->facing, 0);
    // From north to south is four turn steps. The call above made the first, which leaves three
    // turns and the cast for these four calls.
    for (int i = 0; i < 4 && wizard->cast_countdown == 0; ++i) ExecuteOrder(*wizard);
    EXPECT_EQ(wizard->facing, 4);
    EXPECT_EQ(wizard->cast_countdown, 5) << "the cast began";
    // Slot 1 was -1 when CastData wrote it; beginning the cast stores the target's cell there.
    EXPECT_EQ(CastField(*wizard, 1), target->location);

    // A target gone: the nearest enemy the wizard sees takes its place; none at all: reset.
    Army* other = Figure(22, 18, 1);
    // Ends the running cast, so that the order looks for a target again.
    wizard->cast_countdown = 0;
    wizard->order.target_army = 999;
    target->flags |= kArmyRetreated;
    ExecuteOrder(*wizard);
    EXPECT_EQ(wizard->order.target_army, other->id);
    other->flags |= kArmyRetreated;
    wizard->order.target_army = 999;
    ExecuteOrder(*wizard);
    EXPECT_EQ(wizard->order.code, kOrderGuard);

    // A spell the caster may not cast: reset at once.
    Army* soldier = Figure(30, 30, 0);
    // An enemy within reach shows that the reset comes from the caster and not from a lack of
    // targets.
    Figure(30, 31, 1);
    soldier->order.code = kOrderMagicAttack;
    CastData(*soldier, -1);
    ExecuteOrder(*soldier);
    EXPECT_EQ(soldier->order.code, kOrderGuard);
    EXPECT_EQ(soldier->cast_countdown, 0);
}

TEST_F(OrderHandlersTest, ASpellCastFacesTheArmyItNamesAndCastsOrIsResetWithoutOne) {
    Spells();
    Army* wizard = Wizard(10, 10, 0);
    Army* target = Figure(12, 10, 1);
    struct Case {
        const char* what;
        int32_t target;
        int32_t code_after;
        int32_t countdown_after;
        int32_t facing_after;
    };
    const Case cases[] = {
        {"an army that does not exist", 999, kOrderGuard, 0, 0},
        {"an enemy to the east: turns, then casts", target->id, kOrderSpellCast, 5, 2},
        {"itself: casts at once", wizard->id, kOrderSpellCast, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one wizard, so facing, countdown and order are set afresh for each.
        wizard->facing = 0;
        wizard->cast_countdown = 0;
        wizard->order.code = kOrderSpellCast;
        CastData(*wizard, c.target);
        // Stops when the cast begins or the order is reset. East is two turn steps from north, so
        // the cast comes within the four calls; the missing army ends the loop by changing the
        // order code.
        for (int i = 0; i < 4 && wizard->cast_countdown == 0 && wizard->order.code == kOrderSpellCast; ++i)
            ExecuteOrder(*wizard);
        EXPECT_EQ(wizard->order.code, c.code_after);
        EXPECT_EQ(wizard->cast_countdown, c.countdown_after);
        EXPECT_EQ(wizard->facing, c.facing_after);
    }
}

TEST_F(OrderHandlersTest, ABreathNamedByTheGenericHookBeginsAFreeCastAtItsTarget) {
    Spells();
    // The hook drops its three arguments and answers 0, the number of the spell defined above.
    ASSERT_EQ(Typed("{ pop pop pop 0 } genericproc"), "");
    // Already facing south, toward its target two cells away, it needs no turn and casts on the
    // first call.
    Army* dragon = Figure(20, 20, 0, kFootType, 4);
    dragon->units[0].flags |= kUnitMayCastBreath;
    Army* target = Figure(20, 22, 1);
    dragon->order.code = kOrderCastBreath;
    dragon->order.target_army = target->id;
    ExecuteOrder(*dragon);
    EXPECT_FALSE(dragon->units[0].flags & kUnitMayCastBreath);
    EXPECT_EQ(CastField(*dragon, 0), 0) << "the hook's spell";
    // CastData is not called in this test, so the breath order itself has filled in the target,
    // caster and owner.
    EXPECT_EQ(CastField(*dragon, 3), target->id);
    EXPECT_EQ(CastField(*dragon, 9), dragon->id);
    EXPECT_EQ(CastField(*dragon, 8), 0) << "the caster's owner";
    EXPECT_EQ(dragon->cast_countdown, 5) << "a foot soldier casts its breath without mana";
}

}  // namespace
}  // namespace qorse::testing
