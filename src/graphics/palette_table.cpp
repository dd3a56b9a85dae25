/*
 * Converts 256-colour maps to 16-bit palettes and shares equal ones through a fixed-size table.
 * Add allocates the table on first use, and from then on SetMaxCount refuses to change its size,
 * because callers hold pointers into it.
 */
#include "graphics/palette_table.h"

#include <cstring>
#include <new>

#include "graphics/display.h"
#include "graphics/pixel_format.h"

namespace qorse {

bool PaletteTable::SetMaxCount(int32_t n) {
    if (entries_ || n <= 1 || n >= 1000) return false;
    max_count_ = n;
    return true;
}

uint16_t* PaletteTable::Add(const uint8_t* colours) {
    if (!entries_) {
        entries_.reset(new (std::nothrow) uint16_t[static_cast<size_t>(max_count_) * 256]());
        if (!entries_) return nullptr;
    }
    const PixelFormat& format = *format_;
    // Comparing converted pixels lets colour maps that differ only in bits the format drops share
    // an entry.
    uint16_t p[256];
    for (int i = 0; i < 256; ++i)
        p[i] = static_cast<uint16_t>(
            format.RGBToPixel(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]));
    int32_t best = 0, best_equal = -1;
    for (int32_t t = 0; t < count_; ++t) {
        const uint16_t* table = Palette(t);
        int32_t equal = 0;
        for (int i = 0; i < 256; ++i) equal += table[i] == p[i] ? 1 : 0;
        if (equal == 256) return Palette(t);
        // The strict comparison keeps the earliest on a tie: with 10, 200 and 200 equal entries,
        // palette 1 wins.
        if (equal > best_equal) best = t, best_equal = equal;
    }
    if (count_ < max_count_) {
        uint16_t* slot = entries_.get() + static_cast<size_t>(count_++) * 256;
        std::memcpy(slot, p, sizeof p);
        return slot;
    }
    // When no entry matches anywhere, the first palette serves.
    return Palette(best_equal > 0 ? best : 0);
}

PaletteTable& PaletteTableOf(Display* display) {
    if (display) return display->palettes;
    // Pictures and kels read with no display at all (tools, tests) share this one; a game
    // always has its display's.
    static PaletteTable own;
    return own;
}

uint16_t* AddPalette(Display* display, const uint8_t* colours768) {
    PaletteTable& table = PaletteTableOf(display);
    uint16_t* palette = table.Add(colours768);
    // Set again after each Add, since the first one may just have created palette 0.
    if (display) display->AppPalette0 = table.Palette(0);
    return palette;
}

}  // namespace qorse
