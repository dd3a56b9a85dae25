// The routing of keys in its fixed order (the chat line, F1, the dialogs, the arrow keys, the
// hotkeys), the hotkey table's slots, the accelerator commands of the combat screen.

#include <gtest/gtest.h>

#include <string>

#include "ui_fixture.h"

namespace qorse::testing {
namespace {

using platform::VK_ESCAPE;
using platform::VK_F1;
using platform::VK_LEFT;
using platform::VK_UP;

// Stands in for the chat line. Text() hands out a reference, so the router edits the string in
// place, and Send() copies it without emptying it, so a test can compare the two afterwards.
class FakeChatLine : public ChatInputLine {
public:
    bool Active() override { return active; }
    std::string& Text() override { return text; }
    void Redraw() override { ++redraws; }
    void Close() override { active = false; }
    void Send() override { sent = text; }
    bool active = true;
    std::string text = "<> ";
    std::string sent;
    int redraws = 0;
};

class KeyboardTest : public UiTest {
protected:
    KeyboardTest() {
        // Every hotkey says what it is: the character codes of 'x' and Esc, and the key-downs
        // of Esc, F1 and the four arrows.
        Run("10 setmaxhotkeys");
        // The first number tells the kind of message, 1 for a character and 0 for a key-down, so
        // code 27 is bound twice and each binding must run only for its own kind.
        for (const char* k : {"1 120", "1 27", "0 27", "0 112", "0 37", "0 38", "0 39", "0 40"})
            Run(std::string(k) + " { \"hotkey " + k + "\" print } addhotkey");
    }
    // Sends a key and returns the lines its procedures wrote.
    std::string Key(uint32_t code, bool is_character, bool is_release = false) {
        ui_.OnKey(code, is_character, is_release);
        return Lines();
    }
};

TEST_F(KeyboardTest, TheChatLineTakesEveryCharacterAndKeyDownsReachNothing) {
    FakeChatLine chat;
    ui_.chat_line = &chat;
    EXPECT_FALSE(ui_.RouteKey('X', false, false));
    // Esc as a key-down leaves the line open; only the character 27, sent further down, closes it.
    EXPECT_EQ(Key('x', true) + Key(VK_ESCAPE, false), "") << "no hotkey ran";
    Key('!', true);
    Key(' ', true);
    EXPECT_EQ(chat.text, "<> x ") << "punctuation is never accepted";
    for (int i = 0; i < 200; ++i) Key(8, true);
    EXPECT_EQ(chat.text, "<> ") << "backspace stops at the prefix";
    // The prefix takes 3 of the 100 places, so 97 of these 120 letters are stored.
    for (int i = 0; i < 120; ++i) Key('a', true);
    EXPECT_EQ(chat.text.size(), 100u) << "the 101st character is ignored";
    Key(13, true);
    EXPECT_EQ(chat.sent, chat.text);
    Key(27, true);
    EXPECT_FALSE(chat.active);
    EXPECT_EQ(Key('x', true), "hotkey 1 120") << "a closed line lets keys on";
}

TEST_F(KeyboardTest, F1OpensTheConsoleOnlyWhileTheScriptWindowIsEnabled) {
    EXPECT_EQ(Key(VK_F1, false), "hotkey 0 112");
    Run("enablescriptwindow");
    EXPECT_EQ(Key(VK_F1, false), "");
    Run("disablescriptwindow");
    EXPECT_EQ(Key(VK_F1, false), "hotkey 0 112");
}

TEST_F(KeyboardTest, TheEscCharacterGoesToTheTopDialogAndItsKeyDownByTheDialogsKind) {
    // The third procedure given to dialoginfo is the one that the Esc character runs.
    Run("/d 1 dialog def d -1 0 0 {} {} { \"esc\" print } {} dialoginfo d opendialog");
    EXPECT_EQ(Key(27, true), "esc") << "and no further";
    EXPECT_EQ(Key(VK_ESCAPE, false), "") << "a modal dialog swallows the key-down";
    Run("d modeless");
    EXPECT_EQ(Key(VK_ESCAPE, false), "hotkey 0 27");
    EXPECT_EQ(Key('x', true), "hotkey 1 120");
    EXPECT_EQ(Key('x', true, true), "") << "releases never dispatch";
}

TEST_F(KeyboardTest, ArrowKeysScrollAStepPerKeyDownAndDisabledTheyReachTheHotkeys) {
    // The ticks that follow: the step ends (a view without a map never renders the steps, so
    // its end is set here), and the tick after it takes the view's direction, which the key
    // cleared.
    auto ticks = [this] {
        display_.terrain_view.scrolling = 0;
        display_.AutoScrollMapView();
    };
    // The first key-down both starts a scroll step and runs its hotkey. While the step lasts a
    // further key-down does neither.
    EXPECT_EQ(Key(VK_UP, false), "hotkey 0 38");
    EXPECT_EQ(app_.AutoScrollDirection, 0);
    EXPECT_TRUE(display_.MapViewScrolling());
    EXPECT_FALSE(ui_.RouteKey(VK_UP, false, false)) << "a step under way: the repeat goes no further";
    EXPECT_EQ(Lines(), "");
    ticks();
    EXPECT_EQ(app_.AutoScrollDirection, -1) << "one step per key-down";
    // Up has not been released yet, so Left is ignored and the direction stays 0. Once Up is
    // released, Left chooses 6.
    Key(VK_LEFT, false);
    EXPECT_EQ(app_.AutoScrollDirection, 0) << "only the first key after a release chooses: north again";
    ticks();
    Key(VK_UP, false, true);
    Key(VK_LEFT, false);
    EXPECT_EQ(app_.AutoScrollDirection, 6);
    ticks();
    Key(VK_LEFT, false, true);
    // Empties the output of the earlier Left key, which would otherwise be read with the lines
    // compared below.
    Lines();
    Run("disablearrowkeys");
    EXPECT_EQ(Key(VK_LEFT, false) + "|" + Key(VK_UP, false), "hotkey 0 37|hotkey 0 38");
    EXPECT_EQ(app_.AutoScrollDirection, -1);
}

TEST_F(KeyboardTest, TheHotkeyTableFillsFromTheTopAndRebindsInPlace) {
    Run("3 setmaxhotkeys 1 65 { 1 pop } addhotkey 1 66 { 2 pop } addhotkey");
    // This is a view of the table, not a copy: the later checks see what addhotkey and
    // removehotkey change. It is used only until the table is resized at the end.
    const auto slots = ui_.hotkeys.slots();
    EXPECT_EQ(slots[2].key, 65) << "the first binding takes the last slot";
    EXPECT_EQ(slots[1].key, 66);
    Run("1 65 { 3 pop } addhotkey");
    EXPECT_EQ(slots[2].key, 65);
    // Two new bindings and one rebinding make 3, so rebinding counts as well, and the bindings of
    // the fixture are gone from the count.
    EXPECT_EQ(ui_.hotkeys.add_count(), 3);
    // The character 65 and the key-down 65 are separate bindings, so the second lookup finds
    // nothing and answers -1.
    EXPECT_EQ(Types("1 65 gethotkey 0 65 gethotkey"), "proc[2] int:-1");
    Run("1 65 removehotkey 0 90 { } addhotkey");
    // A key-down is stored as its code plus 1000, here 90 + 1000 = 1090, which keeps it apart from
    // the character of the same number.
    EXPECT_EQ(slots[2].key, 1090) << "the freed slot is the highest free one";
    Run("1 1 { } addhotkey 1 2 { } addhotkey");
    EXPECT_EQ(slots[0].key, 1);
    EXPECT_EQ(ui_.hotkeys.Add(2, ScriptObject{}), -1) << "full";
    EXPECT_EQ(Types("0 setmaxhotkeys 1 66 gethotkey"), "proc[2]") << "0 changes nothing";
    EXPECT_EQ(Types("5 setmaxhotkeys 1 70 5 addhotkey 1 70 gethotkey"), "null | addhotkey : Invalid Operand")
        << "bound to nothing, and still taken";
}

TEST_F(KeyboardTest, ABoundKeyDownTakesTheCharacterItProducedOffTheQueue) {
    platform::RegisterClass({"UIKEYCLASS", 0, platform::DefWindowProc});
    const platform::WindowHandle w = platform::CreateWindow("UIKEYCLASS", "", platform::WS_POPUP, 0, 0, 64, 64);
    Run("0 65 { \"key A\" print } addhotkey 1 97 { \"char a\" print } addhotkey");
    // The character is queued before the key-down is handled, as if the key had already been
    // translated. If it stayed there, one press would run both hotkeys.
    ASSERT_TRUE(platform::PostMessage(w, platform::WM_CHAR, 'a', 0));
    EXPECT_EQ(Key('A', false), "key A");
    platform::Message m;
    EXPECT_FALSE(platform::PeekMessage(&m, platform::WM_CHAR, platform::WM_CHAR, platform::PM_REMOVE));
    platform::DestroyWindow(w);
    platform::UnregisterClass("UIKEYCLASS");
}

TEST_F(KeyboardTest, AcceleratorCommandsAreTheCombatScreensGroupKeys) {
    const auto table = AcceleratorTable();
    ASSERT_EQ(table.size(), 30u);
    // The last digit of a command is the digit of its key: index 3 is the key 3 with command 1003,
    // index 25 is 5 on the number pad with command 4005.
    EXPECT_EQ(table[3].key, '3');
    EXPECT_EQ(table[3].command, 1003);
    EXPECT_EQ(table[13].flags, platform::FVIRTKEY | platform::FALT);
    EXPECT_EQ(table[25].key, platform::VK_NUMPAD0 + 5);
    EXPECT_EQ(table[25].command, 4005);
    // The function below captures nothing, so it can write only to a variable with static storage,
    // which is reset before use.
    static uint32_t seen;
    seen = 0;
    ui_.combat_group_key = [](App&, uint32_t command) { seen = command; };
    app_.LocalSelection().view_mode = 2;
    EXPECT_FALSE(ui_.OnCommand(1003));
    app_.LocalSelection().view_mode = kCombatScreen;
    EXPECT_TRUE(ui_.OnCommand(1003));
    EXPECT_TRUE(ui_.OnCommand(3009));
    EXPECT_FALSE(ui_.OnCommand(3010));
    EXPECT_FALSE(ui_.OnCommand(103));
    // The two refused commands came after 3009, so this value also shows that they never reached
    // the handler.
    EXPECT_EQ(seen, 3009u);
}

}  // namespace
}  // namespace qorse::testing
