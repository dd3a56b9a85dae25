// The region operators on a world as the program builds it: their stack effects and errors,
// the default region behind every id outside the list, and the walks over armies, cities,
// neighbours and border cells.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "cities/city.h"
#include "support/program_world.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/region_operators.h"

namespace qorse {
namespace {

struct Case {
    const char* text;
    const char* result;
};

TEST(RegionOperatorTable, TwentyNames) {
    const std::span<const OperatorEntry> table = RegionOperators();
    ASSERT_EQ(table.size(), 20u);
    EXPECT_STREQ(table.front().name, "clearregions");
    EXPECT_STREQ(table[9].name, "setregionname");
    EXPECT_STREQ(table.back().name, "enumadjacentlocations");
}

// Without a game every operator takes its operands and pushes what a world without regions
// gives.
TEST(RegionOperatorsWithoutGame, PushWhatNoRegionsGive) {
    testing::TempFolder dir("region_ops_bare");
    testing::ScriptRunner runner(dir / "out.log");
    std::vector<OperatorEntry> ops(RegionOperators().begin(), RegionOperators().end());
    Interpreter in(ops, {});
    runner.Attach(in);
    const Case cases[] = {
        {"clearregions 0 0 1 1 markborder findregions autoregions findgeography numregions", "int:0"},
        {"3 4 regionatlocation", "int:-1"},
        {"3 4 getregionatscreenxy", "int:0"},
        {"0 \"x\" setregionname 0 getregionname", "str:\"\""},
        {"1 2 2 0 setregionraces 0 getregionraces 0 getregionfaiths", "int:0 int:0"},
        {"5 0 setregionowner 0 getregionowner", "int:-1"},
        {"0 { 1 } enumregionarmies 0 { 1 } enumregioncities 0 { 1 } enumadjacentregions 0 1 { 1 } enumadjacentlocations",
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(runner.RunForTypes(c.text), c.result) << c.text;
}

class RegionOperatorsTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 8;
    static constexpr int32_t kHeight = 4;

    RegionOperatorsTest() {
        world_ = testing::AttachProgramWorld(app_.game).world;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
        EXPECT_EQ(map().Create(kWidth, kHeight, true), 1);
        // Two regions: columns 0..3, and 4..7 with the border column 4.
        EXPECT_EQ(Run("4 0 4 3 markborder findregions numregions"), "int:2");
    }

    Map& map() { return world_->map(); }
    std::string Run(std::string_view text) { return runner_.RunForTypes(text); }
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }
    template <class T>
    void Add(int32_t x, int32_t y) {
        EXPECT_EQ(map().AddSprite(new T(), x + kWidth * y), next_id_++);
    }

    testing::TempFolder dir_{"region_ops"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
    std::vector<OperatorEntry> ops_{RegionOperators().begin(), RegionOperators().end()};
    App app_;
    World* world_ = nullptr;
    int32_t next_id_ = kPathBallCount;
};

TEST_F(RegionOperatorsTest, FindingRegionsAndReadingCells) {
    Check({
        {"1 1 regionatlocation 6 1 regionatlocation 4 2 regionatlocation", "int:0 int:1 int:1"},
        // Cells wrap into the map.
        {"-1 0 regionatlocation 9 5 regionatlocation", "int:1 int:0"},
        {"1 \"a\" regionatlocation", "int:1 | regionatlocation : Invalid Operand Type"},
        {"regionatlocation", " | regionatlocation : Operand Stack Underflow | regionatlocation : Invalid Operand Type"},
        // Before any region is found every cell is in region 0, and the list is empty.
        {"clearregions numregions 4 2 regionatlocation", "int:0 int:0"},
        // An end outside the map draws nothing.
        {"0 0 8 0 markborder findregions numregions", "int:1"},
        // Cells that no fill reaches and no neighbour gives a region stay without one.
        {"clearregions 0 0 7 0 markborder 0 1 7 1 markborder 0 2 7 2 markborder 0 3 7 3 markborder findregions "
         "numregions 2 2 regionatlocation",
         "int:0 int:255"},
        {"clearregions findgeography numregions", "int:0"},
    });
}

// Ids outside the list stand for the default region, whose name is "" until it is given one.
TEST_F(RegionOperatorsTest, NamesOwnersAndTheDefaultRegion) {
    Check({
        {"0 \"West\" setregionname 0 getregionname 1 getregionname 99 getregionname", "str:\"West\" str:\"\" str:\"\""},
        {"99 \"Limbo\" setregionname -1 getregionname 2 getregionname 0 getregionname",
         "str:\"Limbo\" str:\"Limbo\" str:\"West\""},
        {"0 5 setregionname 0 getregionname", "int:0 str:\"West\" | setregionname : Invalid Operand Type"},
        {"3 1 setregionowner 1 getregionowner 0 getregionowner 7 getregionowner", "int:3 int:-1 int:-1"},
        {"\"p\" 1 setregionowner 1 getregionowner", "int:3 | setregionowner : Invalid Operand Type"},
    });
}

// The races (faiths) set are those popped; the getters push them in ascending order and
// their count.
TEST_F(RegionOperatorsTest, RacesAndFaiths) {
    Check({
        {"1 4 2 0 setregionraces 0 getregionraces", "int:1 int:4 int:2"},
        {"0 0 setregionraces 0 getregionraces", "int:0"},
        {"9 -1 2 0 setregionraces 0 getregionraces", "int:0"},
        // A non-number stops the operator with the races set before it.
        {"\"x\" 3 2 1 setregionraces 1 getregionraces", "int:3 int:1 | setregionraces : Invalid Operand Type"},
        {"2.7 7 2 0 setregionfaiths 0 getregionfaiths 0 getregionraces", "int:2 int:7 int:2 int:0"},
        {"5 1 99 setregionfaiths 42 getregionfaiths", "int:5 int:1"},
    });
}

// Armies and cities in sprite-list order whose cells lie in the region; an exit ends the
// walk; an id outside the list walks what stands on cells of no region in the list.
TEST_F(RegionOperatorsTest, ArmiesAndCitiesOfARegion) {
    Add<Army>(1, 1);  // 200
    Add<Army>(6, 1);  // 201
    Add<City>(2, 2);  // 202
    Add<Army>(3, 3);  // 203
    Add<City>(5, 0);  // 204
    Check({
        {"0 { } enumregionarmies", "int:200 int:203"},
        {"1 { } enumregionarmies", "int:201"},
        {"0 { exit } enumregionarmies", "int:200"},
        {"0 { } enumregioncities 1 { } enumregioncities", "int:202 int:204"},
        {"99 { } enumregionarmies", ""},
        {"clearregions 99 { } enumregionarmies", "int:200 int:201 int:203"},
        {"\"r\" { } enumregionarmies", " | enumregionarmies : Invalid Operand Type"},
    });
}

// The neighbouring regions, one per group of the border list, and the border cells facing
// one of them as x and y, newest first.
TEST_F(RegionOperatorsTest, NeighboursAndBorderCells) {
    Check({
        {"0 { } enumadjacentregions 1 { } enumadjacentregions 7 { } enumadjacentregions", "int:1 int:0"},
        // Column 3 faces the border column, column 0 faces column 7 across the seam.
        {"0 1 { } enumadjacentlocations",
         "int:3 int:3 int:0 int:3 int:3 int:2 int:0 int:2 int:3 int:1 int:0 int:1 int:3 int:0 int:0 int:0"},
        {"0 1 { exit } enumadjacentlocations", "int:3 int:3"},
        {"0 0 { } enumadjacentlocations 0 5 { } enumadjacentlocations", ""},
        {"enumadjacentregions",
         " | enumadjacentregions : Operand Stack Underflow | enumadjacentregions : Operand Stack Underflow"
         " | enumadjacentregions : Invalid Operand Type | enumadjacentregions : enumadjacentregions - bad args"},
        {"{ 1 } enumadjacentlocations",
         " | enumadjacentlocations : Operand Stack Underflow | enumadjacentlocations : Invalid Operand Type"
         " | enumadjacentlocations : enumadjacentlocations - bad args"},
    });
}

// The regions grow around the cities; the region under a screen point that shows none is
// the one recorded last before the screen centre's.
TEST_F(RegionOperatorsTest, AutoRegionsAndTheScreen) {
    Add<City>(1, 1);
    Add<City>(5, 2);
    app_.game.PreviousScreenCenterRegion = 4;
    Check({
        {"autoregions numregions 0 0 regionatlocation 6 3 regionatlocation", "int:2 int:0 int:1"},
        {"10 10 getregionatscreenxy", "int:4"},
    });
}

}  // namespace
}  // namespace qorse
