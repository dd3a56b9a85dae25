// The selection rules of a seat: picking into thirty slots, widening to a unit or a
// champion's band on the combat screen, cycling through armies that can move, the saved
// record and the marks after a load, and the operators' table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "ui/selection.h"
#include "path_fixture.h"

namespace qorse::testing {
namespace {

// View mode the combat tests set before picking. The fixture starts every test on the scrolling
// map, where a plain click selects one army, so a test that expects unit or band widening must
// switch first.
constexpr int32_t kCombat = 3;

// Gives each test a seat for player 0 on plain land, with the interpreter and the selection rules
// installed. Tests pick through the rules or through script text, then check two things that have
// to agree: the ids held in the slots and the kArmySelected mark on the armies.
class SelectionTest : public WorldTest {
protected:
    SelectionTest() {
        // The interpreter has to be adopted before the next line, which dereferences
        // app_.interpreter to attach the runner.
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        app_.services.selection = &rules_;
        DefineUnitTypes(2, {-1, 1});  // 0 a plain unit, 1 a warrior champion
        sel().player = 0;
        sel().view_mode = kScrollingMapScreen;
        map().hooks.terrain = &plain_;
        map().InitMovementFlags(true);
    }
    Selection& sel() { return app_.LocalSelection(); }
    // An army of one unit; `unit` is its combat unit index, `champion` gives it a champion.
    Army* Figure(int32_t x, int32_t y, int32_t unit, int32_t owner = 0, bool champion = false, int32_t mps = 1) {
        Army* a = AddArmy(x, y, owner);
        Unit u = champion ? ChampionUnit(1, 1) : Unit{};
        if (!champion) u.type = 0;
        // The default of 1 lets the army count as able to move; the cycling test passes 0 to get
        // one that is passed over.
        u.movement_points = mps;
        a->AddUnit(u);
        // The cast keeps only eight bits, so unit indices must stay within 0 to 255.
        a->combat_slot = static_cast<uint8_t>(unit);
        return a;
    }
    // Collects the held ids in slot order, skipping slots whose id is -1. Comparisons against it
    // therefore check the order of the picks but not gaps: ids in slots 0 and 2 read the same as
    // ids in slots 0 and 1. Tests that care about the exact slot ask SlotId or slots directly.
    std::vector<int32_t> Ids() {
        std::vector<int32_t> ids;
        for (const SelectionSlot& s : sel().slots)
            if (s.sprite_id != -1) ids.push_back(s.sprite_id);
        return ids;
    }
    std::string Run(const std::string& text) { return runner_.RunForIntegers(text); }

    PaintedTerrain plain_;  // every cell plain land
    SelectionRules rules_;
    TempFolder temp_;
    // Must stay declared after temp_, because members are initialised in declaration order and
    // this initialiser calls temp_.path().
    ScriptRunner runner_{temp_.path() / "out.txt"};
};

TEST_F(SelectionTest, APlainPickReplacesTheSelectionAndMarksOnlyTheArmyPicked) {
    Army* a = Figure(1, 1, 0);
    Army* b = Figure(2, 1, 0);
    ASSERT_EQ(app_.Rules().SelectArmy(app_, sel(), a->id, 0), 1);
    ASSERT_EQ(app_.Rules().SelectArmy(app_, sel(), b->id, 0), 1);
    EXPECT_EQ(Ids(), std::vector<int32_t>{b->id});
    EXPECT_EQ(sel().slots[0], (SelectionSlot{Loc(2, 1), b->id, 0}));
    EXPECT_FALSE(a->flags & kArmySelected);
    EXPECT_TRUE(b->flags & kArmySelected);
    EXPECT_EQ(app_.Rules().SelectArmy(app_, sel(), 999, 0), 0);
    EXPECT_EQ(Ids(), std::vector<int32_t>{b->id}) << "no army: nothing changes";
}

TEST_F(SelectionTest, SelectingAnotherPlayersArmyEmptiesTheSelection) {
    Army* mine = Figure(1, 1, 0);
    Army* theirs = Figure(2, 1, 0, 1);
    selection::SelectSprite(app_, sel(), mine->id);
    // A result of 0 does not mean that nothing changed: the earlier pick is dropped and its mark
    // removed. SelectArmy with an unknown id, in the test above, also returns 0 but leaves the
    // selection alone.
    EXPECT_EQ(selection::SelectSprite(app_, sel(), theirs->id), 0);
    EXPECT_TRUE(Ids().empty());
    EXPECT_FALSE(mine->flags & kArmySelected);
}

TEST_F(SelectionTest, OnTheCombatScreenAClickTakesTheWholeUnitAndCtrlOnlyTheFigure) {
    sel().view_mode = kCombat;
    std::vector<Army*> unit3, unit4;
    for (int32_t i = 0; i < 4; ++i) unit3.push_back(Figure(i, 2, 3));
    for (int32_t i = 0; i < 2; ++i) unit4.push_back(Figure(i, 4, 4));
    Figure(6, 2, 3, 1);  // the enemy's unit 3 is not ours
    unit3[3]->flags |= kArmyRetreated;  // out of play: left out

    // The second figure is clicked, yet the slots fill in the unit's own order, starting with
    // unit3[0].
    app_.Rules().SelectArmy(app_, sel(), unit3[1]->id, 0);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{unit3[0]->id, unit3[1]->id, unit3[2]->id}));

