/*
 * Draws the software cursor, the drag box, the tooltip and the dragged item over the back buffer
 * without having the picture beneath redrawn. MoveTo drives it: it collects the areas of the last
 * overlays, has DrawOverlays save the pixels beneath the new ones and draw them, copies the dirty
 * rectangles to the screen, and has EraseOverlays put the saved pixels back. The back buffer thus
 * holds no overlays between moves, which the next capture relies on. The save-unders stay valid
 * after erasing, because their rectangles tell the next move which parts of the screen to repair.
 * When the console is visible or the Windows cursor is in use, the system pointer replaces all of
 * this.
 */
#include "ui/cursor_manager.h"

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "graphics/kel.h"
#include "platform/window.h"
#include "script/script_window.h"
#include "graphics/kel_player.h"
#include "platform/clock.h"

namespace qorse {

namespace {

// The names as the kel wants them: a list ended by a null pointer.
const char* const* NameList() {
    // Built on the first call and kept, so the returned pointer stays valid. The array has one
    // element more than there are names, and value initialisation leaves that last one null.
    static const auto list = [] {
        std::array<const char*, kCursorTypeCount + 1> l{};
        for (int i = 0; i < kCursorTypeCount; ++i) l[static_cast<size_t>(i)] = kCursorTypeNames[i];
        return l;
    }();
    return list.data();
}

constexpr int32_t kCursorHotspot = 1;

}  // namespace

// Faith 2 with kind 1 gives 25 + 1 = 26. The table is not in rising order, so the cursor cannot be
// computed from the faith alone; arguments out of range give 19.
int32_t SpellCursorFor(int32_t faith, int32_t kind) {
    // LIFE, DEATH, ORDER, CHAOS, FIRE, WATER, EARTH, AIR: the first of each faith's three.
    static constexpr int32_t kFirst[8] = {19, 22, 25, 28, 37, 40, 31, 34};
    if (faith < 0 || faith > 7 || kind < 0 || kind > 2) return 19;
    return kFirst[faith] + kind;
}

// ---------------------------------------------------------------- save-unders

void SaveUnder::Capture(GraphicPage& source, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Cleared first, so that a capture which gives up below leaves nothing for Restore to paste.
    valid_ = false;
    // Both ends are inclusive and are clipped to the page: left -5 and right 10 become 0 to 10, a
    // width of 11.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, source.width - 1);
    bottom = std::min(bottom, source.height - 1);
    if (!source.m_ptr || right < left || bottom < top) return;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    // The page is reused while it is large enough and has the same pixel depth; otherwise it is
    // replaced.
    if (!page_.m_ptr || page_.width < w || page_.height < h || page_.sixteen() != source.sixteen()) {
        page_.Free();
        if (!page_.Create(std::max(w, page_.width), std::max(h, page_.height), source.sixteen())) return;
    }
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(source.bytes_per_pixel());
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(page_.Row(row), source.Row(top + row) + static_cast<size_t>(left) * source.bytes_per_pixel(), bytes);
    x_ = left;
    y_ = top;
    w_ = w;
    h_ = h;
    valid_ = true;
}

void SaveUnder::Restore(GraphicPage& source) {
    // An area that no longer fits the page is skipped, since the copy would run past its rows. The
    // save stays valid after a restore, so MoveTo can still use its rectangle.
    if (!valid_ || !source.m_ptr || x_ + w_ > source.width || y_ + h_ > source.height) return;
    const size_t bytes = static_cast<size_t>(w_) * static_cast<size_t>(source.bytes_per_pixel());
    for (int32_t row = 0; row < h_; ++row)
        std::memcpy(source.Row(y_ + row) + static_cast<size_t>(x_) * source.bytes_per_pixel(), page_.Row(row), bytes);
}

// ---------------------------------------------------------------- the cursor

CursorManager::CursorManager() {
    dirty_.SetUp(24, 0, 0, 639, 479);
}

CursorManager::~CursorManager() { FreeCursorSprite(); }

void CursorManager::FreeCursorSprite() {
    delete player_;
    // The null lets LoadCursorKel build a new player later and makes a second call harmless.
    player_ = nullptr;
}

bool CursorManager::ConsoleVisible() const {
    return app_ && app_->script_window && app_->script_window->IsVisible();
}

// Returns 1 on success and 0 on failure. The first load creates the kel in the display's pool;
// later loads go into the same handle while it still names a kel, and the existing player is
// pointed at the result.
int CursorManager::LoadCursorKel(const char* file_name) {
    if (!display_) return 0;
    GraphicPool& pool = display_->graphic_pool;
    static const SequenceNames names(NameList());
    if (kel_handle_ < 0 || !pool.GetKel(kel_handle_)) {
        kel_handle_ = pool.CreateKel(file_name, &names);
        if (kel_handle_ < 0) return 0;
    } else if (!pool.GetKel(kel_handle_)->Load(file_name, &names, display_)) {
        return 0;
    }
    Kel* kel = pool.GetKel(kel_handle_);
    if (!kel || !kel->loaded()) return 0;
    if (!player_) player_ = new (std::nothrow) KelPlayer(kel);
    if (!player_) return 0;
    player_->SetKel(kel);
    cursor_save_.Invalidate();
    for (SaveUnder& s : box_saves_) s.Invalidate();
    // Applies the current type again so that the player shows its action from the newly loaded
    // kel.
    SetCursorType(cursor_type_);
    return 1;
}

// Returns the type that was set before, so a caller can put it back. An invalid type changes no
// cursor, yet still leaves Windows cursor mode.
int32_t CursorManager::SetCursorType(int32_t type) {
    const int32_t previous = cursor_type_;
    flags_ &= ~kWindowsCursor;
    HideWindowsCursor();
    if (type < 0 || type >= kCursorTypeCount) return previous;
    cursor_type_ = type;
    if (player_) player_->SetAction(type);
    Redraw();
    return previous;
}

void CursorManager::SetHidden(bool hidden) {
    if (hidden)
        flags_ |= kHidden;
    else
        flags_ &= ~kHidden;
    Redraw();
}

void CursorManager::ShowWindowsCursor() {
    // windows_count_ holds the last count platform::ShowCursor returned, and a negative count is
    // taken as hidden. The test keeps repeated calls from pushing the count further up.
    if (windows_count_ < 0) {
        windows_count_ = platform::ShowCursor(true);
    }
}

void CursorManager::HideWindowsCursor() {
    if (windows_count_ >= 0) windows_count_ = platform::ShowCursor(false);
}

// Places the frame so that its hotspot lies on the cursor position, and turns the exclusive right
// and bottom into the inclusive ones that the save-unders use. False means there is nothing to
// draw.
bool CursorManager::CursorRect(DirtyRect* r) const {
    if (!player_ || player_->GetFrameCount() <= 0) return false;
    int32_t hx = 0, hy = 0;
    player_->GetHotspot(&hx, &hy, kCursorHotspot, -1);
    DirtyRect at;
    player_->GetRect(&at, x_ - hx, y_ - hy);
    *r = DirtyRect{at.left, at.top, at.right - 1, at.bottom - 1};
    return r->right >= r->left && r->bottom >= r->top;
}

void CursorManager::AddValidSaveUnders() {
    for (const SaveUnder* s : {&cursor_save_, &box_saves_[0], &box_saves_[1], &box_saves_[2], &box_saves_[3],
                               &tooltip_save_, &drag_save_})
        if (s->valid()) {
            const DirtyRect r = s->rect();
            dirty_.Add(r.left, r.top, r.right, r.bottom);
        }
}

void CursorManager::DrawOverlays() {
    if (hidden()) {
        HideWindowsCursor();
        return;
    }
    // The saves are dropped because nothing is drawn over the back buffer here; the EraseOverlays
    // that follows in MoveTo then pastes no old pixels.
    if (ConsoleVisible() || windows_cursor_mode()) {
        ShowWindowsCursor();
        cursor_save_.Invalidate();
        for (SaveUnder& s : box_saves_) s.Invalidate();
        tooltip_save_.Invalidate();
        drag_save_.Invalidate();
        return;
    }
    if (player_)
        HideWindowsCursor();
    else
        ShowWindowsCursor();
    if (!display_) return;
    GraphicPage* back = display_->LockBackBuffer();
    if (!back) return;
    DirtyRect r;
    // Added before the frame changes, as the next frame may have another size; the rectangle is
    // worked out again below.
    if (player_ && CursorRect(&r)) dirty_.Add(r.left, r.top, r.right, r.bottom);
    if (player_) {
        // A cursor sequence steps about every 100 ms whatever the frame rate.
        player_->SetFrame(static_cast<int32_t>((platform::TickCount() % 399) / 100));
        // At tick 1050 the remainder by 399 is 252, so frame 2 was set; the range is 0 to 3.
        // NextFrame then steps on from there.
        player_->NextFrame();
    }
    const bool cursor = player_ && CursorRect(&r);
    // Captured before the box, tooltip and dragged item are drawn, so it holds none of their
    // pixels, although the cursor itself is drawn last to lie on top.
    if (cursor) cursor_save_.Capture(*back, r.left, r.top, r.right, r.bottom);
    const bool box = IsDragBoxBigEnough();
    if (box) {
        // All four edges are saved before one is drawn. The corners belong to the left and right
        // edges, so for a box from 10 to 20 the top and bottom saves run from 11 to 19.
        box_saves_[0].Capture(*back, box_left_, box_top_, box_left_, box_bottom_);
        box_saves_[1].Capture(*back, box_right_, box_top_, box_right_, box_bottom_);
        box_saves_[2].Capture(*back, box_left_ + 1, box_top_, box_right_ - 1, box_top_);
        box_saves_[3].Capture(*back, box_left_ + 1, box_bottom_, box_right_ - 1, box_bottom_);
        const int32_t w = box_right_ - box_left_ + 1, h = box_bottom_ - box_top_ + 1;
        back->FillRect(box_left_, box_top_, 1, h, box_colour_);
        back->FillRect(box_right_, box_top_, 1, h, box_colour_);
        back->FillRect(box_left_, box_top_, w, 1, box_colour_);
        back->FillRect(box_left_, box_bottom_, w, 1, box_colour_);
        dirty_.Add(box_left_, box_top_, box_left_, box_bottom_);
        dirty_.Add(box_right_, box_top_, box_right_, box_bottom_);
        dirty_.Add(box_left_, box_top_, box_right_, box_top_);
        dirty_.Add(box_left_, box_bottom_, box_right_, box_bottom_);
    } else {
        for (SaveUnder& s : box_saves_) s.Invalidate();
    }
    DrawTooltip(*back);
    DrawDraggedItem(*back);
    if (cursor) {
        player_->Draw(*back, r.left, r.top, -1, 0);
        dirty_.Add(r.left, r.top, r.right, r.bottom);
    }
    display_->UnlockBackBuffer(back);
}

void CursorManager::EraseOverlays() {
    if (!display_) return;
    GraphicPage* back = display_->LockBackBuffer();
    if (!back) return;
    // The reverse of the drawing order, so that overlapping overlays restore the screen.
    cursor_save_.Restore(*back);
    drag_save_.Restore(*back);
    tooltip_save_.Restore(*back);
    for (SaveUnder& s : box_saves_) s.Restore(*back);
    display_->UnlockBackBuffer(back);
}

int CursorManager::MoveTo(int32_t x, int32_t y) {
    if (hidden()) {
        HideWindowsCursor();
        x_ = x;
        y_ = y;
        return 0;
    }
    if (ConsoleVisible()) {
        ShowWindowsCursor();
        return 0;
    }
    // The old areas go in before the saves are overwritten and the new ones after drawing, so one
    // blit both wipes the overlays from their old place and shows them at the new one.
    dirty_.Empty();
    AddValidSaveUnders();
    x_ = x;
    y_ = y;
    // The anchor may end up on either side: anchor 50 with the pointer at 30 gives a box from 30
    // to 50.
    if (box_active_) {
        box_left_ = std::min(anchor_x_, x);
        box_right_ = std::max(anchor_x_, x);
        box_top_ = std::min(anchor_y_, y);
        box_bottom_ = std::max(anchor_y_, y);
    }
    DrawOverlays();
    AddValidSaveUnders();
    if (display_) display_->BlitDirtyRects(dirty_);
    dirty_.Empty();
    // Must follow the blit, or the screen would never receive the overlays.
    EraseOverlays();
    return 0;
}

// The box starts as a single point at the cursor and grows in MoveTo; it is drawn only once
// IsDragBoxBigEnough agrees.
void CursorManager::BeginDragBox() {
    anchor_x_ = box_left_ = box_right_ = x_;
    anchor_y_ = box_top_ = box_bottom_ = y_;
    box_active_ = true;
}

void CursorManager::EndDragBox() {
    if (box_active_) {
        dirty_.Add(box_left_, box_top_, box_left_, box_bottom_);
        dirty_.Add(box_right_, box_top_, box_right_, box_bottom_);
        dirty_.Add(box_left_, box_top_, box_right_, box_top_);
        dirty_.Add(box_left_, box_bottom_, box_right_, box_bottom_);
    }
    box_active_ = false;
}

// Moves the anchor and the side lying on it, while the opposite side stays. With anchor 50, a box
// from 30 to 50 and dx -5, the right side and the anchor become 45. The sides must be compared
// before the anchor changes.
void CursorManager::ShiftDragBox(int32_t dx, int32_t dy) {
    if (box_left_ == anchor_x_)
        box_left_ += dx;
    else
        box_right_ += dx;
    if (box_top_ == anchor_y_)
        box_top_ += dy;
    else
        box_bottom_ += dy;
    anchor_x_ += dx;
    anchor_y_ += dy;
}

bool CursorManager::IsDragBoxBigEnough() const {
    // The sides are inclusive, so this asks for a size of at least the minimum less nothing: with
    // a minimum of 4, 10 to 13 passes and 10 to 12 does not.
    return box_active_ && box_right_ - box_left_ > min_box_width - 2 && box_bottom_ - box_top_ > min_box_height - 2;
}

void CursorManager::RestoreState(const State& state) {
    // The flags come first because the test below depends on them.
    flags_ = state.flags;
    if (windows_cursor_mode())
        ShowWindowsCursor();
    else
        SetCursorType(state.type);
}

void CursorManager::SetWaitCursor() {
    // Assigned rather than added, so a hidden flag is cleared as well and DrawOverlays does not
    // stop at its hidden test. The cursor type is left as it was.
    flags_ = kWindowsCursor;
    ShowWindowsCursor();
    Redraw();
}

void CursorManager::WarpMouse(int32_t x, int32_t y, bool keep) {
    if (app_ && !app_->WindowActive) return;
    // Without keep, the old cursor and box areas are forgotten, so MoveTo does not add them to the
    // dirty rectangles.
    if (!keep) {
        cursor_save_.Invalidate();
        for (SaveUnder& s : box_saves_) s.Invalidate();
    }
    // The system's own pointer is not moved: the window shows only the software one.
    MoveTo(x, y);
}

}  // namespace qorse
