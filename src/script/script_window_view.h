#pragma once
// The script console in a window of its own beside the game's, for a game that has a display:
// the console window of the platform shows the dialog's list, stack count and command line,
// and what the user does there goes to the console as the dialog's messages.
//
// The window's command line is a real edit field: typing may insert anywhere and Backspace
// removes. The console knows only keys typed at the end of its command line, so typing goes
// to the console key by key while the field and the console's command line agree; after an
// edit the console cannot follow, the field's text is what Enter runs, handed over as a
// finished line on the console's next Poll.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_window.h"
#include "script/script_window.h"

namespace qorse {

class WindowScriptFrontEnd : public ScriptWindowFrontEnd,
                             private platform::ConsoleWindowListener {
public:
    using WindowMaker = std::function<std::unique_ptr<platform::ConsoleWindow>(
        platform::ConsoleWindowListener* listener, size_t command_limit)>;

    // `make` makes the window when the dialog is created: platform::CreateConsoleWindow
    // unless given (a test passes a window without a screen).
    explicit WindowScriptFrontEnd(ScriptWindow* console = nullptr, WindowMaker make = {});
    ~WindowScriptFrontEnd() override;
    WindowScriptFrontEnd(const WindowScriptFrontEnd&) = delete;
    WindowScriptFrontEnd& operator=(const WindowScriptFrontEnd&) = delete;

    // The console that receives the window's input; null for none.
    void Attach(ScriptWindow* console) override { console_ = console; }
    // The window while the dialog exists.
    platform::ConsoleWindow* window() const { return window_.get(); }

    bool Create() override;
    void Destroy() override;
    void Show() override;
    void Hide() override;
    void LinesChanged(const std::vector<std::string>& lines, size_t first_changed,
                      int selected) override;
    void StackCountChanged(std::string_view text) override;
    void CommandLineChanged(std::string_view text) override;
    void Redraw() override;
    bool TakeLine(std::string* line) override;
    void LineRefused(std::string_view line) override;

private:
    void OnCommandEdited(std::string_view before, char appended) override;
    void OnCommandEnter(std::string_view text) override;
    void OnLineSelected(int index) override;
    void OnClearPressed() override;
    void OnCloseRequested() override;
    void OnMoved() override;
    void OnFocusChanged(bool focused) override;
    void OnMouseMoved() override;
    void OnExposed() override;

    ScriptWindow* console_;
    WindowMaker make_;
    std::unique_ptr<platform::ConsoleWindow> window_;
    // Windows destroyed while they were handling input (the command run from one ended the
    // dialog); each goes once it is done.
    std::vector<std::unique_ptr<platform::ConsoleWindow>> retired_;
    std::string entered_;        // a line Enter finished that the console has yet to take
    bool line_ready_ = false;
    bool moving_ = false;        // inside the console's handling of a move
};

// The console's front-end for this run: its own window when the game has a display, the
// terminal when it runs headless.
std::unique_ptr<ScriptWindowFrontEnd> MakeScriptFrontEnd(ScriptWindow* console = nullptr);

}  // namespace qorse
