// The free-location searches and their operators.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "path_fixture.h"
#include "platform/rand15.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/path_operators.h"

namespace qorse::testing {
namespace {

using Rows = std::vector<std::string>;

class FreeLocationTest : public PathTest {
protected:
    // An army of player 3 on every 'A'. They stand on the chains only (more than the small
    // maps' sprite lists hold); the test owns them.
    void Fill(const Rows& occupied) {
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                if (occupied[static_cast<size_t>(y)][static_cast<size_t>(x)] != 'A') continue;
                occupants_.push_back(std::make_unique<Army>(3));
                occupants_.back()->location = At(x, y);
                map().LinkSpriteAt(occupants_.back().get(), At(x, y));
            }
        }
    }
    ~FreeLocationTest() override { map().Release(true); }
    std::vector<std::unique_ptr<Army>> occupants_;
    // "x,y" of a location, "none" for -1.
    std::string Cell(int32_t l) const {
        return l < 0 ? "none" : std::to_string(l % width_) + "," + std::to_string(l / width_);
    }
};

TEST_F(FreeLocationTest, TheNearestFreeAdmittingLocation) {
    struct Case {
        const char* name;
        Rows terrain, occupied;
        int32_t x, y;
        uint32_t classes;
        const char* expected;
    };
    const Rows plain(4, "......"), empty(4, "      ");
    const Case cases[] = {
        {"itself", plain, empty, 2, 1, kMoveLand, "2,1"},
        // Chebyshev ties go to the first in index order; the edge wraps.
        {"taken", plain, {"      ", "  A   ", "      ", "      "}, 2, 1, kMoveLand, "1,0"},
        {"across the edge", plain, {"AA AAA", "AAAAAA", "AAAAAA", "AAAAA "}, 0, 0, kMoveLand, "5,3"},
        {"water only", {"......", "....~.", "......", "......"}, empty, 0, 0, kMoveWater, "4,1"},
        {"no water", plain, empty, 0, 0, kMoveWater, "none"},
        {"full", plain, Rows(4, "AAAAAA"), 0, 0, kMoveLand, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paint(c.terrain);
        Fill(c.occupied);
        EXPECT_EQ(Cell(map().FindEmptyLocation(At(c.x, c.y), c.classes)), c.expected);
    }
    EXPECT_EQ(map().FindEmptyLocation(-1, kMoveLand), -1);
    EXPECT_EQ(map().FindEmptyLocation(1 << 24, kMoveLand), -1);
}

TEST_F(FreeLocationTest, AConnectedLocationLiesInTheReferencesArea) {
    // Two continents: columns 0..2 (with 10..11 across the edge) and 6..7.
    const Rows terrain{"...~~~..~~..", "...~~~..~~..", "...~~~..~~.."};
    struct Case {
        int32_t x, y;
        uint32_t classes;
        int32_t ref_x, ref_y;
        const char* expected_near;      // the ring search
        const char* expected_anywhere;  // the nearest in index order
    };
    const Case cases[] = {
        // The ring search takes the squared-nearest of its first ring that holds any; the
        // other search the first in index order of the Chebyshev-nearest.
        {1, 1, kMoveLand, 7, 1, "6,1", "6,0"},
        {1, 1, kMoveLand, 0, 0, "1,1", "1,1"},
        {7, 1, kMoveWater, 4, 1, "5,1", "5,0"},  // the western sea, not the nearer eastern one
        {1, 1, kMoveAir, 7, 1, "1,1", "1,1"},
        {1, 1, kMoveLand | kMoveWater, 7, 1, "1,1", "1,1"},
        {1, 1, 0, 7, 1, "none", "none"},
    };
    for (const Case& c : cases) {
        Paint(terrain);
        const int32_t near = map().FindEmptyConnectedNear(At(c.x, c.y), c.classes, At(c.ref_x, c.ref_y));
        const int32_t any = map().FindEmptyConnected(At(c.x, c.y), c.classes, At(c.ref_x, c.ref_y));
        EXPECT_EQ(Cell(near), c.expected_near) << c.x << "," << c.y << " " << c.classes;
        EXPECT_EQ(Cell(any), c.expected_anywhere) << c.x << "," << c.y << " " << c.classes;
    }
}

TEST_F(FreeLocationTest, TheRingSearchDoesNotWrap) {
    Paint(Rows(48, std::string(48, '.')));
    Fill(Rows(48, std::string(48, 'A')));
    EXPECT_EQ(map().FindEmptyConnectedNear(At(0, 0), kMoveLand, At(0, 0)), -1);
    EXPECT_EQ(map().FindDeployLocation(At(0, 0), kMoveLand), At(0, 0));
    // The ring search never looks across the edge: a free cell one step away there loses
    // to one three rings in, which the search in index order passes over.
    Paint(Rows(48, std::string(48, '.')));
    Rows occupied(48, std::string(48, 'A'));
    occupied[47][47] = ' ';
    occupied[3][3] = ' ';
    Fill(occupied);
    EXPECT_EQ(Cell(map().FindEmptyConnectedNear(At(0, 0), kMoveLand, At(0, 0))), "3,3");
    EXPECT_EQ(Cell(map().FindDeployLocation(At(0, 0), kMoveLand)), "3,3");
    EXPECT_EQ(Cell(map().FindEmptyLocation(At(0, 0), kMoveLand)), "47,47");
}

TEST_F(FreeLocationTest, ADeployLocationIsNeitherTakenNorOutsideTheCombatArea) {
    Paint(Rows(5, "....."));
    Fill({"     ", "     ", "  A  ", "     ", "     "});
    map().Flags(At(1, 1)) |= kLocBlocked;
    map().Flags(At(2, 1)) |= kLocBlocked;
    // (1, 1), (2, 1) blocked: of the first ring (2, 3) is nearest.
    EXPECT_EQ(Cell(map().FindDeployLocation(At(2, 2), kMoveLand)), "2,3");
    EXPECT_EQ(Cell(map().FindDeployLocation(At(0, 4), kMoveLand)), "0,4");
    EXPECT_EQ(map().FindDeployLocation(-3, kMoveLand), -1);
}

const Rows kCoasts{"...c~~~~~~~~~~c.....", "...c~~~~~~~~~~c.....", "...c~~~~~~~~~~c....."};

TEST_F(FreeLocationTest, ALandingPlaceIsInTheShipsOceanOnTheTargetsContinent) {
    Paint(kCoasts);
    // The midpoint of 6 and 18 is 2 across the edge; the spiral starts at (3, 1) next.
    EXPECT_EQ(Cell(map().FindEmptyLocationBetween(At(6, 1), At(18, 1), kMoveWater, kMoveLand)), "3,1");
    Paint(kCoasts);
    Fill({"   A          A     ", "   A          A     ", "   A          A     "});
    EXPECT_EQ(map().FindEmptyLocationBetween(At(6, 1), At(18, 1), kMoveWater, kMoveLand), -1);
}

TEST_F(FreeLocationTest, TheLeastWatchedLocationAvoidsWhatHumansExplored) {
    Paint(Rows(2, "....."));
    game().Players[0].flags = kPlayerActive;
    game().Players[1].flags = kPlayerActive;
    game().Players[2].flags = kPlayerActive | kPlayerComputer;  // computers do not count
    for (int32_t l = 0; l < 10; ++l) {
        map().SetExplored(l, 2, true);
        if (l != At(4, 1) && l != At(1, 1)) map().SetExplored(l, 1, true);
        if (l != At(4, 1) && l != At(1, 1) && l != At(3, 0)) map().SetExplored(l, 0, true);
    }
    // Unexplored by both: (1, 1) and (4, 1); of a tie the second always replaces the first.
    platform::SRand15(1);
    EXPECT_EQ(Cell(map().FindLeastWatchedLocation(0, At(0, 0), kMoveLand)), "4,1");
    // Taken locations are no candidates; (3, 0) only player 1 explored: 256 against 512.
    Fill({"     ", " A  A"});
    EXPECT_EQ(Cell(map().FindLeastWatchedLocation(0, At(0, 0), kMoveLand)), "3,0");
    EXPECT_EQ(map().FindLeastWatchedLocation(0, -1, kMoveLand), -1);
}

// ---------------------------------------------------------------- the operators

class PathOperatorTest : public FreeLocationTest {
protected:
    PathOperatorTest() {
        std::vector<OperatorEntry> ops(PathOperators().begin(), PathOperators().end());
        ops_ = ops;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
    }
    std::string Run(std::string_view text) { return runner_.RunForIntegers(text); }
    std::string Typed(std::string_view text) { return runner_.RunForTypes(text); }

    TempFolder dir_{"path_operators", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
    std::vector<OperatorEntry> ops_;
};

TEST_F(PathOperatorTest, TheSevenOperatorsAreRegistered) {
    std::vector<std::string> names;
    for (const OperatorEntry& e : PathOperators()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"findemptylocation", "findemptyconnectedlocation", "find_empty_x_y",
                                                "abracadabra", "hocuspocus", "landingplace", "testvisit"}));
}

