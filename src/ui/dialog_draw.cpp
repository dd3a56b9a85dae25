// Drawing the open dialogs: each tick only where the screen changed (every dialog repainted
// inside each dirty rectangle through a window into the back buffer), or all of them at once
// after a dialog opened or closed; the animation pass and the button repeat before it; an
// item redrawn at once after a press; and the invalidation through the drawing origin.

#include <algorithm>
#include <vector>

#include "app/app.h"
#include "graphics/graphic_pool.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "ui/dialog_stack.h"

namespace qorse {

namespace {

// The debug flags bit that flashes each rectangle a dialog repaints.
constexpr int32_t kFlashDialogRepaints = 0x04;

}  // namespace

void DialogStack::AddToList(DirtyRectList& list, const DialogRect& r) {
    // An empty DialogRect is inverted, by default (640, 480, -1, -1), and must not enter a dirty
    // list.
    if (!r.empty()) list.Add(r.left, r.top, r.right, r.bottom);
}

// Takes coordinates relative to the drawing origin and adds the origin to reach the screen: with
// origin_x 100, a left of 10 becomes 110, and -5 is raised to 100. Mode 1 suppresses the call;
// mode 2 also enters the rectangle in the second list.
void DialogStack::Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (invalidation_mode == 1) return;
    Display* disp = display();
    if (!disp) return;
    left = std::max(left + origin_x, origin_x);
    top = std::max(top + origin_y, origin_y);
    right = std::min(right + origin_x, left + origin_width - 1);
    bottom = std::min(bottom + origin_y, top + origin_height - 1);
    disp->ScreenList().Add(left, top, right, bottom);
    if (invalidation_mode == 2) disp->SecondList().Add(left, top, right, bottom);
}

void DialogStack::Draw(int32_t slot, GraphicPage& page, int depth) {
    Dialog* d = Slot(slot);
    Display* disp = display();
    if (!d || !disp || depth > kMaxDialogNesting) return;
    GraphicPool& p = disp->graphic_pool;
    // Taken before the position is shifted below, so the bounds are in screen coordinates.
    const DialogRect bounds = GetBounds(slot);
    const int32_t x = d->x - origin_x, y = d->y - origin_y;
    // While drawing, the stored position is relative to the page: a dialog at (120, 80) in a
    // window whose origin is (100, 50) is drawn at (20, 30). Each sub-dialog shifts its own
    // position in its own call.
    d->x = x;
    d->y = y;
    if (const Doodad* bg = p.GetDoodad(d->background); bg && bg->page) {
        if (d->flags & (kDialogTranslucent | kDialogTransparent)) {
            if (d->flags & kDialogTranslucent) {
                AddToList(disp->ExtraList(), bounds);
                AddToList(disp->TerrainList(), bounds);
                if (!bounds.empty())
                    Invalidate(bounds.left - origin_x, bounds.top - origin_y, bounds.right - origin_x,
                               bounds.bottom - origin_y);
            }
            // The dialog's flags lead into this branch, but the page's own flag decides between
            // shadowing and plain transparency.
            if (bg->page->flags & kPageTranslucent) page.DrawDoodadShadowed(*bg, x, y, 0, 1);
            else page.DrawDoodadTransparent(*bg, x, y, 0);
        } else {
            page.DrawDoodad(*bg, x, y);
            // Only a background drawn opaque goes in the cover list, and only in a full redraw,
            // which has just emptied that list.
            if (redraw_all) AddToList(disp->SpriteCoverList(), bounds);
        }
    }
    for (int32_t i = 0; i < d->item_count; ++i) {
        const DialogItem& it = d->items[static_cast<size_t>(i)];
        if (IsDialogId(it.handle)) {
            Draw(SlotOf(it.handle), page, depth + 1);
            continue;
        }
        const PoolObject* o = p.GetSlot(it.handle);
        PoolRect r;
        if (!o || o->empty() || !o->GetRect(&r, x + it.x, y + it.y)) continue;
        o->Draw(page, x + it.x, y + it.y, -1, 0);
        Invalidate(r.left, r.top, r.right - 1, r.bottom - 1);
    }
    // Undoes the shift. The loop above must not return early, or the dialog would stay displaced.
    d->x = x + origin_x;
    d->y = y + origin_y;
    // RedrawDialogs merges this list into the screen list before each dialog, so those later in
    // the stack are painted again over this one.
    AddToList(disp->ExtraList(), bounds);
}

