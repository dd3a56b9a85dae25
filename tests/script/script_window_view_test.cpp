// The script console in a window of its own, played through a console window without a
// screen: what the user does in the window reaches the console as the dialog's messages, and
// the window shows what the console holds.

#include <cstdlib>
#include <memory>

#include "platform/console_window.h"
#include "platform/window.h"
#include "script/script_window.h"
#include "script/script_window_view.h"
#include "script_fixture.h"

namespace qorse::testing {
namespace {

class WindowFrontEndTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        console_ = std::make_unique<ScriptWindow>(in_.get(), "QORGSOUT.TMP");
        front_ = std::make_unique<WindowScriptFrontEnd>(
            console_.get(), [this](platform::ConsoleWindowListener* listener, size_t limit) {
                ++made_;
                return make_fails_ ? nullptr
                                   : std::make_unique<platform::ConsoleWindow>(listener, limit);
            });
        console_->SetFrontEnd(front_.get());
        ASSERT_TRUE(console_->RedirectOutput());
    }
    void TearDown() override {
        console_.reset();
        front_.reset();
        ScriptTest::TearDown();
    }

    platform::ConsoleWindow& Window() { return *front_->window(); }
    std::string List(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += (s.empty() ? "" : "|") + l;
        return s;
    }
    // The window's list must always be the console's.
    std::string Shown() {
        EXPECT_EQ(Window().lines(), console_->lines());
        return List(Window().lines());
    }
    // The frame loop's part.
    void Frame() { console_->Poll(); }

    std::unique_ptr<ScriptWindow> console_;
    std::unique_ptr<WindowScriptFrontEnd> front_;
    int made_ = 0;
    bool make_fails_ = false;
};

TEST_F(WindowFrontEndTest, TypedCommandRunsAtEnter) {
    ASSERT_TRUE(console_->Open());
    ASSERT_TRUE(Window().visible());
    Window().Text("1 2 add");
    EXPECT_EQ(console_->command_line(), "1 2 add");
    EXPECT_EQ(Shown(), "");
    Window().Key(platform::ConsoleKey::kEnter);
    EXPECT_EQ(Shown(), "0>1 2 add");
    EXPECT_EQ(Window().stack_count(), "1");
    EXPECT_EQ(Window().command().text(), "");
    EXPECT_EQ(Window().selected(), 0);
    Window().Text("1 print");
    Window().Key(platform::ConsoleKey::kEnter);
    EXPECT_EQ(Shown(), "0>1 2 add|1>1 print|1");
    EXPECT_EQ(Window().selected(), 2);
}

