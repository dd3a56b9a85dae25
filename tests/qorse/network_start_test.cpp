// The network game start on 2 and 4 computers of the in-process network: the host checks
// every computer's scenario file (sending its own to a computer whose file differs), starts
// with one seed, and every computer begins at lockstep tick 0 with the same generator state;
// a computer that joins late asks for the running game and gets its player.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/network_start.h"
#include "support/lockstep_computer.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A computer with its own copy of the scenario file in the folder.
struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number, const std::filesystem::path& folder)
        : LockstepComputer(network, number), number(number) {
        const auto scenario = folder / ("scenario" + std::to_string(number) + ".map");
        WriteFile(scenario, "the same scenario");
        app.UseArchives = 0;
        app.game.MultiplayerScenarioFile = scenario.string();
        app.LocalSelection().view_mode = 1;
        Run("100 dict begin /scenario -1 def");
        // The scenario procedure gets the scenario number.
        app.interpreter->ClearStack();
        Run("{ /scenario exch def }");
        app.game.ScenarioProc = app.interpreter->Pop();
        app.game.CurrentScenario = 7;
    }
    int32_t ScriptInt(const char* name) {
        app.interpreter->ClearStack();
        EXPECT_TRUE(app.interpreter->ExecuteText(name));
        int32_t v = -99;
        app.interpreter->PopInt(&v);
        return v;
    }
    void Frame() {
        LockstepComputer::Frame();
        if (begun_at < 0 && app.LocalSelection().view_mode == kScrollingMapScreen)
            begun_at = static_cast<int64_t>(frame.lockstep().current_tick());
    }

    int number;
    int64_t begun_at = -1;  // the lockstep tick once the game began here
};

class NetworkStartTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        computers_.SetStepTime(10);
        // The stand-in transfer: the host's scenario file reaches the receiver, which is told
        // the file is complete.
        host().frame.xfer = [this](char kind, int to, int32_t) {
            transfers.push_back(std::string(1, kind) + std::to_string(to));
            if (kind != 'M' && kind != 'G') return 1;
            Computer& receiver = computers_[static_cast<size_t>(to - 1)];
            const std::string from = kind == 'M' ? host().app.game.MultiplayerScenarioFile : host().app.GetTempFileName(2);
            const std::string into = kind == 'M' ? receiver.app.game.MultiplayerScenarioFile : receiver.app.GetTempFileName(2);
            if (from != into) std::filesystem::copy_file(from, into, std::filesystem::copy_options::overwrite_existing);
            // A game arrives in chunks over later ticks; the test completes it when it asks.
            if (kind == 'G')
                game_received = to;
            else
                receiver.app.game.OnXferComplete(kind, 0);
            return 1;
        };
    }
    Computer& host() { return computers_.front(); }
    int game_received = 0;  // the computer a game was sent to
    Computer& at(int n) { return computers_[static_cast<size_t>(n - 1)]; }
    template <class Done>
    void StepUntil(Done done, const char* what) {
        ASSERT_TRUE(computers_.RunUntil(done, what, 5000));
    }
    bool AllBegun() {
        for (auto& c : computers_)
            if (c->begun_at < 0) return false;
        return true;
    }
    // The host's request through to every computer playing.
    void StartTheGame() {
        ASSERT_EQ(host().app.game.RequestStartGame(), 1);
        StepUntil([&] { return host().begun_at >= 0; }, "the host never began");
        host().app.game.SendComputersAssigned();
        StepUntil([&] { return AllBegun(); }, "a computer never began");
        StepUntil([&] { return host().frame.AwaitedComputers() == 0; }, "a GAME_STARTED never arrived");
    }

    testing::TempFolder dir_{"network_start", testing::TempFolder::kEnter};  // the transfer files land here
    testing::LockstepGames<Computer> computers_{GetParam(), dir_.path()};
    std::vector<std::string> transfers;
};

TEST_P(NetworkStartTest, EveryComputerBeginsAtTickZeroWithTheHostsSeed) {
    const int n = GetParam();
    host().app.TestSeed = 0;
    StartTheGame();
    const int32_t seed = host().app.game.AssignedSeed;
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 32767);
    EXPECT_TRUE(transfers.empty()) << "every file was the same";
    std::vector<int32_t> draws_on_host;
    for (int i = 0; i < 8; ++i) draws_on_host.push_back(host().app.game.Random(0, 1000000));
    for (int k = 1; k <= n; ++k) {
        Computer& c = at(k);
        SCOPED_TRACE("computer " + std::to_string(k));
        EXPECT_EQ(c.begun_at, 0) << "the same start tick";
        EXPECT_EQ(c.ScriptInt("scenario"), 7) << "the scenario procedure ran with the scenario";
        EXPECT_EQ(c.app.game.StartRequest, (std::array<int32_t, 3>{0, 0, 0}));
        EXPECT_TRUE(c.frame.lockstep().Interface()->IsActive());
        if (k == 1) continue;
        std::vector<int32_t> draws;
        for (int i = 0; i < 8; ++i) draws.push_back(c.app.game.Random(0, 1000000));
        EXPECT_EQ(draws, draws_on_host) << "the same generator state";
    }
}

