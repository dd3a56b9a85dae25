// The primary surface shown in a real window: nearest-neighbour pixels, whole multiples of
// the screen where the window has room, black around the picture. Needs a display (run it
// under a virtual X server); headless it is skipped.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#if defined(QORSE_TEST_X11)
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#endif

#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace qorse::platform {
namespace {

intptr_t Procedure(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return DefWindowProc(w, m, wp, lp);
}

uint16_t Pattern(int x, int y) {
    if (x == 0 && y == 0) return 0xFFFF;
    return ((x ^ y) & 1) ? 0xF800 : 0x001F;
}

// The window's pixel as red, green, blue bytes.
uint32_t Shown(SDL_Surface* s, int x, int y) {
    uint32_t v = 0;
    SDL_LockSurface(s);
    const uint8_t* p =
        static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    std::memcpy(&v, p, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    uint8_t r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

void Pump() {
    Message m;
    for (int i = 0; i < 20; ++i) {
        SDL_Delay(20);
        while (PeekMessage(&m, PM_REMOVE)) DispatchMessage(m);
    }
}

TEST(Presenter, ShowsThePrimaryWithSquarePixelsInWholeSteps) {
    if (IsHeadless()) GTEST_SKIP() << "no display";
    // The software renderer draws into the window's own surface, which the test reads back.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ASSERT_TRUE(RegisterClass({"PRESENTERTEST", 0, Procedure}));
    const WindowHandle window =
        CreateWindow("PRESENTERTEST", "presenter", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480);
    ASSERT_NE(window, WindowHandle::kNone);
    std::unique_ptr<DirectDraw> dd;
    ASSERT_EQ(DirectDraw::Create(&dd), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    EXPECT_TRUE(dd->ShowsOnScreen());
    {
        // On screen the blank is the next tick of a 60 Hz refresh on the clock.
        static int32_t slept = -1;
        const Sleeper old = SetSleeper([](int32_t ms) { slept = ms; });
        const uint32_t was = g_tick_count.exchange(1000);
        EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN), DD_OK);
        EXPECT_EQ(slept, 17);  // 1000 ms is frame 60; frame 61 begins at 1016.7
        g_tick_count = 1016;
        EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN), DD_OK);
        EXPECT_EQ(slept, 1);  // still frame 60
        g_tick_count = 1017;
        EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN), DD_OK);
        EXPECT_EQ(slept, 17);  // frame 61; frame 62 begins at 1033.3
        g_tick_count = was;
        SetSleeper(old);
    }
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    std::unique_ptr<Surface> primary;
    ASSERT_EQ(dd->CreateSurface(desc, &primary), DD_OK);
    DDSurfaceDesc d;
    ASSERT_EQ(primary->Lock(&d, DDLOCK_WAIT), DD_OK);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint16_t v = Pattern(x, y);
            std::memcpy(d.surface + y * d.pitch + 2 * x, &v, 2);
        }
    primary->Unlock(d.surface);  // shows at once

    SDL_Window* sdl = SdlWindowOf(window);
    for (int scale : {1, 2}) {
        SDL_SetWindowSize(sdl, 640 * scale + 40, 480 * scale + 20);
        Pump();
        dd->UpdateScreen();
        const GameViewport v = GetGameViewport(window);
        ASSERT_EQ(v.width, 640 * scale);
        ASSERT_EQ(v.x, 20);
        ASSERT_EQ(v.y, 10);
        SDL_Surface* shown = SDL_GetWindowSurface(sdl);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Shown(shown, 5, 5), 0u);  // black around the picture
        for (int gy : {0, 1, 239, 479})
            for (int gx : {0, 1, 2, 320, 639})
                for (int k = 0; k < scale; ++k) {
                    const uint32_t expected = Pattern(gx, gy) == 0xFFFF   ? 0xFFFFFF
                                              : Pattern(gx, gy) == 0xF800 ? 0xFF0000
                                                                          : 0x0000FF;
                    EXPECT_EQ(Shown(shown, v.x + gx * scale + k, v.y + gy * scale + k) & 0xF8F8F8,
                              expected & 0xF8F8F8)
                        << gx << "," << gy << " at scale " << scale;
                }
    }
    primary.reset();
    dd.reset();
    DestroyWindow(window);
}

#if defined(QORSE_TEST_X11)
// A virtual X server has no window manager to grant full screen. The window must still come to
// cover the desktop: SDL reports the desktop's size either way, the picture is drawn for that
// size and the pointer is mapped from it, so a window left at its own size shows only a corner
// of a picture that lies elsewhere than the clicks go.
TEST(Presenter, FullScreenCoversTheDesktopWithoutAWindowManager) {
    if (IsHeadless()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(RegisterClass({"FULLSCREENTEST", 0, Procedure}));
    const WindowHandle window =
        CreateWindow("FULLSCREENTEST", "full screen", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480);
    ASSERT_NE(window, WindowHandle::kNone);
    SDL_Window* sdl = SdlWindowOf(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
    if (info.subsystem != SDL_SYSWM_X11) GTEST_SKIP() << "not an X server";
    std::unique_ptr<DirectDraw> dd;
    ASSERT_EQ(DirectDraw::Create(&dd), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
    Pump();
    SDL_Rect desktop;
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl), &desktop), 0);
    // What the X server has, not what SDL believes.
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth));
    EXPECT_EQ(static_cast<int>(w), desktop.w);
    EXPECT_EQ(static_cast<int>(h), desktop.h);
    const GameViewport v = GetGameViewport(window);
    EXPECT_EQ(v.x + v.width / 2, static_cast<int>(w) / 2);
    EXPECT_EQ(v.y + v.height / 2, static_cast<int>(h) / 2);
    dd.reset();
    DestroyWindow(window);
}
#endif

}  // namespace
}  // namespace qorse::platform
