// The window system headless: input is played as SDL events through the pump's own
// translation, and the messages are read back through the window procedure.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/quit.h"
#include "platform/window.h"
#include "platform/window_keys.h"
#include "platform/window_message_box.h"
#include "platform/window_sdl.h"
#include "platform/window_text.h"

namespace qorse::platform {
namespace {

// Tests the window layer without a screen. Most tests build SDL events by hand, pass them to
// InjectEvent, drain the queue with Pump and compare what Record stored in g_seen. Fixture tests
// start with one registered class and one visible window, on a clock that a test moves itself.
// g_seen and the two flags beside it are shared between tests, so they are reset before a
// comparison that must not see earlier traffic. The tests of the key map, viewport, message box
// buttons and text conversion call their tables and functions directly and need no window.
struct Seen {
    WindowHandle window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    bool operator==(const Seen&) const = default;
};

// GoogleTest prints a failed comparison through this. std::hex stays set on a stream, so std::dec
// at the end keeps later numbers, such as the next window handle, decimal.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{window " << static_cast<uintptr_t>(s.window) << ", 0x" << std::hex << s.message
              << ", 0x" << s.wparam << ", 0x" << s.lparam << std::dec << "}";
}

// Holds messages in the order the procedure got them. WM_QUIT belongs to no window and never
// reaches Record, so Pump adds it here itself.
std::vector<Seen> g_seen;
// Off by default, because a new visible window asks for a paint and that message would turn up in
// lists that are about something else.
bool g_keep_paint = false;
// Off by default, so that destroying a window leaves no WM_QUIT in the expected lists.
bool g_quit_on_destroy = false;

// Behaves as the game's procedure does where it matters here: everything is recorded and
// left to DefWindowProc, and WM_DESTROY posts the quit message.
intptr_t Record(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Recording comes before DefWindowProc, which may call back into this procedure. That keeps a
    // cause ahead of its effect: WM_CLOSE is listed before the WM_DESTROY it leads to.
    if (message != WM_PAINT || g_keep_paint) g_seen.push_back({window, message, wparam, lparam});
    if (message == WM_DESTROY && g_quit_on_destroy) PostQuitMessage(0);
    // For WM_PAINT this call is what validates the window. Without it the paint would be handed
    // out again and again, and the loop in Pump would not end.
    return DefWindowProc(window, message, wparam, lparam);
}

// The part of a message that matters to tests which do not care about the window or lparam.
struct Pair {
    uint32_t message;
    uintptr_t wparam;
    bool operator==(const Pair&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pair& p) {
    return os << "{0x" << std::hex << p.message << ", 0x" << p.wparam << std::dec << "}";
}

std::vector<Pair> Pairs(const std::vector<Seen>& seen) {
    std::vector<Pair> out;
    for (const Seen& s : seen) out.push_back({s.message, s.wparam});
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture test. The last argument overwrites a driver already set
    // in the environment, so a desktop session does not get real windows.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        // Clears what an earlier test may have left. A class still registered under the same name
        // would make RegisterClass below fail.
        ShutdownWindowSystem();
        UseTestClock(true);
        SetTestTime(10000);
        g_seen.clear();
        g_keep_paint = false;
        g_quit_on_destroy = false;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // real display or a missing window.
        ASSERT_TRUE(IsHeadless());
        ASSERT_TRUE(RegisterClass({"VXCLASS", CS_DBLCLKS, &Record}));
        window_ = CreateWindow("VXCLASS", "Crown of Ashes", WS_POPUP | WS_VISIBLE | WS_SYSMENU,
                               0, 0, kGameWidth, kGameHeight);
        ASSERT_NE(window_, WindowHandle::kNone);
    }

    void TearDown() override {
        ShutdownWindowSystem();
        UseTestClock(false);
    }

    // The frame loop's pump: accelerators first, then translation and dispatch. Returns
    // the messages that reached a procedure meanwhile and forgets them.
    std::vector<Seen> Pump(std::span<const Accelerator> accelerators = {}) {
        Message m;
        while (PeekMessage(&m, PM_REMOVE)) {
            // A frame loop would stop here. This one notes the quit and goes on, so that a test
            // can also see what was queued behind it.
            if (m.message == WM_QUIT) {
                g_seen.push_back({m.window, m.message, m.wparam, m.lparam});
                continue;
            }
            // A press the table takes goes no further: it is neither translated nor dispatched.
            // The target is window_, whichever window the message was for.
            if (TranslateAccelerator(window_, accelerators, m)) continue;
            TranslateMessage(m);
            DispatchMessage(m);
        }
        // The swap leaves g_seen empty for the next call. Nothing empties it on entry, so messages
        // sent straight to the procedure before the pump are returned as well.
        std::vector<Seen> out;
        out.swap(g_seen);
        return out;
    }

