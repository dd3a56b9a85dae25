// The doodad copies, pixel by pixel: clipping, depth combinations, keys, dimming, shadows,
// alpha, outlines and tiling.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "graphics/graphic_page.h"
#include "graphics/pixel_format.h"
#include "page_util.h"
#include "platform/surface.h"

namespace qorse {
namespace {

using testing::Fill;
using testing::Paint;
using testing::Picture;
using testing::Pixel;
using testing::SetPixel;
using Rows = std::vector<std::string>;

// Index i shows as pixel 0x100 + i, so that a copied index can be read off the 16-bit page.
std::array<uint16_t, 256> OffsetPalette() {
    std::array<uint16_t, 256> p{};
    for (int i = 0; i < 256; ++i) p[static_cast<size_t>(i)] = static_cast<uint16_t>(0x100 + i);
    return p;
}

TEST(DrawDoodad, ClipsAtEveryEdge) {
    GraphicPage src(4, 2);
    Paint(src, {"1234", "5678"});
    struct Case {
        int32_t x, y;
        Rows expected;
    } cases[] = {
        {1, 0, {".1234.", ".5678.", "......"}},
        {-2, 0, {"34....", "78....", "......"}},
        {4, 2, {"......", "......", "....12"}},
        {-5, 0, {"......", "......", "......"}},  // wholly left: nothing
        {0, -2, {"......", "......", "......"}},
        {6, 0, {"......", "......", "......"}},
    };
    for (const Case& c : cases) {
        GraphicPage dst(6, 3);
        dst.DrawDoodad(Doodad(&src, 0, 0, 4, 2), c.x, c.y);
        EXPECT_EQ(Picture(dst), c.expected) << c.x << "," << c.y;
    }
}

TEST(DrawDoodad, LosesTheLeftColumnsOfAWideDoodadAtMinusFive) {
    GraphicPage src(8, 1);
    Paint(src, {"12345678"});
    GraphicPage dst(4, 1);
    dst.DrawDoodad(Doodad(&src, 0, 0, 8, 1), -5, 0);
    EXPECT_EQ(Picture(dst), (Rows{"678."}));
}

TEST(DrawDoodad, ASourceRectangleOffItsPageIsReadOnlyWhereItLies) {
    GraphicPage src(4, 2);
    Paint(src, {"1234", "5678"});
    GraphicPage dst(6, 4);
    // Two columns left of the page and one row below it: only the page's part is copied,
    // where it would have landed.
    dst.DrawDoodad(Doodad(&src, -2, 1, 8, 3), 0, 0);
    EXPECT_EQ(Picture(dst), (Rows{"..5678", "......", "......", "......"}));
}

TEST(DrawDoodad, EightToSixteenThroughTheSourcePalette) {
    auto palette = OffsetPalette();
    GraphicPage src(3, 1);
    src.palette = palette.data();
    Paint(src, {"1.2"});
    GraphicPage dst;
    dst.Create(3, 1, true);
    dst.DrawDoodad(Doodad(&src, 0, 0, 3, 1), 0, 0);
    EXPECT_EQ(Pixel(dst, 0, 0), 0x101u);
    EXPECT_EQ(Pixel(dst, 1, 0), 0x100u);
    EXPECT_EQ(Pixel(dst, 2, 0), 0x102u);
}

TEST(DrawDoodad, AnEightBitDestinationTakesThePaletteAndReadsSixteenBitSourcesAsBytes) {
    auto palette = OffsetPalette();
    GraphicPage src;
    src.Create(2, 1, true);
    SetPixel(src, 0, 0, 0x0201);
    SetPixel(src, 1, 0, 0x0403);
    src.palette = palette.data();
    GraphicPage dst(5, 1);
    dst.DrawDoodad(Doodad(&src, 1, 0, 3, 1), 0, 0);  // bytes 1..3
    EXPECT_EQ(Picture(dst), (Rows{"234.."}));
    EXPECT_EQ(dst.palette, palette.data());
}

TEST(DrawDoodad, WithoutAPaletteUsesTheFirstAppPalette) {
    Display display;
    auto palette = OffsetPalette();
    GraphicPage src(&display);
    ASSERT_TRUE(src.Create(1, 1, false));
    SetPixel(src, 0, 0, 7);
    GraphicPage dst;
    dst.Create(1, 1, true);
    dst.DrawDoodad(Doodad(&src, 0, 0, 1, 1), 0, 0);  // no App palette yet: nothing
    EXPECT_EQ(Pixel(dst, 0, 0), 0u);
    display.AppPalette0 = palette.data();
    dst.DrawDoodad(Doodad(&src, 0, 0, 1, 1), 0, 0);
    EXPECT_EQ(Pixel(dst, 0, 0), 0x107u);
    EXPECT_EQ(src.palette, palette.data());
}

TEST(DrawDoodad, APageOfNoDisplayTakesThePaletteOfTheDisplayItIsDrawnOn) {
    Display display, other;
    auto palette = OffsetPalette();
    auto other_palette = OffsetPalette();
    other_palette[7] = 0x777;
    display.AppPalette0 = palette.data();
    other.AppPalette0 = other_palette.data();
    GraphicPage src(1, 1);
    SetPixel(src, 0, 0, 7);
    GraphicPage loose;
    loose.Create(1, 1, true);
    loose.DrawDoodad(Doodad(&src, 0, 0, 1, 1), 0, 0);  // neither page has a display: nothing
    EXPECT_EQ(Pixel(loose, 0, 0), 0u);
    EXPECT_EQ(src.palette, nullptr);
    GraphicPage dst(&display);
    dst.Create(1, 1, true);
    dst.DrawDoodad(Doodad(&src, 0, 0, 1, 1), 0, 0);
    EXPECT_EQ(Pixel(dst, 0, 0), 0x107u);
    EXPECT_EQ(src.palette, palette.data());
}

TEST(DrawDoodad, OverlappingWindowsOfOnePageCopyAsIfFromACopy) {
    GraphicPage page(3, 4);
    Paint(page, {"123", "456", "789", "..."});
    GraphicPage window;
    window.SetSubPage(page, 0, 0, 2, 3);
    window.DrawDoodad(Doodad(&page, 0, 0, 3, 3), 0, 1);
    EXPECT_EQ(Picture(page), (Rows{"123", "123", "456", "789"}));
}

TEST(DrawDoodadTransparent, SkipsTheKeyInEveryDepth) {
    auto palette = OffsetPalette();
    GraphicPage src(3, 1);
    src.palette = palette.data();
    Paint(src, {"5.5"});
    GraphicPage dst8(3, 1);
    Paint(dst8, {"999"});
    dst8.DrawDoodadTransparent(Doodad(&src, 0, 0, 3, 1), 0, 0, 0x100);  // low 8 bits: 0
    EXPECT_EQ(Picture(dst8), (Rows{"595"}));

    GraphicPage dst16;
    dst16.Create(3, 1, true);
    Fill(dst16, 0x7777);
    dst16.DrawDoodadTransparent(Doodad(&src, 0, 0, 3, 1), 0, 0, 5);
    EXPECT_EQ(Pixel(dst16, 0, 0), 0x7777u);
    EXPECT_EQ(Pixel(dst16, 1, 0), 0x100u);

    GraphicPage src16;
    src16.Create(3, 1, true);
    SetPixel(src16, 0, 0, 0x0005);
    SetPixel(src16, 1, 0, 0x0105);  // not a key: only values 0..255 can be keys
    SetPixel(src16, 2, 0, 0x0006);
    dst16.DrawDoodadTransparent(Doodad(&src16, 0, 0, 3, 1), 0, 0, 0x205);
    EXPECT_EQ(Pixel(dst16, 0, 0), 0x7777u);
    EXPECT_EQ(Pixel(dst16, 1, 0), 0x0105u);
    EXPECT_EQ(Pixel(dst16, 2, 0), 0x0006u);

    // 8 to 16 without a palette draws nothing.
    GraphicPage bare(1, 1);
    SetPixel(bare, 0, 0, 3);
    dst16.DrawDoodadTransparent(Doodad(&bare, 0, 0, 1, 1), 0, 0, 0);
    EXPECT_EQ(Pixel(dst16, 0, 0), 0x7777u);
}

TEST(DrawDoodadDimmed, HalvesEachChannelOnSixteenBitPages) {
    std::array<uint16_t, 256> palette{};
    palette[1] = 0xFFFF;
    GraphicPage src(1, 1);
    src.palette = palette.data();
    SetPixel(src, 0, 0, 1);
    GraphicPage dst;
    dst.Create(1, 1, true);
    dst.DrawDoodadDimmed(Doodad(&src, 0, 0, 1, 1), 0, 0, 0);
    // Red 15, green 31, blue 15: half the maximum with the top bit clear.
    EXPECT_EQ(Pixel(dst, 0, 0), (15u << 11) | (31u << 5) | 15u);

    GraphicPage src16;
    src16.Create(1, 1, true);
    SetPixel(src16, 0, 0, 0xF81F);
    dst.DrawDoodadDimmed(Doodad(&src16, 0, 0, 1, 1), 0, 0, 0);
    EXPECT_EQ(Pixel(dst, 0, 0), 0x780Fu);
}

// Two displays of different layouts in one process: each page halves in its own display's.
TEST(DrawDoodadDimmed, HalvesInTheLayoutOfTheDestinationsDisplay) {
    const platform::DDPixelFormat five_five_five{32, platform::DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F};
    platform::SetDisplayMasksForTesting(&five_five_five);
    Display narrow;
    const bool narrow_up = narrow.Init(platform::WindowHandle::kNone, false);
    platform::SetDisplayMasksForTesting(nullptr);
    Display wide;
    ASSERT_TRUE(narrow_up);
    ASSERT_TRUE(wide.Init(platform::WindowHandle::kNone, false));
    GraphicPage src;
    src.Create(1, 1, true);
    SetPixel(src, 0, 0, 0xFFFF);
    struct Case {
        Display* display;
        uint32_t expected;  // 0x7FFF with each channel's top bit cleared
    } cases[] = {{&narrow, 0x3DEF}, {&wide, 0x7BEF}, {nullptr, 0x7BEF}};
    for (const Case& c : cases) {
        GraphicPage dst(c.display);
        dst.Create(1, 1, true);
        dst.DrawDoodadDimmed(Doodad(&src, 0, 0, 1, 1), 0, 0, 0);
        EXPECT_EQ(Pixel(dst, 0, 0), c.expected) << (c.display == &narrow ? "5-5-5" : "5-6-5");
    }
}

TEST(DrawDoodadDimmed, IsACheckerboardFromTheBottomLeftOnEightBitPages) {
    GraphicPage src(4, 3);
    Paint(src, {"1111", "1111", "1.11"});
    GraphicPage dst(5, 3);
    dst.DrawDoodadDimmed(Doodad(&src, 0, 0, 4, 3), 1, 0, 0);
    // Bottom row is row 0: written where row + column is odd; the key is never written.
    EXPECT_EQ(Picture(dst), (Rows{"..1.1", ".1.1.", "....1"}));
    // The board is counted in the cut rectangle: cutting the top row changes nothing below.
    GraphicPage cut(5, 2);
    cut.DrawDoodadDimmed(Doodad(&src, 0, 0, 4, 3), 1, -1, 0);
    EXPECT_EQ(Picture(cut), (Rows{".1.1.", "....1"}));
    // Cutting the bottom row moves the board.
    GraphicPage low(5, 2);
    low.DrawDoodadDimmed(Doodad(&src, 0, 0, 4, 3), 1, 0, 0);
    EXPECT_EQ(Picture(low), (Rows{".1.1.", "..1.1"}));
}

TEST(DrawDoodadShadowed, ShadowPixelsDarkenTheDestination) {
    auto palette = OffsetPalette();
    palette[2] = 0xFFFF;
    GraphicPage src(3, 1);
    src.palette = palette.data();
    Paint(src, {".12"});
    GraphicPage dst;
    dst.Create(3, 1, true);
    Fill(dst, 0xFFFF);
    dst.DrawDoodadShadowed(Doodad(&src, 0, 0, 3, 1), 0, 0, 0, 1);
    EXPECT_EQ(Pixel(dst, 0, 0), 0xFFFFu);
    EXPECT_EQ(Pixel(dst, 1, 0), 0x7BEFu);
    EXPECT_EQ(Pixel(dst, 2, 0), 0xFFFFu);

    Fill(dst, 0xFFFF);
    dst.DrawDoodadDimmedShadowed(Doodad(&src, 0, 0, 3, 1), 0, 0, 0, 1);
    EXPECT_EQ(Pixel(dst, 1, 0), 0x39E7u);  // a quarter
    EXPECT_EQ(Pixel(dst, 2, 0), 0x7BEFu);  // the source dimmed

    // On 8-bit pages the shadow index is an ordinary colour.
    GraphicPage dst8(3, 1);
    dst8.DrawDoodadShadowed(Doodad(&src, 0, 0, 3, 1), 0, 0, 0, 1);
    EXPECT_EQ(Picture(dst8), (Rows{".12"}));
}

TEST(DrawShadow, DarkensUnderEveryNonKeyPixel) {
    GraphicPage src(3, 1);
    Paint(src, {"9.9"});
    GraphicPage dst;
    dst.Create(3, 1, true);
    Fill(dst, 0xFFFF);
    dst.DrawShadow(Doodad(&src, 0, 0, 3, 1), 0, 0, 0);  // needs no palette
    EXPECT_EQ(Pixel(dst, 0, 0), 0x7BEFu);
    EXPECT_EQ(Pixel(dst, 1, 0), 0xFFFFu);
    EXPECT_EQ(Pixel(dst, 2, 0), 0x7BEFu);
}

TEST(AlphaBlitDoodad, FifteenLevelsMixPerChannel) {
    GraphicPage src;
    src.Create(4, 1, true);
    Fill(src, 0xFFFF);
    GraphicPage alpha;
    alpha.Create(4, 1, true);
    SetPixel(alpha, 0, 0, 0);
    SetPixel(alpha, 1, 0, 15);
    SetPixel(alpha, 2, 0, 8);
    SetPixel(alpha, 3, 0, 40);  // above the level count: taken as opaque
    GraphicPage dst;
    dst.Create(4, 1, true);
    Fill(dst, 0);
    dst.AlphaBlitDoodad(Doodad(&src, 0, 0, 4, 1), Doodad(&alpha, 0, 0, 4, 1), 0, 0, 15, 0);
    EXPECT_EQ(Pixel(dst, 0, 0), 0u);
    EXPECT_EQ(Pixel(dst, 1, 0), 0xFFFFu);
    EXPECT_EQ(Pixel(dst, 3, 0), 0xFFFFu);
    // 8/15 of white over black: (mask * (8 * 65536 / 15)) >> 16, masked, per channel.
    const uint32_t w8 = 8 * 65536 / 15;
    const uint32_t expected = (((0xF800u * w8) >> 16) & 0xF800u) |
                              (((0x07E0u * w8) >> 16) & 0x07E0u) |
                              (((0x001Fu * w8) >> 16) & 0x001Fu);
    EXPECT_EQ(Pixel(dst, 2, 0), expected);
    int32_t r, g, b;
    dst.format().PixelToRGB(&r, &g, &b, static_cast<int32_t>(expected));
    EXPECT_EQ(r, (31 * 8 / 15) << 3);
    EXPECT_EQ(g, (63 * 8 / 15) << 2);
}

TEST(AlphaBlitDoodad, EightBitSourcesUseTheBankAndEightBitDestinationsAThreshold) {
    auto palette = OffsetPalette();
    GraphicPage src(2, 1);
    src.palette = palette.data();
    Paint(src, {"33"});
    GraphicPage alpha(2, 1);
    Paint(alpha, {"f7"});  // 15 and 7
    GraphicPage dst16;
    dst16.Create(2, 1, true);
    dst16.AlphaBlitDoodad(Doodad(&src, 0, 0, 2, 1), Doodad(&alpha, 0, 0, 2, 1), 0, 0, 15, 2);
    EXPECT_EQ(Pixel(dst16, 0, 0), 0x100u + 32 + 3);

    GraphicPage dst8(2, 1);
    dst8.AlphaBlitDoodad(Doodad(&src, 0, 0, 2, 1), Doodad(&alpha, 0, 0, 2, 1), 0, 0, 15, 0);
    EXPECT_EQ(Picture(dst8), (Rows{"3."}));  // 7 is not above 15 / 2

    // Mixed depths and too many levels draw nothing.
    GraphicPage alpha16;
    alpha16.Create(2, 1, true);
    Fill(alpha16, 15);
    GraphicPage untouched(2, 1);
    untouched.AlphaBlitDoodad(Doodad(&src, 0, 0, 2, 1), Doodad(&alpha16, 0, 0, 2, 1), 0, 0, 15, 0);
    untouched.AlphaBlitDoodad(Doodad(&src, 0, 0, 2, 1), Doodad(&alpha, 0, 0, 2, 1), 0, 0, 256, 0);
    EXPECT_EQ(Picture(untouched), (Rows{".."}));
}

TEST(DrawOutline, MarksTheFourNeighboursOfOpaquePixels) {
    GraphicPage src(3, 3);
    Paint(src, {"...", ".2.", "..."});
    GraphicPage dst;
    dst.Create(7, 7, true);
    dst.DrawOutline(Doodad(&src, 0, 0, 3, 3), 2, 2, 9, 0, 1, 1);
    EXPECT_EQ(Picture(dst),
              (Rows{".......", ".......", "...9...", "..9.9..", "...9...", ".......", "......."}));
    // One pixel around the doodad, beyond its own rectangle.
    GraphicPage edge(3, 1);
    Paint(edge, {"2.1"});
    Fill(dst, 0);
    dst.DrawOutline(Doodad(&edge, 0, 0, 3, 1), 2, 3, 9, 0, 1, 1);
    EXPECT_EQ(Picture(dst),
              (Rows{".......", ".......", "..9....", ".9.9...", "..9....", ".......", "......."}));
}

TEST(DrawOutline, NeverTouchesTheOutermostRowsAndColumns) {
    GraphicPage src(2, 2);
    Paint(src, {"22", "22"});
    for (int32_t margin : {1, 0, -3}) {
        GraphicPage dst;
        dst.Create(4, 4, true);
        dst.DrawOutline(Doodad(&src, 0, 0, 2, 2), 0, 0, 9, 0, 1, margin);
        dst.DrawOutline(Doodad(&src, 0, 0, 2, 2), 2, 2, 9, 0, 1, margin);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Pixel(dst, i, 0), 0u) << margin;
            EXPECT_EQ(Pixel(dst, i, 3), 0u) << margin;
            EXPECT_EQ(Pixel(dst, 0, i), 0u) << margin;
            EXPECT_EQ(Pixel(dst, 3, i), 0u) << margin;
        }
    }
}

