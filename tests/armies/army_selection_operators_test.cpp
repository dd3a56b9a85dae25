// The army selection and movement operators against their table: results, refusals and
// what each leaves on the stack, then the selection steps and the two stored procedures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "armies/army_selection_operators.h"
#include "cities/city.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "path_fixture.h"

namespace qorse::testing {
namespace {

// Runs short script texts through an interpreter loaded with the army selection operators and
// compares the typed stack and the error lines with expected text. The fixture supplies that
// interpreter, one unit type, a plain-land map and player 0 as the local player. Results go
// through two channels: what an operator leaves on the stack, and what it does to the local
// selection and the armies' flags. The selection lives on between scripts of one test, so the
// order of the calls is part of what is checked.
class ArmySelectionOperatorTest : public WorldTest {
protected:
    // The interpreter is adopted before the runner attaches, because the runner is handed a
    // reference to it. The terrain hook is likewise in place before the movement flags are
    // initialised.
    ArmySelectionOperatorTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ArmySelectionOperators(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        armies_->unit_types.Allocate(1);
        armies_->unit_types.Append(UnitType());
        app_.LocalSelection().player = 0;
        map().hooks.terrain = &plain_;
        map().InitMovementFlags(true);
    }
    // The default owner 0 is the local player, so passing 1 makes an army of somebody else. The
    // unit uses type 0, the one entry in the type table.
    Army* Own(int32_t x, int32_t y, int32_t owner = 0) {
        Army* a = AddArmy(x, y, owner);
        Unit u;
        u.type = 0;
        u.movement_points = 1;
        a->AddUnit(u);
        return a;
    }
    std::string Typed(std::string text) { return runner_.RunForTypes(text); }
    // The text with every "A", "B", "C" replaced by the id of the army.
    static std::string With(std::string text, const std::vector<std::pair<char, int32_t>>& ids) {
        std::string out;
        // Input characters are compared one by one and inserted digits are not scanned again. The
        // match is case-sensitive, so the small a in /a or armypercenttogrid stays. With A
        // standing for 12, "A moving?" becomes "12 moving?". Expected texts pass through here too,
        // so an error message with a capital A, B or C in it would be altered.
        for (char c : text) {
            bool replaced = false;
            for (const auto& [key, id] : ids)
                if (c == key) {
                    out += std::to_string(id);
                    replaced = true;
                }
            if (!replaced) out += c;
        }
        return out;
    }

    PaintedTerrain plain_;  // every cell plain land
    TempFolder dir_{"army_selection_operators", TempFolder::kEnter};
    // Must stay declared after dir_, whose path its initialiser uses; members are built in the
    // order of declaration.
    ScriptRunner runner_{dir_.path() / "errors.log"};
};

TEST_F(ArmySelectionOperatorTest, TheFourteenOperatorsAreRegistered) {
    std::vector<std::string> names;
    for (const OperatorEntry& e : ArmySelectionOperators()) names.push_back(e.name);
    // The whole vector is compared, so a new, missing or reordered operator fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"selectarmy", "nextarmy", "previousarmy", "nextcity", "previouscity",
                                                "moving?", "armyispaused?", "armypercenttogrid", "getarmyaction",
                                                "animatearmy", "setarmyplaceholderproc", "getarmyplaceholderproc",
                                                "setarmyleavealonecheck", "getarmyleavealonecheck"}));
}

TEST_F(ArmySelectionOperatorTest, ResultsAndRefusals) {
    Army* standing = Own(2, 3);  // A
    Army* moving = Own(5, 5);    // B
    const uint8_t steps[] = {2, 2, 2};
    ASSERT_TRUE(moving->SetPath(steps));
    moving->flags |= kArmyMoving | kArmyPaused;
    // Half of the step is done, 5 of 10, which gives the 50 percent expected of B below; the
    // standing army A reports 100.
    moving->step_length = 10;
    moving->step_progress = 5;
    auto* city = Add<City>(8, 8);  // C, holding a garrison
    city->owner = 0;
    city->garrison = std::make_unique<Army>(0);
    city->garrison->SetHome(armies_);
    const std::vector<std::pair<char, int32_t>> ids = {{'A', standing->id}, {'B', moving->id}, {'C', city->id}};

    struct Case {
        const char* text;
        const char* result;
    };
    // Rows run in order against the same armies and selection. True is -1 and false is 0. The
    // wrapping row lands on A because 18 and 15 lie 16 columns and 12 rows beyond 2 and 3. After a
    // wrong operand type the bad operand is gone but what lay below it stays, hence int:2. An
    // unknown id makes moving? leave nothing, while getarmyaction still pushes three values
    // besides its error.
    const Case cases[] = {
        {"0 0 selectarmy", "int:-1"},
        {"2 3 selectarmy", "int:A"},
        {"18 15 selectarmy", "int:A"},  // the map wraps
        {"2 /x selectarmy", "int:2 | selectarmy : Invalid Operand Type"},
        {"A moving? B moving?", "int:0 int:-1"},
        {"A armyispaused? B armyispaused?", "int:0 int:-1"},
        {"A armypercenttogrid B armypercenttogrid", "int:100 int:50"},
        {"999 moving?", " | moving? : no army"},
        {"/a armypercenttogrid", " | armypercenttogrid : Invalid Operand Type"},
        {"A getarmyaction", "int:1 int:1 int:-1"},
        {"B getarmyaction", "int:2 int:1 int:-1"},
        {"C getarmyaction", "int:3 int:0 int:-1"},
        {"999 getarmyaction", "int:0 int:0 int:-1 | getarmyaction : no army"},
        {"1 animatearmy", ""},
        {"/x animatearmy", " | animatearmy : Invalid Operand Type"},
        {"nextarmy previousarmy nextcity previouscity", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(With(c.text, ids)), With(c.result, ids));
    }
}

