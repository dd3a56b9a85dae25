// Speed of the game-message road: posting, stamping, acknowledging, sorting and executing.
// Each benchmark reports msgs_per_s, game messages posted and executed (on every computer of
// the game) per second of wall time.
//
//   one_computer/N    a game on one computer: N messages posted, then one pump runs them.
//   four_computers/N  four computers in one process over the in-process network with a
//                     one-step delay on every link: each posts N/4 messages, then frames run
//                     until all four have executed all N (acknowledgements, estimates and
//                     merges included).
//
//   net_bench [--benchmark_filter=REGEX] [--benchmark_min_time=0.5s] ...

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "app/queue.h"
#include "net/in_process_network.h"
#include "net/lockstep.h"
#include "messages/message_types.h"

namespace {

using namespace qorse;
using namespace qorse::net;

class BenchHost : public LockstepHost {
public:
    bool IsNetworkGame() override { return network_game; }
    bool network_game = false;
};

struct Computer {
    Computer() : lockstep(queue, host) {
        queue.Init(kMessageQueueRecords, kGameMessageSize);
        lockstep.Handlers().Register(SET_ARMY_DATA, [this](const GameMessage& m) { sum += m.PayloadI32(0); ++executed; });
    }
    Queue queue;
    BenchHost host;
    Lockstep lockstep;
    int64_t sum = 0;
    int64_t executed = 0;
};

GameMessage Order(int32_t n) {
    GameMessage m(SET_ARMY_DATA);
    m.SetPayloadI32(0, n);
    m.SetPayloadI32(4, 7);
    m.SetPayloadI32(8, n * 3);
    return m;
}

void OneComputer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Computer c;
    int32_t serial = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            GameMessage m = Order(++serial);
            c.lockstep.PostGameMessage(m);
        }
        c.lockstep.PumpMessages();
        c.lockstep.LockstepClockTick();
    }
    if (c.executed != state.iterations() * n) state.SkipWithError("not every message ran");
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(c.executed), benchmark::Counter::kIsRate);
}

void FourComputers(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    InProcessNetwork network(4);
    std::array<std::unique_ptr<Computer>, 4> computers;
    for (int i = 0; i < 4; ++i) {
        computers[static_cast<size_t>(i)] = std::make_unique<Computer>();
        Computer& c = *computers[static_cast<size_t>(i)];
        c.host.network_game = true;
        c.lockstep.SetInterface(&network.Computer(i + 1));
        c.lockstep.SetClock([&network] { return network.now() * 100; });
    }
    int32_t serial = 0;
    int64_t posted = 0;
    bool stuck = false;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            GameMessage m = Order(++serial);
            if (computers[static_cast<size_t>(i % 4)]->lockstep.PostGameMessage(m)) ++posted;
        }
        // Frames until every computer has run everything posted so far.
        for (int frame = 0; frame < 10000; ++frame) {
            bool done = true;
            for (auto& c : computers) done &= c->executed == posted;
            if (done) break;
            for (auto& c : computers) {
                c->lockstep.LockstepClockTick();
                c->lockstep.PulseLockstep();
                c->lockstep.PumpMessages();
            }
            network.Advance();
        }
        for (auto& c : computers) stuck |= c->executed != posted;
    }
    if (stuck) state.SkipWithError("a computer did not run every message");
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(posted), benchmark::Counter::kIsRate);
    state.counters["wire_bytes_per_msg"] = static_cast<double>(network.bytes_sent()) / static_cast<double>(std::max<int64_t>(posted, 1));
}

BENCHMARK(OneComputer)->Name("one_computer")->Arg(1)->Arg(10)->Arg(100)->Arg(900);
BENCHMARK(FourComputers)->Name("four_computers")->Arg(4)->Arg(40)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
