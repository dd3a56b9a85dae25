#pragma once
// The interface's dialogs: the array of dialog records that `maxdialogs` sizes, the stack of
// open dialogs (the top one takes the mouse and the keys first and is drawn last), the focus,
// the hovered item, the button auto-repeat, the per-tick and full redraw of the open dialogs
// with the drawing origin they invalidate through, and the modal loop.
//
// Every procedure a dialog runs may open, close, free or resize any dialog, even the one it
// belongs to, or run a modal loop of its own. So the stack holds slots, the focus a slot and
// an item index, the repeat a slot and a handle; after each procedure the walk in progress
// looks its dialog up again by slot and stops when it is gone, and no pointer to a record is
// held across a run.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "script/object.h"
#include "ui/dialog.h"

namespace qorse {

class App;
class GraphicPage;
class GraphicPool;
class Interpreter;
class PoolObject;
class Container;
class ContainerHost;
struct ContainerItem;

// What the tooltip layer does when the dialogs change under the pointer; nothing until one
// is attached.
class TooltipControl {
public:
    virtual ~TooltipControl() = default;
    virtual void StopTooltip() = 0;
    virtual void ResetTooltip() = 0;
};

// The pressed repeating button whose click procedure fires while it is held.
struct ButtonRepeat {
    int32_t active = 0;
    int32_t dialog = -1;  // slot of its dialog
    int32_t button = -1;  // its pool handle
    ScriptObject click{};
};

inline constexpr int32_t kButtonRepeatBit = 16;
inline constexpr int32_t kButtonPressedBit = 1;
inline constexpr int32_t kButtonStayDownBit = 4;
inline constexpr int32_t kButtonNoFeedbackBit = 8;

class DialogStack : public DialogLayer {
public:
    explicit DialogStack(App* app = nullptr) : app_(app) {}
    DialogStack(const DialogStack&) = delete;
    DialogStack& operator=(const DialogStack&) = delete;

    void Attach(App* app) { app_ = app; }
    App* app() const { return app_; }
    // The App's display when it is ours (null: nothing is drawn), its pool and interpreter.
    Display* display() const;
    GraphicPool* pool() const;
    Interpreter* interpreter() const;

    // ---- the array of dialogs ----
    // Refused (0) while a dialog is open; every old dialog goes, n new ones take their place.
    int SetMaxDialogs(int32_t n);
    // The id of a dialog of `max_items` items in the lowest free slot; -1 when none is left.
    int32_t NewDialog(int32_t max_items);
    // Closes the dialog first when it is open (or lets go of it when it is open inside another),
    // so that nothing is left pointing at it; 0 for an id that names no dialog.
    int FreeDialog(int32_t id);
    // The allocated dialog of an id, or of a slot; null otherwise.
    Dialog* GetDialog(int32_t id);
    Dialog* Slot(int32_t slot);
    static int32_t IdOf(int32_t slot) { return kDialogIdBase + slot; }
    static int32_t SlotOf(int32_t id) { return IsDialogId(id) ? id - kDialogIdBase : -1; }
    // The shutdown: every dialog goes, open or not, and no procedure runs.
    void DestroyAll();
    int32_t used_count() const { return used_count_; }
    int32_t maximum() const { return static_cast<int32_t>(dialogs_.size()); }

    // ---- items and placement ----
    void SetInfo(int32_t slot, int32_t background, int32_t x, int32_t y, ScriptObject open,
                 ScriptObject close, ScriptObject esc, ScriptObject enter);
    // The new index, or -1 (full), -2 (that dialog is already an item here, or holding it
    // would nest a dialog in itself), -3 (it is open), -4 (the same handle at the same place).
    int32_t AddItem(int32_t slot, int32_t handle, int32_t x, int32_t y, ScriptObject hover,
                    ScriptObject click, ScriptObject right_click);
    int32_t AddBlankItem(int32_t slot);
    // 0 for an index outside the items, or a dialog that would come to hold itself.
    int SetItem(int32_t slot, int32_t index, int32_t handle, int32_t x, int32_t y,
                ScriptObject hover, ScriptObject click, ScriptObject right_click);
    // Negative coordinates centre the dialog; a sub-dialog stands where its parent's item
    // puts it. Its sub-dialogs follow.
    void SetPosition(int32_t slot, int32_t x, int32_t y);
    void SetX(int32_t slot, int32_t x);
    void SetY(int32_t slot, int32_t y);
    // Some item of the dialog, or of a sub-dialog at any depth, has that handle.
    bool ContainsDialog(int32_t slot, int32_t id) const;
    // The background's rectangle widened by every item's.
    DialogRect GetBounds(int32_t slot) const;
    // The item's rectangle with its owner at (x, y).
    DialogRect ItemRect(const DialogItem& item, int32_t x, int32_t y) const;
    bool ItemHit(const DialogItem& item, int32_t x, int32_t y, int32_t dialog_x, int32_t dialog_y) const;
    // The background pixel under the point is not transparent.
    bool BackgroundOpaque(const Dialog& d, int32_t x, int32_t y) const;

