// The game clock and the turns on a clock the test drives: due ticks, the backlog, the
// pause and the go countdown, the lockstep refusal, the turn order, the automatic end of
// turn, the turn timer, the turn-start charge, the hooks and the game's random generator.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/game_core_operators.h"
#include "platform/clock.h"
#include "support/null_world.h"
#include "support/operator_tables.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

struct Posted {
    int type;
    int32_t first;
};

class FakeNet : public NetworkService {
public:
    void PumpMessages() override {}
    void PulseLockstep() override {}
    void SendPulse() override {}
    void Disconnect() override {}
    // A message is only noted down and never delivered to a handler. A posted end of turn
    // therefore does not move the turn in these tests, and it stays pending until the test clears
    // the list.
    int PostGameMessage(GameMessage& m) override {
        posted.push_back({m.type(), m.PayloadI32(0)});
        return 1;
    }
    void OnServiceCommand(uint32_t, intptr_t) override {}
    bool GetLobbySessionName(std::string*) override { return false; }
    bool SpawnLobbyStub(const std::string&) override { return false; }
    // Stands for the agreement between computers that a tick may run. A refusal leaves the count
    // alone, so lockstep_tick is the number of ticks granted.
    int LockstepClockTick() override {
        if (!allow) return 0;
        ++lockstep_tick;
        return 1;
    }
    uint32_t LockstepCurrentTick() override { return lockstep_tick; }
    int ComputerCount() override { return computers; }
    // Computers are numbered from 1. With computers at 1, computer 16 is absent, and so is player
    // 15, who plays there.
    bool ComputerPresent(int c) override { return c <= computers; }
    int IsMessageTypePending(int type) override {
        for (const Posted& p : posted)
            if (p.type == type) return 1;
        return 0;
    }
    int Count(int type) const {
        int n = 0;
        for (const Posted& p : posted) n += p.type == type ? 1 : 0;
        return n;
    }

    std::vector<Posted> posted;
    bool allow = true;
    uint32_t lockstep_tick = 0;
    int computers = 1;
};

class RedrawWorld : public testing::NullWorld {
public:
    int TickSprites(uint32_t) override { return ++sprite_ticks; }
    // Adds to the sums it is given instead of setting them, and only player 1 owns anything: 3 *
    // 256 of gold.
    void AddOwnedResourceDeltas(int32_t player, int32_t* sums) override {
        if (player == 1) sums[kGold] += 3 * 256;
    }
    void MarkArmiesForRedraw() override { ++redraws; }
    int sprite_ticks = 0;
    int redraws = 0;
};

// Which players were given their turn step by the computer-player part.
class TurnAi : public ComputerPlayersPart {
public:
    void ResetBestEta() override {}
    void ClearAlarmLists() override {}
    void ClearChampionBrains() override {}
    void TickTurnAI(int32_t player, uint32_t) override { turn_ticks.push_back(player); }
    std::vector<int32_t> turn_ticks;
};

class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test clock has to be on and set before the app is built, so that no part of it
        // starts from the real time.
        platform::UseTestClock(true);
        Set(10000);
        app = std::make_unique<App>();
        app->services.net = &net;
        auto w = std::make_unique<RedrawWorld>();
        world = w.get();
        auto a = std::make_unique<TurnAi>();
        ai = a.get();
        GameParts parts;
        parts.world = std::move(w);
        parts.ai = std::move(a);
        app->game.Attach(std::move(parts));
        // The table is a member declared before app, so it outlives the interpreter that is built
        // from it.
        ops = testing::OperatorsOf({GameCoreOperators(), HookOperators()});
        app->AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
        runner.Attach(in());
        game().NewGame(2);
        // Set after NewGame, because turns pass only on the map screens: with view mode 0 EndTurn
        // refuses.
        app->LocalSelection().view_mode = kScrollingMapScreen;
        game().BacklogMeasuring = 0;
        game().AutoEndTurnCount = 0;
    }
    void TearDown() override {
        // The app goes first, while the test clock is still on and the network it points to still
        // exists.
        app.reset();
        platform::UseTestClock(false);
    }
    // What the error reports written since the last call said, without the operator.
    std::vector<std::string> Reports() {
        std::vector<std::string> out;
        for (const std::string& line : runner.Lines()) {
            // The last separator is the one that counts, and the 3 skips its length:
            // "nsetplayerdata : No such player" becomes "No such player". A line without a
            // separator is kept whole.
            const size_t cut = line.rfind(" : ");
            if (!line.empty()) out.push_back(cut == std::string::npos ? line : line.substr(cut + 3));
        }
        return out;
    }
    void Set(uint32_t t) {
        now = t;
        platform::SetTestTime(t);
    }
    void Advance(uint32_t ms) { Set(now + ms); }
    Game& game() { return app->game; }
    Interpreter& in() { return *app->interpreter; }
    // Frame passes at the same instant until no tick is due; the ticks that ran.
    int Passes(int n) {
        // The result is the growth of TickCounter, so calls to Tick that find nothing due count as
        // 0. Time stands still between the passes, and whatever runs after the first pass is
        // backlog.
        const int32_t before = game().TickCounter;
        for (int i = 0; i < n; ++i) game().Tick();
        return game().TickCounter - before;
    }

    FakeNet net;
    RedrawWorld* world = nullptr;
    TurnAi* ai = nullptr;
    testing::TempFolder folder{"clock"};
    testing::ScriptRunner runner{folder / "errors.log"};
    std::vector<OperatorEntry> ops;
    std::unique_ptr<App> app;
    uint32_t now = 0;
};

