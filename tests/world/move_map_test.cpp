// The planner: straight lines for flyers, threats to go around, firing positions, closed-in
// targets, `movearmy`'s planning and the step directions of the move list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_fixture.h"
#include "support/log_reader.h"
#include "world/visit_map.h"

namespace qorse::testing {
namespace {

using Rows = std::vector<std::string>;

// Writes each step direction as one digit, which is unambiguous since the directions are eight, so
// a whole route compares as a short string such as "343".
std::string Directions(const uint8_t* d, int32_t count) {
    std::string out;
    for (int32_t i = 0; i < count; ++i) out += static_cast<char>('0' + d[i]);
    return out;
}

TEST_F(PathTest, AFlyerTakesTheStraightLineUnlessSomethingStandsOnIt) {
    struct Case {
        int32_t to_x, to_y;
        int32_t blocker_x, blocker_y;  // -1: none
        int ok;
        const char* directions;
    };
    // A direction of 2 adds one to x, 3 adds one to x and y, 4 adds one to y, and 7 takes one from
    // both. From (1, 1) to (3, 4) the offsets are 2 and 3, so "343" runs through (2, 2) and (2, 3)
    // to (3, 4).
    const Case cases[] = {
        {6, 1, -1, -1, 1, "22222"},
        {3, 4, -1, -1, 1, "343"},       // the nearest of the eight directions at each step
        {0, 0, -1, -1, 1, "7"},
        {1, 1, -1, -1, 1, ""},          // already there
        {6, 1, 4, 1, 0, ""},            // one location on the line is taken
        {6, 1, 6, 1, 1, "22222"},       // the target itself may be taken
    };
    for (const Case& c : cases) {
        // Painting again for each case keeps the cases independent: the blocker at (4, 1) from the
        // fifth must not stand on the same line in the sixth.
        Paint(Rows(8, "............"));
        if (c.blocker_x >= 0) AddMover(c.blocker_x, c.blocker_y, kWalker, 1);
        Army* a = AddMover(1, 1, kFlyer);
        uint8_t steps[kMaxMoves] = {};
        int32_t count = -1;
        EXPECT_EQ(map().move_map.MakeStraightMoves(*a, a->location, At(c.to_x, c.to_y), steps, &count), c.ok);
        // After a refusal the count is not read; an empty string is compared instead, so the
        // blocked case checks only the return value.
        EXPECT_EQ(Directions(steps, c.ok ? count : 0), c.directions) << c.to_x << "," << c.to_y;
    }
}

// Diagonal steps make the detour free: passing (4, 0) or (4, 2) still reaches (6, 1) in five
// steps, as many as the blocked line would take.
TEST_F(PathTest, ABlockedStraightLineLeavesTheFloodAWayAround) {
    Paint(Rows(8, "............"));
    AddMover(4, 1, kWalker, 1);
    Army* a = AddMover(1, 1, kFlyer);
    uint8_t steps[kMaxMoves];
    int32_t count = 0;
    ASSERT_EQ(map().move_map.MakeStraightMoves(*a, a->location, At(6, 1), steps, &count), 0);
    ASSERT_EQ(Plan(a, 6, 1), 1);
    EXPECT_EQ(map().move_map.move_count, 5);
    // A substring search is enough here: on a map 12 wide and 8 high, no other location's text
    // contains "4,1".
    EXPECT_EQ(PathText().find("4,1"), std::string::npos);
}

TEST_F(PathTest, AStraightLineOf200StepsIsTooLong) {
    // At a width of 401, a target 200 columns east is 201 columns away to the west, so even across
    // the seam there is no shorter line that would fit the limit.
    Paint(Rows(3, std::string(401, '.')));
    Army* a = AddMover(0, 1, kFlyer);
    uint8_t steps[kMaxMoves];
    int32_t count = 0;
    DebugCapture debug;
    EXPECT_EQ(map().move_map.MakeStraightMoves(*a, a->location, At(199, 1), steps, &count), 1);
    EXPECT_EQ(count, 199);
    // Checked before the second call, so that the message expected below can come from the refused
    // 200-step line alone.
    EXPECT_EQ(debug.Text(), "");
    EXPECT_EQ(map().move_map.MakeStraightMoves(*a, a->location, At(200, 1), steps, &count), 0);
    EXPECT_EQ(debug.Text(), "MoveMap::MakeStraightMoves - exceed m_max_moves\r\n");
}

// The map starts at cost 1. One threat adds 6 near the enemy and 4 in the rest of an archer's
// square. Fifty walkers would give 1 + 50 * 6 = 301, which must stop at 255; wrapped to a byte it
// would be 45, making a heavily threatened cell look cheap.
TEST_F(PathTest, ThreatZonesCostByDistanceAndSaturate) {
    Paint(Rows(12, "................"));
    struct Case {
        int32_t unit_type;
        int32_t copies;
        int32_t inner, outer;  // cost within distance 2, and elsewhere in the square
        int32_t radius;
    };
    for (const Case& c : {Case{kArcher, 1, 7, 5, 4}, Case{kWalker, 1, 7, 7, 2}, Case{kWalker, 50, 255, 255, 2}}) {
        Paint(Rows(12, "................"));
        std::vector<uint8_t> bytes(static_cast<size_t>(map().LocationCount()), 1);
        // With the largest radius, 4, the square covers x 3 to 11 and y 2 to 10, so it stays clear
        // of the map's edges and the plain offsets below suffice.
        Army* enemy = AddMover(7, 6, c.unit_type, 1);
        for (int i = 0; i < c.copies; ++i) map().move_map.AddThreat(bytes.data(), *enemy);
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const int32_t dx = x - 7, dy = y - 6;
                const bool in_square = std::abs(dx) <= c.radius && std::abs(dy) <= c.radius;
                // The limit of 9 takes in the corner (2, 2), whose squared distance is 8, so a
                // walker's whole square is inner. For an archer, (3, 0) gives 9 and is already
                // outer.
                const int32_t expected = !in_square ? 1 : dx * dx + dy * dy < 9 ? c.inner : c.outer;
                ASSERT_EQ(bytes[static_cast<size_t>(At(x, y))], expected) << x << "," << y << " type " << c.unit_type;
            }
        }
    }
}

