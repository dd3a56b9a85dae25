// Drives the window probe in an X server as a user and a window manager would: finds the
// window titled "Crown of Ashes", checks it is 640x480, gives it the keyboard focus, moves
// the pointer into it, types 'a', clicks the left button at (100, 120) of the window, and
// asks the window to close (WM_DELETE_WINDOW, the close button of a window manager).
//
// Usage: xvfb_window_driver PROBE_OUTPUT_FILE. Between steps it waits until the probe has
// printed that its focus and pointer arrived, so nothing depends on how fast either runs.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x_driver_util.h"
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kTitle = "Crown of Ashes";

bool WaitForProbe(const char* path, const std::string& text) {
    return xdriver::WaitForProbe(path, text, false);
}

Window FindTitled(Display* display, Window parent) { return xdriver::FindTitled(display, parent, kTitle); }

using xdriver::Fail;
using xdriver::kPollMicros;
using xdriver::kPolls;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: xvfb_window_driver PROBE_OUTPUT_FILE");
    const char* probe_output = argv[1];
    Display* display = xdriver::OpenDisplay();
    if (!display) return Fail("cannot open the display");
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
        return Fail("the X server has no XTEST extension");
    const Window root = DefaultRootWindow(display);

    Window window = 0;
    XWindowAttributes attributes{};
    for (int i = 0; i < kPolls; ++i) {
        window = FindTitled(display, root);
        if (window && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable)
            break;
        window = 0;
        usleep(kPollMicros);
    }
    if (!window) return Fail("no viewable window titled \"Crown of Ashes\"");
    if (attributes.width != 640 || attributes.height != 480) {
        std::fprintf(stderr, "driver: the window is %dx%d, not 640x480\n", attributes.width,
                     attributes.height);
        return 1;
    }
    std::printf("driver: found the window, 640x480\n");

    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    if (!WaitForProbe(probe_output, "WM_SETFOCUS")) return 1;

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x + 100, y + 120, CurrentTime);
    XSync(display, False);
    if (!WaitForProbe(probe_output, "WM_MOUSEMOVE 0x0 100,120")) return 1;

    const KeyCode a = XKeysymToKeycode(display, XK_a);
    if (a == 0) return Fail("the keyboard map has no 'a'");
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
    XCloseDisplay(display);
    std::printf("driver: sent key, click and close\n");
    return 0;
}
