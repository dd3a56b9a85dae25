/*
 * Cuts letters out of a picture and uses them to measure, wrap and draw text. Glyphs are collected
 * first, which finds the ink in each cell; widths can then be adjusted. Line breaking, width and
 * drawing share those glyph extents, so measured and drawn text agree. Sums are mostly carried in
 * 64 bits and clamped on the way out, since coordinates and widths may be extreme. A font either
 * borrows its page, and must be told when that page goes, or owns one loaded from a file.
 */
#include "graphics/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "graphics/pixel_format.h"

namespace qorse {

namespace {

constexpr char kSpace = ' ';
constexpr char kLineFeed = '\n';

// The text as the font sees it: up to its first NUL.
std::string_view Terminated(std::string_view text) {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Zero is the background in both depths. The caller keeps x and y inside the page; a 16-bit pixel
// sits at twice x because rows are addressed in bytes.
bool HasInk(const GraphicPage& page, int64_t x, int64_t y) {
    const uint8_t* row = page.Row(static_cast<int32_t>(y));
    if (!page.sixteen()) return row[x] != 0;
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v != 0;
}

}  // namespace

Font::Font(GraphicPage* page_in, int32_t cell_width_in, int32_t line_height_in, int32_t spacing_in)
    : page(page_in), cell_width(cell_width_in), line_height(line_height_in), spacing(spacing_in) {
    // Counted here and taken back in the destructor. The file constructor delegates to this one,
    // so it must not count again.
    live_bytes::font += kFontRecordSize;
}

Font::Font(const char* file_name, int32_t cell_width_in, int32_t line_height_in,
           int32_t spacing_in, Display* display)
    : Font(static_cast<GraphicPage*>(nullptr), cell_width_in, line_height_in, spacing_in) {
    own_page_ = std::make_unique<GraphicPage>();
    if (file_name) own_page_->Load(file_name, display);
    page = own_page_.get();
    // Makes ForgetPage leave the font alone, as this page lives exactly as long as the font does.
    owns_page = 1;
}

Font::~Font() { live_bytes::font -= kFontRecordSize; }

void Font::CollectGlyph(uint8_t c, int32_t cx, int32_t cy) {
    if (cx < 0 || cy < 0 || !page || !page->m_ptr) return;
    // A cell that runs over the page's edge is cut to what exists, so the scan never reads outside
    // the page.
    const int64_t w = std::min<int64_t>(cell_width, int64_t{page->width} - cx);
    const int64_t h = std::min<int64_t>(line_height, int64_t{page->height} - cy);
    if (w <= 0 || h <= 0) return;
    // Left and top are the first inked column and row, right and bottom one past the last: ink in
    // columns 2 to 5 gives left 2 and right 6.
    int64_t left = -1, right = -1, top = -1, bottom = -1;
    for (int64_t j = 0; j < h; ++j)
        for (int64_t i = 0; i < w; ++i) {
            if (!HasInk(*page, cx + i, cy + j)) continue;
            if (left < 0 || i < left) left = i;
            if (i + 1 > right) right = i + 1;
            if (top < 0) top = j;
            bottom = j + 1;
        }
    if (left < 0) {
        // An empty cell: extents that make an image of no pixels.
        left = int64_t{cell_width} - 1;
        // With a cell 8 wide, left is 7 and right 1, an image width of -6. The right edge of 1
        // still serves as the letter's advance in CollectLetters.
        right = 1;
        top = int64_t{line_height} - 1;
        bottom = 1;
    }
    Glyph& g = glyphs[c];
    g.image = Doodad(page, Clamp32(cx + left), Clamp32(cy + top), Clamp32(right - left),
                     Clamp32(bottom - top));
    // Extents are relative to the cell, unlike the image's page coordinates, so DrawLine adds left
    // and top back to the pen.
    g.left = static_cast<uint8_t>(left);
    g.right = static_cast<uint8_t>(right);
    g.top = static_cast<uint8_t>(top);
    g.bottom = static_cast<uint8_t>(bottom);
}

int Font::CollectLetters(int32_t x, int32_t y, std::string_view text) {
    if (!page || !text.data() || x < 0 || y < 0) return 0;
    text = Terminated(text);
    // The whole run is checked before any glyph changes. Ten letters 8 wide starting at x = 5 need
    // a page at least 85 wide.
    if (x + static_cast<int64_t>(text.size()) * cell_width > page->width) return 0;
    if (int64_t{y} + line_height > page->height) return 0;
    int64_t at = x;
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        CollectGlyph(c, Clamp32(at), y);
        // The advance starts out as the ink's right edge, which gives proportional text. This
        // overwrites earlier widths, so SetCharacterWidth has to come after collecting. A letter
        // listed twice keeps its last cell.
        glyphs[c].advance = glyphs[c].right;
        at += cell_width;
    }
    return 1;
}

int Font::SetCharacterWidth(int32_t c, int32_t width) {
    if (c < 0 || c > 255) return 0;
    glyphs[static_cast<size_t>(c)].advance = width;
    // A blank cell has a right edge of only 1, but FitChars and TextWidth measure a line's last
    // letter by that edge, so for a space it must follow the advance.
    if (c == kSpace) glyphs[static_cast<size_t>(c)].right = static_cast<uint8_t>(width);
    return 1;
}

int Font::FitChars(std::string_view text, int32_t width) const {
    text = Terminated(text);
    int64_t sum = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == kLineFeed) return static_cast<int>(i);
        const Glyph& g = glyphs[static_cast<uint8_t>(text[i])];
        // The last letter counts by its right edge, which must stay below the width. With advance
        // and right 8, spacing 1 and width 50, the sixth letter would end at 45 + 8 = 53, so i
        // stops at 5.
        if (sum + g.right >= width) break;
        sum += int64_t{spacing} + g.advance;
    }
    if (i == text.size()) return static_cast<int>(i);
    // At least one letter is taken even when none fits, so callers that loop over lines move on.
    if (i < 2) return 1;
    // Looks back for a space to break at, but not into the first quarter of the line. For i = 5 it
    // tries 4 down to 1, and without a space returns 4. The i / 4 >= 1 test is needed because p is
    // unsigned and would wrap below zero.
    for (size_t p = i - 1; i / 4 >= 1 && p >= i / 4; --p)
        if (text[p] == kSpace) return static_cast<int>(p);
    return static_cast<int>(i - 1);
}

