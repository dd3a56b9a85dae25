// Taking messages by number: the first one in a range leaves the others queued in order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/window.h"

namespace qorse::platform {
namespace {

// Posts five input messages to one window, then checks that a filtered peek selects by number
// range but returns matches in posting order. The messages are peeked and never dispatched, so
// what is left in the queue shows what each peek took.
intptr_t Ignore(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return DefWindowProc(w, m, wp, lp);
}

TEST(MessageFilter, TakesTheFirstMessageInTheRangeAndKeepsTheRest) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ShutdownWindowSystem();
    ASSERT_TRUE(RegisterClass({"FILTERTEST", 0, Ignore}));
    const WindowHandle w = CreateWindow("FILTERTEST", "t", WS_POPUP, 0, 0, 64, 48);
    ASSERT_NE(w, WindowHandle::kNone);
    for (uint32_t m : {WM_MOUSEMOVE, WM_KEYDOWN, WM_LBUTTONUP, WM_KEYUP, WM_LBUTTONDOWN})
        ASSERT_TRUE(PostMessage(w, m, m, 0));

    Message got;
    ASSERT_TRUE(PeekMessage(&got, WM_KEYUP, WM_KEYUP, PM_NOREMOVE));
    EXPECT_EQ(got.message, WM_KEYUP);
    // The button release was posted before the press, so it comes first although the range starts
    // at the press.
    ASSERT_TRUE(PeekMessage(&got, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_REMOVE));
    EXPECT_EQ(got.message, WM_LBUTTONUP);
    EXPECT_FALSE(PeekMessage(&got, WM_PAINT, WM_PAINT, PM_REMOVE));  // nothing to paint
    // The key-up is still queued because its peek used PM_NOREMOVE, so this loop takes both key
    // messages.
    while (PeekMessage(&got, WM_KEYDOWN, 0x108, PM_REMOVE)) {
    }
    std::vector<uint32_t> rest;
    while (PeekMessage(&got, PM_REMOVE)) rest.push_back(got.message);
    EXPECT_EQ(rest, (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONDOWN}));
    ShutdownWindowSystem();
}

}  // namespace
}  // namespace qorse::platform
