// The display layer on the headless stand-in: start-up, surfaces, lock pages, the copies to
// the screen (whole and by dirty rectangles), lost surfaces, the primary palette and the
// screen capture.

#include "graphics/display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "page_util.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

using testing::Pixel;
using testing::SetPixel;

// The primary surface's pixel, read without a lock.
uint32_t Screen(const Display& d, int32_t x, int32_t y) {
    const platform::Surface& s = *d.DDSURFACE[PRIMARY];
    const uint8_t* p = s.pixels() + static_cast<size_t>(y) * s.pitch() + 2 * x;
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_.AttachApp(&app_);
        ASSERT_TRUE(display_.Init(platform::WindowHandle::kNone, true));
        back_ = display_.LockBackBuffer();
        ASSERT_NE(back_, nullptr);
    }
    void TearDown() override {
        if (back_) display_.UnlockBackBuffer(back_);
        app_.QuitFlag = 0;
    }
    // Paints the back buffer with a value per pixel and hands it back unlocked.
    void PaintBack(uint16_t value) {
        if (!back_) back_ = display_.LockBackBuffer();
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) SetPixel(*back_, x, y, value);
        display_.UnlockBackBuffer(back_);
        back_ = nullptr;
    }
    int CountScreen(uint32_t value) const {
        int n = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) n += Screen(display_, x, y) == value;
        return n;
    }

    App app_;
    Display display_;
    GraphicPage* back_ = nullptr;
};

TEST_F(DisplayTest, StartUpMakesTheSurfacesAndLists) {
    ASSERT_NE(display_.DDOBJECT, nullptr);
    EXPECT_TRUE(display_.DDOBJECT->exclusive());
    EXPECT_EQ(display_.DDSURFACE[PRIMARY]->width(), 640);
    EXPECT_TRUE(display_.DDSURFACE[PRIMARY]->is_primary());
    EXPECT_EQ(back_->width, 640);
    EXPECT_EQ(back_->height, 480);
    EXPECT_EQ(back_->pitch, 1280);
    EXPECT_EQ(back_->flags, kPage16 | kPageLocked);
    EXPECT_EQ(display_.DDSURFACE[RENDERBUFFER]->width(), 760);
    EXPECT_EQ(display_.DDSURFACE[RENDERBUFFER]->height(), 504);
    EXPECT_EQ(display_.DDSURFACE[DECODEBUFFER], nullptr);
    EXPECT_EQ(display_.pixel_format.greenMask, 0x07E0);
    EXPECT_EQ(display_.RGBToPixel(255, 255, 255), 0xFFFF);
    EXPECT_EQ(display_.ScreenList().capacity, 1000);
    EXPECT_EQ(display_.ExtraList().capacity, 50);
    EXPECT_EQ(display_.SpriteCoverList().clip_bottom, 383);
    EXPECT_EQ(display_.TerrainList().capacity, 1000);
    EXPECT_EQ(display_.SecondList().capacity, 1000);
    EXPECT_EQ(display_.ScratchList().capacity, 0);
    EXPECT_EQ(back_->display, &display_);
}

TEST(DisplayFormat, TheDetectedLayoutFollowsTheDisplay) {
    struct Case {
        platform::DDPixelFormat masks;
        uint16_t red_mask, green_mask, blue_mask;
    } cases[] = {
        {{32, platform::DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F}, 0x7C00, 0x03E0, 0x001F},
        {{32, platform::DDPF_RGB, 16, 0xFC00, 0x03E0, 0x001F}, 0xFC00, 0x03E0, 0x001F},
        {{32, platform::DDPF_RGB, 16, 0xF800, 0x07C0, 0x003F}, 0xF800, 0x07C0, 0x003F},
    };
    for (const Case& c : cases) {
        platform::SetDisplayMasksForTesting(&c.masks);
        Display display;
        ASSERT_TRUE(display.Init(platform::WindowHandle::kNone, false));
        EXPECT_EQ(display.pixel_format.redMask, c.red_mask);
        EXPECT_EQ(display.pixel_format.greenMask, c.green_mask);
        EXPECT_EQ(display.pixel_format.blueMask, c.blue_mask);
        // What draws on the display's pages and converts its palettes reads its layout.
        GraphicPage* back = display.LockBackBuffer();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(&back->format(), &display.pixel_format);
        display.UnlockBackBuffer(back);
        const int32_t page = display.graphic_pool.CreatePage(2, 2, true);
        ASSERT_NE(display.graphic_pool.GetPage(page), nullptr);
        EXPECT_EQ(&display.graphic_pool.GetPage(page)->format(), &display.pixel_format);
        EXPECT_EQ(&display.palettes.format(), &display.pixel_format);
        EXPECT_EQ(&display.reference_palettes.format(), &display.pixel_format);
        // The back buffer is in the display's own layout.
        platform::DDPixelFormat f;
        display.DDSURFACE[BACKBUFFER]->GetPixelFormat(&f);
        EXPECT_EQ(f.green_mask, c.green_mask);
    }
    platform::SetDisplayMasksForTesting(nullptr);
}

