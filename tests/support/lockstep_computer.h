#pragma once
// One computer of a network game on the in-process network, for tests that run two to four
// whole games side by side: its App with the program's world, interpreter and message queue,
// its network frame on the network's clock, and no display. A test derives from it to count
// what its messages do there and to look at its world, and steps its computers together
// with LockstepGames.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "messages/payloads.h"
#include "net/in_process_network.h"
#include "net/network_frame.h"
#include "platform/clock.h"
#include "platform/record_io.h"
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
        RegisterGameMessageHandlers(frame.lockstep().Handlers(), app.game);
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
    // The game as a save writes it, for comparing computers' worlds byte for byte.
    std::vector<uint8_t> SavedWorld() {
        qorse::RecordWriter out;
        app.game.WriteSaveGame(out);
        return out.Take();
    }
    // The table's handlers of the types (every type of the table when none is named) run
    // here after the lockstep tick at which each message runs is kept in `ticks`.
    void Watch(std::span<const qorse::MessageHandlerEntry<qorse::Game>> table, std::initializer_list<int> types = {}) {
        for (const qorse::MessageHandlerEntry<qorse::Game>& row : table) {
            if (types.size() > 0 && std::find(types.begin(), types.end(), row.type) == types.end()) continue;
            frame.lockstep().Handlers().Register(row.type, [this, row](const qorse::GameMessage& m) {
                ticks[m.type()].push_back(frame.lockstep().current_tick());
                row.handle(app.game, m);
            });
        }
    }
    // One frame as the program runs it: the tick, the lockstep's pulse, the messages, and the
    // sprites removed meanwhile freed at their fixed points. Without `tick` the game stands
    // still while the network and its messages go on.
    void Frame(bool tick = true) {
        if (tick) app.game.Tick();
        app.game.FreeRemovedSprites();
        frame.PulseLockstep();
        frame.PumpMessages();
        app.game.FreeRemovedSprites();
    }

    qorse::App app;
    NoDisplay display;
    qorse::net::NetworkFrame frame;
    ProgramWorld world;
    // The lockstep ticks at which the watched messages ran here, by type.
    std::map<int, std::vector<uint32_t>> ticks;
};

// The computers of a network game of n computers, of LockstepComputer or a test's own kind
// derived from it, on the in-process network and the test clock, stepped together: at each
// step every computer below the stop tick runs one frame, the network carries what was
// sent, the clock moves on, and the other threads (the find-move workers) get the
// processor. Iterating gives the computers' owning pointers, first computer first.
template <class Computer = LockstepComputer>
class LockstepGames {
public:
    // `extra` goes to every computer's constructor after the network and its number.
    template <class... Extra>
    explicit LockstepGames(int n, const Extra&... extra) : network_(n) {
        qorse::platform::UseTestClock(true);
        qorse::platform::SetTestTime(now_);
        for (int k = 1; k <= n; ++k) computers_.push_back(std::make_unique<Computer>(network_, k, extra...));
    }
    ~LockstepGames() {
        computers_.clear();
        qorse::platform::UseTestClock(false);
    }
    LockstepGames(const LockstepGames&) = delete;
    LockstepGames& operator=(const LockstepGames&) = delete;

    Computer& operator[](size_t k) { return *computers_[k]; }
    qorse::net::InProcessNetwork& network() { return network_; }
    Computer& front() { return *computers_.front(); }
    Computer& back() { return *computers_.back(); }
    size_t size() const { return computers_.size(); }
    auto begin() { return computers_.begin(); }
    auto end() { return computers_.end(); }

    // A computer that has reached the game tick runs no more frames, so that none runs past it.
    void StopAt(int32_t tick) { stop_at_ = tick; }
    // How far the test clock moves at each step (a millisecond unless set).
    void SetStepTime(uint32_t milliseconds) { step_time_ = milliseconds; }

    void Step() {
        StepWith([this](Computer& c) {
            if (c.app.game.TickCounter < stop_at_) c.Frame();
        });
    }
    // A step in which each computer runs `frame` instead of its own frame.
    template <class Frame>
    void StepWith(Frame&& frame) {
        for (auto& c : computers_) frame(*c);
        network_.Advance();
        now_ += step_time_;
        qorse::platform::SetTestTime(now_);
        std::this_thread::yield();
    }
    // Steps until `done` holds; a failure that says `what` when it does not within `limit`.
    template <class Done>
    [[nodiscard]] ::testing::AssertionResult RunUntil(Done done, const std::string& what, int limit = 100000) {
        for (int steps = 0; !done(); ++steps) {
            if (steps >= limit) return ::testing::AssertionFailure() << what << " (" << limit << " steps)";
            Step();
        }
        return ::testing::AssertionSuccess();
    }
    // Until every computer has run the game tick.
    [[nodiscard]] ::testing::AssertionResult RunTo(int32_t tick) {
        return RunUntil([&] { return Every([&](Computer& c) { return c.app.game.TickCounter >= tick; }); },
                        "the computers never reached tick " + std::to_string(tick), 2000000);
    }
    // Until every computer has run `count` messages of the type that it watches.
    [[nodiscard]] ::testing::AssertionResult RunUntilEveryComputerRan(int type, size_t count = 1) {
        return RunUntil([&] { return Every([&](Computer& c) { return c.ticks[type].size() >= count; }); },
                        "the messages never ran everywhere");
    }
    // Until every computer stands at the game tick, those that reach it first held there.
    [[nodiscard]] ::testing::AssertionResult HoldAt(int32_t tick) {
        const int32_t stop = stop_at_;
        stop_at_ = std::min(stop, tick);
        ::testing::AssertionResult met =
            RunUntil([&] { return Every([&](Computer& c) { return c.app.game.TickCounter == tick; }); },
                     "the computers never met at tick " + std::to_string(tick));
        stop_at_ = stop;
        return met;
    }
    int32_t LatestTick() {
        int32_t t = 0;
        for (auto& c : computers_) t = std::max(t, c->app.game.TickCounter);
        return t;
    }

private:
    template <class Test>
    bool Every(Test test) {
        for (auto& c : computers_)
            if (!test(*c)) return false;
        return true;
    }

    qorse::net::InProcessNetwork network_;
    std::vector<std::unique_ptr<Computer>> computers_;
    uint32_t now_ = 50000;
    uint32_t step_time_ = 1;
    int32_t stop_at_ = INT32_MAX;
};

}  // namespace qorse::testing