int Font::TextWidth(std::string_view text, int32_t count) const {
    text = Terminated(text);
    const int64_t n = std::clamp<int64_t>(count, 0, static_cast<int64_t>(text.size()));
    // The cell width added here is taken off again at the last letter, whose right edge replaces
    // its advance. With cell 10, spacing 1, advance 6 and right 5, two letters give 11 + 7 - 4 =
    // 14. An empty text measures 11.
    int64_t width = int64_t{cell_width} + spacing;
    for (int64_t k = 0; k < n; ++k) {
        const Glyph& g = glyphs[static_cast<uint8_t>(text[static_cast<size_t>(k)])];
        width += int64_t{spacing} + (k == n - 1 ? int64_t{g.right} - cell_width : g.advance);
    }
    return Clamp32(width);
}

int Font::DrawLine(GraphicPage& dest, std::string_view text, int32_t x, int32_t y, int32_t count,
                   bool opaque, int32_t caret) const {
    text = Terminated(text);
    const int32_t white = NearestColour(dest, 255, 255, 255);
    const int64_t n = std::clamp<int64_t>(count, 0, static_cast<int64_t>(text.size()));
    int64_t pen = x;
    int64_t end = x;
    for (int64_t i = 0; i < n; ++i) {
        // The caret stands midway between the previous letter's ink and the pen, or at x before
        // the first letter. One at the end of the line is not reached here; DrawText handles the
        // end of the text.
        if (i == caret) dest.FillRect(Clamp32((end + pen) >> 1), y, 1, line_height, white);
        const Glyph& g = glyphs[static_cast<uint8_t>(text[static_cast<size_t>(i)])];
        if (g.advance > 0 && g.image.page) {
            const int32_t gx = Clamp32(pen + g.left);
            const int32_t gy = Clamp32(int64_t{y} + g.top);
            if (opaque) dest.DrawDoodad(g.image, gx, gy);
            else dest.DrawDoodadTransparent(g.image, gx, gy, 0);
        }
        end = pen + g.right;
        pen += std::max(g.advance, 0) + int64_t{spacing};
    }
    // The right edge of the last letter, without its spacing, or x when nothing was drawn.
    return Clamp32(end);
}

