// Pixel layouts and their conversions; pages (owned, wrapped, windows) and doodads.

#include "graphics/graphic_page.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/display.h"
#include "graphics/pixel_format.h"
#include "page_util.h"
#include "platform/surface.h"

namespace qorse {
namespace {

using testing::Pixel;
using testing::SetPixel;

// Each row gives three channel masks and what must follow from them. The shift is the position of
// the mask's lowest set bit and the loss is 8 less its number of set bits: 0x07E0 starts at bit 5
// and has 6 bits, so shift 5 and loss 2. The rows give the sixth bit to green, to none, to red and
// to blue in turn, so code that only told 565 from 555 would fail on the last two.
TEST(PixelFormat, LayoutFollowsTheReportedMasks) {
    struct Case {
        uint32_t r, g, b;
        int32_t shifts[3];
        int losses[3];
        uint16_t masks[3];
    } cases[] = {
        {0xF800, 0x07E0, 0x001F, {11, 5, 0}, {3, 2, 3}, {0xF800, 0x07E0, 0x001F}},
        {0x7C00, 0x03E0, 0x001F, {10, 5, 0}, {3, 3, 3}, {0x7C00, 0x03E0, 0x001F}},
        {0xFC00, 0x03E0, 0x001F, {10, 5, 0}, {2, 3, 3}, {0xFC00, 0x03E0, 0x001F}},
        {0xF800, 0x07C0, 0x003F, {11, 6, 0}, {3, 3, 2}, {0xF800, 0x07C0, 0x003F}},
    };
    for (const Case& c : cases) {
        const PixelFormat f = PixelFormat::FromMasks(c.r, c.g, c.b);
        SCOPED_TRACE(c.r);
        EXPECT_EQ(f.redShift, c.shifts[0]);
        EXPECT_EQ(f.greenShift, c.shifts[1]);
        EXPECT_EQ(f.blueShift, c.shifts[2]);
        EXPECT_EQ(f.redLoss, c.losses[0]);
        EXPECT_EQ(f.greenLoss, c.losses[1]);
        EXPECT_EQ(f.blueLoss, c.losses[2]);
        EXPECT_EQ(f.redMask, c.masks[0]);
        EXPECT_EQ(f.greenMask, c.masks[1]);
        EXPECT_EQ(f.blueMask, c.masks[2]);
    }
}

// A default PixelFormat is 565. Going in, a channel loses its low bits and moves to its place: 128
// becomes 16 << 11, 32 << 5 and 16, together 0x8410. Coming back the lost bits are zeros, so full
// white reads 248, 252, 248 and not 255.
TEST(PixelFormat, ConversionsOf565) {
    const PixelFormat f;
    EXPECT_EQ(f.RGBToPixel(255, 255, 255), 0xFFFF);
    EXPECT_EQ(f.RGBToPixel(128, 128, 128), 0x8410);  // the top bit of each channel
    int32_t r, g, b;
    f.PixelToRGB(&r, &g, &b, 0xFFFF);
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 252);
    EXPECT_EQ(b, 248);
    f.PixelToRGB(&r, &g, &b, 0x10000 | 0x001F);  // only the low 16 bits count
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 248);
    // The half mask is white without the top bit of each channel (bits 15, 10 and 4), the quarter
    // mask white without the top two. After a pixel is shifted right by one or two, these are the
    // places where bits of the neighbouring channel land.
    EXPECT_EQ(f.HalfMask(), 0x7BEF);
    EXPECT_EQ(f.QuarterMask(), 0x39E7);
}

// With 5 bits in each channel the round trip clears the low three bits and nothing else. For v =
// 120 the input is 120, 135, 60 and the result 120, 128, 56. Three different values go in, so
// swapped channels would show.
TEST(PixelFormat, ConversionsOf555RoundTrip) {
    const PixelFormat f = PixelFormat::FromMasks(0x7C00, 0x03E0, 0x001F);
    for (int32_t v : {0, 8, 120, 248}) {
        int32_t r, g, b;
        f.PixelToRGB(&r, &g, &b, f.RGBToPixel(v, 255 - v, v / 2));
        EXPECT_EQ(r, v & ~7);
        EXPECT_EQ(g, (255 - v) & ~7);
        EXPECT_EQ(b, (v / 2) & ~7);
    }
}

