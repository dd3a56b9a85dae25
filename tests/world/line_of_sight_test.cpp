// Line of sight over elevations and siege features.
#include <gtest/gtest.h>

#include "path_fixture.h"

namespace qorse::testing {
namespace {

TEST_F(PathTest, LineOfSightOverHillsAndWalls) {
    struct Case {
        const char* name;
        int32_t fx, fy, tx, ty;
        int32_t feature_x, feature_y;  // -1: none
        float elevation;
        uint32_t flags;
        float gate, wall, walk;
        bool strict;
        int expected;
    };
    const Case cases[] = {
        {"flat ground", 0, 1, 6, 1, -1, -1, 0, 0, 0, 0, 0, false, 1},
        {"flat, a long diagonal", 0, 0, 7, 4, -1, -1, 0, 0, 0, 0, 0, false, 1},
        {"itself", 3, 3, 3, 3, -1, -1, 0, 0, 0, 0, 0, false, 0},
        {"a hill above the eye", 0, 1, 6, 1, 3, 1, 1.0f, 0, 0, 0, 0, false, 0},
        {"a hill at the eye's height", 0, 1, 6, 1, 3, 1, 0.5f, 0, 0, 0, 0, false, 1},
        {"a hill off the line", 0, 1, 6, 1, 3, 3, 9.0f, 0, 0, 0, 0, false, 1},
        // The ends' ground lifts the line; a feature on an end does not.
        {"a hill at the target's end", 0, 1, 6, 1, 6, 1, 2.0f, 0, 0, 0, 0, false, 1},
        {"a wall at the target's end", 0, 1, 6, 1, 6, 1, 0, 0x8000, 0, 2.0f, 0, false, 0},
        {"a wall", 0, 1, 6, 1, 3, 1, 0, 0x8000, 0, 2.0f, 0, false, 0},
        {"a gate before its wall bits", 0, 1, 6, 1, 3, 1, 0, 0x400000 | 0x8000, 0.2f, 2.0f, 0, false, 1},
        {"the gate passage", 0, 1, 6, 1, 3, 1, 0, 0x800000, 0, 0, 0.8f, false, 1},  // half the walk
        {"the gate passage, high", 0, 1, 6, 1, 3, 1, 0, 0x800000, 0, 0, 1.4f, false, 0},
        {"the wall walk", 0, 1, 6, 1, 3, 1, 0, 0x200000, 0, 0, 0.8f, false, 0},
        {"a cell inside the walls between them", 3, 1, 6, 1, 4, 1, 9.0f, 0x200000, 0, 0, 0, false, 0},
        {"viewer inside the walls", 0, 1, 6, 1, 0, 1, 0, 0x200000, 0, 0, 0, false, 1},
        // From (0, 0) to (3, 4) the y traversal passes (0, 1), (1, 2), (2, 3); the x
        // traversal, (1, 1) and (2, 2). Only strict sight takes both.
        {"steep line, hill on the x traversal", 0, 0, 3, 4, 1, 1, 2.0f, 0, 0, 0, 0, false, 1},
        {"strict, hill on the x traversal", 0, 0, 3, 4, 1, 1, 2.0f, 0, 0, 0, 0, true, 0},
        {"strict, hill on the y traversal", 0, 0, 3, 4, 0, 1, 2.0f, 0, 0, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paint(std::vector<std::string>(8, std::string(12, '.')));
        map().gate_height = c.gate;
        map().wall_height = c.wall;
        map().walk_height = c.walk;
        map().strict_sight = c.strict;
        if (c.feature_x >= 0) {
            map().Cells()[static_cast<size_t>(At(c.feature_x, c.feature_y))].elevation = c.elevation;
            map().Flags(At(c.feature_x, c.feature_y)) |= c.flags;
        }
        EXPECT_EQ(map().HasLineOfSight(At(c.fx, c.fy), 0, At(c.tx, c.ty), 0, 0.5f), c.expected);
    }
}

TEST_F(PathTest, TheEndsMinimumHeightsLiftTheSightLine) {
    Paint(std::vector<std::string>(3, std::string(12, '.')));
    map().Cells()[static_cast<size_t>(At(3, 1))].elevation = 2.0f;
    EXPECT_EQ(map().HasLineOfSight(At(0, 1), 0, At(6, 1), 0, 0.5f), 0);
    EXPECT_EQ(map().HasLineOfSight(At(0, 1), 2.0f, At(6, 1), 2.0f, 0.5f), 1);
    EXPECT_EQ(map().HasLineOfSight(At(0, 1), 0, At(6, 1), 0, 2.0f), 1);
    // An end inside the walls sees and is seen over anything.
    map().Flags(At(6, 1)) |= kLocInsideWalls;
    EXPECT_EQ(map().HasLineOfSight(At(0, 1), 0, At(6, 1), 0, 0.5f), 1);
    EXPECT_EQ(map().HasLineOfSight(At(6, 1), 0, At(0, 1), 0, 0.5f), 1);
    EXPECT_EQ(map().HasLineOfSight(-1, 0, At(6, 1), 0, 0.5f), 0);
    EXPECT_EQ(map().HasLineOfSight(At(0, 1), 0, 1 << 20, 0, 0.5f), 0);
}

TEST_F(PathTest, TheFiringSearchTakesTheFirstCheapestCellOfItsSpiral) {
    Paint(std::vector<std::string>(9, std::string(9, '.')));
    VisitMap& v = map().visit_map;
    v.FitToMap(map());
    std::fill(v.Costs().begin(), v.Costs().end(), 1);
    struct Case {
        int32_t origin_x, origin_y;
        int32_t range;
        int32_t expected_x, expected_y;  // -1: none
    };
    const Case cases[] = {
        {4, 4, 0, -1, -1},  // the target never sees itself
        {4, 4, 1, 5, 4},    // all eight equal: east of the target comes first
        {4, 0, 1, 3, 3},    // east, south-east, ... the first of the cheapest, north-west
        {4, 0, 3, 3, 1},    // the last ring's top row holds the cheapest
    };
    for (const Case& c : cases) {
        v.Flood(At(c.origin_x, c.origin_y));
        const int32_t got = map().FindFiringPosition(v, c.range, At(4, 4), 0.5f);
        EXPECT_EQ(got, c.expected_x < 0 ? -1 : At(c.expected_x, c.expected_y)) << c.origin_y << " " << c.range;
    }
    // Nothing reached: no firing position at all.
    std::fill(v.Costs().begin(), v.Costs().end(), kVisitBlocked);
    v.Flood(At(0, 0));
    EXPECT_EQ(map().FindFiringPosition(v, 2, At(4, 4), 0.5f), -1);
}

}  // namespace
}  // namespace qorse::testing