void DialogStack::Animate(int32_t slot, uint32_t now, bool count_repeats, int depth) {
    (void)now;  // the pool's animations step by passes, not by time
    Display* disp = display();
    if (!disp || depth > kMaxDialogNesting) return;
    GraphicPool& p = disp->graphic_pool;
    for (int32_t i = 0;; ++i) {
        // Looked up on every turn, because a repeat's procedure may free the dialog or change its
        // items.
        Dialog* d = Slot(slot);
        if (!d || i >= d->item_count) break;
        // A copy, since the item array may be gone once the procedure below has run.
        const DialogItem it = d->items[static_cast<size_t>(i)];
        if (IsDialogId(it.handle)) {
            // Brings the sub-dialog back to its item's place on each pass, then animates it
            // without counting repeats; repeats are counted only for items held directly by a
            // dialog on the stack.
            MoveTo(SlotOf(it.handle), d->x + it.x, d->y + it.y, depth + 1);
            Animate(SlotOf(it.handle), now, false, depth + 1);
            continue;
        }
        const Button* b = p.GetButton(it.handle);
        if (count_repeats && repeat_counting && repeat.active && b && (b->flags & kButtonRepeatBit)) {
            // The first click waits for the starting threshold, later ones for repeat_interval.
            // With a threshold of 10 and an interval of 3, clicks come at counts 10, 13 and 16.
            if (++repeat_counter >= repeat_threshold) {
                // The repeat's own handle, not this item's: every repeating button visited
                // counts towards the one that is held.
                if (repeat.active && repeat.button >= 0) RunProc(repeat.click);
                repeat_counter = 0;
                repeat_threshold = repeat_interval;
                d = Slot(slot);
                if (!d) break;
            }
        }
        PoolObject* o = p.GetSlot(it.handle);
        PoolRect r;
        if (!o || o->empty() || !o->GetRect(&r, d->x + it.x, d->y + it.y)) continue;
        o->Animate();
        // An object in state 0 is stepped but asks for no repaint.
        if (o->GetState() != 0) Invalidate(r.left, r.top, r.right - 1, r.bottom - 1);
    }
    Dialog* d = Slot(slot);
    const Doodad* bg = d ? p.GetDoodad(d->background) : nullptr;
    // A translucent background is invalidated whole on every pass, with the terrain under it.
    if (bg && bg->page && (bg->page->flags & kPageTranslucent)) {
        const DialogRect bounds = GetBounds(slot);
        AddToList(disp->ExtraList(), bounds);
        AddToList(disp->TerrainList(), bounds);
        if (!bounds.empty()) Invalidate(bounds.left, bounds.top, bounds.right, bounds.bottom);
    }
}