TEST_F(DisplayTest, OffscreenSurfacesOfEightSixteenAndOtherDepths) {
    EXPECT_EQ(display_.CreateOffscreenSurface(DECODEBUFFER, 33, 7, 8), 1);
    EXPECT_EQ(display_.DDSURFACE[DECODEBUFFER]->bytes_per_pixel(), 1);
    EXPECT_EQ(display_.DDSURFACE[DECODEBUFFER]->pitch(), 36);
    EXPECT_EQ(display_.CreateOffscreenSurface(kMovieSurface, 640, 480, 16), 1);
    EXPECT_EQ(display_.DDSURFACE[kMovieSurface]->bytes_per_pixel(), 2);
    // 24 bits: the old surface goes, none comes, and that is success.
    EXPECT_EQ(display_.CreateOffscreenSurface(kMovieSurface, 640, 480, 24), 1);
    EXPECT_EQ(display_.DDSURFACE[kMovieSurface], nullptr);
    EXPECT_EQ(display_.CreateOffscreenSurface(DECODEBUFFER, 0, 7, 8), 0);
    EXPECT_EQ(display_.CreateOffscreenSurface(7, 10, 10, 8), 0);
    EXPECT_EQ(display_.SURFDESC[DECODEBUFFER].size, 108u);
}

TEST_F(DisplayTest, LockPagesAreTheSamePageAndNest) {
    EXPECT_EQ(display_.LockBackBuffer(), back_);  // nested
    display_.UnlockBackBuffer(back_);
    EXPECT_NE(back_->m_ptr, nullptr);  // the outer lock still draws through it
    display_.UnlockBackBuffer(back_);
    EXPECT_EQ(back_->m_ptr, nullptr);
    EXPECT_EQ(back_->flags, 0u);
    EXPECT_EQ(display_.DDSURFACE[BACKBUFFER]->lock_count(), 0);
    back_ = nullptr;

    GraphicPage* render = display_.LockRenderBuffer();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->width, 760);
    EXPECT_EQ(display_.UnlockRenderBuffer(render), 1);
    EXPECT_EQ(render->m_ptr, nullptr);
    EXPECT_NE(render->m_surf, nullptr);  // only the pointer is cleared
    EXPECT_EQ(display_.UnlockRenderBuffer(render), 0);

    // Recreating the render buffer (new terrain margins) while it is lent out is safe.
    render = display_.LockRenderBuffer();
    display_.terrain_view.margin_x = 30;
    EXPECT_EQ(display_.CreateOffscreenSurface(RENDERBUFFER, 700, 444, 16), 1);
    EXPECT_EQ(render->m_ptr, nullptr);
    EXPECT_NE(display_.LockRenderBuffer(), nullptr);
    EXPECT_EQ(render->width, 700);
    display_.UnlockRenderBuffer(render);
}

TEST_F(DisplayTest, PresentCopiesTheWholeBackBufferAndEmptiesTheScreenList) {
    display_.ScreenList().Add(0, 0, 10, 10);
    PaintBack(0x1234);
    display_.Present();
    EXPECT_EQ(CountScreen(0x1234), 640 * 480);
    EXPECT_EQ(display_.ScreenList().count, 0);
}

// A value for every pixel of a picture, never 0 (the transparent key).
uint32_t Mark(int32_t x, int32_t y) { return static_cast<uint32_t>((x * 7 + y * 13) % 0xFFFE + 1); }