TEST_F(PathOperatorTest, StackEffectsAndRefusals) {
    Paint(kCoasts);
    Fill({"  A                 ", "                    ", "                    "});
    // Player 0 has seen all but one place of the sea.
    game().Players[0].flags = kPlayerActive;
    for (int32_t l = 0; l < map().LocationCount(); ++l) map().SetExplored(l, 0, l != At(9, 1));
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"2 262144 findemptylocation", "int:1"},
        {"-1 262144 findemptylocation", "str:\"invalid location\""},
        {"60 262144 findemptylocation", "str:\"invalid location\""},
        {"2 262144 16 findemptyconnectedlocation", "int:1"},
        {"2 262144 7 findemptyconnectedlocation", "int:-1"},  // a water cell is a continent of its own
        {"2 262144 -7 findemptyconnectedlocation", "str:\"invalid near location\""},
        {"99 262144 7 findemptyconnectedlocation", "str:\"invalid near location\""},
        {"2 0 262144 find_empty_x_y", "int:1 int:0"},
        {"-18 3 262144 find_empty_x_y", "int:1 int:0"},  // (2, 0) wrapped
        {"2 0 0 find_empty_x_y", "int:-1 int:-1"},
        {"0 5 hocuspocus", "int:29"},
        {"26 38 landingplace", "int:23"},
        {"26 -38 landingplace", "int:-1"},
        {"0 -5 abracadabra", "int:-1"},
        {"262144 findemptylocation",
         " | findemptylocation : Operand Stack Underflow | findemptylocation : Invalid Operand Type"},
    };
    for (const Case& c : cases) EXPECT_EQ(Typed(c.text), c.result) << c.text;
}

TEST_F(PathOperatorTest, TestVisitPrintsTheArmysFlood) {
    Paint({"..~~~", "..~~~", "....."});
    Army* ship = AddMover(3, 0, kShip);
    EXPECT_EQ(Run(std::to_string(ship->id) + " testvisit"), "");
    std::string text;
    {
        std::FILE* f = std::fopen("VISITEST.TXT", "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        text.assign(buf, n);
    }
    // Land is no place for a ship; the sea costs it 1 a step.
    EXPECT_EQ(text.substr(0, 3 * (15 + 2)), " I  I   1  0  1\r\n I  I   1  1  1\r\n I  I  I  I  I \r\n");
    EXPECT_NE(text.find("Time to set cost: "), std::string::npos);
    EXPECT_NE(text.find("\r\nTime to calculate: "), std::string::npos);
    EXPECT_NE(text.find("\r\nTime to write: "), std::string::npos);
    EXPECT_EQ(Run("999 testvisit"), " | testvisit : no army");
}

}  // namespace
}  // namespace qorse::testing