    // Num Lock counts as on unless a test says otherwise, since keypad keys give other virtual
    // keys without it. Modifiers are not tracked here: a test that holds Shift or Ctrl must pass
    // it in mod for each event.
    SDL_Event Key(bool down, SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = KMOD_NUM,
                  bool repeat = false) const {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = EventWindowIdOf(window_);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return e;
    }

    // SDL reports typed text apart from the key press, so a test that wants a character injects
    // this after Key. Text longer than the event's fixed array is cut to fit.
    SDL_Event Text(const char* utf8) const {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = EventWindowIdOf(window_);
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        return e;
    }

    // The point is in window coordinates. It equals the game point only while the window is
    // 640x480, as the fixture creates it.
    SDL_Event Button(bool down, uint8_t button, int x, int y) const {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = EventWindowIdOf(window_);
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }

    // The event's own button state stays 0, so the MK_ flags expected in a move have to come from
    // the button events injected before it.
    SDL_Event Motion(int x, int y) const {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = EventWindowIdOf(window_);
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }

    // data1 and data2 carry the new width and height for a size change; the other events used here
    // leave them 0.
    SDL_Event WindowEvent(uint8_t event, int data1 = 0, int data2 = 0) const {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = EventWindowIdOf(window_);
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }

    // The event builders read this when they are called, so a test that assigns another window
    // aims its later events at that one.
    WindowHandle window_ = WindowHandle::kNone;
};

// Packs a point as mouse messages carry it, x in the low 16 bits and y above: Point(100, 120) is
// 100 + 120 * 65536 = 7864420. Nothing is masked, so a negative x would spill into y.
constexpr intptr_t Point(int x, int y) { return x | (y << 16); }

TEST(WindowMessages, KeepTheOriginalNumbers) {
    const std::pair<uint32_t, uint32_t> table[] = {
        {WM_DESTROY, 0x0002},     {WM_SIZE, 0x0005},       {WM_SETFOCUS, 0x0007},
        {WM_KILLFOCUS, 0x0008},   {WM_PAINT, 0x000F},      {WM_CLOSE, 0x0010},
        {WM_QUIT, 0x0012},        {WM_ACTIVATEAPP, 0x001C}, {WM_KEYDOWN, 0x0100},
        {WM_KEYUP, 0x0101},       {WM_CHAR, 0x0102},       {WM_SYSKEYDOWN, 0x0104},
        {WM_COMMAND, 0x0111},     {WM_MOUSEMOVE, 0x0200},  {WM_LBUTTONDOWN, 0x0201},
        {WM_LBUTTONUP, 0x0202},   {WM_LBUTTONDBLCLK, 0x0203}, {WM_RBUTTONDOWN, 0x0204},
        {WM_RBUTTONUP, 0x0205},   {WM_RBUTTONDBLCLK, 0x0206},
    };
    // The right-hand numbers are written out as literals, so a constant changed in the header
    // fails here.
    for (const auto& [ours, original] : table) EXPECT_EQ(ours, original);
    EXPECT_EQ(MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL, 0x0Fu);
    EXPECT_EQ(CS_DBLCLKS, 0x0008u);
    // 0x80000000, 0x10000000 and 0x00080000 put together.
    EXPECT_EQ(WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0x90080000u);
}

TEST(KeyMap, TableHasEveryKeyOnce) {
    EXPECT_EQ(std::size(kKeyMap), 103u);
    EXPECT_EQ(std::size(kKeypadWithoutNumLock), 11u);
    for (size_t i = 0; i < std::size(kKeyMap); ++i) {
        EXPECT_NE(kKeyMap[i].vk, 0) << i;
        // Starting at i + 1 compares each pair once. Only scancodes must differ; virtual keys may
        // repeat, as keypad Enter shares VK_RETURN with the main Enter key.
        for (size_t j = i + 1; j < std::size(kKeyMap); ++j)
            EXPECT_NE(kKeyMap[i].scancode, kKeyMap[j].scancode) << i << " " << j;
    }
    // Returns 0 for a scancode that is not in the table, which cannot be mistaken for an entry
    // because the loop above requires a nonzero vk in each.
    auto vk_of = [](SDL_Scancode s) {
        for (const KeyMapEntry& e : kKeyMap)
            if (e.scancode == s) return e.vk;
        return uint16_t{0};
    };
    EXPECT_EQ(vk_of(SDL_SCANCODE_Q), 0x51);
    EXPECT_EQ(vk_of(SDL_SCANCODE_0), 0x30);
    EXPECT_EQ(vk_of(SDL_SCANCODE_KP_9), 0x69);
    EXPECT_EQ(vk_of(SDL_SCANCODE_KP_ENTER), VK_RETURN);
    EXPECT_EQ(vk_of(SDL_SCANCODE_F12), 0x7B);
    EXPECT_EQ(vk_of(SDL_SCANCODE_GRAVE), 0xC0);
    EXPECT_EQ(vk_of(SDL_SCANCODE_APOSTROPHE), 0xDE);
    EXPECT_EQ(vk_of(SDL_SCANCODE_RALT), VK_MENU);
}

TEST(KeyMap, LettersFollowTheLayoutAndTheRestThePosition) {
    struct Case {
        const char* what;
        SDL_Keycode key;
        SDL_Scancode scancode;
        uint16_t mod;
        uint16_t vk;
    };
    // The key symbol decides for letters and for punctuation that has a virtual key, so SDLK_a at
    // the position of Q gives 'A'. The number row and the keypad go by scancode, whatever they
    // type. A symbol with no virtual key of its own, such as 0xF6, falls back to its position, and
    // a key unknown both ways gives 0.
    const Case cases[] = {
        {"a typed where US has q", SDLK_a, SDL_SCANCODE_Q, KMOD_NUM, 'A'},
        {"the number row is digits on every layout", SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_NUM, '1'},
        {"keypad digit", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, 0x67},
        {"keypad 7 without Num Lock", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, VK_HOME},
        {"keypad 5 without Num Lock", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, VK_CLEAR},
        {"keypad point without Num Lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE,
         VK_DELETE},
        {"keypad minus whatever it types", SDLK_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NUM,
         VK_SUBTRACT},
        {"a comma where US has m", SDLK_COMMA, SDL_SCANCODE_M, KMOD_NUM, VK_OEM_COMMA},
        {"a letter no US key types, at the US semicolon", 0xF6, SDL_SCANCODE_SEMICOLON, KMOD_NUM,
         VK_OEM_1},
        {"right control", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_NUM, VK_CONTROL},
        {"a key the game never knew", SDLK_F13, SDL_SCANCODE_F13, KMOD_NUM, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFor(c.key, c.scancode, c.mod), c.vk) << c.what;
}

TEST_F(WindowTest, KeysGiveKeyMessagesAndTheirCharacters) {
    struct Case {
        const char* what;
        SDL_Keycode key;
        SDL_Scancode scancode;
        uint16_t mod;
        const char* text;  // what SDL types, null for nothing
        std::vector<Pair> expected;
    };
    // Control characters must come without any SDL text: Ctrl+C gives 3, which is 'C' (0x43) less
    // 0x40. Characters arrive in code page 1252, so the three UTF-8 bytes of the euro sign become
    // the single 0x80. Left Alt alone makes a system key, but right Alt with Ctrl, which is how
    // AltGr shows up, stays an ordinary one.
    const Case cases[] = {
        {"a", SDLK_a, SDL_SCANCODE_A, KMOD_NUM, "a",
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NUM, nullptr,
         {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}}},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NUM, nullptr,
         {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}, {WM_KEYUP, VK_BACK}}},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NUM, nullptr,
         {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_KEYUP, VK_TAB}}},
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NUM, nullptr,
         {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}, {WM_KEYUP, VK_ESCAPE}}},
        {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, nullptr,
         {{WM_KEYDOWN, 'C'}, {WM_CHAR, 3}, {WM_KEYUP, 'C'}}},
        {"e acute in code page 1252", 0xE9, SDL_SCANCODE_2, KMOD_NUM, "\xC3\xA9",
         {{WM_KEYDOWN, '2'}, {WM_CHAR, 0xE9}, {WM_KEYUP, '2'}}},
        {"euro sign", SDLK_e, SDL_SCANCODE_E, KMOD_RALT | KMOD_LCTRL, "\xE2\x82\xAC",
         {{WM_KEYDOWN, 'E'}, {WM_CHAR, 0x80}, {WM_KEYUP, 'E'}}},
        {"Alt+X is a system key", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, "x",
         {{WM_SYSKEYDOWN, 'X'}, {WM_SYSCHAR, 'x'}, {WM_SYSKEYUP, 'X'}}},
        {"F10 is a system key", SDLK_F10, SDL_SCANCODE_F10, KMOD_NUM, nullptr,
         {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}},
        {"an arrow types nothing", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NUM, nullptr,
         {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}},
    };
    for (const Case& c : cases) {
        InjectEvent(Key(true, c.key, c.scancode, c.mod));
        if (c.text) InjectEvent(Text(c.text));
        InjectEvent(Key(false, c.key, c.scancode, c.mod));
        // The pump empties both the queue and g_seen, so each case starts clean.
        EXPECT_EQ(Pairs(Pump()), c.expected) << c.what;
    }
}

