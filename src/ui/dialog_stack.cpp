// The stack of open dialogs: open, close, raise, the queries over it, the enumeration, the
// close-popups procedure, the time-out and the screen-mode switch's close of them all.

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "graphics/graphic_pool.h"
#include "platform/debug_output.h"
#include "ui/dialog_stack.h"
#include "ui/edit_box.h"

namespace qorse {

// Keeps the open top-level dialogs as slots in stack_, the back being the top; sub-dialogs open
// and close with their parent and get no entry of their own. Opening pushes the slot before any
// procedure runs, and closing removes it first, so scripts already see the new state. Because
// those scripts may open, close or free dialogs, the walks look slots up again instead of trusting
// a pointer. Runnable tells a procedure with a body from an empty one, which lets the routing code
// treat an empty one as absent.
bool DialogStack::Runnable(Interpreter* in, ScriptObject proc) {
    if (!in || !proc.is_proc()) return false;
    const ArrayRec* rec = in->GetArray(proc);
    return rec && rec->size() > 0;
}

void DialogStack::RunProc(ScriptObject proc) {
    // Without an interpreter the call does nothing.
    if (Interpreter* in = interpreter()) in->ExecuteChecked(proc, 0);
}

void DialogStack::StopRepeat() {
    repeat.active = 0;
    repeat_counter = 0;
    // Back to the full first delay, so the next press does not inherit a shorter wait.
    repeat_threshold = repeat_delay;
    repeating_handle = -1;
}

bool DialogStack::OnStack(int32_t slot) const {
    // Finds top-level dialogs alone; for an open sub-dialog use IsDialogOpen.
    return std::find(stack_.begin(), stack_.end(), slot) != stack_.end();
}

bool DialogStack::IsSubDialogOfOpen(int32_t id) const {
    for (int32_t s : stack_)
        if (ContainsDialog(s, id)) return true;
    return false;
}

// Asks the reverse of IsSubDialogOfOpen: whether this dialog holds one that is on the stack.
bool DialogStack::ContainsOpenDialog(int32_t id) const {
    const int32_t slot = SlotOf(id);
    for (int32_t s : stack_)
        if (ContainsDialog(slot, IdOf(s))) return true;
    return false;
}

bool DialogStack::IsDialogOpen(int32_t id) const {
    const int32_t slot = SlotOf(id);
    // The range tests must come first, since they guard the index into dialogs_.
    if (slot < 0 || slot >= used_count_ || !dialogs_[static_cast<size_t>(slot)]->allocated()) return false;
    return OnStack(slot) || IsSubDialogOfOpen(id);
}

// ---------------------------------------------------------------- opening

void DialogStack::OpenSub(int32_t slot, int depth) {
    Dialog* d = Slot(slot);
    if (!d || depth > kMaxDialogNesting) return;
    // The parent's open procedure runs before its sub-dialogs are opened; closing goes the other
    // way round.
    RunProc(d->open_proc);
    // Walked by index, looking the dialog up again after each step that ran a script.
    for (int32_t i = 0; (d = Slot(slot)) && i < d->item_count; ++i) {
        const DialogItem it = d->items[static_cast<size_t>(i)];
        if (const GraphicPool* p = pool(); p && p->GetEditBox(it.handle)) {
            // Inside a sub-dialog an edit box at any index may take the focus if nobody has it.
            // With a button, an edit box and a sub-dialog in a top-level dialog, the box at index
            // 1 is passed over and the first one in the sub-dialog gets it.
            if (focus_dialog < 0) {
                focus_dialog = slot;
                focus_item = i;
                SetEditFocus(slot, i, true);
            } else {
                SetEditFocus(slot, i, false);
            }
        } else if (IsDialogId(it.handle)) {
            // The sub-dialog is placed before it opens, because its own children are placed from
            // its position: a parent at 100, 50 with the item at 20, 10 gives 120, 60.
            MoveTo(SlotOf(it.handle), d->x + it.x, d->y + it.y, 0);
            OpenSub(SlotOf(it.handle), depth + 1);
        }
    }
    // Taken last, after the procedures and moves above have settled the bounds.
    if (Display* disp = display()) AddToList(disp->ExtraList(), GetBounds(slot));
}

void DialogStack::OpenRecord(int32_t slot) {
    // A newly opened dialog starts with no focus, which lets the first suitable edit box claim it.
    focus_dialog = focus_item = -1;
    Dialog* d = Slot(slot);
    if (!d) return;
    RunProc(d->open_proc);
    for (int32_t i = 0; (d = Slot(slot)) && i < d->item_count; ++i) {
        const DialogItem it = d->items[static_cast<size_t>(i)];
        if (const GraphicPool* p = pool(); p && p->GetEditBox(it.handle)) {
            // A top-level dialog gives the first focus only to its first item.
            if (i == 0 && focus_dialog < 0) {
                focus_dialog = slot;
                focus_item = 0;
                SetEditFocus(slot, 0, true);
            } else {
                SetEditFocus(slot, i, false);
            }
        } else if (IsDialogId(it.handle)) {
            MoveTo(SlotOf(it.handle), d->x + it.x, d->y + it.y, 0);
            OpenSub(SlotOf(it.handle), 1);
        }
    }
    redraw_all = 1;
}

int DialogStack::OpenDialog(int32_t id) {
    char text[100];
    if (!GetDialog(id)) {
        std::snprintf(text, sizeof text, "GetDialog(%d) returned NULL", id);
        platform::DebugOutput(text);
        return 0;
    }
    const int32_t slot = SlotOf(id);
    if (OnStack(slot)) {
        std::snprintf(text, sizeof text, "dialog_id %d already open", id);
        platform::DebugOutput(text);
        return 0;
    }
    // Pushed before the open procedure runs, so that procedure finds its dialog open and can even
    // close it; the result is still 1 then.
    stack_.push_back(slot);
    OpenRecord(slot);
    if (tooltip) tooltip->StopTooltip();
    return 1;
}

// ---------------------------------------------------------------- closing

void DialogStack::RemoveFromStack(int32_t slot) {
    // The others keep their order, and a slot that is not there changes nothing.
    stack_.erase(std::remove(stack_.begin(), stack_.end(), slot), stack_.end());
}

// Leaves stack_ alone: the callers take the slot off before they come here.
void DialogStack::CloseRecord(int32_t slot, int depth) {
    if (depth > kMaxDialogNesting) return;
    redraw_all = 1;
    focus_dialog = focus_item = -1;
    if (Display* disp = display()) {
        // The bounds are noted before any close procedure can move or free the dialog.
        AddToList(disp->ExtraList(), GetBounds(slot));
        disp->SpriteCoverList().Empty();
    }
    for (int32_t i = 0;; ++i) {
        // Looked up on each turn, since a sub-dialog's close procedure may have freed this dialog
        // or changed its items.
        Dialog* d = Slot(slot);
        if (!d || i >= d->item_count) break;
        const int32_t h = d->items[static_cast<size_t>(i)].handle;
        if (IsDialogId(h)) CloseRecord(SlotOf(h), depth + 1);
    }
    // Runs after the sub-dialogs have closed, and not at all if one of their procedures freed this
    // dialog.
    if (Dialog* d = Slot(slot)) RunProc(d->close_proc);
}

void DialogStack::RunActivate() {
    if (stack_.empty()) return;
    Dialog* top = Slot(stack_.back());
    // The top is whatever the close procedures left there, which may be a dialog they have just
    // opened.
    if (top && top->activate_proc.is_proc()) RunProc(top->activate_proc);
}

int DialogStack::CloseDialog(int32_t id) {
    // Reset even when the id turns out not to be open.
    if (app_) app_->DialogTimeout = 0;
    const int32_t slot = SlotOf(id);
    if (!GetDialog(id) || !OnStack(slot)) return 0;
    // Off the stack first, so a close procedure that closes its own dialog again gets 0 instead of
    // recursing.
    RemoveFromStack(slot);
    if (repeat.dialog == slot) StopRepeat();
    CloseRecord(slot, 0);
    RunActivate();
    if (tooltip) tooltip->StopTooltip();
    return 1;
}

void DialogStack::CloseAll() {
    // Each close may run procedures that open others; the bound keeps such a pair of
    // dialogs from holding the switch for ever.
    for (int guard = 0; !stack_.empty() && guard < 4096; ++guard) {
        const int32_t slot = stack_.back();
        // Dialogs opened by a close procedure land on the stack and are taken by a later turn. No
        // activate procedure runs in between, unlike in CloseDialog.
        stack_.pop_back();
        if (repeat.dialog == slot) StopRepeat();
        CloseRecord(slot, 0);
    }
}

// ---------------------------------------------------------------- focus

void DialogStack::SetEditFocus(int32_t slot, int32_t index, bool on) {
    // Only an edit box with a text shows the focus.
    GraphicPool* p = pool();
    Interpreter* in = interpreter();
    const DialogItem* it = Slot(slot) ? Slot(slot)->Item(index) : nullptr;
    // A missing pool, item or interpreter all end in a null box, so one test below covers them.
    // The focus fields are left to the callers.
    EditBox* box = p && it && in ? p->GetEditBox(it->handle) : nullptr;
    if (!box || !box->Text(*in)) return;
    box->SetFocus(*in, edit_saved_text, on);
    RedrawItemNow(slot, index, true);
}

int DialogStack::SetFocus(int32_t id, int32_t index) {
    const int32_t slot = SlotOf(id);
    Dialog* d = GetDialog(id);
    if (!d || !OnStack(slot)) return 0;
    // Giving focus also raises the dialog to the top. A sub-dialog is not on the stack and has
    // already been refused with 0.
    if (stack_.back() != slot) {
        RemoveFromStack(slot);
        stack_.push_back(slot);
    }
    // An index without an item clears the focus but still counts as success, as the dialog has
    // been raised.
    if (!d->Item(index)) {
        focus_dialog = focus_item = -1;
        return 1;
    }
    focus_dialog = slot;
    focus_item = index;
    SetEditFocus(slot, index, true);
    return 1;
}

void DialogStack::CancelFocus() {
    // The box is told first, while the two fields still say which one it is.
    if (focus_dialog >= 0) SetEditFocus(focus_dialog, focus_item, false);
    focus_dialog = focus_item = -1;
}

// ---------------------------------------------------------------- walks and timers

void DialogStack::EnumOpenDialogs(ScriptObject proc) {
    Interpreter* in = interpreter();
    if (!in || stack_.empty()) return;
    int32_t slot = stack_.back();
    while (slot >= 0) {
        // Ids are passed from the top down: slots 2, 5, 7 give those of 7, 5 and 2. If the call
        // for 7 closes 5, the next is 2; if it closes 7 itself, the walk ends.
        in->PushInt(IdOf(slot));
        in->Execute(proc);
        if (in->LoopShouldEnd()) return;
        // The next dialog is the one below this one now, after the procedure ran; a dialog
        // that left the stack meanwhile has none.
        const auto at = std::find(stack_.begin(), stack_.end(), slot);
        if (at == stack_.end() || at == stack_.begin()) return;
        slot = *(at - 1);
    }
}

void DialogStack::ClosePopups() {
    Interpreter* in = interpreter();
    // Nothing is closed here directly; what closes is up to the script's procedure, and a null one
    // means nothing happens.
    if (in && !close_popups_proc.is_null()) in->Execute(close_popups_proc);
}

}  // namespace qorse
