#pragma once
// The software pointer and the other things that float over the game screen (the drag box
// here; the dragged item, the tooltip and the chat and message lines as their owners come).
// Each overlay first saves the back-buffer pixels it covers, is drawn, the touched
// rectangles go to the screen, and the saved pixels are put back at once: the back buffer
// never keeps an overlay, so nothing else needs to know about them.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "graphics/dirty_rects.h"
#include "graphics/display.h"
#include "graphics/graphic_page.h"
#include "script/object.h"
#include "ui/cursor_type_names.h"
#include "ui/dialog_stack.h"

namespace qorse {

class App;
class KelPlayer;
class Font;
class GraphicPool;
struct OperatorEntry;

inline constexpr int32_t kCursorPointer = 43;
inline constexpr int32_t kCursorPointerInvalid = 44;
inline constexpr int32_t kCursorWait = 45;
inline constexpr int32_t kCursorMagnify = 46;
inline constexpr int32_t kCursorUpArrow = 58;
inline constexpr int32_t kCursorLeft = 59;
inline constexpr int32_t kCursorRight = 60;
inline constexpr int32_t kCursorDown = 61;
// The spell cursor of a faith (LIFE 0 .. AIR 7) and kind (0 mode, 1 valid, 2 invalid); 19
// for anything else.
int32_t SpellCursorFor(int32_t faith, int32_t kind);

// A copy of the back-buffer pixels under an overlay. The rectangle is inclusive and reads
// (0, 0, -1, -1) while nothing is held.
class SaveUnder {
public:
    // Copies the rectangle (clipped to the page, a negative left or top raised to 0); it
    // stays invalid when nothing of it lies on the page.
    void Capture(GraphicPage& source, int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Restore(GraphicPage& source);
    void Invalidate() { valid_ = false; }
    bool valid() const { return valid_; }
    DirtyRect rect() const { return valid_ ? DirtyRect{x_, y_, x_ + w_ - 1, y_ + h_ - 1} : DirtyRect{0, 0, -1, -1}; }

private:
    GraphicPage page_;
    bool valid_ = false;
    int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

inline constexpr int32_t kTooltipIdle = 0;
inline constexpr int32_t kTooltipPending = 1;
inline constexpr int32_t kTooltipShown = 2;
inline constexpr int32_t kTooltipStopped = 3;
inline constexpr uint32_t kTooltipDefaultRemain = 5000;
// The shadow index a translucent tooltip is filled with, so that it darkens what lies under it.
inline constexpr int32_t kTooltipShadow = 50;

// Where a tooltip is anchored: a rectangle on the screen.
struct TooltipAnchor {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class CursorManager final : public ScreenOverlays, public TooltipControl {
public:
    CursorManager();
    ~CursorManager() override;
    CursorManager(const CursorManager&) = delete;
    CursorManager& operator=(const CursorManager&) = delete;

    // The display the overlays are drawn on; null draws nothing (headless tests).
    void Attach(Display* display, App* app) {
        display_ = display;
        app_ = app;
    }
    // The App alone (the interface's): tooltips find their anchors through it.
    void AttachApp(App* app) { app_ = app; }

    // Loads the cursor kel file (created in the pool the first time, with the 78 names); 0
    // when it does not load, the previous cursor staying.
    int LoadCursorKel(const char* file_name);
    // The previous type; a type outside 0..77 changes nothing but leaving the wait cursor.
    int32_t SetCursorType(int32_t type);
    int32_t cursor_type() const { return cursor_type_; }
    void SetHidden(bool hidden);
    bool hidden() const { return (flags_ & kHidden) != 0; }
    // Every pointer movement: the overlays are drawn at the new place and copied to the
    // screen, the back buffer restored at once.
    int MoveTo(int32_t x, int32_t y);
    void Redraw() { MoveTo(x_, y_); }
    int32_t x() const { return x_; }
    int32_t y() const { return y_; }

    void DrawOverlays() override;
    void EraseOverlays() override;
    DirtyRectList* DirtyList() override { return &dirty_; }

    // ---- the drag box ----
    void BeginDragBox();
    void EndDragBox();
    // The map view scrolled by (dx, dy): the anchored corner moves with the map.
    void ShiftDragBox(int32_t dx, int32_t dy);
    DirtyRect GetDragBox() const { return {box_left_, box_top_, box_right_, box_bottom_}; }
    bool drag_box_active() const { return box_active_; }
    bool IsDragBoxBigEnough() const;
    int32_t min_box_width = 16;
    int32_t min_box_height = 16;

    // ---- the system's cursor ----
    struct State {
        int32_t type = kCursorPointer;
        uint32_t flags = 0;
    };
    State SaveState() const { return {cursor_type_, flags_}; }
    void RestoreState(const State& state);
    void SetWaitCursor();
    bool windows_cursor_mode() const { return (flags_ & kWindowsCursor) != 0; }
    // The system cursor's display count: 0 or more shows it.
    int32_t windows_cursor_count() const { return windows_count_; }
    void ShowWindowsCursor();
    void HideWindowsCursor();
    // Puts the pointer there (and the system's cursor with it); nothing while the display is
    // not enabled. Unless `keep`, what the overlays saved is dropped first.
    void WarpMouse(int32_t x, int32_t y, bool keep);
    void FreeCursorSprite();
    // The one program-wide slot of `setwindowswaitcursorstate`.
    bool wait_state_held = false;
    State wait_state;

    // What the order modes and the mouse routing read back in tests and the benchmark.
    bool has_kel_player() const { return player_ != nullptr; }

    // ---- the tooltip (tooltip.cpp) ----
    // Renders and places the box; shown at once or after the delay. Nothing without a font.
    void ShowTooltip(int32_t word1, int32_t word2, std::string_view text, bool at_once, bool centred);
    void StopTooltip() override;
    void ResetTooltip() override;
    // Once per frame: the delay and the remain time run out.
    void TooltipTick();
    // The sprite under the pointer on the map: its procedure runs once until the next reset.
    void HoverSprite(int32_t sprite_id, bool edit_mode);
    // The box of w x h for the anchor, by the two placement words (see Placement in the
    // tooltip file); (-1, -1) when word1 and word2 are both 0.
    void PlaceTooltip(int32_t word1, int32_t word2, int32_t w, int32_t h, const TooltipAnchor* anchor,
                      int32_t* x, int32_t* y) const;
    int32_t tooltip_state() const { return tooltip_state_; }
    int32_t tooltip_x() const { return tooltip_x_; }
    int32_t tooltip_y() const { return tooltip_y_; }
    int32_t tooltip_width() const { return tooltip_page_.width; }
    int32_t tooltip_height() const { return tooltip_page_.height; }
    const GraphicPage& tooltip_page() const { return tooltip_page_; }

    int32_t tooltip_subject = -1;
    int32_t tooltip_dialog = -1;
    // The font by its pool handle, looked up at each use: a freed font makes no tooltip.
    const GraphicPool* tooltip_pool = nullptr;
    int32_t tooltip_font_handle = -1;
    ScriptObject tooltip_sprite_proc{};
    ScriptObject tooltip_sprite_proc_edit{};
    uint32_t tooltip_delay = 1000;
    uint32_t tooltip_remain = kTooltipDefaultRemain;
    std::array<int32_t, 4> tooltip_borders{};
    int32_t tooltip_translucent = 0;
    std::array<int32_t, 3> tooltip_background{255, 255, 255};
    std::array<int32_t, 3> tooltip_border{0, 0, 0};

private:
    static constexpr uint32_t kHidden = 1;
    static constexpr uint32_t kWindowsCursor = 2;
    bool ConsoleVisible() const;
    // The cursor frame's rectangle at the pointer (registration point minus hotspot).
    bool CursorRect(DirtyRect* r) const;
    void AddValidSaveUnders();

    Display* display_ = nullptr;
    App* app_ = nullptr;
    DirtyRectList dirty_;
    int32_t cursor_type_ = kCursorPointer;
    int32_t x_ = -1000, y_ = 0;
    SaveUnder cursor_save_;
    std::array<SaveUnder, 4> box_saves_;
    int32_t windows_count_ = 0;
    KelPlayer* player_ = nullptr;
    int32_t kel_handle_ = -1;
    uint32_t flags_ = 0;
    int32_t box_colour_ = 0xffff;
    int32_t anchor_x_ = 0, anchor_y_ = 0;
    bool box_active_ = false;
    int32_t box_left_ = 0, box_top_ = 0, box_right_ = 0, box_bottom_ = 0;
    // The tooltip and the dragged container item: each drawn with a save-under of its own.
    void DrawTooltip(GraphicPage& back);
    void DrawDraggedItem(GraphicPage& back);
    // The anchor of a tooltip: the sprite under the pointer, else the hovered dialog item.
    bool TooltipAnchorRect(TooltipAnchor* anchor) const;
    int32_t tooltip_state_ = kTooltipIdle;
    GraphicPage tooltip_page_;
    SaveUnder tooltip_save_;
    SaveUnder drag_save_;
    int32_t tooltip_x_ = -1, tooltip_y_ = -1;
    uint32_t tooltip_time_ = 0;
};

std::span<const OperatorEntry> CursorOperators();

}  // namespace qorse
