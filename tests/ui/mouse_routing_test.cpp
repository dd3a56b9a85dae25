// Clicks as the interface reads them: the order in which a mouse message is offered (dialogs,
// the order mode, the screen), edge scrolling with its shapes, the order modes and their
// pointer shapes, the drag box, and the moves a click sends (FIND_MOVE requests, never an
// army moved by the click itself; a repeated request within five seconds is not resent).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "armies/army_messages.h"
#include "cities/faith_building.h"
#include "combat/order_replication.h"
#include "game/game_messages.h"
#include "platform/clock.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "ui/selection_commands.h"
#include "ui/selection_orders.h"
#include "path_fixture.h"

namespace qorse::testing {
namespace {

using platform::WM_LBUTTONDOWN;
using platform::WM_LBUTTONUP;
using platform::WM_MOUSEMOVE;
using platform::WM_RBUTTONDOWN;
using platform::WM_RBUTTONUP;

// Dialogs that take every message inside their rectangle and record what they were offered.
struct FakeDialogs : MouseDialogs {
    bool AnyOpen() override { return open; }
    // The message is recorded before the answer is chosen, so the list holds refused messages too.
    // Without the modal flag only points from (500, 400) to the right and down are taken.
    int RouteMouse(uint32_t message, int32_t x, int32_t y) override {
        offered.push_back(message);
        return modal || (x >= 500 && y >= 400) ? 1 : 0;
    }
    bool open = true;
    bool modal = false;
    std::vector<uint32_t> offered;
};

class MouseRoutingTest : public WorldTest {
protected:
    // The interpreter must exist before the runner is attached to it. The selection is player 0's,
    // on the scrolling map, and the clock is fixed at 1000 ms, the moment from which the repeat
    // test measures its five seconds.
    MouseRoutingTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        app_.services.selection = &rules_;
        app_.services.ui = &ui_;
        app_.services.net = &network_;
        ui_.Attach(&app_);
        ui_.mouse_dialogs = &dialogs_;
        DefineUnitTypes(2);
        sel().player = 0;
        sel().view_mode = kScrollingMapScreen;
        map().hooks.terrain = &plain_;
        map().InitMovementFlags(true);
        platform::UseTestClock(true);
        platform::SetTestTime(1000);
    }
    // The test clock is global and would carry over into other tests. The network and interface
    // are members of this class and are destroyed before the base that holds the app, so the app's
    // pointers to them are cleared first.
    ~MouseRoutingTest() override {
        platform::UseTestClock(false);
        app_.services.net = nullptr;
        app_.services.ui = nullptr;
    }
    Selection& sel() { return app_.LocalSelection(); }
    // Makes an army of player 0, the selecting player, with one unit of type 0 that has movement
    // points left.
    Army* Own(int32_t x, int32_t y) {
        Army* a = AddArmy(x, y, 0);
        Unit u;
        u.type = 0;
        u.movement_points = 2;
        a->AddUnit(u);
        return a;
    }
    // Picks the path requests out of everything posted; a message of another type does not decode
    // and is skipped. The list covers the whole test so far, so the sizes compared below are
    // running totals.
    std::vector<FindMoveMessage> Moves() {
        std::vector<FindMoveMessage> out;
        for (const GameMessage& m : network_.posted) {
            FindMoveMessage f;
            if (Decode(m, &f)) out.push_back(f);
        }
        return out;
    }
    std::string Run(const std::string& text) { return runner_.RunForIntegers(text); }

