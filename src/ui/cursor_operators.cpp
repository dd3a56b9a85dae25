// The script's hold on the pointer: its kel and shape, hiding, the drag box's minimum size,
// the system's wait cursor, warping the pointer and a step of map scrolling.

#include <string>

#include "app/app.h"
#include "platform/clock.h"
#include "script/operand_pop.h"
#include "ui/cursor_manager.h"
#include "ui/interface.h"

namespace qorse {

namespace {

// The name is copied into a std::string because LoadCursorKel takes a null-terminated C string.
// The script gets that call's result, or 0 when there is no interface; if the pop fails, nothing
// is pushed.
void op_loadcursorkel(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    const std::string text(in.StringText(name));
    Interface* ui = InterfaceOf(in);
    in.PushInt(ui ? ui->cursor.LoadCursorKel(text.c_str()) : 0);
}

void op_setcursortype(Interpreter& in) {
    int32_t type;
    if (!in.PopInt(&type)) return;
    if (Interface* ui = InterfaceOf(in)) ui->cursor.SetCursorType(type);
}

void op_showcursor(Interpreter& in) {
    if (Interface* ui = InterfaceOf(in)) ui->cursor.SetHidden(false);
}

void op_hidecursor(Interpreter& in) {
    if (Interface* ui = InterfaceOf(in)) ui->cursor.SetHidden(true);
}

// width height ->
void op_setminimumdragbox(Interpreter& in) {
    int32_t w, h;
    if (!PopInts(in, w, h)) return;
    if (Interface* ui = InterfaceOf(in)) {
        ui->cursor.min_box_width = w;
        ui->cursor.min_box_height = h;
    }
}

// Without an interface this answers 16 and 16, the defaults of CursorManager. Width is pushed
// before height, the order op_setminimumdragbox takes them in.
void op_getminimumdragbox(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    in.PushInt(ui ? ui->cursor.min_box_width : 16);
    in.PushInt(ui ? ui->cursor.min_box_height : 16);
}

// Nonzero saves the cursor state and shows the wait cursor, zero puts the saved state back. A zero
// with nothing held does nothing.
void op_setwindowswaitcursorstate(Interpreter& in) {
    int32_t on;
    if (!in.PopInt(&on)) return;
    Interface* ui = InterfaceOf(in);
    if (!ui) return;
    CursorManager& c = ui->cursor;
    if (on) {
        // The slot holds one state, so only the first call fills it. After on, on, off the cursor
        // from before the first call returns; saving again on the second call would store the wait
        // cursor itself.
        if (!c.wait_state_held) {
            c.wait_state = c.SaveState();
            c.wait_state_held = true;
        }
        c.SetWaitCursor();
    } else if (c.wait_state_held) {
        c.RestoreState(c.wait_state);
        c.wait_state_held = false;
    }
}

void op_windowswaitcursorsleep(Interpreter& in) {
    int32_t ms;
    if (!in.PopInt(&ms)) return;
    // Both ends are accepted: 0 and 30000 pass, while -1 and 30001 raise the error before the
    // cursor is touched.
    if (ms < 0 || ms > 30000) {
        in.RaiseError("0 to 30000 only");
        return;
    }
    Interface* ui = InterfaceOf(in);
    // The state is kept in a local, not in the shared wait_state slot, so a sleep inside a held
    // wait state leaves that slot intact. The sleep takes place even without an interface.
    const CursorManager::State saved = ui ? ui->cursor.SaveState() : CursorManager::State{};
    if (ui) ui->cursor.SetWaitCursor();
    platform::Sleep(ms);
    if (ui) ui->cursor.RestoreState(saved);
}

void op_repositionmouse(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    if (Interface* ui = InterfaceOf(in)) ui->cursor.WarpMouse(x, y, false);
}

void op_scrollmap(Interpreter& in) {
    int32_t direction;
    if (!in.PopInt(&direction)) return;
    App* app = HostOf(in);
    DisplayService* display = app ? app->services.display : nullptr;
    // A request that arrives while the map view is still scrolling is dropped, its operand already
    // popped.
    if (!app || (display && display->MapViewScrolling())) return;
    app->SetScrollDirection(direction);
    // The direction is read back from the app rather than taken from the operand, and only 0 to 7
    // start a scroll. Without a display the direction is set and nothing else happens.
    if (display && app->AutoScrollDirection >= 0 && app->AutoScrollDirection <= 7) display->AutoScrollMapView();
    if (display) display->SetScrollRequest(-1);
}

constexpr OperatorEntry kCursorOperators[] = {
    {"loadcursorkel", op_loadcursorkel},
    {"setcursortype", op_setcursortype},
    {"showcursor", op_showcursor},
    {"hidecursor", op_hidecursor},
    {"setminimumdragbox", op_setminimumdragbox},
    {"getminimumdragbox", op_getminimumdragbox},
    {"setwindowswaitcursorstate", op_setwindowswaitcursorstate},
    {"windowswaitcursorsleep", op_windowswaitcursorsleep},
    {"repositionmouse", op_repositionmouse},
    {"scrollmap", op_scrollmap},
};

}  // namespace

std::span<const OperatorEntry> CursorOperators() { return kCursorOperators; }

}  // namespace qorse