TEST_F(PathTest, ASafePathKeepsOutOfAnEnemysReach) {
    Paint(Rows(12, "................"));
    AddMover(6, 5, kWalker, 1);
    AddMover(2, 9, kWalker, 0);  // the mover's own side threatens nothing
    Army* a = AddMover(1, 5, kWalker);
    ASSERT_EQ(map().move_map.FindSafePath(*a, a->location, At(11, 5)), 1);
    const MoveMap& mm = map().move_map;
    // The list holds the start as well as one location per step, so its last valid index is
    // move_count itself.
    for (int32_t i = 0; i <= mm.move_count; ++i) {
        const int32_t l = mm.moves[static_cast<size_t>(i)];
        EXPECT_FALSE(std::abs(l % 16 - 6) <= 2 && std::abs(l / 16 - 5) <= 2) << PathText();
    }
    // The key of a safe path's flood is cleared: the next path floods afresh.
    EXPECT_EQ(map().visit_map.key().movement, 0u);
}

TEST_F(PathTest, AClosedInTargetFailsExceptForAnEstimate) {
    // The target (3, 2) is plain ground, but all eight of its neighbours are rock, which closes
    // diagonal entry too.
    Paint({".......", "..###..", "..#.#..", "..###..", "......."});
    Army* a = AddMover(0, 2, kWalker);
    EXPECT_EQ(Plan(a, 3, 2), 0);
    EXPECT_EQ(map().visit_map.key().movement, 0u);  // nothing was flooded
    EXPECT_EQ(map().move_map.FindSafePath(*a, a->location, At(3, 2)), 0);
    int called = 0;
    FindMoveRequest r;
    r.army = a->id;
    r.target = At(3, 2);
    r.mode = kFindMoveEstimateLand;
    r.callback_data = &called;
    // Adds 1 for a call with a visit map and 100 for a call with null, so a total of 1 proves
    // exactly one call, with a map.
    r.callback = [](void* data, const VisitMap* v) { *static_cast<int*>(data) += v ? 1 : 100; };
    EXPECT_EQ(map().move_map.FindPath(*a, r), 1);
    EXPECT_EQ(called, 1);
}

TEST_F(PathTest, AFiringRequestEndsWhereTheArcherSeesItsTarget) {
    const Rows wide(12, std::string(60, '.'));
    Paint(wide);
    AddMover(20, 5, kWalker, 1);
    Army* a = AddMover(1, 5, kArcher);
    FindMoveRequest r;
    // Every cell of column 16 in range is 15 steps away; the spiral meets (16, 9) first.
    ASSERT_EQ(Plan(a, 20, 5, kFindMoveFiringPosition, &r), 1);
    // The planner replaces the requested target in the request with the chosen firing position,
    // and the move list must end on that same location.
    EXPECT_EQ(r.target, At(16, 9));
    EXPECT_EQ(map().move_map.moves[static_cast<size_t>(map().move_map.move_count)], At(16, 9));
    EXPECT_EQ(map().move_map.move_count, 15);
    // Behind a ridge the archer sees nothing; on it, it sees the target: the cheapest
    // of the ridge's cells, (19, 6), is met first in the first ring.
    Paint(wide);
    // Raised after Paint, which creates the map anew. The ridge fills all 12 rows, so no row
    // offers a view past it from the west.
    for (int32_t y = 0; y < 12; ++y) map().Cells()[static_cast<size_t>(At(19, y))].elevation = 5.0f;
    AddMover(20, 5, kWalker, 1);
    a = AddMover(1, 5, kArcher);
    ASSERT_EQ(Plan(a, 20, 5, kFindMoveFiringPosition, &r), 1);
    EXPECT_EQ(r.target, At(19, 6));
    // From column 1 to column 19 is 18 steps; the one-row shift to y 6 is absorbed by a diagonal.
    EXPECT_EQ(map().move_map.move_count, 18);
}

