// Fonts: glyphs collected from the glyph-font picture that picwrite makes, line fitting,
// measuring, pixel-exact drawing with the caret, the fit test and the nearest colour.

#include "graphics/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/picture.h"
#include "graphics/pixel_format.h"
#include "page_util.h"
#include "picwrite.h"

namespace qorse {
namespace {

namespace pw = picwrite;
using testing::Paint;
using testing::Picture;

constexpr int32_t kCell = pw::kFontCellWidth;
constexpr int32_t kLine = pw::kFontLineHeight;

// The 16-bit form of a palette of colours, as a page's table.
std::array<uint16_t, 256> Table(const Palette256& colours) {
    std::array<uint16_t, 256> table{};
    for (size_t i = 0; i < 256; ++i)
        table[i] = static_cast<uint16_t>(
            kDefaultPixelFormat.RGBToPixel(colours[i].red, colours[i].green, colours[i].blue));
    return table;
}

// The glyph-font picture through the game's own reader, into an 8-bit page.
class FontPicture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> file = pw::EncodeLBM(pw::FontImage());
        qorse::Picture picture;
        ASSERT_TRUE(ReadLBM(file, &picture));
        ASSERT_TRUE(page_.Create(picture.width, picture.height, false));
        for (int32_t y = 0; y < picture.height; ++y)
            std::copy_n(picture.Row(y), picture.width, page_.Row(y));
        table_ = Table(picture.palette);
        page_.palette = table_.data();
    }

    // A font with every printable character collected, the space widened to a letter.
    Font& Collected(int32_t spacing = 1) {
        font_ = std::make_unique<Font>(&page_, kCell, kLine, spacing);
        EXPECT_EQ(font_->CollectLetters(0, 0, pw::FontLetters()), 1);
        return *font_;
    }

    GraphicPage page_;
    std::array<uint16_t, 256> table_{};
    std::unique_ptr<Font> font_;
};

// A destination page whose palette holds pure white at index 200 only, so that a caret shows
// as '#' and ink (index 1) as '1'.
struct Canvas {
    Canvas(int32_t width, int32_t height) {
        Palette256 colours{};
        for (int i = 0; i < 256; ++i)
            colours[static_cast<size_t>(i)] = Rgb{static_cast<uint8_t>(i / 2), 0, 0};
        colours[200] = Rgb{255, 255, 255};
        table = Table(colours);
        page.Create(width, height, false);
        page.palette = table.data();
        testing::Fill(page, 0);
    }
    GraphicPage page;
    std::array<uint16_t, 256> table{};
};

TEST_F(FontPicture, CollectsEveryCellOfTheStrip) {
    Font& font = Collected();
    struct Case {
        char c;
        int advance, left, top, right, bottom;
    };
    const Case cases[] = {
        {'A', 5, 0, 0, 5, 7}, {'!', 1, 0, 0, 1, 7}, {'i', 1, 0, 0, 1, 7},
        {'g', 5, 0, 2, 5, 9}, {'1', 4, 1, 0, 4, 7}, {'_', 5, 0, 7, 5, 8},
        {'-', 4, 0, 3, 4, 4},
        // An empty cell: advance 1, and extents that make an image of no pixels.
        {' ', 1, kCell - 1, kLine - 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c);
        const Glyph& g = font.glyph(static_cast<uint8_t>(k.c));
        EXPECT_EQ(g.advance, k.advance);
        EXPECT_EQ(g.left, k.left);
        EXPECT_EQ(g.top, k.top);
        EXPECT_EQ(g.right, k.right);
        EXPECT_EQ(g.bottom, k.bottom);
        EXPECT_EQ(g.image.page, &page_);
        EXPECT_EQ(g.image.x, (k.c - 32) * kCell + k.left);
        EXPECT_EQ(g.image.y, k.top);
        EXPECT_EQ(g.image.width, k.right - k.left);
        EXPECT_EQ(g.image.height, k.bottom - k.top);
    }
    // Codes outside the strip were never collected.
    EXPECT_EQ(font.glyph(0x7F).advance, 0);
    EXPECT_EQ(font.glyph(0xE9).image.page, nullptr);
}

