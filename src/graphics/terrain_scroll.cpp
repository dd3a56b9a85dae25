// Scrolling the map view in two levels. A coarse scroll shifts the render buffer's picture by
// one margin at once and clears the band it exposes; the fine steps that follow move the view
// window back over the shifted picture a few pixels a tick, while the exposed band is drawn
// a batch of cells at a time, so that no tick re-renders the whole terrain.

#include <algorithm>
#include <cstdlib>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/terrain_view.h"

namespace qorse {

namespace {

// Indexed by direction, clockwise from 0 as up the screen: 1 is up and right, 2 right, 4 down, 6
// left. The signs are those of the view's own movement; the scroll and render offsets, which move
// the picture, take them negated.
constexpr int32_t kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kStepY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

bool IsDirection(int32_t d) { return d >= 0 && d < 8; }

}  // namespace

// Moves the picture against the direction by a whole margin and the window along with it, less one
// fine step. For direction 0 with margin_y 32 and fine_step_y 8 the picture drops 32 rows and the
// window starts at 56, so the first step already shows 8 rows of movement; later steps take it to
// 48, 40 and 32, the margin. d indexes the table unchecked and must be 0 to 7.
void TerrainView::CoarseShift(int32_t d) {
    const int32_t mx = margin_x, my = margin_y, w = 2 * mx + 640;
    using platform::Rect;
    struct Shift {
        Rect source;
        int32_t x, y;
        Rect fill[2];
        int fills;
    };
    const Shift shifts[8] = {
        {{0, 0, w, my + 383}, 0, my, {{0, 0, w, my}, {}}, 1},
        {{mx, 0, w, my + 383}, 0, my, {{0, 0, w, my}, {mx + 640, 0, w, 2 * my + 383}}, 2},
        {{mx, 0, w, 2 * my + 383}, 0, 0, {{mx + 640, 0, w, 2 * my + 383}, {}}, 1},
        {{mx, my, w, 2 * my + 383}, 0, 0, {{mx + 640, 0, w, 2 * my + 383}, {0, my + 383, w, 2 * my + 383}}, 2},
        {{0, my, w, 2 * my + 383}, 0, 0, {{0, my + 383, w, 2 * my + 383}, {}}, 1},
        {{0, my, mx + 640, 2 * my + 383}, mx, 0, {{0, 0, mx, 2 * my + 383}, {0, my + 383, w, 2 * my + 383}}, 2},
        {{0, 0, mx + 640, 2 * my + 383}, mx, 0, {{0, 0, mx, 2 * my + 383}, {}}, 1},
        {{0, 0, mx + 640, my + 383}, mx, my, {{0, 0, w, my}, {0, 0, mx, 2 * my + 383}}, 2},
    };
    const Shift& s = shifts[d];
    if (display_) {
        if (platform::Surface* render = display_->DDSURFACE[RENDERBUFFER].get()) {
            render->BltFast(s.x, s.y, render, &s.source, platform::DDBLTFAST_NOCOLORKEY);
            platform::BltFx fx;
            fx.fill_color = 0;
            for (int i = 0; i < s.fills; ++i) render->Blt(&s.fill[i], nullptr, nullptr, platform::DDBLT_COLORFILL, &fx);
        }
    }
    render_offset_x -= kStepX[d] * mx;
    render_offset_y -= kStepY[d] * my;
    window_x = mx - kStepX[d] * (mx - fine_step_x);
    window_y = my - kStepY[d] * (my - fine_step_y);
    if (wrapping) FoldToNearestCopy();
}

// Scroll, render offset and sprites move by the same amount, so the pixels already in the buffer
// stay right. With scroll_y 0, scroll_x -1000 and a copy at (900, 0), scroll_x becomes -100, and
// the cells drawn as that copy now count as the map itself.
void TerrainView::FoldToNearestCopy() {
    int32_t best = std::max(std::abs(scroll_x), std::abs(scroll_y));
    int32_t nearest = -1;
    for (size_t i = 0; i < 8; ++i) {
        const int32_t d = std::max(std::abs(scroll_x + wrap_x[i]), std::abs(scroll_y + wrap_y[i]));
        // Strictly nearer: on a tie the present copy stays, so two equally near copies cannot
        // alternate.
        if (d < best) {
            best = d;
            nearest = static_cast<int32_t>(i);
        }
    }
    if (nearest < 0) return;
    const int32_t dx = wrap_x[static_cast<size_t>(nearest)], dy = wrap_y[static_cast<size_t>(nearest)];
    render_offset_x += dx;
    render_offset_y += dy;
    scroll_x += dx;
    scroll_y += dy;
    if (map_) map_->ShiftSprites(dx, dy);
}

void TerrainView::Scroll(int32_t d) {
    if (!IsDirection(d)) return;
    // Must come first: the cell count below places the bands by the render offset that the shift
    // has just changed.
    CoarseShift(d);
    const int32_t mx = margin_x, my = margin_y;
    const std::array<int32_t, 4> north{0, 0, 2 * mx + 639, my};
    const std::array<int32_t, 4> east{mx + 639, 0, 2 * mx + 639, 2 * my + 383};
    const std::array<int32_t, 4> south{0, my + 383, 2 * mx + 639, 2 * my + 383};
    const std::array<int32_t, 4> west{0, 0, mx, 2 * my + 383};
    struct Bands {
        std::array<int32_t, 4> a, b;
        int32_t two;
    };
    const Bands bands[8] = {
        {north, {}, 0},
        {north, {mx + 639, my, 2 * mx + 639, 2 * my + 383}, 1},
        {east, {}, 0},
        {east, {0, my + 383, mx + 639, 2 * my + 383}, 1},
        {south, {}, 0},
        {west, {mx, my + 383, 2 * mx + 639, 2 * my + 383}, 1},
        {west, {}, 0},
        {north, {0, my, mx, 2 * my + 383}, 1},
    };
    band_a = bands[d].a;
    band_b = bands[d].b;
    two_bands = bands[d].two;
    const int32_t k = FineSteps();
    // Rounded up and spread over one step fewer than the scroll has, so the band is complete
    // before the last step. 100 cells in 4 steps give (100 + 2) / 3 = 34 a batch: 34, 34 and 32.
    // FineSteps returns at least 2, which keeps the divisor above zero.
    cells_per_step = (CountVisibleCells(band_a, band_b, two_bands != 0) + k - 2) / (k - 1);
    step_count = 0;
    next_column = next_row = 0;
    scrolling = 1;
}

// One tick of a running scroll: the window is copied out first, then a batch of the exposed band
// is drawn, then the offsets advance. The batch is not needed for the frame just copied, as the
// band lies in the margin beyond the window.
int TerrainView::ScrollStep(int32_t d) {
    if (display_) {
        platform::Surface* render = display_->DDSURFACE[RENDERBUFFER].get();
        platform::Surface* back = display_->DDSURFACE[BACKBUFFER].get();
        if (render && back) {
            const platform::Rect window{window_x, window_y, window_x + 640, window_y + 384};
            back->BltFast(0, 0, render, &window, platform::DDBLTFAST_NOCOLORKEY);
        }
    }
    if (++step_count >= FineSteps()) scrolling = 0;
    RenderCells(band_a, band_b, true);
    const int32_t u = IsDirection(d) ? kStepX[d] * fine_step_x : 0;
    const int32_t t = IsDirection(d) ? kStepY[d] * fine_step_y : 0;
    // The window is not moved after the last step, which would carry it past its resting place.
    // The scroll offset advances on that step too, because CoarseShift had put the window one fine
    // step ahead of it.
    if (scrolling) {
        window_x += u;
        window_y += t;
    }
    scroll_x -= u;
    scroll_y -= t;
    if (map_) map_->ShiftSprites(-u, -t);
    return 1;
}

void TerrainView::AutoScroll() {
    App* app = display_ ? display_->app() : nullptr;
    if (!scrolling) {
        if (app && app->ScrollLimited && view_state >= 0 && view_state < 8) {
            const int32_t r = view_state;
            // The scroll offset as it would be one fine step on. It grows as the view goes up or
            // left, so y_max limits the way up and x_min the way right.
            const int32_t nx = scroll_x - kStepX[r] * fine_step_x, ny = scroll_y - kStepY[r] * fine_step_y;
            const int32_t x_min = app->ScrollXMin, x_max = app->ScrollXMax;
            const int32_t y_min = app->ScrollYMin, y_max = app->ScrollYMax;
            // A diagonal stopped on one axis goes on along the other, and stops when both are
            // blocked. With view_state and AutoScrollDirection both 1, scroll_y 0, y_max 0 and a
            // step of 8, ny is 8 and too far; if nx is still in range, the direction becomes 2.
            switch (app->AutoScrollDirection) {
            case 0:
                if (ny > y_max) view_state = -1;
                break;
            case 1:
                if (ny > y_max && nx >= x_min) view_state = 2;
                else if (ny <= y_max && nx < x_min) view_state = 0;
                else if (ny > y_max && nx < x_min) view_state = -1;
                break;
            case 2:
                if (nx < x_min) view_state = -1;
                break;
            case 3:
                if (ny < y_min && nx >= x_min) view_state = 2;
                else if (ny >= y_min && nx < x_min) view_state = 4;
                else if (ny < y_min && nx < x_min) view_state = -1;
                break;
            case 4:
                if (ny < y_min) view_state = -1;
                break;
            case 5:
                if (ny < y_min && nx <= x_max) view_state = 6;
                else if (ny >= y_min && nx > x_max) view_state = 4;
                else if (ny < y_min && nx > x_max) view_state = -1;
                break;
            case 6:
                if (nx > x_max) view_state = -1;
                break;
            case 7:
                if (ny > y_max && nx <= x_max) view_state = 6;
                else if (ny <= y_max && nx > x_max) view_state = 0;
                else if (ny > y_max && nx > x_max) view_state = -1;
                break;
            default:
                break;
            }
        }
        const auto direction = static_cast<int8_t>(view_state);
        // Render hands this value to ScrollStep for each step, so it changes only between scrolls;
        // a new view_state set during a scroll waits until that scroll has ended.
        if (app) app->AutoScrollDirection = direction;
        if (direction >= 0) Scroll(direction);
    }
    if (app) {
        app->Redraw(true, scrolling != 0);
    } else if (display_) {
        display_->RenderMapView(scrolling != 0);
    }
}

}  // namespace qorse
