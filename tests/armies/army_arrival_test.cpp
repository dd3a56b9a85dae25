// An army's last step onto what stands at its destination, and the arrival pass that resolves
// the decision it leaves: own and enemy armies, cities, buildings and places, each with the
// army's ways of arriving (stealthily, to fight, to raise an event). The script procedures
// print their name and arguments, so that a case reads as the calls it made.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "army_script_fixture.h"
#include "cities/building.h"
#include "cities/city.h"
#include "world/terrain_sprite.h"

namespace qorse::testing {
namespace {

constexpr int32_t kMover = 0;
constexpr int32_t kEnemy = 1;

class ArmyArrivalTest : public ArmyScriptTest {
protected:
    ArmyArrivalTest() {
        app_.LocalSelection().player = kMover;
        game().CurrentPlayer = kMover;
        // Each procedure prints its name, then its arguments in the order they were pushed.
        runner_.Execute(
            "PROC_CLOSE_UNIT_PANELS { \"panels\" print } setuserproc "
            "PROC_MEET_ARMY { \"meetarmy\" print exch print print } setuserproc "
            "PROC_MEET_CITY { \"meetcity\" print exch print print } setuserproc "
            "PROC_MEET_BUILDING { \"meetbuilding\" print exch print print } setuserproc "
            "PROC_MEET_DUNGEON { \"meetdungeon\" print exch print print } setuserproc "
            "PROC_ENTER_BUILDING { \"enterbuilding\" print exch print print } setuserproc "
            "PROC_ENTER_DUNGEON { \"enterdungeon\" print exch print print } setuserproc "
            "PROC_THIEF { \"thief\" print 3 -1 roll print exch print print } setuserproc "
            "{ \"precombat\" print exch print print } setprecombatproc "
            "{ \"brain\" print exch print print } setterrainspritebrain");
        runner_.Lines();
    }

