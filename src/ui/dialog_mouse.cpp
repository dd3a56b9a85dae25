// Mouse messages for the open dialogs: the hit item of the top dialog takes the message (the
// item added last lies on top); a modal dialog swallows what hits none of its items, a
// modeless one passes it down the stack unless its background is opaque under the pointer.
// Buttons press, release and repeat here.

#include <algorithm>

#include "app/app.h"
#include "graphics/graphic_pool.h"
#include "platform/window.h"
#include "ui/container.h"
#include "ui/dialog_stack.h"
#include "ui/selection_box.h"
#include "ui/slider.h"

namespace qorse {

// Routes each mouse message from the top of the stack downwards. RouteMouse looks for the hit
// item, updates hover, tooltip and focus, then calls ItemMouse, which passes the message to the
// control or runs the item's procedures. When the item is itself a dialog, ItemMouse calls
// RouteMouse again one level deeper, so the two recurse up to kMaxDialogNesting. Procedures may
// change or free dialogs on the way, so work after them goes by slot and index or by copies.
// FindDropTarget walks the same stack in the same order, but asks containers for a drop spot
// instead.
bool DialogStack::HandleMouse(uint32_t message, int32_t x, int32_t y) {
    if (stack_.empty()) return false;
    return RouteMouse(stack_.back(), message, x, y, 0) != 0;
}

void DialogStack::ReleaseItemsNotUnder(int32_t slot, int32_t x, int32_t y, int depth) {
    Dialog* d = Slot(slot);
    GraphicPool* p = pool();
    // The depth limit also ends the walk if dialogs hold each other in a circle.
    if (!d || !p || depth > kMaxDialogNesting) return;
    for (int32_t i = 0; i < d->item_count; ++i) {
        const DialogItem& it = d->items[static_cast<size_t>(i)];
        // Sub-dialogs are entered without a hit test, so a control inside one is let go even when
        // the pointer has left the whole sub-dialog.
        if (IsDialogId(it.handle)) {
            ReleaseItemsNotUnder(SlotOf(it.handle), x, y, depth + 1);
            continue;
        }
        if (ItemHit(it, x, y, d->x, d->y)) continue;
        // This changes state without asking for a repaint.
        if (Button* b = p->GetButton(it.handle)) b->flags &= ~kButtonPressedBit;
        else if (Slider* s = p->GetSlider(it.handle)) s->dragged = -1;
        else if (SelectionBox* sb = p->GetSelectionBox(it.handle)) sb->button_held = 0;
    }
}

// Returns 1 when the message is used up and 0 when it fell through the bottom of the stack or the
// slot holds no dialog.
int DialogStack::RouteMouse(int32_t slot, uint32_t message, int32_t x, int32_t y, int depth) {
    while (depth <= kMaxDialogNesting) {
        // Cleared on each pass, so a message that hits no item leaves both at -1. For nested
        // dialogs the innermost hit is written last and stays.
        hovered_dialog = hovered_item = -1;
        Dialog* d = Slot(slot);
        if (!d) return 0;
        ReleaseItemsNotUnder(slot, x, y, depth);
        const auto below = std::find(stack_.begin(), stack_.end(), slot);
        // Dialogs lower on the stack get no message while this one takes it, so their held
        // controls are released here. A sub-dialog is not on the stack itself; then below is the
        // end and the loop does nothing.
        for (auto s = stack_.begin(); s != below && below != stack_.end(); ++s)
            ReleaseItemsNotUnder(*s, x, y, 0);

        for (int32_t i = d->item_count - 1; i >= 0; --i) {
            const DialogItem& it = d->items[static_cast<size_t>(i)];
            if (!ItemHit(it, x, y, d->x, d->y)) continue;
            // hovered_dialog and tooltip_dialog hold dialog ids, while focus_dialog holds a slot;
            // the two must not be compared directly.
            const int32_t id = IdOf(slot);
            hovered_dialog = id;
            hovered_item = i;
            // The hover procedure runs when the pointer comes onto a different item, not for each
            // move within the same one.
            if (tooltip_dialog != id || tooltip_item != i) {
                if (tooltip) tooltip->ResetTooltip();
                if (Runnable(interpreter(), it.hover)) RunProc(it.hover);
                tooltip_dialog = id;
                tooltip_item = i;
                // The hover procedure may have changed or freed the dialog.
                d = Slot(slot);
                if (!d || !d->Item(i)) return 1;
            }
            if (message != platform::kMessageMouseMove &&
                (focus_dialog != slot || focus_item != i)) {
                // The old edit box gives up the focus before the new one takes it, because both
                // work with the one edit_saved_text.
                if (focus_dialog >= 0) SetEditFocus(focus_dialog, focus_item, false);
                focus_dialog = slot;
                focus_item = i;
                SetEditFocus(slot, i, true);
            }
            // The result is dropped: a hit item uses up the message even when ItemMouse gives 0,
            // as for a container without a host.
            ItemMouse(slot, i, message, x, y, depth);
            return 1;
        }
        if (repeat.active) repeat.active = 0;
        if (BackgroundOpaque(*d, x, y)) return 1;
        if (d->modal()) return 1;
        // A modeless dialog passes the message to the dialog below it on the stack.
        const auto at = std::find(stack_.begin(), stack_.end(), slot);
        // A sub-dialog slot is not found here and ends with 0; the search does not go on below its
        // parent, since the parent's item was hit.
        if (at == stack_.end() || at == stack_.begin()) return 0;
        // The back of the vector is the top, so with slots 2, 5, 7 a message that falls through 7
        // goes to 5.
        slot = *(at - 1);
        depth = 0;
    }
    return 1;
}

int DialogStack::ItemMouse(int32_t slot, int32_t index, uint32_t message, int32_t x, int32_t y, int depth) {
    Dialog* d = Slot(slot);
    if (!d || !d->Item(index)) return 1;
    // A copy, because the procedures run below may free the dialog while its item is still being
    // used.
    const DialogItem item = d->items[static_cast<size_t>(index)];
    if (IsDialogId(item.handle)) return RouteMouse(SlotOf(item.handle), message, x, y, depth + 1);
    GraphicPool* p = pool();
    if (!p) return 1;
    if (Slider* s = p->GetSlider(item.handle)) {
        const int result = s->OnMouse(*p, interpreter(), message, x, y);
        RedrawItemNow(slot, index, false);
        return result;
    }
    if (Container* c = p->GetContainer(item.handle)) {
        ContainerHost* host = container_host();
        return host ? c->OnMouse(*p, *host, interpreter(), message, x, y) : 0;
    }
    // No return here: a selection box goes on to the switch, so its item's click procedures run as
    // well.
    if (SelectionBox* sb = p->GetSelectionBox(item.handle)) sb->OnMouse(*p, interpreter(), message, x, y);
    Button* button = p->GetButton(item.handle);
    const bool repeats = button && (button->flags & kButtonRepeatBit);
    switch (message) {
        case platform::kMessageMouseMove:
            // Moving onto another item ends a repeat that was started by the earlier one.
            if (repeat.active && repeating_handle != item.handle) StopRepeat();
            break;
        case platform::kMessageLeftDown:
            if (!button) break;
            button->flags |= kButtonPressedBit;
            if (button->sound >= 0 && app_ && app_->services.sound)
                app_->services.sound->PlayFx(button->sound, -1, 100, 0, false);
            RedrawItemNow(slot, index, true);
            if (repeats) {
                // A repeating button runs its click at once on the press. The counter then starts
                // at 0 and the first wait is repeat_delay.
                repeat = ButtonRepeat{1, slot, item.handle, item.click};
                RunProc(item.click);
                repeat_counter = 0;
                repeat_threshold = repeat_delay;
                repeating_handle = item.handle;
            }
            break;
        case platform::kMessageLeftUp:
            if (button && !(button->flags & kButtonNoFeedbackBit)) {
                button->flags &= ~kButtonPressedBit;
                RedrawItemNow(slot, index, true);
            }
            // The click already ran on the press, so the release just ends the repeat instead of
            // running it once more.
            if (repeats) {
                StopRepeat();
                break;
            }
            RunProc(item.click);
            break;
        case platform::kMessageRightDown: StopRepeat(); break;
        case platform::kMessageRightUp:
            StopRepeat();
            RunProc(item.right_click);
            break;
        default:
            break;
    }
    return 1;
}

// Null when there is no app, or when its ui service is null or is no ContainerHost; callers test
// for that.
ContainerHost* DialogStack::container_host() const {
    return app_ ? dynamic_cast<ContainerHost*>(app_->services.ui) : nullptr;
}

Container* DialogStack::FindDropTarget(int32_t x, int32_t y, const ContainerItem& item, int32_t* spot) {
    for (auto s = stack_.rbegin(); s != stack_.rend(); ++s) {
        const int32_t slot = *s;
        if (Container* c = FindDropIn(slot, x, y, item, spot, 0)) return c;
        const Dialog* d = Slot(slot);
        // The search stops where a mouse message would stop too, so nothing is dropped through a
        // modal dialog or an opaque background.
        if (!d || BackgroundOpaque(*d, x, y) || d->modal()) return nullptr;
    }
    return nullptr;
}

Container* DialogStack::FindDropIn(int32_t slot, int32_t x, int32_t y, const ContainerItem& item, int32_t* spot,
                                   int depth) {
    const Dialog* d = Slot(slot);
    GraphicPool* p = pool();
    ContainerHost* host = container_host();
    if (!d || !p || !host || depth > kMaxDialogNesting) return nullptr;
    // Items are asked from first to last, the reverse of RouteMouse, and the first container with
    // a spot wins.
    for (int32_t i = 0; i < d->item_count; ++i) {
        const int32_t handle = d->items[static_cast<size_t>(i)].handle;
        if (IsDialogId(handle)) {
            if (Container* c = FindDropIn(SlotOf(handle), x, y, item, spot, depth + 1)) return c;
        } else if (Container* c = p->GetContainer(handle)) {
            const int32_t found = c->FindDropSpot(*p, *host, item, x, y);
            // Just -1 means no spot. The caller's spot is written on success alone and otherwise
            // keeps its old value.
            if (found != -1) {
                *spot = found;
                return c;
            }
        }
    }
    return nullptr;
}

}  // namespace qorse
