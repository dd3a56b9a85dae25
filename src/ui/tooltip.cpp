// The tooltip: a framed box of text rendered once into a page of its own, placed next to the
// sprite or dialog item under the pointer (or the pointer itself) so that it stays on the
// screen, shown after its delay and hidden after its remain time, and drawn as an overlay with
// its own save-under. The dragged item of a container drag is drawn at the pointer here too.

#include <algorithm>

#include "app/app.h"
#include "graphics/font.h"
#include "graphics/graphic_pool.h"
#include "platform/clock.h"
#include "ui/container.h"
#include "ui/cursor_manager.h"
#include "ui/interface.h"
#include "world/map.h"
#include "world/sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// The first four bits put the box outside the named edge of the anchor, while the JUST bits line
// it up with the anchor's middle. TT_MOUSE moves nothing itself: PlaceTooltip reads it to swap the
// anchor for the cursor's rectangle before Apply runs.
constexpr int32_t TT_TOP = 1;
constexpr int32_t TT_BOTTOM = 2;
constexpr int32_t TT_LEFT = 4;
constexpr int32_t TT_RIGHT = 8;
constexpr int32_t TT_MOUSE = 16;
constexpr int32_t TT_JUST_LEFT = 32;
constexpr int32_t TT_JUST_RIGHT = 64;
constexpr int32_t TT_JUST_TOP = 128;
constexpr int32_t TT_JUST_BOTTOM = 256;
constexpr int32_t TT_JUST_CENTER = 512;
constexpr int32_t TT_JUST_VCENTER = 1024;

// The box at the anchor by one placement word.
void Apply(int32_t word, const TooltipAnchor& a, int32_t w, int32_t h, int32_t* x, int32_t* y) {
    *x = a.x;
    *y = a.y;
    // The tests run in order and overwrite each other, so of several bits for one axis the last
    // one wins, and an axis without a bit keeps the anchor's left or top. With a.x = 100, a.width
    // = 40 and w = 60, TT_LEFT gives x = 40, TT_RIGHT gives 140 and TT_JUST_CENTER gives 100 + 20
    // - 30 = 90.
    if (word & TT_TOP) *y = a.y - h;
    if (word & TT_BOTTOM) *y = a.y + a.height;
    if (word & TT_LEFT) *x = a.x - w;
    if (word & TT_RIGHT) *x = a.x + a.width;
    if (word & TT_JUST_LEFT) *x = a.x + (a.width >> 1);
    if (word & TT_JUST_RIGHT) *x = a.x + (a.width >> 1) - w;
    if (word & TT_JUST_TOP) *y = a.y + (a.height >> 1);
    if (word & TT_JUST_BOTTOM) *y = a.y + (a.height >> 1) - h;
    if (word & TT_JUST_CENTER) *x = a.x + (a.width >> 1) - (w >> 1);
    if (word & TT_JUST_VCENTER) *y = a.y + (a.height >> 1) - (h >> 1);
}

// The right and bottom tests are strict: a box with x + w equal to 640 counts as not fitting,
// which agrees with the clamp to 639 - w in PlaceTooltip.
bool Fits(int32_t x, int32_t y, int32_t w, int32_t h) { return x >= 0 && x + w < 640 && y >= 0 && y + h < 480; }

// Each side is cut to the 640 by 480 screen and held at 0 or more; otherwise a box off the screen
// both ways would multiply two negative sides into a positive area. A box at x = -20 with w = 60
// has 40 visible columns.
int64_t VisibleArea(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int64_t vw = std::max<int64_t>(0, static_cast<int64_t>(std::min(x + w, 640)) - std::max(x, 0));
    const int64_t vh = std::max<int64_t>(0, static_cast<int64_t>(std::min(y + h, 480)) - std::max(y, 0));
    return vw * vh;
}

}  // namespace

// A sprite under the pointer that has bounds wins over the hovered dialog item. On false the
// anchor is left as it was.
bool CursorManager::TooltipAnchorRect(TooltipAnchor* anchor) const {
    if (!app_) return false;
    World* world = WorldOf(app_->game);
    if (Map* map = world ? &world->map() : nullptr) {
        const int32_t id = map->SpriteIdAtScreen(x_, y_);
        if (Sprite* s = id >= 0 ? map->sprites.GetSprite(id) : nullptr) {
            ScreenRect r;
            if (s->GetBounds(&r)) {
                *anchor = TooltipAnchor{r.left, r.top, r.right - r.left, r.bottom - r.top};
                return true;
            }
        }
    }
    auto* ui = dynamic_cast<Interface*>(app_->services.ui);
    if (!ui) return false;
    // The item the dialog routing found under the pointer, whose hover procedure asks.
    Dialog* d = ui->dialogs.GetDialog(ui->dialogs.hovered_dialog);
    const DialogItem* it = d ? d->Item(ui->dialogs.hovered_item) : nullptr;
    if (!it) return false;
    // Item rectangles include their right and bottom edges, hence the + 1 in the size below; the
    // sprite bounds above are used without it.
    const DialogRect r = ui->dialogs.ItemRect(*it, d->x, d->y);
    if (r.empty()) return false;
    *anchor = TooltipAnchor{r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1};
    return true;
}