int DialogStack::RedrawDialogs(bool full) {
    Display* disp = display();
    if (!disp || stack_.empty()) return 0;
    // An overflowed screen list can't be relied on to name every changed place, so it forces a
    // full redraw too.
    const bool all = full || redraw_all || disp->ScreenList().overflow != 0;
    // Draw reads this flag to fill the cover list. It is cleared only at the end, so if the back
    // buffer can't be locked the full redraw is still due on the next call.
    if (all) redraw_all = 1;
    if (!all) {
        const uint32_t now = platform::TickCount();
        // The repeats' procedures may change the stack: the pass walks the stack as it was.
        const std::vector<int32_t> open(stack_.rbegin(), stack_.rend());
        // A procedure run for an earlier dialog may have closed this one.
        for (int32_t slot : open)
            if (OnStack(slot)) Animate(slot, now, true, 0);
    }
    GraphicPage* back = disp->LockBackBuffer();
    if (!back) return 0;
    origin_x = origin_y = 0;
    origin_width = kScreenWidth;
    origin_height = kScreenHeight;
    if (all) {
        disp->SpriteCoverList().Empty();
        // The stack is painted from its first entry, so the last one ends up on top.
        for (size_t n = 0; n < stack_.size(); ++n) Draw(stack_[n], *back, 0);
    } else {
        DirtyRectList& screen = disp->ScreenList();
        for (size_t n = 0; n < stack_.size(); ++n) {
            const int32_t slot = stack_[n];
            // Draw would otherwise add rectangles to the very list the loop below walks.
            invalidation_mode = 1;
            const DialogRect bounds = GetBounds(slot);
            for (const DirtyRect& e : disp->ExtraList().Rects()) screen.Add(e.left, e.top, e.right, e.bottom);
            for (int32_t k = 0; k < screen.count; ++k) {
                const DirtyRect r = screen.rects[static_cast<size_t>(k)];
                const DialogRect cut{std::max(r.left, bounds.left), std::max(r.top, bounds.top),
                                     std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)};
                if (cut.empty()) continue;
                GraphicPage window;
                // The window covers the dirty rectangle, so painting the whole dialog through it
                // changes nothing outside. The origin set next maps screen positions into it.
                if (!window.SetSubPage(*back, r.left, r.top, r.right, r.bottom) || !window.m_ptr) continue;
                origin_x = r.left;
                origin_y = r.top;
                origin_width = r.right - r.left + 1;
                origin_height = r.bottom - r.top + 1;
                Draw(slot, window, 0);
                if (disp->DirtyRectTestFlags & kFlashDialogRepaints)
                    disp->FlashRect(cut.left, cut.top, cut.right, cut.bottom, 0xFF00);
            }
            // Back to the whole screen, since the origin also shifts whatever Draw and Invalidate
            // are given later.
            origin_x = origin_y = 0;
            origin_width = kScreenWidth;
            origin_height = kScreenHeight;
            invalidation_mode = 0;
        }
    }
    disp->UnlockBackBuffer(back);
    redraw_all = 0;
    return 1;
}

// Paints and flushes one item without waiting for the next RedrawDialogs. It does nothing for an
// item that shows no pool object, sub-dialogs among them.
void DialogStack::RedrawItemNow(int32_t slot, int32_t index, bool report_lock) {
    Display* disp = display();
    Dialog* d = Slot(slot);
    const DialogItem* it = d ? d->Item(index) : nullptr;
    if (!disp || !it) return;
    GraphicPool& p = disp->graphic_pool;
    const PoolObject* o = p.GetSlot(it->handle);
    PoolRect r;
    if (!o || o->empty() || !o->GetRect(&r, d->x + it->x, d->y + it->y)) return;
    GraphicPage* back = disp->LockBackBuffer();
    if (!back) {
        if (report_lock) platform::DebugOutput("Can't LockBackBuffer?\r\n");
        return;
    }
    // Rectangles waiting here are dropped, so that the flush below sends this item's alone.
    disp->ScreenList().Empty();
    const Doodad* bg = p.GetDoodad(d->background);
    if (!(d->flags & kDialogTranslucent) && bg && bg->page) {
        // Cuts out the piece of background behind the item and paints it first, so no pixels of
        // the item's former look show through. A translucent dialog skips this.
        const Doodad under(bg->page, bg->x + it->x, bg->y + it->y, o->GetWidth(), o->GetHeight());
        back->DrawDoodad(under, d->x + it->x, d->y + it->y);
    }
    o->Draw(*back, d->x + it->x, d->y + it->y, -1, 0);
    disp->UnlockBackBuffer(back);
    disp->ScreenList().Add(r.left, r.top, r.right - 1, r.bottom - 1);
    disp->FlushDirtyRects();
}

// Only queues the item's rectangle; the painting is left to the next RedrawDialogs. A dialog that
// isn't open is ignored.
void DialogStack::RefreshItem(int32_t id, int32_t index) {
    Dialog* d = GetDialog(id);
    const DialogItem* it = d ? d->Item(index) : nullptr;
    Display* disp = display();
    if (!it || !disp || !IsDialogOpen(id)) return;
    AddToList(disp->ExtraList(), ItemRect(*it, d->x, d->y));
}

void DialogStack::RefreshDialog(int32_t id) {
    Display* disp = display();
    if (!disp || !GetDialog(id) || !IsDialogOpen(id)) return;
    AddToList(disp->ExtraList(), GetBounds(SlotOf(id)));
}

}  // namespace qorse