TEST(TileDoodad, RepeatsWithPhaseAndCutsTheLastCopy) {
    GraphicPage src(3, 2);
    Paint(src, {"123", "456"});
    const Doodad d(&src, 0, 0, 3, 2);
    struct Case {
        int32_t total, phase;
        std::string row;
    } cases[] = {
        {7, 0, "1231231..."},
        {7, 1, "2312312..."},
        {7, -1, "3123123..."},
        {6, 3, "123123...."},
    };
    for (const Case& c : cases) {
        GraphicPage dst(10, 1);
        dst.TileDoodadH(d, 0, 0, c.total, c.phase);
        EXPECT_EQ(Picture(dst)[0], c.row) << c.total << " " << c.phase;
    }
    GraphicPage column(1, 5);
    column.TileDoodadV(Doodad(&src, 0, 0, 1, 2), 0, 0, 5, 1);
    EXPECT_EQ(Picture(column), (Rows{"4", "1", "4", "1", "4"}));

    GraphicPage area(8, 5);
    area.FillDoodad(d, 1, 0, 7, 5);
    EXPECT_EQ(Picture(area), (Rows{".1231231", ".4564564", ".1231231", ".4564564", ".1231231"}));

    // Empty sources and huge totals draw what fits and end.
    GraphicPage line(4, 1);
    line.TileDoodadH(Doodad(&src, 0, 0, 0, 2), 0, 0, 5, 1);
    line.TileDoodadH(Doodad(&src, 0, 0, 1, 1), -2000000000, 0, 2100000000, 0);
    line.FillDoodad(Doodad(&src, 0, 0, 1, 0), 0, 0, 5, 5);
    EXPECT_EQ(Picture(line), (Rows{"1111"}));
}

}  // namespace
}  // namespace qorse