TEST_F(GameClockTest, ATickIsDueOncePerIntervalAndKeepsItsPhase) {
    EXPECT_EQ(Passes(3), 0);
    Advance(99);
    EXPECT_EQ(Passes(3), 0);
    Advance(1);
    EXPECT_EQ(Passes(3), 1);
    EXPECT_EQ(world->sprite_ticks, 1);
    // Late by 30: one computer restarts the interval from now; with two the next tick is
    // still due 100 after the last nominal start.
    Advance(130);
    // The clock stands at 10230 and the tick was due at 10200. With one computer the next interval
    // starts at 10230, so 70 ms later, at 10300, nothing is due.
    EXPECT_EQ(Passes(1), 1);
    Advance(70);
    EXPECT_EQ(Passes(1), 0);
    // From here lateness is kept. At 10460 a tick runs for the interval that began at 10230, and
    // the next one begins at its nominal 10330. At 10530 another tick is due, whereas a restart at
    // 10460 would have left only 70 ms.
    net.computers = 2;
    Advance(160);
    EXPECT_EQ(Passes(1), 1);
    Advance(70);
    EXPECT_EQ(Passes(1), 1);
}

TEST_F(GameClockTest, OneComputerDropsTheBacklogTwoComputersCatchUp) {
    Advance(2000);
    // 2000 ms hold 20 intervals of 100. Thirty passes are more than the backlog needs, so the
    // count is limited by the clock's rule and not by the number of passes: 1 for one computer, 20
    // for two.
    EXPECT_EQ(Passes(30), 1);
    net.computers = 2;
    Advance(2000);
    EXPECT_EQ(Passes(30), 20);
}

TEST_F(GameClockTest, PauseAndGoCountdownHoldTicksAndTheLockstepRefusalLeavesNoTrace) {
    game().SetPause(1);
    Advance(100);
    EXPECT_EQ(Passes(1), 0);
    // A paused game does not even ask for a lockstep tick; asking would advance the shared count
    // although nothing is simulated.
    EXPECT_EQ(net.lockstep_tick, 0u);
    game().SetPause(0);
    EXPECT_EQ(world->redraws, 1);
    game().SetPause(0);  // already unpaused: no redraw
    EXPECT_EQ(world->redraws, 1);

    // Each due interval takes one from the countdown and runs no tick: 2, 1, 0. Normal ticks can
    // follow only after that.
    game().GoCountdown = 2;
    for (int i = 0; i < 2; ++i) {
        Advance(100);
        EXPECT_EQ(Passes(1), 0);
    }
    EXPECT_EQ(game().GoCountdown, 0);
    net.allow = false;
    Advance(100);
    EXPECT_EQ(Passes(1), 0);
    // No sprite tick has run through the pause, the countdown and the refusal, so the lockstep is
    // asked before any of the world is advanced.
    EXPECT_EQ(world->sprite_ticks, 0);
    net.allow = true;
    Advance(100);
    EXPECT_EQ(Passes(1), 1);
}

