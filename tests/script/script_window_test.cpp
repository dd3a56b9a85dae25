// The script console: commands typed into its command line, the history list and the
// collected output, recall, the stack count, save with its overwrite question, the four
// operators, the terminal front-end and the line input beneath it.

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

#include "platform/terminal.h"
#include "script/script_window.h"
#include "script_fixture.h"

namespace qorse::testing {
namespace {

// Appends, and creates the file if it is missing, so a test can add text behind output that
// scripts have already left there. The stream closes on return, before the console reads the file.
void WriteFile(const std::string& path, std::string_view data) {
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f << data;
}

// Records what the console tells its front-end and hands out lines as a terminal would.
class RecordingFrontEnd : public ScriptWindowFrontEnd {
public:
    // Decides whether Open gets a dialog; a test sets create_ok to false to make creation fail.
    bool Create() override { return create_ok; }
    void Show() override { events += "show;"; }
    void Hide() override { events += "hide;"; }
    void LinesChanged(const std::vector<std::string>& lines, size_t first, int sel) override {
        // Takes only the lines from first onward and never removes any, so as long as the list is
        // not cleared, shown equals it only if each line was reported exactly once.
        for (size_t i = first; i < lines.size(); ++i) shown.push_back(lines[i]);
        selected = sel;
    }
    void StackCountChanged(std::string_view text) override { stack = text; }
    void CommandLineChanged(std::string_view text) override { command = text; }
    bool TakeLine(std::string* line) override {
        // False means that no line is ready; the caller's string is then left as it was.
        if (typed.empty()) return false;
        *line = typed.front();
        typed.pop_front();
        return true;
    }
    void LineRefused(std::string_view line) override { refused.emplace_back(line); }

    bool create_ok = true;
    std::string events;
    std::vector<std::string> shown;  // every line as it was reported new
    // Starts at -2, which is neither an index nor the -1 that goes with an empty list, so a
    // front-end that was never told stands out.
    int selected = -2;
    std::string stack;
    std::string command;
    std::deque<std::string> typed;
    std::vector<std::string> refused;
};

class ScriptWindowTest : public ScriptTest {
protected:
    void SetUp() override {
        // The interpreter must exist first, because the window is built on a pointer to it.
        ScriptTest::SetUp();
        window_ = std::make_unique<ScriptWindow>(in_.get(), "QORGSOUT.TMP");
        window_->SetFrontEnd(&front_);
        // From here on script output goes to QORGSOUT.TMP, which the console reads into its list
        // and then deletes. That is why these tests look at List() for output.
        ASSERT_TRUE(window_->RedirectOutput());
        // Stands in for the message box: it records caption, text and style joined by ":", and
        // answers from the queue.
        in_->show_message = [this](std::string_view text, std::string_view caption, uint32_t style) {
            asked_.push_back(std::string(caption) + ":" + std::string(text) + ":" + std::to_string(style));
            // A question the test did not prepare for is answered No, so no file is overwritten by
            // surprise.
            if (answers_.empty()) return kIdNo;
            int a = answers_.front();
            answers_.pop_front();
            return a;
        };
    }
    void TearDown() override {
        // The window goes before the base class drops the interpreter it points to.
        window_.reset();
        ScriptTest::TearDown();
    }

    // Opens the console and types each command followed by Enter.
    void Enter(std::initializer_list<std::string_view> commands) {
        // A hidden console still exists and is not reopened here, so keys sent to it are dropped.
        // A test that hid the console must call Open itself.
        if (!window_->Exists()) window_->Open();
        for (std::string_view c : commands) window_->Type(std::string(c) + "\r");
    }
    std::string List() {
        std::string s;
        for (const auto& l : window_->lines()) s += (s.empty() ? "" : "|") + l;
        return s;
    }