// Tries the box by word1, then by word2, and takes the first that fits whole. Without an anchor,
// or with both words 0, the position stays -1, -1, even for a TT_MOUSE word.
void CursorManager::PlaceTooltip(int32_t word1, int32_t word2, int32_t w, int32_t h, const TooltipAnchor* anchor,
                                 int32_t* x, int32_t* y) const {
    *x = *y = -1;
    // A missing first word repeats the second. A missing second word stays 0, which Apply turns
    // into the anchor's top left corner.
    if (word1 == 0) word1 = word2;
    if ((word1 == 0 && word2 == 0) || !anchor) return;
    int32_t cx[2], cy[2];
    const int32_t words[2] = {word1, word2};
    for (int k = 0; k < 2; ++k) {
        TooltipAnchor a = *anchor;
        DirtyRect r;
        if ((words[k] & TT_MOUSE) && CursorRect(&r)) a = TooltipAnchor{r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1};
        else if (words[k] & TT_MOUSE) a = TooltipAnchor{x_, y_, 1, 1};  // no cursor picture yet: the pointer
        Apply(words[k], a, w, h, &cx[k], &cy[k]);
        if (Fits(cx[k], cy[k], w, h)) {
            *x = cx[k];
            *y = cy[k];
            return;
        }
    }
    // Neither position fitted, so the loop has filled both entries. The one with more of the box
    // on the screen is kept, the second on a tie, and is then pushed inside.
    const int k = VisibleArea(cx[0], cy[0], w, h) > VisibleArea(cx[1], cy[1], w, h) ? 0 : 1;
    int32_t px = cx[k], py = cy[k];
    // The far edge is corrected before the near one, so a box too large for the screen ends up at
    // 0. With w = 200, px = 500 becomes 439.
    if (px + w > 639) px = 639 - w;
    if (px < 0) px = 0;
    if (py + h > 479) py = 479 - h;
    if (py < 0) py = 0;
    *x = px;
    *y = py;
}

// Renders the text into the tooltip's page, places it and starts the clock. Without a font it
// returns early and leaves the current tooltip and its state untouched.
void CursorManager::ShowTooltip(int32_t word1, int32_t word2, std::string_view text, bool at_once, bool centred) {
    const Font* f = tooltip_pool ? tooltip_pool->GetFont(tooltip_font_handle) : nullptr;
    if (!f) return;
    int32_t widest = 0, lines = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A line is measured only when its newline is reached, so the text must end each line with
        // one. "ab\ncd" counts as one line, and a text without a newline has height 0 and gets no
        // page.
        if (text[i] != '\n') continue;
        widest = std::max(widest, f->TextWidth(text.substr(start), static_cast<int32_t>(i - start)));
        ++lines;
        start = i + 1;
    }
    // The width has a floor of two cells and a bit: with cell_width 8 and a widest line of 10, it
    // is max(10, 17) + 1 = 18.
    const int32_t w = std::max(widest, 2 * f->cell_width + 1) + 1;
    const int32_t h = f->line_height * lines;
    tooltip_page_.Free();
    if (w > 0 && h > 0 && w <= 640 && h <= 480 && tooltip_page_.Create(w, h, true)) {
        int32_t fill;
        // DrawTooltip passes this same kTooltipShadow to the shadowed draw, so the two uses must
        // stay equal.
        if (tooltip_translucent) fill = kTooltipShadow;
        else if (centred) fill = NearestColour(tooltip_page_, 5, 5, 5);
        else fill = NearestColour(tooltip_page_, tooltip_background[0], tooltip_background[1], tooltip_background[2]);
        tooltip_page_.FillRect(0, 0, w, h, fill);
        f->DrawText(tooltip_page_, text, 0, 0, w, h, kAlignCentre, -1, 0);
        const int32_t border = NearestColour(tooltip_page_, tooltip_border[0], tooltip_border[1], tooltip_border[2]);
        tooltip_page_.DrawLine(0, 0, w - 1, 0, border);
        tooltip_page_.DrawLine(w - 1, 0, w - 1, h - 1, border);
        tooltip_page_.DrawLine(w - 1, h - 1, 0, h - 1, border);
        tooltip_page_.DrawLine(0, h - 1, 0, 0, border);
    }
    // This one-pixel anchor serves the centred form, which skips the search for a sprite or item.
    // Otherwise TooltipAnchorRect overwrites it or a null anchor is passed on.
    TooltipAnchor anchor{320, 190, 1, 1};
    const bool anchored = centred || TooltipAnchorRect(&anchor);
    PlaceTooltip(word1, word2, w, h, anchored ? &anchor : nullptr, &tooltip_x_, &tooltip_y_);
    tooltip_state_ = at_once ? kTooltipShown : kTooltipPending;
    // The same time stamp measures the delay while pending and the remain time while shown.
    tooltip_time_ = platform::TickCount();
    if (at_once) Redraw();
}

