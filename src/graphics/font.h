#pragma once
// Font: a bitmap font cut from an 8-bit picture page that holds the letters in a row of equal
// cells. Each glyph's rectangle and ink extents are found by scanning its cell for pixels that
// are not index 0, so a font picture needs no metrics file; scripts then adjust the advance of
// single characters (the space above all). The font draws single lines, measures them, breaks
// text into lines at spaces, draws aligned multi-line text with a one-pixel caret and tests
// whether a text fits a box. Dialogs, buttons, edit boxes, tooltips, chat lines and the
// path-ball labels all draw their text through it.
//
// Texts end at their first NUL byte or at the end of the view, whichever comes first.
// Character codes index the glyphs unsigned, so bytes above 127 have glyphs of their own.
// Widths and positions are summed in 64 bits: an advance that a script sets to an absurd
// value makes a line end early instead of wrapping the sum around.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "graphics/graphic_page.h"

namespace qorse {

class Display;

namespace live_bytes {
inline int64_t font = 0;  // "Font": 7188 bytes a font, its glyph images on "Doodad"
}  // namespace live_bytes

inline constexpr int32_t kFontRecordSize = 7188;

// Alignments of Font::DrawText; any other value aligns left.
inline constexpr int32_t kAlignRight = 0;
inline constexpr int32_t kAlignLeft = 1;
inline constexpr int32_t kAlignCentre = 2;

struct Glyph {
    // Pixels from this character's pen position to the next one's, before spacing; a glyph
    // whose advance is 0 (never collected) is not drawn.
    int32_t advance = 0;
    Doodad image;  // on the font page
    // Ink extents within the cell; right and bottom are one past the last inked column and
    // row. Bytes, as the font picture format stores them.
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t right = 0;
    uint8_t bottom = 0;
};

class Font {
public:
    // On an existing page that the font does not own: it must not outlive the page, or the
    // page's owner calls ForgetPage first.
    Font(GraphicPage* page, int32_t cell_width, int32_t line_height, int32_t spacing);
    // Loads the picture into a page of its own. A picture that cannot be loaded leaves the
    // font on an empty page, which collects and draws nothing.
    Font(const char* file_name, int32_t cell_width, int32_t line_height, int32_t spacing,
         Display* display = nullptr);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Collects one glyph per character of the text from cells left to right from (x, y),
    // each character's advance becoming its right extent. 0 (nothing collected) when there is
    // no page or text, x or y is negative, or the row of cells does not fit the page.
    int CollectLetters(int32_t x, int32_t y, std::string_view text);
    // The glyph of c from the cell at (cx, cy), cut at the page's edges; nothing for a
    // negative position or a cell that lies off the page.
    void CollectGlyph(uint8_t c, int32_t cx, int32_t cy);
    // 0 unless 0 <= c <= 255. For the space the right extent follows the width too, so that a
    // line ending in spaces measures as wide as it advances.
    int SetCharacterWidth(int32_t c, int32_t width);

    // How many characters of the text's first line fit the width: up to a NUL or a line feed
    // (0 at a line feed that starts the text); when it must break, at a space in the last
    // three quarters of what fits, else one character before the first that does not fit;
    // never less than 1 otherwise.
    int FitChars(std::string_view text, int32_t width) const;
    // The width of the first count characters: their advances with the last one's right
    // extent in its place, plus (count + 1) spacings; cell width + spacing for none.
    int TextWidth(std::string_view text, int32_t count) const;
    // Draws count characters from (x, y), transparently (key 0) or opaquely, with a one-pixel
    // white caret before the character of index caret (none for an index not in the line).
    // Returns the x where the last glyph's ink ends.
    int DrawLine(GraphicPage& page, std::string_view text, int32_t x, int32_t y, int32_t count,
                 bool opaque, int32_t caret) const;
    // Word-wrapped text in the rectangle, the first skip lines left out; the first line is
    // always drawn, later ones while they lie wholly inside. A caret at the text's length
    // stands after the last drawn glyph; nothing is drawn when the width is below a cell.
    void DrawText(GraphicPage& page, std::string_view text, int32_t x, int32_t y, int32_t width,
                  int32_t height, int32_t alignment, int32_t caret, int32_t skip) const;
    // 1 when the word-wrapped text from line skip on fits width x height.
    int TextFits(std::string_view text, int32_t width, int32_t height, int32_t skip) const;

    // The page is about to go: the font and its glyphs stop referring to it and draw nothing.
    // Nothing happens for another page, or for the font's own.
    void ForgetPage(const GraphicPage* gone);

    const Glyph& glyph(uint8_t c) const { return glyphs[c]; }

    GraphicPage* page = nullptr;
    int32_t cell_width = 0;
    int32_t line_height = 0;
    int32_t spacing = 0;
    std::array<Glyph, 256> glyphs{};
    int32_t owns_page = 0;  // 1 when the font loaded the page itself and frees it

private:
    std::unique_ptr<GraphicPage> own_page_;
};

// The colour closest to (red, green, blue) on the page: a display pixel on a 16-bit page or
// one without palette, else the nearest palette index (the lowest of equals; 0 when no
// entry comes within 10000).
int32_t NearestColour(const GraphicPage& page, int32_t red, int32_t green, int32_t blue);

}  // namespace qorse