    // Counts what the console asks of the application.
    void HookServices() {
        // Optional: a test that does not call this leaves the services as the window set them up.
        window_->present_screen = [this] { ++presented_; };
        window_->redraw_screen = [this] { ++redrawn_; };
        window_->post_activation = [this] { ++activations_; };
        window_->show_system_cursor = [this] { return ++cursor_; };
        // Keeps each routing change in order; a nullptr entry means that the console gave up the
        // routing.
        window_->set_console_window = [this](ScriptWindow* w) { routed_.push_back(w); };
    }
    int presented_ = 0, redrawn_ = 0, activations_ = 0, cursor_ = 0;
    std::vector<ScriptWindow*> routed_;

    RecordingFrontEnd front_;
    std::unique_ptr<ScriptWindow> window_;
    std::deque<int> answers_;
    std::vector<std::string> asked_;
};

// ---------------------------------------------------------------- commands and output

TEST_F(ScriptWindowTest, OpenShowsAnEmptyListAndTheStackCount) {
    Run("7 8");
    // Open returns true only when it creates the dialog. For a dialog that already exists it shows
    // it and returns false.
    EXPECT_TRUE(window_->Open());
    EXPECT_TRUE(window_->IsVisible());
    EXPECT_EQ(List(), "");
    EXPECT_EQ(window_->stack_count(), "2");
    EXPECT_EQ(front_.stack, "2");
    EXPECT_EQ(window_->command_line(), "");
    EXPECT_EQ(front_.events, "show;");
    // The refresh does not run its "0 pop": both operands are still there.
    EXPECT_EQ(Stack(), "int:7 int:8");
}

TEST_F(ScriptWindowTest, TypedCommandsAndWhatTheyWrite) {
    // Interned up front, because the printed form of a name contains its id and the expected text
    // needs it.
    const int foo = in_->Intern("foo");
    // The number before ">" is the stack count before the command ran, and count is the one after
    // it: "1 2 add" is listed with 0 and leaves 1.
    struct Case {
        std::string_view command;
        std::string list;   // the list after the command, lines joined by "|"
        std::string count;  // the stack-count field
    } cases[] = {
        {"1 2 add", "0>1 2 add", "1"},
        {"1 print", "0>1 print|1", "0"},
        {"foo", "0>foo|foo : Name Not Found : foo", "0"},
        {"1 add 5", "0>1 add 5|add : Operand Stack Underflow|add : Invalid Operand Type", "1"},
        {"/foo print", "0>/foo print|/foo (id=" + std::to_string(foo) + ")", "0"},
        // Control characters are dropped, so "2" and "add" run together.
        {"1 2\tadd", "0>1 2add", "1"},
        {"   ", "0>   ", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command));
        // Each row expects a history line that starts with "0>" and a list holding only its own
        // lines, so both the stack and the list are emptied.
        in_->ClearStack();
        window_->Clear();
        Enter({c.command});
        EXPECT_EQ(List(), c.list);
        EXPECT_EQ(window_->stack_count(), c.count);
        EXPECT_EQ(window_->command_line(), "");
        // The newest line is selected: after "1 print" the list has two lines and the selection is
        // 1.
        EXPECT_EQ(window_->selected(), static_cast<int>(window_->lines().size()) - 1);
        EXPECT_FALSE(std::filesystem::exists("QORGSOUT.TMP"));
    }
}

TEST_F(ScriptWindowTest, NothingRunsBeforeEnterAndTheHistoryCountsTheStack) {
    window_->Open();
    window_->Type("1 2");
    EXPECT_EQ(window_->command_line(), "1 2");
    EXPECT_EQ(List(), "");
    window_->Type("\r");
    // Counts traced: "1 2" starts at 0 and leaves 2, "3" makes it 3, "add add" reduces that to the
    // single 6, and x therefore runs at 1 and fails.
    Enter({"3", "add add", "x"});
    EXPECT_EQ(List(), "0>1 2|2>3|3>add add|1>x|x : Name Not Found : x");
    EXPECT_EQ(Stack(), "int:6");
    // Nothing was cleared, so equality shows that each line was reported once, in order.
    EXPECT_EQ(front_.shown, window_->lines());
    EXPECT_EQ(front_.selected, 4);
}

TEST_F(ScriptWindowTest, CommandLineKeepsAtMostAHundredCharacters) {
    window_->Open();
    // The last 20 of the 120 characters are dropped; the first 100 stay.
    window_->Type(std::string(120, '1'));
    EXPECT_EQ(window_->command_line(), std::string(100, '1'));
    // Enter does not fit: nothing runs.
    window_->Type("\r");
    EXPECT_EQ(List(), "");
    EXPECT_EQ(window_->command_line().size(), kCommandLineLimit);

    // 98 characters leave room for the line break.
    window_->Reset();
    EXPECT_EQ(window_->command_line(), "");
    // 2 + 93 + 3 = 98 characters. The padding is spaces, so the command still pushes 1 and pops
    // it, which leaves a count of 0.
    const std::string longest = "1 " + std::string(93, ' ') + "pop";
    ASSERT_EQ(longest.size(), 98u);
    window_->Type(longest + "\r");
    EXPECT_EQ(List(), "0>" + longest);
    EXPECT_EQ(window_->stack_count(), "0");
}

TEST_F(ScriptWindowTest, OutputIsCollectedInPiecesAndTheFileDeleted) {
    window_->Open();
    // Lines that scripts and errors leave between commands are collected by the next one.
    Run("\"waiting\" print zzz");
    EXPECT_TRUE(std::filesystem::exists("QORGSOUT.TMP"));
    Enter({"5 pop"});
    // The history line is added before the file is read, so older output appears below the command
    // that collected it.
    EXPECT_EQ(List(), "0>5 pop|\"waiting\"|zzz : Name Not Found : zzz");

    window_->Clear();
    const std::string a150(150, 'a');
    const std::string b99(99, 'b');
    const std::string c98(98, 'c');
    // Pieces hold at most 99 characters, so 150 a's become 99 and 51. A piece is cut at its first
    // carriage return or zero byte, which loses "here" and "byte". The final "last" has no line
    // end and is still listed.
    WriteFile("QORGSOUT.TMP", a150 + "\r\n" + b99 + "\r\n" + c98 + "\r\n" + "cut\rhere\r\n" +
                                  "bare\n" + "zero" + std::string(1, '\0') + "byte\r\n" + "last");
    window_->Reset();
    std::vector<std::string> want = {
        std::string(99, 'a'), std::string(51, 'a'),
        b99, "",   // 99 characters fill a piece; the line break is a piece of its own
        c98, "",   // 98 characters and the carriage return fill a piece; the "\n" is left
        "cut",
        "bare",
        "zero",
        "last",
    };
    EXPECT_EQ(window_->lines(), want);
    EXPECT_FALSE(std::filesystem::exists("QORGSOUT.TMP"));
}

TEST_F(ScriptWindowTest, ResetRefreshesWithoutRunningAndClearsThePendingError) {
    window_->Open();
    Run("1 2 3");
    // An error left pending outside a command: Reset sets it back to 0, while the three operands
    // stay.
    in_->SetError(kErrRange);
    WriteFile("QORGSOUT.TMP", "from a script\r\n");
    window_->Reset();
    EXPECT_EQ(List(), "from a script");
    EXPECT_EQ(window_->stack_count(), "3");
    EXPECT_EQ(in_->error_code, 0);
    EXPECT_EQ(Stack(), "int:1 int:2 int:3");
    EXPECT_EQ(window_->command_line(), "");
}

TEST_F(ScriptWindowTest, ExitTypedAtTopLevelDoesNotCutLaterCommands) {
    // If the exit flag raised by the first command stayed set, the second would be cut short
    // instead of leaving 3.
    Enter({"exit", "1 2 add"});
    EXPECT_EQ(Stack(), "int:3");
    EXPECT_EQ(in_->exit_flag, 0);
}

TEST_F(ScriptWindowTest, WithoutAnInterpreterNothingRuns) {
    // A console with no interpreter still opens and still collects the output file on Enter, but
    // the typed command gets no history line.
    ScriptWindow alone(nullptr, "QORGSOUT.TMP");
    EXPECT_FALSE(alone.RedirectOutput());
    EXPECT_TRUE(alone.Open());
    WriteFile("QORGSOUT.TMP", "left over\r\n");
    alone.Type("1 2 add\r");
    EXPECT_EQ(alone.lines(), std::vector<std::string>{"left over"});
    // The count field stays blank, not "0", as there is no stack to count.
    EXPECT_EQ(alone.stack_count(), "");
    EXPECT_EQ(Stack(), "");
}

// ---------------------------------------------------------------- recall

TEST_F(ScriptWindowTest, SelectingAHistoryLineRecallsItsCommand) {
    // Leaves three lines: "0>1 2 3" at index 0, "3>x" at 1 and the error at 2. The recalled
    // command is therefore listed next at index 3, again with 3, because the failed name left the
    // stack alone.
    Enter({"1 2 3", "x"});
    ASSERT_EQ(window_->lines()[1], "3>x");
    window_->SelectLine(1);
    EXPECT_EQ(window_->command_line(), "x");
    EXPECT_EQ(front_.command, "x");
    window_->Type("\r");
    EXPECT_EQ(window_->lines()[3], "3>x");

    // The recalled command is what follows the first ">", so "a>b>c" gives "b>c" and ">" gives an
    // empty command. A line with no ">" recalls nothing.
    struct Case {
        std::string line;
        std::string recalled;  // "-" when the command line stays as it was
    } cases[] = {
        {"3>x", "x"},
        {"a>b>c", "b>c"},
        {">", ""},
        {"no mark here", "-"},
        {"", "-"},
        {std::string(90, 'q') + ">y", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        window_->Clear();
        // Sending the line through the output file puts any text in the list, including forms no
        // typed command would produce. The longest is 92 characters, short enough to stay in one
        // piece.
        WriteFile("QORGSOUT.TMP", c.line + "\r\n");
        window_->Reset();
        ASSERT_EQ(window_->lines().size(), 1u);
        // The typed "-" tells a command line that was left alone from one that was replaced by an
        // empty command.
        window_->Type("-");
        window_->SelectLine(0);
        EXPECT_EQ(window_->selected(), 0);
        EXPECT_EQ(window_->command_line(), c.recalled);
        window_->Reset();  // empties the command line
    }
}

TEST_F(ScriptWindowTest, SelectingOutsideTheListChangesNothing) {
    Enter({"x"});
    window_->Type("abc");
    // The list holds the history line and the error, so 2 is the first index past its end.
    for (int index : {-1, 2, 1000}) window_->SelectLine(index);
    EXPECT_EQ(window_->command_line(), "abc");
    EXPECT_EQ(window_->selected(), 1);
}

// ---------------------------------------------------------------- closing and the services

TEST_F(ScriptWindowTest, QuitHidesTheConsole) {
    HookServices();
    Enter({"quit 1 2"});
    EXPECT_FALSE(window_->IsVisible());
    // Quitting only hides the dialog: it still exists and keeps its list for the next Open.
    EXPECT_TRUE(window_->Exists());
    EXPECT_EQ(List(), "0>quit 1 2");
    EXPECT_EQ(in_->error_code, 0);
    EXPECT_EQ(presented_, 1);
    // Hiding gives up the routing, even though the console was never activated here.
    EXPECT_EQ(routed_, std::vector<ScriptWindow*>{nullptr});
    EXPECT_EQ(front_.events, "show;hide;");
    // A hidden console takes no keys; opening it again shows the same list.
    window_->Type("5\r");
    EXPECT_EQ(window_->lines().size(), 1u);
    // False because the dialog was already there, not because opening failed.
    EXPECT_FALSE(window_->Open());
    EXPECT_TRUE(window_->IsVisible());
    EXPECT_EQ(List(), "0>quit 1 2");
}

TEST_F(ScriptWindowTest, DialogMessagesReachTheApplicationServices) {
    HookServices();
    window_->OnMouseMove();  // no dialog yet
    EXPECT_EQ(cursor_, 0);
    window_->Open();
    // The first Open does not redraw the screen; opening again while the dialog exists does.
    EXPECT_EQ(redrawn_, 0);
    window_->OnActivate(true);
    window_->OnActivate(false);
    window_->OnMouseMove();
    window_->OnPaint();
    // One call, not two: the mouse move before the dialog existed was ignored.
    EXPECT_EQ(cursor_, 1);
    EXPECT_EQ(presented_, 1);
    EXPECT_EQ(routed_, (std::vector<ScriptWindow*>{window_.get(), nullptr}));

    EXPECT_FALSE(window_->Open());
    EXPECT_EQ(redrawn_, 1);
    window_->OnMoved();
    // The first Open adds "show;". The second Open and the move each hide the dialog and show it
    // again.
    EXPECT_EQ(front_.events, "show;hide;show;hide;show;");
    EXPECT_TRUE(window_->IsVisible());

    window_->OnClose();
    EXPECT_FALSE(window_->IsVisible());
    // Closing through the dialog posts no activation, while the closescriptwindow operator below
    // posts one. Both present the screen.
    EXPECT_EQ(activations_, 0);
    EXPECT_EQ(presented_, 2);
    window_->Open();
    Run("closescriptwindow");
    EXPECT_FALSE(window_->IsVisible());
    EXPECT_EQ(activations_, 1);
    EXPECT_EQ(presented_, 3);
    EXPECT_EQ(routed_.back(), nullptr);
    // Destroying an active console takes the routing away from it.
    window_->Open();
    window_->OnActivate(true);
    EXPECT_TRUE(window_->Destroy());
    EXPECT_EQ(routed_.back(), nullptr);
}

TEST_F(ScriptWindowTest, CreationCanFailAndDestroyForgetsTheDialog) {
    front_.create_ok = false;
    EXPECT_FALSE(window_->Open());
    // A failed creation leaves no dialog behind, so the next Open tries again from the start.
    EXPECT_FALSE(window_->Exists());
    front_.create_ok = true;
    Enter({"1"});
    EXPECT_TRUE(window_->Destroy());
    EXPECT_FALSE(window_->Exists());
    // The list belongs to the dialog and goes with it. The operand typed earlier lives in the
    // interpreter, which is why the new dialog counts 1.
    EXPECT_EQ(List(), "");
    // False: there is no dialog left to destroy.
    EXPECT_FALSE(window_->Destroy());
    window_->Command(kScriptCommandLine);  // no dialog: ignored
    EXPECT_TRUE(window_->Open());
    EXPECT_EQ(window_->stack_count(), "1");
}

TEST_F(ScriptWindowTest, OperatorsOpenClearAndCloseTheConsole) {
    EXPECT_EQ(Run("openscriptwindow"), "");
    EXPECT_TRUE(window_->IsVisible());
    Enter({"1 print", "clearscriptwindow 2 print"});
    // The clear removes the command's own history line too. The 2 is printed after that and
    // collected when the command ends, so it stands alone.
    EXPECT_EQ(List(), "2");
    window_->Command(kScriptClearButton);
    EXPECT_EQ(List(), "");
    // Opening from a typed command refreshes inside the command: the output so far comes first.
    Enter({"\"a\" print openscriptwindow \"b\" print"});
    // The "a" is collected by the refresh in mid-command and the "b" at its end, and neither shows
    // up twice.
    EXPECT_EQ(List(), "0>\"a\" print openscriptwindow \"b\" print|\"a\"|\"b\"");
    Enter({"closescriptwindow"});
    EXPECT_FALSE(window_->IsVisible());
    EXPECT_EQ(Stack(), "");
}

TEST_F(ScriptWindowTest, OperatorsWithoutAConsole) {
    window_.reset();
    // The window takes its pointer out of the interpreter when it is destroyed, so the operators
    // below find no console.
    EXPECT_EQ(in_->script_window, nullptr);
    EXPECT_EQ(Run("openscriptwindow closescriptwindow clearscriptwindow"), "");
    // Saving still pushes a result, 0 for not saved, while the other three operators push nothing.
    EXPECT_EQ(Run("\"x.txt\" savescriptwindow"), "int:0");
    EXPECT_FALSE(std::filesystem::exists("x.txt"));
    in_->ClearStack();
    // An operand that is not a string is used up and no result is pushed; an empty stack gives no
    // result either.
    EXPECT_EQ(Run("5 savescriptwindow"), "");
    EXPECT_EQ(Run("savescriptwindow"), "");
}

// ---------------------------------------------------------------- save

TEST_F(ScriptWindowTest, SaveWritesEachLineWithCarriageReturnLineFeed) {
    Enter({"1 print", "2 pop"});
    // Saving pushes -1 for success and 0 for failure. The command goes through Run and is not
    // typed, so it adds no history line to the saved text.
    EXPECT_EQ(Run("\"console.txt\" savescriptwindow"), "int:-1");
    // No question is asked, because console.txt did not exist yet.
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(ReadFileText("console.txt"), "0>1 print\r\n1\r\n0>2 pop\r\n");
}

TEST_F(ScriptWindowTest, SaveAsksBeforeOverwriting) {
    Enter({"1 2"});
    WriteFile("old.txt", "keep me");
    // Removes the 1 and 2 typed above, so that Run shows only what the save pushes.
    in_->ClearStack();
    // No leaves the file and pushes 0.
    answers_ = {kIdNo};
    EXPECT_EQ(Run("\"old.txt\" savescriptwindow"), "int:0");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "Saving Script Window:Do you wish to overwrite old.txt?:4");
    EXPECT_EQ(ReadFileText("old.txt"), "keep me");
    // Anything but Yes counts as No.
    answers_ = {kIdCancel};
    EXPECT_FALSE(window_->Save("old.txt"));
    EXPECT_EQ(ReadFileText("old.txt"), "keep me");
    answers_ = {kIdYes};
    EXPECT_TRUE(window_->Save("old.txt"));
    EXPECT_EQ(ReadFileText("old.txt"), "0>1 2\r\n");
    // Without a message service nobody says Yes.
    in_->show_message = nullptr;
    EXPECT_FALSE(window_->Save("old.txt"));
}

TEST_F(ScriptWindowTest, SaveFailuresAndAConsoleWithoutDialog) {
    std::filesystem::create_directory("folder");
    // A Yes is waiting, so a failure on the existing "folder" cannot be put down to a refused
    // overwrite. The three names fail in turn: empty, a directory, and a path whose directories do
    // not exist.
    answers_ = {kIdYes};
    EXPECT_EQ(Run("\"\" savescriptwindow \"folder\" savescriptwindow \"no/such/dir/f.txt\" savescriptwindow"),
              "int:0 int:0 int:0");
    in_->ClearStack();
    // A zero byte ends the name.
    ScriptObject s = in_->NewStringFrom(std::string_view("short\0long", 10));
    // The explicit length, 5 + 1 + 4 = 10, is what carries the zero byte into the script string;
    // without it the view would end at "short".
    in_->Push(s);
    in_->ExecuteText("savescriptwindow");
    EXPECT_EQ(Stack(), "int:-1");
    EXPECT_TRUE(std::filesystem::exists("short"));
    // No dialog: an empty file.
    EXPECT_EQ(ReadFileText("short"), "");
}

// ---------------------------------------------------------------- terminal input

TEST_F(ScriptWindowTest, PollRunsOneReadyLinePerCall) {
    window_->Poll();  // no dialog: nothing taken
    front_.typed = {"1 2 add", "print"};
    window_->Poll();
    // Both lines are still queued, as Poll takes nothing until a dialog exists.
    EXPECT_EQ(front_.typed.size(), 2u);
    window_->Open();
    window_->Poll();
    EXPECT_EQ(List(), "0>1 2 add");
    window_->Poll();
    // The second poll ran print; this third one finds no line ready and changes nothing.
    window_->Poll();
    EXPECT_EQ(List(), "0>1 2 add|1>print|3");

    // The limit is 98 characters without the line end: 99 digits are refused, while 98 spaces plus
    // carriage return and line feed are run.
    front_.typed = {std::string(99, '1'), std::string(98, ' ') + "\r\n", "quit", "7"};
    window_->Poll();
    EXPECT_EQ(front_.refused, std::vector<std::string>{std::string(99, '1')});
    window_->Poll();
    EXPECT_EQ(window_->lines().back(), "0>" + std::string(98, ' '));
    window_->Poll();
    EXPECT_FALSE(window_->IsVisible());
    window_->Poll();  // hidden: the line waits
    // The quit line hid the console, so "7" stays with the front-end until the console is shown
    // again.
    EXPECT_EQ(front_.typed.size(), 1u);
}

TEST(TerminalScriptFrontEnd, PrintsNewLinesAndTakesLinesFromItsReader) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    std::deque<std::string> typed = {"first"};
    // The reader returns false when nothing is waiting, and TakeLine passes that result on, as the
    // second call below shows.
    TerminalScriptFrontEnd fe(out, err, [&](std::string* line) {
        if (typed.empty()) return false;
        *line = typed.front();
        typed.pop_front();
        return true;
    });
    fe.LinesChanged({"a", "b"}, 0, 1);
    // Only lines from index 2 on are printed, so a and b do not appear again. The empty list that
    // follows prints nothing.
    fe.LinesChanged({"a", "b", "c"}, 2, 2);
    fe.LinesChanged({}, 0, -1);
    fe.LineRefused("too long");
    std::string line;
    EXPECT_TRUE(fe.TakeLine(&line));
    EXPECT_EQ(line, "first");
    EXPECT_FALSE(fe.TakeLine(&line));
    // Closes the file after reading it, so it can be used only once for each stream.
    auto text = [](std::FILE* f) {
        std::rewind(f);
        std::string s;
        // c is an int so that EOF stays distinct from every byte value.
        for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
        std::fclose(f);
        return s;
    };
    EXPECT_EQ(text(out), "a\nb\nc\n");
    EXPECT_EQ(text(err), "script console: not run, longer than 98 characters: too long\n");
}