// Stopped is not idle: HoverSprite stays quiet until ResetTooltip is called. The state changes
// before Redraw so that DrawTooltip no longer draws the box.
void CursorManager::StopTooltip() {
    const bool was_shown = tooltip_state_ == kTooltipShown;
    tooltip_state_ = kTooltipStopped;
    if (was_shown) Redraw();
}

void CursorManager::ResetTooltip() {
    const bool was_shown = tooltip_state_ == kTooltipShown;
    // Forgets the subject here and in the dialog routing, and returns to idle, the one state in
    // which HoverSprite runs a procedure.
    tooltip_subject = tooltip_dialog = -1;
    tooltip_state_ = kTooltipIdle;
    if (app_)
        if (auto* ui = dynamic_cast<Interface*>(app_->services.ui)) ui->dialogs.tooltip_dialog = ui->dialogs.tooltip_item = -1;
    if (was_shown) Redraw();
}

void CursorManager::TooltipTick() {
    const uint32_t now = platform::TickCount();
    if (tooltip_state_ == kTooltipPending && now - tooltip_time_ > tooltip_delay) {
        // The clock restarts here so that the remain time counts from the appearance. With a delay
        // of 500 and a remain of 3000, a request at 1000 shown by a tick at 1510 is stopped by the
        // first tick after 4510.
        tooltip_time_ = now;
        tooltip_state_ = kTooltipShown;
        Redraw();
    } else if (tooltip_state_ == kTooltipShown && now - tooltip_time_ > tooltip_remain) {
        StopTooltip();
    }
}

void CursorManager::HoverSprite(int32_t sprite_id, bool edit_mode) {
    // Both procedures must be set, although only the one for the current mode is run.
    if (!tooltip_sprite_proc.is_proc() || !tooltip_sprite_proc_edit.is_proc()) return;
    if (tooltip_state_ != kTooltipIdle || sprite_id == -1 || !app_ || !app_->interpreter) return;
    tooltip_subject = sprite_id;
    app_->interpreter->PushInt(sprite_id);
    app_->interpreter->Execute(edit_mode ? tooltip_sprite_proc_edit : tooltip_sprite_proc);
}

void CursorManager::DrawTooltip(GraphicPage& back) {
    const int32_t w = tooltip_page_.width, h = tooltip_page_.height;
    if (tooltip_state_ != kTooltipShown || !tooltip_page_.m_ptr || w <= 0 || h <= 0) {
        tooltip_save_.Invalidate();
        return;
    }
    // The background is captured before the box is drawn, or the save-under would hold the box
    // itself. Its corners are inclusive, hence the - 1.
    tooltip_save_.Capture(back, tooltip_x_, tooltip_y_, tooltip_x_ + w - 1, tooltip_y_ + h - 1);
    const Doodad whole(&tooltip_page_, 0, 0, w, h);
    if (tooltip_translucent) back.DrawDoodadShadowed(whole, tooltip_x_, tooltip_y_, -1, kTooltipShadow);
    else back.DrawDoodad(whole, tooltip_x_, tooltip_y_);
    dirty_.Add(tooltip_x_, tooltip_y_, tooltip_x_ + w - 1, tooltip_y_ + h - 1);
}

void CursorManager::DrawDraggedItem(GraphicPage& back) {
    auto* ui = app_ ? dynamic_cast<Interface*>(app_->services.ui) : nullptr;
    GraphicPool* pool = display_ ? &display_->graphic_pool : nullptr;
    // A missing interface, display or drag source leaves c null and the size 0, so past the size
    // test c, ui and pool are all set.
    Container* c = ui && pool && ui->container_drag.source >= 0 ? pool->GetContainer(ui->container_drag.source) : nullptr;
    const int32_t w = c ? c->GetDragWidth(*pool) : 0, h = c ? c->GetDragHeight(*pool) : 0;
    if (w <= 0 || h <= 0) {
        drag_save_.Invalidate();
        return;
    }
    const int32_t x = x_ + ui->container_drag.offset_x, y = y_ + ui->container_drag.offset_y;
    drag_save_.Capture(back, x, y, x + w - 1, y + h - 1);
    c->DrawDragged(*pool, back, x, y);
    dirty_.Add(x, y, x + w - 1, y + h - 1);
}

}  // namespace qorse
