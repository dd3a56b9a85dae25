// Filled rectangles, lines and the inverting dashed lines and frames.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "graphics/graphic_page.h"
#include "page_util.h"

namespace qorse {
namespace {

using testing::Fill;
using testing::Picture;
using testing::Pixel;
using Rows = std::vector<std::string>;

// Draws on small 8-bit and 16-bit pages and compares pixels, or whole pictures written as one
// string per row, with what is expected. Fills and lines store a colour, so each of their table
// cases starts on a new page. The dashed shapes invert what is there: on a page of zeros a drawn
// pixel reads 0xFF or 0xFFFF, and an identical second call restores it. Shapes that reach past an
// edge are cut to the page.
TEST(FillRect, ClipsLikeTheBlitsAndUsesTheLowBits) {
    struct Case {
        int32_t x, y, w, h;
        Rows expected;
    } cases[] = {
        {1, 1, 2, 1, {"....", ".77.", "...."}},
        {-1, -1, 3, 2, {"77..", "....", "...."}},
        {2, 1, 10, 10, {"....", "..77", "..77"}},
        {4, 0, 2, 2, {"....", "....", "...."}},  // beyond the right edge
        {0, 0, 0, 3, {"....", "....", "...."}},
    };
    for (const Case& c : cases) {
        GraphicPage page(4, 3);
        page.FillRect(c.x, c.y, c.w, c.h, 0x307);
        EXPECT_EQ(Picture(page), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    GraphicPage wide;
    wide.Create(2, 1, true);
    wide.FillRect(0, 0, 2, 1, 0x12345);
    EXPECT_EQ(Pixel(wide, 1, 0), 0x2345u);
}

TEST(DrawLine, ClipsAndSteps) {
    struct Case {
        int32_t x0, y0, x1, y1;
        Rows expected;
    } cases[] = {
        {-10, 2, 10, 2, {"........", "........", "11111111", "........"}},
        // The truncated 16.16 step falls short of the far end's row, as it always did.
        {0, 0, 7, 3, {"111.....", "...11...", ".....111", "........"}},
        {7, 3, 0, 0, {"111.....", "...11...", ".....111", "........"}},
        {2, 0, 2, 3, {"..1.....", "..1.....", "..1.....", "..1....."}},
        {1, 3, 3, -1, {"...1....", "..1.....", ".1......", ".1......"}},
        {4, 1, 4, 1, {"........", "....1...", "........", "........"}},
        {-3, -5, 5, -1, {"........", "........", "........", "........"}},  // above
        {-9, -1, -2, 3, {"........", "........", "........", "........"}},  // left
        {20, 0, 30, 3, {"........", "........", "........", "........"}},
    };
    for (const Case& c : cases) {
        GraphicPage page(8, 4);
        // From 0,0 to 7,3 the step is 3 x 65536 / 7 = 28086, so at x 7 the row is 7 x 28086 =
        // 196602, 6 short of 3 x 65536, and comes out as 2.
        page.DrawLine(c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_EQ(Picture(page), c.expected)
            << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST(DrawLine, ExtremeCoordinatesStayOnThePage) {
    GraphicPage page;
    page.Create(16, 16, true);
    // The span from -far to far is 4000000000, more than an int32_t holds, so slope and clip need
    // wider arithmetic.
    const int32_t far = 2000000000;
    page.DrawLine(-far, -far, far, far, 0xFFFF);
    page.DrawLine(far, -far, -far, far, 0xFFFF);
    page.DrawLine(-far, 5, far, 5, 0xFFFF);
    int count = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) count += Pixel(page, x, y) != 0;
    // The first diagonal and row 5 have 16 pixels each and share (5, 5), which makes 31. The other
    // diagonal is x + y = 0 and meets the page only at (0, 0), already counted.
    EXPECT_GT(count, 30);
    EXPECT_EQ(Pixel(page, 0, 5), 0xFFFFu);
    EXPECT_EQ(Pixel(page, 15, 5), 0xFFFFu);
}

TEST(DrawDashedLine, InvertsByThePatternCountedFromTheFarEnd) {
    GraphicPage page(8, 1);
    // count 8: pixel i uses bit (8 - i) & 15, so bits 8..1 in this order.
    page.DrawDashedLine(0, 0, 7, 0, 0x0155);  // bits 0, 2, 4, 6, 8
    EXPECT_EQ(Picture(page)[0].size(), 8u);
    std::string inverted;
    for (int32_t x = 0; x < 8; ++x) inverted += Pixel(page, x, 0) == 0xFF ? '#' : '.';
    EXPECT_EQ(inverted, "#.#.#.#.");
}

TEST(DrawDashedRect, InvertsAFrameThatASecondCallTakesAway) {
    GraphicPage page(6, 5);
    Fill(page, 0);
    // Both corners belong to the frame. Each corner pixel must be inverted once only, since a
    // second inversion by the adjoining side would leave a gap there.
    page.DrawDashedRect(1, 1, 4, 3, 0xFFFF);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 5; ++y) {
        std::string r;
        for (int32_t x = 0; x < 6; ++x) r += Pixel(page, x, y) == 0xFF ? '#' : '.';
        rows.push_back(r);
    }
    EXPECT_EQ(rows, (Rows{"......", ".####.", ".#..#.", ".####.", "......"}));
    page.DrawDashedRect(1, 1, 4, 3, 0xFFFF);
    EXPECT_EQ(Picture(page), (Rows{"......", "......", "......", "......", "......"}));

    GraphicPage wide;
    wide.Create(4, 4, true);
    // The rectangle is cut to the page before its sides are drawn, so they run along the page's
    // border; sides left at -2 and 9 would touch no pixel.
    wide.DrawDashedRect(-2, -2, 9, 9, 0x5555);  // cut at every edge
    EXPECT_EQ(Pixel(wide, 0, 0), 0xFFFFu);
    EXPECT_EQ(Pixel(wide, 1, 0), 0u);
    EXPECT_EQ(Pixel(wide, 3, 2), 0xFFFFu);
    wide.DrawDashedRect(-2, -2, 9, 9, 0x5555);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Pixel(wide, x, y), 0u);
}

TEST(DrawDashedRect, AFrameOffThePageDrawsNothing) {
    GraphicPage page(4, 4);
    // The last rectangle has its right and bottom before its left and top: it counts as empty, and
    // its corners are not swapped.
    for (auto r :
         {std::array<int32_t, 4>{-9, -9, -3, -3}, {5, 0, 8, 3}, {0, 6, 3, 9}, {2, 2, 1, 1}}) {
        page.DrawDashedRect(r[0], r[1], r[2], r[3], 0xFFFF);
        EXPECT_EQ(Picture(page), (Rows{"....", "....", "....", "...."}));
    }
}

}  // namespace
}  // namespace qorse
