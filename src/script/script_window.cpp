#include "script/script_window.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/terminal.h"
#include "script/game_operators.h"
#include "script/interpreter.h"

namespace qorse {

namespace {
constexpr size_t kNothingChanged = static_cast<size_t>(-1);
}  // namespace

ScriptWindow::ScriptWindow(Interpreter* in, std::string output_file)
    : output_file_(std::move(output_file)) {
    SetInterpreter(in);
}

ScriptWindow::~ScriptWindow() {
    Destroy();
    SetFrontEnd(nullptr);
    // The interpreter may outlive the console; its operators must not reach a dead one.
    SetInterpreter(nullptr);
}

void ScriptWindow::SetInterpreter(Interpreter* in) {
    if (in_ && in_->script_window == this) in_->script_window = nullptr;
    in_ = in;
    if (in_) in_->script_window = this;
}

bool ScriptWindow::Open() {
    if (exists_) {
        // Hiding and showing again brings the dialog back over the game screen.
        visible_ = false;
        if (front_end_) front_end_->Hide();
        visible_ = true;
        if (front_end_) front_end_->Show();
        Reset();
        if (redraw_screen) redraw_screen();
        return false;
    }
    if (front_end_ && !front_end_->Create()) return false;
    exists_ = true;
    lines_.clear();
    command_line_.clear();
    stack_count_.clear();
    selected_ = -1;
    changed_from_ = 0;
    visible_ = true;
    if (front_end_) front_end_->Show();
    Reset();
    return true;
}

void ScriptWindow::Reset() {
    if (!exists_) return;
    // The carriage return lets the command handler take the text; the refresh command then
    // throws it away and only collects the output.
    SetCommandLine("0 pop\r");
    Command(kScriptRefresh);
}

bool ScriptWindow::RedirectOutput() {
    if (!in_) return false;
    bool output = in_->SetOutputPath(output_file_);
    bool log = in_->SetErrorLogPath(output_file_);
    return output && log;
}

bool ScriptWindow::Destroy() {
    if (!exists_) return false;
    if (front_end_) front_end_->Destroy();
    exists_ = false;
    visible_ = false;
    lines_.clear();
    command_line_.clear();
    stack_count_.clear();
    selected_ = -1;
    changed_from_ = kNothingChanged;
    // The application must not route its messages to a console that is gone.
    if (routed_) RouteMessages(false);
    return true;
}

void ScriptWindow::Hide() {
    if (exists_) {
        visible_ = false;
        if (front_end_) front_end_->Hide();
    }
    RouteMessages(false);
    if (post_activation) post_activation();
    Present();
}

void ScriptWindow::Clear() {
    lines_.clear();
    selected_ = -1;
    changed_from_ = 0;
    if (!running_) NotifyLines();
}

bool ScriptWindow::Save(std::string_view file_name) {
    // A script string may hold a zero byte; the name ends there.
    const std::string name(file_name.substr(0, file_name.find('\0')));
    if (std::FILE* existing = std::fopen(name.c_str(), "rb")) {
        std::fclose(existing);
        const std::string question = "Do you wish to overwrite " + name + "?";
        int answer = kIdNo;
        if (in_ && in_->show_message)
            answer = in_->show_message(question, "Saving Script Window", kMbYesNo);
        if (answer != kIdYes) return false;
    }
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const std::string& line : lines_) {
        if (line.size() > kSaveLineLimit) {
            std::fclose(f);
            return false;
        }
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size() ||
            std::fwrite("\r\n", 1, 2, f) != 2) {
            ok = false;
            break;
        }
    }
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// ---------------------------------------------------------------- dialog messages

void ScriptWindow::OnMoved() {
    if (!exists_) return;
    // Hiding and showing forces a full redraw over the game screen.
    visible_ = false;
    if (front_end_) front_end_->Hide();
    visible_ = true;
    if (front_end_) front_end_->Show();
}

void ScriptWindow::OnActivate(bool active) {
    if (exists_) RouteMessages(active);
}

void ScriptWindow::OnPaint() {
    if (!exists_) return;
    Present();
    if (front_end_) front_end_->Redraw();
}

void ScriptWindow::OnClose() {
    if (!exists_) return;
    visible_ = false;
    if (front_end_) front_end_->Hide();
    RouteMessages(false);
    Present();
}

void ScriptWindow::OnMouseMove() {
    if (exists_ && show_system_cursor) show_system_cursor();
}

void ScriptWindow::Command(int id) {
    if (!exists_) return;
    switch (id) {
        case kScriptCommandLine: RunCommandLine(true); break;
        case kScriptRefresh: RunCommandLine(false); break;
        case kScriptClearButton: Clear(); break;
        default: break;
    }
}

void ScriptWindow::SelectLine(int index) {
    if (!IsVisible() || index < 0 || static_cast<size_t>(index) >= lines_.size()) return;
    selected_ = index;
    const std::string& line = lines_[static_cast<size_t>(index)];
    if (line.empty() || line.size() > kRecallLineLimit) return;
    // Output and error lines seldom have a ">"; only a line with one is a command to recall.
    const size_t mark = line.find('>');
    if (mark == std::string::npos) return;
    SetCommandLine(line.substr(mark + 1, kCommandLineLimit));
}

// ---------------------------------------------------------------- input

void ScriptWindow::Type(std::string_view keys) {
    for (char key : keys) {
        if (!IsVisible()) return;
        if (key == '\r' || key == '\n') {
            // Enter in the multi-line command line inserts a line break.
            if (command_line_.size() + 2 > kCommandLineLimit) continue;
            command_line_ += "\r\n";
        } else {
            if (command_line_.size() >= kCommandLineLimit) continue;
            command_line_ += key;
        }
        if (front_end_) front_end_->CommandLineChanged(command_line_);
        Command(kScriptCommandLine);
    }
}

