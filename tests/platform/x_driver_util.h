#pragma once
// What the X drivers of the real-window tests share: opening the display, finding a window by
// its title and waiting until the probe program has printed a line.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace xdriver {

inline constexpr int kPollMicros = 20000;
inline constexpr int kPolls = 1500;  // 30 s: a loaded machine can take that long to start a program

// A window can go between the tree's listing and a question about it (the program under test
// makes and drops windows of its own as it starts): a BadWindow then is no failure, and the
// search goes on. Any other error ends the driver, as Xlib's own handler would.
inline int TolerateVanishedWindows(Display* display, XErrorEvent* e) {
    if (e->error_code == BadWindow) return 0;
    char text[128] = {};
    XGetErrorText(display, e->error_code, text, sizeof text);
    std::fprintf(stderr, "driver: X error: %s\n", text);
    std::exit(1);
}

inline Display* OpenDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (display) XSetErrorHandler(TolerateVanishedWindows);
    return display;
}

inline bool HasTitle(Display* display, Window window, const char* title) {
    char* name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) && name) {
        match = std::strcmp(name, title) == 0;
        XFree(name);
    }
    if (match) return true;
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 256, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        match = type == utf8 && format == 8 &&
                std::string(reinterpret_cast<char*>(data), count) == title;
        XFree(data);
    }
    return match;
}

inline Window FindTitled(Display* display, Window parent, const char* title) {
    if (HasTitle(display, parent, title)) return parent;
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = FindTitled(display, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

// Whether the probe's output holds the text: as a whole line, or anywhere.
inline bool ProbeHasPrinted(const char* path, const std::string& text, bool whole_line) {
    std::ifstream in(path);
    if (!whole_line) {
        std::stringstream all;
        all << in.rdbuf();
        return all.str().find(text) != std::string::npos;
    }
    std::string got;
    while (std::getline(in, got))
        if (got == text) return true;
    return false;
}

// Waits for a whole line of the probe's output at or after line *from (counted from 0) and
// moves *from past it, so that a step's wait is not met by an equal line of an earlier step
// (the console prints "COMMAND 1 2 add" while it is typed and again when it is recalled).
inline bool WaitForProbeLineAfter(const char* path, const std::string& text, size_t* from) {
    for (int i = 0; i < kPolls; ++i) {
        std::ifstream in(path);
        std::string got;
        for (size_t line = 0; std::getline(in, got); ++line) {
            if (line >= *from && got == text) {
                *from = line + 1;
                return true;
            }
        }
        usleep(kPollMicros);
    }
    std::fprintf(stderr, "driver: the probe never printed \"%s\" after line %zu\n", text.c_str(),
                 *from);
    return false;
}

inline bool WaitForProbe(const char* path, const std::string& text, bool whole_line) {
    for (int i = 0; i < kPolls; ++i) {
        if (ProbeHasPrinted(path, text, whole_line)) return true;
        usleep(kPollMicros);
    }
    std::fprintf(stderr, "driver: the probe never printed \"%s\"\n", text.c_str());
    return false;
}

inline int Fail(const char* what) {
    std::fprintf(stderr, "driver: %s\n", what);
    return 1;
}

}  // namespace xdriver