TEST_F(WindowTest, KeyParametersTellRepeatAndRelease) {
    InjectEvent(Key(true, SDLK_a, SDL_SCANCODE_A));
    InjectEvent(Key(true, SDLK_a, SDL_SCANCODE_A, KMOD_NUM, true));
    InjectEvent(Key(false, SDLK_a, SDL_SCANCODE_A));
    const auto seen = Pump();
    // No text is injected, so the three key events give three messages and no WM_CHAR. The
    // assertion is fatal because the lines below index the list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].lparam, 1);
    EXPECT_EQ(seen[1].lparam, 1 | kKeyWasDown);
    // The low 1 is the repeat count. A release also says that the key was down before, so it
    // carries both flags.
    EXPECT_EQ(seen[2].lparam, 1 | kKeyWasDown | kKeyReleased);
}

TEST_F(WindowTest, TextWithoutAKeyPressArrivesAsCharacters) {
    InjectEvent(Text("ok"));
    // One SDL text event becomes one WM_CHAR for each character, with no key message made up for
    // it.
    EXPECT_EQ(Pairs(Pump()), (std::vector<Pair>{{WM_CHAR, 'o'}, {WM_CHAR, 'k'}}));
}

// This test does not use the fixture, so it sets the driver, clears old state and shuts down by
// itself.
TEST(Accelerators, MatchKeyAndExactModifiers) {
    ShutdownWindowSystem();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(RegisterClass({"ACCELTEST", 0, &Record}));
    const WindowHandle w = CreateWindow("ACCELTEST", "", WS_POPUP, 0, 0, 640, 480);
    // The first two entries share a key, so the modifiers must match exactly: if Ctrl alone were
    // enough, Ctrl+Shift+1 would stop at command 1000. The entry without FVIRTKEY is compared with
    // characters, so it answers WM_CHAR 'h' and not WM_KEYDOWN 'H'.
    const Accelerator table[] = {
        {FVIRTKEY | FCONTROL, '1', 1000},
        {FVIRTKEY | FCONTROL | FSHIFT, '1', 2000},
        {FVIRTKEY | FALT, VK_F1, 3000},
        {0, 'h', 4000},
    };
    struct Case {
        uint32_t message;
        uintptr_t wparam;
        uint32_t modifiers;
        int command;  // -1: not translated
    };
    const Case cases[] = {
        {WM_KEYDOWN, '1', kModControl, 1000},
        {WM_KEYDOWN, '1', kModControl | kModShift, 2000},
        {WM_KEYDOWN, '1', 0, -1},
        {WM_KEYDOWN, '1', kModControl | kModAlt, -1},
        {WM_KEYUP, '1', kModControl, -1},
        {WM_SYSKEYDOWN, VK_F1, kModAlt, 3000},
        {WM_KEYDOWN, VK_F1, 0, -1},
        {WM_CHAR, 'h', 0, 4000},
        {WM_KEYDOWN, 'H', 0, -1},
        {WM_SYSCHAR, 'h', kModAlt, -1},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        Message m;
        m.window = w;
        m.message = c.message;
        m.wparam = c.wparam;
        m.modifiers = c.modifiers;
        const bool translated = TranslateAccelerator(w, table, m);
        EXPECT_EQ(translated, c.command >= 0) << std::hex << c.message << " " << c.wparam;
        if (c.command >= 0) {
            // No pump runs in this test, so the command must have been sent to the procedure
            // inside TranslateAccelerator and not posted.
            EXPECT_EQ(g_seen, (std::vector<Seen>{{w, WM_COMMAND, uintptr_t(c.command), 0}}));
        } else {
            EXPECT_TRUE(g_seen.empty());
        }
    }
    ShutdownWindowSystem();
}

