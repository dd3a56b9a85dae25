/*
 * Carries calls both ways between the console model and a platform window. Model changes go
 * straight to the window and are dropped while there is none; the window's input events come back
 * as calls on the console, ignored while no console is attached. Text the console already holds
 * runs at once on Enter, while other text waits in entered_ until the console's Poll takes it. A
 * window closed from inside its own input call is kept in retired_ until that call has returned.
 */
#include "script/script_window_view.h"

#include <string>
#include <utility>

#include "platform/debug_output.h"
#include "platform/window.h"

namespace qorse {

namespace {
// What typing may put into the window's command line: Enter's line break must still fit.
constexpr size_t kTypedLimit = kCommandLineLimit - 2;
}  // namespace

WindowScriptFrontEnd::WindowScriptFrontEnd(ScriptWindow* console, WindowMaker make)
    : console_(console), make_(std::move(make)) {
    if (!make_) make_ = platform::CreateConsoleWindow;
}

WindowScriptFrontEnd::~WindowScriptFrontEnd() = default;

// A second call keeps the window already made. Retired windows are freed here and in TakeLine,
// once they are no longer busy.
bool WindowScriptFrontEnd::Create() {
    std::erase_if(retired_, [](const auto& w) { return !w->busy(); });
    if (window_) return true;
    window_ = make_(this, kTypedLimit);
    if (!window_) return false;
    window_->SetHorizontalExtent(kHistoryExtentPixels);
    return true;
}

void WindowScriptFrontEnd::Destroy() {
    // A line still waiting is dropped with the dialog, so it cannot run in the next one.
    entered_.clear();
    line_ready_ = false;
    if (!window_) return;
    window_->Close();
    // Its input call is still on the stack and returns into it.
    if (window_->busy()) retired_.push_back(std::move(window_));
    window_.reset();
}

void WindowScriptFrontEnd::Show() {
    if (!window_) return;
    // The console hides and shows itself to redraw over the game screen after a move; a
    // window of its own only needs drawing, and hiding it would move it again.
    if (moving_)
        window_->Redraw();
    else
        window_->Show();
}

void WindowScriptFrontEnd::Hide() {
    if (window_ && !moving_) window_->Hide();
}

void WindowScriptFrontEnd::LinesChanged(const std::vector<std::string>& lines,
                                        size_t first_changed, int selected) {
    if (window_) window_->SetLines(lines, first_changed, selected);
}

void WindowScriptFrontEnd::StackCountChanged(std::string_view text) {
    if (window_) window_->SetStackCount(text);
}

void WindowScriptFrontEnd::CommandLineChanged(std::string_view text) {
    if (window_) window_->SetCommandLine(text);
}

void WindowScriptFrontEnd::Redraw() {
    if (window_) window_->Redraw();
}

bool WindowScriptFrontEnd::TakeLine(std::string* line) {
    std::erase_if(retired_, [](const auto& w) { return !w->busy(); });
    if (!line_ready_) return false;
    *line = std::move(entered_);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    entered_.clear();
    line_ready_ = false;
    return true;
}

void WindowScriptFrontEnd::LineRefused(std::string_view line) {
    platform::DebugOutput("script console: not run, longer than " + std::to_string(kTypedLimit) +
                          " characters: " + std::string(line.substr(0, 60)) + "\r\n");
}

// ---------------------------------------------------------------- the window's input

void WindowScriptFrontEnd::OnCommandEdited(std::string_view before, char appended) {
    // With "12" in both places, an appended "3" is passed on; had the field been edited to "2"
    // first, the texts differ and the key stays in the window only.
    if (console_ && appended != 0 && console_->command_line() == before)
        console_->Type(std::string_view(&appended, 1));
}

void WindowScriptFrontEnd::OnCommandEnter(std::string_view text) {
    if (!console_) return;
    if (console_->command_line() == text) {
        // Type adds the line break and runs the command before returning, so the dialog may be
        // gone by then.
        console_->Type("\r");
        return;
    }
    entered_.assign(text);
    line_ready_ = true;
}

void WindowScriptFrontEnd::OnLineSelected(int index) {
    if (console_) console_->SelectLine(index);
}

void WindowScriptFrontEnd::OnClearPressed() {
    if (console_) console_->Command(kScriptClearButton);
}

void WindowScriptFrontEnd::OnCloseRequested() {
    if (console_) console_->OnClose();
}

void WindowScriptFrontEnd::OnMoved() {
    if (!console_) return;
    // Restoring the earlier value keeps the flag set for an outer move when moves nest.
    const bool was_moving = moving_;
    moving_ = true;
    console_->OnMoved();
    moving_ = was_moving;
}

void WindowScriptFrontEnd::OnFocusChanged(bool focused) {
    if (console_) console_->OnActivate(focused);
}

void WindowScriptFrontEnd::OnMouseMoved() {
    if (console_) console_->OnMouseMove();
}

void WindowScriptFrontEnd::OnExposed() {
    if (console_) console_->OnPaint();
}

// ---------------------------------------------------------------- the choice

std::unique_ptr<ScriptWindowFrontEnd> MakeScriptFrontEnd(ScriptWindow* console) {
    // The terminal front-end never calls back into the console, so it needs no pointer to it.
    if (platform::IsHeadless()) return std::make_unique<TerminalScriptFrontEnd>();
    return std::make_unique<WindowScriptFrontEnd>(console);
}

}  // namespace qorse