TEST_F(WindowFrontEndTest, EditedLineRunsAsTheFieldShowsIt) {
    console_->Open();
    struct Case {
        const char* name;
        void (*play)(platform::ConsoleWindow&);
        const char* list;
        const char* count;
    } cases[] = {
        {"backspace",
         [](platform::ConsoleWindow& w) {
             w.Text("3 4 mulx");
             w.Key(platform::ConsoleKey::kBackspace);
         },
         "0>3 4 mul", "1"},
        {"insert in the middle",
         [](platform::ConsoleWindow& w) {
             w.Text("1 3 add");
             w.Key(platform::ConsoleKey::kHome);
             w.Key(platform::ConsoleKey::kRight);
             w.Key(platform::ConsoleKey::kRight);
             w.Text("2 ");
         },
         "0>1 2 3 add", "2"},
        {"delete, then typing at the end",
         [](platform::ConsoleWindow& w) {
             w.Text("7 88");
             w.Key(platform::ConsoleKey::kLeft);
             w.Key(platform::ConsoleKey::kDelete);
             w.Text(" 9");
         },
         "0>7 8 9", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_->ClearStack();
        console_->Clear();
        c.play(Window());
        Window().Key(platform::ConsoleKey::kEnter);
        // The console could not follow the edit: the line waits for the next frame.
        EXPECT_EQ(Shown(), "");
        Frame();
        EXPECT_EQ(Shown(), c.list);
        EXPECT_EQ(Window().stack_count(), c.count);
        EXPECT_EQ(Window().command().text(), "");
        Frame();  // taken once
        EXPECT_EQ(Shown(), c.list);
    }
}

TEST_F(WindowFrontEndTest, ClickedLineIsRecalledAndRunsAgain) {
    console_->Open();
    Window().Text("1 2 add");
    Window().Key(platform::ConsoleKey::kEnter);
    const platform::ConsoleRect text = Window().layout().list_text;
    Window().MouseDown(text.x + 10, text.y + 3);
    Window().MouseUp(text.x + 10, text.y + 3);
    EXPECT_EQ(console_->selected(), 0);
    EXPECT_EQ(console_->command_line(), "1 2 add");
    EXPECT_EQ(Window().command().text(), "1 2 add");
    // The field agrees with the console again, so typing goes to it key by key.
    Window().Text(" 5");
    EXPECT_EQ(console_->command_line(), "1 2 add 5");
    Window().Key(platform::ConsoleKey::kEnter);
    EXPECT_EQ(Shown(), "0>1 2 add|1>1 2 add 5");
    EXPECT_EQ(Window().stack_count(), "3");
    Window().Key(platform::ConsoleKey::kUp);  // the line above the selected one
    EXPECT_EQ(console_->command_line(), "1 2 add");
}

TEST_F(WindowFrontEndTest, ClearCloseAndReopen) {
    int routed = 0;
    int unrouted = 0;
    console_->set_console_window = [&](ScriptWindow* w) { ++(w ? routed : unrouted); };
    console_->Open();
    Window().Text("5");
    Window().Key(platform::ConsoleKey::kEnter);
    const platform::ConsoleRect b = Window().layout().clear_button;
    Window().MouseDown(b.x + 5, b.y + 5);
    Window().MouseUp(b.x + 5, b.y + 5);
    EXPECT_EQ(Shown(), "");

    Window().Focus(true);
    EXPECT_EQ(routed, 1);
    Window().CloseButton();
    EXPECT_FALSE(console_->IsVisible());
    EXPECT_FALSE(Window().visible());
    EXPECT_EQ(unrouted, 1);
    EXPECT_TRUE(console_->Exists());  // closing only hides

    EXPECT_FALSE(console_->Open());  // shown again, the same window
    EXPECT_TRUE(Window().visible());
    EXPECT_EQ(made_, 1);
    EXPECT_EQ(Window().stack_count(), "1");
}

TEST_F(WindowFrontEndTest, MovingRedrawsWithoutHiding) {
    console_->Open();
    int presented = 0;
    console_->present_screen = [&] { ++presented; };
    Window().Moved();
    EXPECT_TRUE(Window().visible());
    EXPECT_TRUE(console_->IsVisible());
    Window().Exposed();
    EXPECT_EQ(presented, 1);  // the game screen under the dialog is presented first
}

TEST_F(WindowFrontEndTest, DestroyedFromItsOwnCommand) {
    console_->Open();
    // `quit` closes the console, and the close presents the screen, which here ends the
    // dialog while the window is still handling the Enter that ran it.
    console_->present_screen = [this] { console_->Destroy(); };
    Window().Text("quit");
    platform::ConsoleWindow* first = front_->window();
    first->Key(platform::ConsoleKey::kEnter);
    EXPECT_FALSE(console_->Exists());
    EXPECT_EQ(front_->window(), nullptr);

    console_->present_screen = {};
    EXPECT_TRUE(console_->Open());
    EXPECT_EQ(made_, 2);
    Window().Text("1");
    Window().Key(platform::ConsoleKey::kEnter);
    EXPECT_EQ(Shown(), "0>1");
}

TEST_F(WindowFrontEndTest, NoWindowNoDialog) {
    make_fails_ = true;
    EXPECT_FALSE(console_->Open());
    EXPECT_FALSE(console_->Exists());
    EXPECT_EQ(front_->window(), nullptr);
}

TEST(ScriptFrontEndChoice, TerminalWhenHeadless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::ShutdownWindowSystem();
    ASSERT_TRUE(platform::IsHeadless());
    std::unique_ptr<ScriptWindowFrontEnd> chosen = MakeScriptFrontEnd();
    EXPECT_NE(dynamic_cast<TerminalScriptFrontEnd*>(chosen.get()), nullptr);
    platform::ShutdownWindowSystem();
}

}  // namespace
}  // namespace qorse::testing
