#pragma once
// The game's window and its message queue, in the shape of the original platform's calls:
// a registered class with a window procedure, a popup window, messages with the original
// numbers pulled one at a time by PeekMessage and handed to the procedure by DispatchMessage.
//
// Input reaches the queue in arrival order, already translated: keys as virtual-key codes,
// mouse positions in 640x480 game pixels, focus, minimise, expose and the close button as the
// matching window messages. WM_PAINT is never queued; like the original it is handed out only
// when the queue is empty and a window still has something to paint, until ValidateRect.
//
// Headless (SDL_VIDEODRIVER=dummy, or no display can be opened) windows are records without a
// screen: messages posted to them flow as usual and nothing ever blocks.
//
// Everything runs on the main thread, except PostMessage and PostQuitMessage, which any thread
// may call.

#include <cstdint>
#include <span>
#include <string_view>

namespace qorse::platform {

// A window's identity, 0 when none. Window messages carry windows in wparam (WM_SETFOCUS,
// WM_KILLFOCUS), so a handle converts to and from a message parameter.
enum class WindowHandle : uintptr_t { kNone = 0 };
inline uintptr_t ToParam(WindowHandle w) { return static_cast<uintptr_t>(w); }
inline WindowHandle WindowFromParam(uintptr_t p) { return static_cast<WindowHandle>(p); }

// Window messages.
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
// Keys pressed while Alt is held (without Ctrl), and F10, arrive as system keys, as they did on
// the original platform; the game's procedure leaves them to DefWindowProc.
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SYSCHAR = 0x0106;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;

// The same messages by what they tell: the names the code above this layer uses.
enum WindowMessage : uint32_t {
    kMessageDestroy = WM_DESTROY,
    kMessageResize = WM_SIZE,
    kMessageSetFocus = WM_SETFOCUS,
    kMessageKillFocus = WM_KILLFOCUS,
    kMessagePaint = WM_PAINT,
    kMessageClose = WM_CLOSE,
    kMessageQuit = WM_QUIT,
    kMessageActivateApp = WM_ACTIVATEAPP,
    kMessageKeyDown = WM_KEYDOWN,
    kMessageKeyUp = WM_KEYUP,
    kMessageChar = WM_CHAR,
    kMessageLastKey = 0x0108,  // the key messages are kMessageKeyDown..kMessageLastKey
    kMessageCommand = WM_COMMAND,
    kMessageMouseMove = WM_MOUSEMOVE,
    kMessageLeftDown = WM_LBUTTONDOWN,
    kMessageLeftUp = WM_LBUTTONUP,
    kMessageLeftDoubleClick = WM_LBUTTONDBLCLK,
    kMessageRightDown = WM_RBUTTONDOWN,
    kMessageRightUp = WM_RBUTTONUP,
};

// WM_SIZE wparam; its lparam is width | (height << 16) of the window.
inline constexpr uintptr_t SIZE_RESTORED = 0;
inline constexpr uintptr_t SIZE_MINIMIZED = 1;
inline constexpr uintptr_t SIZE_MAXIMIZED = 2;

// Mouse message wparam: the buttons and modifier keys down after the event.
inline constexpr uintptr_t MK_LBUTTON = 0x0001;
inline constexpr uintptr_t MK_RBUTTON = 0x0002;
inline constexpr uintptr_t MK_SHIFT = 0x0004;
inline constexpr uintptr_t MK_CONTROL = 0x0008;
inline constexpr uintptr_t MK_MBUTTON = 0x0010;

// Key message lparam bits beside the repeat count (bits 0-15).
inline constexpr intptr_t kKeyAltDown = intptr_t{1} << 29;
inline constexpr intptr_t kKeyWasDown = intptr_t{1} << 30;
inline constexpr intptr_t kKeyReleased = intptr_t{1} << 31;

// Virtual-key codes. Letters and digits are their upper-case ASCII codes ('A' 0x41, '0' 0x30).
inline constexpr uint16_t VK_BACK = 0x08;
inline constexpr uint16_t VK_TAB = 0x09;
inline constexpr uint16_t VK_CLEAR = 0x0C;
inline constexpr uint16_t VK_RETURN = 0x0D;
inline constexpr uint16_t VK_SHIFT = 0x10;
inline constexpr uint16_t VK_CONTROL = 0x11;
inline constexpr uint16_t VK_MENU = 0x12;
inline constexpr uint16_t VK_PAUSE = 0x13;
inline constexpr uint16_t VK_CAPITAL = 0x14;
inline constexpr uint16_t VK_ESCAPE = 0x1B;
inline constexpr uint16_t VK_SPACE = 0x20;
inline constexpr uint16_t VK_PRIOR = 0x21;
inline constexpr uint16_t VK_NEXT = 0x22;
inline constexpr uint16_t VK_END = 0x23;
inline constexpr uint16_t VK_HOME = 0x24;
inline constexpr uint16_t VK_LEFT = 0x25;
inline constexpr uint16_t VK_UP = 0x26;
inline constexpr uint16_t VK_RIGHT = 0x27;
inline constexpr uint16_t VK_DOWN = 0x28;
inline constexpr uint16_t VK_INSERT = 0x2D;
inline constexpr uint16_t VK_DELETE = 0x2E;
inline constexpr uint16_t VK_LWIN = 0x5B;
inline constexpr uint16_t VK_RWIN = 0x5C;
inline constexpr uint16_t VK_APPS = 0x5D;
inline constexpr uint16_t VK_NUMPAD0 = 0x60;  // ..VK_NUMPAD9 0x69
inline constexpr uint16_t VK_MULTIPLY = 0x6A;
inline constexpr uint16_t VK_ADD = 0x6B;
inline constexpr uint16_t VK_SUBTRACT = 0x6D;
inline constexpr uint16_t VK_DECIMAL = 0x6E;
inline constexpr uint16_t VK_DIVIDE = 0x6F;
inline constexpr uint16_t VK_F1 = 0x70;  // ..VK_F12 0x7B
inline constexpr uint16_t VK_F4 = 0x73;
inline constexpr uint16_t VK_F10 = 0x79;
inline constexpr uint16_t VK_F12 = 0x7B;
inline constexpr uint16_t VK_NUMLOCK = 0x90;
inline constexpr uint16_t VK_SCROLL = 0x91;
// The punctuation keys, named by what they carry on a US layout.
inline constexpr uint16_t VK_OEM_1 = 0xBA;       // ;
inline constexpr uint16_t VK_OEM_PLUS = 0xBB;    // =
inline constexpr uint16_t VK_OEM_COMMA = 0xBC;   // ,
inline constexpr uint16_t VK_OEM_MINUS = 0xBD;   // -
inline constexpr uint16_t VK_OEM_PERIOD = 0xBE;  // .
inline constexpr uint16_t VK_OEM_2 = 0xBF;       // /
inline constexpr uint16_t VK_OEM_3 = 0xC0;       // `
inline constexpr uint16_t VK_OEM_4 = 0xDB;       // [
inline constexpr uint16_t VK_OEM_5 = 0xDC;       // backslash
inline constexpr uint16_t VK_OEM_6 = 0xDD;       // ]
inline constexpr uint16_t VK_OEM_7 = 0xDE;       // '

// Class style: a second press within the double-click time becomes a DBLCLK message.
inline constexpr uint32_t CS_DBLCLKS = 0x0008;

// Window styles.
inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr uint32_t WS_SYSMENU = 0x00080000u;
// As a position: let the system place the window (we centre it).
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// PeekMessage flags.
inline constexpr uint32_t PM_NOREMOVE = 0;
inline constexpr uint32_t PM_REMOVE = 1;

// Modifier keys held when a message arrived (Message::modifiers).
inline constexpr uint32_t kModShift = 1;
inline constexpr uint32_t kModControl = 2;
inline constexpr uint32_t kModAlt = 4;

// The original's double-click time and the half-size of the box a second press must hit.
inline constexpr uint32_t kDoubleClickMs = 500;
inline constexpr int kDoubleClickSlop = 2;

// The game's screen, whatever the size of the window that shows it.
inline constexpr int kGameWidth = 640;
inline constexpr int kGameHeight = 480;

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

struct Message {
    WindowHandle window = WindowHandle::kNone;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    uint32_t time = 0;       // TickCount when it arrived
    uint32_t modifiers = 0;  // kModShift | kModControl | kModAlt at that moment
    // The characters (code page 1252) a key press produces; TranslateMessage queues them as
    // WM_CHAR (WM_SYSCHAR after WM_SYSKEYDOWN), so a key that an accelerator took gives none.
    uint8_t char_count = 0;
    uint8_t chars[6] = {};
};

struct WindowClass {
    std::string_view name;
    uint32_t style = 0;
    WindowProc procedure = nullptr;
};

// How the window is put on a display. kAsStyled is the original's shape: a popup has no
// border. The display subsystem chooses between a resizable window and the full desktop.
enum class WindowMode { kAsStyled, kResizable, kFullScreenDesktop };

// Whether windows have no screen. Decided at the first call into this file: headless when
// SDL_VIDEODRIVER is "dummy", when it is unset and neither DISPLAY nor WAYLAND_DISPLAY is,
// or when the video subsystem cannot start.
bool IsHeadless();
// The system pointer's display count, kept as the original system kept it for the whole
// desktop: a show adds one, a hide takes one away, and the pointer shows over the windows
// while the count is 0 or more. Returns the new count.
int ShowCursor(bool show);
// Destroys every window left (without WM_DESTROY, as at process exit), forgets the classes,
// empties the queue and closes the video subsystem. The next call decides headless again.
void ShutdownWindowSystem();

// Fails on an empty name, a null procedure or a name already registered (names are compared
// without regard to case).
bool RegisterClass(const WindowClass& window_class);
// Fails while a window of the class exists.
bool UnregisterClass(std::string_view name);

WindowHandle CreateWindow(std::string_view class_name, std::string_view title, uint32_t style,
                          int x, int y, int width, int height,
                          WindowMode mode = WindowMode::kAsStyled);
// Sends WM_DESTROY to the procedure, then destroys the window and drops its queued messages.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

// Takes the next message: queued messages in arrival order, then WM_PAINT for a window that
// needs painting. Pumps the window system's events into the queue first.
bool PeekMessage(Message* out, uint32_t flags = PM_REMOVE);
// The same for the first message whose number lies in filter_min..filter_max; the others
// stay queued in their order.
bool PeekMessage(Message* out, uint32_t filter_min, uint32_t filter_max, uint32_t flags);
// Returns when a message can be taken or after at most max_ms; true when one can.
bool WaitMessage(uint32_t max_ms);
// Any thread. Fails for a window that does not exist.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Calls the window's procedure at once; 0 for a window that does not exist.
intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t DispatchMessage(const Message& message);
// Queues the characters of a key press ahead of everything else; true when it queued any.
bool TranslateMessage(const Message& message);
// WM_CLOSE destroys the window, WM_PAINT validates it, Alt+F4 posts WM_CLOSE; the rest is 0.
intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wparam,
                       intptr_t lparam);

