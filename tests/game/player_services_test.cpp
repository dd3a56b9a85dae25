// The known spells, the player operators and the App services, through scripts where the
// scripts are what uses them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/game_core_operators.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "support/operator_tables.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

// Runs scripts against an App with a three-player game and a clock the test sets by hand. SetUp
// builds the operator table before the interpreter that is given it, and TearDown destroys the App
// while the test clock is still in force.
class PlayerServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseTestClock(true);
        platform::SetTestTime(5000);
        app = std::make_unique<App>();
        ops = testing::OperatorsOf({GameCoreOperators(), HookOperators(), ServiceOperators(), PlayerOperators()});
        app->AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
        runner_.Attach(in());
        app->game.NewGame(3);
    }
    void TearDown() override {
        app.reset();
        platform::UseTestClock(false);
    }
    Interpreter& in() { return *app->interpreter; }
    // Runs the text on an empty stack; the integers it leaves, bottom first.
    std::vector<int32_t> Ints(std::string_view text) {
        // Values left by an earlier script would otherwise be counted among the results.
        in().ClearStack();
        runner_.Execute(text);
        std::vector<int32_t> out;
        // Peek(0) is the top of the stack, so counting down from the deepest entry gives the order
        // of pushing. The cast turns the stored unsigned value back into a signed one such as -1.
        for (int i = in().Count() - 1; i >= 0; --i) out.push_back(static_cast<int32_t>(in().Peek(i).value));
        return out;
    }

    testing::TempFolder dir_{"player_services"};
    testing::ScriptRunner runner_{dir_ / "script.log"};
    std::vector<OperatorEntry> ops;
    std::unique_ptr<App> app;
};

TEST(SpellKnowledgeTest, ResizeClearsAndOutOfRangeIdsTouchNothing) {
    SpellKnowledge k;
    EXPECT_EQ(k.Resize(0), 0);
    ASSERT_EQ(k.Resize(40), 1);
    // The flags of two definitions: a spell with 0 can be granted, one with 4 cannot. Grant also
    // refuses a null pointer and an id outside the set.
    const int32_t plain = 0, barred = 4;
    EXPECT_EQ(k.Grant(39, &plain), 1);
    EXPECT_EQ(k.Grant(3, &barred), 0);
    EXPECT_EQ(k.Grant(4, nullptr), 0);
    EXPECT_EQ(k.Grant(40, &plain), 0);
    EXPECT_EQ(k.Grant(-1, &plain), 0);
    EXPECT_TRUE(k.Test(39));
    EXPECT_FALSE(k.Test(3));
    EXPECT_FALSE(k.Test(1000));
    // A new size starts an empty set, so spell 39 is gone although 64 has room for it.
    ASSERT_EQ(k.Resize(64), 1);
    EXPECT_FALSE(k.Test(39));
    EXPECT_EQ(k.Forget(64), 0);
}

TEST(SpellKnowledgeTest, SavedSetsLoadIntoTheCurrentDefinitions) {
    SpellKnowledge k;
    k.Resize(70);
    const int32_t plain = 0;
    // These ids sit at the edges of 32-bit words: 0 and 31 in the first, 32 in the second, 69 in
    // the third.
    for (int s : {0, 31, 32, 69}) k.Grant(s, &plain);
    std::vector<uint8_t> saved;
    k.Save(&saved);
    // The count takes 4 bytes, and 70 spells need three 32-bit words, 16 bytes in all.
    ASSERT_EQ(saved.size(), 4u + 3 * 4);

    // More definitions than were saved, then fewer. The set takes the current count either way:
    // with 100 spell 69 survives, with 50 it is dropped, and the load succeeds in both.
    for (int32_t defs : {100, 50}) {
        SpellKnowledge l;
        size_t pos = 0;
        ASSERT_EQ(l.Load(saved, &pos, defs), 1);
        EXPECT_EQ(l.Count(), defs);
        EXPECT_TRUE(l.Test(0));
        EXPECT_TRUE(l.Test(32));
        EXPECT_EQ(l.Test(69), defs > 69);
        EXPECT_FALSE(l.Test(70));
    }
    SpellKnowledge empty, target;
    target.Resize(8);
    target.Grant(2, &plain);
    std::vector<uint8_t> zero;
    empty.Save(&zero);
    EXPECT_EQ(zero.size(), 4u);
    size_t pos = 0;
    // A saved count of 0 is a valid set, but it does not replace what the target knows.
    ASSERT_EQ(target.Load(zero, &pos, 8), 1);
    EXPECT_TRUE(target.Test(2));  // untouched

    // Leaves the count, one whole word and one byte of the second, while the count still asks for
    // three words.
    saved.resize(9);  // the words are cut short
    pos = 0;
    EXPECT_EQ(target.Load(saved, &pos, 100), 0);
    EXPECT_TRUE(target.Test(2));
}

