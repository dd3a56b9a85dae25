// Kel players drawing 64 x 64 frames of every encoding onto a 16-bit page: each step shows
// the next of eight frames, so an encoded kel decodes at every draw; the same frame again
// measures the draw from the player's decoded surface. Frames per second is the counter.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "graphics/graphic_page.h"
#include "graphics/kel.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_player.h"
#include "kelwrite.h"

namespace qorse {
namespace {

namespace kw = kelwrite;

struct Fixture {
    KelEngineScope engine;
    Kel kel;
    GraphicPage page;

    explicit Fixture(kw::Encoding encoding) {
        kw::EncodeResult r = kw::EncodeKel(kw::TestPattern(encoding, 64, 64, 1, 1, 8));
        kel.LoadBytes("bench.kel", std::move(r.bytes), nullptr, "");
        page.Create(640, 480, true);
    }
};

void DrawFrames(benchmark::State& state, bool step) {
    const kw::Encoding encoding = kw::AllEncodings()[static_cast<size_t>(state.range(0))];
    state.SetLabel(std::string(kw::EncodingName(encoding)));
    Fixture f(encoding);
    if (!f.kel.loaded()) {
        state.SkipWithError("the kel did not load");
        return;
    }
    auto player = std::make_unique<KelPlayer>(&f.kel);
    int32_t x = 0;
    for (auto _ : state) {
        if (step) player->NextFrame();
        player->Draw(f.page, x, 200, -1, 0);
        x = (x + 64) % 576;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_KelPlayerDrawNextFrame(benchmark::State& state) { DrawFrames(state, true); }
void BM_KelPlayerDrawSameFrame(benchmark::State& state) { DrawFrames(state, false); }

BENCHMARK(BM_KelPlayerDrawNextFrame)->DenseRange(0, 11);
BENCHMARK(BM_KelPlayerDrawSameFrame)->DenseRange(0, 11);

}  // namespace
}  // namespace qorse

BENCHMARK_MAIN();