void ScriptWindow::Poll() {
    // A command may run a modal loop that runs frames; those do not start another command.
    if (running_ || !IsVisible() || !front_end_) return;
    std::string line;
    if (!front_end_->TakeLine(&line)) return;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.size() + 2 > kCommandLineLimit) {
        // Typed, it would have been cut short; a cut command might do something else.
        front_end_->LineRefused(line);
        return;
    }
    SetCommandLine(line + "\r\n");
    Command(kScriptCommandLine);
}

// ---------------------------------------------------------------- the command handler

void ScriptWindow::RunCommandLine(bool run) {
    std::string text = command_line_.substr(0, kCommandLineLimit);
    if (text.find('\r') == std::string::npos) return;  // Enter not pressed yet
    SetCommandLine({});
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 32; });

    ++running_;
    const uint64_t added_before = lines_added_;
    bool close = false;
    if (!text.empty() && in_) {
        if (run) {
            AddLine(std::to_string(in_->Count()) + ">" + text);
            // An `exit` left over from earlier script text would end the command after its
            // first element, and one typed here would do so to the game's next scripts.
            in_->exit_flag = in_->stop_flag;
            in_->ExecuteText(text);
            in_->exit_flag = in_->stop_flag;
        }
        close = in_->TakeError() == kErrQuit;
    }
    Harvest();
    if (in_) SetStackCount(std::to_string(in_->Count()));
    if (lines_added_ != added_before && !lines_.empty())
        selected_ = static_cast<int>(lines_.size()) - 1;
    --running_;
    NotifyLines();
    if (front_end_ && exists_) front_end_->Redraw();
    // The close message the console posts to itself arrives after this command is done.
    if (close) OnClose();
}

void ScriptWindow::AddLine(std::string line) {
    changed_from_ = std::min(changed_from_, lines_.size());
    lines_.push_back(std::move(line));
    ++lines_added_;
}

void ScriptWindow::Harvest() {
    if (output_file_.empty()) return;
    // Only a plain file is collected and deleted: the output may also be pointed at a
    // device or a stream of this process.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(output_file_, ec)) return;
    std::FILE* f = std::fopen(output_file_.c_str(), "rb");
    if (!f) return;
    std::string piece;
    for (;;) {
        piece.clear();
        int c = 0;
        while (piece.size() < kOutputPieceSize && (c = std::fgetc(f)) != EOF) {
            piece += static_cast<char>(c);
            if (c == '\n') break;
        }
        if (piece.empty()) break;
        // The list holds C strings: a zero byte ends a line as its carriage return does.
        const size_t cut = std::min(piece.find('\r'), piece.find('\0'));
        if (cut != std::string::npos) piece.resize(cut);
        if (!piece.empty() && piece.back() == '\n') piece.pop_back();
        AddLine(piece);
        if (c == EOF) break;
    }
    std::fclose(f);
    std::filesystem::remove(output_file_, ec);
}

void ScriptWindow::SetCommandLine(std::string text) {
    command_line_ = std::move(text);
    if (front_end_ && exists_) front_end_->CommandLineChanged(command_line_);
}

void ScriptWindow::SetStackCount(std::string text) {
    stack_count_ = std::move(text);
    if (front_end_ && exists_) front_end_->StackCountChanged(stack_count_);
}

void ScriptWindow::NotifyLines() {
    if (changed_from_ == kNothingChanged) return;
    const size_t first = std::min(changed_from_, lines_.size());
    changed_from_ = kNothingChanged;
    if (front_end_ && exists_) front_end_->LinesChanged(lines_, first, selected_);
}

// ---------------------------------------------------------------- terminal front-end

TerminalScriptFrontEnd::TerminalScriptFrontEnd(std::FILE* out, std::FILE* err, LineReader reader)
    : out_(out), err_(err), reader_(std::move(reader)) {
    if (!reader_) reader_ = [](std::string* line) { return platform::TerminalReadLine(line); };
}

void TerminalScriptFrontEnd::LinesChanged(const std::vector<std::string>& lines,
                                          size_t first_changed, int /*selected*/) {
    if (!out_) return;
    for (size_t i = first_changed; i < lines.size(); ++i) {
        std::fwrite(lines[i].data(), 1, lines[i].size(), out_);
        std::fputc('\n', out_);
    }
    std::fflush(out_);
}

bool TerminalScriptFrontEnd::TakeLine(std::string* line) { return reader_(line); }

void TerminalScriptFrontEnd::LineRefused(std::string_view line) {
    if (!err_) return;
    std::fprintf(err_, "script console: not run, longer than %zu characters: %.*s\n",
                 kCommandLineLimit - 2, static_cast<int>(std::min<size_t>(line.size(), 60)),
                 line.data());
    std::fflush(err_);
}

// ---------------------------------------------------------------- operators

void op_openscriptwindow(Interpreter& in) {
    if (in.script_window) in.script_window->Open();
}

void op_closescriptwindow(Interpreter& in) {
    if (in.script_window && in.script_window->Exists()) in.script_window->Hide();
}

void op_clearscriptwindow(Interpreter& in) {
    if (in.script_window) in.script_window->Clear();
}

void op_savescriptwindow(Interpreter& in) {
    ScriptObject name;
    if (!PopString(in, &name)) return;
    const bool saved = in.script_window && in.script_window->Save(in.StringText(name));
    in.PushBool(saved);
}

}  // namespace qorse