    // The names of the calls and their arguments, ids given as the test names them.
    std::string Calls(const std::vector<std::pair<int32_t, std::string>>& names) {
        std::string out;
        for (std::string line : runner_.Lines()) {
            if (line.size() >= 2 && line.front() == '"') line = line.substr(1, line.size() - 2);
            for (const auto& [id, name] : names)
                if (line == std::to_string(id)) line = name;
            out += (out.empty() ? "" : " ") + line;
        }
        return out;
    }
    City* CityAt(int32_t x, int32_t y, int32_t owner, bool garrisoned) {
        City* c = Add<City>(x, y);
        c->owner = owner;
        if (garrisoned) c->garrison = std::make_unique<Army>(owner);
        return c;
    }
    Building* BuildingAt(int32_t x, int32_t y, int32_t owner, bool garrisoned) {
        Building* b = Add<Building>(x, y);
        b->block.owner = owner;
        if (garrisoned) b->garrison = std::make_unique<Army>(owner);
        return b;
    }
    Tree* PlaceAt(int32_t x, int32_t y, int32_t owner, bool conquered, bool occupied) {
        Tree* t = Add<Tree>(x, y);
        t->procedure_id = 1;
        t->owner = owner;
        if (conquered) t->flags |= kTreeConquered;
        if (occupied) t->occupant = std::make_unique<Army>(owner);
        return t;
    }
};

// The mover stands at (3, 3) and steps east onto (4, 3), its destination, where the case's
// object stands. Each case: the step's answer, whether a decision waits, and the calls the
// arrival pass makes (A the mover, O the object).
TEST_F(ArmyArrivalTest, ArrivalAgainstArmiesCitiesBuildingsAndPlaces) {
    struct Case {
        const char* name;
        std::function<int32_t()> place;  // puts the object at (4, 3), gives its id
        uint32_t mover_flags;
        bool pending;
        const char* calls;
    };
    const Case cases[] = {
        {"an enemy army", [&] { return ArmyOf(4, 3, {kPlainType}, kEnemy)->id; }, 0, true,
         "panels panels meetarmy A O"},
        {"an enemy army, stealthily", [&] { return ArmyOf(4, 3, {kPlainType}, kEnemy)->id; }, kArmyMovingStealthily,
         true, "panels thief 1 A O"},
        {"an enemy army, stealthily and to fight: the thief still",
         [&] { return ArmyOf(4, 3, {kPlainType}, kEnemy)->id; }, kArmyMovingStealthily | kArmyEnterCombatAtDestination,
         true, "panels thief 1 A O"},
        {"an enemy army, to fight", [&] { return ArmyOf(4, 3, {kPlainType}, kEnemy)->id; },
         kArmyEnterCombatAtDestination, true, "panels precombat A O"},
        {"an enemy army, for an event", [&] { return ArmyOf(4, 3, {kPlainType}, kEnemy)->id; },
         kArmyEventAtDestination, true, "panels"},
        {"an enemy city with a garrison", [&] { return CityAt(4, 3, kEnemy, true)->id; }, 0, true, "panels meetcity A O"},
        {"an enemy city with a garrison, to fight", [&] { return CityAt(4, 3, kEnemy, true)->id; },
         kArmyEnterCombatAtDestination, true, "panels precombat A O"},
        {"an enemy city with a garrison, for an event", [&] { return CityAt(4, 3, kEnemy, true)->id; },
         kArmyEventAtDestination, true, ""},
        {"an own city with a garrison: the army enters (or stops)", [&] { return CityAt(4, 3, kMover, true)->id; }, 0,
         true, "panels"},
        {"a neutral city without procedure or garrison falls through to the building there",
         [&] {
             CityAt(4, 3, -1, false);
             return BuildingAt(4, 3, -1, false)->id;
         },
         0, true, "panels panels enterbuilding O A"},
        {"an own building", [&] { return BuildingAt(4, 3, kMover, true)->id; }, 0, true, "panels enterbuilding O A"},
        {"an enemy building without a garrison", [&] { return BuildingAt(4, 3, kEnemy, false)->id; }, 0, true,
         "panels enterbuilding O A"},
        {"an enemy building with a garrison", [&] { return BuildingAt(4, 3, kEnemy, true)->id; }, 0, true,
         "panels meetbuilding A O"},
        {"an enemy building with a garrison, stealthily", [&] { return BuildingAt(4, 3, kEnemy, true)->id; },
         kArmyMovingStealthily, true, "panels thief 1 A O"},
        {"an enemy building with a garrison, to fight", [&] { return BuildingAt(4, 3, kEnemy, true)->id; },
         kArmyEnterCombatAtDestination, true, "panels precombat A O"},
        {"a place not conquered: its brain", [&] { return PlaceAt(4, 3, kNeutralKeepers, false, true)->id; }, 0, true,
         "panels brain A O"},
        {"an enemy place with an occupant", [&] { return PlaceAt(4, 3, kEnemy, true, true)->id; }, 0, true,
         "panels meetdungeon A O"},
        {"an enemy place with an occupant, to fight", [&] { return PlaceAt(4, 3, kEnemy, true, true)->id; },
         kArmyEnterCombatAtDestination, true, "panels precombat A O"},
        {"an enemy place without an occupant: the army enters", [&] { return PlaceAt(4, 3, kEnemy, true, false)->id; }, 0, true,
         "panels enterdungeon A O"},
        {"an ownerless conquered place: the army enters (or stops)", [&] { return PlaceAt(4, 3, -1, true, false)->id; },
         0, true, "panels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list().Clear();
        Army* mover = ArmyOf(3, 3, {kPlainType}, kMover);
        const int32_t mover_id = mover->id;
        const int32_t object = c.place();
        mover->flags |= c.mover_flags;
        mover->destination = Loc(4, 3);
        EXPECT_EQ(CheckStepInto(*mover, map(), Loc(4, 3)), 1) << "the step is not made";
        EXPECT_EQ((mover->flags & kArmyDecisionPending) != 0, c.pending);
        EXPECT_EQ(mover->location, Loc(3, 3));
        EXPECT_TRUE(HasPendingArmyDecision(game()));
        ResolveArmyArrival(game());
        EXPECT_EQ(Calls({{mover_id, "A"}, {object, "O"}}), c.calls);
        Army* after = MapArmy(mover_id);
        if (!after) {
            // Joined the garrison of its own container.
            EXPECT_NE(std::string(c.name).find("enters"), std::string::npos);
            continue;
        }
        EXPECT_EQ(after->flags & kArmyDecisionPending, 0u) << "the decision is taken";
        EXPECT_FALSE(HasPendingArmyDecision(game()));
    }
}

TEST_F(ArmyArrivalTest, AnOwnArmyAtTheDestinationTakesTheMoverInAtOnce) {
    Army* mover = ArmyOf(3, 3, {kPlainType, kPlainType}, kMover);
    Army* own = ArmyOf(4, 3, {kWarriorType}, kMover);
    const int32_t mover_id = mover->id;
    mover->destination = Loc(4, 3);
    EXPECT_EQ(CheckStepInto(*mover, map(), Loc(4, 3)), 1);
    game().FreeRemovedSprites();
    EXPECT_EQ(MapArmy(mover_id), nullptr) << "merged";
    EXPECT_EQ(own->unit_count, 3);
    EXPECT_FALSE(HasPendingArmyDecision(game()));

    // An army that cannot take the units in turns the mover away in front of it.
    Army* full = ArmyOf(6, 3, std::vector<int32_t>(kMaxUnits, kPlainType), kMover);
    Army* second = ArmyOf(5, 3, {kPlainType}, kMover);
    second->destination = full->location;
    EXPECT_EQ(CheckStepInto(*second, map(), full->location), 1);
    EXPECT_EQ(MapArmy(second->id), second);
    EXPECT_EQ(second->unit_count, 1);
    EXPECT_EQ(second->flags & kArmyDecisionPending, 0u);
}

// What the step test answers apart from the decisions: steps short of the destination, armies
// whose owner's turn it is not, the combat screen, a prisoner's arrival.
TEST_F(ArmyArrivalTest, StepsThatRaiseNoDecision) {
    Army* mover = ArmyOf(3, 3, {kPlainType}, kMover);
    Army* enemy = ArmyOf(4, 3, {kPlainType}, kEnemy);
    mover->destination = Loc(5, 3);
    EXPECT_EQ(CheckStepInto(*mover, map(), Loc(4, 3)), 0) << "only the destination is tested";

    // The enemy walks into the mover during the mover's turn: refused without a decision.
    enemy->destination = mover->location;
    EXPECT_EQ(CheckStepInto(*enemy, map(), mover->location), 1);
    EXPECT_EQ(enemy->flags & kArmyDecisionPending, 0u);

    // On the combat screen an occupied cell only blocks.
    app_.LocalSelection().view_mode = kCombatScreen;
    mover->destination = Loc(4, 3);
    EXPECT_EQ(CheckStepInto(*mover, map(), Loc(4, 3)), 1);
    EXPECT_EQ(mover->flags & kArmyDecisionPending, 0u);
    app_.LocalSelection().view_mode = kScrollingMapScreen;

    // A prisoner's decision is dropped without a call.
    mover->flags |= kArmyDecisionPending;
    mover->escort = enemy->id;
    ResolveArmyArrival(game());
    EXPECT_EQ(Calls({}), "");
    EXPECT_EQ(mover->flags & kArmyDecisionPending, 0u);
}

// One decision per pass, in sprite-list order, and only the current player's; none while
// the game is paused.
TEST_F(ArmyArrivalTest, OnePendingArmyOfTheCurrentPlayerIsResolvedPerPass) {
    Army* first = ArmyOf(3, 3, {kPlainType}, kMover);
    Army* second = ArmyOf(3, 5, {kPlainType}, kMover);
    Army* theirs = ArmyOf(3, 7, {kPlainType}, kEnemy);
    Army* target = ArmyOf(4, 3, {kPlainType}, kEnemy);
    for (Army* a : {first, second, theirs}) {
        a->flags |= kArmyDecisionPending;
        a->destination = target->location;
    }
    const std::vector<std::pair<int32_t, std::string>> names = {
        {first->id, "first"}, {second->id, "second"}, {target->id, "target"}};
    game().SetPause(1);
    ResolveArmyArrival(game());
    EXPECT_EQ(Calls(names), "");
    game().SetPause(0);
    ResolveArmyArrival(game());
    EXPECT_EQ(Calls(names), "panels panels meetarmy first target");
    ResolveArmyArrival(game());
    EXPECT_EQ(Calls(names), "panels panels meetarmy second target");
    ResolveArmyArrival(game());
    EXPECT_EQ(Calls(names), "") << "the other player's army waits for its owner's turn";
    EXPECT_NE(theirs->flags & kArmyDecisionPending, 0u);
}

}  // namespace
}  // namespace qorse::testing
