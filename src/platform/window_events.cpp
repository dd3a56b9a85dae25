// SDL's events as the original platform's window messages. The translation keeps what the
// game's procedure can observe: the order of arrival, virtual-key codes, the system-key split
// for Alt, the characters a key types (handed to TranslateMessage with the key press), mouse
// positions in game pixels with the button state, the double-click rule, and focus, size and
// paint in the original's terms.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/window_keys.h"
#include "platform/window_queue.h"
#include "platform/window_sdl.h"
#include "platform/window_text.h"

namespace qorse::platform {

namespace {

// The last press that could still become the first half of a double click. The position is in
// window pixels as SDL reports it, not game pixels, and a default Click matches nothing because
// OnButton returns before comparing when the window is kNone.
struct Click {
    WindowHandle window = WindowHandle::kNone;
    uint8_t button = 0;
    uint32_t time = 0;
    int x = 0;
    int y = 0;
};

// The last mouse move passed to the queue, kept in its final form so that OnMotion can drop a move
// the game could not tell from it.
struct Move {
    WindowHandle window = WindowHandle::kNone;
    uintptr_t wparam = 0;
    intptr_t lparam = -1;
};

// sdl_modifiers holds SDL's raw KMOD bits from the latest key event or focus gain; buttons holds
// MK_ bits for the mouse buttons now down. Modifiers and MouseKeys turn these into what a message
// carries.
struct Input {
    uint16_t sdl_modifiers = 0;
    uintptr_t buttons = 0;
    Click last_click;
    Move last_move;
};

// The process has one keyboard, one mouse and one set of windows, as the platform has: this
// state is the process's, whatever games it runs.
Input g_input;

// Keyed by SDL window id. AddExtraWindow refuses zero and duplicates, so an id finds at most one
// entry.
std::vector<std::pair<uint32_t, ExtraWindow>> g_extra_windows;

// True when the event was an extra window's.
bool DeliverToExtraWindow(const SDL_Event& event) {
    const uint32_t id = EventWindowId(event);
    // Zero marks an event tied to no window; it goes on to the game's own handling.
    if (id == 0) return false;
    for (const auto& [extra_id, handlers] : g_extra_windows) {
        if (extra_id != id) continue;
        // Keys pressed there still count as held for the game's next mouse message.
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
            g_input.sdl_modifiers = event.key.keysym.mod;
        // A copy: the handler may remove its window, and with it this entry.
        const auto handler = handlers.event;
        // An extra window without an event handler still consumes its events. The function returns
        // straight after the call because the handler may have changed the vector this loop walks.
        if (handler) handler(event);
        return true;
    }
    return false;
}

// The KMOD_ masks cover the left and right keys together, so either Shift sets the one kModShift
// bit.
uint32_t Modifiers() {
    const uint16_t m = g_input.sdl_modifiers;
    return ((m & KMOD_SHIFT) ? kModShift : 0) | ((m & KMOD_CTRL) ? kModControl : 0) |
           ((m & KMOD_ALT) ? kModAlt : 0);
}

// The key state for a mouse message's wparam. Alt is left out because the MK_ flags have no bit
// for it.
uintptr_t MouseKeys() {
    const uint16_t m = g_input.sdl_modifiers;
    return g_input.buttons | ((m & KMOD_SHIFT) ? MK_SHIFT : 0) | ((m & KMOD_CTRL) ? MK_CONTROL : 0);
}

// Stamps the message with the clock and modifiers of this moment, not those of the SDL event, so a
// handler must update g_input before it calls this.
Message Make(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    Message m;
    m.window = window;
    m.message = message;
    m.wparam = wparam;
    m.lparam = lparam;
    m.time = TickCount();
    m.modifiers = Modifiers();
    return m;
}

// Packs a window position the way mouse messages carry it, with game x in the low 16 bits and y
// above them. Game point (100, 50) becomes 50 * 65536 + 100 = 3276900.
intptr_t GamePoint(WindowHandle window, int x, int y) {
    int gx = 0;
    int gy = 0;
    MapWindowToGame(GetGameViewport(window), x, y, &gx, &gy);
    return static_cast<intptr_t>(gx | (gy << 16));
}

// The characters the original's key translation made from keys that type no text.
uint8_t ControlCharacter(uint16_t vk, bool control, bool alt) {
    // Zero means the key makes no control character, as for Ctrl+Tab, and OnKey then leaves the
    // press open for text. Ctrl+C gives 'C' - 'A' + 1 = 67 - 65 + 1 = 3.
    switch (vk) {
        case VK_RETURN: return control ? 10 : 13;
        case VK_BACK: return control ? 127 : 8;
        case VK_TAB: return control ? 0 : 9;
        case VK_ESCAPE: return 27;
        default: break;
    }
    // Ctrl with Alt is how some layouts type their third level, not a control character.
    if (control && !alt && vk >= 'A' && vk <= 'Z') return static_cast<uint8_t>(vk - 'A' + 1);
    return 0;
}

// Turns one key event into one key message. A press either carries its control character from here
// or is queued open, so that the text event SDL sends after it can add its characters through
// OnText.
void OnKey(const SDL_KeyboardEvent& key, bool down) {
    // The event's modifier state already counts this key.
    g_input.sdl_modifiers = key.keysym.mod;
    // The modifiers are stored before this check, so they stay current even when the event belongs
    // to no game window.
    const WindowHandle window = detail::WindowOfEvent(key.windowID);
    if (window == WindowHandle::kNone) return;
    const uint16_t vk = VirtualKeyFor(key.keysym.sym, key.keysym.scancode, key.keysym.mod);
    if (vk == 0) return;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // Ctrl cancels the system-key reading: Alt+X is sent as WM_SYSKEYDOWN, but Ctrl+Alt+X as
    // WM_KEYDOWN. F10 is a system key whatever is held.
    const bool control = (key.keysym.mod & KMOD_CTRL) != 0;
    // Alt's own release no longer shows Alt held, yet ends a system-key sequence.
    const bool system = vk == VK_F10 || (!control && (alt || (vk == VK_MENU && !down)));

    // The low bits are the repeat count. Each auto-repeat is its own event and so its own message
    // with a count of 1, marked by kKeyWasDown.
    intptr_t lparam = 1;
    if (alt) lparam |= kKeyAltDown;
    if (!down) lparam |= kKeyWasDown | kKeyReleased;
    else if (key.repeat) lparam |= kKeyWasDown;

    // A release types nothing, so it is queued closed. Once it is the last entry, text can no
    // longer join the press before it.
    if (!down) {
        queue::Push(Make(window, system ? WM_SYSKEYUP : WM_KEYUP, vk, lparam));
        return;
    }
    Message m = Make(window, system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lparam);
    // Pushed closed with its character already inside, so later text cannot be added to this
    // press.
    if (const uint8_t c = ControlCharacter(vk, control, alt)) {
        m.chars[0] = c;
        m.char_count = 1;
        queue::Push(m);
    } else {
        queue::PushKeyPress(m);
    }
}

// Converts the text to code page 1252, the one-byte characters the messages carry, and prefers to
// hand it to the key press that typed it. Only when the queue refuses does it send character
// messages.
void OnText(const SDL_TextInputEvent& text) {
    const WindowHandle window = detail::WindowOfEvent(text.windowID);
    if (window == WindowHandle::kNone) return;
    std::string bytes;
    for (char c : Utf8ToCp1252(text.text)) {
        const auto u = static_cast<uint8_t>(c);
        // Control codes come from ControlCharacter and would arrive twice if let through here. The
        // unsigned copy matters: an accented letter such as 0xE9 is 233 and stays, while as a
        // signed char it would be negative and be dropped.
        if (u >= 0x20 && u != 0x7F) bytes.push_back(c);
    }
    if (bytes.empty()) return;
    // The bytes are attached all together or not at all, so a refusal cannot split the text
    // between a key press and character messages.
    if (queue::AttachChars(window, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        return;
    // Text without a key press of its own (an input method, a long composition).
    const uint16_t m = g_input.sdl_modifiers;
    // The same split as OnKey: Alt without Ctrl makes system characters.
    const bool system = (m & KMOD_ALT) && !(m & KMOD_CTRL);
    for (char c : bytes)
        queue::Push(Make(window, system ? WM_SYSCHAR : WM_CHAR, static_cast<uint8_t>(c), 1));
}

void OnMotion(const SDL_MouseMotionEvent& motion) {
    const WindowHandle window = detail::WindowOfEvent(motion.windowID);
    if (window == WindowHandle::kNone) return;
    const intptr_t lparam = GamePoint(window, motion.x, motion.y);
    const uintptr_t wparam = MouseKeys();
    // A scaled window moves many window pixels within one game pixel.
    const Move& last = g_input.last_move;
    // wparam is compared too, so a change of button, Shift or Ctrl is still reported when the
    // pointer stays on the same game pixel.
    if (last.window == window && last.lparam == lparam && last.wparam == wparam) return;
    g_input.last_move = {window, wparam, lparam};
    queue::PushMouseMove(Make(window, WM_MOUSEMOVE, wparam, lparam));
}

// Turns a press or release into the platform's button messages and decides here, not from SDL's
// click count, whether a press is the second of a double click.
void OnButton(const SDL_MouseButtonEvent& button, bool down) {
    uintptr_t bit = 0;
    uint32_t down_message = 0;
    switch (button.button) {
        case SDL_BUTTON_LEFT: bit = MK_LBUTTON; down_message = WM_LBUTTONDOWN; break;
        case SDL_BUTTON_RIGHT: bit = MK_RBUTTON; down_message = WM_RBUTTONDOWN; break;
        case SDL_BUTTON_MIDDLE: bit = MK_MBUTTON; break;
        default: return;
    }
    // The held bit changes before the window is checked, so a release that maps to no game window
    // still clears it and later moves do not report a stuck button.
    if (down)
        g_input.buttons |= bit;
    else
        g_input.buttons &= ~bit;
    const WindowHandle window = detail::WindowOfEvent(button.windowID);
    // The game never knew the middle button beyond its state bit.
    if (window == WindowHandle::kNone || down_message == 0) return;
    const intptr_t lparam = GamePoint(window, button.x, button.y);

    uint32_t message = down_message + 1;  // the button's UP
    if (down) {
        // The age of the last click is an unsigned difference, so it survives the 32-bit tick
        // wrapping: now = 5 and last.time = 0xFFFFFFFB give 10 ms.
        const uint32_t now = TickCount();
        const Click& last = g_input.last_click;
        const detail::WindowRecord* r = detail::FindWindow(window);
        // Only a window whose class has CS_DBLCLKS gets double clicks; for others, and when no
        // record is found, each press is a plain one.
        const bool double_click = r && (r->class_style & CS_DBLCLKS) && last.window == window &&
                                  last.button == button.button &&
                                  now - last.time < kDoubleClickMs &&
                                  std::abs(button.x - last.x) <= kDoubleClickSlop &&
                                  std::abs(button.y - last.y) <= kDoubleClickSlop;
        if (double_click) {
            // The platform numbers each button's messages DOWN, UP, DBLCLK in a row: 0x201 + 2 =
            // 0x203 for the left button.
            message = down_message + 2;
            // A third press starts a new pair.
            g_input.last_click = Click{};
        } else {
            message = down_message;
            g_input.last_click = {window, button.button, now, button.x, button.y};
        }
    }
    // MouseKeys runs after the held bit changed, so a press includes its own button in wparam and
    // a release does not.
    queue::Push(Make(window, message, MouseKeys(), lparam));
}

// Brings the window's record up to date and queues the messages that tell the game. Events for
// windows without a record are ignored.
void OnWindowEvent(const SDL_WindowEvent& event) {
    const WindowHandle window = detail::WindowOfEvent(event.windowID);
    detail::WindowRecord* r = detail::FindWindow(window);
    if (!r) return;
    // Width in the low word, height in the high word: 640 by 480 gives 480 * 65536 + 640 =
    // 31457920. This is the size before the event, so the size-change case packs its own value.
    const intptr_t size = static_cast<intptr_t>((r->width & 0xFFFF) | ((r->height & 0xFFFF) << 16));
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: queue::Push(Make(window, WM_CLOSE, 0, 0)); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            const WindowHandle previous = detail::FocusWindow();
            // A gain for the window that already has focus sends nothing, so the game sees no
            // second activation.
            if (previous == window) break;
            detail::SetFocusWindow(window);
            // Keys changed while another program had them.
            if (!IsHeadless()) g_input.sdl_modifiers = static_cast<uint16_t>(SDL_GetModState());
            // With no previous focus window the whole program becomes active, and each window is
            // told. Otherwise focus only moves between the program's own windows, and the old one
            // gets WM_KILLFOCUS before the new one gets WM_SETFOCUS.
            if (previous == WindowHandle::kNone) {
                detail::ForEachWindow([](WindowHandle w, const detail::WindowRecord&) {
                    queue::Push(Make(w, WM_ACTIVATEAPP, 1, 0));
                });
            } else {
                queue::Push(Make(previous, WM_KILLFOCUS, ToParam(window), 0));
            }
            queue::Push(Make(window, WM_SETFOCUS, ToParam(previous), 0));
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // When another game window's gain was handled first, the focus already names that
            // window, and this late loss must not deactivate the program.
            if (detail::FocusWindow() != window) break;
            detail::SetFocusWindow(WindowHandle::kNone);
            detail::ForEachWindow([](WindowHandle w, const detail::WindowRecord&) {
                queue::Push(Make(w, WM_ACTIVATEAPP, 0, 0));
            });
            queue::Push(Make(window, WM_KILLFOCUS, 0, 0));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // The maximized flag is left alone here, so it still holds while the window is
            // minimized.
            if (r->minimized) break;
            r->minimized = true;
            queue::Push(Make(window, WM_SIZE, SIZE_MINIMIZED, 0));
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            r->minimized = false;
            r->maximized = true;
            r->needs_paint = true;
            queue::Push(Make(window, WM_SIZE, SIZE_MAXIMIZED, size));
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // Passes only if the window was minimized or maximized; otherwise nothing changed for
            // the game.
            if (!r->minimized && !r->maximized) break;
            r->minimized = false;
            r->maximized = false;
            r->needs_paint = true;
            queue::Push(Make(window, WM_SIZE, SIZE_RESTORED, size));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (event.data1 <= 0 || event.data2 <= 0) break;
            // A size equal to the record brings no news, so it causes neither a repaint nor a
            // WM_SIZE.
            if (event.data1 == r->width && event.data2 == r->height) break;
            r->width = event.data1;
            r->height = event.data2;
            // The viewport is derived from the size, so the two must change together.
            r->viewport = ComputeGameViewport(r->width, r->height);
            r->needs_paint = true;
            // While minimized, the new size is only recorded; the later restore or maximize event
            // reports it.
            if (!r->minimized) {
                const intptr_t resized =
                    static_cast<intptr_t>((r->width & 0xFFFF) | ((r->height & 0xFFFF) << 16));
                queue::Push(Make(window, WM_SIZE, r->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                                 resized));
            }
            break;
        // Painting is requested by a flag, not a queued message, so several exposures before a
        // paint count as one.
        case SDL_WINDOWEVENT_EXPOSED: r->needs_paint = true; break;
        case SDL_WINDOWEVENT_SHOWN: r->visible = true; break;
        case SDL_WINDOWEVENT_HIDDEN: r->visible = false; break;
        default: break;
    }
}

}  // namespace

// Entry point for one SDL event, which may yield no message, one or several. Extra windows are
// asked first, so their input never reaches the game's queue. The state used here has no lock, so
// calls must not overlap on different threads.
void InjectEvent(const SDL_Event& event) {
    if (DeliverToExtraWindow(event)) return;
    switch (event.type) {
        case SDL_KEYDOWN: OnKey(event.key, true); break;
        case SDL_KEYUP: OnKey(event.key, false); break;
        case SDL_TEXTINPUT: OnText(event.text); break;
        case SDL_MOUSEMOTION: OnMotion(event.motion); break;
        case SDL_MOUSEBUTTONDOWN: OnButton(event.button, true); break;
        case SDL_MOUSEBUTTONUP: OnButton(event.button, false); break;
        case SDL_WINDOWEVENT: OnWindowEvent(event.window); break;
        // Other types, such as the mouse wheel, produce no game message; an extra window can still
        // receive them.
        default: break;
    }
}

// False means the id was zero or already registered, and the existing entry is left as it was.
bool AddExtraWindow(uint32_t sdl_window_id, ExtraWindow handlers) {
    if (sdl_window_id == 0) return false;
    for (const auto& entry : g_extra_windows) {
        if (entry.first == sdl_window_id) return false;
    }
    g_extra_windows.emplace_back(sdl_window_id, std::move(handlers));
    detail::NoteDisplayOf(SDL_GetWindowFromID(sdl_window_id));
    return true;
}

// Does nothing for an unknown id, and does not call the lost handler.
void RemoveExtraWindow(uint32_t sdl_window_id) {
    std::erase_if(g_extra_windows, [sdl_window_id](const auto& entry) {
        return entry.first == sdl_window_id;
    });
}

// Each SDL event type keeps its window id in its own union member, so the type must choose which
// one to read. Types not listed give 0.
uint32_t EventWindowId(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_TEXTEDITING: return event.edit.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE: return event.drop.windowID;
        default: return 0;
    }
}

namespace detail {

// Forgets held keys and buttons, the pending click and the last move together. Extra windows stay
// registered.
void ResetInput() { g_input = Input{}; }

// The list is emptied before any handler runs, so a lost handler may add or remove extra windows
// without disturbing this loop.
void LoseExtraWindows() {
    auto lost = std::move(g_extra_windows);
    g_extra_windows.clear();
    for (auto& entry : lost) {
        if (entry.second.lost) entry.second.lost();
    }
}

// Without this, a new window given the same handle value could have its first press taken as a
// double click or its first move dropped as a repeat.
void ForgetWindowInput(WindowHandle window) {
    if (g_input.last_click.window == window) g_input.last_click = Click{};
    if (g_input.last_move.window == window) g_input.last_move = Move{};
}

}  // namespace detail
}  // namespace qorse::platform
