// Filled rectangles, clipped lines and the inverting dashed lines and frames of GraphicPage.
// Lines keep the original's integer clipping and 16.16 stepping, so that they land on the
// same pixels; the arithmetic is done in 64 bits because scripts pass any coordinates.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "graphics/graphic_page.h"

namespace qorse {

namespace {

uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Moves the end points onto the page along the line; false when nothing of it is left.
// Products of coordinate differences of 32-bit values need more than 64 bits.
using Wide = __int128;

bool ClipLine(Wide W, Wide H, Wide& x0, Wide& y0, Wide& x1, Wide& y1) {
    // A line wholly beyond one edge would otherwise be moved onto the page at the point
    // where its extension crosses that edge.
    if ((x0 < 0 && x1 < 0) || (x0 >= W && x1 >= W) || (y0 < 0 && y1 < 0) || (y0 >= H && y1 >= H))
        return false;
    Wide dx = x1 - x0;
    Wide dy = y1 - y0;

    if (x0 < 0) {
        if (x0 == x1) return false;
        y0 -= dy * x0 / dx;
        x0 = 0;
    } else if (x0 >= W) {
        if (x0 == x1) return false;
        y0 -= (x0 - W + 1) * dy / dx;
        x0 = W - 1;
    }
    dx = x1 - x0;
    dy = y1 - y0;
    if (y0 < 0) {
        if (dy == 0) return false;
        x0 -= y0 * dx / dy;
        if (x0 < 0 || x0 >= W) return false;
        y0 = 0;
    } else if (y0 >= H) {
        if (dy == 0) return false;
        x0 -= dx * (y0 - H + 1) / dy;
        if (x0 < 0 || x0 >= W) return false;
        y0 = H - 1;
    }
    dx = x1 - x0;
    dy = y1 - y0;

    if (x1 < 0) {
        if (x0 == x1) return false;
        y1 -= dy * x1 / dx;
        x1 = 0;
        dx = x1 - x0;
        dy = y1 - y0;
    } else if (x1 >= W) {
        if (x0 == x1) return false;
        y1 -= (x1 - W + 1) * dy / dx;
        x1 = W - 1;
        dx = x1 - x0;
        dy = y1 - y0;
    }
    if (y1 < 0) {
        if (dy == 0) return false;
        x1 -= y1 * dx / dy;
        if (x1 < 0 || x1 >= W) return false;
        y1 = 0;
    } else if (y1 >= H) {
        if (dy == 0) return false;
        x1 -= dx * (y1 - H + 1) / dy;
        if (x1 < 0 || x1 >= W) return false;
        y1 = H - 1;
    }
    return x0 >= 0 && x0 < W && x1 >= 0 && x1 < W && y0 >= 0 && y0 < H && y1 >= 0 && y1 < H;
}

// Calls plot(x, y, i, count) for each pixel of a clipped line, from its left end (x-major)
// or its upper end (y-major).
template <typename Plot>
void StepLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Plot plot) {
    int64_t dx = x1 - x0;
    int64_t dy = y1 - y0;
    if (std::llabs(dy) < std::llabs(dx)) {
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dx = -dx;
            dy = -dy;
        }
        const int64_t step = dy * 65536 / dx;
        int64_t fy = y0 * 65536;
        const int64_t count = dx + 1;
        for (int64_t i = 0; i < count; ++i, fy += step) plot(x0 + i, fy >> 16, i, count);
    } else {
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dx = -dx;
            dy = -dy;
        }
        const int64_t step = dy == 0 ? 0 : dx * 65536 / dy;
        int64_t fx = x0 * 65536;
        const int64_t count = dy + 1;
        for (int64_t i = 0; i < count; ++i, fx += step) plot(fx >> 16, y0 + i, i, count);
    }
}

}  // namespace

void GraphicPage::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour) {
    if (!m_ptr) return;
    int64_t X = x, Y = y, W = w, Hh = h;
    if (X < 0) {
        W += X;
        X = 0;
    }
    if (Y < 0) {
        Hh += Y;
        Y = 0;
    }
    W = std::min(W, int64_t{width} - X);
    Hh = std::min(Hh, int64_t{height} - Y);
    if (W <= 0 || Hh <= 0) return;
    const int bpp = bytes_per_pixel();
    uint8_t* first = Row(static_cast<int32_t>(Y)) + X * bpp;
    if (sixteen()) {
        for (int64_t i = 0; i < W; ++i) Store16(first + 2 * i, static_cast<uint16_t>(colour));
    } else {
        std::memset(first, static_cast<uint8_t>(colour), static_cast<size_t>(W));
    }
    for (int64_t j = 1; j < Hh; ++j)
        std::memcpy(Row(static_cast<int32_t>(Y + j)) + X * bpp, first,
                    static_cast<size_t>(W * bpp));
}

void GraphicPage::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
    if (!m_ptr) return;
    Wide a = x0, b = y0, c = x1, d = y1;
    if (!ClipLine(width, height, a, b, c, d)) return;
    const bool wide = sixteen();
    StepLine(static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c),
             static_cast<int64_t>(d), [&](int64_t x, int64_t y, int64_t, int64_t) {
                 uint8_t* row = Row(static_cast<int32_t>(y));
                 if (wide)
                     Store16(row + 2 * x, static_cast<uint16_t>(colour));
                 else
                     row[x] = static_cast<uint8_t>(colour);
             });
}

void GraphicPage::DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pattern) {
    if (!m_ptr) return;
    Wide a = x0, b = y0, c = x1, d = y1;
    if (!ClipLine(width, height, a, b, c, d)) return;
    const bool wide = sixteen();
    StepLine(static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c),
             static_cast<int64_t>(d), [&](int64_t x, int64_t y, int64_t i, int64_t count) {
                 if (!((pattern >> ((count - i) & 15)) & 1)) return;
                 uint8_t* row = Row(static_cast<int32_t>(y));
                 if (wide)
                     Store16(row + 2 * x, static_cast<uint16_t>(~Load16(row + 2 * x)));
                 else
                     row[x] = static_cast<uint8_t>(~row[x]);
             });
}

void GraphicPage::DrawDashedRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 uint32_t pattern) {
    if (!m_ptr) return;
    const int64_t l = std::max(left, 0);
    const int64_t t = std::max(top, 0);
    const int64_t w = std::min(int64_t{right} - l + 1, int64_t{width} - l);
    const int64_t h = std::min(int64_t{bottom} - t + 1, int64_t{height} - t);
    // A frame off the page, or turned inside out, has nothing to draw.
    if (w < 1 || h < 1) return;
    const bool wide = sixteen();
    auto invert = [&](int64_t x, int64_t y) {
        uint8_t* row = Row(static_cast<int32_t>(y));
        if (wide)
            Store16(row + 2 * x, static_cast<uint16_t>(~Load16(row + 2 * x)));
        else
            row[x] = static_cast<uint8_t>(~row[x]);
    };
    auto bit = [pattern](int64_t n) { return ((pattern >> (n & 15)) & 1) != 0; };
    for (int64_t i = 0; i < w; ++i)
        if (bit(i)) invert(l + i, t);
    for (int64_t r = 1; r <= h - 2; ++r) {
        if (!bit(r)) continue;
        invert(l, t + r);
        if (w > 1) invert(l + w - 1, t + r);
    }
    for (int64_t i = 0; i < w; ++i)
        if (bit(i)) invert(l + i, t + h - 1);
}

}  // namespace qorse
