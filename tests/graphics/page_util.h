#pragma once
// Small pages for pixel-exact tests: built from rows of text or values, read back as values.

#include <cstdint>
#include <cstring>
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

}  // namespace qorse::testing
