/*
 * Keeps a table of windows, which are SDL windows when a display opens and bare records when none
 * does, and connects them to their procedures through a message queue. The first call that needs
 * the answer settles which of the two applies, and it holds until ShutdownWindowSystem. SDL events
 * are pumped through InjectEvent, PeekMessage takes queued messages or makes a paint message, and
 * DispatchMessage looks the handle up and calls the procedure. The table belongs to the main
 * thread; a lock lets other threads check a handle while posting, and a hook on the queue wakes
 * the main thread from its sleep.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/window_queue.h"
#include "platform/window_sdl.h"
#include "platform/window_text.h"

namespace qorse::platform {

namespace {

// CreateWindow copies these fields into the window's own record, so a window does not point back
// into the class list, which moves as it grows.
struct ClassRecord {
    std::string name;
    uint32_t style = 0;
    WindowProc procedure = nullptr;
};

// Main-thread state. The headless flag means something only once decided is set, so public calls
// that depend on it run Decide first.
struct State {
    bool decided = false;
    bool headless = true;
    std::vector<ClassRecord> classes;
    // Slots are reused with a new generation, so a stale handle never names a new window.
    std::vector<detail::WindowRecord> windows;
    // Counts from 1 because WindowOfEvent takes event id 0 to mean no window.
    uint32_t next_headless_id = 1;
    // May name a window that has since gone, so GetForegroundWindow checks it against the table
    // before returning it.
    WindowHandle focus = WindowHandle::kNone;
};

// The window system of the process: one per process, as SDL's is.
State g;
// The window table is changed by the main thread only, under this lock, so that PostMessage
// on another thread can check a handle.
std::mutex g_windows_mu;
// True only while the main thread is about to sleep or sleeping in WaitMessage. Posts at other
// times then cost no wake event.
std::atomic<bool> g_in_sdl_wait{false};
// The SDL event type registered for waking; 0 while none is registered.
std::atomic<uint32_t> g_wake_event{0};
// On X11 the wait is on the display connection itself (see WaitOnDisplay), and a post from
// another thread ends it through this counter.
int g_display_fd = -1;
std::atomic<int> g_wake_fd{-1};

// The low 16 bits of a handle hold index + 1, so the last usable index is 0xFFFE.
constexpr size_t kMaxWindows = 0xFFFF;
// A side of at most 16384 also fits the 16-bit halves that SizeParam packs.
constexpr int kMaxWindowSide = 16384;

// The low half is index + 1, so that slot 0 never yields kNone. Slot 2 in generation 1 gives
// 0x10003.
WindowHandle MakeHandle(size_t index, uint16_t generation) {
    return static_cast<WindowHandle>((uintptr_t{generation} << 16) | (index + 1));
}

// The slot of a live window, or null; the caller holds the lock or is the main thread.
detail::WindowRecord* Slot(WindowHandle window) {
    // Undoes MakeHandle: 0x20003 is slot 2 in generation 2, and gives null once that slot has
    // moved on to generation 3. A zero low half or a bit above the lower 32 cannot come from
    // MakeHandle and is refused first. The pointer returned is good only until CreateWindow grows
    // the table.
    const uintptr_t v = static_cast<uintptr_t>(window);
    if ((v & 0xFFFF) == 0 || (v & ~uintptr_t{0xFFFFFFFF}) != 0) return nullptr;
    const size_t index = (v & 0xFFFF) - 1;
    if (index >= g.windows.size()) return nullptr;
    detail::WindowRecord& r = g.windows[index];
    if (!r.alive || r.generation != static_cast<uint16_t>(v >> 16)) return nullptr;
    return &r;
}

// The casts matter: tolower is undefined for a negative char, which a byte such as 0xE9 is where
// char is signed.
bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The pointer is good only until a class is added or removed.
const ClassRecord* FindClass(std::string_view name) {
    for (const ClassRecord& c : g.classes) {
        if (SameName(c.name, name)) return &c;
    }
    return nullptr;
}

// A variable that is present but empty counts as not set.
bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// A driver asked for by name settles the matter without a look at the display variables. With
// SDL_VIDEODRIVER=x11 and no DISPLAY the answer is still false, and Decide then finds out by
// trying to start SDL.
bool WantsHeadless() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return SDL_strcasecmp(driver, "dummy") == 0;
    return !Set("DISPLAY") && !Set("WAYLAND_DISPLAY");
}

// A message posted from another thread while the main thread sleeps in SDL's event wait
// must end that wait.
void WakeSdlWait() {
    // Runs as the queue's push hook, possibly on another thread and with g_windows_mu held by
    // PostMessage, so it must not take that lock.
    if (!g_in_sdl_wait.load()) return;
    // The counter ends the poll in WaitOnDisplay, which does not watch SDL's event queue; the
    // event pushed below ends SDL_WaitEventTimeout, which does not watch the counter.
    if (const int fd = g_wake_fd.load(); fd >= 0) {
        const uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    }
    SDL_Event e{};
    e.type = g_wake_event.load();
    SDL_PushEvent(&e);
}

// Marks the decision as made and headless before trying anything, so each early return leaves a
// complete headless state and a failed start is not tried again until shutdown. The hints come
// before SDL_InitSubSystem because SDL reads the signal one while it starts.
void Decide() {
    if (g.decided) return;
    g.decided = true;
    g.headless = true;
    if (WantsHeadless()) return;
    // Ctrl+C keeps its usual meaning, as it has headless.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The click that brings the window forward is a click, as it was on the original.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        DebugOutput(std::string("no display (") + SDL_GetError() + "), running headless\r\n");
        return;
    }
    // When no display answers, SDL falls back to drawing into memory; unless that was asked
    // for by name, it is no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && SDL_strcasecmp(driver, "offscreen") == 0 && !(asked && *asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        DebugOutput("no display could be opened, running headless\r\n");
        return;
    }
    g.headless = false;
    // SDL answers with the largest 32-bit value when it has no event numbers left; the hook then
    // stays unset and g_wake_event stays 0.
    const uint32_t wake = SDL_RegisterEvents(1);
    if (wake != static_cast<uint32_t>(-1)) {
        g_wake_event = wake;
        queue::SetPushHook(&WakeSdlWait);
    }
    // Non-blocking, so neither the poster's write nor the reader's read can stall on it.
    g_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    SDL_StartTextInput();
    SetMessageBoxPresenter(&detail::PresentSdlMessageBox);
}

// SDL's own wait, on X11, ends itself by sending an event to one of the windows over a second
// connection; when that window is closed just then, the server may take the close first, and
// the error it answers ends the program as SDL closes that connection at shutdown. So the wait
// is ours: on the display connection and the wake counter, sending nothing.
bool WaitOnDisplay(int timeout_ms) {
    // Events may already have been read off the connection into memory, where poll cannot see
    // them. They are moved into SDL's queue and looked for there before sleeping.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
    pollfd fds[2] = {{g_display_fd, POLLIN, 0}, {g_wake_fd.load(), POLLIN, 0}};
    int ready = 0;
    // A signal that interrupts poll is not an event, so the wait starts again.
    do {
        ready = poll(fds, 2, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    // Reading sets the counter back to 0, however many posts added to it. Left unread, it would
    // end every later wait at once.
    if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        (void)!read(fds[1].fd, &count, sizeof count);
    }
    return ready > 0;
}

void PumpSdl() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A wake event has done its work by ending the wait and carries nothing for a window.
        if (g_wake_event != 0 && e.type == g_wake_event) continue;
        InjectEvent(e);
    }
}

// A hidden or minimised window keeps needs_paint, so its WM_PAINT is put off until it can be seen,
// not lost.
bool Paintable(const detail::WindowRecord& r) { return r.needs_paint && r.visible && !r.minimized; }

// Makes the message on the spot and leaves needs_paint set, so the same window is offered again
// until it is validated. The lowest slot goes first; windows in later slots wait for it.
bool PaintMessage(Message* out) {
    for (size_t i = 0; i < g.windows.size(); ++i) {
        if (g.windows[i].alive && Paintable(g.windows[i])) {
            *out = Message{};
            out->window = MakeHandle(i, g.windows[i].generation);
            out->message = WM_PAINT;
            out->time = TickCount();
            return true;
        }
    }
    return false;
}

// 640x480 packs to 0x01E00280: height 0x1E0 above, width 0x280 below.
intptr_t SizeParam(const detail::WindowRecord& r) {
    return static_cast<intptr_t>((r.width & 0xFFFF) | ((r.height & 0xFFFF) << 16));
}

// Goes through the queue, not straight to the procedure, so the size change keeps its place among
// the other messages. A minimised window reports 0 for its size.
void QueueSize(WindowHandle window, const detail::WindowRecord& r, uintptr_t kind) {
    Message m;
    m.window = window;
    m.message = WM_SIZE;
    m.wparam = kind;
    m.lparam = kind == SIZE_MINIMIZED ? 0 : SizeParam(r);
    m.time = TickCount();
    queue::Push(m);
}

// With an SDL window only the request is made here and the record stays as it is. Headless the
// record is changed at once, and nothing is queued unless the window was minimised.
void Restore(WindowHandle window, detail::WindowRecord* r) {
    if (r->sdl) {
        SDL_RestoreWindow(r->sdl);
    } else if (r->minimized) {
        r->minimized = false;
        r->needs_paint = true;
        QueueSize(window, *r, SIZE_RESTORED);
    }
}

}  // namespace

namespace detail {

WindowRecord* FindWindow(WindowHandle window) { return Slot(window); }

// The alive test is needed because a destroyed window's slot keeps its old event id until it is
// reused.
WindowHandle WindowOfEvent(uint32_t event_window_id) {
    if (event_window_id == 0) return WindowHandle::kNone;
    for (size_t i = 0; i < g.windows.size(); ++i) {
        const WindowRecord& r = g.windows[i];
        if (r.alive && r.event_id == event_window_id) return MakeHandle(i, r.generation);
    }
    return WindowHandle::kNone;
}

void SetFocusWindow(WindowHandle window) { g.focus = window; }
WindowHandle FocusWindow() { return g.focus; }

// The array includes dead slots, so a caller must test alive, and CreateWindow may move it.
WindowRecord* WindowSlots(size_t* count) {
    *count = g.windows.size();
    return g.windows.data();
}

// The index must be below the count WindowSlots gave; it is not checked.
WindowHandle HandleOfSlot(size_t index) { return MakeHandle(index, g.windows[index].generation); }

void NoteDisplayOf(SDL_Window* window) {
    // The first X11 window supplies the descriptor and later ones share it until shutdown. On
    // another window system it stays -1, and WaitMessage uses SDL's own wait.
    if (g_display_fd >= 0 || !window) return;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo requires the caller to fill in the version first, to know the layout of
    // the structure.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        g_display_fd = ConnectionNumber(info.info.x11.display);
}

}  // namespace detail

bool IsHeadless() {
    Decide();
    return g.headless;
}

namespace {
// Starts at 0, which shows the pointer. Two hides take it to -2, and two shows are then needed
// before it appears again.
std::atomic<int> g_cursor_count{0};
}  // namespace

int ShowCursor(bool show) {
    // fetch_add returns the count before the change, so the step is added again to get the new
    // one.
    const int count = g_cursor_count.fetch_add(show ? 1 : -1) + (show ? 1 : -1);
    if (!IsHeadless() && SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

void ShutdownWindowSystem() {
    detail::LoseExtraWindows();
    {
        std::lock_guard lock(g_windows_mu);
        // Slots are marked dead but not removed, so their generations carry on and a handle from
        // before the shutdown does not match a window made afterwards.
        for (detail::WindowRecord& r : g.windows) {
            if (r.sdl) SDL_DestroyWindow(r.sdl);
            r.sdl = nullptr;
            r.alive = false;
            r.destroying = false;
        }
    }
    g.classes.clear();
    g.focus = WindowHandle::kNone;
    g.next_headless_id = 1;
    queue::Clear();
    detail::ResetInput();
    if (g.decided && !g.headless) {
        // The hook goes before the wake descriptor is closed, so that later pushes are not sent to
        // it.
        queue::SetPushHook(nullptr);
        SetMessageBoxPresenter(nullptr);
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_wake_event = 0;
        g_display_fd = -1;
        if (const int fd = g_wake_fd.exchange(-1); fd >= 0) close(fd);
    }
    // Headless is reset along with decided, so the next Decide starts afresh and reads the
    // environment again.
    g.decided = false;
    g.headless = true;
}

SDL_Window* SdlWindowOf(WindowHandle window) {
    const detail::WindowRecord* r = Slot(window);
    return r ? r->sdl : nullptr;
}

uint32_t EventWindowIdOf(WindowHandle window) {
    const detail::WindowRecord* r = Slot(window);
    return r ? r->event_id : 0;
}

// The name is copied into the class list, since the caller passes only a view of it.
bool RegisterClass(const WindowClass& window_class) {
    Decide();
    if (window_class.name.empty() || window_class.procedure == nullptr) {
        DebugOutput("RegisterClass: a class needs a name and a window procedure\r\n");
        return false;
    }
    if (FindClass(window_class.name)) {
        DebugOutput("RegisterClass: class \"" + std::string(window_class.name) +
                    "\" already exists\r\n");
        return false;
    }
    g.classes.push_back({std::string(window_class.name), window_class.style,
                         window_class.procedure});
    return true;
}

bool UnregisterClass(std::string_view name) {
    auto it = std::ranges::find_if(g.classes, [&](const ClassRecord& c) {
        return SameName(c.name, name);
    });
    if (it == g.classes.end()) return false;
    // Only living windows hold a class back; a dead slot still carries its class name.
    for (const detail::WindowRecord& r : g.windows) {
        if (r.alive && SameName(r.class_name, name)) return false;
    }
    g.classes.erase(it);
    return true;
}

WindowHandle CreateWindow(std::string_view class_name, std::string_view title, uint32_t style,
                          int x, int y, int width, int height, WindowMode mode) {
    Decide();
    const ClassRecord* cls = FindClass(class_name);
    if (!cls) {
        DebugOutput("CreateWindow: no window class \"" + std::string(class_name) + "\"\r\n");
        return WindowHandle::kNone;
    }
    if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) {
        DebugOutput("CreateWindow: refused size " + std::to_string(width) + "x" +
                    std::to_string(height) + "\r\n");
        return WindowHandle::kNone;
    }
    // Takes the lowest free slot. If there is none, index ends at the table's size and the record
    // is appended below.
    size_t index = 0;
    while (index < g.windows.size() && (g.windows[index].alive || g.windows[index].destroying))
        ++index;
    if (index >= kMaxWindows) {
        DebugOutput("CreateWindow: too many windows\r\n");
        return WindowHandle::kNone;
    }

    detail::WindowRecord r;
    // A reused slot goes one generation on, a new one starts at 1, and 65535 wraps to 1, passing
    // over 0.
    r.generation = index < g.windows.size() ? g.windows[index].generation : 0;
    r.generation = static_cast<uint16_t>(r.generation + 1);
    if (r.generation == 0) r.generation = 1;
    r.class_name = cls->name;
    r.class_style = cls->style;
    r.procedure = cls->procedure;
    r.style = style;
    r.width = width;
    r.height = height;
    r.visible = (style & WS_VISIBLE) != 0;

    if (!g.headless) {
        uint32_t flags = r.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        // Only kAsStyled looks at WS_POPUP; the other modes set the border and size behaviour
        // themselves.
        switch (mode) {
            case WindowMode::kAsStyled:
                if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
                break;
            case WindowMode::kResizable: flags |= SDL_WINDOW_RESIZABLE; break;
            case WindowMode::kFullScreenDesktop: flags |= SDL_WINDOW_FULLSCREEN_DESKTOP; break;
        }
        const int px = x == CW_USEDEFAULT ? SDL_WINDOWPOS_CENTERED : x;
        const int py = y == CW_USEDEFAULT ? SDL_WINDOWPOS_CENTERED : y;
        r.sdl = SDL_CreateWindow(Cp1252ToUtf8(title).c_str(), px, py, width, height, flags);
        if (!r.sdl) {
            DebugOutput(std::string("CreateWindow: ") + SDL_GetError() + "\r\n");
            return WindowHandle::kNone;
        }
        r.event_id = SDL_GetWindowID(r.sdl);
        // SDL may give another size than the one asked for, as with the full desktop, and the
        // viewport must be worked out from the real one.
        SDL_GetWindowSize(r.sdl, &r.width, &r.height);
        detail::NoteDisplayOf(r.sdl);
    } else {
        r.event_id = g.next_headless_id++;
    }
    r.viewport = ComputeGameViewport(r.width, r.height);
    // A window that appears has everything to paint, as the original's first WM_PAINT said.
    r.needs_paint = r.visible;
    r.alive = true;

    const WindowHandle handle = MakeHandle(index, r.generation);
    {
        // The record is complete before the lock is taken, so another thread never finds a
        // half-made window, and the slow SDL calls stay outside the lock.
        std::lock_guard lock(g_windows_mu);
        if (index < g.windows.size())
            g.windows[index] = std::move(r);
        else
            g.windows.push_back(std::move(r));
    }
    // Headless there is no one else to take the focus: a shown window has it.
    if (g.headless && (style & WS_VISIBLE) && g.focus == WindowHandle::kNone) g.focus = handle;
    return handle;
}

bool IsWindow(WindowHandle window) { return Slot(window) != nullptr; }

bool DestroyWindow(WindowHandle window) {
    detail::WindowRecord* r = Slot(window);
    // A procedure that destroys its own window again while handling WM_DESTROY gets false here,
    // which stops the recursion.
    if (!r || r->destroying) return false;
    r->destroying = true;
    const WindowProc procedure = r->procedure;
    // The record is still alive during this call, so the procedure can go on using the handle.
    procedure(window, WM_DESTROY, 0, 0);
    // The procedure may have made windows (moving the table) or shut the system down.
    r = Slot(window);
    if (!r) return true;
    SDL_Window* sdl = r->sdl;
    {
        // Marked dead under the lock and only then dropped from the queue. A post that got the
        // lock earlier is removed by DropWindow, and a later one fails its handle check.
        std::lock_guard lock(g_windows_mu);
        r->alive = false;
        r->destroying = false;
        r->sdl = nullptr;
    }
    if (sdl) SDL_DestroyWindow(sdl);
    queue::DropWindow(window);
    if (g.focus == window) g.focus = WindowHandle::kNone;
    detail::ForgetWindowInput(window);
    return true;
}

// Without PM_REMOVE a queued message stays for the next call. A paint message is not in the queue,
// so the flag makes no difference to it.
bool PeekMessage(Message* out, uint32_t flags) {
    Decide();
    RefreshClock();
    if (!g.headless) PumpSdl();
    if (queue::Take(out, (flags & PM_REMOVE) != 0)) return true;
    return PaintMessage(out);
}

bool PeekMessage(Message* out, uint32_t filter_min, uint32_t filter_max, uint32_t flags) {
    Decide();
    RefreshClock();
    if (!g.headless) PumpSdl();
    if (queue::TakeInRange(out, filter_min, filter_max, (flags & PM_REMOVE) != 0)) return true;
    // Paint takes part only when the range covers 0x000F; a key filter of 0x0100 to 0x0108 never
    // returns it.
    return filter_min <= WM_PAINT && WM_PAINT <= filter_max && PaintMessage(out);
}

bool WaitMessage(uint32_t max_ms) {
    Decide();
    Message unused;
    // PaintMessage changes nothing in the table, so it can serve as a plain test here.
    if (!queue::Empty() || PaintMessage(&unused)) return true;
    if (g.headless) return queue::Wait(max_ms);
    g_in_sdl_wait = true;
    // A post between the check above and the flag has no wake event: look once more.
    if (!queue::Empty()) {
        g_in_sdl_wait = false;
        return true;
    }
    // Both waits take a signed number, in which a negative value means no limit. 0xFFFFFFFF would
    // turn into -1; it is cut to 2147483647 instead.
    const int timeout = static_cast<int>(std::min<uint32_t>(max_ms, INT_MAX));
    // Our own wait needs both descriptors. The null passed to SDL's wait leaves the event in SDL's
    // queue for the next PeekMessage to pump.
    const bool event = g_display_fd >= 0 && g_wake_fd.load() >= 0
                           ? WaitOnDisplay(timeout)
                           : SDL_WaitEventTimeout(nullptr, timeout) != 0;
    g_in_sdl_wait = false;
    return event || !queue::Empty();
}

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    Message m;
    m.window = window;
    m.message = message;
    m.wparam = wparam;
    m.lparam = lparam;
    m.time = TickCount();
    // Held while queueing, so that a window destroyed meanwhile has its messages dropped.
    std::lock_guard lock(g_windows_mu);
    // kNone is accepted and queues a message that belongs to no window; dispatching it calls
    // nothing and returns 0.
    if (window != WindowHandle::kNone && !Slot(window)) return false;
    queue::Push(m);
    return true;
}

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const detail::WindowRecord* r = Slot(window);
    if (!r) return 0;
    // The record is not touched after the call, as the procedure may create windows and move the
    // table or destroy this one.
    return r->procedure(window, message, wparam, lparam);
}

intptr_t DispatchMessage(const Message& message) {
    return SendMessage(message.window, message.message, message.wparam, message.lparam);
}

bool TranslateMessage(const Message& message) {
    if ((message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) ||
        message.char_count == 0)
        return false;
    Message chars[sizeof message.chars];
    // char_count is cut to the array's length, so a larger value cannot read or write past the six
    // characters.
    const size_t count = std::min<size_t>(message.char_count, sizeof message.chars);
    for (size_t i = 0; i < count; ++i) {
        // Each copy keeps the key press's window, lparam, time and modifiers; only the number, the
        // character and the count differ.
        chars[i] = message;
        chars[i].message = message.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        chars[i].wparam = message.chars[i];
        chars[i].char_count = 0;
    }
    // The characters go in as one block, so those of one key stay together and come before keys
    // that were already waiting.
    queue::PushFront(std::span<const Message>(chars, count));
    return true;
}

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wparam,
                       intptr_t lparam) {
    switch (message) {
        case WM_CLOSE: DestroyWindow(window); break;
        // A procedure that leaves painting to this function would otherwise be offered the same
        // WM_PAINT without end.
        case WM_PAINT: ValidateRect(window); break;
        case WM_SYSKEYDOWN:
            // Posted, not handled here, so the window's own procedure sees WM_CLOSE and can treat
            // it in its own way.
            if (wparam == VK_F4 && (lparam & kKeyAltDown)) PostMessage(window, WM_CLOSE, 0, 0);
            break;
        default: break;
    }
    return 0;
}

bool ShowWindow(WindowHandle window, int command) {
    detail::WindowRecord* r = Slot(window);
    if (!r) return false;
    const bool was_visible = r->visible;
    switch (command) {
        case SW_HIDE:
            r->visible = false;
            if (r->sdl) SDL_HideWindow(r->sdl);
            break;
        case SW_SHOW:
        case SW_SHOWNORMAL:
            r->visible = true;
            // A window that was already visible is not marked for painting again.
            if (!was_visible) r->needs_paint = true;
            if (r->sdl) SDL_ShowWindow(r->sdl);
            if (g.headless && g.focus == WindowHandle::kNone) g.focus = window;
            // SW_SHOW leaves a minimised window minimised; only SW_SHOWNORMAL also restores it.
            if (command == SW_SHOWNORMAL) Restore(window, r);
            break;
        case SW_MINIMIZE:
            // With a display, the minimise comes back as an event and becomes WM_SIZE there.
            if (r->sdl) {
                SDL_MinimizeWindow(r->sdl);
            } else if (!r->minimized) {
                r->minimized = true;
                QueueSize(window, *r, SIZE_MINIMIZED);
            }
            break;
        case SW_RESTORE: Restore(window, r); break;
        default:
            DebugOutput("ShowWindow: unknown command " + std::to_string(command) + "\r\n");
            break;
    }
    return was_visible;
}

WindowHandle GetForegroundWindow() { return Slot(g.focus) ? g.focus : WindowHandle::kNone; }

void InvalidateRect(WindowHandle window) {
    if (detail::WindowRecord* r = Slot(window)) r->needs_paint = true;
}

void ValidateRect(WindowHandle window) {
    if (detail::WindowRecord* r = Slot(window)) r->needs_paint = false;
}

void UpdateWindow(WindowHandle window) {
    const detail::WindowRecord* r = Slot(window);
    // Goes past the queue and leaves needs_paint to the procedure; if that does not validate the
    // window, PeekMessage hands out WM_PAINT as well.
    if (r && Paintable(*r)) SendMessage(window, WM_PAINT, 0, 0);
}

GameViewport ComputeGameViewport(int window_width, int window_height) {
    // A window without an area gets the default 640x480 viewport at 0,0, never a zero size.
    if (window_width <= 0 || window_height <= 0) return GameViewport{};
    GameViewport v;
    const int64_t w = window_width;
    const int64_t h = window_height;
    // Whole multiples of the screen keep every game pixel the same size; only a window
    // smaller than the screen gets a fractional scale.
    const int scale = std::min(window_width / kGameWidth, window_height / kGameHeight);
    if (scale >= 1) {
        v.width = kGameWidth * scale;
        v.height = kGameHeight * scale;
    } else if (w * kGameHeight >= h * kGameWidth) {
        v.height = window_height;
        v.width = static_cast<int>(h * kGameWidth / kGameHeight);
    } else {
        // The window is narrower than the screen's shape, so its width sets the size: 500x470
        // gives 500x375 with y at 47.
        v.width = window_width;
        v.height = static_cast<int>(w * kGameHeight / kGameWidth);
    }
    // Rounding down can reach 0: a 1x1 window gives a height of 480 / 640 = 0, which is raised to
    // 1.
    v.width = std::max(v.width, 1);
    v.height = std::max(v.height, 1);
    v.x = (window_width - v.width) / 2;
    v.y = (window_height - v.height) / 2;
    return v;
}

void MapWindowToGame(const GameViewport& viewport, int window_x, int window_y, int* game_x,
                     int* game_y) {
    // Multiplies before dividing so that little precision is lost, in 64 bits so that large
    // positions do not overflow. With a 1280x960 picture at 320,60, the point 960,540 becomes
    // 320,240, and x = 100 becomes -110 and is clamped to 0.
    const int64_t x = (int64_t{window_x} - viewport.x) * kGameWidth / std::max(viewport.width, 1);
    const int64_t y =
        (int64_t{window_y} - viewport.y) * kGameHeight / std::max(viewport.height, 1);
    *game_x = static_cast<int>(std::clamp<int64_t>(x, 0, kGameWidth - 1));
    *game_y = static_cast<int>(std::clamp<int64_t>(y, 0, kGameHeight - 1));
}

GameViewport GetGameViewport(WindowHandle window) {
    const detail::WindowRecord* r = Slot(window);
    return r ? r->viewport : GameViewport{};
}

bool TranslateAccelerator(WindowHandle window, std::span<const Accelerator> table,
                          const Message& message) {
    if (!Slot(window)) return false;
    const bool key = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool character = message.message == WM_CHAR || message.message == WM_SYSCHAR;
    if (!key && !character) return false;
    // Brings the message's modifiers into the flag bits of the table, so one comparison covers all
    // three. Ctrl+Shift gives 0x0C, which does not match an entry with FCONTROL alone, 0x08.
    const uint8_t held = static_cast<uint8_t>(((message.modifiers & kModShift) ? FSHIFT : 0) |
                                              ((message.modifiers & kModControl) ? FCONTROL : 0) |
                                              ((message.modifiers & kModAlt) ? FALT : 0));
    // The first matching entry wins, so order matters when two entries share a key. Character
    // entries do not look at Shift or Ctrl.
    for (const Accelerator& a : table) {
        bool match = false;
        if (a.flags & FVIRTKEY)
            match = key && a.key == message.wparam && (a.flags & (FSHIFT | FCONTROL | FALT)) == held;
        else
            match = character && a.key == message.wparam &&
                    ((a.flags & FALT) != 0) == (message.message == WM_SYSCHAR);
        if (match) {
            // The command runs before this returns, and its result is dropped: a match counts as
            // handled whatever the procedure answers.
            SendMessage(window, WM_COMMAND, a.command, 0);
            return true;
        }
    }
    return false;
}

}  // namespace qorse::platform
