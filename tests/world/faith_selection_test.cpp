// The faith selection screen: its list by table (a full list, two entries of one faith, a
// type outside the table, positions that wrap), the screen's landscape with one leader army per
// candidate for the local player, and the clean-up's view settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/faith_selection.h"
#include "support/operator_tables.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/faith_selection_screen.h"
#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

struct Case {
    std::string text;
    std::string result;
};

std::vector<OperatorEntry> Operators() {
    return testing::OperatorsOf({FaithSelectionOperators(), FaithSelectionScreenOperators()});
}

class FaithSelectionTest : public WorldTest {
protected:
    FaithSelectionTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(in());
        // Leaders of the faiths 0..3 (unit type t of faith t), and a plain unit of faith 2.
        EXPECT_EQ(armies_->unit_types.Allocate(5), 1);
        for (int32_t t = 0; t < 5; ++t) {
            UnitType type;
            type.faith = t < 4 ? t : 2;
            type.special_unit_type = t < 4 ? t % 3 : -1;
            type.flags = kUnitTypeLand;
            EXPECT_EQ(armies_->unit_types.Append(type), t);
        }
    }
    ~FaithSelectionTest() override { game().FreeRemovedSprites(); }
    Interpreter& in() { return *app_.interpreter; }

    std::string Run(const std::string& text) { return runner_.RunForTypes(text); }
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }

    std::vector<OperatorEntry> ops_ = Operators();
    testing::TempFolder dir_{"faith_selection"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
};

TEST_F(FaithSelectionTest, TheListByTable) {
    Check({
        {"0 getfaitharmy 0 getfaithstartlocation 0 getfaithcenterlocation", "int:-1 int:-1 int:-1"},
        // type x y cx cy facing: the faith comes from the type.
        {"1 3 4 5 6 2 addfaithselection 1 getfaithstartlocation 1 getfaithcenterlocation 1 getfaitharmy",
         "int:" + std::to_string(Loc(3, 4)) + " int:" + std::to_string(Loc(5, 6)) + " int:-1"},
        // A second entry of faith 2 and one more: the first of the faith is found.
        {"2 1 1 1 1 0 addfaithselection 4 7 7 7 7 0 addfaithselection 2 getfaithstartlocation",
         "int:" + std::to_string(Loc(1, 1))},
        // A type outside the table has faith -1, found only by that key.
        {"9 2 2 2 2 0 addfaithselection -1 getfaithstartlocation 9 getfaithstartlocation",
         "int:" + std::to_string(Loc(2, 2)) + " int:-1"},
        // Positions wrap into the map: column -1 is the last column of the row.
        {"3 -1 5 20 -2 0 addfaithselection 3 getfaithstartlocation 3 getfaithcenterlocation",
         "int:" + std::to_string(Loc(kWidth - 1, 5)) + " int:" + std::to_string(Loc(20 - kWidth, kHeight - 2))},
        {"(x) getfaitharmy", " | (x) : Name Not Found : (x) | getfaitharmy : Operand Stack Underflow"
                             " | getfaitharmy : Invalid Operand Type"},
        {"\"a\" 0 0 0 0 0 addfaithselection", " | addfaithselection : Invalid Operand Type"},
    });
    EXPECT_EQ(game().FaithSelections.count(), 5);
    // Eight at most: the ninth is dropped.
    for (int i = 0; i < 4; ++i) Run("0 9 9 9 9 0 addfaithselection");
    EXPECT_EQ(game().FaithSelections.count(), 8);
    EXPECT_EQ(Run("0 getfaithstartlocation"), "int:" + std::to_string(Loc(9, 9)));
    const FaithSelection last = game().FaithSelections.entries()[7];
    EXPECT_EQ(Run("1 0 0 0 0 0 addfaithselection"), "");
    EXPECT_EQ(game().FaithSelections.count(), 8);
    EXPECT_EQ(game().FaithSelections.entries()[7].start_x, last.start_x);
    EXPECT_EQ(Run("clearfaithselection 1 getfaithstartlocation"), "int:-1");
    EXPECT_EQ(game().FaithSelections.count(), 0);
    EXPECT_EQ(game().FaithSelections.capacity(), 8);
}