void Font::DrawText(GraphicPage& dest, std::string_view text, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t alignment, int32_t caret, int32_t skip) const {
    if (width < cell_width) return;
    text = Terminated(text);
    const size_t length = text.size();
    // One past a separator, or past a line that fitted nothing.
    auto after_line = [&](size_t pos, int n) {
        if ((pos < length && (text[pos] == kSpace || text[pos] == kLineFeed)) || n <= 0) ++pos;
        return pos;
    };
    size_t pos = 0;
    // Skipping stops at the text's end rather than stepping over its terminator.
    for (int32_t s = 0; s < skip && pos < length; ++s) {
        // Skipped lines are broken by the same rules as drawn ones, so a scrolled text keeps its
        // line breaks.
        const int n = FitChars(text.substr(pos), width);
        pos = after_line(pos + static_cast<size_t>(std::max(n, 0)), n);
    }
    int64_t line_y = y;
    int64_t drawn_y = y;
    int32_t end = x;
    while (pos < length) {
        const std::string_view rest = text.substr(pos);
        int n = FitChars(rest, width);
        // The room left on the line: a width of 100 and a text of 60 leave 40, so centred text
        // starts 20 in.
        const int64_t free = int64_t{width} - TextWidth(rest, n);
        const int64_t offset = alignment == kAlignRight    ? free
                               : alignment == kAlignCentre ? free / 2
                                                           : 0;
        n = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(n, 0)), rest.size()));
        // Turns the caret from an index into the text into one into this line. On earlier lines it
        // lies past the letters drawn and matches none.
        const int64_t line_caret = int64_t{caret} - static_cast<int64_t>(pos);
        end = DrawLine(dest, rest, Clamp32(x + offset), Clamp32(line_y), n, false,
                       line_caret < 0 ? -1 : Clamp32(line_caret));
        drawn_y = line_y;
        pos = after_line(pos + static_cast<size_t>(n), n);
        const int64_t next_y = line_y + line_height;
        // Another line is drawn only if it fits whole: at line height 10 and height 25, a third
        // would end at 30. The first is drawn whatever the height.
        if (next_y + line_height > int64_t{y} + height) break;
        line_y = next_y;
    }
    // No letter follows a caret at the end of the text, so a space is drawn after the last line to
    // carry it. For an empty text that is at x, y.
    if (caret >= 0 && static_cast<size_t>(caret) == length)
        DrawLine(dest, " ", end, Clamp32(drawn_y), 1, false, 0);
}

int Font::TextFits(std::string_view text, int32_t width, int32_t height, int32_t skip) const {
    text = Terminated(text);
    const size_t length = text.size();
    size_t pos = 0;
    for (int32_t s = 0; s < skip && pos < length; ++s)
        pos += static_cast<size_t>(std::max(FitChars(text.substr(pos), width), 0));
    int64_t sum = 0;
    while (pos < length) {
        const size_t n = static_cast<size_t>(FitChars(text.substr(pos), width));
        if (n < 1) return 0;
        pos += std::min(n, length - pos);
        if (pos < length && text[pos] == kSpace) ++pos;
        if (pos >= length) break;
        // Height is tested only when a further line is needed, so a text that fits on one line
        // passes whatever the height.
        sum += line_height;
        if (sum + line_height > height) return 0;
    }
    return 1;
}

// To be called before a borrowed page is destroyed. The glyph images point to it too; with those
// cleared DrawLine skips the letters, while their widths still measure.
void Font::ForgetPage(const GraphicPage* gone) {
    if (!gone || gone != page || owns_page) return;
    page = nullptr;
    for (Glyph& g : glyphs) g.image.page = nullptr;
}

int32_t NearestColour(const GraphicPage& page, int32_t red, int32_t green, int32_t blue) {
    const PixelFormat& format = page.format();
    // Without a palette to search the answer is a pixel value, otherwise an index from 0 to 255,
    // each being what drawing on that page expects.
    if (page.sixteen() || !page.palette) return format.RGBToPixel(red, green, blue);
    // Scripts pass any numbers: the distance is taken in 64 bits.
    const int64_t R = red, G = green, B = blue;
    int64_t best = 10000;
    int32_t index = 0;
    for (int32_t i = 0; i < 256; ++i) {
        int32_t r, g, b;
        format.PixelToRGB(&r, &g, &b, page.palette[i]);
        // Brightness counts on top of the channel differences. For 100, 100, 100 an entry of 110,
        // 90, 100 scores 0 + 20, while 110, 110, 100 scores 20 + 20. On a tie the lower index
        // wins, and index 0 stands if nothing scores below 10000.
        const int64_t d = std::abs((R + G + B) - (r + g + b)) + std::abs(R - r) +
                          std::abs(G - g) + std::abs(B - b);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

}  // namespace qorse