TEST_F(DisplayTest, TheFaithScreensPanelsAreDrawnOverTheBackBufferAndShown) {
    GraphicPage& picture = display_.faith_screen.foreground;
    ASSERT_EQ(picture.Create(640, 480, true), 1);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) SetPixel(picture, x, y, Mark(x, y));
    SetPixel(picture, 170, 40, 0);
    struct Case {
        int32_t x, y;
        bool with_extra;
        uint32_t want;
        const char* what;
    };
    const Case cases[] = {
        {161, 28, false, Mark(161, 28), "the first panel's corner"},
        {232, 156, false, Mark(232, 156), "the first panel's last pixel"},
        {233, 156, false, 0x0F0F, "beside the first panel"},
        {170, 40, false, 0x0F0F, "a transparent pixel of a panel"},
        {10, 10, false, 0x0F0F, "outside every panel"},
        {100, 150, false, Mark(100, 150), "the last panel"},
        {521, 157, false, Mark(521, 157), "the fourth panel where the extra one would land"},
        {521, 157, true, Mark(288, 396), "the extra panel, from the bottom of the picture"},
        {577, 222, true, Mark(344, 461), "the extra panel's last pixel"},
    };
    for (const Case& c : cases) {
        PaintBack(0x0F0F);
        display_.DrawFaithScreenPanels(c.with_extra);
        EXPECT_EQ(Screen(display_, c.x, c.y), c.want) << c.what;
    }
    // A smaller picture gives what of the panels it has.
    picture.Free();
    ASSERT_EQ(picture.Create(200, 100, true), 1);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x) SetPixel(picture, x, y, Mark(x, y));
    PaintBack(0x0F0F);
    display_.DrawFaithScreenPanels(true);
    EXPECT_EQ(Screen(display_, 199, 99), Mark(199, 99));
    EXPECT_EQ(Screen(display_, 200, 99), 0x0F0Fu);
    EXPECT_EQ(Screen(display_, 199, 100), 0x0F0Fu);
}

TEST_F(DisplayTest, TheFaithScreensRedrawCopiesTheRenderBufferFromItsOrigin) {
    GraphicPage* render = display_.LockRenderBuffer();
    ASSERT_NE(render, nullptr);
    for (int32_t y = 0; y < render->height; ++y)
        for (int32_t x = 0; x < render->width; ++x) SetPixel(*render, x, y, Mark(x, y));
    display_.UnlockRenderBuffer(render);
    Display::FaithScreenPictures& f = display_.faith_screen;
    // No background: nothing to copy.
    PaintBack(0x0F0F);
    display_.CopyRenderToBack();
    GraphicPage* unchanged = display_.LockBackBuffer();
    EXPECT_EQ(Pixel(*unchanged, 0, 0), 0x0F0Fu);
    display_.UnlockBackBuffer(unchanged);
    ASSERT_EQ(f.background.Create(640, 480, true), 1);
    struct Case {
        int32_t origin_x, origin_y, x, y;
        uint32_t want;
    };
    // The render buffer is 760 x 504: from (200, 100) only 560 x 404 of it is there.
    const Case cases[] = {
        {3, 2, 0, 0, Mark(3, 2)},         {3, 2, 639, 479, Mark(642, 481)},
        {200, 100, 559, 403, Mark(759, 503)}, {200, 100, 560, 403, 0x0F0F},
        {200, 100, 559, 404, 0x0F0F},     {-5, -5, 0, 0, Mark(0, 0)},
    };
    for (const Case& c : cases) {
        f.origin_x = c.origin_x;
        f.origin_y = c.origin_y;
        PaintBack(0x0F0F);
        display_.CopyRenderToBack();
        GraphicPage* back = display_.LockBackBuffer();
        EXPECT_EQ(Pixel(*back, c.x, c.y), c.want) << c.origin_x << "," << c.origin_y << " at " << c.x << "," << c.y;
        display_.UnlockBackBuffer(back);
    }
}