TEST(Font, AGlyphStartsAtItsFirstInkedColumn) {
    GraphicPage strip(16, 4);
    Paint(strip, {"..11111.........", "..1...1........1", "................", "................"});
    Font font(&strip, 8, 4, 0);
    ASSERT_EQ(font.CollectLetters(0, 0, "AB"), 1);
    const Glyph& a = font.glyph('A');
    EXPECT_EQ(a.advance, 7);
    EXPECT_EQ(a.right, 7);
    EXPECT_EQ(a.image.x, 2);
    EXPECT_EQ(a.image.width, 5);
    EXPECT_EQ(a.image.height, 2);
    const Glyph& b = font.glyph('B');
    EXPECT_EQ(b.advance, 8);
    EXPECT_EQ(b.image.x, 15);
    EXPECT_EQ(b.image.y, 1);
}

TEST(Font, RefusesRowsThatDoNotFitThePageAndLeavesItsGlyphs) {
    GraphicPage strip(12, 4);
    testing::Fill(strip, 1);
    Font font(&strip, 6, 4, 0);
    EXPECT_EQ(font.CollectLetters(0, 0, "ABC"), 0);      // 18 columns on a 12-column page
    EXPECT_EQ(font.CollectLetters(7, 0, "AB"), 0);
    EXPECT_EQ(font.CollectLetters(0, 1, "AB"), 0);       // a line of 4 rows from row 1
    EXPECT_EQ(font.CollectLetters(-1, 0, "A"), 0);
    EXPECT_EQ(font.CollectLetters(0, -1, "A"), 0);
    EXPECT_EQ(font.CollectLetters(0, 0, std::string_view()), 0);
    EXPECT_EQ(font.glyph('A').advance, 0);
    EXPECT_EQ(font.glyph('A').image.page, nullptr);
    EXPECT_EQ(font.CollectLetters(6, 0, "AB"), 0);
    EXPECT_EQ(font.CollectLetters(6, 0, "A"), 1);
    EXPECT_EQ(font.glyph('A').image.x, 6);

    // No pixels at all, as a font whose picture could not be loaded has.
    GraphicPage empty;
    Font none(&empty, 6, 4, 0);
    EXPECT_EQ(none.CollectLetters(0, 0, "A"), 0);
    none.CollectGlyph('A', 0, 0);
    EXPECT_EQ(none.glyph('A').image.page, nullptr);
    Font pageless(static_cast<GraphicPage*>(nullptr), 6, 4, 0);
    EXPECT_EQ(pageless.CollectLetters(0, 0, ""), 0);
}

TEST(Font, CollectGlyphCutsTheCellAtThePageEdges) {
    GraphicPage strip(10, 3);
    Paint(strip, {"........1.", "..........", ".........1"});
    Font font(&strip, 6, 5, 0);
    font.CollectGlyph('x', 6, 0);  // a cell of 4 x 3 is left
    const Glyph& g = font.glyph('x');
    EXPECT_EQ(g.left, 2);
    EXPECT_EQ(g.right, 4);
    EXPECT_EQ(g.bottom, 3);
    EXPECT_EQ(g.advance, 0);  // only CollectLetters sets the advance
    font.CollectGlyph('y', 10, 0);
    font.CollectGlyph('y', 0, 3);
    font.CollectGlyph('y', -1, 0);
    EXPECT_EQ(font.glyph('y').image.page, nullptr);
}

TEST(Font, InkOnASixteenBitPageIsAnyPixelNotZero) {
    GraphicPage strip;
    ASSERT_TRUE(strip.Create(4, 2, true));
    testing::Fill(strip, 0);
    testing::SetPixel(strip, 1, 1, 0x0100);  // a low byte of zero is still ink
    Font font(&strip, 4, 2, 0);
    ASSERT_EQ(font.CollectLetters(0, 0, "q"), 1);
    EXPECT_EQ(font.glyph('q').left, 1);
    EXPECT_EQ(font.glyph('q').top, 1);
    EXPECT_EQ(font.glyph('q').advance, 2);
}

