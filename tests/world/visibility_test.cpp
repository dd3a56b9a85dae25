// Exploration and the fog of war: the shade ramp around a sight, the resets, the sight update
// of a move (across the wrap seam, for another player, with and without a fringe), what a
// player sees, and the operators.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/visibility_operators.h"
#include "world_fixture.h"

namespace qorse {
namespace {

// The stand-in army has no units to take a sight radius from: this one is given one.
class SeeingArmy : public Army {
public:
    SeeingArmy(int32_t owner_, int32_t radius_) : Army(owner_), radius(radius_) {}
    int32_t GetSightRadius() override { return radius; }
    int32_t radius;
};

class ShadeLog : public ShadeListener {
public:
    void VertexChanged(int32_t, int32_t) override { ++vertices; }
    void ShadesChanged() override { ++full; }
    int vertices = 0;
    int full = 0;
};

// A world on a 16 x 12 wrapping map whose local player is player 0.
class VisibilityTest : public testing::WorldTest {
protected:
    VisibilityTest() {
        app_.LocalSelection().player = 0;
        map().hooks.shade_listener = &log;
    }
    ~VisibilityTest() override { map().hooks.shade_listener = nullptr; }

    SeeingArmy* AddSeer(int32_t x, int32_t y, int32_t owner, int32_t radius) {
        auto* a = new SeeingArmy(owner, radius);
        EXPECT_GE(map().AddSprite(a, Loc(x, y)), 0);
        return a;
    }
    int32_t Shade(int32_t x, int32_t y) { return map().Cells()[static_cast<size_t>(Loc(x, y))].shade; }
    // The whole map: every shade and flag word, to see that nothing changed.
    std::vector<int64_t> State() {
        std::vector<int64_t> s;
        for (int32_t loc = 0; loc < map().LocationCount(); ++loc)
            s.push_back(int64_t{map().Cells()[static_cast<size_t>(loc)].shade} << 32 | map().Flags(loc));
        return s;
    }
    void MoveTo(Sprite* s, int32_t x, int32_t y) { map().MoveSprite(s, s->location, Loc(x, y)); }

