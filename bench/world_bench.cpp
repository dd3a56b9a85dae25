// The world core's hot paths: ticking the sprite list, sorting the draw order, and walking
// neighbours across a large wrapping map.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "combat/combat_state.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "magic/magic.h"
#include "magic/spell_effect.h"
#include "game/game.h"
#include "world/map.h"
#include "world/map_file.h"
#include "world/world.h"

namespace {

using namespace qorse;

// A five-frame animation that does only what a tick needs of it.
class BenchAnimation : public SpriteAnimation {
public:
    const Kel* GetKel() const override { return nullptr; }
    void SetKel(const Kel*) override {}
    int SetAction(int32_t) override { return 1; }
    int SetFacing(int32_t) override { return 1; }
    void ShowFrame(int32_t n) override { frame_ = n; }
    void Animate() override { frame_ = (frame_ + 1) % 5; }
    int32_t SequenceFrameCount() const override { return 5; }
    void Refresh() override {}
    bool PixelOpaqueAt(int32_t, int32_t, int32_t, int32_t) const override { return true; }
    ScreenRect FrameRect(int32_t x, int32_t y) const override { return {x, y, x + 31, y + 31}; }
    void DrawOnPage(GraphicPage*, int32_t, int32_t) override {}
    void DrawToScreen(int32_t, int32_t, int32_t, int32_t, bool) override {}
    void DrawMasked(const SpriteAnimation&, int32_t, int32_t, int32_t, bool) override {}

private:
    int32_t frame_ = 0;
};

struct Populated {
    explicit Populated(int sprites) : world(game, Kinds()) {
        world.map().Create(128, 96, true);
        uint32_t seed = 12345;
        for (int i = 0; i < sprites; ++i) {
            auto* s = new SpellEffect();
            s->animation = std::make_unique<BenchAnimation>();
            world.map().AddSprite(s, i % world.map().LocationCount());
            seed = seed * 1103515245u + 12345u;
            s->depth = static_cast<float>(seed >> 8) / 65536.0f;
        }
        world.map().sprites.Tick(0);  // past every sprite's first tick
    }
    static SpriteKinds Kinds() {
        SpriteKinds k;
        RegisterMagicKinds(k);
        return k;
    }
    Game game;
    World world;
};

void BM_TickSprites(benchmark::State& state) {
    Populated p(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(p.world.map().sprites.Tick(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TickSprites)->Arg(2000);

void BM_SortByDepth(benchmark::State& state) {
    Populated p(static_cast<int>(state.range(0)));
    SpriteList& list = p.world.map().sprites;
    uint32_t seed = 1;
    for (auto _ : state) {
        // Some sprites move each tick, as they do in play; the list is then sorted again.
        for (int i = 0; i < 50; ++i) {
            seed = seed * 1103515245u + 12345u;
            if (Sprite* s = list.GetSprite(200 + static_cast<int32_t>(seed % state.range(0))))
                s->depth = static_cast<float>(seed >> 16);
        }
        benchmark::DoNotOptimize(list.SortByDepth());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortByDepth)->Arg(2000);

void BM_NeighbourWalk(benchmark::State& state) {
    Map map;
    const auto side = static_cast<int32_t>(state.range(0));
    map.Create(side, side, true);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t loc = 0; loc < map.LocationCount(); ++loc)
            for (int32_t d = 0; d < 8; ++d) sum += map.Neighbour(loc, d);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{side} * side * 8);
}
BENCHMARK(BM_NeighbourWalk)->Arg(256);

// A walk that follows directions from location to location, across both edges.
void BM_NeighbourSteps(benchmark::State& state) {
    Map map;
    map.Create(256, 256, true);
    int32_t loc = 0;
    uint32_t seed = 7;
    for (auto _ : state) {
        for (int i = 0; i < 65536; ++i) {
            seed = seed * 1103515245u + 12345u;
            loc = map.Neighbour(loc, static_cast<int32_t>((seed >> 16) & 7));
        }
        benchmark::DoNotOptimize(loc);
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_NeighbourSteps);

// The map's section of a save game on a 256 x 256 map: the map block, the location flags and
// the scenario properties, written, and read back with the check the reader makes first.
struct MapSection {
    MapSection() {
        GameParts parts;
        auto w = std::make_unique<World>(game, Populated::Kinds());
        world = w.get();
        parts.world = std::move(w);
        game.Attach(std::move(parts));
        world->map().Create(256, 256, true);
        for (int32_t i = 0; i < world->map().CellCount(); ++i)
            world->map().Cells()[static_cast<size_t>(i)] = MapCell{static_cast<int16_t>(i & 63), 0, 0.01f * (i & 255)};
        game.Version = 111;
    }
    Game game;
    World* world = nullptr;
};

void BM_MapSectionSave(benchmark::State& state) {
    MapSection m;
    for (auto _ : state) {
        RecordWriter out;
        SaveMapSection(*m.world, out);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_MapSectionSave)->Unit(benchmark::kMillisecond);

void BM_MapSectionLoad(benchmark::State& state) {
    MapSection m;
    RecordWriter out;
    SaveMapSection(*m.world, out);
    for (auto _ : state) {
        RecordReader in(out.bytes());
        benchmark::DoNotOptimize(LoadMapSection(*m.world, in));
    }
}
BENCHMARK(BM_MapSectionLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