TEST_F(GameClockTest, TicksDrawTheMapViewOrScrollIt) {
    struct StepDisplay : DisplayService {
        bool Init(platform::WindowHandle, bool) override { return true; }
        void Present() override {}
        void FlushDirtyRects() override { steps += "flush "; }
        void Release() override {}
        void DrawSprites(bool full) override { steps += full ? "sprites-full " : "sprites "; }
        void RedrawDialogs(bool forced) override { steps += forced ? "dialogs-forced " : "dialogs "; }
        void InvalidateMapSprites() override { steps += "invalidate "; }
        void RefreshMapView() override { steps += "refresh "; }
        void AutoScrollMapView() override { steps += "scroll "; }
        std::string steps;
    } display;
    app->services.display = &display;
    // The rows continue on one clock, so whether a tick is due depends on the rows before. A
    // direction of -1 means no scrolling. With direction 2 each row gives the scroll step alone,
    // paused or not, and the full drawing sequence is left out.
    struct Step {
        int8_t direction;
        int32_t paused;
        uint32_t advance;
        const char* steps;
    } steps[] = {
        {-1, 0, 100, "invalidate refresh sprites dialogs flush "},
        {-1, 1, 100, "invalidate refresh sprites dialogs flush "},  // held: only drawn
        {-1, 0, 50, ""},                                             // not due
        {2, 0, 50, "scroll "},                                       // not due, but scrolling
        {2, 0, 50, "scroll "},
        {2, 1, 100, "scroll "},
    };
    for (const Step& s : steps) {
        display.steps.clear();
        app->AutoScrollDirection = s.direction;
        game().SetPause(s.paused);
        Advance(s.advance);
        game().Tick();
        // The braces turn the int8_t into an int, which would otherwise be printed as a character.
        EXPECT_EQ(display.steps, s.steps) << int{s.direction} << " " << s.paused << " " << s.advance;
    }
    app->WindowActive = 0;
    app->AutoScrollDirection = -1;
    game().SetPause(0);
    display.steps.clear();
    Advance(100);
    game().Tick();
    EXPECT_EQ(display.steps, "invalidate ");  // an inactive window is not drawn
    // The display is a local of this test, so the app's pointer to it is cleared before it goes
    // out of scope. The text display of the turn timer test is released in the same way.
    app->services.display = nullptr;
}

TEST_F(GameClockTest, BadTickTimesNeverReplaceTheInterval) {
    // A mode may carry a tick time of 0, and entering it must not bring the interval to 0, as a
    // tick would then be due at every instant. The calls below try the other ways in, with 0, 501
    // and -4, and 500 is the largest value taken.
    app->ModeSettings[5].tick_time = 0;
    app->SetViewMode(5);
    game().OnTickTime(0);
    game().OnTickTime(501);
    game().SetTickTime(-4);
    EXPECT_EQ(game().TickInterval, 100);
    game().OnTickTime(500);
    EXPECT_EQ(game().TickInterval, 500);
    Advance(500);
    EXPECT_EQ(Passes(1), 1);
    // Sending does not go through OnTickTime here: the value 40 travels as the first payload
    // integer of message 66.
    game().SendTickTime(40);
    ASSERT_EQ(net.Count(66), 1);
    EXPECT_EQ(net.posted.back().first, 40);
}

TEST_F(GameClockTest, RunToTickStopsWhenTheClockRefuses) {
    // The clock is not advanced at all, so the three ticks come from the run itself and not from
    // elapsed time. The fast-forward mark is down again when it returns.
    game().RunToTick(3);
    EXPECT_EQ(net.lockstep_tick, 3u);
    EXPECT_EQ(game().FastForwarding, 0);
    net.allow = false;
    game().RunToTick(10);  // must end although the target is never reached
    EXPECT_EQ(net.lockstep_tick, 3u);
}

// The active players and the current one, then who follows and how much the turn number grows. The
// turn is counted when the search goes on from player 15 to 0, and not when it ends at the player
// it started from.
struct TurnCase {
    std::vector<int> active;
    int current;
    int next;
    int turn_added;
};