TEST_F(PlayerServicesTest, SpellOperatorsAndEnumerationWithExit) {
    for (Player& p : app->game.Players) p.spells.Resize(10);
    // Scripts see a known spell as -1. An unknown spell and an id past the ten definitions both
    // give 0.
    EXPECT_EQ(Ints("1 3 grantspellknowledge 1 7 grantspellknowledge 1 3 isspellknown? 1 4 isspellknown? "
                   "1 99 isspellknown?"),
              (std::vector<int32_t>{-1, 0, 0}));
    // The enumeration pushes each known id and then runs the procedure; an empty one leaves 3 and
    // 7 behind, and exit ends the walk after the first 3.
    EXPECT_EQ(Ints("1 { } enumplayerspells 1 { exit } enumplayerspells"), (std::vector<int32_t>{3, 7, 3}));
    // Not a procedure: error 18, and the player stays where it was.
    EXPECT_EQ(Ints("1 3 forgetspell 1 3 isspellknown? 1 5 enumplayerspells"), (std::vector<int32_t>{0, 1}));
}

TEST_F(PlayerServicesTest, PlayerOperatorTexts) {
    // The operators differ in how they say yes: the AI status comes back as 1, the neutral status
    // as -1. Player 3's faith is -1 here, no faith having been given.
    EXPECT_EQ(Ints("1 1 setplayeraistatus 1 getplayeraistatus 2 getplayeraistatus 2 1 setplayerneutralstatus "
                   "2 getplayerneutralstatus 3 getplayerfaith"),
              (std::vector<int32_t>{1, 0, -1, -1}));
    EXPECT_EQ(app->game.IsAiPlayer(1), 1);
    // Player 16 does not exist. The AI status still answers 0, while the race and the leader type
    // push nothing, so a script cannot count on a value from those two.
    EXPECT_EQ(Ints("16 getplayeraistatus"), (std::vector<int32_t>{0}));
    EXPECT_EQ(Ints("16 getplayerrace 16 getleadertype 0 2 setplayerfaith"), (std::vector<int32_t>{}));
}

TEST_F(PlayerServicesTest, ALongNameArrivesAsItsFirstThirtyCharacters) {
    const std::string forty(40, 'n');
    // A name that is too long is cut and still reported as set; the call returns 0 for a player
    // that does not exist.
    EXPECT_EQ(app->game.OnSetPlayerName(2, forty), 1);
    EXPECT_EQ(std::string(app->game.Players[2].name.data()), std::string(30, 'n'));
    EXPECT_EQ(app->game.OnSetPlayerName(16, "x"), 0);
    EXPECT_EQ(app->EvaluateScriptString("2 getplayername"), std::string(30, 'n'));
}

TEST_F(PlayerServicesTest, ActivePlayersAreEnumeratedUntilExit) {
    // The 15 is a player the new game activates beside its three. The last 0 is from the second
    // walk, which exit ends at once.
    EXPECT_EQ(Ints("{ } enumactiveplayers { exit } enumactiveplayers"), (std::vector<int32_t>{0, 1, 2, 15, 0}));
    EXPECT_EQ(Ints("5 enumactiveplayers"), (std::vector<int32_t>{}));
    EXPECT_EQ(in().error_code, 0) << "reported and cleared";
}

TEST_F(PlayerServicesTest, TheRightButtonHoldFiresAfterItsDelay) {
    runner_.Execute("{ 9 } setrtclickdownproc { 8 } setrtclickupproc 300 setrtclickdelay");
    in().ClearStack();
    EXPECT_EQ(app->RightClickDelay, 300);
    // The press is set up by hand: pressed at 5000 with the hold still to come.
    app->RightClickPressTime = 5000;
    app->RightClickHoldPending = 1;
    // Exactly 300 after the press is not enough. The delay has to be exceeded, so the procedure
    // runs at 5301.
    platform::SetTestTime(5300);
    app->CheckRightClickHold();
    EXPECT_EQ(app->RightClickHoldFired, 0);
    platform::SetTestTime(5301);
    app->CheckRightClickHold();
    EXPECT_EQ(app->RightClickHoldFired, 1);
    ASSERT_EQ(in().Count(), 4);  // -1 -1 0, then what the procedure pushed
    EXPECT_EQ(in().Peek(0).value, 9u);
    EXPECT_EQ(static_cast<int32_t>(in().Peek(1).value), 0);
    platform::SetTestTime(9000);
    app->CheckRightClickHold();  // once per press
    EXPECT_EQ(in().Count(), 4);
    // The release runs the other procedure and clears both marks, which readies the state for
    // another press.
    app->FireRightClickUp();
    EXPECT_EQ(in().Peek(0).value, 8u);
    EXPECT_EQ(app->RightClickHoldPending, 0);
    EXPECT_EQ(app->RightClickHoldFired, 0);
}