TEST(Font, SetCharacterWidthTakesCodesZeroTo255) {
    Font font(static_cast<GraphicPage*>(nullptr), 6, 10, 0);
    EXPECT_EQ(font.SetCharacterWidth(-1, 3), 0);
    EXPECT_EQ(font.SetCharacterWidth(256, 3), 0);
    EXPECT_EQ(font.SetCharacterWidth(255, 3), 1);
    EXPECT_EQ(font.glyph(255).advance, 3);
    EXPECT_EQ(font.glyph(255).right, 0);
    EXPECT_EQ(font.SetCharacterWidth(' ', 4), 1);
    EXPECT_EQ(font.glyph(' ').advance, 4);
    EXPECT_EQ(font.glyph(' ').right, 4);
    EXPECT_EQ(font.SetCharacterWidth(' ', 261), 1);  // the extent is a byte
    EXPECT_EQ(font.glyph(' ').right, 5);
}

// 'H' is 5 wide with its advance 5; with spacing 1 the k-th character fits a width w when
// 6k + 5 < w, so 45 holds seven of them.
TEST_F(FontPicture, FitCharsBreaksAtSpacesOrBeforeTheFirstMisfit) {
    Font& font = Collected();
    font.SetCharacterWidth(' ', 5);
    struct Case {
        std::string text;
        int32_t width;
        int expected;
    };
    const Case cases[] = {
        {"HHHH HHHH", 45, 4},
        {"HHHHHHHHHH", 45, 6},
        {"HHHHHHH", 45, 7},  // all of it fits
        {"HHHHHHHH", 47, 6},  // sum + right must stay below the width
        {"HHHHHHHH", 48, 8},
        {"\nHH", 45, 0},
        {"HH\nHH", 45, 2},
        {"", 45, 0},
        {std::string("HH\0HHHH", 7), 45, 2},
        {"HHH", 3, 1},  // nothing fits: a line still holds one character
        {"HHH", 8, 1},  // one fits
        {"HHH", 14, 1},  // two fit: one less than that
        {"HHHH", 20, 2},
        {"H HHHH", 28, 1},     // four fit; the search goes down to position 1
        {"HH HHHHHH", 33, 2},  // five fit; the space nearest the misfit wins
        {"HHHHH HHHHHHHHHH", 93, 5},
        {" HHHHHHHHH", 45, 6},  // a space before the quarter does not count
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text + " in " + std::to_string(k.width));
        EXPECT_EQ(font.FitChars(k.text, k.width), k.expected);
    }
}

TEST_F(FontPicture, TextWidthCountsTheLastInkAndEverySpacing) {
    Font& font = Collected(2);
    EXPECT_EQ(font.TextWidth("HI", 0), kCell + 2);
    EXPECT_EQ(font.TextWidth("HI", 1), 5 + 2 * 2);
    EXPECT_EQ(font.TextWidth("HI", 2), 5 + 3 + 3 * 2);
    EXPECT_EQ(font.TextWidth("HI", 9), font.TextWidth("HI", 2));  // no reading past the end
    EXPECT_EQ(font.TextWidth("HI", -3), kCell + 2);
    // A character never collected adds only the spacing, and as the last one its right
    // extent (0) less the cell width.
    EXPECT_EQ(font.TextWidth("H\x7fH", 3), 5 + 0 + 5 + 4 * 2);
    EXPECT_EQ(font.TextWidth("H\x7f", 2), 5 + 0 + 3 * 2);
}

TEST_F(FontPicture, DrawLineDrawsTransparentGlyphsAtPenAndLeftExtent) {
    Font& font = Collected();
    Canvas canvas(14, 9);
    testing::SetPixel(canvas.page, 2, 1, 7);  // a hole in the H: the background shows
    EXPECT_EQ(font.DrawLine(canvas.page, "H\x7f" "1", 1, 1, 3, false, -1), 12);
    EXPECT_EQ(Picture(canvas.page), (std::vector<std::string>{
                                        "..............",
                                        ".17..1....1...",
                                        ".1...1...11...",
                                        ".1...1....1...",
                                        ".11111....1...",
                                        ".1...1....1...",
                                        ".1...1....1...",
                                        ".1...1...111..",
                                        "..............",
                                    }));
}

TEST_F(FontPicture, DrawLineOpaqueCopiesTheInkRectangle) {
    Font& font = Collected();
    Canvas canvas(6, 9);
    testing::Fill(canvas.page, 7);
    font.DrawLine(canvas.page, "L", 0, 0, 1, true, -1);
    EXPECT_EQ(Picture(canvas.page)[0], "1....7");
    EXPECT_EQ(Picture(canvas.page)[6], "111117");
    EXPECT_EQ(Picture(canvas.page)[7], "777777");
}

