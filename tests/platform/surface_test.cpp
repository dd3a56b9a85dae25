// The display stand-in: surfaces of 8 and 16 bits, locks, strict rectangles, overlap-safe
// copies, colour keys, fills, mirrors, stretches, lost surfaces, and the game viewport that
// the screen is shown in.

#include "platform/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/window.h"

namespace qorse::platform {
namespace {

// Exercises the software display through the DirectDraw object that each test gets afresh, and
// checks the exact result code of each refused call as well as the pixels of accepted ones. Tests
// make surfaces with Make, fill them by locking and writing bytes, copy or fill with BltFast and
// Blt, and read the pixels back through another lock. Surfaces are locals of the test bodies, so
// they are gone before the display object that created them. The viewport test at the end is plain
// arithmetic and needs no display.
class SurfaceTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can use dd_
    // without checking it.
    void SetUp() override { ASSERT_EQ(DirectDraw::Create(&dd_), DD_OK); }

    // Without the pixel format flag the surface takes the display's own 16-bit layout; with
    // `eight` it asks for palette indices. A failed creation is recorded but does not stop the
    // test, since a fatal assertion cannot be used in a function that returns a value.
    std::unique_ptr<Surface> Make(int32_t w, int32_t h, bool eight) {
        DDSurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.width = static_cast<uint32_t>(w);
        desc.height = static_cast<uint32_t>(h);
        if (eight) {
            desc.flags |= DDSD_PIXELFORMAT;
            desc.pixel_format.flags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
            desc.pixel_format.rgb_bit_count = 8;
        }
        std::unique_ptr<Surface> s;
        EXPECT_EQ(dd_->CreateSurface(desc, &s), DD_OK);
        return s;
    }
    static uint32_t Get(Surface& s, int32_t x, int32_t y) {
        DDSurfaceDesc d;
        s.Lock(&d, DDLOCK_READONLY);
        // Rows are stepped by the pitch in bytes, not by the width, because rows may be padded. A
        // 16-bit pixel is put together with its low byte first, the same order that Put writes.
        const uint8_t* p = d.surface + static_cast<size_t>(y) * d.pitch + x * s.bytes_per_pixel();
        const uint32_t v =
            s.bytes_per_pixel() == 2 ? static_cast<uint32_t>(p[0] | p[1] << 8) : p[0];
        s.Unlock(nullptr);
        return v;
    }
    static void Put(Surface& s, int32_t x, int32_t y, uint32_t v) {
        DDSurfaceDesc d;
        s.Lock(&d, DDLOCK_WAIT);
        uint8_t* p = d.surface + static_cast<size_t>(y) * d.pitch + x * s.bytes_per_pixel();
        p[0] = static_cast<uint8_t>(v);
        if (s.bytes_per_pixel() == 2) p[1] = static_cast<uint8_t>(v >> 8);
        // Unlocks with the pointer that Lock gave, where Get passes null: both forms are accepted.
        s.Unlock(d.surface);
    }
    // Each pixel its own value: 1 + x + 10 y.
    static void Number(Surface& s) {
        // The values stay distinct only up to a width of 10. The largest surface numbered here is
        // 8 x 8, whose last pixel is 1 + 7 + 70 = 78, so they would also fit in 8 bits.
        for (int32_t y = 0; y < s.height(); ++y)
            for (int32_t x = 0; x < s.width(); ++x)
                Put(s, x, y, static_cast<uint32_t>(1 + x + 10 * y));
    }
    static std::vector<uint32_t> Row(Surface& s, int32_t y) {
        std::vector<uint32_t> r;
        for (int32_t x = 0; x < s.width(); ++x) r.push_back(Get(s, x, y));
        return r;
    }

