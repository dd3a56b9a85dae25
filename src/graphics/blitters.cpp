// The doodad copies of GraphicPage: opaque, keyed, dimmed, shadowed, shadow only, alpha,
// outlined and tiled. Every copy is cut to the destination and, because scripts can describe
// doodads that reach off their page, to the source page as well (a doodad that lies on its
// page, as every valid one does, is unaffected).

#include <algorithm>
#include <cstring>
#include <functional>

#include "graphics/display.h"
#include "graphics/graphic_page.h"
#include "graphics/pixel_format.h"
#include "platform/debug_output.h"

namespace qorse {

namespace {

// Copies the two bytes instead of casting the pointer, since rows are addressed as bytes and
// nothing here guarantees a pixel an even address; the bytes are taken in the machine's own order.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// A copy of w x h from (sx, sy) of the source (and (ax, ay) of an alpha page) to (x, y).
struct Copy {
    // 64-bit so that sums and differences of 32-bit positions and sizes, which scripts may set to
    // extreme values, cannot overflow while the rectangle is cut.
    int64_t x, y, sx, sy, ax, ay, w, h;
};

// Moves all three left edges together, so each destination pixel keeps its source and alpha
// partner. A count of zero or less does nothing, which lets Clip pass -c.x without testing it; the
// width may go negative and is judged at the end of Clip.
void CutLeft(Copy& c, int64_t n) {
    if (n <= 0) return;
    c.x += n;
    c.sx += n;
    c.ax += n;
    c.w -= n;
}

void CutTop(Copy& c, int64_t n) {
    if (n <= 0) return;
    c.y += n;
    c.sy += n;
    c.ay += n;
    c.h -= n;
}

// Source and alpha sizes are in the units they are read in (bytes on an 8-bit destination).
bool Clip(Copy& c, int64_t dw, int64_t dh, int64_t sw, int64_t sh, int64_t aw, int64_t ah) {
    // Near edges are cut first because the far limits depend on where the copy starts. With x =
    // -3, sx = 5 and w = 10, the copy becomes x = 0, sx = 8 and w = 7.
    CutLeft(c, -c.x);
    CutTop(c, -c.y);
    c.w = std::min(c.w, dw - c.x);
    c.h = std::min(c.h, dh - c.y);
    // A source origin before its page pushes the destination along as well: sx = -2 skips two
    // destination columns. These cuts keep x + w unchanged, so the destination limits applied
    // above still hold.
    CutLeft(c, -c.sx);
    CutTop(c, -c.sy);
    CutLeft(c, -c.ax);
    CutTop(c, -c.ay);
    // Taken last, since every cut before it may have moved sx and ax.
    c.w = std::min({c.w, sw - c.sx, aw - c.ax});
    c.h = std::min({c.h, sh - c.sy, ah - c.ay});
    return c.w > 0 && c.h > 0;
}

// Named source depth first, then destination depth. k8to8 stands for any copy onto an 8-bit page,
// even from a 16-bit source, whose rows are then read as bytes.
enum class Depths { k8to8, k16to16, k8to16 };

// What Prepare hands to the drawing methods: the cut rectangle as pointers to its first pixels,
// with the pitches that lead to the next rows. It is meaningful only after Prepare returned true.
struct Blit {
    Depths depths = Depths::k8to8;
    GraphicPage* source = nullptr;
    uint8_t* dst = nullptr;  // first destination pixel
    const uint8_t* src = nullptr;
    ptrdiff_t dst_pitch = 0;
    ptrdiff_t src_pitch = 0;
    int32_t w = 0;
    int32_t h = 0;
};

// Returns false, leaving b as it was, when either page has no pixels or nothing remains after
// cutting; callers then simply return.
bool Prepare(GraphicPage& page, const Doodad& d, int32_t x, int32_t y, Blit* b) {
    GraphicPage* s = d.page;
    if (!page.m_ptr || !s || !s->m_ptr) return false;
    // An 8-bit destination reads any source as bytes.
    const int64_t source_units =
        page.sixteen() ? s->width : int64_t{s->width} * s->bytes_per_pixel();
    // The doodad's own position fills the alpha fields too, and the source size is passed twice
    // below, so the alpha limits repeat the source limits and change nothing.
    Copy c{x, y, d.x, d.y, d.x, d.y, d.width, d.height};
    if (!Clip(c, page.width, page.height, source_units, s->height, source_units, s->height))
        return false;
    // An 8-bit page without a palette takes that of the first source drawn on it, because the
    // indices copied in mean nothing without one. This happens only once some pixels are certain
    // to be copied.
    if (!page.sixteen() && !page.palette) page.palette = s->palette;
    // The destination's depth decides first; the source's depth matters only on a 16-bit page.
    b->depths = !page.sixteen() ? Depths::k8to8 : s->sixteen() ? Depths::k16to16 : Depths::k8to16;
    const int dst_bytes = page.bytes_per_pixel();
    // On an 8-bit destination sx counts bytes, so the step is 1 even for a 16-bit source; only a
    // 16-to-16 copy steps by 2.
    const int src_bytes = b->depths == Depths::k16to16 ? 2 : 1;
    b->source = s;
    b->w = static_cast<int32_t>(c.w);
    b->h = static_cast<int32_t>(c.h);
    b->dst_pitch = page.pitch;
    b->src_pitch = s->pitch;
    b->dst = page.m_ptr + c.y * page.pitch + c.x * dst_bytes;
    b->src = s->m_ptr + c.sy * s->pitch + c.sx * src_bytes;
    return true;
}

// The 8-to-16 copies other than the opaque one draw nothing without a palette.
const uint16_t* PaletteOf(const Blit& b) { return b.source->palette; }

// Dimmed pixels on 8-bit pages: a checkerboard counted from the bottom-left pixel of the cut
// rectangle.
bool Checker(const Blit& b, int32_t i, int32_t j) { return ((b.h - 1 - j + i) & 1) != 0; }

// Calls f with the starts of both rows and the position inside the cut rectangle, so each caller
// scales i by its own pixel sizes: i on an 8-bit side, 2 * i on a 16-bit side.
template <typename PerPixel>
void Each(const Blit& b, PerPixel f) {
    for (int32_t j = 0; j < b.h; ++j) {
        uint8_t* d = b.dst + j * b.dst_pitch;
        const uint8_t* s = b.src + j * b.src_pitch;
        for (int32_t i = 0; i < b.w; ++i) f(d, s, i, j);
    }
}

}  // namespace

void GraphicPage::DrawDoodad(const Doodad& d, int32_t x, int32_t y) {
    Blit b;
    if (!Prepare(*this, d, x, y, &b)) return;
    // With equal depths no pixel needs converting, so whole rows are moved as bytes.
    if (b.depths != Depths::k8to16) {
        const size_t row = static_cast<size_t>(b.w) * (b.depths == Depths::k16to16 ? 2 : 1);
        // Windows into one page may overlap: copy rows in the order that reads each row
        // before it is written.
        const bool upward = std::greater<const uint8_t*>()(b.dst, b.src);
        // The row order protects overlapping rows from each other, and memmove protects a row that
        // overlaps itself, as when a window is shifted sideways within one page.
        for (int32_t k = 0; k < b.h; ++k) {
            const int32_t j = upward ? b.h - 1 - k : k;
            std::memmove(b.dst + j * b.dst_pitch, b.src + j * b.src_pitch, row);
        }
        return;
    }
    if (!b.source->palette) {
        platform::DebugOutput("GraphicPage without palette - setting to app.pal[0]\r\n");
        // The source's own display first; a page made outside any display that is drawn on
        // a display's page takes that display's.
        const Display* display = b.source->display ? b.source->display : this->display;
        // The palette found is stored in the source page, so later copies from it, the keyed ones
        // included, find it there and the message is not repeated. Without a display the palette
        // stays null and nothing is drawn.
        b.source->palette = display ? display->AppPalette0 : nullptr;
        if (!b.source->palette) return;
    }
    const uint16_t* pal = b.source->palette;
    for (int32_t j = 0; j < b.h; ++j) {
        uint8_t* dr = b.dst + j * b.dst_pitch;
        const uint8_t* sr = b.src + j * b.src_pitch;
        for (int32_t i = 0; i < b.w; ++i) Store16(dr + 2 * i, pal[sr[i]]);
    }
}

void GraphicPage::DrawDoodadTransparent(const Doodad& d, int32_t x, int32_t y, int32_t key) {
    Blit b;
    if (!Prepare(*this, d, x, y, &b)) return;
    // The key is cut down to a byte at every depth. On a 16-bit source it is compared with the
    // whole pixel, so only pixels with values 0 to 255 can match it.
    const uint8_t k = static_cast<uint8_t>(key);
    switch (b.depths) {
        case Depths::k8to8:
            Each(b, [k](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                if (sr[i] != k) dr[i] = sr[i];
            });
            break;
        case Depths::k16to16:
            Each(b, [k](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                const uint16_t s = Load16(sr + 2 * i);
                if (s != k) Store16(dr + 2 * i, s);
            });
            break;
        case Depths::k8to16: {
            // Unlike DrawDoodad, this copy looks for no palette in a display; a source without one
            // is reported and left undrawn.
            const uint16_t* pal = PaletteOf(b);
            if (!pal) {
                platform::DebugOutput("doodad palette in NULL in GPTBLIT8to16\r\n");
                return;
            }
            // The key is tested against the index, before the palette is read, so another index
            // that maps to the same colour is still drawn.
            Each(b, [k, pal](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                if (sr[i] != k) Store16(dr + 2 * i, pal[sr[i]]);
            });
            break;
        }
    }
}

void GraphicPage::DrawDoodadDimmed(const Doodad& d, int32_t x, int32_t y, int32_t key) {
    Blit b;
    if (!Prepare(*this, d, x, y, &b)) return;
    const uint8_t k = static_cast<uint8_t>(key);
    // Halves all three channels in one shift: the mask clears the bit that each channel drops into
    // the top of its neighbour. In a 5-6-5 layout, where that mask is 0x7BEF, white 0xFFFF shifts
    // to 0x7FFF and ends as 0x7BEF.
    const uint16_t half = format().HalfMask();
    switch (b.depths) {
        case Depths::k8to8:
            // Indices cannot be halved like colours, so every other pixel is left out and the
            // background shows through. In a rectangle two rows high, the bottom row (j = 1) skips
            // i = 0 and draws i = 1, and the top row does the opposite.
            Each(b, [k, &b](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t j) {
                if (sr[i] != k && Checker(b, i, j)) dr[i] = sr[i];
            });
            break;
        case Depths::k16to16:
            Each(b, [k, half](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                const uint16_t s = Load16(sr + 2 * i);
                if (s != k) Store16(dr + 2 * i, static_cast<uint16_t>((s >> 1) & half));
            });
            break;
        case Depths::k8to16: {
            const uint16_t* pal = PaletteOf(b);
            if (!pal) return;
            // The index is turned into a colour first and then halved; the palette itself is not
            // changed.
            Each(b, [k, half, pal](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                if (sr[i] != k)
                    Store16(dr + 2 * i, static_cast<uint16_t>((pal[sr[i]] >> 1) & half));
            });
            break;
        }
    }
}

// Draws the body in full colour and lets shadow pixels darken what the page already holds. The
// result therefore depends on drawing order: the background must be in place first, and drawing
// the same shadow twice leaves a quarter of the brightness.
void GraphicPage::DrawDoodadShadowed(const Doodad& d, int32_t x, int32_t y, int32_t key,
                                     int32_t shadow) {
    Blit b;
    if (!Prepare(*this, d, x, y, &b)) return;
    const uint8_t k = static_cast<uint8_t>(key);
    const uint8_t sh = static_cast<uint8_t>(shadow);
    const uint16_t half = format().HalfMask();
    switch (b.depths) {
        case Depths::k8to8:
            // 8-bit pages have no darker colour to give: the shadow index is drawn as it is.
            Each(b, [k](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                if (sr[i] != k) dr[i] = sr[i];
            });
            break;
        case Depths::k16to16:
            Each(b, [k, sh, half](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                const uint16_t s = Load16(sr + 2 * i);
                // The key is tested before the shadow, so when both are the same value the pixel
                // is transparent.
                if (s == k) return;
                if (s == sh)
                    Store16(dr + 2 * i, static_cast<uint16_t>((Load16(dr + 2 * i) >> 1) & half));
                else
                    Store16(dr + 2 * i, s);
            });
            break;
        case Depths::k8to16: {
            const uint16_t* pal = PaletteOf(b);
            if (!pal) return;
            // Shadow pixels are recognised by index and never looked up in the palette; their
            // colour comes from the destination.
            Each(b, [k, sh, half, pal](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                const uint8_t s = sr[i];
                if (s == k) return;
                if (s == sh)
                    Store16(dr + 2 * i, static_cast<uint16_t>((Load16(dr + 2 * i) >> 1) & half));
                else
                    Store16(dr + 2 * i, pal[s]);
            });
            break;
        }
    }
}

// Combines the dimmed body of DrawDoodadDimmed with a deeper shadow, so that the shadow stays
// darker than the body's half. A channel at 31 gives 15 in the body, and 7 where a shadow falls on
// it.
void GraphicPage::DrawDoodadDimmedShadowed(const Doodad& d, int32_t x, int32_t y, int32_t key,
                                           int32_t shadow) {
    Blit b;
    if (!Prepare(*this, d, x, y, &b)) return;
    const uint8_t k = static_cast<uint8_t>(key);
    const uint8_t sh = static_cast<uint8_t>(shadow);
    const PixelFormat& layout = format();
    const uint16_t half = layout.HalfMask();
    // A shift by two drops two bits of each channel into its neighbour, so this shadow needs its
    // own mask; the half mask would let one of them through.
    const uint16_t quarter = layout.QuarterMask();
    switch (b.depths) {
        case Depths::k8to8:
            // The shadow index gets no treatment of its own here: like the body, it is drawn on
            // the checkerboard.
            Each(b, [k, &b](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t j) {
                if (sr[i] != k && Checker(b, i, j)) dr[i] = sr[i];
            });
            break;
        case Depths::k16to16:
            Each(b, [k, sh, half, quarter](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                const uint16_t s = Load16(sr + 2 * i);
                if (s == k) return;
                if (s == sh)
                    Store16(dr + 2 * i, static_cast<uint16_t>((Load16(dr + 2 * i) >> 2) & quarter));
                else
                    Store16(dr + 2 * i, static_cast<uint16_t>((s >> 1) & half));
            });
            break;
        case Depths::k8to16: {
            const uint16_t* pal = PaletteOf(b);
            if (!pal) return;
            Each(b, [k, sh, half, quarter, pal](uint8_t* dr, const uint8_t* sr, int32_t i,
                                                int32_t) {
                const uint8_t s = sr[i];
                if (s == k) return;
                if (s == sh)
                    Store16(dr + 2 * i, static_cast<uint16_t>((Load16(dr + 2 * i) >> 2) & quarter));
                else
                    Store16(dr + 2 * i, static_cast<uint16_t>((pal[s] >> 1) & half));
            });
            break;
        }
    }
}

// Uses the source only as a shape on 16-bit pages: every pixel that differs from the key, whatever
// its colour, halves the destination below it.
void GraphicPage::DrawShadow(const Doodad& d, int32_t x, int32_t y, int32_t key) {
    Blit b;
    if (!Prepare(*this, d, x, y, &b)) return;
    const uint8_t k = static_cast<uint8_t>(key);
    const uint16_t half = format().HalfMask();
    switch (b.depths) {
        case Depths::k8to8:
            // With no darker colours to choose from, the source's own indices are written on the
            // checkerboard, exactly as DrawDoodadDimmed does.
            Each(b, [k, &b](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t j) {
                if (sr[i] != k && Checker(b, i, j)) dr[i] = sr[i];
            });
            break;
        case Depths::k16to16:
            Each(b, [k, half](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                if (Load16(sr + 2 * i) != k)
                    Store16(dr + 2 * i, static_cast<uint16_t>((Load16(dr + 2 * i) >> 1) & half));
            });
            break;
        // No source colour is needed, so a source without a palette still casts its shadow, unlike
        // in the other keyed 8-to-16 copies.
        case Depths::k8to16:
            Each(b, [k, half](uint8_t* dr, const uint8_t* sr, int32_t i, int32_t) {
                if (sr[i] != k)
                    Store16(dr + 2 * i, static_cast<uint16_t>((Load16(dr + 2 * i) >> 1) & half));
            });
            break;
    }
}

// Blends source over the page by the weight found in alpha, where 0 keeps the page and levels or
// more replaces it. Rows are walked here rather than through Prepare and Each because the alpha
// page has its own origin and pitch.
void GraphicPage::AlphaBlitDoodad(const Doodad& source, const Doodad& alpha, int32_t x, int32_t y,
                                  int32_t levels, int32_t bank) {
    GraphicPage* s = source.page;
    GraphicPage* a = alpha.page;
    if (!m_ptr || !s || !a || !s->m_ptr || !a->m_ptr) return;
    // The complaints below go to the application log, which keeps nothing.
    if (s->sixteen() != a->sixteen()) return;  // "mixed page types not supported"
    if (levels < 0 || levels > 255) return;    // "No more than 256 alpha values supported"
    const int32_t n = levels;
    int32_t alpha_weights[256];
    // Weights are fractions of 65536, filled for 1 to n - 1 only; 0 and n are handled without the
    // table. With n = 16, entry 4 is 16384 and entry 12 is 49152, together 65536. With n = 0 the
    // loop does not run, so there is no division by zero, and any nonzero alpha counts as opaque.
    for (int32_t i = 1; i < n; ++i) alpha_weights[i] = i * 65536 / n;

    const bool bytes = !sixteen();
    const int64_t sw = bytes ? int64_t{s->width} * s->bytes_per_pixel() : s->width;
    const int64_t aw = bytes ? int64_t{a->width} * a->bytes_per_pixel() : a->width;
    // The size comes from the source doodad alone; the alpha doodad gives only its page and
    // origin, and the copy is cut to that page.
    Copy c{x, y, source.x, source.y, alpha.x, alpha.y, source.width, source.height};
    if (!Clip(c, width, height, sw, s->height, aw, a->height)) return;
    const int32_t w = static_cast<int32_t>(c.w);
    const int32_t h = static_cast<int32_t>(c.h);

    if (bytes) {
        // Indices cannot be mixed, so alpha becomes a threshold: with 16 levels, values from 9 up
        // copy the source pixel and values up to 8 leave the page alone.
        for (int32_t j = 0; j < h; ++j) {
            uint8_t* dr = m_ptr + (c.y + j) * pitch + c.x;
            const uint8_t* sr = s->m_ptr + (c.sy + j) * s->pitch + c.sx;
            const uint8_t* ar = a->m_ptr + (c.ay + j) * a->pitch + c.ax;
            for (int32_t i = 0; i < w; ++i)
                if (ar[i] != 0 && ar[i] > n / 2) dr[i] = sr[i];
        }
        return;
    }

    const uint16_t* pal = s->palette;
    if (!s->sixteen() && !pal) return;
    const PixelFormat& layout = format();
    const uint32_t masks[3] = {layout.redMask, layout.greenMask, layout.blueMask};
    const int sb = s->bytes_per_pixel();
    const int ab = a->bytes_per_pixel();
    for (int32_t j = 0; j < h; ++j) {
        uint8_t* dr = m_ptr + (c.y + j) * pitch + c.x * 2;
        const uint8_t* sr = s->m_ptr + (c.sy + j) * s->pitch + c.sx * sb;
        const uint8_t* ar = a->m_ptr + (c.ay + j) * a->pitch + c.ax * ab;
        for (int32_t i = 0; i < w; ++i) {
            int32_t av = ab == 2 ? Load16(ar + 2 * i) : ar[i];
            if (av == 0) continue;
            // Values above the level count are taken as opaque: the weights end at n.
            av = std::min(av, n);
            // The bank shifts 8-bit indices by 16 palette entries each and wraps within 256: bank
            // 2 turns index 5 into 37. It has no effect on a 16-bit source.
            const uint32_t S = sb == 2 ? Load16(sr + 2 * i) : pal[(16 * bank + sr[i]) & 0xFF];
            // Opaque pixels are stored directly, which is also required, as the table has no entry
            // for n.
            if (av == n) {
                Store16(dr + 2 * i, static_cast<uint16_t>(S));
                continue;
            }
            const uint32_t D = Load16(dr + 2 * i);
            const uint32_t ws = static_cast<uint32_t>(alpha_weights[av]);
            const uint32_t wd = static_cast<uint32_t>(alpha_weights[n - av]);
            uint32_t out = 0;
            // Each channel is blended where it lies in the pixel. The two weights add up to at
            // most 65536, so the sum fits in 32 bits, and the final mask drops the fraction below
            // the channel. For a channel in the lowest five bits, source 31 over 0 at alpha 4 of
            // 16 gives 31 * 16384 >> 16 = 7.
            for (uint32_t m : masks) out += ((((S & m) * ws + (D & m) * wd) >> 16) & m);
            Store16(dr + 2 * i, static_cast<uint16_t>(out));
        }
    }
}

// Colours the pixels just around the body of an 8-bit doodad on a 16-bit page, including a ring
// one pixel outside the doodad's rectangle. It draws no body pixels, so the doodad itself needs a
// separate call.
void GraphicPage::DrawOutline(const Doodad& d, int32_t x, int32_t y, int32_t colour, int32_t,
                              int32_t, int32_t margin) {
    // Indices 0 and 1 (background and shadow) never count as the doodad's body, whatever key
    // and shadow index the caller draws with.
    const GraphicPage* s = d.page;
    if (!m_ptr || !sixteen() || !s || !s->m_ptr || s->sixteen()) return;
    const int64_t m = margin;
    // Both ends are inclusive and relative to the doodad. The margin keeps columns between margin
    // and width - 2 * margin: on a page 640 wide with margin 4, x + i runs at most from 4 to 632.
    int64_t i0 = std::max(-m, m - x);
    int64_t i1 = std::min<int64_t>(d.width, int64_t{width} - 2 * m - x);
    // The margin plays no part in the rows: they start one above the doodad and stay off the
    // page's first and last row.
    int64_t j0 = std::max<int64_t>(-1, 1 - int64_t{y});
    int64_t j1 = std::min<int64_t>(d.height, int64_t{height} - y - 2);
    // Never on the destination's outermost columns, whatever the margin.
    i0 = std::max<int64_t>(i0, 1 - int64_t{x});
    i1 = std::min<int64_t>(i1, int64_t{width} - 2 - x);
    // Gives -1 for a position outside the doodad or its page. Such a position may receive the
    // outline but never counts as body, which is what lets the ring outside the rectangle be
    // drawn.
    auto value = [&](int64_t i, int64_t j) -> int32_t {
        if (i < 0 || j < 0 || i >= d.width || j >= d.height) return -1;
        const int64_t px = d.x + i;
        const int64_t py = d.y + j;
        if (px < 0 || py < 0 || px >= s->width || py >= s->height) return -1;
        return s->m_ptr[py * s->pitch + px];
    };
    auto body = [&](int64_t i, int64_t j) {
        const int32_t v = value(i, j);
        return v >= 2 && v <= 255;
    };
    const uint16_t c = static_cast<uint16_t>(colour);
    for (int64_t j = j0; j <= j1; ++j) {
        uint8_t* row = m_ptr + (y + j) * pitch;
        for (int64_t i = i0; i <= i1; ++i) {
            // Body pixels are skipped. Only the four direct neighbours are asked, so a pixel that
            // touches the body just at a corner stays uncoloured.
            if (value(i, j) > 1) continue;
            if (body(i, j - 1) || body(i + 1, j) || body(i, j + 1) || body(i - 1, j))
                Store16(row + 2 * (x + i), c);
        }
    }
}

// Repeats the doodad to the right from x over total columns, with index 0 transparent. The phase
// is the doodad column the pattern starts with, so the first piece may be a partial one.
void GraphicPage::TileDoodadH(const Doodad& d, int32_t x, int32_t y, int32_t total, int32_t phase) {
    if (d.width <= 0) return;
    const int64_t w = d.width;
    int64_t at = x;
    int64_t left = total;
    if (phase != 0) {
        // The remainder takes the sign of the phase, so a negative one is brought back into range:
        // phase -3 with width 10 gives r = 7, and the first piece is columns 7 to 9.
        int64_t r = phase % w;
        if (r < 0) r += w;
        const Doodad part(d.page, static_cast<int32_t>(d.x + r), d.y, static_cast<int32_t>(w - r),
                          d.height);
        DrawDoodadTransparent(part, x, y, 0);
        at += w - r;
        left -= w - r;
    }
    // Whole copies follow the first piece. With total 25, width 10 and phase 3, the pieces are 7,
    // 10 and 8 columns wide.
    const int64_t copies = left / w;
    // Copies wholly off the page draw nothing; they are skipped rather than drawn.
    const int64_t first = at < 0 ? std::min(copies, -at / w) : 0;
    for (int64_t k = first; k < copies && at + k * w < width; ++k)
        DrawDoodadTransparent(d, static_cast<int32_t>(at + k * w), y, 0);
    const int64_t rest = left % w;
    const int64_t end = at + copies * w;
    // Tested in 64 bits before the position is narrowed, so a strip wholly off the page is never
    // passed on.
    if (rest > 0 && end < width && end + rest > 0) {
        const Doodad part(d.page, d.x, d.y, static_cast<int32_t>(rest), d.height);
        DrawDoodadTransparent(part, static_cast<int32_t>(end), y, 0);
    }
}

// The same steps as TileDoodadH, turned downwards: the phase counts rows of the doodad, and the
// pieces follow each other from y.
void GraphicPage::TileDoodadV(const Doodad& d, int32_t x, int32_t y, int32_t total, int32_t phase) {
    if (d.height <= 0) return;
    const int64_t h = d.height;
    int64_t at = y;
    int64_t left = total;
    if (phase != 0) {
        // Phase -1 with a height of 16 gives r = 15, so only the doodad's last row is drawn before
        // the whole copies.
        int64_t r = phase % h;
        if (r < 0) r += h;
        const Doodad part(d.page, d.x, static_cast<int32_t>(d.y + r), d.width,
                          static_cast<int32_t>(h - r));
        DrawDoodadTransparent(part, x, y, 0);
        at += h - r;
        left -= h - r;
    }
    const int64_t copies = left / h;
    const int64_t first = at < 0 ? std::min(copies, -at / h) : 0;
    for (int64_t k = first; k < copies && at + k * h < height; ++k)
        DrawDoodadTransparent(d, x, static_cast<int32_t>(at + k * h), 0);
    // What is left after the whole copies is filled from the doodad's top rows: total 40 with
    // height 16 and no phase gives two copies and 8 rows.
    const int64_t rest = left % h;
    const int64_t end = at + copies * h;
    if (rest > 0 && end < height && end + rest > 0) {
        const Doodad part(d.page, d.x, d.y, d.width, static_cast<int32_t>(rest));
        DrawDoodadTransparent(part, x, static_cast<int32_t>(end), 0);
    }
}

// Lays rows of TileDoodadH, each with phase 0, so the pattern is anchored at (x, y) and the
// columns line up from row to row.
void GraphicPage::FillDoodad(const Doodad& d, int32_t x, int32_t y, int32_t total_width,
                             int32_t total_height) {
    if (d.width <= 0 || d.height <= 0) return;
    const int64_t h = d.height;
    const int64_t rows = total_height / h;
    // Rows wholly above the page are skipped, limited to the whole rows there are so that the
    // strip below still starts at the right place.
    const int64_t first = y < 0 ? std::min(rows, -int64_t{y} / h) : 0;
    for (int64_t k = first; k < rows && y + k * h < height; ++k)
        TileDoodadH(d, x, static_cast<int32_t>(y + k * h), total_width, 0);
    const int64_t rest = total_height % h;
    const int64_t end = y + rows * h;
    if (rest > 0 && end < height && end + rest > 0) {
        // The last strip is a doodad of the same width cut to the remaining height, so it tiles in
        // step with the rows above it.
        const Doodad part(d.page, d.x, d.y, d.width, static_cast<int32_t>(rest));
        TileDoodadH(part, x, static_cast<int32_t>(end), total_width, 0);
    }
}

}  // namespace qorse