TEST_F(FontPicture, TheCaretStandsBetweenTheLastInkAndThePen) {
    Font& font = Collected(3);
    struct Case {
        int32_t caret;
        int32_t column;
    };
    // "1H" at x 0: the 1 is inked from column 1 to 3, so its ink ends at 4 and the pen moves
    // to 7; the H's ink ends at 12.
    const Case cases[] = {{0, 0}, {1, 5}, {2, 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caret);
        Canvas canvas(20, 12);
        font.DrawText(canvas.page, "1H", 0, 0, 20, 12, kAlignLeft, k.caret, 0);
        const std::vector<std::string> rows = Picture(canvas.page);
        for (int32_t y = 0; y < 12; ++y)
            EXPECT_EQ(rows[static_cast<size_t>(y)][static_cast<size_t>(k.column)],
                      y < kLine ? '#' : '.')
                << "row " << y;
        int carets = 0;
        for (const std::string& row : rows)
            carets += static_cast<int>(std::count(row.begin(), row.end(), '#'));
        EXPECT_EQ(carets, kLine);
    }
    // With an empty text the caret stands at the rectangle's corner.
    Canvas empty(8, 12);
    font.DrawText(empty.page, "", 3, 1, 6, 11, kAlignCentre, 0, 0);
    EXPECT_EQ(Picture(empty.page)[1], "...#....");
    EXPECT_EQ(Picture(empty.page)[10], "...#....");
    EXPECT_EQ(Picture(empty.page)[11], "........");
}