TEST_F(DisplayTest, PresentDoesNothingWhileTheWindowIsAwayOrTheProgramEnds) {
    PaintBack(0x1234);
    struct Case {
        int32_t minimized, active, quit;
    } cases[] = {{1, 1, 0}, {0, 0, 0}, {0, 1, 1}};
    for (const Case& c : cases) {
        app_.WindowMinimized = c.minimized;
        app_.WindowActive = c.active;
        app_.QuitFlag = c.quit;
        display_.ScreenList().Add(0, 0, 10, 10);
        display_.Present();
        EXPECT_EQ(CountScreen(0x1234), 0);
        EXPECT_EQ(display_.ScreenList().count, 1);
    }
}

TEST_F(DisplayTest, ALostScreenIsRestoredAndCopiedAgain) {
    PaintBack(0x0F0F);
    display_.DDSURFACE[PRIMARY]->SimulateLoss();
    display_.Present();
    EXPECT_EQ(display_.DDSURFACE[PRIMARY]->IsLost(), platform::DD_OK);
    EXPECT_EQ(CountScreen(0x0F0F), 640 * 480);

    PaintBack(0x0101);
    display_.ScreenList().Add(5, 5, 6, 6);
    display_.DDSURFACE[PRIMARY]->SimulateLoss();
    display_.FlushDirtyRects();
    EXPECT_EQ(CountScreen(0x0101), 4);
}

// Records the overlay calls in order and draws one pixel as the cursor.
class FakeOverlays : public ScreenOverlays {
public:
    explicit FakeOverlays(Display* d) : display_(d) { list_.SetUp(10, 0, 0, 639, 479); }
    void DrawOverlays() override {
        calls += "draw ";
        GraphicPage* back = display_->LockBackBuffer();
        saved_ = Pixel(*back, 300, 200);
        SetPixel(*back, 300, 200, 0xCCCC);
        display_->UnlockBackBuffer(back);
        list_.Add(300, 200, 300, 200);
    }
    void EraseOverlays() override {
        calls += "erase ";
        GraphicPage* back = display_->LockBackBuffer();
        SetPixel(*back, 300, 200, saved_);
        display_->UnlockBackBuffer(back);
    }
    DirtyRectList* DirtyList() override { return &list_; }

    std::string calls;
    DirtyRectList list_;

private:
    Display* display_;
    uint32_t saved_ = 0;
};

TEST_F(DisplayTest, FlushCopiesOnlyTheListedRectanglesWithOverlaysAndTheExtraList) {
    FakeOverlays overlays(&display_);
    display_.overlays = &overlays;
    PaintBack(0x2222);
    for (int32_t use_blt : {1, 0}) {
        for (int32_t sorted : {0, 1}) {
            const platform::BltFx black;
            display_.DDSURFACE[PRIMARY]->Blt(nullptr, nullptr, nullptr, platform::DDBLT_COLORFILL,
                                             &black);
            display_.UseDDrawBlt = use_blt;
            display_.SortDirtyRects = sorted;
            overlays.calls.clear();
            display_.ScreenList().Add(10, 10, 19, 19);
            display_.ScreenList().Add(15, 15, 24, 24);
            display_.ExtraList().Add(600, 0, 639, 0);
            display_.FlushDirtyRects();
            EXPECT_EQ(overlays.calls, "draw erase ");
            EXPECT_EQ(CountScreen(0x2222), 100 + 100 - 25 + 40) << use_blt << sorted;
            EXPECT_EQ(Screen(display_, 300, 200), 0xCCCCu);  // the cursor as it was shown
            EXPECT_EQ(Screen(display_, 9, 10), 0u);
            EXPECT_EQ(display_.ScreenList().count, 0);
            EXPECT_EQ(display_.ExtraList().count, 0);
            EXPECT_EQ(overlays.list_.count, 0);
        }
    }
    display_.overlays = nullptr;
}

TEST_F(DisplayTest, AnOverflowingScreenListGrowsAndTheWholeScreenIsCopied) {
    PaintBack(0x3333);
    DirtyRectList& screen = display_.ScreenList();
    for (int32_t i = 0; i < 1005; ++i)
        screen.Add((i % 300) * 2, (i / 300) * 2, (i % 300) * 2, (i / 300) * 2);
    EXPECT_EQ(screen.overflow, 5);
    display_.ExtraList().Add(0, 0, 1, 1);
    display_.FlushDirtyRects();
    EXPECT_EQ(CountScreen(0x3333), 640 * 480);
    EXPECT_EQ(screen.capacity, 1005);
    EXPECT_EQ(screen.count, 0);
    EXPECT_EQ(display_.ExtraList().count, 1);  // left for the next flush
}