    ShadeLog log;
};

TEST_F(VisibilityTest, RevealAreaRampsOverTheFringeAndKeepsExploredLandDimmed) {
    // Radius 2, fringe 3, unknown darkness 128, unseen darkness 63; the centre sits next to
    // the seam, so the western half of the square lies on the far columns.
    map().SetExplored(Loc(4, 6), 0, true);
    map().SetExplored(Loc(5, 6), 0, true);
    map().RevealArea(Loc(1, 6), 2, 0, 0);
    const std::tuple<int32_t, int32_t, int32_t, bool> cases[] = {
        {1, 6, 0, true},    {3, 6, 0, true},    {15, 6, 0, true},  // across the seam
        {2, 8, 0, true},                        // sqrt 5 rounds to 2
        {3, 8, 42, false},                      // sqrt 8 rounds to 3: 1 x 128 div 3
        {4, 6, 42, true},                       // explored, and lighter than the unseen darkness
        {5, 6, 63, true},                       // distance 4 would be 85; explored: 63
        {13, 6, 85, false},  {4, 9, 85, false}, // 2 x 128 div 3; sqrt 18 rounds to 4
        {6, 6, 128, false},  {12, 6, 128, false},
    };
    for (auto [x, y, shade, explored] : cases) {
        EXPECT_EQ(Shade(x, y), shade) << x << "," << y;
        EXPECT_EQ(map().IsExplored(Loc(x, y), 0), explored) << x << "," << y;
    }
    EXPECT_GT(log.vertices, 0);
    EXPECT_EQ(log.full, 0);

    // Another player's sight only explores.
    const std::vector<int64_t> before = State();
    map().RevealArea(Loc(9, 3), 1, 0, 3);
    EXPECT_TRUE(map().IsExplored(Loc(10, 4), 3));
    EXPECT_FALSE(map().IsExplored(Loc(11, 3), 3));
    for (int32_t loc = 0; loc < map().LocationCount(); ++loc)
        EXPECT_EQ(map().Cells()[static_cast<size_t>(loc)].shade, before[static_cast<size_t>(loc)] >> 32);
}

TEST_F(VisibilityTest, WithFogOffEverythingIsLitAndSightChangesNothing) {
    SeeingArmy* army = AddSeer(6, 6, 0, 2);
    map().fog = 0;
    const std::vector<int64_t> before = State();
    map().RevealArea(Loc(6, 6), 3, 0, 0);
    MoveTo(army, 7, 6);
    map().Flags(Loc(7, 6)) &= ~1u;  // the army's own mark on its destination, fog or not
    EXPECT_EQ(State(), before);
    EXPECT_EQ(log.vertices + log.full, 0);

    // Blocked cells keep their shade; a tactical map's outermost ring goes dark.
    map().Flags(Loc(3, 3)) |= kLocBlocked;
    map().tactical_map = 1;
    map().ResetVisibility(0);
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {
        {6, 6, 0}, {3, 3, 128}, {1, 1, 0}, {0, 5, 128}, {15, 5, 128}, {7, 0, 128}, {7, 11, 128},
    };
    for (auto [x, y, shade] : cases) EXPECT_EQ(Shade(x, y), shade) << x << "," << y;
    EXPECT_EQ(log.full, 1);
}

TEST_F(VisibilityTest, ResetForAPlayerWithoutExploredBitsChangesNothing) {
    AddSeer(6, 6, 0, 2);
    map().SetExplored(Loc(2, 2), 0, true);
    map().tactical_map = 1;
    const std::vector<int64_t> before = State();
    for (int32_t player : {8, 9, 15, -1}) {
        map().ResetVisibility(player);
        EXPECT_EQ(State(), before) << "player " << player;
    }
    EXPECT_EQ(log.vertices + log.full, 0);
}

TEST_F(VisibilityTest, ResetDimsExploredLandAndLightsEveryOwnSight) {
    map().SetExplored(Loc(5, 5), 0, true);
    AddSeer(11, 8, 0, 1);
    AddSeer(3, 8, 1, 1);  // a computer player's army: its own exploration only
    map().ResetVisibility(0);
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {
        {5, 5, 63}, {6, 5, 63}, {7, 5, 85}, {8, 5, 128},  // around explored land
        {11, 8, 0}, {12, 9, 0}, {13, 8, 42},             // around the own army
        {3, 8, 128}, {4, 8, 128},                        // the other player's sight
    };
    for (auto [x, y, shade] : cases) EXPECT_EQ(Shade(x, y), shade) << x << "," << y;
    EXPECT_TRUE(map().IsExplored(Loc(12, 9), 0));
    EXPECT_TRUE(map().IsExplored(Loc(4, 8), 1));
    EXPECT_FALSE(map().IsExplored(Loc(4, 8), 0));
    EXPECT_EQ(log.full, 1);
    EXPECT_EQ(log.vertices, 0) << "a reset lights the whole view once";

    // Zeroing forgets every player's exploration but what is seen now.
    map().ZeroVisibility();
    EXPECT_EQ(Shade(5, 5), 128);
    EXPECT_FALSE(map().IsExplored(Loc(5, 5), 0));
    EXPECT_TRUE(map().IsExplored(Loc(12, 9), 0));
    EXPECT_TRUE(map().IsExplored(Loc(4, 8), 1));
    EXPECT_FALSE(map().IsExplored(Loc(1, 8), 1));
}

TEST_F(VisibilityTest, AComputerPlayersArmyExploresWithoutTouchingTheLocalFog) {
    SeeingArmy* army = AddSeer(5, 5, 1, 2);
    map().ResetVisibility(0);
    const std::vector<int64_t> before = State();
    log = {};
    MoveTo(army, 6, 5);
    EXPECT_TRUE(map().IsExplored(Loc(8, 5), 1));
    EXPECT_TRUE(map().IsExplored(Loc(7, 7), 1));
    EXPECT_FALSE(map().IsExplored(Loc(9, 5), 1));
    EXPECT_FALSE(map().IsExplored(Loc(8, 5), 0));
    for (int32_t loc = 0; loc < map().LocationCount(); ++loc)
        EXPECT_EQ(map().Cells()[static_cast<size_t>(loc)].shade, before[static_cast<size_t>(loc)] >> 32);
    EXPECT_EQ(log.vertices + log.full, 0);
}

// One world of its own per run, for comparing two runs of the same moves.
struct FogWorld {
    explicit FogWorld(int32_t width = 16, int32_t height = 12) {
        world = testing::AttachProgramWorld(app.game).world;
        EXPECT_EQ(world->map().Create(width, height, true), 1);
        app.LocalSelection().player = 0;
    }
    Map& map() { return world->map(); }
    int32_t Loc(int32_t x, int32_t y) { return map().LocationIndex(x, y); }
    App app;
    World* world = nullptr;
};

TEST(VisibilityMoveTest, AStepAcrossTheSeamIsAStepLikeAnyOther) {
    // The same westward step, once from column 0 across the seam and once in mid-map: the
    // shades and explored bits must be the same, eight columns apart.
    FogWorld seam, middle;
    auto run = [](FogWorld& w, int32_t x) {
        auto* army = new SeeingArmy(0, 2);
        EXPECT_GE(w.map().AddSprite(army, w.Loc(x, 5)), 0);
        w.map().ResetVisibility(0);
        w.map().MoveSprite(army, w.Loc(x, 5), w.Loc(x - 1, 5));
    };
    run(seam, 0);
    run(middle, 8);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t a = seam.Loc(x, y), b = middle.Loc(x + 8, y);
            ASSERT_EQ(seam.map().Cells()[static_cast<size_t>(a)].shade, middle.map().Cells()[static_cast<size_t>(b)].shade)
                << x << "," << y;
            ASSERT_EQ(seam.map().Flags(a) & kLocExploredMask, middle.map().Flags(b) & kLocExploredMask) << x << "," << y;
        }
    // What it left behind dims, what it came to see is lit.
    EXPECT_EQ(seam.map().Cells()[static_cast<size_t>(seam.Loc(2, 5))].shade, 42);
    EXPECT_EQ(seam.map().Cells()[static_cast<size_t>(seam.Loc(13, 5))].shade, 0);
    EXPECT_TRUE(seam.map().IsExplored(seam.Loc(13, 5), 0));
}

// The sight of another player changes no shade, so only the cells it explores are marked; the
// local player's sight walks its whole square for the shades and marks them on the way. Both
// must mark the same cells: in mid-map and across both seams, on maps narrower than the
// sight, with and without a fringe, and for a radius beyond the map.
TEST(VisibilityMoveTest, AnotherPlayersSightExploresWhatTheLocalPlayersWould) {
    struct Case {
        int32_t width, height, radius, fringe;
    };
    const Case cases[] = {{16, 12, 5, 3}, {16, 12, 2, 0}, {16, 12, 1, 3}, {5, 3, 3, 3},
                          {7, 4, 4, 0},   {3, 2, 40, 3},  {16, 12, 0x7fffffff, 3}};
    // East twice (across the seam at the end), south-west, north across the top seam, then
    // west: a walk that starts next to the corner.
    const int32_t walk[][2] = {{1, 0}, {1, 0}, {-1, 1}, {0, -1}, {0, -1}, {-1, 0}};
    constexpr int32_t kOwner = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " radius " +
                     std::to_string(c.radius) + " fringe " + std::to_string(c.fringe));
        // The explored bits after the first sight and after each step: when the owner plays
        // here, and when another player does.
        std::vector<uint32_t> explored[2];
        for (int32_t local : {kOwner, 0}) {
            FogWorld w(c.width, c.height);
            w.app.LocalSelection().player = local;
            w.map().fringe = c.fringe;
            auto* army = new SeeingArmy(kOwner, c.radius);
            int32_t x = c.width - 2, y = 0;
            ASSERT_GE(w.map().AddSprite(army, w.Loc(x, y)), 0);
            std::vector<uint32_t>& out = explored[local == kOwner ? 0 : 1];
            auto keep = [&] {
                for (int32_t loc = 0; loc < w.map().LocationCount(); ++loc)
                    out.push_back(w.map().Flags(loc) & kLocExploredMask);
            };
            w.map().RevealArea(army->location, c.radius, 0, kOwner);
            keep();
            for (const auto& step : walk) {
                x += step[0];
                y += step[1];
                w.map().MoveSprite(army, army->location, w.Loc(x, y));
                keep();
            }
        }
        EXPECT_EQ(explored[0], explored[1]);
        EXPECT_NE(std::count(explored[1].begin(), explored[1].end(), 1u << kOwner), 0);
    }
}