    // Ctrl is never released in this test, so both picks below add to the selection instead of
    // replacing it.
    app_.NoteKey(platform::VK_CONTROL, true);
    app_.Rules().SelectArmy(app_, sel(), unit4[1]->id, 0);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{unit3[0]->id, unit3[1]->id, unit3[2]->id, unit4[1]->id}));
    EXPECT_FALSE(unit4[0]->flags & kArmySelected);
    // Ctrl does not look at what is held: the same figure again takes a second slot.
    app_.Rules().SelectArmy(app_, sel(), unit4[1]->id, 0);
    // Three figures of unit 3 plus the same figure of unit 4 twice.
    EXPECT_EQ(Ids().size(), 5u);
}

TEST_F(SelectionTest, ThirtySlotsAtMostAndAFullSelectionPicksIntoSlotZero) {
    sel().view_mode = kCombat;
    std::vector<Army*> figures;
    // Four figures more than there are slots, all of unit 7, so one click tries to take 34. The
    // column wraps at kWidth and the row goes up by one each time.
    for (int32_t i = 0; i < 34; ++i) figures.push_back(Figure(i % kWidth, i / kWidth, 7));
    Army* other = Figure(3, 5, 8);
    app_.Rules().SelectArmy(app_, sel(), figures[0]->id, 0);
    EXPECT_EQ(sel().CountFilled(), kSelectionListSize);
    EXPECT_EQ(sel().SlotId(29), figures[29]->id);
    EXPECT_FALSE(figures[30]->flags & kArmySelected) << "the 31st figure is left out";

    app_.NoteKey(platform::VK_CONTROL, true);
    // With no free slot for the added figure, it overwrites slot 0 and displaces figures[0]; slot
    // 1 keeps its figure and the count stays at the maximum.
    app_.Rules().SelectArmy(app_, sel(), other->id, 0);
    EXPECT_EQ(sel().SlotId(0), other->id);
    EXPECT_EQ(sel().SlotId(1), figures[1]->id);
    EXPECT_EQ(sel().CountFilled(), kSelectionListSize);
}

TEST_F(SelectionTest, ModeOneTakesTheChampionsBandAroundTheFigure) {
    sel().view_mode = kCombat;
    Army* before = Figure(0, 3, 1);
    Army* champion = Figure(1, 3, 1, 0, true);
    Army* a = Figure(2, 3, 2);
    Army* clicked = Figure(3, 3, 2);
    Army* b = Figure(4, 3, 3);
    Figure(5, 3, 3, 1);  // another player's figure inside the band is passed over
    Army* c = Figure(6, 3, 4);
    Figure(7, 3, 4, 0, true);  // the next champion ends the band
    Army* after = Figure(8, 3, 4);
    app_.MilitarySelectionMode = 1;
    app_.Rules().SelectArmy(app_, sel(), clicked->id, 0);
    // The clicked figure comes first, then those back to the champion, who is included (columns 3,
    // 2, 1), then those forward until the next champion, who is not (columns 4 and 6). Unit
    // indices play no part: before shares unit 1 with the champion, and after shares unit 4 with
    // c, yet both are left out.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{clicked->id, a->id, champion->id, b->id, c->id}));
    EXPECT_FALSE(before->flags & kArmySelected);
    EXPECT_FALSE(after->flags & kArmySelected);

    // Mode 2 picks the figure alone only for a click of the attack mode.
    app_.MilitarySelectionMode = 2;
    app_.Rules().SelectArmy(app_, sel(), clicked->id, kSelectFromAttackMode);
    EXPECT_EQ(Ids(), std::vector<int32_t>{clicked->id});
    // Without the attack-mode flag, mode 2 widens to the whole unit again. Both figures of unit 2
    // are taken in unit order, so a precedes the one clicked.
    app_.Rules().SelectArmy(app_, sel(), clicked->id, 0);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{a->id, clicked->id}));
}