TEST(LineSplitter, CutsBytesIntoLines) {
    // Feeds need not match lines: "ab" and "c\r\nde" give abc, and de waits for a line end or for
    // End. A carriage return is dropped only before a line feed. With the limit of 8, "123456789"
    // is cut to its first eight characters and the rest is skipped up to the line feed.
    struct Case {
        std::vector<std::string> feeds;
        bool end;
        std::vector<std::string> lines;  // a "!" prefix marks a line cut at the limit
    } cases[] = {
        {{"abc\n"}, false, {"abc"}},
        {{"ab", "c\r\nde"}, false, {"abc"}},
        {{"ab", "c\r\nde"}, true, {"abc", "de"}},
        {{"\n\r\n"}, false, {"", ""}},
        {{"x\ry\n"}, false, {"x\ry"}},
        {{"12345678\n"}, false, {"12345678"}},
        {{"12345678\r\n"}, false, {"12345678"}},
        {{"123456789\nok\n"}, false, {"!12345678", "ok"}},
        {{"1234", "56789abc", "def\nok"}, true, {"!12345678", "ok"}},
        {{"123456789"}, true, {"!12345678"}},
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        platform::LineSplitter s(8);
        for (const auto& f : c.feeds) s.Feed(f);
        // Without End an unfinished last line is held back, since more bytes could still follow.
        if (c.end) s.End();
        std::vector<std::string> got;
        std::string line;
        bool cut = false;
        while (s.Next(&line, &cut)) got.push_back((cut ? "!" : "") + line);
        EXPECT_EQ(got, c.lines) << (c.feeds.empty() ? "" : c.feeds[0]);
        // The loop above read until Next had no more lines, so drained() now depends only on
        // whether End was called.
        EXPECT_EQ(s.drained(), c.end);
    }
}

}  // namespace
}  // namespace qorse::testing