TEST_F(WindowTest, AnAcceleratorKeyTypesNoCharacter) {
    const Accelerator table[] = {{FVIRTKEY | FCONTROL, '1', 1000}};
    InjectEvent(Key(true, SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL));
    InjectEvent(Text("1"));
    InjectEvent(Key(false, SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL));
    InjectEvent(Key(true, SDLK_1, SDL_SCANCODE_1));
    InjectEvent(Text("1"));
    // Only the press is swallowed, together with its text; the release still arrives. The second
    // press, without Ctrl, types its character, so the suppression must not last beyond the first
    // one.
    EXPECT_EQ(Pairs(Pump(table)), (std::vector<Pair>{{WM_COMMAND, 1000},
                                                     {WM_KEYUP, '1'},
                                                     {WM_KEYDOWN, '1'},
                                                     {WM_CHAR, '1'}}));
}

TEST_F(WindowTest, SecondPressSoonAndCloseIsADoubleClick) {
    struct Press {
        uint8_t button;
        int x;
        int y;
        uint32_t time;
    };
    struct Case {
        const char* what;
        uint32_t class_style;
        std::vector<Press> presses;
        std::vector<uint32_t> expected;
    };
    const uint8_t L = SDL_BUTTON_LEFT;
    const uint8_t R = SDL_BUTTON_RIGHT;
    // The cases sit on both sides of each limit: 499 ms after the first press still counts and 500
    // does not; 2 pixels away on either axis still counts and 3 does not.
    const Case cases[] = {
        {"same spot soon", CS_DBLCLKS, {{L, 100, 100, 0}, {L, 100, 100, 100}},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"just inside the time", CS_DBLCLKS, {{L, 100, 100, 0}, {L, 100, 100, 499}},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"too late", CS_DBLCLKS, {{L, 100, 100, 0}, {L, 100, 100, 500}},
         {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {"within the box", CS_DBLCLKS, {{L, 100, 100, 0}, {L, 102, 98, 100}},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"outside the box", CS_DBLCLKS, {{L, 100, 100, 0}, {L, 103, 100, 100}},
         {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
        {"right button", CS_DBLCLKS, {{R, 5, 5, 0}, {R, 5, 5, 100}},
         {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}},
        {"other button", CS_DBLCLKS, {{L, 5, 5, 0}, {R, 5, 5, 100}},
         {WM_LBUTTONDOWN, WM_RBUTTONDOWN}},
        {"a third press starts anew", CS_DBLCLKS,
         {{L, 5, 5, 0}, {L, 5, 5, 100}, {L, 5, 5, 200}, {L, 5, 5, 300}},
         {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}},
        {"class without CS_DBLCLKS", 0, {{L, 5, 5, 0}, {L, 5, 5, 100}},
         {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The style belongs to the class and a class name can be registered only once, so each
        // case gets its own: DBL0, DBL1 and so on.
        const std::string name = "DBL" + std::to_string(n++);
        ASSERT_TRUE(RegisterClass({name, c.class_style, &Record}));
        window_ = CreateWindow(name, "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480);
        std::vector<uint32_t> downs;
        // Starts 10 seconds after the last press of the case before, far beyond the 500 ms limit,
        // so presses of two cases cannot pair up.
        uint32_t start = TickCount() + 10000;
        for (const Press& p : c.presses) {
            // The pump runs only after the last press, so a press must take its time when it is
            // injected. Were the clock read during the pump, all presses of a case would seem
            // simultaneous.
            SetTestTime(start + p.time);
            InjectEvent(Button(true, p.button, p.x, p.y));
            InjectEvent(Button(false, p.button, p.x, p.y));
        }
        for (const Seen& s : Pump()) {
            if (s.message != WM_LBUTTONUP && s.message != WM_RBUTTONUP) downs.push_back(s.message);
        }
        EXPECT_EQ(downs, c.expected) << c.what;
        DestroyWindow(window_);
        // DestroyWindow has just recorded a WM_DESTROY, which would otherwise be counted among the
        // next case's presses.
        g_seen.clear();
    }
}

TEST_F(WindowTest, MouseMessagesCarryGamePointAndButtonState) {
    InjectEvent(Key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NUM | KMOD_LSHIFT));
    InjectEvent(Button(true, SDL_BUTTON_LEFT, 100, 120));
    InjectEvent(Motion(101, 120));
    InjectEvent(Button(true, SDL_BUTTON_RIGHT, 101, 120));
    InjectEvent(Button(false, SDL_BUTTON_LEFT, 101, 120));
    InjectEvent(Key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NUM));
    InjectEvent(Button(false, SDL_BUTTON_RIGHT, 639, 479));
    // The flags describe the state after the event: a press includes its own button and a release
    // no longer does. Shift comes from the key events and is gone by the last message. The final
    // release at a new point brings no extra WM_MOUSEMOVE.
    const std::vector<Seen> expected = {
        {window_, WM_KEYDOWN, VK_SHIFT, 1},
        {window_, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Point(100, 120)},
        {window_, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, Point(101, 120)},
        {window_, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_SHIFT, Point(101, 120)},
        {window_, WM_LBUTTONUP, MK_RBUTTON | MK_SHIFT, Point(101, 120)},
        {window_, WM_KEYUP, VK_SHIFT, 1 | kKeyWasDown | kKeyReleased},
        {window_, WM_RBUTTONUP, 0, Point(639, 479)},
    };
    EXPECT_EQ(Pump(), expected);
}

TEST_F(WindowTest, MovesBetweenPumpsFoldIntoTheLastOne) {
    InjectEvent(Motion(10, 10));
    InjectEvent(Motion(20, 20));
    InjectEvent(Motion(30, 40));
    InjectEvent(Button(true, SDL_BUTTON_LEFT, 30, 40));
    InjectEvent(Motion(30, 40));  // no move at all
    InjectEvent(Motion(31, 40));
    // Folding stops at the button press, so the move to (30, 40) stays ahead of the click and the
    // later move stays behind it.
    EXPECT_EQ(Pump(), (std::vector<Seen>{{window_, WM_MOUSEMOVE, 0, Point(30, 40)},
                                         {window_, WM_LBUTTONDOWN, MK_LBUTTON, Point(30, 40)},
                                         {window_, WM_MOUSEMOVE, MK_LBUTTON, Point(31, 40)}}));
}

TEST(GameViewport, LargestCentredFourByThree) {
    struct Case {
        int w, h;
        GameViewport v;
    };
    // For 1000x480 the height limits: 480 * 4 / 3 = 640 wide, with (1000 - 640) / 2 = 180 left
    // over on each side. For 640x800 the width limits and (800 - 480) / 2 = 160 is left above and
    // below. An empty window gets the game's own size, so scaling by the result never divides by
    // zero.
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1000, 480, {180, 0, 640, 480}},
        {640, 800, {0, 160, 640, 480}},
        {0, 0, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const GameViewport v = ComputeGameViewport(c.w, c.h);
        EXPECT_EQ(v.x, c.v.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.v.y) << c.w << "x" << c.h;
        EXPECT_EQ(v.width, c.v.width) << c.w << "x" << c.h;
        EXPECT_EQ(v.height, c.v.height) << c.w << "x" << c.h;
    }
}

TEST_F(WindowTest, PointsFollowTheWindowsScaling) {
    struct Case {
        int w, h;
        int x, y;
        int gx, gy;
    };
    // At 1280x960 the scale is 2 and fractions are dropped, so (2, 3) becomes (1, 1). At 1000x480
    // the picture starts at x = 180: 100 would give -80 and is held at 0, while 900 would give 720
    // and is held at 639.
    const Case cases[] = {
        {1280, 960, 1279, 959, 639, 479},
        {1280, 960, 2, 3, 1, 1},
        {1000, 480, 180, 10, 0, 10},
        {1000, 480, 100, 20, 0, 20},    // on the border left of the picture
        {1000, 480, 900, 500, 639, 479},  // beyond its corner
    };
    for (const Case& c : cases) {
        InjectEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, c.w, c.h));
        InjectEvent(Motion(c.x, c.y));
        std::vector<Seen> seen = Pump();
        ASSERT_FALSE(seen.empty());
        // The size change may bring messages of its own, so only the last one, the move, is
        // checked.
        EXPECT_EQ(seen.back().message, WM_MOUSEMOVE);
        EXPECT_EQ(seen.back().lparam, Point(c.gx, c.gy)) << c.w << "x" << c.h << " " << c.x << ","
                                                         << c.y;
    }
}

TEST_F(WindowTest, PostedMessagesInputAndQuitKeepArrivalOrder) {
    ASSERT_TRUE(PostMessage(window_, 0x0400, 1, 0));
    InjectEvent(Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT));
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessage(window_, 0x0400, 2, 0));
    // Windows itself holds WM_QUIT back until the queue is empty. Here it keeps its place, and the
    // message posted after it comes out after it.
    EXPECT_EQ(Pump(), (std::vector<Seen>{{window_, 0x0400, 1, 0},
                                         {window_, WM_KEYDOWN, VK_LEFT, 1},
                                         {WindowHandle::kNone, WM_QUIT, 3, 0},
                                         {window_, 0x0400, 2, 0}}));
}

