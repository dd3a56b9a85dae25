// What the lockstep asks of the game around it, answered by the program's network frame: the
// game-over hold (which lets only script callbacks through), the run-ahead test of a world at rest with the sprite-moving flags and
// `nospritemoving`, the popups closed before a START_COMBAT of a network game and every
// BARTER_PROPOSE, and the status overlay of `networkstatusdisplay`.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/view_modes.h"
#include "messages/message_types.h"
#include "support/lockstep_computer.h"

namespace qorse {
namespace {

// Stands in for the program's interface and does nothing but count the calls of ClosePopups. Its
// other answers are the neutral ones: no dialog (-1), no tooltip pending, no command taken.
class RecordingInterface final : public InterfaceService {
public:
    void OnKey(uint32_t, bool, bool) override {}
    void OnMouse(uint32_t, int, int) override {}
    bool OnCommand(uint32_t) override { return false; }
    int GetActiveDialogId() override { return -1; }
    void CloseDialog(int) override {}
    void DestroyDialogs() override {}
    bool TooltipPending() override { return false; }
    void TooltipTick() override {}
    void ExpireMessageLines() override {}
    void ShowWindowsCursor() override {}
    void ClosePopups() override { ++popups_closed; }
    int popups_closed = 0;
};

class TextDisplay final : public testing::NoDisplay {
public:
    // Keeps each text as "left,top:text" in the order drawn, so that one prefix such as
    // "150,150:gameseed=" checks both place and content. The last two arguments are not recorded.
    void DrawWindowText(std::string_view text, int32_t left, int32_t top, int32_t, int32_t) override {
        drawn.push_back(std::to_string(left) + "," + std::to_string(top) + ":" + std::string(text));
    }
    std::vector<std::string> drawn;
};

// A lockstep computer whose interface and display only record. Both are members of this struct, so
// they are destroyed before the base part is; the destructor therefore takes their pointers out of
// the services first.
struct HostComputer : testing::LockstepComputer {
    HostComputer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        app.services.ui = &ui;
        app.services.display = &text_display;
        // These handlers only note the type, so `ran` lists the messages that were really handled,
        // in order. A message that is still queued does not appear in it.
        for (int type : {SEND_CHAT_STRING, BARTER_PROPOSE, START_COMBAT})
            frame.lockstep().Handlers().Register(type, [this](const GameMessage& m) { ran.push_back(m.type()); });
    }
    ~HostComputer() {
        app.services.ui = nullptr;
        app.services.display = nullptr;
    }
    int Post(int type) {
        GameMessage msg(type);
        return frame.PostGameMessage(msg);
    }
    RecordingInterface ui;
    TextDisplay text_display;
    std::vector<int> ran;
};

TEST(LockstepHost, AGameThatIsOverHoldsItsMessagesUntilItGoesOn) {
    testing::LockstepGames<HostComputer> games(1);
    HostComputer& c = games.front();
    c.app.game.GameOver = 1;
    ASSERT_TRUE(c.Post(SEND_CHAT_STRING));
    c.frame.PumpMessages();
    EXPECT_TRUE(c.ran.empty());
    // The held message is neither run nor dropped: it stays in the queue, and the pump after
    // GameOver is cleared runs it exactly once.
    EXPECT_EQ(c.app.MessageQueue.Count(), 1);
    c.app.game.GameOver = 0;
    c.frame.PumpMessages();
    EXPECT_EQ(c.ran, std::vector<int>{SEND_CHAT_STRING});
}

TEST(LockstepHost, TheWorldIsAtRestOnlyWhenNoSpriteMovedSinceNospritemoving) {
    testing::LockstepGames<HostComputer> games(1);
    HostComputer& c = games.front();
    EXPECT_TRUE(c.frame.WorldAtRest());
    // The start of the clock counts as movement, as every sprite's step does.
    c.frame.StartLockstepClock();
    // Both flag bits are set (3), and `nospritemoving` must clear both before the world counts as
    // at rest again.
    EXPECT_EQ(c.app.game.world()->SpriteMovingFlags(), 3);
    EXPECT_FALSE(c.frame.WorldAtRest());
    c.Run("nospritemoving");
    EXPECT_EQ(c.app.game.world()->SpriteMovingFlags(), 0);
    EXPECT_TRUE(c.frame.WorldAtRest());
}

TEST(LockstepHost, PopupsCloseBeforeABarterProposalAndANetworkBattle) {
    testing::LockstepGames<HostComputer> games(2);
    HostComputer& c = games.front();
    c.app.LocalSelection().view_mode = kScrollingMapScreen;  // stamped messages: phase 1
    ASSERT_TRUE(c.Post(SEND_CHAT_STRING));
    // The count is never reset, so each check below gives the running total: 0 after the chat, 1
    // after the proposal, 2 after the battle. It is read without a pump in between, so the popups
    // close while the message is being posted.
    EXPECT_EQ(c.ui.popups_closed, 0);
    ASSERT_TRUE(c.Post(BARTER_PROPOSE));
    EXPECT_EQ(c.ui.popups_closed, 1);
    ASSERT_TRUE(c.Post(START_COMBAT));
    EXPECT_EQ(c.ui.popups_closed, 2);
    // Outside a network game a battle's start leaves them open.
    c.app.NetworkGame = 0;
    ASSERT_TRUE(c.Post(START_COMBAT));
    EXPECT_EQ(c.ui.popups_closed, 2);
}

TEST(LockstepHost, TheStatusDisplayDrawsTheClockAndTheComputersWhileItIsOn) {
    testing::LockstepGames<HostComputer> games(2);
    HostComputer& c = games.front();
    c.frame.PumpMessages();
    // With the display off a pump draws nothing. This also makes entries 0 and 1 below the work of
    // the single pump that follows the switch.
    EXPECT_TRUE(c.text_display.drawn.empty());
    c.Run("1 networkstatusdisplay");
    // A tick set by hand gives the text a known value to show, user_tick=7.
    c.frame.lockstep().set_current_tick(7);
    c.frame.PumpMessages();
    ASSERT_EQ(c.text_display.drawn.size(), 2u);
    const std::string& clock = c.text_display.drawn[0];
    // rfind with position 0 can match only at the start, so it serves as a prefix test. The seed
    // after the prefix is left open.
    EXPECT_EQ(clock.rfind("150,150:gameseed=", 0), 0u) << clock;
    EXPECT_NE(clock.find("\nuser_tick=7\nstop_tick=-1\n"), std::string::npos) << clock;
    // The last line with the line breaks around it is 11 characters long, so this checks that
    // go_bits ends the text.
    EXPECT_EQ(clock.substr(clock.size() - 11), "\ngo_bits=0\n") << clock;
    const std::string& computers = c.text_display.drawn[1];
    EXPECT_EQ(computers.rfind("350,150:GS Checksum=", 0), 0u) << computers;
    EXPECT_NE(computers.find("\nnumcomputers=2\nthiscomputer=1\n"), std::string::npos) << computers;
    EXPECT_NE(computers.find("\np0 leader selected=-1\n"), std::string::npos) << computers;
}

}  // namespace
}  // namespace qorse
