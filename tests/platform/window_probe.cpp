// Opens the game's real window and prints each message its procedure receives, one line
// each ("WM_KEYDOWN 0x41", mouse messages with their game point), until WM_DESTROY. Prints
// "READY" once the window exists. Exit code 0 after WM_DESTROY; 2 when it never came, 3 when
// no display could be opened.

#include <cstdint>
#include <cstdio>

#include "platform/clock.h"
#include "platform/quit.h"
#include "platform/window.h"

namespace {

using namespace qorse::platform;

const char* Name(uint32_t message) {
    switch (message) {
        case WM_DESTROY: return "WM_DESTROY";
        case WM_SIZE: return "WM_SIZE";
        case WM_SETFOCUS: return "WM_SETFOCUS";
        case WM_KILLFOCUS: return "WM_KILLFOCUS";
        case WM_PAINT: return "WM_PAINT";
        case WM_CLOSE: return "WM_CLOSE";
        case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
        case WM_KEYDOWN: return "WM_KEYDOWN";
        case WM_KEYUP: return "WM_KEYUP";
        case WM_CHAR: return "WM_CHAR";
        case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
        case WM_SYSKEYUP: return "WM_SYSKEYUP";
        case WM_SYSCHAR: return "WM_SYSCHAR";
        case WM_COMMAND: return "WM_COMMAND";
        case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
        case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
        case WM_LBUTTONUP: return "WM_LBUTTONUP";
        case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
        case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
        case WM_RBUTTONUP: return "WM_RBUTTONUP";
        case WM_RBUTTONDBLCLK: return "WM_RBUTTONDBLCLK";
        default: return nullptr;
    }
}

intptr_t ProbeProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const char* name = Name(message);
    if (name && message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) {
        std::printf("%s 0x%lX %ld,%ld\n", name, static_cast<unsigned long>(wparam),
                    static_cast<long>(lparam & 0xFFFF), static_cast<long>((lparam >> 16) & 0xFFFF));
    } else if (name) {
        std::printf("%s 0x%lX\n", name, static_cast<unsigned long>(wparam));
    } else {
        std::printf("0x%04X 0x%lX\n", message, static_cast<unsigned long>(wparam));
    }
    std::fflush(stdout);
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(window, message, wparam, lparam);
}

}  // namespace

// SDL's video start-up opens a D-Bus connection whose library keeps a buffer until its own
// shutdown call, which SDL does not make; the leak checker of sanitizer builds reads this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main() {
    if (IsHeadless()) {
        std::fprintf(stderr, "window_probe: no display\n");
        return 3;
    }
    if (!RegisterClass({"VXCLASS", CS_DBLCLKS, &ProbeProc})) return 1;
    const WindowHandle window = CreateWindow("VXCLASS", "Crown of Ashes",
                                             WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0,
                                             kGameWidth, kGameHeight);
    if (window == WindowHandle::kNone) return 1;
    std::printf("READY\n");
    std::fflush(stdout);

    // Long enough for any driver; a probe left behind must not run for ever.
    constexpr uint32_t kGiveUpMs = 20000;
    RefreshClock();
    const uint32_t start = TickCount();
    bool quit = false;
    while (!quit) {
        Message m;
        while (PeekMessage(&m, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                quit = true;
                continue;
            }
            TranslateMessage(m);
            DispatchMessage(m);
        }
        if (quit) break;
        RefreshClock();
        if (TickCount() - start > kGiveUpMs) {
            std::fprintf(stderr, "window_probe: no WM_DESTROY in time\n");
            ShutdownWindowSystem();
            return 2;
        }
        WaitMessage(10);
    }
    ShutdownWindowSystem();
    return 0;
}