TEST_F(ArmySelectionOperatorTest, SelectingAnOwnArmyMarksItAndAnEmptyCellLeavesTheSelection) {
    Army* a = Own(2, 3);
    Army* b = Own(4, 3);
    EXPECT_EQ(Typed("2 3 selectarmy"), "int:" + std::to_string(a->id));
    EXPECT_TRUE(a->flags & kArmySelected);
    // The -1 reports that no army was found, yet the next check shows a is still the current one.
    EXPECT_EQ(Typed("7 7 selectarmy"), "int:-1");
    EXPECT_EQ(app_.LocalSelection().CurrentArmyId(game().world()), a->id);
    EXPECT_EQ(Typed("4 3 selectarmy"), "int:" + std::to_string(b->id));
    EXPECT_FALSE(a->flags & kArmySelected);
    EXPECT_TRUE(b->flags & kArmySelected);
    // Another player's army is named but not selected: the selection empties.
    Army* theirs = Own(6, 3, 1);
    EXPECT_EQ(Typed("6 3 selectarmy"), "int:" + std::to_string(theirs->id));
    EXPECT_EQ(app_.LocalSelection().CountFilled(), 0);
    EXPECT_FALSE(b->flags & kArmySelected);
    EXPECT_FALSE(theirs->flags & kArmySelected);
}

TEST_F(ArmySelectionOperatorTest, NextAndPreviousStepRoundTheLocalPlayersArmiesAndCities) {
    Army* a = Own(1, 1);
    Own(2, 1, 1);  // another player's
    Army* c = Own(3, 1);
    Army* d = Own(4, 1);
    const std::string ia = std::to_string(a->id), ic = std::to_string(c->id), id = std::to_string(d->id);
    auto current = [&] { return std::to_string(app_.LocalSelection().CurrentArmyId(game().world())); };
    std::string seen;
    // Ids rise in the order of creation, and the army of player 1 is passed over. Starting with
    // nothing selected, four steps forward give a, c, d and round to a again; two steps back give
    // d and then c.
    for (const char* op : {"nextarmy", "nextarmy", "nextarmy", "nextarmy", "previousarmy", "previousarmy"}) {
        Typed(op);
        seen += current() + " ";
    }
    EXPECT_EQ(seen, ia + " " + ic + " " + id + " " + ia + " " + id + " " + ic + " ");

    auto* x = Add<City>(5, 5);
    auto* y = Add<City>(6, 6);
    auto* z = Add<City>(7, 7);
    x->owner = z->owner = 0;
    y->owner = 1;
    Typed("nextcity");
    EXPECT_EQ(app_.LocalSelection().SlotId(0), x->id);
    EXPECT_EQ(app_.LocalSelection().CountFilled(), 1) << "a city replaces the armies";
    Typed("nextcity");
    EXPECT_EQ(app_.LocalSelection().SlotId(0), z->id);
    // From z the first step back skips y, which player 1 owns, and reaches x; the second wraps
    // round to z.
    Typed("previouscity previouscity");
    EXPECT_EQ(app_.LocalSelection().SlotId(0), z->id);
}

TEST_F(ArmySelectionOperatorTest, AnimateArmyPlaysThreeAttacksOfTheCurrentArmy) {
    Army* a = Own(1, 1);
    auto* animation = new FakeAnimation(4);
    // The army takes ownership; the raw pointer is kept just to read what was played.
    a->animation.reset(animation);
    a->pending_action = kArmyActionStand;
    Typed("1 animatearmy");
    EXPECT_TRUE(animation->actions.empty()) << "no army selected";
    // The pop drops the id that selectarmy returns, leaving 0 as the operand of animatearmy.
    Typed("1 1 selectarmy pop 0 animatearmy");
    EXPECT_EQ(animation->action, kArmyActionMeleeAttack);
    // Three rounds of the fake animation's 4 make 12, and the pending action set above stays as it
    // was.
    EXPECT_EQ(a->repeat_countdown, 3 * 4);
    EXPECT_EQ(a->pending_action, kArmyActionStand);
}

TEST_F(ArmySelectionOperatorTest, TheStoredProceduresKeepAnyObject) {
    EXPECT_EQ(Typed("{ 1 } setarmyplaceholderproc getarmyplaceholderproc"), "proc[1]");
    EXPECT_EQ(Typed("7 setarmyleavealonecheck getarmyleavealonecheck"), "int:7");
    // The setter finds an empty stack, so nothing from the previous script remained on it. It
    // reports the underflow and the stored procedure becomes null, while the other slot keeps its
    // 7.
    EXPECT_EQ(Typed("setarmyplaceholderproc getarmyplaceholderproc"),
              "null | setarmyplaceholderproc : Operand Stack Underflow");
    EXPECT_TRUE(game().ArmyPlaceholderProc.is_null());
    EXPECT_EQ(Typed("getarmyleavealonecheck"), "int:7");
}

}  // namespace
}  // namespace qorse::testing
