#pragma once
// Shared pieces of the net tests: a host whose answers the test sets, and a cluster of
// computers in one process over the in-process network.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/queue.h"
#include "net/in_process_network.h"
#include "net/lockstep.h"
#include "messages/message_types.h"
#include "support/log_reader.h"

namespace qorse::net::testing {

class TestHost : public LockstepHost {
public:
    int NetPhase() override { return phase; }
    bool IsQuitting() override { return quitting; }
    bool IsNetworkGame() override { return network_game; }
    int GameOverState() override { return game_over; }
    int TickIntervalMs() override { return tick_interval_ms; }
    int CombatComputersOption() override { return combat_computers_option; }
    bool MayPostCombatMessage(GameMessage& m) override { return !refuse_combat_type || m.type() != refuse_combat_type; }
    void SendChecksum(const GameMessage& m) override { checksums.push_back(m.id()); }
    bool ConsumeOnReceipt(const GameMessage& m) override {
        if (on_receive) on_receive(m);
        return false;
    }
    void RunToTick(Lockstep& lockstep, uint32_t target) override {
        while (lockstep.current_tick() < target && lockstep.LockstepClockTick())
            if (after_tick) after_tick();
    }

    int phase = 1;
    bool quitting = false;
    bool network_game = false;
    int game_over = 0;
    int tick_interval_ms = 100;
    int combat_computers_option = 0;
    int refuse_combat_type = 0;
    std::vector<uint32_t> checksums;
    std::function<void()> after_tick;
    std::function<void(const GameMessage&)> on_receive;
};

using ::qorse::testing::DebugCapture;

// One message as a computer ran it.
struct Executed {
    uint32_t id;
    int type;
    uint32_t tick;          // the computer's lockstep tick when it ran
    uint32_t execute_tick;  // the tick the message was scheduled for
    int32_t first_field;

    bool operator==(const Executed&) const = default;
};

// One computer: its queue, host, lockstep and the log of what its handlers ran.
struct Node {
    explicit Node(int queue_records = kMessageQueueRecords) : lockstep(queue, host) {
        queue.Init(queue_records, kGameMessageSize);
    }
    void LogTypes(std::initializer_list<int> types) {
        for (int type : types)
            lockstep.Handlers().Register(type, [this](const GameMessage& m) {
                log.push_back({m.id(), m.type(), lockstep.current_tick(), m.execute_tick(), m.PayloadI32(0)});
            });
    }

    Queue queue;
    TestHost host;
    Lockstep lockstep;
    std::vector<Executed> log;
};

// Two to four computers in one process. Each step every computer runs one frame (a game
// tick, the pulse, a pump) and the network's time moves on by one step of `step_ms`.
class Cluster {
public:
    explicit Cluster(int computers, uint32_t step_ms = 100) : network(computers), step_ms_(step_ms) {
        for (int c = 1; c <= computers; ++c) {
            auto node = std::make_unique<Node>();
            node->host.network_game = true;
            node->lockstep.SetInterface(&network.Computer(c));
            node->lockstep.SetClock([this] { return network.now() * step_ms_; });
            node->host.after_tick = [this, c] {
                if (after_tick) after_tick(c);
            };
            nodes.push_back(std::move(node));
        }
    }
    Node& operator[](int computer) { return *nodes[static_cast<size_t>(computer - 1)]; }
    int size() const { return static_cast<int>(nodes.size()); }

    // One frame of computer c.
    void Frame(int c) {
        Node& n = (*this)[c];
        if (n.lockstep.LockstepClockTick() && after_tick) after_tick(c);
        n.lockstep.PulseLockstep();
        n.lockstep.PumpMessages();
    }
    void Step() {
        for (int c = 1; c <= size(); ++c)
            if (!paused(c) && !(skips_frame && skips_frame(c))) Frame(c);
        network.Advance();
    }
    bool Idle() {
        if (network.InFlightExceptPulses() != 0) return false;
        for (auto& n : nodes)
            if (n->queue.Count() != 0) return false;
        return true;
    }
    bool paused(int c) const { return (paused_mask >> c) & 1; }

    InProcessNetwork network;
    std::vector<std::unique_ptr<Node>> nodes;
    std::function<void(int computer)> after_tick;
    // A slower computer misses frames: true when computer c has none in this step.
    std::function<bool(int computer)> skips_frame;
    uint32_t paused_mask = 0;

private:
    uint32_t step_ms_;
};

}  // namespace qorse::net::testing
