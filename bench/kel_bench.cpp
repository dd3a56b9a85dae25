// Decoding kel frames: a 64 x 64 frame of the test pattern in each encoding, into a tight
// buffer (as kel players decode) and into rows of a wider page, plain and mirrored (as
// animators decode). The rate is frames per second.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "graphics/kel_engine.h"
#include "kelwrite.h"

namespace qorse {
namespace {

namespace kw = kelwrite;

// Registers, for each encoding, three timed decodes of one frame, plus a parse of a whole file,
// all before main runs. Each decode benchmark builds its own LoadedKel, which encodes the test
// pattern in memory and loads it through the engine, so only the decode is inside the timed loop.
// If no entry results, the benchmark is skipped with an error.
constexpr int32_t kSide = 64;

// The scope is declared first so that the engine is there before Load and is destroyed only after
// the destructor body has unloaded the entry. Test entry for null before calling frame(), which
// dereferences it unchecked.
struct LoadedKel {
    KelEngineScope scope;
    KelEntry* entry = nullptr;
    explicit LoadedKel(kw::Encoding e) {
        std::vector<uint8_t> bytes = kw::EncodeKel(kw::TestPattern(e, kSide, kSide)).bytes;
        TheKelEngine()->Load(bytes, &entry);
    }
    ~LoadedKel() {
        if (entry) entry->Unload();
    }
    const KelFrame& frame() const { return *entry->file->frame(0, 0, 0); }
};

void DecodeToBuffer(benchmark::State& state, kw::Encoding e) {
    LoadedKel kel(e);
    if (!kel.entry) {
        state.SkipWithError("the kel did not load");
        return;
    }
    std::vector<uint8_t> buffer(kSide * kSide);
    for (auto _ : state) {
        KelDecodeFrameToBuffer(*kel.entry, kel.frame(), buffer, false);
        // Letting the pointer escape and then clobbering memory keeps the compiler from dropping
        // decoded bytes that nothing reads.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void DecodeToRows(benchmark::State& state, kw::Encoding e, bool mirror) {
    LoadedKel kel(e);
    if (!kel.entry) {
        state.SkipWithError("the kel did not load");
        return;
    }
    constexpr int32_t kPitch = 640;
    // 640 * 64 = 40960 bytes, of which the 64-pixel-wide frame covers a tenth of each row.
    std::vector<uint8_t> page(kPitch * kSide);
    const KelTarget target{page.data(), kPitch, kSide, kPitch};
    for (auto _ : state) {
        KelDecodeFrame(*kel.entry, kel.frame(), target, nullptr, mirror);
        benchmark::DoNotOptimize(page.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Parsing a file of many frames: what a kel costs at load.
void ParseFigure(benchmark::State& state) {
    const std::vector<uint8_t> bytes = kw::EncodeKel(kw::DemoFigure()).bytes;
    for (auto _ : state) {
        // The copy is made inside the loop, so its cost, like that of freeing the parsed file,
        // counts in files/s.
        std::vector<uint8_t> copy = bytes;
        std::unique_ptr<KelFile> file = KelFile::Parse(copy);
        benchmark::DoNotOptimize(file.get());
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

int Register() {
    for (kw::Encoding e : kw::AllEncodings()) {
        const std::string name(kw::EncodingName(e));
        benchmark::RegisterBenchmark(("KelDecodeToBuffer/" + name).c_str(), DecodeToBuffer, e);
        benchmark::RegisterBenchmark(("KelDecodeToRows/" + name).c_str(), DecodeToRows, e, false);
        benchmark::RegisterBenchmark(("KelDecodeToRowsMirrored/" + name).c_str(), DecodeToRows, e, true);
    }
    benchmark::RegisterBenchmark("KelParseFigure", ParseFigure);
    return 0;
}

// Initialising this constant is what runs Register, ahead of main.
const int registered = Register();

}  // namespace
}  // namespace qorse

BENCHMARK_MAIN();
