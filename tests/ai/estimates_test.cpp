// The computer players' estimates on a painted map: turns to reach a place along the straight
// line and along a stored path, reachability by continent, the strengths of the players of a
// relationship in a region, treaty protection of cities, the possible invaders of a region,
// and the operators' errors with the neutral values they push.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/estimates.h"
#include "estimator_fixture.h"

namespace qorse::testing {
namespace {

// Direction codes for the stored path below: N goes one row up, E one column right, SE one down
// and right.
constexpr uint8_t N = 0, E = 2, SE = 3;

// Two continents parted by water; hills on the north continent.
const std::vector<std::string> kTwoContinents = {
    "........hhhh",  // 0
    "....hhh.....",  // 1
    "............",  // 2
    "~~~~~~~~~~~~",  // 3
    "~~~~~~~~~~~~",  // 4: open water, which no land army crosses
    "~~~~~~~~~~~~",  // 5
    "............",  // 6
    "............",  // 7
    "############",  // 8: rock, so that no way wraps from the south to the north
};

// StartWorker is not called by these tests, so the estimates are answered without the path worker
// running.
class EstimatesTest : public EstimatorTest {
protected:
    EstimatesTest() { PaintFlat(kTwoContinents); }
};

// The rows are filled by position and turns stands last, so each row has to spell out wrap,
// blocker_x and path even where the defaults would do.
struct TurnsCase {
    const char* name;
    int32_t from_x, from_y, to_x, to_y;
    bool wrap = false;
    int32_t blocker_x = -1;  // another army on row from_y while the mover's owner is in a battle
    std::vector<uint8_t> path = {};  // a stored path whose end is the target
    int32_t turns;
};

// Along the line the expected turns fit a charge for each cell entered. The long way from column 1
// to 10 enters six plains and three hills: five plains use up the first turn, a plain and a hill
// cost 4 in the second, and the last two hills take a turn each, 4 in all. The short way enters a
// plain and a hill for 4, then needs a second turn for the other hill.
TEST_F(EstimatesTest, TurnsToReachFollowTheLineOrTheStoredPath) {
    // The walker has 5 points a turn; plains cost 1, hills 3.
    const TurnsCase cases[] = {
        {"on the cell", 2, 2, 2, 2, false, -1, {}, 0},
        {"next to it", 2, 2, 3, 1, false, -1, {}, 1},
        {"six plains: the sixth step starts a turn", 0, 2, 6, 2, false, -1, {}, 2},
        {"over three hills", 2, 1, 8, 1, false, -1, {}, 3},
        {"the short way round the edge, over hills", 1, 0, 10, 0, true, -1, {}, 2},
        {"the long way when the map does not wrap", 1, 0, 10, 0, false, -1, {}, 4},
        {"a cell held by another army in a battle costs a turn more", 0, 2, 6, 2, false, 3, {}, 3},
        // Each step costs the cell it leaves: 1, 1, 3, then 3 and 3 each start a turn.
        {"along the stored path, not the line", 3, 2, 7, 2, false, -1, {N, E, E, E, SE}, 3},
    };
    for (const TurnsCase& c : cases) {
        SCOPED_TRACE(c.name);
        map().wrap = c.wrap;
        Army* mover = AddMover(c.from_x, c.from_y, kWalker, 0);
        Army* blocker = c.blocker_x >= 0 ? AddMover(c.blocker_x, c.from_y, kWalker, 1) : nullptr;
        // The flag goes on player 0, the mover's owner, not on the blocker's. The blocker stands
        // on column 3 of the six-plains line, which raises that case from 2 turns to 3.
        if (blocker) game().Players[0].flags |= kPlayerAttackingSide;
        if (!c.path.empty()) {
            ASSERT_TRUE(mover->SetPath(c.path));
            // The destination has to agree with the path's end: N, E, E, E, SE from 3,2 passes
            // 3,1, 4,1, 5,1 and 6,1 and ends on 7,2.
            mover->destination = At(c.to_x, c.to_y);
        }
        EXPECT_EQ(TurnsToReach(*mover, At(c.to_x, c.to_y)), c.turns);
        // Cleared after every case, or the cases after the blocked one would still run as if
        // player 0 were in a battle.
        game().Players[0].flags &= ~kPlayerAttackingSide;
        // Both armies leave the map before they are deleted, so that the next case starts on an
        // empty one. The blocker is null in most cases.
        for (Army* a : {mover, blocker})
            if (a) a->RemoveFromMap();
        delete mover;
        delete blocker;
    }
    map().wrap = false;
}

TEST_F(EstimatesTest, TheTurnOperatorsAnswerMinusOneWhereNoWayLeads) {
    // The fixture's constructor gives the walker 5 points a turn; the flyer gets the same here,
    // enough for the four rows to the south city in one turn.
    armies_->unit_types.Get(kFlyer)->max_mps = 5;
    Army* walker = AddMover(1, 2, kWalker, 0);
    Army* flyer = AddMover(2, 2, kFlyer, 0);
    Army* south = AddMover(1, 7, kWalker, 1);
    City* north_city = AddCityAt(1, 0, 1);
    City* south_city = AddCityAt(1, 6, 1);
    const std::string w = std::to_string(walker->id), f = std::to_string(flyer->id);
    const std::string north = std::to_string(north_city->id), south_c = std::to_string(south_city->id);
    // The same south city is -1 for the walker, which the water stops, and 1 for the flyer.
    EXPECT_EQ(runner_.RunForIntegers(w + " " + north + " numturnstoreachcity " + w + " " + south_c +
                                     " numturnstoreachcity " + f + " " + south_c + " numturnstoreachcity"),
              "1 -1 1");
    EXPECT_EQ(runner_.RunForIntegers(w + " " + std::to_string(south->id) + " numturnstoreacharmy " + w + " " + north +
                                     " numturnstoreachsprite"),
              "-1 1");
    // Six calls, each with one bad operand, but only five answers of -1 are expected. The walker's
    // own id given as a city counts as a city not found.
    const std::string lines = runner_.RunForIntegers(
        "999 " + north + " numturnstoreachcity " + w + " " + w + " numturnstoreachcity 999 " + w +
        " numturnstoreacharmy " + w + " 999 numturnstoreacharmy " + w + " 999 numturnstoreachsprite 999 " + w +
        " numturnstoreachsprite");
    // The integers come before the first " | " and the error lines after it, so the two are
    // checked apart and the order of the errors doesn't matter.
    EXPECT_EQ(lines.substr(0, lines.find(" | ")), "-1 -1 -1 -1 -1") << "no army found by PopArmy pushes nothing";
    for (const char* error : {"army not found", "city not found", "target army not found", "sprite not found", "no army"})
        EXPECT_NE(lines.find(error), std::string::npos) << error;
}

TEST_F(EstimatesTest, ArmyStrengthsAndAvailability) {
    Army* a = Walkers(1, 1, {4, 7, 20});
    Army* busy = Walkers(2, 1, {5});
    busy->flags |= kArmyThinking;
    Army* theirs = Walkers(3, 1, {5}, 1);
    a->units[1].flags |= kUnitRatingStale;  // without a rating procedure a stale rating is 1
    const std::string id = std::to_string(a->id);
    // The stale middle unit counts 1 in place of 7, so the army is 4 + 1 + 20 = 25. The mask 5
    // picks units 0 and 2, 4 + 20 = 24. Only the idle army of the current player is available
    // (-1); the thinking one and player 1's are not.
    EXPECT_EQ(runner_.RunForIntegers(id + " armystrength " + id + " 5 partialarmystrength " + id + " available? " +
                                     std::to_string(busy->id) + " available? " + std::to_string(theirs->id) +
                                     " available?"),
              "25 24 -1 0 0");
    // Unlike the turn operators, these push no neutral value for an unknown army: the output has
    // errors only.
    EXPECT_EQ(runner_.RunForIntegers("999 3 partialarmystrength 999 armystrength 999 available?"),
              " | partialarmystrength : army not found | armystrength : no army | available? : no army");
}

TEST_F(EstimatesTest, StrengthsInARegionAddThePlayersOfTheMask) {
    City* north_city = AddCityAt(1, 0, 0);
    AddCityAt(1, 6, 1);
    MakeRegions();
    const int32_t region = world_->geography().RegionAt(north_city->location);
    Region& r = world_->geography().GetRegion(region);
    // Strengths are put into the region directly, so no armies are needed on the map. Each
    // player's figure differs, which lets a sum show who was counted.
    r.AddArmyStrength(0, 10, kMoveLand);
    r.AddArmyStrength(1, 20, kMoveLand);
    r.AddArmyStrength(1, 3, kMoveAir);
    r.AddArmyStrength(2, 100, kMoveWater);
    ai(0).SetRelationship(1, 1);  // at war
    ai(0).SetRelationship(2, 4);  // at peace
    const std::string rs = std::to_string(region);
    // The mask is tested against the relationship values: 1 takes player 1 (20 + 3 = 23), 8 the
    // AI's own 10, and 5 = 1 | 4 players 1 and 2 (123). The land, water and air operators split
    // that 123 into 20, 100 and 3. No player matches 16, so it gives 0.
    EXPECT_EQ(runner_.RunForIntegers(rs + " 1 strengthinregion " + rs + " 8 strengthinregion " + rs +
                                     " 5 strengthinregion " + rs + " 5 landstrengthinregion " + rs +
                                     " 5 waterstrengthinregion " + rs + " 5 airstrengthinregion " + rs +
                                     " 16 strengthinregion"),
              "23 10 123 20 100 3 0");
    // Player 40 has no turn AI; the operators then push 0 as well as logging the error, so a
    // script still finds its operand.
    game().CurrentPlayer = 40;
    EXPECT_EQ(runner_.RunForIntegers(rs + " 1 strengthinregion " + rs + " 1 airstrengthinregion"),
              "0 0 | strengthinregion : no AI | airstrengthinregion : no AI");
}

struct TreatyCase {
    const char* name;
    int32_t city_owner;
    int32_t region_owner;
    int32_t treaty_bits;  // of the AI (player 0) toward player 1
    bool protected_city;
};

// The rows for bits 2 and 8 come in pairs that differ only in the region's owner, to show that
// these bits depend on where the city lies, while 32 protects it in a neutral region too.
TEST_F(EstimatesTest, TreatiesProtectCitiesByTheirRules) {
    City* city = AddCityAt(5, 6, 1);
    MakeRegions();
    Region& region = world_->geography().GetRegion(world_->geography().RegionAt(city->location));
    const TreatyCase cases[] = {
        {"the AI's own city", 0, -1, 0, true},
        {"a city without owner in a neutral region", -1, -1, 0, false},
        {"no attack anywhere", 1, -1, 32, true},
        {"no attack in your regions, in its region", 1, 1, 2, true},
        {"no attack in your regions, in a neutral region", 1, -1, 2, false},
        {"no attack in neutral regions, in a neutral region", 1, -1, 8, true},
        {"no attack in neutral regions, in the AI's region", 1, 0, 8, false},
        {"a region the AI promised not to enter", 1, 1, 64, true},
        {"no treaty", 1, 1, 0, false},
    };
    const std::string text = std::to_string(city->id) + " iscityundertreaty?";
    for (const TreatyCase& c : cases) {
        SCOPED_TRACE(c.name);
        city->owner = c.city_owner;
        // The owner is written straight into the region, which was made once before the loop;
        // changing the city's owner does not remake it.
        region.owner = c.region_owner;
        game().Players[0].relations[1].treaty_bits = c.treaty_bits;
        EXPECT_EQ(runner_.RunForIntegers(text), c.protected_city ? "-1" : "0");
    }
    // An unknown city answers 0, the same value as an unprotected one; only the logged error tells
    // them apart.
    EXPECT_EQ(runner_.RunForIntegers("999 iscityundertreaty?"), "0 | iscityundertreaty? : city not found");
}

TEST_F(EstimatesTest, InvadersAreTheAvailableArmiesThatReachACityOfTheRegion) {
    City* target = AddCityAt(6, 0, 1);
    // This city gives the south its own region, so the target's region is not the only one.
    AddCityAt(6, 7, 1);
    MakeRegions();
    const std::string region = std::to_string(world_->geography().RegionAt(target->location));
    Army* first = AddMover(0, 2, kWalker, 0);
    AddMover(1, 6, kWalker, 0);  // the other continent
    Army* flyer = AddMover(2, 7, kFlyer, 0);
    AddMover(3, 2, kWalker, 1);  // another player's
    AddMover(4, 2, kWalker, 0)->flags |= kArmyMovedAsFarAsPossible;
    // The empty procedure leaves each id it is given on the stack, so the output lists the
    // invaders in the order of the walk. The flyer counts although it starts on the south
    // continent.
    EXPECT_EQ(runner_.RunForIntegers(region + " { } enuminvaders"),
              std::to_string(first->id) + " " + std::to_string(flyer->id) + "");
    // The id is pushed before the procedure runs, so the first one remains after the exit.
    EXPECT_EQ(runner_.RunForIntegers(region + " { exit } enuminvaders"), std::to_string(first->id))
        << "the procedure's exit ends the walk";
    EXPECT_EQ(runner_.RunForIntegers(region + " 5 enuminvaders"), " | enuminvaders : Invalid Operand");
    // No player is current, so there is no AI whose armies could be listed, and nothing is pushed.
    game().CurrentPlayer = -1;
    EXPECT_EQ(runner_.RunForIntegers(region + " { } enuminvaders"), " | enuminvaders : no AI");
}

}  // namespace
}  // namespace qorse::testing
