// One game tick of 2000 armies walking their paths on a 256 x 256 world map, with nobody
// asking for a path: the sprite list's tick, each army's countdowns and path following,
// the movement points and terrain costs of every step, the blocking rules where paths cross
// and the side-steps around the armies in the way.
//
// And the path pool under many armies that plan again (BM_ArmyRepath): 8,000 armies walk
// 88-step paths, rest, and take new ones, some of them changing their minds half-way; the
// time is that of giving back the old path and placing the new one, per placement.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "armies/army_path.h"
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

// 8,000 armies on the pool the game sizes: each walks its 88 steps (giving each back as it
// goes), rests 300 to 900 ticks and plans again; one walking army in 64 plans again on the
// way. Half the pool stays taken, in runs of every length, so a first fit that scans from
// the start walks far before it finds 88 free steps in a row. (With shorter rests the pool
// fills to about three fifths, and then no run of 88 is left: most placements are refused.)
struct Repathing {
    static constexpr int kRepathArmies = 8000;
    static constexpr int kPathSteps = 88;

    struct Walker {
        int32_t position = -1;
        int32_t rest = 0;
    };

    Repathing() {
        pool.Init(kArmyPathPoolSize);
        walkers.resize(kRepathArmies);
        for (int i = 0; i < kRepathArmies; ++i) walkers[static_cast<size_t>(i)].rest = (i * 37) % 200;
        for (int i = 0; i < kPathSteps; ++i) path.push_back(static_cast<uint8_t>((i * 5 + i / 11) & 7));
        for (int t = 0; t < 600; ++t) Tick();  // into the steady state
        placements = refusals = 0;
        seconds = 0;
    }
    uint32_t Next() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
    void Repath(Walker& w) {
        const auto start = std::chrono::steady_clock::now();
        pool.Release(&w.position);
        w.position = pool.Allocate(path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++placements;
        if (w.position < 0) {
            ++refusals;
            w.rest = 10;
        }
    }
    // One tick of every army; returns the seconds spent in the pool's placements.
    double Tick() {
        const double before = seconds;
        for (Walker& w : walkers) {
            if (w.position >= 0) {
                if (Next() % 64 == 0) {
                    Repath(w);
                    continue;
                }
                pool.NextStep(&w.position, true);
                if (w.position < 0) w.rest = 300 + static_cast<int32_t>(Next() % 601);
            } else if (w.rest > 0) {
                --w.rest;
            } else {
                Repath(w);
            }
        }
        return seconds - before;
    }

    ArmyPath pool;
    std::vector<Walker> walkers;
    std::vector<uint8_t> path;
    uint32_t seed = 1;
    int64_t placements = 0, refusals = 0;
    double seconds = 0;
};

void BM_ArmyRepath(benchmark::State& state) {
    Repathing r;
    for (auto _ : state) state.SetIterationTime(r.Tick());
    state.counters["placements"] = static_cast<double>(r.placements);
    state.counters["refused"] = static_cast<double>(r.refusals);
    state.counters["us_per_placement"] = r.placements ? 1e6 * r.seconds / static_cast<double>(r.placements) : 0;
    state.counters["pool_taken"] = 1.0 - static_cast<double>(r.pool.FreeBytes()) / kArmyPathPoolSize;
}
BENCHMARK(BM_ArmyRepath)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

// The pool full: 8,000 armies each plan an 88-step path again in turn, and only about 2,270
// of them fit; the others are refused (each with its debug line: run with 2>/dev/null).
void BM_ArmyRepathFull(benchmark::State& state) {
    Repathing r;
    for (Repathing::Walker& w : r.walkers) r.Repath(w);
    r.placements = r.refusals = 0;
    r.seconds = 0;
    size_t next = 0;
    for (auto _ : state) {
        const double before = r.seconds;
        for (int i = 0; i < 100; ++i) {
            r.Repath(r.walkers[next]);
            next = (next + 1) % r.walkers.size();
        }
        state.SetIterationTime(r.seconds - before);
    }
    state.counters["placements"] = static_cast<double>(r.placements);
    state.counters["refused"] = static_cast<double>(r.refusals);
    state.counters["us_per_placement"] = r.placements ? 1e6 * r.seconds / static_cast<double>(r.placements) : 0;
}
BENCHMARK(BM_ArmyRepathFull)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--fog") fog = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
