#pragma once
// The console window's own bitmap font: printable ASCII (32..126) in cells of 6 x 10 pixels,
// each glyph 5 pixels wide and 9 high (7 above the baseline, 2 for descenders), so that the
// console needs no font files and looks the same on every machine.

#include <cstdint>
#include <span>

namespace qorse::platform {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 9;
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 10;
inline constexpr unsigned char kFirstGlyph = 32;
inline constexpr unsigned char kLastGlyph = 126;

// The glyph's rows, top first; in each row bit 4 is the leftmost pixel. Empty for a character
// the font has no glyph for.
std::span<const uint8_t> GlyphRows(unsigned char c);

}  // namespace qorse::platform