    // ---- the open stack ----
    int32_t GetActiveDialogId() const { return stack_.empty() ? -1 : IdOf(stack_.back()); }
    int OpenDialog(int32_t id);
    int CloseDialog(int32_t id);
    // Raises the dialog to the top and focuses an item of it (another index: no item).
    int SetFocus(int32_t id, int32_t index);
    void CancelFocus();
    bool IsDialogOpen(int32_t id) const;
    bool ContainsOpenDialog(int32_t id) const;
    bool IsSubDialogOfOpen(int32_t id) const;
    bool OnStack(int32_t slot) const;
    // From the top down: the id pushed, the procedure run; `exit` ends the walk.
    void EnumOpenDialogs(ScriptObject proc);
    void ClosePopups();
    // The screen-mode switch: every dialog off the stack and closed, no activate procedure.
    void CloseAll();
    // Runs frames while the top dialog stays the one on top when it started.
    void RunModalLoop();
    // Slots from the bottom to the top.
    const std::vector<int32_t>& stack() const { return stack_; }

    // ---- input ----
    // A mouse message for the open dialogs (the top one first); true when a dialog took it.
    // Mouse routing calls this before the map or the order modes see the message.
    bool HandleMouse(uint32_t message, int32_t x, int32_t y);
    // The drop-target search of a container drag from the top dialog down: the first
    // container of an open dialog that answers a spot for the item, or null.
    Container* FindDropTarget(int32_t x, int32_t y, const ContainerItem& item, int32_t* spot);
    // A key-down (is_character false) or a character for the top dialog; true when taken.
    bool HandleKey(uint32_t code, bool is_character);

    // ---- drawing ----
    int RedrawDialogs(bool full) override;
    // Inclusive, relative to the drawing origin.
    void Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RefreshItem(int32_t id, int32_t index);
    void RefreshDialog(int32_t id);

    // ---- state shared by all dialogs ----
    int32_t focus_dialog = -1;  // slot, and the index of the focused item in it
    int32_t focus_item = -1;
    int32_t hovered_dialog = -1;  // id
    int32_t hovered_item = -1;
    int32_t tooltip_dialog = -1;  // the pair the tooltip last saw
    int32_t tooltip_item = -1;
    int32_t redraw_all = 0;
    int32_t repeat_delay = 10;
    int32_t repeat_interval = 5;
    int32_t repeat_counter = 0;
    int32_t repeat_threshold = 10;
    int32_t repeating_handle = -1;
    // Off while `refreshdirty` redraws on demand, so that the extra redraws do not count.
    int32_t repeat_counting = 1;
    ButtonRepeat repeat;
    ScriptObject close_popups_proc{};
    // The origin dialogs draw and invalidate through, and how invalidation is taken:
    // 0 normally, 1 ignored (while dialogs repaint dirty rectangles), 2 also the refresh list.
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    int32_t origin_width = kScreenWidth;
    int32_t origin_height = kScreenHeight;
    int32_t invalidation_mode = 0;
    TooltipControl* tooltip = nullptr;
    // The text of the edit box that last took the focus, which Esc puts back.
    std::string edit_saved_text;

    // Runs a dialog or item procedure, which must leave the stack as it found it.
    void RunProc(ScriptObject proc);
    static bool Runnable(Interpreter* in, ScriptObject proc);
    void StopRepeat();

private:
    int32_t AdoptSubDialog(int32_t slot, int32_t index, int32_t handle);
    bool ContainsDialogAt(int32_t slot, int32_t id, int depth) const;
    DialogRect BoundsAt(int32_t slot, int32_t x, int32_t y, int depth) const;
    bool HitTestDialog(int32_t slot, int32_t x, int32_t y, int depth) const;
    void MoveTo(int32_t slot, int32_t x, int32_t y, int depth);
    void OpenSub(int32_t slot, int depth);
    void OpenRecord(int32_t slot);
    void CloseRecord(int32_t slot, int depth);
    void RemoveFromStack(int32_t slot);
    void RunActivate();
    void ClearFocusIn(int32_t slot);
    // Mouse delivery (dialog_mouse.cpp).
    int RouteMouse(int32_t slot, uint32_t message, int32_t x, int32_t y, int depth);
    void ReleaseItemsNotUnder(int32_t slot, int32_t x, int32_t y, int depth);
    int ItemMouse(int32_t slot, int32_t index, uint32_t message, int32_t x, int32_t y, int depth);
    void SetEditFocus(int32_t slot, int32_t index, bool on);
    Container* FindDropIn(int32_t slot, int32_t x, int32_t y, const ContainerItem& item, int32_t* spot, int depth);
    ContainerHost* container_host() const;
    // The focused item's key when it shows an edit box; true when the box took it.
    bool EditBoxKey(int32_t slot, int32_t index, uint32_t code, bool is_character);
    // Drawing (dialog_draw.cpp).
    void Draw(int32_t slot, GraphicPage& page, int depth);
    void Animate(int32_t slot, uint32_t now, bool count_repeats, int depth);
    void RedrawItemNow(int32_t slot, int32_t index, bool report_lock);
    void AddToList(DirtyRectList& list, const DialogRect& r);

    App* app_ = nullptr;
    std::vector<std::unique_ptr<Dialog>> dialogs_;
    int32_t used_count_ = 0;
    std::vector<int32_t> stack_;
};

// Sub-dialogs nest at most this deep; deeper ones are left out of drawing and routing.
inline constexpr int kMaxDialogNesting = 32;

}  // namespace qorse