// A width of 3 gets rows of 4 pixels: pitch 4 with 8 bits, 8 with 16 bits. A refused size must
// leave the page empty, with no pixels, pitch 0 and flags 0.
TEST(GraphicPage, CreateMakesEvenRowsAndRefusesEmptySizes) {
    struct Case {
        int32_t w, h;
        bool sixteen;
        int result;
        int32_t pitch;
        uint32_t flags;
    } cases[] = {
        {3, 2, false, 1, 4, 3}, {3, 2, true, 1, 8, 5},  {4, 1, false, 1, 4, 3},
        {0, 5, false, 0, 0, 0}, {5, -1, true, 0, 0, 0}, {kMaxPageSide + 1, 1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GraphicPage page;
        EXPECT_EQ(page.Create(c.w, c.h, c.sixteen), c.result) << c.w << "x" << c.h;
        EXPECT_EQ(page.pitch, c.pitch);
        EXPECT_EQ(page.flags, c.flags);
        EXPECT_EQ(page.m_ptr != nullptr, c.result == 1);
        // The last pixel lies in the last row, so reading it also checks that the rows fit the
        // allocation: for 3 x 2 in 16 bits it is at byte 1 * 8 + 2 * 2 = 12 of 16. A refused page
        // has no pixels to read.
        if (c.result) {
            EXPECT_EQ(Pixel(page, c.w - 1, c.h - 1), 0u);  // zeroed
        }
    }
}

TEST(GraphicPage, LiveBytesCountRecordsPixelsAndNames) {
    // The counters are shared by the whole process, so the test compares with the value at its
    // start. The record is 32 bytes, the pixels 2 rows of 8, and the name 5 characters with a
    // terminating zero. Free gives back pixels and name, but the record counts until the page is
    // destroyed.
    const int64_t before = live_bytes::graphic_page;
    {
        GraphicPage page;
        EXPECT_EQ(live_bytes::graphic_page, before + 32);
        page.Create(3, 2, true);  // pitch 8
        EXPECT_EQ(live_bytes::graphic_page, before + 32 + 16);
        page.SetName("a.lbm");
        EXPECT_EQ(live_bytes::graphic_page, before + 32 + 16 + 6);
        page.Free();
        EXPECT_EQ(live_bytes::graphic_page, before + 32);
        const int64_t doodads = live_bytes::doodad;
        Doodad d(&page, 0, 0, 1, 1);
        Doodad copy = d;
        XYWH r;
        // The 40 bytes are read while d and its copy both live, and cover the two.
        EXPECT_EQ(live_bytes::doodad, doodads + 40);
        EXPECT_EQ(copy.width, 1);
        EXPECT_EQ(r.width, 0);
    }
    EXPECT_EQ(live_bytes::graphic_page, before);
}

// The arguments after the source are left, top, right and bottom, with the last two inclusive.
// Right 40 is cut to column 9, so 4 to 9 makes 6 columns, and rows 2 to 3 make 2. The pitch stays
// the source's, because a step to the next row must pass over the columns outside the window.
// Window pixel (5, 0) is thus source pixel (9, 2).
TEST(GraphicPage, SubPageIsAWindowCutToTheSource) {
    GraphicPage src;
    ASSERT_EQ(src.Create(10, 6, true), 1);
    SetPixel(src, 9, 2, 0x1234);

    GraphicPage window;
    EXPECT_EQ(window.SetSubPage(src, 4, 2, 40, 3), 1);  // past the right edge
    EXPECT_EQ(window.width, 6);
    EXPECT_EQ(window.height, 2);
    EXPECT_EQ(window.pitch, src.pitch);
    EXPECT_EQ(window.flags, kPage16);
    EXPECT_EQ(Pixel(window, 5, 0), 0x1234u);

    // The top is raised to 0, and a right or bottom edge before its opposite edge is moved up to
    // it, which leaves one pixel. The source has 2 bytes a pixel, hence 7 * 2 from its start.
    EXPECT_EQ(window.SetSubPage(src, 7, -3, 2, -9), 1);  // right < left, bottom < top
    EXPECT_EQ(window.width, 1);
    EXPECT_EQ(window.height, 1);
    EXPECT_EQ(window.m_ptr, src.m_ptr + 7 * 2);

    // Nothing of the source left: an empty window, not one that points past the pixels.
    EXPECT_EQ(window.SetSubPage(src, 10, 0, 20, 5), 1);
    EXPECT_EQ(window.m_ptr, nullptr);
    EXPECT_EQ(window.width, 0);
    window.Free();
    EXPECT_NE(src.m_ptr, nullptr);  // a window never frees the source's pixels
}

// A doodad may touch the page's edge but not cross it: 15 + 5 = 20 is valid, 15 + 6 is not, and an
// empty one may even start at column 20. For x 1 and width 0x7FFFFFFF a 32-bit sum would overflow,
// so the check must not rely on it. A page without pixels makes even a 0 x 0 doodad invalid.
TEST(Doodad, ValidityAndClipping) {
    GraphicPage page(20, 10);
    EXPECT_EQ(Doodad(&page, 20, 0, 0, 5).IsValid(), 1);
    EXPECT_EQ(Doodad(&page, -1, 0, 2, 2).IsValid(), 0);
    EXPECT_EQ(Doodad(&page, 15, 5, 5, 5).IsValid(), 1);
    EXPECT_EQ(Doodad(&page, 15, 5, 6, 5).IsValid(), 0);
    EXPECT_EQ(Doodad(&page, 1, 1, 0x7FFFFFFF, 1).IsValid(), 0);  // no wrap-around
    EXPECT_EQ(Doodad(nullptr, 0, 0, 1, 1).IsValid(), 0);
    GraphicPage empty;
    EXPECT_EQ(Doodad(&empty, 0, 0, 0, 0).IsValid(), 0);

    // Cutting on the left and top also shortens the size: 10 - 3 = 7 columns, and 30 - 4 = 26
    // rows, then cut to the page's 10. A doodad wholly outside ends with width 0, not the negative
    // 10 - 30.
    Doodad d(&page, -3, -4, 10, 30);
    d.ClipToPage();
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.width, 7);
    EXPECT_EQ(d.height, 10);
    Doodad far(&page, -30, 2, 10, 3);
    far.ClipToPage();
    EXPECT_EQ(far.width, 0);
}

class WrapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(platform::DirectDraw::Create(&dd_), platform::DD_OK); }
    std::unique_ptr<platform::Surface> Offscreen(int32_t w, int32_t h, bool eight) {
        platform::DDSurfaceDesc desc;
        desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
        desc.caps = platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_SYSTEMMEMORY;
        desc.width = static_cast<uint32_t>(w);
        desc.height = static_cast<uint32_t>(h);
        // Only the 8-bit surface states a pixel format. Without one the tests expect a 16-bit
        // surface.
        if (eight) {
            desc.flags |= platform::DDSD_PIXELFORMAT;
            desc.pixel_format.flags = platform::DDPF_PALETTEINDEXED8 | platform::DDPF_RGB;
            desc.pixel_format.rgb_bit_count = 8;
        }
        std::unique_ptr<platform::Surface> s;
        // A googletest ASSERT returns without a value, so it cannot stand in a function that
        // returns the surface; a failure here is recorded and the caller goes on with s.
        EXPECT_EQ(dd_->CreateSurface(desc, &s), platform::DD_OK);
        return s;
    }
    std::unique_ptr<platform::DirectDraw> dd_;
};

// Wrapping locks the surface and takes its pitch: 5 pixels give 8 bytes in 8 bits and 12 in 16
// bits. Unlock drops the pixel pointer but keeps m_surf, while Free releases the lock and forgets
// the surface as well. The lock counts show that each lock is given back once.
TEST_F(WrapTest, WrapDescribesTheLockedSurfaceAndUnlockKeepsIt) {
    auto eight = Offscreen(5, 3, true);
    auto sixteen = Offscreen(5, 3, false);
    uint16_t palette[256] = {};
    GraphicPage page(eight.get(), palette);
    EXPECT_EQ(page.flags, kPageLocked | kPage8);
    EXPECT_EQ(page.width, 5);
    EXPECT_EQ(page.pitch, 8);
    EXPECT_EQ(page.palette, palette);
    EXPECT_EQ(eight->lock_count(), 1);
    page.Unlock();
    EXPECT_EQ(page.m_ptr, nullptr);
    EXPECT_EQ(page.m_surf, eight.get());
    EXPECT_EQ(eight->lock_count(), 0);

    EXPECT_EQ(page.Wrap(sixteen.get(), nullptr), 1);
    EXPECT_EQ(page.flags, kPageLocked | kPage16);
    EXPECT_EQ(page.pitch, 12);
    page.Free();
    EXPECT_EQ(sixteen->lock_count(), 0);
    EXPECT_EQ(page.m_surf, nullptr);
}

TEST_F(WrapTest, ALostSurfaceIsRestoredThroughTheDisplayAndLockedAgain) {
    Display display;
    ASSERT_TRUE(display.Init(platform::WindowHandle::kNone, false));
    platform::Surface* primary = display.DDSURFACE[PRIMARY].get();
    primary->SimulateLoss();
    // The page gets the display as well as the surface, as the restore goes through the display.
    // DD_OK from IsLost means that the surface is no longer lost.
    GraphicPage page(&display, primary);
    EXPECT_NE(page.m_ptr, nullptr);
    EXPECT_EQ(primary->IsLost(), platform::DD_OK);

    // Another surface that stays lost cannot be wrapped: the page is empty.
    auto other = Offscreen(4, 4, false);
    other->SimulateLoss();
    GraphicPage failed(&display);
    EXPECT_EQ(failed.Wrap(other.get(), nullptr), 0);
    EXPECT_EQ(failed.m_ptr, nullptr);
    EXPECT_EQ(failed.flags, 0u);
}

}  // namespace
}  // namespace qorse