TEST_F(SelectionTest, CyclingThroughArmiesThatCanMove) {
    Army* a = Figure(1, 1, 0);
    Army* tired = Figure(2, 1, 0, 0, false, 0);
    Army* c = Figure(3, 1, 0);
    Figure(4, 1, 0, 1);  // another player's
    EXPECT_EQ(Run("nextarmymps currentarmy"), std::to_string(a->id));
    EXPECT_EQ(Run("nextarmymps currentarmy"), std::to_string(c->id)) << "the tired army is passed over";
    EXPECT_EQ(Run("nextarmymps currentarmy"), std::to_string(a->id)) << "round";
    // Going back from a, the first army that can move, wraps round to c, the last.
    EXPECT_EQ(Run("previousarmymps currentarmy"), std::to_string(c->id));
    (void)tired;

    // With no army that can move the selection stays as it is.
    for (Army* x : {a, c}) x->units[0].movement_points = 0;
    EXPECT_EQ(Run("nextarmymps currentarmy"), std::to_string(c->id));
    // With the selection emptied there is no earlier army to keep, so the same operator now leaves
    // -1.
    app_.Rules().Clear(app_, sel());
    EXPECT_EQ(Run("nextarmymps currentarmy"), "-1");
}

TEST_F(SelectionTest, ASavedSelectionComesBackWithoutItsMarksUntilTheSeatIsShown) {
    Army* a = Figure(1, 1, 0);
    Army* b = Figure(2, 2, 0);
    // With Shift held, the second pick joins the first instead of replacing it, which gives the
    // record two filled slots.
    app_.NoteKey(platform::VK_SHIFT, true);
    app_.Rules().SelectArmy(app_, sel(), a->id, 0);
    app_.Rules().SelectArmy(app_, sel(), b->id, 0);
    selection::SetUnitBits(app_, sel(), 1);
    sel().center_on_movement = 1;
    // Three different values in the last slot of another seat's record show that the round trip
    // covers more than the local seat and keeps the fields in order.
    app_.Selections[5].slots[29] = {40, 41, 42};

    RecordWriter out;
    ASSERT_EQ(app_.SaveSelections(out), 1);
    ASSERT_EQ(out.bytes().size(), 8u * 784u);
    // Slot 0 of record 0 at offset 20: location, sprite id, unit bits.
    RecordReader peek(out.bytes());
    int32_t words[3];
    peek.Skip(20);
    for (int32_t& w : words) peek.ReadI32(&w);
    EXPECT_EQ(words[0], Loc(1, 1));
    EXPECT_EQ(words[1], a->id);
    EXPECT_EQ(words[2], 1);

    // Clearing first removes the ids and marks the picks left behind. Otherwise the checks after
    // the load could pass on old ids, and the check that a load does not mark would fail.
    app_.Rules().Clear(app_, sel());
    app_.game.CenterOnMovement = 1;
    RecordReader in(out.bytes());
    ASSERT_EQ(app_.LoadSelections(in), 1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{a->id, b->id}));
    EXPECT_EQ(app_.Selections[5].slots[29], (SelectionSlot{40, 41, 42}));
    EXPECT_EQ(sel().center_on_movement, 1);
    EXPECT_FALSE(a->flags & kArmySelected) << "a load does not mark";
    // Making the seat current is the step that puts the marks back on the armies its slots hold.
    selection::SetCurrentSelection(app_, 0);
    EXPECT_TRUE(a->flags & kArmySelected);
    EXPECT_TRUE(b->flags & kArmySelected);

    // A record cut short is refused whole.
    std::vector<uint8_t> short_bytes(out.bytes().begin(), out.bytes().end() - 1);
    RecordReader cut(short_bytes);
    EXPECT_EQ(app_.LoadSelections(cut), 0);
}

