#pragma once
// Small pages for pixel-exact tests: built from rows of text or values, read back as values.

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/graphic_page.h"

namespace qorse::testing {

inline uint32_t Pixel(const GraphicPage& page, int32_t x, int32_t y) {
    const uint8_t* row = page.Row(y);
    if (!page.sixteen()) return row[x];
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}

inline void SetPixel(GraphicPage& page, int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = page.Row(y);
    if (!page.sixteen()) {
        row[x] = static_cast<uint8_t>(value);
        return;
    }
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(row + 2 * x, &v, 2);
}

inline void Fill(GraphicPage& page, uint32_t value) {
    for (int32_t y = 0; y < page.height; ++y)
        for (int32_t x = 0; x < page.width; ++x) SetPixel(page, x, y, value);
}

// Rows of one character per pixel: '.' is 0, '0'-'9' their values, 'a'-'z' 10 and up.
inline void Paint(GraphicPage& page, const std::vector<std::string>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            const uint32_t v = c == '.'   ? 0
                               : c >= 'a' ? 10u + static_cast<uint32_t>(c - 'a')
                                          : static_cast<uint32_t>(c - '0');
            SetPixel(page, static_cast<int32_t>(x), static_cast<int32_t>(y), v);
        }
}

// The inverse of Paint for values up to 35; '#' for larger ones.
inline std::vector<std::string> Picture(const GraphicPage& page) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < page.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < page.width; ++x) {
            const uint32_t v = Pixel(page, x, y);
            row += v == 0   ? '.'
                   : v < 10 ? static_cast<char>('0' + v)
                   : v < 36 ? static_cast<char>('a' + v - 10)
                            : '#';
        }
        rows.push_back(row);
    }
    return rows;
}

// Pictures that scripts saved, read back.
inline std::vector<uint8_t> ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline int32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24);
}

// Blue, green, red of a 24-bit BMP's pixel (x, y counted from the top).
inline std::array<int, 3> BmpPixel(const std::vector<uint8_t>& b, int32_t x, int32_t y) {
    const int32_t width = Le32(b, 18), height = Le32(b, 22);
    const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const size_t at = static_cast<size_t>(Le32(b, 10)) + static_cast<size_t>(height - 1 - y) * row +
                      static_cast<size_t>(x) * 3;
    return {b[at], b[at + 1], b[at + 2]};
}

}  // namespace qorse::testing
