#pragma once
// One computer of a network game on the in-process network, for tests that run two to four
// whole games side by side: its App with the program's world, interpreter and message queue,
// its network frame on the network's clock, and no display. A test derives from it to count
// what its messages do there and to look at its world.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "net/in_process_network.h"
#include "net/network_frame.h"
#include "platform/clock.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/program_world.h"

namespace qorse::testing {

class NoDisplay : public qorse::DisplayService {
public:
    bool Init(qorse::platform::WindowHandle, bool) override { return true; }
    void Present() override {}
    void FlushDirtyRects() override {}
    void Release() override {}
};

struct LockstepComputer {
    LockstepComputer(qorse::net::InProcessNetwork& network, int number) : frame(app) {
        world = AttachProgramWorld(app.game);
        app.MessageQueue.Init(qorse::kMessageQueueRecords, qorse::kGameMessageSize);
        app.NetworkGame = 1;
        app.services.net = &frame;
        app.services.display = &display;
        app.AdoptInterpreter(std::make_unique<qorse::Interpreter>(qorse::GameOperatorTable(), qorse::ConstantTable()));
        frame.lockstep().SetInterface(&network.Computer(number));
        frame.lockstep().SetClock([&network] { return network.now() * 10; });
    }
    ~LockstepComputer() {
        app.game.StopFindMoveThread();
        app.services.net = nullptr;
        app.services.display = nullptr;
    }
    LockstepComputer(const LockstepComputer&) = delete;
    LockstepComputer& operator=(const LockstepComputer&) = delete;

    void Run(const std::string& text) { ASSERT_TRUE(app.interpreter->ExecuteText(text)) << text; }
    // One frame as the program runs it: the tick, the lockstep's pulse, the messages, and the
    // sprites removed meanwhile freed at their fixed points.
    void Frame() {
        app.game.Tick();
        app.game.FreeRemovedSprites();
        frame.PulseLockstep();
        frame.PumpMessages();
        app.game.FreeRemovedSprites();
    }

    qorse::App app;
    NoDisplay display;
    qorse::net::NetworkFrame frame;
    ProgramWorld world;
};

// Two to four computers (the test's parameter) of the type on one in-process network, on the
// test clock, stepped together. A computer records in `ticks` the lockstep ticks at which the
// messages it watches ran.
template <class Computer>
class LockstepNetworkTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        platform::UseTestClock(true);
        platform::SetTestTime(now_);
        network_ = std::make_unique<qorse::net::InProcessNetwork>(GetParam());
        for (int n = 1; n <= GetParam(); ++n) computers_.push_back(std::make_unique<Computer>(*network_, n));
    }
    void TearDown() override {
        computers_.clear();
        platform::UseTestClock(false);
    }
    // One frame on every computer, the network's delivery, and the clock moved on.
    void Step() {
        for (auto& c : computers_) c->Frame();
        network_->Advance();
        platform::SetTestTime(++now_);
    }
    void RunUntilEveryComputerRan(int type) {
        for (int steps = 0; steps < 100000; ++steps) {
            bool all = true;
            for (auto& c : computers_) all = all && !c->ticks[type].empty();
            if (all) return;
            Step();
        }
        ADD_FAILURE() << "the message never ran everywhere";
    }

    std::unique_ptr<qorse::net::InProcessNetwork> network_;
    std::vector<std::unique_ptr<Computer>> computers_;
    uint32_t now_ = 50000;
};

// The computers of a network game of n computers, of a test's own kind derived from
// LockstepComputer, on the in-process network and the test clock, stepped together: each
// frame every computer below the stop tick runs one frame, the network carries what was
// sent, and a millisecond passes.
template <class Computer>
class LockstepGames {
public:
    LockstepGames(int n, int32_t stop_at) : network_(n), stop_at_(stop_at) {
        qorse::platform::UseTestClock(true);
        qorse::platform::SetTestTime(now_);
        for (int k = 1; k <= n; ++k) computers_.push_back(std::make_unique<Computer>(network_, k));
    }
    ~LockstepGames() {
        computers_.clear();
        qorse::platform::UseTestClock(false);
    }
    LockstepGames(const LockstepGames&) = delete;
    LockstepGames& operator=(const LockstepGames&) = delete;

    Computer& operator[](size_t k) { return *computers_[k]; }
    Computer& front() { return *computers_.front(); }
    Computer& back() { return *computers_.back(); }
    size_t size() const { return computers_.size(); }

    void Step() {
        for (auto& c : computers_)
            if (c->app.game.TickCounter < stop_at_) c->Frame();
        network_.Advance();
        qorse::platform::SetTestTime(++now_);
        std::this_thread::yield();
    }
    // Steps until every computer has run the game tick; false when they never get there.
    bool RunTo(int32_t tick) {
        for (int guard = 0; guard < 2000000; ++guard) {
            bool behind = false;
            for (auto& c : computers_) behind = behind || c->app.game.TickCounter < tick;
            if (!behind) return true;
            Step();
        }
        return false;
    }

private:
    qorse::net::InProcessNetwork network_;
    std::vector<std::unique_ptr<Computer>> computers_;
    uint32_t now_ = 50000;
    int32_t stop_at_;
};

}  // namespace qorse::testing
