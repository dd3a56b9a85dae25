// One game tick of 2000 armies walking their paths on a 256 x 256 world map, with nobody
// asking for a path: the sprite list's tick, each army's countdowns and path following,
// the movement points and terrain costs of every step, the blocking rules where paths cross
// and the side-steps around the armies in the way.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "program_world.h"
#include "world/map.h"
#include "world/terrain_types.h"

namespace {

using namespace qorse;

// Every tile is plain land of terrain type 0.
class PlainTerrain : public TerrainTypes {
public:
    int32_t TypeOfTile(int32_t) const override { return 0; }
    int32_t TypeValue(int32_t) const override { return 0; }
    int32_t TileSideType(int32_t, int32_t) const override { return 0; }
};

constexpr int32_t kSide = 256;
constexpr int kArmies = 2000;
constexpr int32_t kLeg = 22;  // a path walks a square of this side back to its start

bool fog = false;

struct Marching {
    Marching() {
        parts = testing::AttachProgramWorld(game);
        Map& map = parts.world->map();
        map.Create(kSide, kSide, true);
        map.hooks.terrain = &terrain;
        map.InitMovementFlags(true);
        // Without fog every army is seen and walks at its drawn unit's pace. (In the fog, an
        // army the only computer cannot show steps on every tick, and each step updates the
        // sight around it: the heavier case, measured with --fog.)
        map.fog = fog ? 1 : 0;
        parts.armies->unit_types.Allocate(1);
        UnitType walker;
        walker.max_mps = 1 << 24;
        walker.frames_per_grid = 8;
        parts.armies->unit_types.Append(walker);
        game.Players[0].flags |= kPlayerActive | kPlayerComputer;
        game.Players[1].flags |= kPlayerActive | kPlayerComputer;
        for (int i = 0; i < kArmies; ++i) {
            // Spread over the map in a fixed scatter, two owners.
            const int32_t location = static_cast<int32_t>((static_cast<int64_t>(i) * 7919 * 13) % (kSide * kSide));
            if (map.ArmyAt(location)) continue;
            auto* a = new Army(i % 2);
            Unit u;
            u.type = 0;
            u.movement_points = walker.max_mps;
            u.hit_points = 1;
            a->AddUnit(u);
            if (map.AddSprite(a, location) < 0) {
                delete a;
                continue;
            }
            armies.push_back(a->id);
        }
        for (int32_t i = 0; i < kLeg * 4; ++i) square.push_back(static_cast<uint8_t>(2 * (i / kLeg) + 2) & 7);
        GivePaths();
        map.sprites.Tick(0);  // past every army's first tick
    }
    // Every army that has no path left (or lost it in the way) walks its square again.
    void GivePaths() {
        for (int32_t id : armies) {
            Army* a = game.FindArmy(id, kFindSpriteArmy);
            if (!a || a->path_position >= 0) continue;
            a->flags &= ~kArmyConfused;
            if (!a->SetPath(square)) continue;
            a->destination = a->location;
            a->flags |= kArmyMoving | kArmyLongMove;
        }
    }

    Game game;
    testing::ProgramWorld parts;
    PlainTerrain terrain;
    std::vector<int32_t> armies;
    std::vector<uint8_t> square;
};

void BM_ArmyTick(benchmark::State& state) {
    Marching m;
    World& world = *m.parts.world;
    int64_t ticks = 0;
    for (auto _ : state) {
        ++m.game.TickCounter;
        benchmark::DoNotOptimize(world.TickSprites(0));
        // An army is idle at most this many ticks between two walks of its square.
        if (++ticks % 16 == 0) {
            state.PauseTiming();
            m.GivePaths();
            state.ResumeTiming();
        }
    }
    int moving = 0;
    for (int32_t id : m.armies)
        if (Army* a = m.game.FindArmy(id, kFindSpriteArmy); a && (a->flags & kArmyMoving)) ++moving;
    state.counters["armies"] = static_cast<double>(m.armies.size());
    state.counters["moving"] = moving;
}
BENCHMARK(BM_ArmyTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--fog") fog = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
