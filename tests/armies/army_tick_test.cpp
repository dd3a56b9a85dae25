// The army's tick (the terrain delay, the countdowns, a decision pending) and its turn
// start (healing, movement points, one-turn modifiers, upkeep and the pause of a person's
// army that still has a path).

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "armies/unit_rule_operators.h"
#include "cities/city.h"
#include "script/constant_table.h"
#include "path_fixture.h"

namespace qorse::testing {
namespace {

// Sets up armies with chosen hit points, movement points, flags and countdowns, lets a tick or a
// turn start run, and compares the fields afterwards. The fixture's single unit type supplies the
// numbers that most expected values derive from, such as its healing rates and its terrain delay.
// Ticks go through the sprite list after the game's tick counter is raised, while turn starts are
// called on the army or through the world. Tests built from rows remove their army after each row,
// so that nothing carries over.
constexpr uint32_t kTemporaryTurn = 0x20000;

class ArmyTickTest : public WorldTest {
protected:
    ArmyTickTest() {
        armies_->unit_types.Allocate(1);
        UnitType t;
        t.max_mps = 6;
        t.max_hit_points = 10;
        // The rates are 2 for a rested unit, 1 for one that moved and 3 more for resting in a
        // city. The healing rows below are worked out from them.
        t.recover_hit_points = 2;
        t.recover_hit_points_moved = 1;
        t.recover_hit_points_inside = 3;
        t.delay_on_terrain.fill(2);
        t.flags |= kUnitTypeCanRally;
        armies_->unit_types.Append(t);
        for (int p : {0, 1}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
    }
    // Returns the army it was given, so calls can be nested to add several units.
    Army* ArmyOf(Army* a, int32_t hit_points, int32_t points) {
        Unit u;
        u.type = 0;
        u.hit_points = hit_points;
        u.movement_points = points;
        a->AddUnit(u);
        return a;
    }
    // Six movement points equal the type's maximum, so such an army counts as rested.
    Army* At(int32_t x, int32_t y, int32_t owner = 0) { return ArmyOf(AddArmy(x, y, owner), 4, 6); }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            // The counter is raised before the list ticks, since an army's turn to act depends on
            // its value.
            ++game().TickCounter;
            list().Tick(0);
        }
    }
};

TEST_F(ArmyTickTest, UnderTheTacticalRulesTheTerrainDelayMakesAnArmyActOnEveryThirdTick) {
    game().Players[0].flags |= kPlayerAttackingSide;  // its armies move under the tactical rules
    PaintedTerrain plain;  // every cell of terrain type 0
    map().hooks.terrain = &plain;
    map().InitMovementFlags(true);
    Army* a = At(1, 1);
    Army* b = At(1, 3);
    // Consecutive ids put the two armies on different ticks of the three-tick cycle.
    ASSERT_EQ(b->id, a->id + 1);
    const uint8_t east[] = {2, 2, 2, 2, 2, 2, 2, 2};
    for (Army* x : {a, b}) {
        ASSERT_TRUE(x->SetPath(east));
        x->flags |= kArmyMoving;
        // Eight steps east along the row, matching the eight entries of the path.
        x->destination = x->location + 8;
    }
    std::vector<int32_t> moved_a, moved_b;
    int32_t at_a = a->location, at_b = b->location;
    for (int32_t i = 0; i < 12; ++i) {
        ++game().TickCounter;
        list().Tick(0);
        // Only the remainder is noted, and only on ticks that changed the army's cell.
        if (a->location != at_a) moved_a.push_back(game().TickCounter % 3);
        if (b->location != at_b) moved_b.push_back(game().TickCounter % 3);
        at_a = a->location;
        at_b = b->location;
    }
    // Twelve ticks hold four chances to act for each army. Asking for at least three moves keeps
    // the loops below from passing on empty lists.
    ASSERT_GE(moved_a.size(), 3u);
    ASSERT_GE(moved_b.size(), 3u);
    // With a delay of 2 an army acts when its id plus the tick divides by 2 + 1 = 3. An army with
    // id 4 moves on ticks with remainder 2, and its neighbour with id 5 on those with remainder 1.
    for (int32_t m : moved_a) EXPECT_EQ((a->id + m) % 3, 0);
    for (int32_t m : moved_b) EXPECT_EQ((b->id + m) % 3, 0);
    EXPECT_EQ(a->GetMovePointsLeft(), 6) << "no movement points are spent under the tactical rules";
}

TEST_F(ArmyTickTest, TheCountdownsOfOneTick) {
    struct Row {
        const char* name;
        uint32_t flags;
        int32_t view_mode;
        int32_t attack, cast, recovery;
        std::array<int32_t, 3> after;  // attack, cast, recovery after one tick
        int32_t action;
    };
    // The numbers after the flags are the view mode, then the attack, cast and recovery
    // countdowns. While recovery runs, from 5 to 4, a cast of 2 does not move.
    const Row rows[] = {
        {"a decision pending freezes every countdown", kArmyDecisionPending, 2, 3, 2, 5, {3, 2, 5}, kArmyActionMove},
        {"a blow off the combat screen is dropped, and a still army stands", 0, 2, 3, 0, 0, {0, 0, 0},
         kArmyActionStand},
        {"on the combat screen the blow counts down", 0, kCombatScreen, 3, 0, 0, {2, 0, 0}, kArmyActionMove},
        {"recovery counts down first", 0, 2, 0, 2, 5, {0, 2, 4}, kArmyActionMove},
        {"a cast of 1 runs out; a cast of no spell changes nothing more", 0, 2, 0, 1, 0, {0, 0, 0}, kArmyActionMove},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Army* a = At(2, 2);
        Ticks(1);  // its first tick only shows it
        a->flags |= row.flags;
        game().ViewMode = row.view_mode;
        // Set to moving so that the row where the army falls back to standing can be told from the
        // others.
        a->action = kArmyActionMove;
        a->attack_countdown = row.attack;
        a->cast_countdown = row.cast;
        a->recovery_countdown = row.recovery;
        Ticks(1);
        EXPECT_EQ((std::array<int32_t, 3>{a->attack_countdown, a->cast_countdown, a->recovery_countdown}), row.after);
        EXPECT_EQ(a->action, row.action);
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
}

TEST_F(ArmyTickTest, TheTurnStartHealsByHowTheUnitSpentItsTurn) {
    struct Row {
        const char* name;
        int32_t hit_points, points;
        bool garrison;
        int32_t healed;
    };
    // A unit with all 6 points rested, one with fewer moved. Resting heals 4 + 2 = 6 on the map
    // and 4 + 2 + 3 = 9 in a city; after moving it is 4 + 1 = 5 in both places. From 9 the sum of
    // 11 is cut to 10, and from 0 it is 1 + 2 = 3.
    const Row rows[] = {
        {"rested on the map", 4, 6, false, 6},
        {"moved", 4, 2, false, 5},
        {"rested in a city", 4, 6, true, 9},
        {"moved in a city", 4, 0, true, 5},
        {"never above the maximum", 9, 6, false, 10},
        {"no hit points left: one back, then healed", 0, 6, false, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Army* a = ArmyOf(AddArmy(3, 3), row.hit_points, row.points);
        if (row.garrison) a->flags |= kArmyFromCity;
        Unit& u = a->units[0];
        // These fields start opposite to what the turn start should leave, so that each check
        // below proves a change.
        u.cached_level = 4;
        u.flags &= ~(kUnitRatingStale | kUnitMayRally);
        u.SetFlagBit(5, true);
        UnitModifier kept, gone;
        kept.data_id = gone.data_id = unittype::kMaxHitPoints;
        // Zero amounts keep both modifiers from altering the maximum hit points, which would
        // disturb the healing figures.
        kept.amount = 0;
        gone.amount = 0;
        gone.flags = kTemporaryTurn;
        gone.source_id = 1;
        ASSERT_EQ(u.AddModifier(kept, false), 1);
        ASSERT_EQ(u.AddModifier(gone, false), 1);
        EXPECT_EQ(a->BeginTurn(), 1);
        EXPECT_EQ(u.hit_points, row.healed);
        EXPECT_EQ(u.movement_points, 6);
        EXPECT_EQ(CountUnitModifiers(u.modifiers), 1) << "only the one-turn modifier goes";
        // Tells which modifier survived: the one without the one-turn flag.
        EXPECT_EQ(u.modifiers->flags, 0u);
        EXPECT_EQ(u.cached_level, -1);
        EXPECT_TRUE(u.flags & kUnitRatingStale);
        EXPECT_TRUE(u.flags & kUnitMayRally) << "taken from the type";
        EXPECT_FALSE(u.TestFlagBit(5));
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
}

// An army whose units cost a fixed upkeep (the unit rules' procedure is not the subject).
class UpkeepArmy : public Army {
public:
    explicit UpkeepArmy(int32_t owner) : Army(owner) {}
    // Stocks count in 256ths, so this takes 2 food and 3 gold, however many units the army has.
    int GetResourceDelta(std::array<int32_t, 5>* delta) override {
        *delta = {-2 * 256, 0, -3 * 256, 0, 0};
        return 1;
    }
};

TEST_F(ArmyTickTest, TheTurnStartChargesUpkeepAndPausesAPersonsArmyThatStillHasAPath) {
    struct Row {
        const char* name;
        bool computer, path, garrison;
        bool paused;
        bool charged;
    };
    const Row rows[] = {
        {"a person's army with a path", false, true, false, true, true},
        {"a person's army without a path", false, false, false, false, true},
        {"a computer player's army with a path", true, true, false, false, true},
        {"a garrison is never paused and pays with its holder", false, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Player& p = game().Players[1];
        p.flags = row.computer ? (kPlayerActive | kPlayerComputer) : kPlayerActive;
        // Refilled for each row, because the charge is taken from the player and not from the
        // army.
        p.stocks = {10 * 256, 0, 10 * 256, 0, 0};
        auto* a = new UpkeepArmy(1);
        // The map takes the army over here; removing and freeing it at the end of the row disposes
        // of it.
        ASSERT_GE(map().AddSprite(a, Loc(4, 4)), 0);
        ArmyOf(a, 5, 6);
        const uint8_t steps[] = {2, 2};
        if (row.path) {
            ASSERT_TRUE(a->SetPath(steps));
        }
        // The garrison starts out paused, so the expected false shows that the turn start clears
        // the flag and does not merely leave it unset.
        if (row.garrison) a->flags |= kArmyBuildingArmy | kArmyPaused;
        a->BeginTurn();
        EXPECT_EQ((a->flags & kArmyPaused) != 0, row.paused);
        // Paying leaves 10 - 2 = 8 food and 10 - 3 = 7 gold; a garrison's row leaves both at 10.
        EXPECT_EQ(p.stocks[kFood], row.charged ? 8 * 256 : 10 * 256);
        EXPECT_EQ(p.stocks[kGold], row.charged ? 7 * 256 : 10 * 256);
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
}

TEST_F(ArmyTickTest, TheUpkeepIsWhatTheMaintenanceProcedureAsksOfEachUnit) {
    app_.AdoptInterpreter(std::make_unique<Interpreter>(UnitRuleOperators(), ConstantTable()));
    Interpreter& in = *app_.interpreter;
    // army unit -> food fame gold crystals initiates: one food and two gold a unit.
    ASSERT_TRUE(in.ExecuteText("{ pop pop 1 0 2 0 0 } setunitmaintenanceproc"));
    Player& p = game().Players[1];
    p.flags = kPlayerActive | kPlayerComputer;
    p.stocks = {10 * 256, 0, 10 * 256, 0, 0};
    // Two units, so the charge is 2 food and 4 gold, leaving 8 and 6 of the 10 in stock.
    Army* a = ArmyOf(ArmyOf(AddArmy(4, 4, 1), 5, 6), 5, 6);
    a->BeginTurn();
    EXPECT_EQ(p.stocks[kFood], 8 * 256);
    EXPECT_EQ(p.stocks[kGold], 6 * 256);
    EXPECT_EQ(in.Count(), 0) << "the hook's results are all taken";
}

TEST_F(ArmyTickTest, TheSpriteListsTurnPassStartsTheTurnOfTheCurrentPlayersArmiesOnly) {
    Army* mine = ArmyOf(AddArmy(1, 1, 1), 4, 0);
    Army* theirs = ArmyOf(AddArmy(2, 2, 0), 4, 0);
    game().CurrentPlayer = 1;
    world_->BeginTurnOf(1);
    EXPECT_EQ(mine->units[0].movement_points, 6);
    // Starting with no points left, the unit counts as having moved and heals by 1, from 4 to 5.
    EXPECT_EQ(mine->units[0].hit_points, 5);
    EXPECT_EQ(theirs->units[0].movement_points, 0);
    EXPECT_EQ(game().CurrentArmy, nullptr) << "TURN_ARMY is cleared after the pass";
}

TEST_F(ArmyTickTest, AFlyingArmyPlansItsAltitudeFromTheCellsOfItsPath) {
    UnitType flyer;
    flyer.flags = kUnitTypeAir;
    flyer.minimum_altitude = 2.0f;
    // The type table is set up anew for this test: type 0 walks and type 1 flies.
    armies_->unit_types.Allocate(2);
    armies_->unit_types.Append(UnitType());
    armies_->unit_types.Append(flyer);
    Army* walker = At(1, 1);
    walker->units[0].type = 0;
    walker->PlanFlightAltitude();
    EXPECT_EQ(walker->altitude_floor, 1.5f) << "no air unit: nothing planned";
    // The value given when the army has no flying unit.
    EXPECT_EQ(walker->LowestFlightAltitude(), 999.9f);

    Army* a = At(5, 5);
    a->units[0].type = 1;
    a->altitude = 1.0f;
    // Without a path the floor is the flyer's own minimum of 2.0, and an army below it gets a
    // positive climb.
    a->PlanFlightAltitude();
    EXPECT_EQ(a->altitude_floor, 2.0f);
    EXPECT_FLOAT_EQ(a->altitude_ceiling, 2.01f);
    EXPECT_EQ(a->climb_per_step, 0.25f);

    const uint8_t steps[] = {2, 2};
    ASSERT_TRUE(a->SetPath(steps));
    a->altitude = 4.0f;
    // Sinking from 4.0 to 2.0 in two steps would take 1.0 a step, but the limit makes it 0.5. The
    // ceiling stays at the present height of 4.0.
    a->PlanFlightAltitude();
    EXPECT_EQ(a->climb_per_step, -0.5f) << "it sinks at most half a unit a step";
    EXPECT_EQ(a->altitude_floor, 2.0f);
    EXPECT_EQ(a->altitude_ceiling, 4.0f);
}

}  // namespace
}  // namespace qorse::testing
