// The dialog array and the records in it: allocation, items and sub-dialogs, placement,
// bounds and hit tests.

#include <algorithm>
#include <new>

#include "app/app.h"
#include "graphics/graphic_pool.h"
#include "ui/dialog_stack.h"

namespace qorse {

void Dialog::Clear() {
    item_count = 0;
    // This runs over the whole capacity, not just the counted items, so the item array must still
    // exist unless max_items is 0. The items' own procedures stay in the array, but with the count
    // at 0 Item() returns null for every index, and AddItem and AddBlankItem overwrite a record
    // whole before counting it.
    for (int32_t i = 0; i < max_items; ++i) items[static_cast<size_t>(i)].handle = -1;
    open_proc = close_proc = esc_proc = enter_proc = ScriptObject{};
    x = y = width = height = 0;
    background = -1;
}

bool Dialog::SetMaxItems(int32_t n) {
    // The old array goes first, so a refused size leaves the dialog unallocated and a new size
    // never keeps the old items.
    items.reset();
    item_count = max_items = 0;
    // An item array is what makes a dialog allocated, so even a dialog of no items has one.
    if (n < 0 || n > 100000) return false;
    // A request for 0 items allocates one record but sets max_items to 0, so AddItem still
    // refuses. The nothrow form gives null on failure, which becomes the false below.
    items.reset(new (std::nothrow) DialogItem[static_cast<size_t>(n > 0 ? n : 1)]);
    if (!items) return false;
    max_items = n;
    return true;
}

// Null without an app, without a display service, or when that service is not a Display. pool()
// passes the null on, so callers of either must test the result.
Display* DialogStack::display() const {
    return app_ ? dynamic_cast<Display*>(app_->services.display) : nullptr;
}

GraphicPool* DialogStack::pool() const {
    Display* d = display();
    return d ? &d->graphic_pool : nullptr;
}

Interpreter* DialogStack::interpreter() const { return app_ ? app_->interpreter.get() : nullptr; }

// ---------------------------------------------------------------- the array

int DialogStack::SetMaxDialogs(int32_t n) {
    // The stack holds slots into this array, so the array can't be replaced while any dialog is on
    // it.
    if (!stack_.empty()) return 0;
    focus_dialog = focus_item = -1;
    StopRepeat();
    dialogs_.clear();
    used_count_ = 0;
    // Each slot needs an id between kDialogIdBase and kDialogIdLast, which bounds the count. The
    // old dialogs are already gone when a count is refused here.
    if (n < 0 || n > kDialogIdLast - kDialogIdBase + 1) return 0;
    try {
        dialogs_.resize(static_cast<size_t>(n));
        // Every slot gets a Dialog at once, so code that has checked the slot number can
        // dereference the pointer without a null test. Whether a slot is in use is told by its
        // item array alone.
        for (auto& d : dialogs_) d = std::make_unique<Dialog>();
    } catch (const std::bad_alloc&) {
        // A half-filled array would hold null pointers, which the slot lookups don't expect.
        dialogs_.clear();
        return 0;
    }
    return 1;
}

// Empties the stack directly rather than through CloseDialog, then drops the focus, the hover and
// the button repeat, which refer to dialogs by slot or id, before the dialogs themselves.
void DialogStack::DestroyAll() {
    stack_.clear();
    focus_dialog = focus_item = -1;
    hovered_dialog = hovered_item = -1;
    StopRepeat();
    dialogs_.clear();
    used_count_ = 0;
}

// used_count_ is one past the highest allocated slot, and freed slots can lie below it, so a slot
// in range must also be allocated. The result is null for either failure.
Dialog* DialogStack::Slot(int32_t slot) {
    if (slot < 0 || slot >= used_count_) return nullptr;
    Dialog* d = dialogs_[static_cast<size_t>(slot)].get();
    return d->allocated() ? d : nullptr;
}

Dialog* DialogStack::GetDialog(int32_t id) { return Slot(SlotOf(id)); }

// Takes the lowest free slot. With slots 0 and 2 allocated used_count_ is 3: the next dialog gets
// slot 1 and the count stays 3, the one after gets slot 3 and the count becomes 4. It returns the
// id, not the slot, or -1 when no slot is free or the items can't be allocated.
int32_t DialogStack::NewDialog(int32_t max_items) {
    int32_t slot = 0;
    while (slot < used_count_ && dialogs_[static_cast<size_t>(slot)]->allocated()) ++slot;
    if (slot >= maximum()) return -1;
    Dialog& d = *dialogs_[static_cast<size_t>(slot)];
    if (!d.SetMaxItems(max_items)) return -1;
    used_count_ = std::max(used_count_, slot + 1);
    return IdOf(slot);
}

int DialogStack::FreeDialog(int32_t id) {
    Dialog* d = GetDialog(id);
    if (!d) return 0;
    const int32_t slot = SlotOf(id);
    // A freed dialog left on the stack could never be closed again; its procedures may run
    // while it closes, so it is looked up again afterwards.
    if (OnStack(slot)) CloseDialog(id);
    d = GetDialog(id);
    // A procedure run by the close may have freed the dialog already, which counts as success.
    if (!d) return 1;
    // Focus and repeat name the dialog by slot, the hover by id. All three are dropped now,
    // because NewDialog may hand the same slot and id to another dialog.
    ClearFocusIn(slot);
    if (repeat.dialog == slot) StopRepeat();
    if (hovered_dialog == id) hovered_dialog = hovered_item = -1;
    // Clear writes to the item array, so it has to run before the array is released.
    d->Clear();
    d->items.reset();
    d->item_count = d->max_items = 0;
    // Freeing the top slot can expose free ones below it, so the count is found afresh. With slots
    // 0 and 2 allocated, freeing 2 takes it from 3 to 1.
    used_count_ = 0;
    for (int32_t i = 0; i < maximum(); ++i)
        if (dialogs_[static_cast<size_t>(i)]->allocated()) used_count_ = i + 1;
    return 1;
}

void DialogStack::ClearFocusIn(int32_t slot) {
    if (focus_dialog == slot) focus_dialog = focus_item = -1;
}

// ---------------------------------------------------------------- items

void DialogStack::SetInfo(int32_t slot, int32_t background, int32_t x, int32_t y, ScriptObject open,
                          ScriptObject close, ScriptObject esc, ScriptObject enter) {
    Dialog* d = Slot(slot);
    if (!d) return;
    d->background = background;
    d->open_proc = open;
    d->close_proc = close;
    d->esc_proc = esc;
    d->enter_proc = enter;
    const GraphicPool* p = pool();
    const Doodad* doodad = p ? p->GetDoodad(background) : nullptr;
    // The size comes from the background doodad and must be set before the position, since
    // centring uses it. Without a doodad both are 0.
    d->width = doodad ? doodad->width : 0;
    d->height = doodad ? doodad->height : 0;
    // A negative coordinate asks for centring on that axis: a background 200 wide gets x = (640 -
    // 200) / 2 = 220.
    d->x = x < 0 ? (kScreenWidth - d->width) / 2 : x;
    d->y = y < 0 ? (kScreenHeight - d->height) / 2 : y;
}

// Records in the sub-dialog which dialog and item hold it, for SetPosition to find its place.
// There is one such link, so a later adoption replaces the earlier one.
int32_t DialogStack::AdoptSubDialog(int32_t slot, int32_t index, int32_t handle) {
    const int32_t sub_slot = SlotOf(handle);
    Dialog* sub = Slot(sub_slot);
    if (!sub) return 0;
    sub->parent = slot;
    sub->index_in_parent = index;
    return 1;
}

// Returns the new index or a negative code: -1 when the dialog is missing or full, -2 when a
// sub-dialog is already inside or would close a loop, -3 when it is open, -4 when the same handle
// already sits at the same place. All checks come before the first change, so a refusal leaves the
// dialog as it was.
int32_t DialogStack::AddItem(int32_t slot, int32_t handle, int32_t x, int32_t y, ScriptObject hover,
                             ScriptObject click, ScriptObject right_click) {
    Dialog* d = Slot(slot);
    if (!d || d->item_count >= d->max_items) return -1;
    if (IsDialogId(handle)) {
        // A dialog holding itself, or one of the dialogs that hold it, would nest without end.
        if (ContainsDialog(slot, handle) || handle == IdOf(slot) || ContainsDialog(SlotOf(handle), IdOf(slot)))
            return -2;
        if (IsDialogOpen(handle)) return -3;
    }
    for (int32_t i = 0; i < d->item_count; ++i) {
        const DialogItem& it = d->items[static_cast<size_t>(i)];
        if (it.handle == handle && it.x == x && it.y == y) return -4;
    }
    const int32_t index = d->item_count;
    if (IsDialogId(handle)) AdoptSubDialog(slot, index, handle);
    DialogItem& it = d->items[static_cast<size_t>(index)];
    it = DialogItem{x, y, handle, hover, click, right_click, slot};
    ++d->item_count;
    return index;
}

// Reserves an index with handle -1, which SetItem can fill later; SetItem accepts only indexes
// below item_count.
int32_t DialogStack::AddBlankItem(int32_t slot) {
    Dialog* d = Slot(slot);
    if (!d || d->item_count >= d->max_items) return -1;
    d->items[static_cast<size_t>(d->item_count)] = DialogItem{0, 0, -1, {}, {}, {}, slot};
    return d->item_count++;
}

// Replaces the whole record, procedures included. Of AddItem's refusals only the loop check
// applies: an open sub-dialog or a repeated handle is accepted.
int DialogStack::SetItem(int32_t slot, int32_t index, int32_t handle, int32_t x, int32_t y,
                         ScriptObject hover, ScriptObject click, ScriptObject right_click) {
    Dialog* d = Slot(slot);
    if (!d || !d->Item(index)) return 0;
    if (IsDialogId(handle) && (handle == IdOf(slot) || ContainsDialog(SlotOf(handle), IdOf(slot))))
        return 0;
    if (IsDialogId(handle)) AdoptSubDialog(slot, index, handle);
    d->items[static_cast<size_t>(index)] = DialogItem{x, y, handle, hover, click, right_click, slot};
    return 1;
}

// ---------------------------------------------------------------- placement

void DialogStack::MoveTo(int32_t slot, int32_t x, int32_t y, int depth) {
    Dialog* d = Slot(slot);
    // The depth limit ends the recursion even if sub-dialogs came to hold one another.
    if (!d || depth > kMaxDialogNesting) return;
    d->x = x;
    d->y = y;
    for (int32_t i = 0; i < d->item_count; ++i) {
        const DialogItem& it = d->items[static_cast<size_t>(i)];
        // Sub-dialogs keep absolute positions, so they must follow their holder: with the dialog
        // moved to (100, 50), one held at (20, 30) goes to (120, 80).
        if (IsDialogId(it.handle)) MoveTo(SlotOf(it.handle), x + it.x, y + it.y, depth + 1);
    }
}

void DialogStack::SetPosition(int32_t slot, int32_t x, int32_t y) {
    Dialog* d = Slot(slot);
    if (!d) return;
    if (x < 0) x = (kScreenWidth - d->width) / 2;
    if (y < 0) y = (kScreenHeight - d->height) / 2;
    // A dialog held by another is pinned to its item's place and the requested position is
    // ignored. If the parent or the item no longer exists, the request stands.
    if (Dialog* parent = Slot(d->parent)) {
        if (const DialogItem* it = parent->Item(d->index_in_parent)) {
            x = parent->x + it->x;
            y = parent->y + it->y;
        }
    }
    MoveTo(slot, x, y, 0);
}

// Goes straight to MoveTo, so unlike SetPosition a negative value is a real coordinate and a
// sub-dialog isn't pinned to its parent.
void DialogStack::SetX(int32_t slot, int32_t x) {
    Dialog* d = Slot(slot);
    if (d) MoveTo(slot, x, d->y, 0);
}

void DialogStack::SetY(int32_t slot, int32_t y) {
    Dialog* d = Slot(slot);
    if (d) MoveTo(slot, d->x, y, 0);
}

bool DialogStack::ContainsDialog(int32_t slot, int32_t id) const { return ContainsDialogAt(slot, id, 0); }

// Searches the items and, depth first, the sub-dialogs below them. Nesting deeper than
// kMaxDialogNesting is not searched and counts as not found.
bool DialogStack::ContainsDialogAt(int32_t slot, int32_t id, int depth) const {
    if (slot < 0 || slot >= used_count_ || depth > kMaxDialogNesting) return false;
    const Dialog& d = *dialogs_[static_cast<size_t>(slot)];
    if (!d.allocated()) return false;
    for (int32_t i = 0; i < d.item_count; ++i) {
        const int32_t h = d.items[static_cast<size_t>(i)].handle;
        if (h == id) return true;
        if (IsDialogId(h) && ContainsDialogAt(SlotOf(h), id, depth + 1)) return true;
    }
    return false;
}

// ---------------------------------------------------------------- bounds and hits

DialogRect DialogStack::BoundsAt(int32_t slot, int32_t x, int32_t y, int depth) const {
    DialogRect r;
    if (slot < 0 || slot >= used_count_ || depth > kMaxDialogNesting) return r;
    const Dialog& d = *dialogs_[static_cast<size_t>(slot)];
    if (!d.allocated()) return r;
    const GraphicPool* p = pool();
    // The position is the caller's, not the stored one, while the size is what SetInfo recorded.
    // Edges are inclusive: 100 pixels from x 20 span 20 to 119.
    if (p && p->GetDoodad(d.background)) r = DialogRect{x, y, x + d.width - 1, y + d.height - 1};
    for (int32_t i = 0; i < d.item_count; ++i) {
        const DialogItem& it = d.items[static_cast<size_t>(i)];
        // Sub-dialogs recurse here directly, because ItemRect would start the depth again at 1 and
        // the limit would never be reached.
        if (IsDialogId(it.handle))
            r.Cover(BoundsAt(SlotOf(it.handle), x + it.x, y + it.y, depth + 1));
        else
            r.Cover(ItemRect(it, x, y));
    }
    return r;
}

DialogRect DialogStack::GetBounds(int32_t slot) const {
    if (slot < 0 || slot >= used_count_) return DialogRect{};
    const Dialog& d = *dialogs_[static_cast<size_t>(slot)];
    return BoundsAt(slot, d.x, d.y, 0);
}

DialogRect DialogStack::ItemRect(const DialogItem& item, int32_t x, int32_t y) const {
    if (IsDialogId(item.handle)) return BoundsAt(SlotOf(item.handle), x + item.x, y + item.y, 1);
    const GraphicPool* p = pool();
    const PoolObject* o = p ? p->GetSlot(item.handle) : nullptr;
    PoolRect r;
    if (!o || o->empty() || !o->GetRect(&r, x + item.x, y + item.y)) return DialogRect{};
    // PoolRect excludes its right and bottom edges and DialogRect includes them, so a pool
    // rectangle from 10 to 42 becomes 10 to 41.
    return DialogRect{r.left, r.top, r.right - 1, r.bottom - 1};
}

namespace {

// The doodad's pixel at (x, y) of its own rectangle; 0 outside it or its page.
int32_t DoodadPixel(const Doodad& d, int32_t x, int32_t y) {
    const GraphicPage* page = d.page;
    if (!page || !page->m_ptr || x < 0 || y < 0 || x >= d.width || y >= d.height) return 0;
    // The doodad is a window into its page at (d.x, d.y), and it may reach past the page, so the
    // page position is checked as well.
    const int32_t px = d.x + x, py = d.y + y;
    if (px < 0 || py < 0 || px >= page->width || py >= page->height) return 0;
    const uint8_t* row = page->Row(py);
    if (page->sixteen()) {
        const uint8_t* p = row + static_cast<ptrdiff_t>(px) * 2;
        // Sixteen-bit pixels are put together low byte first: 0x34, 0x12 gives 0x1234.
        return p[0] | (p[1] << 8);
    }
    return row[px];
}

}  // namespace

// Pixel value 0 counts as transparent. The screen point is first made relative to the dialog's
// corner.
bool DialogStack::BackgroundOpaque(const Dialog& d, int32_t x, int32_t y) const {
    const GraphicPool* p = pool();
    const Doodad* bg = p ? p->GetDoodad(d.background) : nullptr;
    return bg && DoodadPixel(*bg, x - d.x, y - d.y) > 0;
}

bool DialogStack::HitTestDialog(int32_t slot, int32_t x, int32_t y, int depth) const {
    if (slot < 0 || slot >= used_count_ || depth > kMaxDialogNesting) return false;
    const Dialog& d = *dialogs_[static_cast<size_t>(slot)];
    if (!d.allocated()) return false;
    // The bounds are one rectangle around the background and all items, so a point in a gap
    // between them hits too. ItemHit is the finer test.
    if (GetBounds(slot).Contains(x, y)) return true;
    for (int32_t i = 0; i < d.item_count; ++i) {
        const DialogItem& it = d.items[static_cast<size_t>(i)];
        if (IsDialogId(it.handle) ? HitTestDialog(SlotOf(it.handle), x, y, depth + 1) : ItemHit(it, x, y, d.x, d.y))
            return true;
    }
    return false;
}

bool DialogStack::ItemHit(const DialogItem& item, int32_t x, int32_t y, int32_t dialog_x,
                          int32_t dialog_y) const {
    if (IsDialogId(item.handle)) return HitTestDialog(SlotOf(item.handle), x, y, 1);
    const GraphicPool* p = pool();
    const PoolObject* o = p ? p->GetSlot(item.handle) : nullptr;
    if (!o || o->empty()) return false;
    const int32_t ix = dialog_x + item.x, iy = dialog_y + item.y;
    PoolRect r;
    if (!o->GetRect(&r, ix, iy)) return false;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
    // A doodad is hit only where its pixel is not 0; every other kind is hit anywhere in its
    // rectangle.
    if (o->kind() == Type_Doodad) return DoodadPixel(*static_cast<const Doodad*>(o->object()), x - ix, y - iy) != 0;
    return true;
}

}  // namespace qorse
