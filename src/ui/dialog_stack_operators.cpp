// The operators of the open-dialog stack: open, close, raise and focus, the queries, the
// enumeration, the activate and close-popups procedures, the time-out and the modal loop.

#include "app/app.h"
#include "platform/clock.h"
#include "script/operand_pop.h"
#include "ui/interface.h"

namespace qorse {

namespace {

DialogStack* StackOf(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    return ui ? &ui->dialogs : nullptr;
}

void op_opendialog(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    DialogStack* s = StackOf(in);
    if (s && s->ContainsOpenDialog(id)) in.RaiseError("cannot open dialog with subdialog that are open as dialogs");
    else if (s && s->IsSubDialogOfOpen(id)) in.RaiseError("cannot open subdialog as dialog");
    else if (!s || !s->OpenDialog(id)) in.RaiseError("cannot open dialog");
}

void op_closedialog(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    DialogStack* s = StackOf(in);
    if (!s || !s->CloseDialog(id)) in.RaiseError("CloseDialog failed");
}

void op_topdialog(Interpreter& in) {
    DialogStack* s = StackOf(in);
    in.PushInt(s ? s->GetActiveDialogId() : -1);
}

void op_dialogisopen(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    DialogStack* s = StackOf(in);
    in.PushBool(s && s->IsDialogOpen(id));
}

void op_enumopendialogs(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (DialogStack* s = StackOf(in)) s->EnumOpenDialogs(proc);
}

void op_setfocus(Interpreter& in) {
    int32_t id, index;
    if (!PopInts(in, id, index)) return;
    DialogStack* s = StackOf(in);
    if (!s || !s->SetFocus(id, index)) in.RaiseError("SetFocus failed");
}

void op_cancelfocus(Interpreter& in) {
    if (DialogStack* s = StackOf(in)) s->CancelFocus();
}

void op_setactivateprocedure(Interpreter& in) {
    if (in.Count() == 0) {
        in.Pop();  // reports the underflow
        return;
    }
    if (!in.Peek().is_proc()) {
        // Nothing is stored and the id stays below the refused operand's place.
        in.Pop();
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    const ScriptObject proc = in.Pop();
    int32_t id;
    if (!in.PopInt(&id)) return;
    DialogStack* s = StackOf(in);
    Dialog* d = s ? s->GetDialog(id) : nullptr;
    if (!d) {
        in.RaiseError("no dialog");
        return;
    }
    d->activate_proc = proc;
}

void op_dialogtimeout(Interpreter& in) {
    int32_t ms;
    if (!in.PopInt(&ms)) return;
    App* app = HostOf(in);
    if (!app) return;
    if (ms < 1) {
        app->DialogTimeout = 0;
        return;
    }
    // 0 means no time-out, so a deadline that lands on it moves on by a millisecond.
    const uint32_t at = platform::TickCount() + static_cast<uint32_t>(ms);
    app->DialogTimeout = at != 0 ? at : 1;
}

void op_setclosepopupsproc(Interpreter& in) {
    // An empty stack reports its underflow and stores the null that the pop gives.
    const ScriptObject proc = in.Pop();
    if (DialogStack* s = StackOf(in)) s->close_popups_proc = proc;
}

void op_getclosepopupsproc(Interpreter& in) {
    DialogStack* s = StackOf(in);
    in.Push(s ? s->close_popups_proc : ScriptObject{});
}

void op_modalloop(Interpreter& in) {
    App* app = HostOf(in);
    DialogStack* s = StackOf(in);
    if (!app || !s) return;
    // The whole screen with the new dialog reaches the window at once: the frames after it
    // copy only what changed.
    app->Redraw(true, false);
    s->RunModalLoop();
}

constexpr OperatorEntry kDialogStackOperators[] = {
    {"opendialog", op_opendialog},
    {"closedialog", op_closedialog},
    {"topdialog", op_topdialog},
    {"dialogisopen?", op_dialogisopen},
    {"enumopendialogs", op_enumopendialogs},
    {"setfocus", op_setfocus},
    {"cancelfocus", op_cancelfocus},
    {"setactivateprocedure", op_setactivateprocedure},
    {"dialogtimeout", op_dialogtimeout},
    {"setclosepopupsproc", op_setclosepopupsproc},
    {"getclosepopupsproc", op_getclosepopupsproc},
    {"modalloop", op_modalloop},
};

}  // namespace

std::span<const OperatorEntry> DialogStackOperators() { return kDialogStackOperators; }

}  // namespace qorse
