// The per-tick sprite pass over the map view. Before the terrain is refreshed every sprite
// that changed adds its rectangle to the terrain list; after it, every sprite is drawn once,
// in the first wrap copy in which it is seen, and the display's dirty lists move on so that
// the next pass also redraws where the sprites stood in this one.

#include <algorithm>

#include "graphics/display.h"
#include "platform/debug_output.h"
#include "script/object.h"
#include "world/map.h"
#include "world/sprite.h"

namespace qorse {

namespace {

// The terrain list as the sprites' InvalidateRect sees it.
class DirtyListSink final : public DirtyRectSink {
public:
    explicit DirtyListSink(DirtyRectList& list) : list_(list) {}
    void Add(const ScreenRect& r) override { list_.Add(r.left, r.top, r.right, r.bottom); }

private:
    DirtyRectList& list_;
};

// Moves a sprite's screen position by a wrap copy's offset for the length of one test.
class ShiftedPosition {
public:
    ShiftedPosition(Sprite& sprite, int32_t dx, int32_t dy)
        : sprite_(sprite), x_(sprite.screen_x), y_(sprite.screen_y) {
        sprite.screen_x = WrapAdd(x_, dx);
        sprite.screen_y = WrapAdd(y_, dy);
    }
    ~ShiftedPosition() {
        sprite_.screen_x = x_;
        sprite_.screen_y = y_;
    }
    ShiftedPosition(const ShiftedPosition&) = delete;
    ShiftedPosition& operator=(const ShiftedPosition&) = delete;

private:
    Sprite& sprite_;
    int32_t x_, y_;
};

void ClearDrawnBits(std::span<Sprite* const> list) {
    for (Sprite* s : list) s->draw_flags &= static_cast<uint8_t>(~kDrawnThisPass);
}

}  // namespace

void Map::InvalidateSprites() {
    Display* display = hooks.view ? hooks.view->display() : nullptr;
    if (!display) return;
    DirtyListSink terrain(display->TerrainList());
    const std::span<Sprite* const> list = sprites.DrawList();
    ClearDrawnBits(list);
    for (int32_t copy : WrapCopies()) {
        const auto c = static_cast<size_t>(copy);
        for (Sprite* s : list) {
            if (s->draw_flags & kDrawnThisPass) continue;
            ShiftedPosition shifted(*s, hooks.view->wrap_x[c], hooks.view->wrap_y[c]);
            if (!s->IntersectsRect(kMapViewRect)) continue;
            s->InvalidateRect(&terrain);
            s->draw_flags |= kDrawnThisPass;
        }
    }
    for (const DirtyRect& r : display->ExtraList().Rects())
        display->TerrainList().Add(r.left, r.top, r.right, r.bottom);
}

void Map::DrawSprites(bool full) {
    Display* display = hooks.view ? hooks.view->display() : nullptr;
    if (!display) return;
    const std::span<Sprite* const> list = sprites.DrawList();
    ClearDrawnBits(list);
    // An unchanged sprite is redrawn only where the terrain under it was.
    display->SecondList().CopyFrom(display->TerrainList());
    incremental_drawing = !full;
    for (int32_t copy : WrapCopies()) {
        const auto c = static_cast<size_t>(copy);
        for (Sprite* s : list) {
            if (s->draw_flags & kDrawnThisPass) continue;
            ShiftedPosition shifted(*s, hooks.view->wrap_x[c], hooks.view->wrap_y[c]);
            if (!s->IntersectsRect(kMapViewRect)) continue;
            s->Draw(s->screen_x, s->screen_y, -1);
            s->draw_flags |= kDrawnThisPass;
        }
    }
    incremental_drawing = false;
    for (Sprite* s : list)
        if (!(s->draw_flags & kDrawnThisPass)) s->drawn_x = kOffScreen;
    // The combat's lightning bolts are drawn here once the combat draws them.

    // The rectangles of this pass go to the screen now, and stay in the terrain list for the
    // next pass, which must redraw where the sprites stood.
    display->ScratchList().CopyFrom(display->ScreenList());
    for (const DirtyRect& r : display->TerrainList().Rects())
        display->ScreenList().Add(r.left, r.top, r.right, r.bottom);
    display->TerrainList().CopyFrom(display->ScratchList());

    if (display->SpriteDirtyTestFlags & 0x01) {
        if (GraphicPage* back = display->LockBackBuffer()) {
            display->SpriteCoverList().DrawOutlines(*back, 0xFFFF);
            display->UnlockBackBuffer(back);
        }
    }
}

void Map::DrawTileOutline(int32_t x, int32_t y, int32_t colour_index) {
    if (!hooks.view || width_ <= 0) return;
    static constexpr int32_t kCorner[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    float sx[5], sy[5];
    for (int k = 0; k < 5; ++k) {
        ProjectedPoint p;
        const int32_t cx = x + kCorner[k][0], cy = y + kCorner[k][1];
        p.x = static_cast<float>(cx - width_ / 2);
        p.y = static_cast<float>(cy - height_ / 2);
        p.z = ElevationAt(cx, cy);
        hooks.view->MapToScreen(&p);
        sx[k] = p.screen_x;
        sy[k] = p.screen_y;
    }
    Display* display = hooks.view->display();
    const uint16_t* palette = display ? display->AppPalette0 : nullptr;
    const int32_t index = colour_index & 0xFF;
    // Without the App's palette the index is shown as a grey of its value.
    const int32_t colour = palette ? palette[index]
                                   : DisplayService::RGBToPixel565(index, index, index);
    for (int k = 0; k < 4; ++k)
        DrawLine(TruncToInt32(sx[k]), TruncToInt32(sy[k]), TruncToInt32(sx[k + 1]),
                 TruncToInt32(sy[k + 1]), colour);
}

void Map::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
    Display* display = hooks.view ? hooks.view->display() : nullptr;
    if (!display) return;
    GraphicPage* page = display->LockBackBuffer();
    if (!page) return;
    if (page->m_ptr && page->sixteen()) {
        const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
        const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        const bool x_major = ax >= ay;
        const int64_t major = x_major ? ax : ay, minor = x_major ? ay : ax;
        const int64_t major_start = x_major ? x0 : y0, minor_start = x_major ? y0 : x0;
        const int64_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
        const int64_t minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
        // Point k (1 .. major + 1) lies k pixels along the major axis from the start: one
        // pixel is moved before each point is plotted. The error term starts at half the
        // major length, so after k steps the minor axis has moved ceil((k minor - major/2) /
        // major) pixels. Only the points whose major coordinate can lie inside the view are
        // walked, so a wild projection costs no more than a line across the screen.
        const int64_t half = major / 2;
        auto minor_moves = [&](int64_t k) {
            if (major == 0) return int64_t{0};
            // k and the minor length may both come near 2^32: the product needs 128 bits.
            const __int128 n = static_cast<__int128>(k) * minor - half;
            return n <= 0 ? int64_t{0} : static_cast<int64_t>((n + major - 1) / major);
        };
        const int64_t low = 1, high = (x_major ? 639 : 383) - 1;  // 0 < x < 639, 0 < y < 383
        int64_t k_first = 1, k_last = major + 1;
        if (major_step > 0) {
            k_first = std::max(k_first, low - major_start);
            k_last = std::min(k_last, high - major_start);
        } else {
            k_first = std::max(k_first, major_start - high);
            k_last = std::min(k_last, major_start - low);
        }
        for (int64_t k = k_first; k <= k_last; ++k) {
            const int64_t a = major_start + k * major_step;
            const int64_t b = minor_start + minor_moves(k) * minor_step;
            const int64_t x = x_major ? a : b, y = x_major ? b : a;
            if (x > 0 && x < 639 && y > 0 && y < 383 && x < page->width && y < page->height) {
                auto* row = reinterpret_cast<uint16_t*>(page->Row(static_cast<int32_t>(y)));
                row[x] = static_cast<uint16_t>(colour);
            }
        }
    }
    display->UnlockBackBuffer(page);
}

}  // namespace qorse
