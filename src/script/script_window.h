#pragma once
// The developer's script console: one line of script typed and run, and a history list that
// also collects everything the scripts printed and every script error since the last command.
// The console works through the script-output file: the interpreter writes its output and
// error lines there, and after each command the console moves the file's lines into its list
// and deletes the file.
//
// ScriptWindow is the console's dialog as a model: every dialog message has a method, and a
// front-end (a terminal now, a window over the game's display later) shows the model and
// feeds it input. What the console needs of the application comes in through the hooks below;
// each does nothing until the application sets it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qorse {

class Interpreter;

// Control and command ids of the console dialog.
inline constexpr int kScriptCommandLine = 1000;  // the command line changed
inline constexpr int kScriptHistoryList = 1002;
inline constexpr int kScriptClearButton = 1004;
inline constexpr int kScriptRefresh = 1005;      // sent by the console to itself
inline constexpr int kScriptStackCount = 1006;

// The command line holds at most this many characters, its line break included.
inline constexpr size_t kCommandLineLimit = 100;
// The list takes the output file in pieces of at most this many characters.
inline constexpr size_t kOutputPieceSize = 99;
// Recall takes only lines of 1 to this many characters.
inline constexpr size_t kRecallLineLimit = 149;
// Save refuses lines longer than this.
inline constexpr size_t kSaveLineLimit = 999;
inline constexpr int kHistoryExtentPixels = 640;

class ScriptWindow;

// What shows the console. The model calls it after every change it makes; a front-end that
// owns a real command line or list reports the user's actions back through ScriptWindow's
// Type, Command and SelectLine.
class ScriptWindowFrontEnd {
public:
    virtual ~ScriptWindowFrontEnd() = default;

    // The dialog comes into being or goes away; false from Create means it cannot be made.
    virtual bool Create() { return true; }
    // The console this front-end shows from now on; null when it is taken away.
    virtual void Attach(ScriptWindow* /*console*/) {}
    virtual void Destroy() {}
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Lines before first_changed are as last reported; the others are new. selected is the
    // list's selected line, -1 for none.
    virtual void LinesChanged(const std::vector<std::string>& lines, size_t first_changed,
                              int selected) = 0;
    virtual void StackCountChanged(std::string_view text) = 0;
    virtual void CommandLineChanged(std::string_view text) = 0;
    virtual void Redraw() {}
    // A finished line typed outside the dialog's own command line (a terminal); false when
    // none is ready. Must not block.
    virtual bool TakeLine(std::string* /*line*/) { return false; }
    // A taken line that cannot fit the command line with its Enter; it did not run.
    virtual void LineRefused(std::string_view /*line*/) {}
};

class ScriptWindow {
public:
    explicit ScriptWindow(Interpreter* in = nullptr, std::string output_file = {});
    ~ScriptWindow();
    ScriptWindow(const ScriptWindow&) = delete;
    ScriptWindow& operator=(const ScriptWindow&) = delete;

    // The interpreter whose commands the console runs; the interpreter's operators reach the
    // console through its script_window, which this sets (and clears for the one replaced).
    void SetInterpreter(Interpreter* in);
    Interpreter* interpreter() const { return in_; }
    // The script-output file (the temporary folder's script-output file in the game).
    void SetOutputFile(std::string path) { output_file_ = std::move(path); }
    const std::string& output_file() const { return output_file_; }
    // Not owned; null for none.
    void SetFrontEnd(ScriptWindowFrontEnd* front_end) {
        if (front_end_) front_end_->Attach(nullptr);
        front_end_ = front_end;
        if (front_end_) front_end_->Attach(this);
    }

    // Creates and shows the dialog (true), or shows the existing one again (false); false too
    // when the dialog cannot be created.
    bool Open();
    // Refreshes the list and the stack count without running anything.
    void Reset();
    bool Exists() const { return exists_; }
    bool IsVisible() const { return exists_ && visible_; }
    // Points the interpreter's output and error log at the output file; false without an
    // interpreter or when the interpreter refuses the path.
    bool RedirectOutput();
    // false when there was no dialog.
    bool Destroy();
    void Hide();
    void Clear();
    bool Save(std::string_view file_name);

    // ---- dialog messages ----
    void OnMoved();
    void OnActivate(bool active);
    void OnPaint();
    void OnClose();
    void OnMouseMove();
    void Command(int id);
    // The user selected a line of the list (index from 0).
    void SelectLine(int index);

    // ---- input ----
    // Keys typed into the command line; "\r" or "\n" is Enter. Keys that do not fit the
    // command line are refused, as the dialog's edit control refuses them.
    void Type(std::string_view keys);
    // Called once a frame: runs a line that the front-end has ready as if it were typed
    // followed by Enter.
    void Poll();

    // ---- what the dialog shows ----
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& command_line() const { return command_line_; }
    const std::string& stack_count() const { return stack_count_; }
    int selected() const { return selected_; }

    // ---- services of the application ----
    std::function<void()> redraw_screen;    // redraws and presents the game screen
    std::function<void()> present_screen;   // copies the back buffer to the screen
    // While set to the console, the main message loop routes messages through it.
    std::function<void(ScriptWindow*)> set_console_window;
    std::function<void()> post_activation;  // an application-activation message to ourselves
    std::function<int()> show_system_cursor;

private:
    void RunCommandLine(bool run);
    void AddLine(std::string line);
    void Harvest();
    void SetCommandLine(std::string text);
    void SetStackCount(std::string text);
    void NotifyLines();
    void Present() {
        if (present_screen) present_screen();
    }
    void RouteMessages(bool to_console) {
        routed_ = to_console;
        if (set_console_window) set_console_window(to_console ? this : nullptr);
    }

    Interpreter* in_ = nullptr;
    std::string output_file_;
    ScriptWindowFrontEnd* front_end_ = nullptr;

    bool exists_ = false;
    bool visible_ = false;
    bool routed_ = false;  // the application routes its messages through the console
    std::vector<std::string> lines_;
    std::string command_line_;
    std::string stack_count_;
    int selected_ = -1;

    uint64_t lines_added_ = 0;                 // every line ever added, for "the last added"
    size_t changed_from_ = static_cast<size_t>(-1);  // first line not yet reported
    int running_ = 0;                          // commands in progress
};

// Shows the console on a terminal when the game runs without a display: prints each new list
// line to its output stream and takes typed lines from a reader that never blocks (standard
// input by default).
class TerminalScriptFrontEnd : public ScriptWindowFrontEnd {
public:
    using LineReader = std::function<bool(std::string* line)>;
    explicit TerminalScriptFrontEnd(std::FILE* out = stdout, std::FILE* err = stderr,
                                    LineReader reader = {});

    void Show() override {}
    void Hide() override {}
    void LinesChanged(const std::vector<std::string>& lines, size_t first_changed,
                      int selected) override;
    void StackCountChanged(std::string_view) override {}
    void CommandLineChanged(std::string_view) override {}
    bool TakeLine(std::string* line) override;
    void LineRefused(std::string_view line) override;

private:
    std::FILE* out_;
    std::FILE* err_;
    LineReader reader_;
};

}  // namespace qorse