TEST_F(FontPicture, DrawTextWrapsAlignsAndSkips) {
    Font& font = Collected();
    font.SetCharacterWidth(' ', 5);
    // Each line: where its first ink column is, and which row it starts on (-1: not drawn).
    struct Case {
        std::string text;
        int32_t width, height, alignment, skip;
        std::vector<std::pair<int32_t, int32_t>> lines;  // (first ink column, top row)
    };
    // Line widths: "H" 5 + 2 spacings = 7, "HH" 13.
    const Case cases[] = {
        {"HH HH", 20, 30, kAlignLeft, 0, {{0, 0}, {0, 10}}},
        {"HH HH", 20, 30, kAlignRight, 0, {{7, 0}, {7, 10}}},
        {"HH HH", 20, 30, kAlignCentre, 0, {{3, 0}, {3, 10}}},
        {"HH HH", 20, 30, 9, 0, {{0, 0}, {0, 10}}},
        {"HH HH", 20, 30, kAlignLeft, 1, {{0, 0}}},
        {"HH HH", 20, 30, kAlignLeft, 5, {}},
        {"HH HH", 20, 19, kAlignLeft, 0, {{0, 0}}},  // the second line would end below
        {"HH HH", 20, 4, kAlignLeft, 0, {{0, 0}}},   // the first is always drawn
        {"\nHH", 20, 30, kAlignLeft, 0, {{0, 10}}},
        {"H\n\nH", 20, 40, kAlignLeft, 0, {{0, 0}, {0, 20}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text + " align " + std::to_string(k.alignment) + " skip " +
                     std::to_string(k.skip) + " h " + std::to_string(k.height));
        Canvas canvas(24, 40);
        font.DrawText(canvas.page, k.text, 0, 0, k.width, k.height, k.alignment, -1, k.skip);
        const std::vector<std::string> rows = Picture(canvas.page);
        std::vector<std::pair<int32_t, int32_t>> found;
        for (int32_t top = 0; top < 40; top += kLine) {
            const size_t ink = rows[static_cast<size_t>(top)].find('1');
            if (ink != std::string::npos) found.emplace_back(static_cast<int32_t>(ink), top);
        }
        EXPECT_EQ(found, k.lines);
    }
    Canvas narrow(24, 12);
    font.DrawText(narrow.page, "HH", 0, 0, kCell - 1, 12, kAlignLeft, 0, 0);
    EXPECT_EQ(Picture(narrow.page), Picture(Canvas(24, 12).page));
}

TEST_F(FontPicture, TextFitsCountsWholeLines) {
    Font& font = Collected();
    font.SetCharacterWidth(' ', 5);
    struct Case {
        std::string text;
        int32_t height, skip;
        int expected;
    };
    const Case cases[] = {
        {"HH", 0, 0, 1},         // one line always fits
        {"HH HH", 20, 0, 1},     // two lines of 10
        {"HH HH", 19, 0, 0},
        {"HH HH HH", 29, 0, 0},
        {"HH HH HH", 30, 0, 1},
        {"HH HH HH", 19, 2, 0},  // skipped lines do not pass over their spaces
        {"HH HH HH", 0, 3, 1},
        {"HH HH HH", 0, 9, 1},
        {"", 0, 0, 1},
        {"\nHH", 100, 0, 0},     // a line feed that starts a line fits nothing
        {"HH\nHH", 100, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text + " in " + std::to_string(k.height));
        EXPECT_EQ(font.TextFits(k.text, 20, k.height, k.skip), k.expected);
    }
}

TEST(NearestColour, PicksTheNearestPaletteEntryOrADisplayPixel) {
    Palette256 colours{};
    colours[200] = Rgb{255, 255, 255};
    colours[3] = Rgb{200, 0, 0};
    colours[4] = Rgb{200, 0, 0};
    std::array<uint16_t, 256> table = Table(colours);
    GraphicPage page(4, 4);
    page.palette = table.data();
    EXPECT_EQ(NearestColour(page, 255, 255, 255), 200);
    EXPECT_EQ(NearestColour(page, 190, 0, 0), 3);  // the lower of two equals
    EXPECT_EQ(NearestColour(page, 0, 0, 0), 0);
    EXPECT_EQ(NearestColour(page, 100000, 0, 0), 0);  // nothing within 10000
    page.palette = nullptr;
    EXPECT_EQ(NearestColour(page, 255, 255, 255), page.format().RGBToPixel(255, 255, 255));
    GraphicPage sixteen;
    ASSERT_TRUE(sixteen.Create(2, 2, true));
    sixteen.palette = table.data();
    EXPECT_EQ(NearestColour(sixteen, 0, 128, 0), sixteen.format().RGBToPixel(0, 128, 0));
}

TEST_F(FontPicture, ExtremeNumbersNeitherWrapNorDrawOffThePage) {
    Font& font = Collected(std::numeric_limits<int32_t>::max());
    font.SetCharacterWidth('H', std::numeric_limits<int32_t>::max());
    EXPECT_EQ(font.FitChars("HHHH", 100), 1);
    EXPECT_EQ(font.TextWidth("HHHH", 4), std::numeric_limits<int32_t>::max());
    Canvas canvas(8, 8);
    font.DrawText(canvas.page, "HHHH HHHH", -5, std::numeric_limits<int32_t>::max() - 3,
                  std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                  kAlignCentre, std::numeric_limits<int32_t>::min(),
                  std::numeric_limits<int32_t>::max());
    EXPECT_EQ(font.DrawLine(canvas.page, "HH", std::numeric_limits<int32_t>::max(), 0, 2, false, 1),
              std::numeric_limits<int32_t>::max());
    EXPECT_EQ(font.TextFits("HH HH", 1, std::numeric_limits<int32_t>::max(), 0), 1);
}

TEST_F(FontPicture, CountsItsBytesAndItsGlyphImages) {
    const int64_t fonts = live_bytes::font;
    const int64_t doodads = live_bytes::doodad;
    {
        Font& font = Collected();
        (void)font;
        EXPECT_EQ(live_bytes::font - fonts, kFontRecordSize);
        EXPECT_EQ(live_bytes::doodad - doodads, 256 * kDoodadRecordSize);
    }
    font_.reset();
    EXPECT_EQ(live_bytes::font, fonts);
    EXPECT_EQ(live_bytes::doodad, doodads);
}

TEST_F(FontPicture, AForgottenPageDrawsNothing) {
    Font& font = Collected();
    GraphicPage other(4, 4);
    font.ForgetPage(&other);
    EXPECT_EQ(font.page, &page_);
    font.ForgetPage(&page_);
    EXPECT_EQ(font.page, nullptr);
    EXPECT_EQ(font.glyph('A').image.page, nullptr);
    Canvas canvas(8, 10);
    EXPECT_EQ(font.DrawLine(canvas.page, "A", 0, 0, 1, false, -1), 5);
    EXPECT_EQ(Picture(canvas.page), Picture(Canvas(8, 10).page));
    EXPECT_EQ(font.CollectLetters(0, 0, "A"), 0);
}

}  // namespace
}  // namespace qorse