TEST_F(VisibilityTest, WhatAMoveLeavesBehind) {
    struct Case {
        int32_t fringe;
        bool helper;  // another own army that sees the cell left behind
        int32_t shade;
    };
    // A radius-1 army steps east from (5, 5); the cell (4, 5) falls out of its sight. With no
    // fringe there is no ramp, so it goes straight to the unseen darkness.
    const Case cases[] = {{3, false, 42}, {0, false, 63}, {3, true, 0}};
    for (const Case& c : cases) {
        list().Clear();
        map().ZeroVisibility();
        map().fringe = c.fringe;
        SeeingArmy* army = AddSeer(5, 5, 0, 1);
        if (c.helper) AddSeer(3, 5, 0, 1);
        map().ResetVisibility(0);
        ASSERT_EQ(Shade(4, 5), 0);
        log = {};
        MoveTo(army, 6, 5);
        EXPECT_EQ(Shade(4, 5), c.shade) << "fringe " << c.fringe << (c.helper ? " with helper" : "");
        EXPECT_EQ(Shade(7, 5), 0);
        EXPECT_EQ(log.full, 0);
        EXPECT_GT(log.vertices, 0);
    }
}

TEST_F(VisibilityTest, APlayerSeesWithinBothDistancesOfItsSight) {
    AddSeer(5, 5, 2, 3);
    AddSeer(0, 0, 2, 2);
    AddSeer(10, 5, 3, 5);
    const std::tuple<int32_t, int32_t, int32_t, bool> cases[] = {
        {8, 5, 2, true},    // 3 along a row
        {7, 7, 2, true},    // sqrt 8 rounds to 3
        {8, 7, 2, false},   // Chebyshev 3, but sqrt 13 rounds to 4
        {15, 11, 2, true},  // across both seams from (0, 0)
        {13, 1, 2, false},
        {8, 5, 3, true}, {8, 5, 4, false},
    };
    for (auto [x, y, player, seen] : cases)
        EXPECT_EQ(map().IsSeenByPlayer(map().LocationIndex(x, y), player), seen) << x << "," << y << " p" << player;
    EXPECT_FALSE(map().IsSeenByPlayer(-1, 2));
    EXPECT_FALSE(map().IsSeenByPlayer(map().LocationCount(), 2));
}