TEST_F(GameClockTest, TheTurnPassesToTheNextActivePlayer) {
    const TurnCase cases[] = {
        {{0, 1, 15}, 0, 1, 0},
        {{0, 1, 15}, 1, 15, 0},
        {{0, 1, 15}, 15, 0, 1},
        {{1, 3}, 3, 1, 1},  // players 0 and 2 inactive: the wrap still counts a turn
        {{4}, 4, 4, 0},     // only the current player
        {{}, 6, 6, 0},      // nobody active: no endless search
    };
    for (const TurnCase& c : cases) {
        for (Player& p : game().Players) p.flags &= ~kPlayerActive;
        for (int p : c.active) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
        game().CurrentPlayer = c.current;
        game().Turn = 5;
        // The row before left its 77 on the stack, and a single operand is expected below.
        in().ClearStack();
        app->RuleProcTable[3] = MakeInt(77);  // a number "runs" by being pushed
        EXPECT_EQ(game().NextTurn(), 1);
        EXPECT_EQ(game().CurrentPlayer, c.next) << c.current;
        EXPECT_EQ(game().Turn, 5 + c.turn_added) << c.current;
        // Exactly one 77 also shows that the procedure ran once and not once for each player
        // passed over. The test must stop on an empty stack, because the next line peeks at the
        // top.
        ASSERT_EQ(in().Count(), 1) << "the turn-change procedure runs in every case";
        EXPECT_EQ(in().Peek().value, 77u);
    }
}

// In a hot-seat game every person plays at this computer: the interface follows the turn,
// so each player's own end-of-turn request is the one that counts. Player 15 has no seat.
TEST_F(GameClockTest, TheInterfaceFollowsTheTurnInAHotSeatGame) {
    game().NewGame(3);
    app->LocalSelection().view_mode = kScrollingMapScreen;
    for (int32_t next : {1, 2, 15, 0, 1}) {
        const int32_t shown = app->LocalSelection().player;
        // While it is player 15's turn the interface still shows player 2, whose request is
        // refused because the turn is not his. That is the fourth round, after which the turn goes
        // to player 0.
        ASSERT_EQ(game().RequestEndTurn(shown), shown == game().CurrentPlayer ? 1 : 0);
        // Called for the current player directly, so the turn moves on even in the round where the
        // request was refused.
        game().EndTurn(game().CurrentPlayer);
        EXPECT_EQ(game().CurrentPlayer, next);
        EXPECT_EQ(app->LocalSelection().player, next == 15 ? 2 : next);
    }
}

