#pragma once
// The application's table of 16-bit palettes, shared by the 8-bit pictures and the kels: a
// picture whose 256 colours convert to a palette already in the table gets that palette, so
// pages and kels with one colour map share one table entry. Pages and kels hold pointers into
// the table, which is therefore allocated once, at its first use, and never moves.

#include <cstdint>
#include <memory>

#include "graphics/pixel_format.h"

namespace qorse {

inline constexpr int32_t kDefaultPaletteCount = 48;

class PaletteTable {
public:
    // The layout the palettes are converted to: their display's (which owns the table), or
    // 5-6-5 for the table of no display.
    explicit PaletteTable(const PixelFormat& format = kDefaultPixelFormat) : format_(&format) {}
    const PixelFormat& format() const { return *format_; }

    // The number of palettes the table will hold; accepted when 1 < n < 1000 and the table
    // does not exist yet. False when refused.
    bool SetMaxCount(int32_t n);
    int32_t max_count() const { return max_count_; }
    bool allocated() const { return entries_ != nullptr; }
    int32_t count() const { return count_; }
    uint16_t* Palette(int32_t index) const {
        return index >= 0 && index < count_ ? entries_.get() + static_cast<size_t>(index) * 256 : nullptr;
    }
    // The palette for 768 colour values (red, green, blue for each index) in the table's
    // pixel layout: an equal palette of the table, else a new one, else (table full) the one
    // that shares the most entries. Null when the table cannot be allocated.
    uint16_t* Add(const uint8_t* colours768);

private:
    std::unique_ptr<uint16_t[]> entries_;
    int32_t max_count_ = kDefaultPaletteCount;
    int32_t count_ = 0;
    const PixelFormat* format_;
};

class Display;

// The display's table, or, without a display (tools and tests), one table of the process.
PaletteTable& PaletteTableOf(Display* display);
// PaletteTableOf(display).Add, keeping the display's first-palette fallback up to date.
uint16_t* AddPalette(Display* display, const uint8_t* colours768);

}  // namespace qorse