TEST_F(SelectionTest, ReplacingAnArmyMovesTheSlotAndItsMark) {
    Army* a = Figure(1, 1, 0);
    Army* b = Figure(2, 1, 0);
    app_.Rules().SelectArmy(app_, sel(), a->id, 0);
    EXPECT_EQ(app_.Rules().ReplaceArmy(app_, sel(), 999, b->id), 0);
    EXPECT_FALSE(b->flags & kArmySelected) << "no slot held the old id";
    EXPECT_EQ(app_.Rules().ReplaceArmy(app_, sel(), a->id, b->id), 1);
    EXPECT_EQ(Ids(), std::vector<int32_t>{b->id});
    EXPECT_FALSE(a->flags & kArmySelected);
    EXPECT_TRUE(b->flags & kArmySelected);
    // A new id of -1 empties the slot instead of filling it, and the old army loses its mark.
    EXPECT_EQ(app_.Rules().ReplaceArmy(app_, sel(), b->id, -1), 1);
    EXPECT_TRUE(Ids().empty());
    EXPECT_FALSE(b->flags & kArmySelected);
}

TEST_F(SelectionTest, OperatorTable) {
    Army* a = Figure(1, 1, 5);
    Army* b = Figure(2, 1, 6);
    const std::string A = std::to_string(a->id), B = std::to_string(b->id);
    // The expected text is the integers left on the stack, followed by " | operator : message" if
    // the run failed. Unit masks use bit n for unit n, so 6 (2 + 4) picks units 1 and 2, and 1
    // picks unit 0. A highlight colour can read back coarser than it was set, 255 as 248, and a
    // component of -1 makes all three read -1.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"currentarmy currentcity getcurrentselection currentterrainsprite", "-1 -1 -1 -1"},
        {A + " setcurrentselection currentarmy getcurrentselection", A + " " + A + ""},
        {"6 selectunits currentarmyunitbits", "6"},
        // Units 1 and 2 of a one-unit army: none of its units is picked, and none moves.
        {"isgroupselect currentselectioncanmove?", "0 0"},
        {"1 selectunits currentselectioncanmove? 6 selectunits", "-1"},
        {"currentcombinedarmy enemycombinedarmy", "-1 -1"},
        {"getcombatselectionbits", " | getcombatselectionbits : not in combat"},
        {"1 setcombatselectionbits", "1 | setcombatselectionbits : not in combat"},
        {A + " getunitindex", "-1 | getunitindex : not in combat"},
        {"3 setmilitaryselectionmode getmilitaryselectionmode", "0 | setmilitaryselectionmode : invalid mode"},
        {"2 setmilitaryselectionmode getmilitaryselectionmode", "2"},
        {"1 255 0 8 sethighlightcolor 1 gethighlightcolor", "248 0 8"},
        {"1 255 -1 8 sethighlightcolor 1 gethighlightcolor", "-1 -1 -1"},
        {"3 1 2 3 sethighlightcolor", " | sethighlightcolor : invalid id"},
        {"-1 gethighlightcolor", "-1 | gethighlightcolor : invalid id"},
        {"1 setcenteronmovement getcenteronmovement", "1"},
    };
    // The rows share one application and run in order, so state carries over: the isgroupselect
    // row relies on the army and the mask of 6 set by the two rows before it. Moving or inserting
    // a row can change later results.
    for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
    // The last row's operator also writes the game's own setting, not just the value its getter
    // reads.
    EXPECT_EQ(app_.game.CenterOnMovement, 1);

    // The combat operators that failed in the table work from here on, because the view mode is
    // now the combat screen.
    sel().view_mode = kCombat;
    // Undoes the mode 2 left behind by the table.
    app_.MilitarySelectionMode = 0;
    EXPECT_EQ(Run(A + " getunitindex"), "5");
    // 96 is 32 + 64, bits 5 and 6, matching the unit indices given to a and b.
    EXPECT_EQ(Run("96 setcombatselectionbits getcombatselectionbits"), "96");  // units 5 and 6
    EXPECT_EQ(Run("isgroupselect"), "-1");
    EXPECT_EQ(Ids(), (std::vector<int32_t>{a->id, b->id}));
    (void)B;
}

}  // namespace
}  // namespace qorse::testing
