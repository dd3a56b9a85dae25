// The stack of open dialogs: the order of open, close and raise with their procedures, the
// refusals for nested dialogs, the enumeration, the time-out, the modal loop with the frame
// going on inside it (nested too), and procedures that free or close dialogs under the walk
// that runs them.

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "ui_fixture.h"

namespace qorse::testing {
namespace {

using platform::WM_LBUTTONDOWN;
using platform::WM_LBUTTONUP;

// The frame's network: counts what the modal loop runs of it.
class CountingNetwork : public NetworkService {
public:
    void PumpMessages() override { ++pumps; }
    void PulseLockstep() override {}
    void SendPulse() override { ++pulses; }
    void Disconnect() override {}
    int PostGameMessage(GameMessage&) override { return 1; }
    void OnServiceCommand(uint32_t, intptr_t) override {}
    bool GetLobbySessionName(std::string*) override { return false; }
    bool SpawnLobbyStub(const std::string&) override { return false; }
    int pumps = 0;
    int pulses = 0;
};

// The window procedure of the test's main window: keys and the mouse to the interface.
Interface* g_window_ui = nullptr;
intptr_t TestWindowProc(platform::WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case platform::WM_CHAR: g_window_ui->OnKey(static_cast<uint32_t>(wparam), true, false); return 0;
        case platform::WM_KEYDOWN: g_window_ui->OnKey(static_cast<uint32_t>(wparam), false, false); return 0;
        case platform::WM_LBUTTONDOWN:
        case platform::WM_LBUTTONUP:
            g_window_ui->OnMouse(message, static_cast<int>(lparam & 0xffff), static_cast<int>(lparam >> 16));
            return 0;
        default: return platform::DefWindowProc(w, message, wparam, lparam);
    }
}

class DialogStackTest : public UiTest {
protected:
    DialogStackTest() {
        // Three dialogs that say what runs: a, b, c (slots 0, 1, 2).
        Run("/a 2 dialog def /b 2 dialog def /c 2 dialog def");
        for (const char* n : {"a", "b", "c"}) {
            const std::string d(n);
            Run(d + " -1 0 0 { \"open " + d + "\" print } { \"close " + d + "\" print } {} {} dialoginfo " + d +
                " { \"activate " + d + "\" print } setactivateprocedure");
        }
        Lines();
    }
};

TEST_F(DialogStackTest, OpenCloseAndRaiseKeepTheStackOrderAndRunTheirProcedures) {
    EXPECT_EQ(Run("a opendialog b opendialog c opendialog topdialog"), Id(2) + " | open a | open b | open c");
    EXPECT_EQ(Run("a opendialog"), " | opendialog : cannot open dialog");
    EXPECT_EQ(Run("a closedialog topdialog"), Id(2) + " | close a | activate c")
        << "closing below the top runs the activate procedure of the unchanged top";
    EXPECT_EQ(Run("b 0 setfocus topdialog b getfocus"), Id(1) + " -1")
        << "raised without its activate procedure; b has no item 0 to focus";
    EXPECT_EQ(Run("a 0 setfocus"), " | setfocus : SetFocus failed");
    EXPECT_EQ(Run("b closedialog topdialog"), Id(2) + " | close b | activate c");
    EXPECT_EQ(Run("b closedialog"), " | closedialog : CloseDialog failed");
    EXPECT_EQ(Run("a opendialog b opendialog { pop \"seen\" print } enumopendialogs"), " | open a | open b | seen | seen | seen");
    EXPECT_EQ(Run("{ pop \"first\" print exit } enumopendialogs"), " | first");
    EXPECT_EQ(Run("{ } enumopendialogs"), Id(1) + " " + Id(0) + " " + Id(2)) << "from the top down";
}

TEST_F(DialogStackTest, DialogsNestedInOpenDialogsAreOpenButNotOnTheStack) {
    EXPECT_EQ(Run("a b 10 10 {} {} {} additem pop a opendialog"), " | open a | open b");
    EXPECT_EQ(Run("b dialogisopen? c dialogisopen? topdialog"), "-1 0 " + Id(0));
    EXPECT_EQ(Run("b opendialog"), " | opendialog : cannot open subdialog as dialog");
    EXPECT_EQ(Run("b closedialog"), " | closedialog : CloseDialog failed");
    EXPECT_EQ(Run("c b 0 0 {} {} {} additem"), "-1 | additem : cannot add open dialog as an item");
    EXPECT_EQ(Run("c a 0 0 {} {} {} additem"), "-1 | additem : cannot add open dialog as an item");
    EXPECT_EQ(Run("a closedialog"), " | close b | close a") << "the sub-dialogs close first";
    EXPECT_EQ(Run("c a 0 0 {} {} {} additem pop a opendialog c opendialog"),
              " | open a | open b | opendialog : cannot open dialog with subdialog that are open as dialogs");
}

TEST_F(DialogStackTest, TheTimeOutClosesWhateverIsOnTopWhenItExpires) {
    platform::UseTestClock(true);
    platform::SetTestTime(5000);
    Run("a opendialog 100 dialogtimeout b opendialog");
    Lines();
    app_.RunFrame();
    EXPECT_EQ(Lines(), "");
    platform::SetTestTime(5100);
    app_.RunFrame();
    EXPECT_EQ(Lines(), "close b|activate a");
    platform::SetTestTime(5300);
    app_.RunFrame();
    EXPECT_EQ(Lines(), "") << "one time-out, and closing cleared it";
    Run("100 dialogtimeout 0 dialogtimeout");
    platform::SetTestTime(6000);
    app_.RunFrame();
    EXPECT_EQ(Lines(), "") << "0 cancels it";
    platform::UseTestClock(false);
}

// The program's frame: a main window whose messages reach this interface, and a network
// that counts the pump and the pulse.
class ModalLoopTest : public DialogStackTest {
protected:
    ModalLoopTest() {
        g_window_ui = &ui_;
        platform::RegisterClass({"UITESTCLASS", 0, TestWindowProc});
        window_ = platform::CreateWindow("UITESTCLASS", "ui", platform::WS_POPUP, 0, 0, 640, 480);
        app_.MainWindow = window_;
        app_.services.net = &net_;
    }
    ~ModalLoopTest() override {
        app_.services.net = nullptr;
        platform::DestroyWindow(window_);
        platform::UnregisterClass("UITESTCLASS");
        g_window_ui = nullptr;
    }
    void Post(uint32_t message, uintptr_t wparam, intptr_t lparam = 0) {
        ASSERT_TRUE(platform::PostMessage(window_, message, wparam, lparam));
    }
    platform::WindowHandle window_{};
    CountingNetwork net_;
};

TEST_F(ModalLoopTest, WithNoOpenDialogTheLoopReturnsAtOnce) {
    EXPECT_EQ(Run("modalloop 1"), "1");
    EXPECT_EQ(app_.ModalDepth, 0);
}

TEST_F(ModalLoopTest, TheFrameGoesOnInsideTheLoopUntilItsDialogLeavesTheTop) {
    Run("a -1 0 0 {} {} { a closedialog } {} dialoginfo");
    Post(platform::WM_CHAR, 27);
    const int32_t ticks = app_.game.TickCounter;
    EXPECT_EQ(Run("a opendialog b opendialog a 0 setfocus modalloop \"after\" print"),
              " | open b | activate b | after")
        << "a's procedures were replaced; its Esc closed it and b came back on top";
    EXPECT_EQ(app_.ModalDepth, 0);
    EXPECT_GT(net_.pulses, 0) << "the loop sends the network pulse";
    EXPECT_EQ(net_.pumps, 0) << "and leaves the game messages alone";
    EXPECT_GE(app_.game.TickCounter, ticks);
}

TEST_F(ModalLoopTest, ALoopInsideALoopEndsWithItsOwnDialogAndTheOuterGoesOn) {
    platform::ClockThread clock;
    // Enter on a opens b and waits for it; Esc closes whichever is on top.
    Run("a -1 0 0 {} {} { a closedialog } { b opendialog modalloop \"inner done\" print } dialoginfo "
        "b -1 0 0 {} {} { b closedialog } {} dialoginfo");
    Post(platform::WM_CHAR, 13);
    Post(platform::WM_CHAR, 27);
    Post(platform::WM_CHAR, 27);
    EXPECT_EQ(Run("a opendialog modalloop \"outer done\" print"), " | activate a | inner done | outer done");
    EXPECT_EQ(Run("topdialog"), "-1");
    EXPECT_EQ(app_.ModalDepth, 0);
    // A time-out ends a loop too, as the frame closes the top dialog.
    EXPECT_EQ(Run("a opendialog 30 dialogtimeout modalloop topdialog"), "-1");
}

TEST_F(ModalLoopTest, ProceduresThatFreeOrCloseDialogsUnderTheWalkLeaveNothingDangling) {
    const std::string rect = std::to_string(display_.graphic_pool.CreateXYWH(0, 0, 40, 40));
    // a's button frees a itself; b's closes c below it; c's item opens a modal loop on a.
    Run("a " + rect + " 0 0 { a free } { a free \"freed\" print } {} additem pop "
        "b " + rect + " 0 0 {} { c closedialog b closedialog } {} additem pop "
        "c opendialog b opendialog");
    Lines();
    EXPECT_EQ(Click(5, 5), "close c|activate b|close b");
    EXPECT_EQ(Run("topdialog"), "-1");
    Run("a opendialog");
    EXPECT_EQ(Mouse(platform::WM_MOUSEMOVE, 5, 5), "close a") << "the hover procedure freed its dialog";
    EXPECT_EQ(ui_.dialogs.GetDialog(kDialogIdBase), nullptr);
    EXPECT_EQ(Run("topdialog currentdialog"), "-1 -1");
    // A click that frees the dialog during a modal loop on it ends the loop.
    Run("/a 2 dialog def a " + rect + " 0 0 {} { a free } {} additem pop");
    Post(WM_LBUTTONDOWN, 0, 5 | (5 << 16));
    Post(WM_LBUTTONUP, 0, 5 | (5 << 16));
    EXPECT_EQ(Run("a opendialog modalloop topdialog"), "-1");
    EXPECT_EQ(ui_.dialogs.GetDialog(kDialogIdBase), nullptr);
}

TEST_F(DialogStackTest, AScreenModeSwitchClosesEveryDialogWithoutActivating) {
    Run("a opendialog b opendialog");
    Lines();
    app_.SetViewMode(2);
    EXPECT_EQ(Lines(), "close b|close a");
    EXPECT_EQ(Run("topdialog"), "-1");
}

TEST_F(DialogStackTest, ClosePopupsAndActivateProceduresAreStoredAsGiven) {
    EXPECT_EQ(Types("{ 1 pop } setclosepopupsproc getclosepopupsproc"), "proc[2]");
    Run("{ \"popups closed\" print } setclosepopupsproc");
    ui_.ClosePopups();
    EXPECT_EQ(Lines(), "popups closed");
    EXPECT_EQ(Types("setclosepopupsproc getclosepopupsproc"), "null | setclosepopupsproc : Operand Stack Underflow");
    ui_.ClosePopups();
    EXPECT_EQ(Types("a 5 setactivateprocedure"), "int:" + Id(0) + " | setactivateprocedure : Invalid Operand");
    EXPECT_EQ(Types("7 { } setactivateprocedure"), " | setactivateprocedure : no dialog");
}

}  // namespace
}  // namespace qorse::testing
