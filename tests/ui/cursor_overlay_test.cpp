// The pointer over the back buffer: a move draws it onto the screen, and the back buffer
// keeps nothing of it (the pixels it covered are put back at once).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/kel_engine.h"
#include "kelwrite.h"
#include "support/temp_folder.h"
#include "ui/interface.h"

namespace qorse::testing {
namespace {

// Differs from 0, so that ground copied to the screen can be told from black.
constexpr int32_t kGround = 0x1234;

// The 16-bit pixel of a surface.
uint16_t PixelOf(platform::Surface* surface, int32_t x, int32_t y) {
    // Without pixel memory the result is 0, which fails the back buffer check and adds nothing to
    // the screen count, so an unreadable surface cannot pass the test.
    GraphicPage page(surface);
    const uint16_t p = page.m_ptr ? reinterpret_cast<const uint16_t*>(page.Row(y))[x] : 0;
    page.Free();
    return p;
}

TEST(CursorOverlay, APointerMoveReachesTheScreenAndLeavesTheBackBufferAsItWas) {
    KelEngineScope engine;
    TempFolder temp;
    App app;
    Display display;
    display.AttachApp(&app);
    ASSERT_TRUE(display.Init(platform::WindowHandle::kNone, false));
    app.services.display = &display;
    app.UseArchives = 0;
    Interface ui;
    ui.Attach(&app);
    ui.cursor.Attach(&display, &app);
    display.overlays = &ui.cursor;
    const kelwrite::EncodeResult r =
        kelwrite::EncodeKel(kelwrite::TestPattern(kelwrite::Encoding::kRunLength, 16, 16, 1, 1, 4));
    const std::string file = (temp.path() / "CURSOR.KEL").string();
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(r.bytes.data(), 1, r.bytes.size(), f);
    // Closing flushes the bytes, so the file is complete before LoadCursorKel opens it.
    std::fclose(f);

    GraphicPage* back = display.LockBackBuffer();
    ASSERT_NE(back, nullptr);
    back->FillRect(0, 0, 640, 480, kGround);
    display.UnlockBackBuffer(back);
    ASSERT_EQ(ui.cursor.LoadCursorKel(file.c_str()), 1);
    ui.cursor.MoveTo(200, 150);

    platform::Surface* screen = display.DDSURFACE[PRIMARY].get();
    platform::Surface* buffer = display.DDSURFACE[BACKBUFFER].get();
    int covered = 0;
    // A 40 x 40 window around the pointer's position at 200, 150. The back buffer must be ground
    // throughout; on the screen only pixels that are neither ground nor 0 count, since black may
    // just mean that nothing was drawn there.
    for (int32_t y = 130; y < 170; ++y)
        for (int32_t x = 180; x < 220; ++x) {
            EXPECT_EQ(PixelOf(buffer, x, y), kGround) << x << "," << y;
            covered += PixelOf(screen, x, y) != kGround && PixelOf(screen, x, y) != 0;
        }
    EXPECT_GT(covered, 0) << "the pointer shows on the screen";
    // Locals go in reverse order, ui before display and display before app, so these links are
    // cleared while both ends still live; otherwise display would keep a pointer to a destroyed
    // cursor.
    display.overlays = nullptr;
    app.services.display = nullptr;
    display.AttachApp(nullptr);
}

}  // namespace
}  // namespace qorse::testing