TEST_F(VisibilityTest, ARadiusFromNowhereStillEndsAndSeesTheWholeMap) {
    AddSeer(3, 3, 0, 0x7fffffff);
    map().ResetVisibility(0);
    for (int32_t loc = 0; loc < map().LocationCount(); ++loc) {
        ASSERT_EQ(map().Cells()[static_cast<size_t>(loc)].shade, 0) << loc;
        ASSERT_TRUE(map().IsExplored(loc, 0)) << loc;
    }
}

class VisibilityOperatorTest : public VisibilityTest {
protected:
    VisibilityOperatorTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(VisibilityOperators(), std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
    }
    std::string Run(std::string_view text) { return runner_.RunForIntegers(text); }

    testing::TempFolder dir_{"visibility_ops"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
};

TEST_F(VisibilityOperatorTest, SettingsTakeTheirRangesAndRaiseOutsideThem) {
    const std::tuple<const char*, const char*> cases[] = {
        {"128 unknowndarken 0 unseendarken 20 defaultfringe", ""},
        {"129 unknowndarken", " | unknowndarken : must be 0 to 127"},
        {"-1 unseendarken", " | unseendarken : must be 0 to 127"},
        {"21 defaultfringe", " | defaultfringe : must be 0 to 20"},
        // A missing number is reported as missing, then as no number.
        {"unknowndarken", " | unknowndarken : Operand Stack Underflow | unknowndarken : Invalid Operand Type"},
        {"\"dark\" unseendarken", " | unseendarken : Invalid Operand Type"},
        {"1 locationexplored?",
         " | locationexplored? : Operand Stack Underflow | locationexplored? : Invalid Operand Type"},
        {"1 /p setexplored", "1 | setexplored : Invalid Operand Type"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(Run(text), want) << text;
    EXPECT_EQ(map().unknown_darkness, 128);
    EXPECT_EQ(map().unseen_darkness, 0);
    EXPECT_EQ(map().fringe, 20);
    // Fixed and real operands are truncated.
    EXPECT_EQ(Run("2.9 defaultfringe 100.5 unseendarken"), "");
    EXPECT_EQ(map().fringe, 2);
    EXPECT_EQ(map().unseen_darkness, 100);
}

TEST_F(VisibilityOperatorTest, ExploredBitsSightAndResets) {
    AddSeer(5, 5, 0, 1);
    const std::string at = std::to_string(Loc(12, 2));
    EXPECT_EQ(Run(at + " 0 locationexplored? " + at + " 0 -1 setexplored " + at + " 0 locationexplored?"), "0 -1");
    EXPECT_EQ(Run(at + " 8 1 setexplored " + at + " 8 locationexplored? " + at + " 0 0 setexplored " + at + " 0 locationexplored?"), "0 0");
    EXPECT_EQ(Run(std::to_string(Loc(6, 6)) + " 0 locationseen? " + at + " 0 locationseen? -1 0 locationseen?"), "-1 0 0");
    map().SetExplored(Loc(12, 2), 0, true);
    EXPECT_EQ(Run("resetvisibility"), "");
    EXPECT_EQ(Shade(12, 2), 63);
    EXPECT_EQ(Shade(5, 5), 0);
    EXPECT_EQ(Run("1 resetplayervisibility"), "");
    EXPECT_EQ(Shade(12, 2), 128) << "another player's reset darkens what only player 0 explored";
    EXPECT_EQ(Shade(5, 5), 0) << "but the local player's sight is revealed again";
    EXPECT_EQ(Run("zerovisibility " + at + " 0 locationexplored?"), "0");
    EXPECT_EQ(log.full, 3);
}

TEST_F(VisibilityOperatorTest, TheLocalViewModesLineOfSightSwitchesTheFogAtOnce) {
    ASSERT_EQ(app_.LocalSelection().view_mode, kScrollingMapScreen);
    map().SetExplored(Loc(9, 9), 0, true);
    const std::string far = std::to_string(Loc(1, 1));
    EXPECT_EQ(Run("2 0 setlineofsite 2 getlineofsite " + far + " 0 locationseen?"), "0 -1");
    EXPECT_EQ(map().fog, 0);
    EXPECT_EQ(Shade(9, 9), 0);
    EXPECT_EQ(Shade(1, 1), 0);
    // Another mode's value is only stored; modes outside 0..8 have none.
    EXPECT_EQ(Run("5 1 setlineofsite 5 getlineofsite 9 1 setlineofsite 9 getlineofsite -1 getlineofsite"), "1 0 0");
    EXPECT_EQ(map().fog, 0);
    EXPECT_EQ(Run("2 1 setlineofsite " + far + " 0 locationseen?"), "0");
    EXPECT_EQ(map().fog, 1);
    EXPECT_EQ(Shade(9, 9), 63);
    EXPECT_EQ(Shade(1, 1), 128);
    EXPECT_EQ(log.full, 2);
}

TEST(VisibilityOperatorsWithoutAGame, TakeTheirOperandsAndChangeNothing) {
    Interpreter in(VisibilityOperators(), std::span<const ConstantEntry>{});
    testing::TempFolder dir{"visibility_bare"};
    testing::ScriptRunner runner{dir / "out.log"};
    runner.Attach(in);
    EXPECT_EQ(runner.RunForIntegers("5 0 locationseen? 5 0 locationexplored? 3 getlineofsite "
                                    "2 1 setlineofsite 7 unknowndarken resetvisibility zerovisibility "
                                    "1 resetplayervisibility 5 0 1 setexplored"),
              "0 0 0");
}

}  // namespace
}  // namespace qorse