TEST_F(GameClockTest, SwitchToPlayerShowsAPersonOfThisComputer) {
    struct Case {
        const char* what;
        int32_t player;
        int32_t local_before;
        std::vector<int32_t> computer_players;  // computer-controlled
        int32_t other_computer;                 // played on computer 2 (-1 none)
        int result;
        int32_t local_after;
    } cases[] = {
        {"a person here", 1, 0, {}, -1, 1, 1},
        {"a computer player: the lowest person here", 1, 2, {1}, -1, 1, 0},
        {"another computer's person: the lowest person here", 1, 2, {0}, 1, 1, 2},
        {"no seat", 15, 1, {}, -1, 0, 1},
        {"no such player", 16, 1, {}, -1, 0, 1},
        {"no such player", -1, 1, {}, -1, 0, 1},
        {"nobody here to show", 1, 1, {0, 1, 2}, -1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game for each row takes away the computer players and the foreign seat of the row
        // before. Players 0, 1 and 2 are then persons of this computer.
        game().NewGame(3);
        for (int32_t p : c.computer_players) game().SetPlayerAI(p, 1);
        if (c.other_computer >= 0) game().Players[static_cast<size_t>(c.other_computer)].controlling_computer = 2;
        app->CurrentSelection = c.local_before;
        // When the wanted player cannot be shown, the search starts from the lowest number. With
        // player 0 a computer player and player 1 on computer 2, the first person left here is 2.
        // A result of 0 leaves the selection where it was.
        EXPECT_EQ(app->SwitchToPlayer(c.player, 0), c.result);
        EXPECT_EQ(app->CurrentSelection, c.local_after);
    }
}

TEST_F(GameClockTest, NsetplayerdataPostsForAPlayerAndRefusesANonPlayer) {
    struct Case {
        const char* text;
        int posted;
        std::vector<std::string> reports;
    } cases[] = {
        {"1 1 2 5 nsetplayerdata", 1, {}},
        {"1 3 2 5 nsetplayerdata", 1, {}},  // a bad slot is refused by the handler only
        {"16 1 2 5 nsetplayerdata", 0, {"No such player"}},
        {"-1 1 2 5 nsetplayerdata", 0, {"No such player"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        net.posted.clear();
        in().ClearStack();
        // The result is dropped on purpose: the call uses up the reports written so far, so the
        // one below returns only this row's.
        Reports();
        ASSERT_TRUE(runner.Execute(c.text));
        EXPECT_EQ(net.Count(42), c.posted);
        if (c.posted) {
            EXPECT_EQ(net.posted.back().first, 1);
        }
        // The four operands are taken from the stack in the refused rows too.
        EXPECT_EQ(in().Count(), 0);
        EXPECT_EQ(Reports(), c.reports);
    }
}

TEST_F(GameClockTest, ComputerPlayersTakeTheirTurnsAndAbsentOnesBecomeComputers) {
    // Player 1 is made a computer player, but the turn still belongs to player 0, a person, so the
    // tick must not call the turn step for either of them.
    game().SetPlayerAI(1, 1);
    Advance(100);
    Passes(1);
    EXPECT_TRUE(ai->turn_ticks.empty()) << "a person's turn is not played by the computer";
    EXPECT_EQ(game().EndTurn(1), 0);  // not player 1's turn
    EXPECT_EQ(game().EndTurn(0), 1);
    EXPECT_EQ(game().CurrentPlayer, 1);
    Advance(100);
    Passes(1);
    EXPECT_EQ(ai->turn_ticks, std::vector<int32_t>{1}) << "the computer player takes its turn";
    // A computer player that another computer controls is played there, not here.
    game().Players[1].controlling_computer = 2;
    Advance(100);
    Passes(1);
    EXPECT_EQ(ai->turn_ticks.size(), 1u);
    game().Players[1].controlling_computer = 1;

    app->NetworkGame = 1;
    net.computers = 1;  // player 15 plays on computer 16, which is absent
    // With player 1 done, player 15 is the next active one. In a network game his computer is
    // looked for, and CheckAutoEndTurn turns him into a computer player, as otherwise nobody would
    // end his turn.
    game().EndTurn(1);
    EXPECT_EQ(game().CurrentPlayer, 15);
    game().CheckAutoEndTurn();
    EXPECT_EQ(game().IsAiPlayer(15), 1);
    ai->turn_ticks.clear();
    Advance(100);
    Passes(1);
    EXPECT_EQ(ai->turn_ticks, std::vector<int32_t>{15}) << "the absent player's turn is played here";
    app->LocalSelection().view_mode = 0;
    EXPECT_EQ(game().EndTurn(15), 0);  // no turns outside the map screens
}

TEST_F(GameClockTest, AnEndTurnRequestTakesEffectOnTheFourthTick) {
    // Only the current player can ask for the end of the turn, so player 1 gets 0 here.
    EXPECT_EQ(game().RequestEndTurn(1), 0);
    ASSERT_EQ(game().RequestEndTurn(0), 1);
    for (int i = 0; i < 3; ++i) {
        Advance(100);
        Passes(1);
    }
    // The request is held for three ticks, and the fourth posts message 24 with the player's
    // number and clears the request flag.
    EXPECT_EQ(net.Count(24), 0);
    Advance(100);
    Passes(1);
    ASSERT_EQ(net.Count(24), 1);
    EXPECT_EQ(net.posted.back().first, 0);
    EXPECT_EQ(game().Players[0].flags & kPlayerEndTurnRequested, 0u);
    Advance(100);
    Passes(1);
    // The tick after the message does not start a new count, because the request flag is gone.
    EXPECT_EQ(game().AutoEndTurnCount, 0);
}

TEST_F(GameClockTest, TheTurnTimerShowsTheLastSecondsAndEndsTheTurnOnce) {
    net.computers = 2;
    game().TurnLimitSetting = 0;  // 30 s
    EXPECT_EQ(game().TurnTimerApplies(), 1);
    game().StartTurnTimer();
    Advance(5000);
    // 5 of the 30 seconds have passed, which leaves 25.
    game().TickTurnTimer();
    EXPECT_EQ(game().TurnTimerText, "Time left = 25 Seconds ");
    game().TurnTimer[2] = 1;  // paused time does not count
    Advance(10000);
    game().TickTurnTimer();
    EXPECT_EQ(game().TurnTimerText, "Time left = 25 Seconds ");
    // The 10 seconds of the pause are left out after resuming. Up to here 5000 ms count, and the
    // next 24500 make 29500. The remaining 500 ms are shown as 0 whole seconds, and the message
    // that ends the turn is already posted.
    game().ResumeTurnTimer();
    Advance(24500);
    game().TickTurnTimer();
    EXPECT_EQ(game().TurnTimerText, "Time left = 0 Seconds ");
    EXPECT_EQ(net.Count(24), 1);
    // A second look in the last second posts nothing, because a message of that type is still
    // pending. Without that check every call would add another one.
    game().TickTurnTimer();
    EXPECT_EQ(net.Count(24), 1);  // already pending
    Advance(2000);
    game().TickTurnTimer();
    // At 31500 ms the limit is passed: the text is cleared, and the count of messages stays at 1.
    EXPECT_EQ(game().TurnTimerText, "");
    EXPECT_EQ(net.Count(24), 1);
    game().TurnLimitSetting = kTurnLimitNone;
    EXPECT_EQ(game().TurnTimerApplies(), 0);
}

TEST_F(GameClockTest, TheTurnTimerTextIsDrawnOnTheWindowForTheLocalPlayerOnly) {
    struct TextDisplay : DisplayService {
        bool Init(platform::WindowHandle, bool) override { return true; }
        void Present() override {}
        void FlushDirtyRects() override {}
        void Release() override {}
        void DrawWindowText(std::string_view text, int32_t l, int32_t t, int32_t r, int32_t b) override {
            draws.push_back(std::string(text) + "@" + std::to_string(l) + "," + std::to_string(t) + "," +
                            std::to_string(r) + "," + std::to_string(b));
        }
        std::vector<std::string> draws;
    } display;
    app->services.display = &display;
    net.computers = 2;
    game().TurnLimitSetting = 1;  // 60 s
    game().StartTurnTimer();
    // The times add up to 29, 30, 40, 59.5 and 60.1 seconds of a limit of 60. Text appears from 30
    // seconds left downwards, so 31 left draws nothing. At 40 seconds the text would be due, but
    // the interface belongs to player 1 while player 0 has the turn.
    struct Step {
        uint32_t advance;
        int32_t local_player;
        const char* drawn;
    } steps[] = {
        {29000, 0, nullptr},  // 31 s left
        {1000, 0, "Time left = 30 Seconds @50,30,300,80"},
        {10000, 1, nullptr},  // another player's interface
        {19500, 0, "Time left = 0 Seconds @50,30,300,80"},
        {600, 0, nullptr},  // over
    };
    for (const Step& step : steps) {
        display.draws.clear();
        app->LocalSelection().player = step.local_player;
        Advance(step.advance);
        game().TickTurnTimer();
        if (step.drawn) {
            ASSERT_EQ(display.draws.size(), 1u) << step.drawn;
            EXPECT_EQ(display.draws[0], step.drawn);
        } else {
            EXPECT_TRUE(display.draws.empty()) << step.advance;
        }
    }
    app->services.display = nullptr;
}

TEST_F(GameClockTest, TheTurnStartChargesNegativeStocks) {
    Player& p = game().Players[1];
    p.stocks[kFood] = -3 * 256;
    p.stocks[kFame] = -256;  // not examined
    p.stocks[kGold] = 7 * 256;
    // Ending player 0's turn starts player 1's, and it is the start that examines the stocks.
    game().EndTurn(0);
    // The snapshot is taken before the charge: it keeps the shortage of three units, while the
    // live stock is raised to 0.
    EXPECT_EQ(p.turn_start_stocks[kFood], -3 * 256);
    EXPECT_EQ(p.stocks[kFood], 0);
    EXPECT_EQ(p.stocks[kFame], -256);
    EXPECT_EQ(p.stocks[kGold], 7 * 256);
    EXPECT_EQ(p.deficit_turns, 1);
    EXPECT_NE(p.flags & kPlayerPredictionStale, 0u);
    EXPECT_EQ(in().Count(), 0) << "nothing pushed without a negative-resources procedure";
    // The turn is put back to player 0, so that ending it starts player 1 a second time. No
    // examined stock is negative now, and the count of deficit turns drops back to 0.
    game().CurrentPlayer = 0;
    game().EndTurn(0);
    EXPECT_EQ(p.deficit_turns, 0);

    const int32_t deltas[5] = {0, -5 * 256, 0, 0, 0};
    p.stocks[kFame] = 2 * 256;
    p.fame_from_actions = 0;
    EXPECT_TRUE(p.AddResourceDeltas(deltas));
    // 2 * 256 minus 5 * 256 would be -3 * 256, so the stock stops at 0. The field for fame from
    // actions takes the whole -5 * 256 and has no such floor.
    EXPECT_EQ(p.stocks[kFame], 0);
    EXPECT_EQ(p.fame_from_actions, -5 * 256);
    int32_t v = 1;
    // Resource 5 and kind 3 are both refused with 0, and v keeps its 1, so a caller must test the
    // result before using the value.
    EXPECT_EQ(p.GetResourceValue(5, 1, &v), 0);
    EXPECT_EQ(p.GetResourceValue(0, 3, &v), 0);
    EXPECT_EQ(v, 1);
}

// The check reports a wrong stack change and repairs nothing: the turn start still pops its
// result from whatever the stack holds, and reports what it finds there.
TEST_F(GameClockTest, AGenericProcedureThatLeavesTheStackWrongIsReportedAndNotRepaired) {
    struct Case {
        const char* proc;
        int32_t floor;
        int left;  // operands left on the stack after the sixteen relations
        std::vector<std::string> reports;  // for each relation
    } cases[] = {
        {"{ pop pop pop 42 }", 42, 0, {}},
        // Consumes nothing: its 42 is taken for the result, the three arguments stay.
        {"{ 42 }", 42, 48, {"bad operand stack change"}},
        // Leaves no result: the pop meets an empty stack and finds no number.
        {"{ pop pop pop }", 50, 0,
         {"bad operand stack change", "Operand Stack Underflow", "Invalid Operand Type"}},
        {"{ pop pop pop \"x\" }", 50, 0, {"Invalid Operand Type"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proc);
        in().ClearStack();
        ASSERT_TRUE(runner.Execute(std::string(c.proc) + " genericproc"));
        Reports();
        // The turn start calls the procedure sixteen times, each time with three arguments on the
        // stack, and pops one result. With { 42 } the 42 is popped and the three arguments stay,
        // which makes 16 * 3 = 48 operands at the end.
        game().BeginPlayerTurn(0);
        // One relation stands for all sixteen. Where no number could be popped, the floor is 50.
        EXPECT_EQ(game().LastKnowledgeFloor[3], c.floor);
        EXPECT_EQ(in().Count(), c.left);
        std::vector<std::string> want;
        // The reports of one call are repeated for each of the sixteen, in order, so a missing or
        // an extra report in any call shows up.
        for (int i = 0; i < kPlayerCount; ++i) want.insert(want.end(), c.reports.begin(), c.reports.end());
        EXPECT_EQ(Reports(), want);
    }
}

TEST_F(GameClockTest, UserProcSlotsByNumber) {
    ASSERT_TRUE(runner.Execute("5 { 1 } setuserproc 2.5 { 2 } setuserproc 45 { 3 } setuserproc"));
    // All three calls took their two operands, including the one for slot 45, which is outside the
    // table. The 2.5 is cut to slot 2.
    EXPECT_EQ(in().Count(), 0);
    EXPECT_TRUE(app->UserProcTable[5].is_proc());
    EXPECT_TRUE(app->UserProcTable[2].is_proc());
    ASSERT_TRUE(runner.Execute("{ 4 } setbarterproc 15 getuserproc getbarterproc eq 44 getuserproc"));
    ASSERT_EQ(in().Count(), 2);
    // The null on top is the answer for slot 44. Below it lies the result of eq, nonzero because
    // setbarterproc stores into slot 15 and getbarterproc reads the same slot.
    EXPECT_TRUE(in().Peek(0).is_null());
    EXPECT_NE(in().Peek(1).value, 0u);
}

TEST_F(GameClockTest, TickTimeOperators) {
    in().ClearStack();
    ASSERT_TRUE(runner.Execute("9 getmodeticktime 2 40 setmodeticktime 2 getmodeticktime 0 tick"));
    ASSERT_EQ(in().Count(), 2);
    // The stack is read from the top: 40 is the time just set for mode 2, and below it is the 0
    // that mode 9 answered. The 0 tick at the end takes its operand and leaves the tick counter
    // alone.
    EXPECT_EQ(in().Peek(0).value, 40u);
    EXPECT_EQ(in().Peek(1).value, 0u);
    EXPECT_EQ(game().TickCounter, 0);
    ASSERT_TRUE(runner.Execute("gamemode 1 setpause getpause currentplayer"));
    EXPECT_EQ(game().TickInterval, 40);
    // The last two pushes: currentplayer gave the 0 on top, getpause the 1 under it.
    EXPECT_EQ(in().Peek(0).value, 0u);
    EXPECT_EQ(in().Peek(1).value, 1u);
}

TEST_F(GameClockTest, ThePredictionAddsTheMapObjectsDeltasOnlyWhenOutOfDate) {
    Player& p = game().Players[1];
    p.stocks[kGold] = 10 * 256;
    p.flags &= ~kPlayerPredictionStale;
    game().UpdatePrediction(1);
    // With the stale flag clear nothing is computed, so the prediction stays 0 although the stock
    // is 10 * 256. The operator below does compute, and adds the 3 * 256 that the world reports
    // for player 1.
    EXPECT_EQ(p.predicted_stocks[kGold], 0);
    ASSERT_TRUE(runner.Execute("1 predictresources"));
    EXPECT_EQ(p.predicted_stocks[kGold], 13 * 256);
    EXPECT_EQ(p.flags & kPlayerPredictionStale, 0u);
}

TEST_F(GameClockTest, WhoSimulatesAComputerPlayerInACombat) {
    struct Case {
        bool a_ai, b_ai;
        int here;
        bool a_sim, b_sim;
    } cases[] = {
        {true, true, 1, true, true},   // both computer sides: the attacker's computer
        {true, true, 2, false, true},  // the defender's computer only runs its own player
        {true, false, 2, true, true},  // a person on one side: both computers
        {true, false, 3, false, false},
    };
    struct Here : FakeNet {
        int me = 1;
        int ThisComputer() override { return me; }
    } net2;
    app->services.net = &net2;
    app->LocalSelection().view_mode = kCombatScreen;
    // Player 0 attacks from computer 1 and player 1 defends from computer 2. The rows change who
    // is a computer player and which of the computers is asking.
    game().CombatantPlayers = {0, 1};
    game().Players[0].controlling_computer = 1;
    game().Players[1].controlling_computer = 2;
    for (const Case& c : cases) {
        net2.me = c.here;
        game().SetPlayerAI(0, c.a_ai);
        game().SetPlayerAI(1, c.b_ai);
        // The side marks are set again on each row, after the calls that change the players'
        // control.
        game().Players[0].flags |= kPlayerAttackingSide;
        game().Players[1].flags |= kPlayerDefendingSide;
        // On computer 2 the attacking computer player is simulated only when the defender is a
        // person: row two gives false and row three true. Computer 3 controls neither side and
        // simulates nobody.
        EXPECT_EQ(game().IsSimulatedHere(0), c.a_sim) << c.here;
        EXPECT_EQ(game().IsSimulatedHere(1), c.b_sim) << c.here;
    }
    // net2 ends with this test, so the app is given the fixture's network back.
    app->services.net = &net;
}

TEST(AppRandomTest, ParkMillerSequenceAndRanges) {
    Game g;
    g.RandomState = 1;
    EXPECT_EQ(g.Random(0, 99), 7);  // 16807 mod 100
    // The state is now 16807 * 16807 = 282475249, still below the modulus 2147483647. The range
    // holds as many values as the modulus, so the remainder leaves the state unchanged and the raw
    // number is returned.
    EXPECT_EQ(g.Random(0, 0x7ffffffe), 282475249);
    g.RandomState = 1;
    for (int i = 0; i < 10000; ++i) g.Random(0, 0);
    EXPECT_EQ(g.RandomState, 1043618065);  // the minimal standard's check value
    EXPECT_EQ(g.Random(5, 5), 5);
    // A range with its ends the wrong way round gives the first bound. It still uses up one step
    // of the sequence, which matters where several computers must draw the same numbers.
    EXPECT_EQ(g.Random(9, 3), 9);
    EXPECT_NE(g.RandomState, 1043618065);  // the state advanced all the same
    // A state of 0 would stay 0 under multiplication. The generator goes on as if the state were
    // 1, so the next state is 16807.
    g.RandomState = 0;
    g.Random(0, 0);
    EXPECT_EQ(g.RandomState, 16807);
}

}  // namespace
}  // namespace qorse
