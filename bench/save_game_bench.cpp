// Saving and loading a whole game: a 256 x 256 map with 2000 map objects (armies and spell
// effects) and two players, into memory and through a file; the target is under 50 ms each.
// The load includes what it keeps of the running game for a failure.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "magic/spell_effect.h"
#include "platform/record_io.h"
#include "program_world.h"

namespace {

using namespace qorse;

struct BigGame {
    BigGame() : world(testing::AttachProgramWorld(app.game)) {
        app.game.NewGame(2);
        Map& map = world.world->map();
        map.Create(256, 256, true);
        for (int32_t i = 0; i < map.LocationCount(); ++i)
            map.Cells()[static_cast<size_t>(i)] =
                MapCell{static_cast<int16_t>(i % 6), 0, 0.01f * static_cast<float>(i % 300)};
        map.InitMovementFlags(true);
        for (int32_t k = 0; k < 2000; ++k) {
            const int32_t location = (k * 7919) % map.LocationCount();
            if (k % 2)
                map.AddSprite(new Army(k % 2), location);
            else
                map.AddSprite(new SpellEffect(), location);
        }
        RecordWriter w;
        app.game.WriteSaveGame(w);
        bytes = w.Take();
        file = (std::filesystem::temp_directory_path() / ("save_game_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".qor")).string();
    }
    ~BigGame() { std::remove(file.c_str()); }

    App app;
    testing::ProgramWorld world;
    std::vector<uint8_t> bytes;
    std::string file;
};

BigGame& Game() {
    static BigGame g;
    return g;
}

void BM_WriteSaveGame(benchmark::State& state) {
    BigGame& g = Game();
    for (auto _ : state) {
        RecordWriter w;
        g.app.game.WriteSaveGame(w);
        benchmark::DoNotOptimize(w.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.bytes.size()));
}
BENCHMARK(BM_WriteSaveGame)->Unit(benchmark::kMillisecond);

void BM_ReadSaveGame(benchmark::State& state) {
    BigGame& g = Game();
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.app.game.ReadSaveGame(g.bytes));
        // The sprites a load replaced are freed at the frame's next fixed point.
        g.app.game.FreeRemovedSprites();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.bytes.size()));
}
BENCHMARK(BM_ReadSaveGame)->Unit(benchmark::kMillisecond);

// Through the file: written beside the old one, flushed to the disk and renamed over it.
void BM_SaveGameFile(benchmark::State& state) {
    BigGame& g = Game();
    for (auto _ : state) benchmark::DoNotOptimize(g.app.game.SaveGame(g.file));
}
BENCHMARK(BM_SaveGameFile)->Unit(benchmark::kMillisecond);

void BM_LoadGameFile(benchmark::State& state) {
    BigGame& g = Game();
    g.app.game.SaveGame(g.file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.app.game.LoadGame(g.file));
        g.app.game.FreeRemovedSprites();
    }
}
BENCHMARK(BM_LoadGameFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
