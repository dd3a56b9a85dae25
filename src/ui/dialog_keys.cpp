// Keys for the open dialogs: the Esc and Enter characters run the top dialog's procedures,
// the focused item is asked next, and a modal dialog swallows what is left while a modeless
// one passes it down the stack.

#include <algorithm>

#include "graphics/graphic_pool.h"
#include "ui/dialog_stack.h"
#include "ui/edit_box.h"

namespace qorse {

namespace {

constexpr uint32_t kEscCharacter = 27;
constexpr uint32_t kEnterCharacter = 13;

}  // namespace

bool DialogStack::EditBoxKey(int32_t slot, int32_t index, uint32_t code, bool is_character) {
    GraphicPool* p = pool();
    Interpreter* in = interpreter();
    const DialogItem* it = Slot(slot) ? Slot(slot)->Item(index) : nullptr;
    EditBox* box = p && it ? p->GetEditBox(it->handle) : nullptr;
    if (!box || !in || !box->OnKey(*in, *p, edit_saved_text, code, is_character)) return false;
    if (box->editing_ended) focus_dialog = focus_item = -1;
    RedrawItemNow(slot, index, true);
    return true;
}

bool DialogStack::HandleKey(uint32_t code, bool is_character) {
    if (stack_.empty()) return false;
    // The focused item is the one of the moment the key arrived.
    const int32_t focused_dialog = focus_dialog, focused_item = focus_item;
    int32_t slot = stack_.back();
    for (int guard = 0; guard <= kMaxDialogNesting * 64; ++guard) {
        Dialog* d = Slot(slot);
        if (!d) return false;
        Interpreter* in = interpreter();
        if (is_character && code == kEscCharacter && Runnable(in, d->esc_proc)) {
            RunProc(d->esc_proc);
            return true;
        }
        if (is_character && code == kEnterCharacter && Runnable(in, d->enter_proc)) {
            RunProc(d->enter_proc);
            return true;
        }
        // A focused item is asked and only an edit box takes keys: any other item declines,
        // and the key goes on.
        if (focused_dialog >= 0 && Slot(focused_dialog) && Slot(focused_dialog)->Item(focused_item))
            return EditBoxKey(focused_dialog, focused_item, code, is_character);
        if (d->modal()) return true;
        const auto at = std::find(stack_.begin(), stack_.end(), slot);
        if (at == stack_.end() || at == stack_.begin()) return false;
        slot = *(at - 1);
    }
    return false;
}

}  // namespace qorse