TEST_F(FaithSelectionTest, TheScreenPlacesALeaderForEachFaith) {
    app_.CurrentSelection = 1;
    Run("0 4 5 12 12 2 addfaithselection 1 18 6 12 12 6 addfaithselection 3 10 20 12 12 -1 addfaithselection");
    EXPECT_EQ(Run("faithselect"), "");
    EXPECT_EQ(map().Width(), kFaithScreenMapSize);
    EXPECT_EQ(map().Height(), kFaithScreenMapSize);
    EXPECT_EQ(app_.LocalSelection().view_mode, kFaithSelectScreen);
    EXPECT_EQ(game().ViewMode, kFaithSelectScreen);
    int32_t ms = 0;
    ASSERT_EQ(app_.GetModeTickTime(kFaithSelectScreen, &ms), 1);
    EXPECT_EQ(ms, 66);
    EXPECT_EQ(game().TickInterval, 66);
    float scale = 0;
    ASSERT_EQ(app_.GetModeScale(kFaithSelectScreen, &scale), 1);
    EXPECT_FLOAT_EQ(scale, 0.13f);

    struct Leader {
        int32_t faith, x, y, facing;
    };
    for (const Leader& l : {Leader{0, 4, 5, 2}, Leader{1, 18, 6, 6}, Leader{3, 10, 20, 4}}) {
        SCOPED_TRACE(l.faith);
        const std::string out = Run(std::to_string(l.faith) + " getfaitharmy");
        ASSERT_EQ(out.rfind("int:", 0), 0u) << out;
        const int32_t id = std::stoi(out.substr(4));
        Army* army = game().FindArmy(id, kFindSpriteArmy);
        ASSERT_NE(army, nullptr);
        EXPECT_EQ(army->owner, 1);  // the local interface's player
        EXPECT_EQ(army->location, map().LocationIndex(l.x, l.y));
        EXPECT_EQ(army->facing, l.facing);  // -1 keeps the army's own
        ASSERT_EQ(army->unit_count, 1);
        EXPECT_EQ(army->units[0].type, l.faith);
    }
    EXPECT_EQ(Run("2 getfaitharmy"), "int:-1");
    // Clearing the list leaves the armies on the map.
    const int32_t armies = [&] {
        int32_t n = 0;
        for (int32_t id = list().NextArmyId(-1); id >= 0; id = list().NextArmyId(id)) ++n;
        return n;
    }();
    EXPECT_EQ(armies, 3);
    EXPECT_EQ(Run("clearfaithselection 0 getfaitharmy"), "int:-1");
    EXPECT_EQ(list().NextArmyId(-1) >= 0, true);

    EXPECT_EQ(Run("faithselectcleanup"), "");
    EXPECT_EQ(game().ViewMode, kScrollingMapScreen);
    ASSERT_EQ(app_.GetModeTickTime(kScrollingMapScreen, &ms), 1);
    EXPECT_EQ(ms, 66);
    ASSERT_EQ(app_.GetModeScale(kFaithSelectScreen, &scale), 1);
    EXPECT_FLOAT_EQ(scale, 0.15f);
}

TEST(FaithSelectionWithoutGame, OperatorsTakeTheirOperands) {
    testing::TempFolder dir("faith_selection_bare");
    testing::ScriptRunner runner(dir / "out.log");
    const std::vector<OperatorEntry> ops = Operators();
    Interpreter in(ops, {});
    runner.Attach(in);
    runner.Execute("0 1 2 3 4 5 addfaithselection faithselect 0 getfaitharmy 0 getfaithstartlocation "
                   "0 getfaithcenterlocation clearfaithselection faithselectcleanup showmaplocation");
    EXPECT_EQ(testing::TypedStack(in), "int:-1 int:-1 int:-1");
    EXPECT_TRUE(runner.Lines().empty());
}

}  // namespace
}  // namespace qorse