    PaintedTerrain plain_;
    SelectionRules rules_;
    Interface ui_;
    FakeDialogs dialogs_;
    RecordingNetwork network_;
    TempFolder temp_;
    ScriptRunner runner_{temp_.path() / "out.txt"};
};

TEST_F(MouseRoutingTest, AReleaseGoesToTheDialogsOnlyWhenItsPressDid) {
    // Pressed on the map (no dialog takes it), released over a dialog: not offered.
    ui_.RouteMouse(WM_LBUTTONDOWN, 100, 100);
    // The release lies inside the area that the dialogs would take, so only the memory of where
    // the press went keeps it from them.
    ui_.RouteMouse(WM_LBUTTONUP, 550, 450);
    EXPECT_EQ(dialogs_.offered, std::vector<uint32_t>{WM_LBUTTONDOWN});
    // Pressed on a dialog: the release is offered wherever it happens, and taken.
    dialogs_.offered.clear();
    EXPECT_EQ(ui_.RouteMouse(WM_LBUTTONDOWN, 550, 450), 1);
    // The release at (10, 10) lies outside the dialogs' area, so the fake must be modal to take it
    // there.
    dialogs_.modal = true;
    EXPECT_EQ(ui_.RouteMouse(WM_LBUTTONUP, 10, 10), 1);
    EXPECT_EQ(dialogs_.offered, (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // Moves are always offered.
    dialogs_.offered.clear();
    ui_.RouteMouse(WM_MOUSEMOVE, 20, 20);
    EXPECT_EQ(dialogs_.offered, std::vector<uint32_t>{WM_MOUSEMOVE});
}

TEST_F(MouseRoutingTest, APressOnTheIntroScreenThatNoDialogTakesEndsTheProgram) {
    // View mode 0 is the intro screen. The first press is taken by a dialog and must not end the
    // program; the second falls through to the screen and does.
    sel().view_mode = 0;
    DebugCapture debug;
    ui_.RouteMouse(WM_LBUTTONDOWN, 550, 450);  // a dialog's
    EXPECT_EQ(debug.Text(), "");
    ui_.RouteMouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_EQ(debug.Text(), "App::Exit\r\n");
}

TEST_F(MouseRoutingTest, EdgeScrollingAndItsPointerShapes) {
    dialogs_.open = false;
    // Directions run clockwise from 0 for north: 2 is east, 4 south, 6 west, and -1 means no
    // scrolling. At x = 20 on the top row the answer is already 7, north-west, so a corner reaches
    // further along the edge than the single pixel that starts the scrolling.
    struct Case {
        int32_t x, y, direction, shape;
    } cases[] = {
        {300, 0, 0, kCursorUpArrow}, {20, 0, 7, kCursorUpArrow},  // a corner keeps the shape
        {300, 1, -1, kCursorPointer},                             // one pixel in: the mode's shape
        {639, 200, 2, kCursorRight}, {0, 200, 6, kCursorLeft},    {300, 479, 4, kCursorDown},
        {620, 479, 3, kCursorDown},
    };
    for (const Case& c : cases) {
        ui_.RouteMouse(WM_MOUSEMOVE, c.x, c.y);
        EXPECT_EQ(app_.AutoScrollDirection, c.direction) << c.x << "," << c.y;
        EXPECT_EQ(ui_.cursor.cursor_type(), c.shape) << c.x << "," << c.y;
    }
}

TEST_F(MouseRoutingTest, OrderModesTheirShapesAndTheEndProcedure) {
    struct Case {
        int32_t mode, result, shape;
    } cases[] = {
        {5, 1, 0},   {7, 1, 3},   {8, 1, 4},   {13, 1, 16}, {17, 1, 13}, {18, 1, 10},
        {26, 1, 7},  {27, 1, 46}, {14, 0, 46}, {19, 0, 46}, {20, 0, 46}, {25, 0, 46},
        {1, 1, 46},  {0, 1, kCursorPointer},
    };
    // Each run of this procedure leaves a 7 on the stack, so the stack counts the runs. Setting
    // mode 5 ends nothing. Leaving 5, 7, 8, 13, 17, 18 and 26 gives seven, mode 27 gives five
    // (four refused requests and then mode 1), and leaving mode 1 gives the last, thirteen in all.
    ASSERT_TRUE(app_.interpreter->ExecuteText("{ 7 } setendordermodeproc"));
    // The rows build on one another: a refused mode answers 0 and leaves the pointer at shape 46,
    // which mode 27 had set.
    for (const Case& c : cases) {
        EXPECT_EQ(ui_.ChangeOrderMode(c.mode), c.result) << c.mode;
        EXPECT_EQ(ui_.cursor.cursor_type(), c.shape) << c.mode;
    }
    EXPECT_EQ(ui_.order_mode(), 0);
    // The procedure ran once for each mode left: 5, 7, 8, 13, 17, 18, 26, 27 (three times, as
    // the refused modes leave it set), 1.
    EXPECT_EQ(IntegerStack(*app_.interpreter), "7 7 7 7 7 7 7 7 7 7 7 7 7");
    app_.interpreter->ClearStack();
    // A refused mode still ends the mode that was set.
    ui_.ChangeOrderMode(5);
    // Drops whatever the change to mode 5 may have left, so that the single 7 below comes from the
    // refused change alone.
    app_.interpreter->ClearStack();
    EXPECT_EQ(ui_.ChangeOrderMode(14), 0);
    EXPECT_EQ(IntegerStack(*app_.interpreter), "7");
    // A right press ends any mode.
    ui_.RouteMouse(WM_RBUTTONDOWN, 100, 100);
    EXPECT_EQ(ui_.order_mode(), 0);
    EXPECT_EQ(ui_.cursor.cursor_type(), kCursorPointer);
    EXPECT_EQ(Run("startattackmode isinspellcastmode?"), "0");
    EXPECT_EQ(ui_.order_mode(), 5);
}

TEST_F(MouseRoutingTest, TheDragBoxAndItsMinimumSize) {
    CursorManager& c = ui_.cursor;
    c.MoveTo(100, 100);
    // The box is anchored where the pointer stands now, at (100, 100), so the pointer has to be
    // placed first.
    ui_.BeginDragBox();
    EXPECT_EQ(ui_.order_mode(), 6);
    c.MoveTo(110, 110);
    EXPECT_FALSE(c.IsDragBoxBigEnough()) << "10 x 10 under the default 16 x 16";
    // The box may grow in any direction: from (100, 100) to (80, 130) it is 20 x 30, above the
    // minimum on both sides.
    c.MoveTo(80, 130);
    EXPECT_TRUE(c.IsDragBoxBigEnough());
    // The map scrolls under the box: the corner that was not anchored stays under the pointer.
    c.ShiftDragBox(-5, 3);
    EXPECT_EQ(c.GetDragBox().left, 80);
    EXPECT_EQ(c.GetDragBox().right, 95);
    EXPECT_EQ(c.GetDragBox().top, 103);
    EXPECT_EQ(c.GetDragBox().bottom, 130);
    ui_.EndDragBox();
    EXPECT_EQ(ui_.order_mode(), 0);
    EXPECT_FALSE(c.IsDragBoxBigEnough());
}

TEST_F(MouseRoutingTest, CursorOperators) {
    // The accepted sleep of 30000 ms would hold up the test, so the sleeper is replaced by one
    // that returns at once and put back after the loop.
    platform::Sleeper previous = platform::SetSleeper([](int32_t) {});
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"50 setcursortype 78 setcursortype", ""},
        {"9 7 setminimumdragbox getminimumdragbox", "9 7"},
        {"30001 windowswaitcursorsleep", " | windowswaitcursorsleep : 0 to 30000 only"},
        {"30000 windowswaitcursorsleep", ""},
        {"\"none.kel\" loadcursorkel", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
    platform::SetSleeper(previous);
    EXPECT_EQ(ui_.cursor.cursor_type(), 50) << "78 is no cursor type";
    EXPECT_EQ(Run("1 setwindowswaitcursorstate"), "");
    EXPECT_TRUE(ui_.cursor.windows_cursor_mode());
    EXPECT_EQ(Run("0 setwindowswaitcursorstate"), "");
    EXPECT_FALSE(ui_.cursor.windows_cursor_mode());
    // Switching to the Windows pointer and back keeps the game's own cursor type.
    EXPECT_EQ(ui_.cursor.cursor_type(), 50);
    EXPECT_EQ(Run("hidecursor"), "");
    EXPECT_TRUE(ui_.cursor.hidden());
    // Windows shows its pointer while the display count is zero or more, so a negative count means
    // that it is hidden.
    EXPECT_LT(ui_.cursor.windows_cursor_count(), 0) << "both pointers hidden";
    EXPECT_EQ(Run("showcursor"), "");
    EXPECT_FALSE(ui_.cursor.hidden());
}

TEST_F(MouseRoutingTest, AMoveIsAPathRequestAndARepeatWithinFiveSecondsIsNotSent) {
    Army* a = Own(2, 2);
    game().CurrentPlayer = 0;
    app_.Rules().SelectArmy(app_, sel(), a->id, 0);
    const int32_t from = a->location;
    // The last argument but one tells whether the move starts at once (1) or is only planned (0).
    // A return of 1 means that a request was posted.
    ASSERT_EQ(selection::MoveTo(app_, sel(), 7, 5, 0, 0, 1), 1);
    EXPECT_EQ(a->location, from) << "the click moves nothing itself";
    ASSERT_EQ(Moves().size(), 1u);
    const PathRequestHead h = Moves()[0].head;
    EXPECT_EQ(h.army, a->id);
    EXPECT_EQ(h.start, from);
    EXPECT_EQ(h.target, Loc(7, 5));
    // All bits set: the request is for every unit of the army.
    EXPECT_EQ(h.unit_mask, 0xffffffffu);
    EXPECT_EQ(h.army_flags, kArmyPaused) << "a plan waits until it is released";
    EXPECT_EQ(h.event_id, -1);

    // The first request was sent at 1000 ms, so 5999 is 4999 ms later and still a repeat, while
    // 6001 is 5001 ms later and is sent.
    platform::SetTestTime(5999);
    selection::MoveTo(app_, sel(), 7, 5, 0, 0, 1);
    EXPECT_EQ(Moves().size(), 1u) << "repeated within 5 s";
    platform::SetTestTime(6001);
    selection::MoveTo(app_, sel(), 7, 5, 0, 0, 1);
    EXPECT_EQ(Moves().size(), 2u);
    app_.Rules().SelectArmy(app_, sel(), a->id, 0);  // a new selection forgets the last request
    selection::MoveTo(app_, sel(), 7, 5, 0, 0, 1);
    EXPECT_EQ(Moves().size(), 3u);

    // Started at once, then planned: the same move. Planned, then started: a new one.
    selection::MoveTo(app_, sel(), 9, 5, 0, 1, 1);
    // The move to (9, 5) was already started, so planning it adds nothing and the total goes from
    // 3 to 4. Planning and then starting (9, 6) posts two requests, as the start is more than the
    // plan asked for, which makes 6.
    selection::MoveTo(app_, sel(), 9, 5, 0, 0, 1);
    EXPECT_EQ(Moves().size(), 4u);
    selection::MoveTo(app_, sel(), 9, 6, 0, 0, 1);
    selection::MoveTo(app_, sel(), 9, 6, 0, 1, 1);
    EXPECT_EQ(Moves().size(), 6u);

    // Another player's turn, or the army already there: nothing is sent.
    game().CurrentPlayer = 1;
    EXPECT_EQ(selection::MoveTo(app_, sel(), 3, 3, 0, 1, 1), 0);
    game().CurrentPlayer = 0;
    // The army still stands at (2, 2), because the requests above were only posted and nothing has
    // carried them out.
    EXPECT_EQ(selection::MoveTo(app_, sel(), 2, 2, 0, 1, 1), 0);
    EXPECT_EQ(Moves().size(), 6u);
}

TEST_F(MouseRoutingTest, UnpauseMessagesReleasePausedArmiesOnlyWhenTheyRun) {
    Army* a = Own(2, 2);
    Army* b = Own(3, 3);
    Army* theirs = AddArmy(4, 4, 1);
    for (Army* x : {a, b, theirs}) x->flags |= kArmyPaused;
    app_.Rules().SelectArmy(app_, sel(), a->id, 0);
    EXPECT_EQ(Run("unpauseallarmies"), "");
    EXPECT_EQ(selection::UnpauseCurrentArmy(app_, sel()), 1);
    ASSERT_EQ(network_.posted.size(), 2u);
    EXPECT_TRUE(a->flags & kArmyPaused) << "posting changes nothing";
    // Starts at a value that neither message holds, so the checks cannot pass on a leftover.
    int32_t v = -2;
    ASSERT_TRUE(DecodeUnpauseAllArmies(network_.posted[0], &v));
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(DecodeUnpauseArmy(network_.posted[1], &v));
    EXPECT_EQ(v, a->id);
    // Delivers the posted messages by hand, matching each to the handler row of its type. The
    // first releases the armies of player 0, the second army a alone; the army of player 1 stays
    // paused.
    for (const GameMessage& m : network_.posted)
        for (const auto& row : ArmyMessageHandlers())
            if (row.type == m.type()) {
                EXPECT_TRUE(row.handle(game(), m));
            }
    EXPECT_FALSE(a->flags & kArmyPaused);
    EXPECT_FALSE(b->flags & kArmyPaused);
    EXPECT_TRUE(theirs->flags & kArmyPaused);
}

TEST_F(MouseRoutingTest, CombatGroupKeysAssignAndRecallAGroup) {
    Army* a = Own(2, 2);
    Army* b = Own(5, 2);
    Army* c = Own(8, 2);
    // The armies take part in the combat through these slots, which the group keys work with.
    a->combat_slot = 0;
    b->combat_slot = 1;
    c->combat_slot = 2;
    EXPECT_EQ(Run("1003 handlecombatgroupkey"), "");
    // The value 255 means that the army belongs to no group.
    EXPECT_EQ(a->group_digit, 255) << "only on the combat screen";
    sel().view_mode = 3;
    // With Shift held a selection adds to the one before; without it the next army picked replaces
    // the selection, as happens with c below.
    app_.NoteKey(platform::VK_SHIFT, true);
    app_.Rules().SelectArmy(app_, sel(), a->id, 0);
    app_.Rules().SelectArmy(app_, sel(), b->id, 0);
    app_.NoteKey(platform::VK_SHIFT, false);
    EXPECT_EQ(selection::HandleCombatGroupKey(app_, sel(), 1003), 1);
    EXPECT_EQ(a->group_digit, 3);
    EXPECT_EQ(b->group_digit, 3);
    app_.Rules().SelectArmy(app_, sel(), c->id, 0);
    // The thousands choose the action and the last digit the group: 1003 assigned group 3, 2003
    // selects it again. Army c is dropped from the selection and loses its selected flag.
    EXPECT_EQ(selection::HandleCombatGroupKey(app_, sel(), 2003), 1);
    std::vector<int32_t> ids;
    for (const SelectionSlot& s : sel().slots)
        if (s.sprite_id != -1) ids.push_back(s.sprite_id);
    EXPECT_EQ(ids, (std::vector<int32_t>{a->id, b->id}));
    EXPECT_FALSE(c->flags & kArmySelected);
    // Neither 5003 nor 1010 belongs to the ranges of group keys, so both are refused.
    EXPECT_EQ(selection::HandleCombatGroupKey(app_, sel(), 5003), 0);
    EXPECT_EQ(selection::HandleCombatGroupKey(app_, sel(), 1010), 0);
}

// Two own armies picked together, and an enemy beside them.
class OrderModeTest : public MouseRoutingTest {
protected:
    OrderModeTest() {
        a = Own(2, 2);
        b = Own(4, 2);
        enemy = AddArmy(6, 2, 1);
        Unit u;
        enemy->AddUnit(u);
        PickBoth();
    }
    void PickBoth() {
        app_.NoteKey(platform::VK_SHIFT, true);
        app_.Rules().SelectArmy(app_, sel(), a->id, 0);
        app_.Rules().SelectArmy(app_, sel(), b->id, 0);
        app_.NoteKey(platform::VK_SHIFT, false);
    }
    // Clears the pending orders of a and b only; a test that adds an army has to clear that one
    // itself.
    void Forget() {
        for (Army* x : {a, b}) SetPendingOrder(*x, PendingOrder{});
    }
    // "code>target" of an army's pending order, "-" for none.
    static std::string Pending(const Army* x) {
        // Code 0 stands for no pending order, so the target is read only when the code is set.
        const PendingOrder p = GetPendingOrder(*x);
        return p.code == 0 ? "-" : std::to_string(p.code) + ">" + std::to_string(p.target);
    }
    Army* a = nullptr;
    Army* b = nullptr;
    Army* enemy = nullptr;
};

TEST_F(OrderModeTest, AClickInAnAttackModeGivesEachSelectedArmyItsOrderAndAppliesNothing) {
    b->flags |= kArmyShowDetect;  // the all-out attack sends such an army berserk
    const std::string e = std::to_string(enemy->id);
    struct Row {
        int32_t mode;
        std::string a, b;
    };
    // The codes differ by mode and can differ by army: in mode 24 army a gets 2, while b, which
    // carries the detect flag, gets 21.
    const Row rows[] = {
        {11, "48>" + e, "48>" + e}, {23, "48>" + e, "48>" + e}, {13, "21>" + e, "21>" + e},
        {18, "18>" + e, "18>" + e}, {24, "2>" + e, "21>" + e},
    };
    const int32_t before = a->order.code;
    for (const Row& row : rows) {
        // Without this a pending order from the row before could pass for the answer of this one.
        Forget();
        ui_.OrderOnArmy(row.mode, enemy->id);
        EXPECT_EQ(Pending(a), row.a) << "mode " << row.mode;
        EXPECT_EQ(Pending(b), row.b) << "mode " << row.mode;
        EXPECT_EQ(a->order.code, before) << "the order waits for its tick";
        Forget();
        // Army b is one of the player's own, so the click must leave even the other selected army
        // without an order.
        ui_.OrderOnArmy(row.mode, b->id);
        EXPECT_EQ(Pending(a), "-") << "an own army is no target, mode " << row.mode;
    }
}

TEST_F(OrderModeTest, MissileArmiesShootAndTheOthersShieldThem) {
    Unit archer;
    archer.type = 1;
    // The flag belongs to the unit type, so the army c, whose unit has type 1, becomes the only
    // missile army; a and b have units of type 0.
    armies_->unit_types.Get(1)->flags |= kUnitTypeMissile;
    Army* c = AddArmy(8, 2, 0);
    c->AddUnit(archer);
    app_.NoteKey(platform::VK_SHIFT, true);
    app_.Rules().SelectArmy(app_, sel(), c->id, 0);
    app_.NoteKey(platform::VK_SHIFT, false);
    // The answer counts every army that got an order: one that shoots at the enemy and two that
    // shield it, whose target is c and not the enemy.
    EXPECT_EQ(selection::GroupMissileTarget(app_, sel(), enemy->id), 3);
    EXPECT_EQ(Pending(c), "18>" + std::to_string(enemy->id));
    EXPECT_EQ(Pending(a), "7>" + std::to_string(c->id));
    EXPECT_EQ(Pending(b), "7>" + std::to_string(c->id));
    // Without a missile army nobody moves.
    Forget();
    // Forget() does not reach c, so its order is cleared here. Taking the flag off the type then
    // leaves the same three armies selected with no missile army among them.
    SetPendingOrder(*c, PendingOrder{});
    armies_->unit_types.Get(1)->flags &= ~kUnitTypeMissile;
    EXPECT_EQ(selection::GroupMissileTarget(app_, sel(), enemy->id), 0);
    EXPECT_EQ(Pending(a), "-");
}

TEST_F(OrderModeTest, DefendingGuardingAndMovingToACell) {
    // The army clicked on is itself selected and gets an order without a target, hence -1; the
    // other one gets code 7 with the clicked army as its target.
    ui_.DefendOrMove(0, 0, a->id);
    EXPECT_EQ(Pending(a), "19>-1") << "the clicked army parries";
    EXPECT_EQ(Pending(b), "7>" + std::to_string(a->id));
    Forget();
    ui_.DefendOrMove(0, 0, enemy->id);
    EXPECT_EQ(Pending(a), "-") << "an enemy is not defended";
    // Orders to a place carry the packed location as their target instead of an army, and the
    // answer is the number of armies ordered.
    EXPECT_EQ(selection::GuardLocation(app_, sel(), Loc(9, 9)), 2);
    EXPECT_EQ(Pending(b), "11>" + std::to_string(Loc(9, 9)));
    // No clearing comes before this call, so it also shows that a new pending order replaces the
    // one to guard.
    EXPECT_EQ(selection::MoveToCell(app_, sel(), Loc(3, 7)), 2);
    EXPECT_EQ(Pending(a), "8>" + std::to_string(Loc(3, 7)));
}

TEST_F(OrderModeTest, APlainAttackSelectsAnOwnTargetAndAttacksAnEnemy) {
    EXPECT_EQ(selection::AttackTarget(app_, sel(), enemy->id), 2);
    EXPECT_EQ(Pending(a), "2>" + std::to_string(enemy->id));
    Forget();
    Army* c = Own(8, 8);
    // A click on an own army changes the selection instead of giving orders, so it answers 0 and c
    // becomes the current army.
    EXPECT_EQ(selection::AttackTarget(app_, sel(), c->id), 0);
    EXPECT_EQ(selection::CurrentArmyId(app_, sel()), c->id);
    EXPECT_EQ(Pending(a), "-");
}

// The teleport click sends the first slot's own army within ten cells of the point through
// its building's action (on this small round map every cell is within ten); the artifact
// click sends the first other own army within three cells of the clicked one. Asking for the
// pointer posts nothing.
TEST_F(OrderModeTest, TeleportingChoosesTheFirstOwnSlotArmyInReach) {
    // Each row gives the expected sender, or null when nothing may be sent. The same field holds a
    // location for the teleport rows and an army's identifier for the artifact rows.
    struct Row {
        const char* name;
        bool artifacts;
        int32_t a_owner;
        int32_t at;  // the location, or the clicked army
        Army* sender;
    };
    // Too far from both selected armies, at (2, 2) and (4, 2), for the reach of three cells. The
    // enemy at (6, 2) is only two cells from b, so its refusal is due to its owner and not to the
    // distance.
    Army* far_own = Own(12, 8);
    const Row rows[] = {
        {"both own: the first slot", false, 0, Loc(9, 9), a},
        {"the first slot's army is another player's", false, 1, Loc(9, 9), b},
        {"the artifacts go to the clicked army from the other", true, 0, b->id, a},
        {"an enemy takes no artifacts", true, 0, enemy->id, nullptr},
        {"an own army out of reach of the slots", true, 0, far_own->id, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        network_.posted.clear();
        // Every row sets the owner anew, as one of them gives the first slot's army to another
        // player so that the second has to be chosen.
        a->owner = row.a_owner;
        auto call = [&](bool act) {
            return row.artifacts ? selection::TeleportArtifactsTo(app_, sel(), row.at, act)
                                 : selection::TeleportTo(app_, sel(), row.at, act);
        };
        // Asking without acting must give the same answer as acting, since the pointer shape
        // depends on it, but must post nothing.
        EXPECT_EQ(call(false), row.sender ? 1 : 0);
        EXPECT_TRUE(network_.posted.empty());
        EXPECT_EQ(call(true), row.sender ? 1 : 0);
        ASSERT_EQ(network_.posted.size(), row.sender ? 1u : 0u);
        if (!row.sender) continue;
        if (row.artifacts) {
            TeleportArtifactsMessage m;
            ASSERT_TRUE(Decode(network_.posted[0], &m));
            EXPECT_EQ(m.source, row.sender->id);
            EXPECT_EQ(m.destination, row.at);
        } else {
            SpecialBuildingActionMessage m;
            ASSERT_TRUE(Decode(network_.posted[0], &m));
            // The building is named by the identifier of the army that sends the order, and the
            // argument is the location clicked.
            EXPECT_EQ(m.building, row.sender->id);
            EXPECT_EQ(m.argument, row.at);
        }
    }
    a->owner = 0;
}

TEST_F(OrderModeTest, TheHoverShapesOfTheOrderModes) {
    // One mode can show different shapes on the combat screen (view 3) and on the map (view 2):
    // mode 7 over empty ground gives 4 in the first and 3 in the second.
    struct Row {
        int32_t view, mode;
        int32_t over_enemy, over_own, over_nothing;
    };
    const Row rows[] = {
        {3, 11, 1, 2, 2},  {3, 13, 17, 18, 18}, {3, 17, 14, 15, 15}, {3, 18, 11, 12, 12}, {3, 26, 8, 9, 9},
        {3, 7, 6, 5, 4},   {3, 5, 1, 1, 2},     {2, 11, 1, 2, 0},    {2, 26, 1, 2, 0},    {2, 7, 6, 5, 3},
        {2, 27, 43, 43, 46},
    };
    for (const Row& row : rows) {
        sel().view_mode = row.view;
        ASSERT_TRUE(ui_.ChangeOrderMode(row.mode)) << row.mode;
        EXPECT_EQ(ui_.OrderModeHoverShape(0, 100, enemy->id), row.over_enemy) << row.view << "/" << row.mode;
        EXPECT_EQ(ui_.OrderModeHoverShape(0, 100, a->id), row.over_own) << row.view << "/" << row.mode;
        EXPECT_EQ(ui_.OrderModeHoverShape(0, 100, -1), row.over_nothing) << row.view << "/" << row.mode;
        // At y = 400 the point lies on the panel, so the shape is 43 in every mode and view, even
        // though an enemy is passed as the army under the pointer.
        EXPECT_EQ(ui_.OrderModeHoverShape(0, 400, enemy->id), 43) << "the panel shows the pointer";
    }
}

}  // namespace
}  // namespace qorse::testing