    std::unique_ptr<DirectDraw> dd_;
};

TEST_F(SurfaceTest, SurfacesOfEightAndSixteenBitsWithRoundedPitch) {
    auto a = Make(5, 3, true);
    auto b = Make(5, 3, false);
    // Rows are rounded up to a multiple of 4 bytes: 5 pixels of one byte take 8, and 5 of two
    // bytes are 10 and take 12.
    EXPECT_EQ(a->pitch(), 8);
    EXPECT_EQ(b->pitch(), 12);
    DDPixelFormat f;
    a->GetPixelFormat(&f);
    EXPECT_TRUE(f.flags & DDPF_PALETTEINDEXED8);
    b->GetPixelFormat(&f);
    EXPECT_EQ(f.rgb_bit_count, 16u);
    EXPECT_EQ(f.green_mask, 0x07E0u);
    EXPECT_EQ(Get(*b, 4, 2), 0u);  // new surfaces are black

    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.caps = DDSCAPS_OFFSCREENPLAIN;
    std::unique_ptr<Surface> s;
    desc.width = 0;
    desc.height = 4;
    EXPECT_EQ(dd_->CreateSurface(desc, &s), DDERR_INVALIDPARAMS);
    // The height is valid by now, so the refusal comes from the width alone: sizes have an upper
    // bound as well as a lower one.
    desc.width = 100000;
    EXPECT_EQ(dd_->CreateSurface(desc, &s), DDERR_INVALIDPARAMS);
    // The width is made valid again so that the 24-bit format is the only thing left to refuse.
    desc.width = 4;
    desc.flags |= DDSD_PIXELFORMAT;
    desc.pixel_format.rgb_bit_count = 24;
    EXPECT_EQ(dd_->CreateSurface(desc, &s), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(s, nullptr);
}

// The caller gives no size for the primary surface: it comes out at 640 x 480, with 1280 bytes to
// a row of 16-bit pixels.
TEST_F(SurfaceTest, OnePrimarySurfaceOfTheScreensSize) {
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    std::unique_ptr<Surface> primary, second;
    ASSERT_EQ(dd_->CreateSurface(desc, &primary), DD_OK);
    EXPECT_TRUE(primary->is_primary());
    EXPECT_EQ(primary->width(), 640);
    EXPECT_EQ(primary->height(), 480);
    EXPECT_EQ(primary->pitch(), 1280);
    EXPECT_EQ(dd_->CreateSurface(desc, &second), DDERR_PRIMARYSURFACEALREADYEXISTS);
    // Destroying the primary surface gives up its place, so another can be made.
    primary.reset();
    EXPECT_EQ(dd_->CreateSurface(desc, &second), DD_OK);
    // The second primary is still alive here, yet the answer is about the parameters: a width
    // given for a primary surface is refused before the check for an existing one.
    desc.flags |= DDSD_WIDTH;
    EXPECT_EQ(dd_->CreateSurface(desc, &primary), DDERR_INVALIDPARAMS);
}

TEST_F(SurfaceTest, LocksNestAndUnlocksMustMatch) {
    auto s = Make(4, 4, false);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    DDSurfaceDesc a, b;
    ASSERT_EQ(s->Lock(&a, DDLOCK_WAIT), DD_OK);
    ASSERT_EQ(s->Lock(&b, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(a.surface, b.surface);
    EXPECT_EQ(a.width, 4u);
    EXPECT_EQ(a.pitch, 8);
    EXPECT_EQ(a.size, 108u);
    EXPECT_EQ(s->lock_count(), 2);
    uint8_t other = 0;
    // A foreign pointer is refused without giving up a lock: the two locks taken above still need
    // the two unlocks that follow.
    EXPECT_EQ(s->Unlock(&other), DDERR_INVALIDRECT);
    EXPECT_EQ(s->Unlock(a.surface), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    EXPECT_EQ(s->Lock(nullptr, 0), DDERR_INVALIDPARAMS);
}

// Rectangles exclude their right and bottom edges. A 4 x 4 block at (2,1) ends at column 6 and row
// 5, exactly the size of the target, while at (3,1) it would end at column 7. Blocks that do not
// fit are refused rather than clipped.
TEST_F(SurfaceTest, RectanglesThatDoNotFitAreRefusedAndNothingIsWritten) {
    auto src = Make(4, 4, false);
    auto dst = Make(6, 5, false);
    Number(*src);
    const Rect whole{0, 0, 4, 4};
    struct Case {
        int32_t x, y;
        Rect r;
        DDResult result;
    } cases[] = {
        {2, 1, whole, DD_OK},
        {3, 1, whole, DDERR_INVALIDRECT},  // one column past the right
        {-1, 0, whole, DDERR_INVALIDRECT},
        {0, 2, whole, DDERR_INVALIDRECT},
        {0, 0, {1, 1, 5, 2}, DDERR_INVALIDRECT},    // past the source
        {0, 0, {2, 2, 2, 3}, DDERR_INVALIDRECT},    // empty
        {0, 0, {3, 1, 1, 2}, DDERR_INVALIDRECT},    // inside out
        {0x7FFFFFF0, 0, whole, DDERR_INVALIDRECT},  // no wrap-around
    };
    for (const Case& c : cases) {
        // A new black target for each case lets the check below find a single stray pixel, since
        // no source pixel is 0.
        auto fresh = Make(6, 5, false);
        EXPECT_EQ(fresh->BltFast(c.x, c.y, src.get(), &c.r, DDBLTFAST_WAIT), c.result)
            << c.x << "," << c.y;
        if (c.result != DD_OK) {
            for (int32_t y = 0; y < 5; ++y)
                EXPECT_EQ(Row(*fresh, y), std::vector<uint32_t>(6, 0)) << c.x << "," << c.y;
        }
    }
    ASSERT_EQ(dst->BltFast(2, 1, src.get(), nullptr, 0), DD_OK);
    EXPECT_EQ(Row(*dst, 1), (std::vector<uint32_t>{0, 0, 1, 2, 3, 4}));
    // The last target row holds source row 3, whose numbers begin at 1 + 0 + 30 = 31.
    EXPECT_EQ(Row(*dst, 4), (std::vector<uint32_t>{0, 0, 31, 32, 33, 34}));
    const Rect outside{0, 0, 7, 1};
    EXPECT_EQ(dst->Blt(&outside, src.get(), nullptr, 0, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(dst->BltFast(0, 0, nullptr, nullptr, 0), DDERR_INVALIDPARAMS);
}

// Source and target are the same surface, so a copy in the wrong order would read pixels it has
// already overwritten. Moving the row 23 24 25 right by one from left to right would give 23 23
// 23. The eight offsets cover both signs of each axis, alone and together.
TEST_F(SurfaceTest, CopiesWithinOneSurfaceMayOverlapInEveryDirection) {
    const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {2, -1}, {-2, 1}};
    for (auto [dx, dy] : dirs) {
        auto s = Make(8, 8, false);
        Number(*s);
        const Rect r{2, 2, 5, 5};
        ASSERT_EQ(s->BltFast(2 + dx, 2 + dy, s.get(), &r, 0), DD_OK);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(Get(*s, 2 + dx + x, 2 + dy + y),
                          static_cast<uint32_t>(1 + (2 + x) + 10 * (2 + y)))
                    << dx << "," << dy;
    }
}

TEST_F(SurfaceTest, ColourKeysSkipARangeOfSourcePixels) {
    auto src = Make(4, 1, true);
    for (int32_t x = 0; x < 4; ++x) Put(*src, x, 0, static_cast<uint32_t>(x * 2));  // 0 2 4 6
    auto dst = Make(4, 1, true);
    for (int32_t x = 0; x < 4; ++x) Put(*dst, x, 0, 9);
    // Asking for a keyed copy while the source has no key is an error, not a plain copy.
    EXPECT_EQ(dst->BltFast(0, 0, src.get(), nullptr, DDBLTFAST_SRCCOLORKEY), DDERR_NOCOLORKEY);
    // Both ends of the key belong to it: of the source pixels 0 2 4 6 the values 2 and 4 are
    // skipped, so the two middle target pixels keep their 9. The key is set on the source, not on
    // the target.
    const ColorKey key{2, 4};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    ColorKey got;
    EXPECT_EQ(src->GetColorKey(DDCKEY_SRCBLT, &got), DD_OK);
    EXPECT_EQ(got.high, 4u);
    ASSERT_EQ(dst->BltFast(0, 0, src.get(), nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT),
              DD_OK);
    EXPECT_EQ(Row(*dst, 0), (std::vector<uint32_t>{0, 9, 9, 6}));
    EXPECT_EQ(dst->BltFast(0, 0, src.get(), nullptr, DDBLTFAST_DESTCOLORKEY), DDERR_UNSUPPORTED);
}

TEST_F(SurfaceTest, FillsMirrorsAndStretches) {
    auto s = Make(3, 2, false);
    Number(*s);  // 1 2 3 / 11 12 13
    auto d = Make(6, 4, false);
    BltFx fx;
    // The fill keeps only what fits in a 16-bit pixel, so 0x10077 is written as 0x77.
    fx.fill_color = 0x10077;  // the low 16 bits
    const Rect band{1, 1, 5, 2};
    ASSERT_EQ(d->Blt(&band, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(Row(*d, 1), (std::vector<uint32_t>{0, 0x77, 0x77, 0x77, 0x77, 0}));
    EXPECT_EQ(d->Blt(&band, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);

    fx.ddfx = DDBLTFX_MIRRORLEFTRIGHT;
    const Rect left{0, 0, 3, 2};
    ASSERT_EQ(d->Blt(&left, s.get(), nullptr, DDBLT_DDFX | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(Row(*d, 0), (std::vector<uint32_t>{3, 2, 1, 0, 0, 0}));
    // The last two 0x77 are left from the fill: the mirrored copy wrote only the three columns of
    // its own rectangle.
    EXPECT_EQ(Row(*d, 1), (std::vector<uint32_t>{13, 12, 11, 0x77, 0x77, 0}));
    // Each call takes its mirror from ddfx as it stands then, so this copy is turned over
    // vertically and no longer horizontally.
    fx.ddfx = DDBLTFX_MIRRORUPDOWN;
    ASSERT_EQ(d->Blt(&left, s.get(), nullptr, DDBLT_DDFX, &fx), DD_OK);
    EXPECT_EQ(Row(*d, 0), (std::vector<uint32_t>{11, 12, 13, 0, 0, 0}));

    // Twice the size: every source pixel becomes a 2 x 2 block.
    ASSERT_EQ(d->Blt(nullptr, s.get(), nullptr, 0, nullptr), DD_OK);
    EXPECT_EQ(Row(*d, 0), (std::vector<uint32_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(Row(*d, 3), (std::vector<uint32_t>{11, 11, 12, 12, 13, 13}));
    // Down to one pixel: the top-left source pixel.
    const Rect dot{5, 3, 6, 4};
    ASSERT_EQ(d->Blt(&dot, s.get(), nullptr, 0, nullptr), DD_OK);
    EXPECT_EQ(Get(*d, 5, 3), 1u);

    // Copying never converts between depths. The two calls cover the stretching and the plain
    // path.
    auto eight = Make(3, 2, true);
    EXPECT_EQ(d->Blt(nullptr, eight.get(), nullptr, 0, nullptr), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(d->BltFast(0, 0, eight.get(), nullptr, 0), DDERR_INVALIDPIXELFORMAT);
}

// Loss matters on either side of a copy: the lost surface is refused first as the target, then as
// the source. Restore makes it usable again; what its pixels hold afterwards is not checked.
TEST_F(SurfaceTest, LostSurfacesRefuseUntilRestored) {
    auto s = Make(2, 2, false);
    auto t = Make(2, 2, false);
    s->SimulateLoss();
    DDSurfaceDesc d;
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(s->Lock(&d, DDLOCK_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(s->BltFast(0, 0, t.get(), nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(t->BltFast(0, 0, s.get(), nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(s->Restore(), DD_OK);
    EXPECT_EQ(s->BltFast(0, 0, t.get(), nullptr, 0), DD_OK);
}

TEST_F(SurfaceTest, CooperativeLevelsAndTheOneDisplayMode) {
    // Exclusive and fullscreen have to be asked for together: either one without the other is
    // refused, here exclusive alone and then fullscreen joined to normal.
    EXPECT_EQ(dd_->SetCooperativeLevel(WindowHandle::kNone, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd_->SetCooperativeLevel(WindowHandle::kNone, DDSCL_NORMAL | DDSCL_FULLSCREEN),
              DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd_->SetCooperativeLevel(WindowHandle::kNone, DDSCL_NORMAL), DD_OK);
    EXPECT_FALSE(dd_->exclusive());
    // The mode itself is acceptable, as the later call shows; it is refused only because the
    // normal level is in force. The level must therefore be set before the mode.
    EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd_->SetCooperativeLevel(WindowHandle::kNone, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DD_OK);
    EXPECT_EQ(dd_->SetDisplayMode(800, 600, 16), DDERR_INVALIDMODE);
    EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16), DD_OK);
    EXPECT_EQ(dd_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN), DD_OK);
    // No window was given with the cooperative level, so even the exclusive display has nowhere to
    // show its picture.
    EXPECT_FALSE(dd_->ShowsOnScreen());
    dd_->UpdateScreen();  // headless: nothing to show, no fault

    PaletteEntry entries[256] = {};
    std::unique_ptr<Palette> p;
    EXPECT_EQ(dd_->CreatePalette(0, entries, &p), DDERR_INVALIDPARAMS);
    entries[3].red = 7;
    ASSERT_EQ(dd_->CreatePalette(DDPCAPS_8BIT, entries, &p), DD_OK);
    EXPECT_EQ(p->entries()[3].red, 7);
}

// The layout is taken when a DirectDraw object is created. The override has to be in place before
// Create, and the object keeps its 5-5-5 layout after the override is withdrawn. The fixture's own
// dd_ was made earlier and still has six green bits.
TEST_F(SurfaceTest, TheDisplayLayoutCanBeFiveFiveFive) {
    DDPixelFormat f555;
    f555.red_mask = 0x7C00;
    f555.green_mask = 0x03E0;
    f555.blue_mask = 0x001F;
    SetDisplayMasksForTesting(&f555);
    std::unique_ptr<DirectDraw> dd;
    ASSERT_EQ(DirectDraw::Create(&dd), DD_OK);
    SetDisplayMasksForTesting(nullptr);
    EXPECT_EQ(dd->display_format().green_mask, 0x03E0u);
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    std::unique_ptr<Surface> primary;
    ASSERT_EQ(dd->CreateSurface(desc, &primary), DD_OK);
    DDPixelFormat f;
    primary->GetPixelFormat(&f);
    EXPECT_EQ(f.red_mask, 0x7C00u);
    // Surfaces of the two layouts do not copy into each other.
    auto other = Make(640, 480, false);
    // Both surfaces are 640 x 480 with 16 bits to a pixel, so only the differing colour masks can
    // cause this refusal.
    EXPECT_EQ(primary->BltFast(0, 0, other.get(), nullptr, 0), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(SurfaceTest, TheSystemPaletteHasItsStaticColoursAtBothEnds) {
    PaletteEntry e[256];
    GetSystemPaletteEntries(0, 256, e);
    EXPECT_EQ(e[0].red, 0);
    EXPECT_EQ(e[1].red, 128);
    EXPECT_EQ(e[9].blue, 240);
    EXPECT_EQ(e[100].green, 0);
    EXPECT_EQ(e[249].red, 255);
    EXPECT_EQ(e[255].green, 255);
}

// The scale is the largest whole number that fits both ways, and the rest is split evenly and
// rounded down. For 1920 x 1080, 3 fits across but only 2 down, giving 1280 x 960 at (320,60). For
// 1279 x 959 the factor is 1, and the margins 639 and 479 halve to 319 and 239. Below 640 x 480
// the factor is no longer whole: a height of 400 allows a width of 400 * 4 / 3 = 533.
TEST(GameViewport, WholeStepsWhereTheWindowAllows) {
    struct Case {
        int w, h;
        GameViewport v;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}},  // 2x fits, 3x does not: black around
        {1300, 1000, {10, 20, 1280, 960}},  {1279, 959, {319, 239, 640, 480}},
        {600, 400, {33, 0, 533, 400}},  // smaller than the screen: the largest 4:3
        {320, 240, {0, 0, 320, 240}},
    };
    for (const Case& c : cases) {
        const GameViewport v = ComputeGameViewport(c.w, c.h);
        EXPECT_EQ(v.x, c.v.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.v.y) << c.w << "x" << c.h;
        EXPECT_EQ(v.width, c.v.width) << c.w << "x" << c.h;
        EXPECT_EQ(v.height, c.v.height) << c.w << "x" << c.h;
    }
    // Mouse positions map back through the same rectangle.
    const GameViewport v = ComputeGameViewport(1920, 1080);
    int gx = 0, gy = 0;
    // The viewport's corner is subtracted, then the factor of 2 is divided out, rounding down: 3
    // becomes 1 and 5 becomes 2.
    MapWindowToGame(v, 320 + 3, 60 + 5, &gx, &gy);
    EXPECT_EQ(gx, 1);
    EXPECT_EQ(gy, 2);
    // This is the last window pixel inside the viewport, since 320 + 1280 = 1600 is already
    // outside. It gives 1279 / 2 = 639 and 959 / 2 = 479, the last game pixel.
    MapWindowToGame(v, 1599, 1019, &gx, &gy);
    EXPECT_EQ(gx, 639);
    EXPECT_EQ(gy, 479);
}

}  // namespace
}  // namespace qorse::platform
