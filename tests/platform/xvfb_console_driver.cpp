// Drives the console probe in an X server as a user would: finds the window titled "Script
// Window", gives it the keyboard, types "1 2 add" and Enter, types "3 4 mulx", takes the x
// back with Backspace and presses Enter, clicks the first line of the list to recall it and
// runs it again with Enter, then closes the window with the window manager's close request.
//
// Usage: xvfb_console_driver PROBE_OUTPUT_FILE. After each step it waits until the probe has
// printed what the step must lead to, below what earlier steps led to, so nothing depends on
// how fast either runs.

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

constexpr const char* kTitle = "Script Window";
// The middle of the list's first row, from the window's corner: the list's margin and frame
// and half a row.
constexpr int kFirstRowX = 40;
constexpr int kFirstRowY = 8 + 2 + 6;

Window FindTitled(Display* display, Window parent) { return xdriver::FindTitled(display, parent, kTitle); }

using xdriver::Fail;
using xdriver::kPollMicros;
using xdriver::kPolls;

void Press(Display* display, KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

// Letters, digits and the space: their key symbols are their codes.
bool Type(Display* display, const char* text) {
    for (const char* c = text; *c; ++c) {
        if (XKeysymToKeycode(display, static_cast<KeySym>(*c)) == 0) {
            std::fprintf(stderr, "driver: the keyboard map has no '%c'\n", *c);
            return false;
        }
        Press(display, static_cast<KeySym>(*c));
    }
    XSync(display, False);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: xvfb_console_driver PROBE_OUTPUT_FILE");
    const char* probe = argv[1];
    // Each step waits for what it leads to below what the steps before it saw.
    size_t seen = 0;
    const auto WaitForProbe = [probe, &seen](const std::string& text) {
        return xdriver::WaitForProbeLineAfter(probe, text, &seen);
    };
    Display* display = xdriver::OpenDisplay();
    if (!display) return Fail("cannot open the display");
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
        return Fail("the X server has no XTEST extension");
    const Window root = DefaultRootWindow(display);

    if (!WaitForProbe("READY")) return 1;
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
    if (!window) return Fail("no viewable window titled \"Script Window\"");
    std::printf("driver: found the console, %dx%d\n", attributes.width, attributes.height);

    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    if (!WaitForProbe("ACTIVE 1")) return 1;

    if (!Type(display, "1 2 add")) return 1;
    Press(display, XK_Return);
    XSync(display, False);
    if (!WaitForProbe("LINE 0>1 2 add") || !WaitForProbe("STACK 1")) return 1;

    if (!Type(display, "3 4 mulx")) return 1;
    Press(display, XK_BackSpace);
    Press(display, XK_Return);
    XSync(display, False);
    if (!WaitForProbe("LINE 1>3 4 mul") || !WaitForProbe("STACK 2")) return 1;

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x + kFirstRowX, y + kFirstRowY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    if (!WaitForProbe("COMMAND 1 2 add")) return 1;
    Press(display, XK_Return);
    XSync(display, False);
    if (!WaitForProbe("LINE 2>1 2 add") || !WaitForProbe("STACK 3")) return 1;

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
    std::printf("driver: typed, edited, recalled and closed\n");
    return 0;
}
