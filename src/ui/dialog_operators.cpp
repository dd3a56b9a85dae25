// The operators that build dialogs: the array, the records and their items, the flags and
// position, the background and dictionary, the hovered and focused items, the button repeat
// and the on-demand repaints.

#include <algorithm>

#include "graphics/graphic_pool.h"
#include "script/operand_pop.h"
#include "ui/interface.h"

namespace qorse {

namespace {

// Lets scripts build and query dialogs. An operator pops its operands, finds the dialog through
// PopDialog, then edits the record directly or calls DialogStack with the slot made from the id.
// Once PopDialog has returned a dialog, StackOf cannot be null, which is why later uses of it go
// untested. A failed pop ends an operator early, with nothing changed and no result pushed. The
// table at the end ties script names to the functions, and DialogOperators hands it out.
constexpr const char* kBadDialog = "bad dialog identifier";
constexpr const char* kNoSuchDialog = "no such dialog";
constexpr const char* kNoDialog = "no dialog";

// Null when the interpreter has no Interface. The stack is a member of it, so the pointer is good
// only as long as the Interface lives.
DialogStack* StackOf(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    return ui ? &ui->dialogs : nullptr;
}

// Pops a dialog id and finds its dialog; raises `error` when there is none.
Dialog* PopDialog(Interpreter& in, const char* error, int32_t* id_out = nullptr) {
    int32_t id;
    // A failed pop returns null without raising `error` on top of it.
    if (!in.PopInt(&id)) return nullptr;
    // Filled in before the lookup, so the caller gets the id even when no dialog has it.
    if (id_out) *id_out = id;
    DialogStack* s = StackOf(in);
    Dialog* d = s ? s->GetDialog(id) : nullptr;
    if (!d) in.RaiseError(error);
    return d;
}

// Pops `n` procedure objects into out (the last the top); false, silently, when one of them
// has tag 0 (its failed pop was reported).
bool PopProcs(Interpreter& in, ScriptObject* out, int n) {
    // Filling from the end keeps the script's order: for n = 3 the top object goes to out[2] and
    // the deepest to out[0].
    for (int i = n - 1; i >= 0; --i) {
        out[i] = in.Pop();
        if (out[i].tag == 0) return false;
    }
    return true;
}

void op_maxdialogs(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    DialogStack* s = StackOf(in);
    if (!s || !s->SetMaxDialogs(n)) in.RaiseError("SetMaxDialogs failed");
}

void op_dialog(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    DialogStack* s = StackOf(in);
    // Without an interface the script gets -1 and no error is raised.
    in.PushInt(s ? s->NewDialog(n) : -1);
}

void op_setmaxitems(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    int32_t id;
    Dialog* d = PopDialog(in, kBadDialog, &id);
    if (!d) return;
    DialogStack& s = *StackOf(in);
    // The focused index may not exist after the resize, so the focus is dropped first, whether or
    // not the resize then succeeds.
    if (s.focus_dialog == DialogStack::SlotOf(id)) s.focus_dialog = s.focus_item = -1;
    if (!d->SetMaxItems(n)) in.RaiseError("setmaxitems failed");
}

void op_cleardialog(Interpreter& in) {
    if (Dialog* d = PopDialog(in, kBadDialog)) d->Clear();
}

void op_dialoginfo(Interpreter& in) {
    ScriptObject procs[4];
    if (!PopProcs(in, procs, 4)) return;
    int32_t background, x, y;
    if (!PopInts(in, background, x, y)) return;
    int32_t id;
    Dialog* d = PopDialog(in, kBadDialog, &id);
    if (!d) return;
    DialogStack& s = *StackOf(in);
    const int32_t slot = DialogStack::SlotOf(id);
    s.SetInfo(slot, background, x, y, procs[0], procs[1], procs[2], procs[3]);
    // A sub-dialog's place follows from its parent, so the x and y just given are overridden: a
    // parent at x 100 with the item at x 20 puts it at 120.
    if (Dialog* parent = s.Slot(d->parent))
        if (const DialogItem* it = parent->Item(d->index_in_parent)) {
            s.SetX(slot, parent->x + it->x);
            s.SetY(slot, parent->y + it->y);
        }
    // A closed dialog, neither on the stack nor inside one that is, needs no repaint.
    if (s.IsDialogOpen(id)) s.redraw_all = 1;
}

void op_additem(Interpreter& in) {
    ScriptObject procs[3];
    if (!PopProcs(in, procs, 3)) return;
    int32_t handle, x, y;
    if (!PopInts(in, handle, x, y)) return;
    int32_t id;
    if (!PopDialog(in, kBadDialog, &id)) {
        // The script expects one result, so -1 is pushed along with the error.
        in.PushInt(-1);
        return;
    }
    const int32_t r = StackOf(in)->AddItem(DialogStack::SlotOf(id), handle, x, y, procs[0], procs[1], procs[2]);
    // Each known failure code has its own message. Other negative codes raise nothing here, but
    // still push -1 below.
    switch (r) {
        case -1: in.RaiseError("additem failed - max exceeded"); break;
        case -2: in.RaiseError("duplicate subdialogs not supported"); break;
        case -3: in.RaiseError("cannot add open dialog as an item"); break;
        case -4: in.RaiseError("duplicate item in same position"); break;
        default: break;
    }
    // The codes are folded into one value: -3 raises its error and pushes -1, while index 4 is
    // pushed as 4.
    in.PushInt(r < 0 ? -1 : r);
}

void op_addblankitem(Interpreter& in) {
    int32_t id;
    if (!PopDialog(in, kNoSuchDialog, &id)) {
        in.PushInt(-1);
        return;
    }
    const int32_t r = StackOf(in)->AddBlankItem(DialogStack::SlotOf(id));
    if (r < 0) in.RaiseError("dialog full");
    // Unlike additem, the result is pushed as it comes, a negative one included.
    in.PushInt(r);
}

void op_setitem(Interpreter& in) {
    ScriptObject procs[3];
    if (!PopProcs(in, procs, 3)) return;
    int32_t index, handle, x, y;
    if (!PopInts(in, index, handle, x, y)) return;
    int32_t id;
    if (!PopDialog(in, kBadDialog, &id)) return;
    // One message covers all the reasons SetItem can refuse.
    if (!StackOf(in)->SetItem(DialogStack::SlotOf(id), index, handle, x, y, procs[0], procs[1], procs[2]))
        in.RaiseError("setitem failed");
}

void op_getitem(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    Dialog* d = PopDialog(in, kBadDialog);
    if (!d) return;
    const DialogItem* it = d->Item(index);
    if (!it) {
        in.RaiseError("no such element");
        return;
    }
    // Six results are left on the stack, the handle deepest and the right-click procedure on top.
    in.PushInt(it->handle);
    in.PushInt(it->x);
    in.PushInt(it->y);
    in.Push(it->hover);
    in.Push(it->click);
    in.Push(it->right_click);
}

void op_setitemposition(Interpreter& in) {
    int32_t index, x, y;
    if (!PopInts(in, index, x, y)) return;
    Dialog* d = PopDialog(in, kNoSuchDialog);
    if (!d) return;
    DialogItem* it = d->Item(index);
    if (!it) {
        in.RaiseError("no such element");
        return;
    }
    // Just the stored offsets change: no repaint is asked for here, and a dialog held by this item
    // keeps its own position until it is moved, as OpenRecord does at the next opening.
    it->x = x;
    it->y = y;
}

// One body serves the five flag operators. As template arguments the masks give each its own plain
// function, which the table can point to.
template <uint32_t kSet, uint32_t kClear>
void op_flags(Interpreter& in) {
    // Bits are cleared before others are set, and bits in neither mask stay: opaque on a modeless,
    // translucent dialog leaves it modeless. Transparent does not clear translucent, so both can
    // be set.
    if (Dialog* d = PopDialog(in, kNoDialog)) d->flags = (d->flags & ~kClear) | kSet;
}

void op_dialogposition(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    int32_t id;
    if (PopDialog(in, kNoDialog, &id)) StackOf(in)->SetPosition(DialogStack::SlotOf(id), x, y);
}

void op_setdialogbackground(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    Dialog* d = PopDialog(in, kNoSuchDialog);
    if (!d) return;
    d->background = handle;
    // Asked for without checking whether the dialog is open.
    StackOf(in)->redraw_all = 1;
}

void op_getdialogbackground(Interpreter& in) {
    if (Dialog* d = PopDialog(in, kNoSuchDialog)) in.PushInt(d->background);
}

void op_setdialogdict(Interpreter& in) {
    const ScriptObject o = in.Pop();
    if (o.is_null()) return;  // the id stays where it is
    // Whatever object was popped is stored; only null is sorted out, before the id is touched.
    if (Dialog* d = PopDialog(in, kNoSuchDialog)) d->dict = o;
}

void op_getdialogdict(Interpreter& in) {
    if (Dialog* d = PopDialog(in, kNoSuchDialog)) in.Push(d->dict);
}

void op_currentdialog(Interpreter& in) {
    DialogStack* s = StackOf(in);
    // This is an id, which the script can hand to the other operators, or -1 when no item is under
    // the pointer.
    in.PushInt(s ? s->hovered_dialog : -1);
}

void op_currentdialogitem(Interpreter& in) {
    DialogStack* s = StackOf(in);
    in.PushInt(s ? s->hovered_item : -1);
}

void op_getfocus(Interpreter& in) {
    int32_t id;
    if (!PopDialog(in, kBadDialog, &id)) return;
    const DialogStack& s = *StackOf(in);
    // The focus is kept by slot, so the id is converted first. A focus in another dialog gives -1,
    // the same as no focus.
    in.PushInt(s.focus_dialog == DialogStack::SlotOf(id) ? s.focus_item : -1);
}

void op_setbuttonrepeat(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    Dialog* d = PopDialog(in, kNoSuchDialog);
    if (!d) return;
    const DialogItem* it = d->Item(index);
    if (!it) {
        in.RaiseError("setbuttonrepeat-no such element");
        return;
    }
    GraphicPool* pool = StackOf(in)->pool();
    Button* b = pool ? pool->GetButton(it->handle) : nullptr;
    if (!b) {
        in.RaiseError("setbuttonrepeat-no such button");
        return;
    }
    // The flag belongs to the button in the pool, not to the item, so other items with the same
    // handle repeat too.
    b->flags |= kButtonRepeatBit;
}

void op_setbuttonrepeatintervals(Interpreter& in) {
    int32_t delay, interval;
    if (!PopInts(in, delay, interval)) return;
    if (DialogStack* s = StackOf(in)) {
        // Out-of-range values are pulled in without an error: a delay of 5 becomes 10 and 100
        // becomes 40; an interval of -3 becomes 0. A running repeat keeps its current
        // repeat_threshold, which takes the new delay at the next press or StopRepeat.
        s->repeat_delay = std::clamp(delay, 10, 40);
        s->repeat_interval = std::clamp(interval, 0, 10);
    }
}

void op_refreshitem(Interpreter& in) {
    int32_t id, index;
    if (!PopInts(in, id, index)) return;
    // The id goes on unchecked, so this operator raises no error of its own for a bad one.
    if (DialogStack* s = StackOf(in)) s->RefreshItem(id, index);
}

void op_refreshdialog(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    if (DialogStack* s = StackOf(in)) s->RefreshDialog(id);
}

// An operator is reachable under the name given here, so a new one needs an entry as well as a
// function.
constexpr OperatorEntry kDialogOperators[] = {
    {"maxdialogs", op_maxdialogs},
    {"dialog", op_dialog},
    {"setmaxitems", op_setmaxitems},
    {"cleardialog", op_cleardialog},
    {"dialoginfo", op_dialoginfo},
    {"additem", op_additem},
    {"addblankitem", op_addblankitem},
    {"setitem", op_setitem},
    {"getitem", op_getitem},
    {"setitemposition", op_setitemposition},
    {"modeless", op_flags<kDialogModeless, 0>},
    {"modal", op_flags<0, kDialogModeless>},
    {"transparent", op_flags<kDialogTransparent, 0>},
    {"translucent", op_flags<kDialogTranslucent, 0>},
    {"opaque", op_flags<0, kDialogTransparent | kDialogTranslucent>},
    {"dialogposition", op_dialogposition},
    {"setdialogbackground", op_setdialogbackground},
    {"getdialogbackground", op_getdialogbackground},
    {"setdialogdict", op_setdialogdict},
    {"getdialogdict", op_getdialogdict},
    {"currentdialog", op_currentdialog},
    {"currentdialogitem", op_currentdialogitem},
    {"getfocus", op_getfocus},
    {"setbuttonrepeat", op_setbuttonrepeat},
    {"setbuttonrepeatintervals", op_setbuttonrepeatintervals},
    {"refreshitem", op_refreshitem},
    {"refreshdialog", op_refreshdialog},
};

}  // namespace

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const OperatorEntry> DialogOperators() { return kDialogOperators; }

}  // namespace qorse