TEST_P(NetworkStartTest, TheTestSeedIsEveryGamesSeed) {
    for (auto& c : computers_) c->app.TestSeed = 4242;
    StartTheGame();
    for (auto& c : computers_) EXPECT_EQ(c->app.game.RandomState, 4242) << c->number;
}

// A computer whose scenario differs is sent the host's file and asked again; the start
// waits for it.
TEST_P(NetworkStartTest, ADifferingScenarioIsTransferredBeforeTheStart) {
    const int n = GetParam();
    WriteFile(at(n).app.game.MultiplayerScenarioFile, "another scenario, longer");
    StartTheGame();
    EXPECT_EQ(transfers, std::vector<std::string>{"M" + std::to_string(n)});
    EXPECT_EQ(at(n).app.game.ScenarioFileLength, host().app.game.ScenarioFileLength);
    EXPECT_EQ(at(n).app.game.ScenarioFileSum, host().app.game.ScenarioFileSum);
    EXPECT_EQ(at(n).begun_at, 0);
}

// Only the host asks, and only once while its request runs.
TEST_P(NetworkStartTest, OnlyTheHostRequestsAndOnlyOnce) {
    EXPECT_EQ(at(2).app.game.RequestStartGame(), 0);
    EXPECT_EQ(at(2).app.game.StartRequest[0], 0);
    ASSERT_EQ(host().app.game.RequestStartGame(), 1);
    uint32_t others = 0;
    for (int c = 2; c <= GetParam(); ++c) others |= 1u << c;
    EXPECT_EQ(host().app.game.StartRequest,
              (std::array<int32_t, 3>{1, static_cast<int32_t>(others), static_cast<int32_t>(others)}));
    EXPECT_EQ(host().app.game.RequestStartGame(), 0) << "a request already runs";
}

// The late joiner: REQUEST_GAME from the host is only logged; from another computer the host
// sends the game and SET_PLAYER makes the joiner's player its own on every computer.
TEST_P(NetworkStartTest, ALateJoinerGetsTheRunningGameAndItsPlayer) {
    const int n = GetParam();
    StartTheGame();
    testing::DebugCapture debug;
    EXPECT_EQ(host().app.game.SendRequestGame(), 0);
    EXPECT_NE(debug.Text().find("host requested game - ignored request\r\n"), std::string::npos);

    for (auto& c : computers_) {
        c->app.game.Players[static_cast<size_t>(n - 1)].SetControllingComputer(1);
        c->app.game.CurrentPlayer = 0;
    }
    host().app.game.CurrentPlayer = 2;
    host().app.game.DifficultyLevel = 3;  // what only the host's saved game tells the joiner
    transfers.clear();
    ASSERT_EQ(at(n).app.game.SendRequestGame(), 1);
    StepUntil([&] { return at(n).app.game.Players[static_cast<size_t>(n - 1)].controlling_computer == n; },
              "SET_PLAYER never arrived");
    for (int i = 0; i < 20; ++i) computers_.Step();
    EXPECT_EQ(transfers, std::vector<std::string>{"G" + std::to_string(n)});
    for (auto& c : computers_) {
        SCOPED_TRACE(c->number);
        EXPECT_EQ(c->app.game.Players[static_cast<size_t>(n - 1)].controlling_computer, n);
        EXPECT_EQ(c->app.game.CurrentPlayer, 2) << "the host's current player";
    }
    ASSERT_EQ(game_received, n);
    ASSERT_NE(at(n).app.game.DifficultyLevel, 3);
    at(n).app.game.OnXferComplete('G', 0);
    EXPECT_EQ(at(n).app.game.DifficultyLevel, 3) << "the joiner loaded the host's game";
}

TEST_P(NetworkStartTest, AFailedTransferOfTheGameSendsNoPlayer) {
    StartTheGame();
    host().frame.xfer = [](char, int, int32_t) { return 0; };
    testing::DebugCapture debug;
    EXPECT_EQ(host().app.game.OnRequestGame(2), 0);
    EXPECT_NE(debug.Text().find("DoXfer failed\r\n"), std::string::npos);
    EXPECT_EQ(host().app.game.Players[1].controlling_computer, 1);
}

INSTANTIATE_TEST_SUITE_P(Computers, NetworkStartTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