TEST_F(WindowTest, PostsFromAnotherThreadArriveInOrder) {
    std::thread poster([w = window_] {
        for (uintptr_t i = 0; i < 100; ++i) PostMessage(w, 0x0400, i, 0);
    });
    // Joining first means that all posts are queued before any is read, so the wait below needs no
    // time and g_seen is touched by this thread alone.
    poster.join();
    EXPECT_TRUE(WaitMessage(0));
    const auto seen = Pump();
    ASSERT_EQ(seen.size(), 100u);
    for (uintptr_t i = 0; i < 100; ++i) EXPECT_EQ(seen[i].wparam, i);
}

TEST_F(WindowTest, DestroyWindowSendsDestroyAtOnceAndDropsItsMessages) {
    ASSERT_TRUE(PostMessage(window_, 0x0400, 0, 0));
    ASSERT_TRUE(DestroyWindow(window_));
    // Read without a pump: WM_DESTROY reaches the procedure inside DestroyWindow. The message
    // posted before it is gone, as the empty queue below shows.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{window_, WM_DESTROY, 0, 0}}));
    g_seen.clear();
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_FALSE(DestroyWindow(window_));
    EXPECT_FALSE(PostMessage(window_, 0x0400, 0, 0));
    EXPECT_EQ(SendMessage(window_, 0x0400, 0, 0), 0);
    Message m;
    EXPECT_FALSE(PeekMessage(&m));
    // The slot is used again under a new name.
    const WindowHandle next = CreateWindow("VXCLASS", "", WS_POPUP, 0, 0, 640, 480);
    // A handle kept from the destroyed window must not reach the new one, even though both used
    // the same slot.
    EXPECT_NE(next, window_);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(WindowTest, CloseButtonDestroysThroughDefWindowProcThenQuits) {
    g_quit_on_destroy = true;
    InjectEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    // DefWindowProc answers WM_CLOSE by destroying the window, Record posts the quit from
    // WM_DESTROY, and the same pump then finds it. The quit names no window, so it is not dropped
    // with the destroyed one.
    EXPECT_EQ(Pump(), (std::vector<Seen>{{window_, WM_CLOSE, 0, 0},
                                         {window_, WM_DESTROY, 0, 0},
                                         {WindowHandle::kNone, WM_QUIT, 0, 0}}));
    EXPECT_FALSE(IsWindow(window_));
}

TEST_F(WindowTest, AltF4PostsClose) {
    InjectEvent(Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
    // DefWindowProc turns the system key into WM_CLOSE, which then destroys the window.
    // g_quit_on_destroy is off, so no WM_QUIT follows.
    EXPECT_EQ(Pairs(Pump()), (std::vector<Pair>{{WM_SYSKEYDOWN, VK_F4}, {WM_CLOSE, 0},
                                                {WM_DESTROY, 0}}));
}

TEST_F(WindowTest, FocusAndSizeEventsBecomeTheirMessages) {
    // Headless, a window that appears has the focus.
    EXPECT_EQ(GetForegroundWindow(), window_);
    const intptr_t size = Point(640, 480);
    InjectEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // The foreground window changes when the event is injected, before any message about it has
    // been pumped.
    EXPECT_EQ(GetForegroundWindow(), WindowHandle::kNone);
    InjectEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(GetForegroundWindow(), window_);
    InjectEvent(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    InjectEvent(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    InjectEvent(WindowEvent(SDL_WINDOWEVENT_MAXIMIZED));
    // The application message comes before the focus message both ways. A minimised window reports
    // size 0, while the other two carry width and height packed like a point: 640x480 is
    // 0x01E00280.
    EXPECT_EQ(Pump(), (std::vector<Seen>{{window_, WM_ACTIVATEAPP, 0, 0},
                                         {window_, WM_KILLFOCUS, 0, 0},
                                         {window_, WM_ACTIVATEAPP, 1, 0},
                                         {window_, WM_SETFOCUS, 0, 0},
                                         {window_, WM_SIZE, SIZE_MINIMIZED, 0},
                                         {window_, WM_SIZE, SIZE_RESTORED, size},
                                         {window_, WM_SIZE, SIZE_MAXIMIZED, size}}));
}

TEST_F(WindowTest, FocusMovingBetweenOurWindowsNamesTheOtherOne) {
    const WindowHandle first = window_;
    const WindowHandle second = CreateWindow("VXCLASS", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480);
    // Throws away whatever creating the second window queued, so the list below holds only the
    // focus change.
    Pump();
    window_ = second;
    InjectEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    // Only the gain is injected; the first window's loss is worked out from it. WM_ACTIVATEAPP is
    // absent because the application stays active throughout.
    EXPECT_EQ(Pump(), (std::vector<Seen>{{first, WM_KILLFOCUS, ToParam(second), 0},
                                         {second, WM_SETFOCUS, ToParam(first), 0}}));
    EXPECT_EQ(GetForegroundWindow(), second);
}

TEST_F(WindowTest, PaintComesWhenNothingElseIsQueuedUntilValidated) {
    g_keep_paint = true;
    Message m;
    Pump();  // the first paint of a new window
    InjectEvent(WindowEvent(SDL_WINDOWEVENT_EXPOSED));
    ASSERT_TRUE(PostMessage(window_, 0x0400, 0, 0));
    ASSERT_TRUE(PeekMessage(&m));
    // Posted after the expose event, yet read before the paint it caused.
    EXPECT_EQ(m.message, 0x0400u);
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_TRUE(PeekMessage(&m));  // still invalid: handed out again
    EXPECT_EQ(m.message, WM_PAINT);
    ValidateRect(window_);
    EXPECT_FALSE(PeekMessage(&m));

    InvalidateRect(window_);
    UpdateWindow(window_);  // sent at once; DefWindowProc validates
    // The messages peeked above were never dispatched, so the single paint recorded here is the
    // one UpdateWindow sent.
    EXPECT_EQ(Pairs(g_seen), (std::vector<Pair>{{WM_PAINT, 0}}));
    EXPECT_FALSE(PeekMessage(&m));
}

TEST_F(WindowTest, MinimiseAndRestoreHeadless) {
    Pump();
    ShowWindow(window_, SW_MINIMIZE);
    InvalidateRect(window_);
    g_keep_paint = true;
    // The window was invalidated while minimised, but its paint is held back; it appears only
    // after the restore below.
    EXPECT_EQ(Pump(), (std::vector<Seen>{{window_, WM_SIZE, SIZE_MINIMIZED, 0}}));
    ShowWindow(window_, SW_RESTORE);
    EXPECT_EQ(Pairs(Pump()), (std::vector<Pair>{{WM_SIZE, SIZE_RESTORED}, {WM_PAINT, 0}}));
}

TEST_F(WindowTest, WaitReturnsAtOnceWhenSomethingIsQueued) {
    Pump();
    EXPECT_FALSE(WaitMessage(0));
    PostQuitMessage(0);
    // The long timeout makes a wait that overlooks the queued quit show up as a stalled test.
    EXPECT_TRUE(WaitMessage(1000000));
}

TEST_F(WindowTest, ClassesAndWindowsRefuseBadRequests) {
    // Class names are compared without regard to case, so this one clashes with the fixture's
    // VXCLASS.
    EXPECT_FALSE(RegisterClass({"vxclass", 0, &Record}));
    EXPECT_FALSE(RegisterClass({"", 0, &Record}));
    EXPECT_FALSE(RegisterClass({"NOPROC", 0, nullptr}));
    EXPECT_FALSE(UnregisterClass("VXCLASS"));  // its window still exists
    EXPECT_EQ(CreateWindow("NOSUCH", "", WS_POPUP, 0, 0, 640, 480), WindowHandle::kNone);
    EXPECT_EQ(CreateWindow("VXCLASS", "", WS_POPUP, 0, 0, 0, 480), WindowHandle::kNone);
    EXPECT_EQ(CreateWindow("VXCLASS", "", WS_POPUP, 0, 0, 640, 100000), WindowHandle::kNone);
    DestroyWindow(window_);
    EXPECT_TRUE(UnregisterClass("VXCLASS"));
}

TEST(MessageBoxButtons, EachStyleHasTheOriginalButtons) {
    struct Case {
        uint32_t style;
        std::vector<int> answers;
        int escape;
    };
    // Escape answers 2 where the set has that button, 1 for the single-button style, and 0 where
    // there is nothing to cancel with. In 0x12 the low digit 2 picks the set, and the 0x10 is the
    // icon.
    const Case cases[] = {
        {0, {1}, 1},       {1, {1, 2}, 2}, {2, {3, 4, 5}, 0},
        {3, {6, 7, 2}, 2}, {4, {6, 7}, 0}, {5, {4, 2}, 2},
        {0x12, {3, 4, 5}, 0},  // icon bits do not change the buttons
    };
    for (const Case& c : cases) {
        const MessageBoxButtons set = ButtonsForStyle(c.style);
        std::vector<int> answers;
        for (int i = 0; i < set.count; ++i) answers.push_back(set.buttons[i].answer);
        EXPECT_EQ(answers, c.answers) << c.style;
        EXPECT_EQ(set.escape_answer, c.escape) << c.style;
    }
    EXPECT_STREQ(ButtonsForStyle(2).buttons[0].label, "Abort");
}

TEST(WindowText, CodePage1252AndUtf8) {
    EXPECT_EQ(Cp1252ToUtf8("A\x80\xE9\x9F"), "A\xE2\x82\xAC\xC3\xA9\xC5\xB8");
    EXPECT_EQ(Utf8ToCp1252("A\xE2\x82\xAC\xC3\xA9\xC5\xB8"), "A\x80\xE9\x9F");
    // Three bytes give one question mark: the replacement is per character, not per byte.
    EXPECT_EQ(Utf8ToCp1252("\xE6\x97\xA5"), "?");       // no such character in 1252
    EXPECT_EQ(Utf8ToCp1252("\xC3"), "?");               // cut short
    // Only the stray lead byte is replaced. The byte after it is read afresh, so the parenthesis
    // survives.
    EXPECT_EQ(Utf8ToCp1252("\xC3(x"), "?(x");           // not a continuation
    EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80!"), "?!");  // four bytes
}

}  // namespace
}  // namespace qorse::platform