// SW_HIDE, SW_SHOW(NORMAL), SW_MINIMIZE, SW_RESTORE; returns whether it was visible before.
bool ShowWindow(WindowHandle window, int command);
// Our window that has the keyboard focus; kNone while another program has it.
WindowHandle GetForegroundWindow();

// The window's paint state: WM_PAINT is handed out while it is invalid.
void InvalidateRect(WindowHandle window);
void ValidateRect(WindowHandle window);
// Sends WM_PAINT at once when the window needs painting.
void UpdateWindow(WindowHandle window);

// Where the 640x480 picture sits in a window, centred: the largest whole multiple of it that
// fits, or the largest 4:3 rectangle in a window smaller than the picture.
struct GameViewport {
    int x = 0;
    int y = 0;
    int width = kGameWidth;
    int height = kGameHeight;
};
GameViewport ComputeGameViewport(int window_width, int window_height);
// Window pixels to game pixels, clamped to the game screen (the border outside the picture
// counts as the screen's edge, where the map scrolls).
void MapWindowToGame(const GameViewport& viewport, int window_x, int window_y, int* game_x,
                     int* game_y);
// The window's current viewport (the default one for a handle that is no window).
GameViewport GetGameViewport(WindowHandle window);

// Accelerator entries: with FVIRTKEY the key is a virtual-key code and the modifier flags
// must match exactly; without it the key is a character matched against WM_CHAR (WM_SYSCHAR
// with FALT).
inline constexpr uint8_t FVIRTKEY = 0x01;
inline constexpr uint8_t FSHIFT = 0x04;
inline constexpr uint8_t FCONTROL = 0x08;
inline constexpr uint8_t FALT = 0x10;

struct Accelerator {
    uint8_t flags = 0;
    uint16_t key = 0;
    uint16_t command = 0;
};

// A key message that matches an entry becomes WM_COMMAND (wparam the command id, lparam 0)
// sent to the window; true when it did, and the caller then drops the message.
bool TranslateAccelerator(WindowHandle window, std::span<const Accelerator> table,
                          const Message& message);

}  // namespace qorse::platform