TEST_F(DisplayTest, NothingIsCopiedWhileTheWindowIsInactive) {
    PaintBack(0x4444);
    app_.WindowActive = 0;
    display_.ScreenList().Add(0, 0, 9, 9);
    display_.FlushDirtyRects();
    EXPECT_EQ(CountScreen(0x4444), 0);
    EXPECT_EQ(display_.ScreenList().count, 1);
}

TEST_F(DisplayTest, FlashingLeavesTheScreenAsItWas) {
    PaintBack(0x5555);
    display_.Present();
    display_.DirtyRectTestFlags = kFlashEachBlit | kFlashAfterFlush;
    display_.ScreenList().Add(0, 0, 20, 20);
    display_.FlushDirtyRects();
    display_.FlashRect(5, 5, 50, 40, 0xF0F0);
    display_.FlashRect(50, 5, 5, 40, 0xFFFF);  // turned inside out: nothing
    EXPECT_EQ(CountScreen(0x5555), 640 * 480);
}

TEST_F(DisplayTest, ThePrimaryPaletteTakesTheStaticColoursAndThePagesEntries) {
    uint16_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = 0xF800;  // pure red
    GraphicPage page(2, 2);
    page.palette = palette;
    EXPECT_EQ(display_.CreatePrimaryPalette(page), 1);
    const platform::PaletteEntry* e = display_.DDPAL[PRIMARY]->entries();
    EXPECT_EQ(e[0].red, 0);
    EXPECT_EQ(e[7].green, 192);
    EXPECT_EQ(e[10].red, 248);
    EXPECT_EQ(e[245].blue, 0);
    EXPECT_EQ(e[255].blue, 255);  // white, whatever the page says
    for (int i = 0; i < 256; ++i) EXPECT_EQ(e[i].flags, 0x40);
    page.palette = nullptr;
    EXPECT_EQ(display_.CreatePrimaryPalette(page), 0);
}

TEST_F(DisplayTest, TheCaptureIsA24BitBmpOfTheScreen) {
    for (int32_t x = 0; x < 640; ++x) SetPixel(*back_, x, 479, 0xF800);  // bottom row red
    SetPixel(*back_, 0, 0, 0x001F);                                      // top-left blue
    display_.UnlockBackBuffer(back_);
    back_ = nullptr;
    display_.Present();
    const testing::TempFolder folder("capture");
    const std::string name = folder.File("capture.bmp");
    ASSERT_EQ(display_.CaptureScreen(name.c_str()), 1);
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 54u + 480u * 1920u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[28], 24);
    // Rows from the bottom: the file's first row is the red one (blue, green, red bytes).
    EXPECT_EQ(bytes[54], 0);
    EXPECT_EQ(bytes[56], 248);
    const size_t top_left = 54 + 479u * 1920u;
    EXPECT_EQ(bytes[top_left], 248);
    EXPECT_EQ(bytes[top_left + 2], 0);
    EXPECT_EQ(display_.CaptureScreen("/nonexistent-folder/x.bmp"), 0);
}

TEST(DisplayRelease, ReleasesEverythingAndAnotherStartWorks) {
    Display display;
    ASSERT_TRUE(display.Init(platform::WindowHandle::kNone, false));
    GraphicPage* back = display.LockBackBuffer();
    ASSERT_NE(back, nullptr);
    display.Release();  // with the back buffer still lent out
    EXPECT_EQ(display.DDOBJECT, nullptr);
    for (const auto& s : display.DDSURFACE) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(back->m_ptr, nullptr);
    EXPECT_EQ(display.LockBackBuffer(), nullptr);
    display.Present();  // no screen: nothing, no fault
    display.FlushDirtyRects();
    ASSERT_EQ(display.InitDirectDraw(), 1);
    EXPECT_NE(display.LockBackBuffer(), nullptr);
}

}  // namespace
}  // namespace qorse