TEST_F(PlayerServicesTest, ScriptStringsMessageBoxesAndTheChecksumText) {
    // exch swaps the two strings and pop drops "a", so the string on top at the end is "b".
    const std::string text = "\"a\" \"b\" exch pop";
    EXPECT_EQ(app->EvaluateScriptString(text), "b");
    EXPECT_EQ(text, "\"a\" \"b\" exch pop");
    // An integer on top is not turned into text; the result is an empty string.
    EXPECT_EQ(app->EvaluateScriptString("42"), "");
    // Queued beforehand, so ShowMessage gets its answer without a user.
    platform::QueueMessageBoxAnswer(kIdNo);
    EXPECT_EQ(app->ShowMessage("Really?", "Caption", kMbYesNo), kIdNo);
    EXPECT_EQ(platform::LastMessageBoxCaption(), "Caption");
    app->interpreter->script_checksum = 12;
    app->ProgramChecksum = -3;
    EXPECT_STREQ(app->GetChecksumText(), "cksum=12,-3");
}

TEST_F(PlayerServicesTest, NamedSettersStoreWhateverTheyPopIntoTheirSlots) {
    // The setters do not check what they are given: the 7 is stored as a plain integer beside the
    // procedures.
    runner_.Execute("{ 1 } turnchangeproc 7 reset_eoturn_callback { 2 } building_help_callback "
                     "{ 3 } setfaithpalcallbackproc { 4 } gamemodeproc { 5 } setcombathitproc");
    EXPECT_TRUE(app->RuleProcTable[3].is_proc());
    EXPECT_EQ(app->game.CallbackSlots[1], MakeInt(7));
    EXPECT_TRUE(app->game.InterfaceCallbackSlots[10].is_proc());
    EXPECT_TRUE(app->game.MultiplayerCallbackSlots[3].is_proc());
    EXPECT_TRUE(app->ModeProcTable[2].is_proc());
    // The getter pushes the stored procedure without running it; exec then runs it and leaves the
    // 5.
    EXPECT_EQ(Ints("getcombathitproc exec"), (std::vector<int32_t>{5}));
    in().ClearStack();
    runner_.Execute("armydieproc");  // nothing to pop: the slot stays empty
    EXPECT_TRUE(app->UserProcTable[42].is_null());
    // The mode procedure runs on the switch to its mode.
    EXPECT_EQ(Ints("gamemode"), (std::vector<int32_t>{4}));
}

// Writes each drawing step to a string, so that a test can compare which steps ran and in what
// order. The held and map members are the answers the App gets when it asks.
class StepDisplay : public DisplayService {
public:
    bool Init(platform::WindowHandle, bool) override { return true; }
    void Present() override { steps += "present "; }
    void FlushDirtyRects() override {}
    void Release() override {}
    void FillBackBuffer(uint32_t) override { steps += "black "; }
    int RenderMapView(bool keep) override {
        steps += keep ? "render-keep " : "render ";
        return 1;
    }
    bool MapViewHeld() override { return held; }
    bool HasMap() override { return map; }
    void DrawSprites(bool) override { steps += "sprites "; }
    void CopyRenderToBack() override { steps += "copy "; }
    void RedrawDialogs(bool) override { steps += "dialogs "; }
    std::string steps;
    bool held = false, map = true;
};

TEST_F(PlayerServicesTest, RedrawFollowsTheViewMode) {
    StepDisplay d;
    app->services.display = &d;
    // Mode 2 with a map draws the map and the sprites, mode 3 without one falls back to black, and
    // mode 8 copies the rendered picture. A held map view in mode 5 stops after the render with
    // result 0, so nothing is presented.
    struct Case {
        int mode;
        bool held, map, keep;
        int result;
        const char* steps;
    } cases[] = {
        {0, false, true, false, 1, "black dialogs present "},
        {2, false, true, true, 1, "render-keep sprites dialogs present "},
        {3, false, false, false, 1, "black dialogs present "},
        {5, true, true, false, 0, "render "},
        {8, false, true, false, 1, "copy dialogs present "},
        {4, false, true, false, 1, "dialogs present "},
    };
    for (const Case& c : cases) {
        d.steps.clear();
        d.held = c.held;
        d.map = c.map;
        app->LocalSelection().view_mode = c.mode;
        EXPECT_EQ(app->Redraw(true, c.keep), c.result) << c.mode;
        EXPECT_EQ(d.steps, c.steps) << c.mode;
    }
    // An inactive window draws nothing, yet the call reports success.
    app->WindowActive = 0;
    d.steps.clear();
    EXPECT_EQ(app->Redraw(true, false), 1);
    EXPECT_EQ(d.steps, "");
    // The App outlives this local display until TearDown, so its pointer is cleared first.
    app->services.display = nullptr;
}

TEST_F(PlayerServicesTest, KeyStateFromTheKeyMessages) {
    app->NoteKey(platform::VK_CONTROL, true);
    // Must neither fail nor disturb the state of the keys checked below.
    app->NoteKey(1000, true);  // out of range: ignored
    EXPECT_EQ(app->IsCtrlDown(), 1);
    EXPECT_EQ(app->IsShiftDown(), 0);
    app->NoteKey(platform::VK_CONTROL, false);
    EXPECT_EQ(app->IsCtrlDown(), 0);
}

}  // namespace
}  // namespace qorse
