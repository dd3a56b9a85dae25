#pragma once
// A small text window of the platform's own, beside the game's window, that needs no toolkit:
// a scrolling list of lines, a "Clear" button, a read-only "Stack Entries" field and a
// one-line command line with a caret, drawn with the console font. The script console shows
// itself in one.
//
// The window keeps what it shows and draws it; what the user does that concerns its owner
// (a line typed or selected, Clear, Enter, close, move, focus) goes to a listener, which
// answers by setting what the window shows. Scrolling, the caret and the list's selection
// are the window's own business, as they are a dialog's controls'.
//
// The window's events come through the game's message pump (PeekMessage), which hands every
// event of this window to it instead of turning it into a window message. Headless there is
// no such window: CreateConsoleWindow fails. A window without a screen can still be made, for
// tests: it takes input through the same calls the pump makes and draws only into its pixels.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_controls.h"

namespace qorse::platform {

inline constexpr const char* kConsoleTitle = "Script Window";
inline constexpr int kConsoleWidth = 540;
inline constexpr int kConsoleHeight = 300;
// The list's row height: a font cell and two pixels of leading.
inline constexpr int kConsoleLineHeight = 12;
inline constexpr int kConsoleMinWidth = 240;
inline constexpr int kConsoleMinHeight = 140;

// Where the controls sit in a window of a given size. Every rectangle lies inside the window
// (and is empty when the window is too small for it).
struct ConsoleLayout {
    ConsoleRect list;            // the list box with its sunken frame
    ConsoleRect list_text;       // the rows, inside the frame and beside the scroll bars
    ConsoleRect vertical_bar;
    ConsoleRect horizontal_bar;  // empty when the extent fits the rows
    ConsoleRect command;         // the command line, frame included
    ConsoleRect clear_button;
    ConsoleRect stack_label;
    ConsoleRect stack_field;
    int rows = 0;                // whole rows the list shows
};
// The list scrolls sideways over `extent` pixels of text.
ConsoleLayout ComputeConsoleLayout(int width, int height, int extent);

enum class ConsoleKey { kEnter, kBackspace, kDelete, kLeft, kRight, kHome, kEnd, kUp, kDown,
                        kPageUp, kPageDown };

class ConsoleWindowListener {
public:
    virtual ~ConsoleWindowListener() = default;
    // The command line's text was changed by typing. `appended` is the character when the
    // change added exactly that one at the end of `before`, else 0.
    virtual void OnCommandEdited(std::string_view before, char appended) = 0;
    virtual void OnCommandEnter(std::string_view text) = 0;
    // The user selected a list line (clicked it, or moved the selection with Up and Down).
    virtual void OnLineSelected(int index) = 0;
    virtual void OnClearPressed() = 0;
    // The window's close button; the window stays as it is until the listener hides it.
    virtual void OnCloseRequested() = 0;
    virtual void OnMoved() = 0;
    virtual void OnFocusChanged(bool focused) = 0;
    virtual void OnMouseMoved() = 0;
    // The window's picture was lost (uncovered, shown again) and must be drawn anew.
    virtual void OnExposed() = 0;
};

class ConsoleWindow {
public:
    // A window without a screen. `command_limit` is the most characters typing puts into the
    // command line.
    ConsoleWindow(ConsoleWindowListener* listener, size_t command_limit);
    ~ConsoleWindow();
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // ---- what it shows ----
    // Lines before first_changed are kept as they are; selected is -1 for none, and a
    // selected line is scrolled into view.
    void SetLines(const std::vector<std::string>& lines, size_t first_changed, int selected);
    void SetStackCount(std::string_view text);
    void SetCommandLine(std::string_view text);
    void SetHorizontalExtent(int pixels);

    void Show();  // and bring it to the front
    void Hide();
    bool visible() const { return visible_; }
    // Gives up the screen for good (the window disappears); the object stays usable.
    void Close();
    bool has_screen() const { return screen_ != nullptr; }

    // Draws the window and puts it on the screen. Inside an input call it waits for the
    // call's end, so that the changes an input makes are shown once.
    void Redraw();

    // ---- input, in window pixels, as the pump delivers it ----
    void MouseDown(int x, int y);
    void MouseUp(int x, int y);
    void MouseMove(int x, int y);
    // Notches of a wheel: dy > 0 scrolls towards the first line, dx > 0 to the right.
    void Wheel(int dx, int dy);
    void Key(ConsoleKey key);
    // Typed characters in code page 1252; control characters are ignored.
    void Text(std::string_view characters);
    void Resize(int width, int height);
    void Focus(bool focused);
    void CloseButton();
    void Moved();
    void Exposed();
    // Inside one of the input calls above (a listener may be running a command).
    bool busy() const { return busy_ > 0; }

    // ---- state ----
    const std::vector<std::string>& lines() const { return lines_; }
    int selected() const { return selected_; }
    const std::string& stack_count() const { return stack_count_; }
    const ConsoleEditField& command() const { return command_; }
    const ConsoleListView& list() const { return list_; }
    int horizontal_scroll() const { return horizontal_scroll_; }
    const ConsoleLayout& layout() const { return layout_; }
    bool focused() const { return focused_; }
    bool clear_pressed() const { return clear_pressed_ && clear_inside_; }

    // The last drawing, 0x00RRGGBB, width() * height() pixels, row after row.
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    struct Screen;
    struct ScreenDeleter {
        void operator()(Screen* screen) const;
    };
    friend std::unique_ptr<ConsoleWindow> CreateConsoleWindow(ConsoleWindowListener*, size_t);

    class InputScope;
    void Select(int index);
    void ScrollHorizontally(int pixels);
    void PageList(int direction);
    void DragThumb(int x, int y);
    void CommandEdited(const std::string& before, bool was_at_end, char c);
    void Relayout(int width, int height);
    void Render();
    void Present();
    // Screen operations; nothing without a screen.
    void ScreenShow();
    void ScreenHide();
    // Takes the size the screen has now, which a resize may have changed before its event.
    void FitScreen();
    void ScreenPresent();

    ConsoleWindowListener* listener_;
    std::unique_ptr<Screen, ScreenDeleter> screen_;
    int width_ = kConsoleWidth;
    int height_ = kConsoleHeight;
    int extent_ = 0;
    ConsoleLayout layout_;

    std::vector<std::string> lines_;
    int selected_ = -1;
    ConsoleListView list_;
    int horizontal_scroll_ = 0;
    std::string stack_count_;
    ConsoleEditField command_;

    bool visible_ = false;
    bool focused_ = false;
    bool clear_pressed_ = false;  // the press began on the button
    bool clear_inside_ = false;   // and the pointer is still on it
    enum class Drag { kNone, kVertical, kHorizontal } drag_ = Drag::kNone;
    int drag_offset_ = 0;         // pointer to the thumb's start, along the bar
    int busy_ = 0;
    bool dirty_ = false;

    std::vector<uint32_t> pixels_;
};

// The window on the display, hidden until Show; null headless or when the window system
// cannot make it.
std::unique_ptr<ConsoleWindow> CreateConsoleWindow(ConsoleWindowListener* listener,
                                                   size_t command_limit);

}  // namespace qorse::platform
