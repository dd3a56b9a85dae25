// The turns of players whom no person plays, in a network game of two computers: the
// wandering monsters and a computer player end their turns by themselves, once, on the
// computer that controls them, and every computer passes the turn at the same tick; the turn
// of a player who is no computer player waits for its person.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/multiplayer.h"
#include "support/lockstep_computer.h"
#include "support/log_reader.h"
#include "support/script_runner.h"

namespace qorse {
namespace {

// The turn-change procedure keeps the player of each turn that begins.
constexpr const char* kStartScript = R"(
100 dict begin
2 1 setmodeticktime
gamemode
15 1 setplayeraistatus
/turns [ ] def
{ /turns [ turns aload pop currentplayer ] def } turnchangeproc
)";

class TurnsLockstepTest : public ::testing::Test {
protected:
    testing::LockstepComputer& computer(int n) { return computers_[static_cast<size_t>(n - 1)]; }
    // Both computers start a game of `players` players; the second computer's interface
    // plays the second player.
    void Start(int players) {
        for (auto& c : computers_) {
            c->Run(std::to_string(players) + " newgame");
            c->Run(kStartScript);
        }
        computer(2).app.CurrentSelection = 1;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) computers_.Step();
    }
    // The players whose turns began, as the computer's turn-change procedure saw them.
    std::vector<int32_t> Turns(int n) { return Ints(n, "turns"); }
    // The integers of the array that the name holds on the computer.
    std::vector<int32_t> Ints(int n, const std::string& array) {
        Interpreter& in = *computer(n).app.interpreter;
        in.ClearStack();
        EXPECT_TRUE(in.ExecuteText(array + " aload pop"));
        std::vector<int32_t> players(static_cast<size_t>(in.Count()));
        for (size_t i = players.size(); i-- > 0;) EXPECT_TRUE(in.PopInt(&players[i]));
        return players;
    }
    // Both computers agree on the turn and the current player.
    void ExpectOnBoth(int32_t turn, int32_t player, const std::vector<int32_t>& turns) {
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE("computer " + std::to_string(n));
            EXPECT_EQ(computer(n).app.game.Turn, turn);
            EXPECT_EQ(computer(n).app.game.CurrentPlayer, player);
            EXPECT_EQ(Turns(n), turns);
        }
    }

    testing::DebugCapture debug_;
    testing::LockstepGames<> computers_{2};
};

TEST_F(TurnsLockstepTest, TheTurnsThatNoPersonPlaysEndByThemselves) {
    Start(2);
    Steps(20);
    ExpectOnBoth(1, 0, {});  // a person's turn waits for its end

    // The first player ends its turn, then the second; the wandering monsters, whom no
    // interface shows, end theirs, and the first player's next turn begins.
    computer(1).Run("endturn");
    Steps(40);
    ExpectOnBoth(1, 1, {1});
    computer(2).Run("endturn");
    Steps(60);
    ExpectOnBoth(2, 0, {1, 15, 0});

    // A computer player's turn ends as well.
    for (int n = 1; n <= 2; ++n) computer(n).Run("1 1 setplayeraistatus");
    computer(1).Run("endturn");
    Steps(80);
    ExpectOnBoth(3, 0, {1, 15, 0, 1, 15, 0});
    EXPECT_EQ(debug_.Text().find("EndTurn by wrong player"), std::string::npos)
        << "each turn was ended once, by its player";
}

// A computer player's turn brain asks its brain for one decision per step of its schedule, in
// the schedule's order, on the computer that controls the player only, and then ends the turn.
// Without cities the city pass asks nothing; without a region to invade the invasion step
// asks nothing; the planner, without a leader, proposes no region and asks the brain to
// confirm it.
TEST_F(TurnsLockstepTest, AComputerPlayersBrainIsAskedStepByStepThenItsTurnEnds) {
    Start(2);
    for (int n = 1; n <= 2; ++n) {
        computer(n).Run("1 1 setplayeraistatus");
        computer(n).Run("/codes [ ] def");
        computer(n).Run("1 { /c exch def /codes [ codes aload pop c ] def c 4 eq { { } } { 0 } ifelse } setturnaibrain");
    }
    computer(1).Run("endturn");
    Steps(80);
    ExpectOnBoth(2, 0, {1, 15, 0});
    // The first computer controls the second player.
    EXPECT_EQ(Ints(1, "codes"), (std::vector<int32_t>{0, 1, 2, 4, 18, 14, 16, 3, 8, 9, 10, 12, 13, 16, 17}));
    EXPECT_EQ(Ints(2, "codes"), std::vector<int32_t>{}) << "the brain runs where the player is controlled";
    EXPECT_EQ(computer(1).app.game.Players[1].turn_ai.state, 0) << "the saved record keeps the turn's start";
    Interpreter& in = *computer(1).app.interpreter;
    in.ClearStack();
    ASSERT_TRUE(in.ExecuteText("currentai 1 1 getrelationship 16 1 getrelationship 0 1 getrelationship 0 1 5 setrelationship 0 1 getrelationship"));
    EXPECT_EQ(testing::IntegerStack(in), "15 8 16 0 5");  // the wandering monsters asked last
}

// A computer player whose computer leaves the game is handed to the host with the departed
// computer's other players, and its next turn is played there by the same brain to its end.
TEST_F(TurnsLockstepTest, AComputerPlayerWhoseComputerLeavesIsPlayedByTheHost) {
    Start(2);
    for (int n = 1; n <= 2; ++n) {
        computer(n).Run("1 1 setplayeraistatus");
        computer(n).app.game.Players[1].controlling_computer = 2;
        computer(n).Run("/codes [ ] def");
        computer(n).Run("1 { /c exch def /codes [ codes aload pop c ] def c 4 eq { { } } { 0 } ifelse } setturnaibrain");
    }
    Steps(20);
    // Computer 1 finds computer 2 gone (as a send that fails would tell it), and it goes.
    computer(1).frame.multiplayer().MarkComputerLeft(2);
    computer(1).frame.multiplayer().ProcessLeftComputers();
    computers_.network().Disconnect(2);
    const auto alone = [this](int frames) {
        for (int i = 0; i < frames; ++i) computers_.StepWith([](testing::LockstepComputer& c) {
            if (c.frame.lockstep().ThisComputer() == 1) c.Frame();
        });
    };
    alone(40);
    EXPECT_EQ(computer(1).app.game.Players[1].controlling_computer, 1) << "handed to the host";
    EXPECT_TRUE(computer(1).app.game.IsAiPlayer(1));
    computer(1).Run("endturn");
    alone(120);
    EXPECT_EQ(computer(1).app.game.Turn, 2);
    EXPECT_EQ(computer(1).app.game.CurrentPlayer, 0);
    EXPECT_EQ(Turns(1), (std::vector<int32_t>{1, 15, 0}));
    EXPECT_EQ(Ints(1, "codes"), (std::vector<int32_t>{0, 1, 2, 4, 18, 14, 16, 3, 8, 9, 10, 12, 13, 16, 17}))
        << "the whole schedule, then the wandering monsters' (who ask nothing)";
    EXPECT_EQ(Ints(2, "codes"), std::vector<int32_t>{});
}

// A player who is no computer player keeps its turn even when no interface shows it and it
// is not in the game: only a computer player ends a turn by itself.
TEST_F(TurnsLockstepTest, ATurnThatNoComputerPlayerPlaysWaits) {
    Start(0);
    Steps(100);
    ExpectOnBoth(1, 0, {});
}

}  // namespace
}  // namespace qorse