TEST_F(PathTest, StepDirectionsFollowTheMoveList) {
    Paint(Rows(8, "........"));
    Army* a = AddMover(1, 1, kWalker);
    ASSERT_EQ(Plan(a, 3, 3), 1);
    MoveMap& mm = map().move_map;
    std::string dirs;
    for (int32_t i = 0; i < mm.move_count; ++i) dirs += std::to_string(mm.StepDirection(i));
    EXPECT_EQ(dirs, "33");
    // Valid step indices run from 0 to move_count - 1, since a step needs both its own entry and
    // the next one.
    EXPECT_EQ(mm.StepDirection(-1), -1);
    EXPECT_EQ(mm.StepDirection(mm.move_count), -1);
    // The list is altered by hand to break the rule that neighbouring entries are adjacent
    // locations: first a step that stays in place, then one that jumps from (1, 1) to (5, 5).
    // Neither has a direction.
    mm.moves[1] = mm.moves[0];
    EXPECT_EQ(mm.StepDirection(0), -1);
    mm.moves[1] = At(5, 5);
    EXPECT_EQ(mm.StepDirection(0), -1);
}

TEST_F(PathTest, MoveArmyPlansForTheSelectedUnits) {
    Paint(Rows(8, "........"));
    Army* a = AddMover(1, 1, kWalker);
    Unit flyer;
    flyer.type = kFlyer;
    a->AddUnit(flyer);
    FindMoveRequest r;
    r.army = a->id;
    // Bit 0 selects the first unit, the walker, and leaves out the flyer added after it.
    r.unit_mask = 0x1;
    r.start = a->location;
    r.target = At(4, 1);
    ASSERT_EQ(map().move_map.FindMove(r, 4, 1), 1);
    EXPECT_EQ(r.step_count, 3);
    EXPECT_EQ(Directions(r.steps.data(), r.step_count), "222");
    EXPECT_EQ(a->unit_count, 2);  // the army itself is untouched
    // FindMove gets its army through the id in the request, so an id that names no army must fail.
    r.army = 999;
    EXPECT_EQ(map().move_map.FindMove(r, 4, 1), 0);
}

TEST_F(PathTest, HostileRequestsFailWithoutHarm) {
    Paint(Rows(6, "........"));
    Army* a = AddMover(1, 1, kWalker);
    MoveMap& mm = map().move_map;
    // The map has 8 * 6 = 48 locations, numbered 0 to 47, so 48 is the first one past the end.
    for (int32_t target : {-1, -100, 48, 1 << 30}) {
        FindMoveRequest r;
        r.army = a->id;
        r.target = target;
        for (uint32_t mode : {0u, kFindMoveOwnBlockOnly, kFindMoveFiringPosition}) {
            r.mode = mode;
            EXPECT_EQ(mm.FindPath(*a, r), 0) << target << " " << mode;
            EXPECT_EQ(mm.move_count, 0);
        }
        EXPECT_EQ(mm.FindSafePath(*a, a->location, target), 0);
        // Here the start is off the map while the target is valid, so checking the target alone
        // would not be enough.
        EXPECT_EQ(mm.FindSafePath(*a, target, At(2, 2)), 0);
        uint8_t steps[kMaxMoves];
        int32_t count = 0;
        EXPECT_EQ(mm.MakeStraightMoves(*a, a->location, target, steps, &count), 0);
        EXPECT_EQ(map().FindFiringPosition(map().visit_map, 3, target, 0.5f), -1);
    }
    map().visit_map.FitToMap(map());
    // From here the target lies on the map, and the extreme value is the second argument instead.
    EXPECT_EQ(map().FindFiringPosition(map().visit_map, -5, At(3, 3), 0.5f), -1);
    EXPECT_EQ(map().FindFiringPosition(map().visit_map, 1 << 30, At(3, 3), 0.5f), -1);  // the cells run out first
    std::vector<uint8_t> bytes(static_cast<size_t>(map().LocationCount()), 1);
    mm.AddThreatAt(bytes.data(), At(3, 3), -7);
    // Doubling 1 << 30 already exceeds the int32_t range. These three calls have no expected
    // values; the test asks that they return.
    mm.AddThreatAt(bytes.data(), At(3, 3), 1 << 30);
    mm.AddThreatAt(bytes.data(), -1, 3);
    EXPECT_EQ(mm.AllocateMoves(0), 0);
    EXPECT_EQ(mm.AllocateMoves(-3), 0);
    // An oversized request succeeds, but the limit stays at kMaxMoves, the size of the step arrays
    // that callers here pass to MakeStraightMoves.
    EXPECT_EQ(mm.AllocateMoves(5000), 1);
    EXPECT_EQ(mm.m_max_moves, kMaxMoves);
}

}  // namespace
}  // namespace qorse::testing
