#pragma once
// The records of a script-built dialog: a background picture and a list of items, each
// showing one graphic-pool object or another dialog (a sub-dialog). Scripts name a dialog by
// 0x11000000 + its slot in the interface's dialog array; an item's handle holds either a pool
// handle or such an id, and the two never meet because pool handles stay far below the ids.
//
// The records refer to other dialogs only by slot or id and to pool objects only by handle:
// a script may free or resize any of them from inside a procedure that the dialogs run, so
// every reference is looked up again when it is used.

#include <cstdint>
#include <memory>

#include "app/services.h"
#include "script/object.h"

namespace qorse {

inline bool IsDialogId(int32_t handle) { return handle >= kDialogIdBase && handle <= kDialogIdLast; }

// Dialog flag bits.
inline constexpr uint32_t kDialogTransparent = 2;
inline constexpr uint32_t kDialogModeless = 4;
inline constexpr uint32_t kDialogTranslucent = 8;

inline constexpr int32_t kScreenWidth = 640;
inline constexpr int32_t kScreenHeight = 480;

// Inclusive on every side; the empty rectangle lies inverted beyond the screen, so that any
// rectangle widens it.
struct DialogRect {
    int32_t left = kScreenWidth;
    int32_t top = kScreenHeight;
    int32_t right = -1;
    int32_t bottom = -1;
    bool empty() const { return left > right || top > bottom; }
    void Cover(const DialogRect& r) {
        if (r.empty()) return;
        if (r.left < left) left = r.left;
        if (r.top < top) top = r.top;
        if (r.right > right) right = r.right;
        if (r.bottom > bottom) bottom = r.bottom;
    }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    friend bool operator==(const DialogRect&, const DialogRect&) = default;
};

struct DialogItem {
    int32_t x = 0;
    int32_t y = 0;
    int32_t handle = -1;  // pool handle, dialog id or -1
    ScriptObject hover{};
    ScriptObject click{};
    ScriptObject right_click{};
    int32_t owner = -1;  // slot of the dialog that holds the item
};

struct Dialog {
    uint32_t flags = 0;
    int32_t background = -1;  // pool handle of a doodad; anything else shows none
    ScriptObject open_proc{};
    ScriptObject close_proc{};
    ScriptObject esc_proc{};
    ScriptObject enter_proc{};
    ScriptObject activate_proc{};
    ScriptObject dict{};
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The dialog counts as allocated while it has an item array.
    std::unique_ptr<DialogItem[]> items;
    int32_t item_count = 0;
    int32_t max_items = 0;
    int32_t parent = -1;  // slot of the dialog that holds this one as an item
    int32_t index_in_parent = -1;

    bool allocated() const { return items != nullptr; }
    bool modal() const { return (flags & kDialogModeless) == 0; }
    DialogItem* Item(int32_t index) {
        return index >= 0 && index < item_count ? &items[static_cast<size_t>(index)] : nullptr;
    }
    // Count 0, every handle -1, the open, close, Esc and Enter procedures null, position and
    // size 0, no background. Flags, the activate procedure, the dictionary and the parent
    // link stay.
    void Clear();
    // A new array of n empty items; false when n is refused or cannot be allocated.
    bool SetMaxItems(int32_t n);
};

}  // namespace qorse
