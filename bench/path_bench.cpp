// Path finding on a 256 x 256 wrapping map of mixed terrain: one path query, a flood of the
// whole map, and 1000 queries between random points, beside a plain A* over the same step
// costs written here as the reference.
//
//   build/bin/path_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "armies/army_kinds.h"
#include "game/game.h"
#include "world/map.h"
#include "world/move_map.h"
#include "world/visit_map.h"
#include "world/world.h"

namespace {

using namespace qorse;

constexpr int32_t kSide = 256;

// Tile t is terrain type t: 0 plain, 1 water, 2 rock, 3 hill, 4 forest.
class BenchTerrain : public TerrainTypes {
public:
    int32_t TypeOfTile(int32_t tile) const override { return tile; }
    int32_t TypeValue(int32_t type) const override { return type == 1 ? 1 : type == 2 ? 2 : 0; }
    int32_t TileSideType(int32_t tile, int32_t) const override { return tile; }
};

uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

struct PathWorld {
    PathWorld() {
        SpriteKinds kinds;
        RegisterArmyKinds(kinds);
        auto w = std::make_unique<World>(game, kinds);
        world = w.get();
        auto a = std::make_unique<FixedArmies>();
        UnitType walker;
        walker.cost_on_terrain[3] = 3;
        walker.cost_on_terrain[4] = 2;
        a->unit_types.Allocate(1);
        a->unit_types.Append(walker);
        GameParts parts;
        parts.world = std::move(w);
        parts.armies = std::move(a);
        game.Attach(std::move(parts));

        Map& m = map();
        m.Create(kSide, kSide, true);
        m.hooks.terrain = &terrain;
        // Mixed terrain in patches: mostly plain, hills and forest, a few lakes and rocks.
        uint32_t seed = 2024;
        for (int32_t by = 0; by < kSide; by += 8) {
            for (int32_t bx = 0; bx < kSide; bx += 8) {
                const uint32_t r = Next(&seed) % 100;
                const int16_t patch = r < 55 ? 0 : r < 72 ? 3 : r < 90 ? 4 : r < 96 ? 1 : 2;
                for (int32_t y = by; y < by + 8; ++y)
                    for (int32_t x = bx; x < bx + 8; ++x) {
                        // Single cells of another kind inside each patch.
                        const uint32_t s = Next(&seed) % 100;
                        const int16_t t = s < 8 ? 3 : s < 12 ? 4 : patch;
                        m.Cells()[static_cast<size_t>(x + kSide * y)].tile = t;
                    }
            }
        }
        m.InitMovementFlags(true);

        auto* army = new Army(0);
        Unit u;
        u.type = 0;
        army->AddUnit(u);
        army->movement_classes = kMoveLand;
        m.AddSprite(army, Land(&seed));
        MakePathMover(m, *army, &mover);
        // The reference's costs: what the flood's are for this army, the same blocks.
        world->geography().Ready(m);
        cost.resize(static_cast<size_t>(m.LocationCount()));
        for (int32_t i = 0; i < m.LocationCount(); ++i) {
            const int32_t t = m.TerrainTypeAt(i);
            const bool other = world->geography().ContinentAt(i) != world->geography().ContinentAt(army->location);
            cost[static_cast<size_t>(i)] = other ? -1 : walker.cost_on_terrain[static_cast<size_t>(t)];
        }
        home = army->location;
    }
    Map& map() { return world->map(); }
    // A location on the army's continent.
    int32_t Land(uint32_t* seed) {
        for (;;) {
            const auto l = static_cast<int32_t>(Next(seed) % (kSide * kSide));
            const int32_t t = map().TerrainTypeAt(l);
            if (t != 1 && t != 2 && (cost.empty() || cost[static_cast<size_t>(l)] > 0)) return l;
        }
    }
    int Query(int32_t from, int32_t to) {
        mover.location = from;
        FindMoveRequest r;
        r.target = to;
        return map().move_map.FindPath(mover, r);
    }

    Game game;
    World* world = nullptr;
    BenchTerrain terrain;
    PathMover mover;
    std::vector<int32_t> cost;  // -1 blocked
    int32_t home = -1;
};

PathWorld& Shared() {
    static PathWorld w;  // built once for all the benchmarks of the run
    return w;
}

// A* with a binary heap over the same step costs and the same eight wrapping neighbours;
// the heuristic is the wrapped Chebyshev distance (every step costs at least 1). Its arrays
// are reused from query to query, marked by a query number.
class ReferenceAStar {
public:
    explicit ReferenceAStar(const std::vector<int32_t>& cost) : cost_(cost), g_(cost.size()), seen_(cost.size(), 0) {}
    // The path's cost, -1 when there is none.
    int32_t Find(const Map& map, int32_t from, int32_t to) {
        ++query_;
        using Entry = std::pair<int32_t, int32_t>;  // f, location
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        auto h = [&](int32_t l) { return map.Distance(l, to); };
        g_[static_cast<size_t>(from)] = 0;
        seen_[static_cast<size_t>(from)] = query_;
        open.push({h(from), from});
        while (!open.empty()) {
            const auto [f, at] = open.top();
            open.pop();
            const int32_t g = g_[static_cast<size_t>(at)];
            if (f - h(at) > g) continue;  // a stale entry
            if (at == to) return g;
            for (int d = 0; d < 8; ++d) {
                const int32_t n = map.Neighbour(at, d);
                const int32_t c = cost_[static_cast<size_t>(n)];
                if (c < 0) continue;
                const int32_t ng = g + c;
                if (seen_[static_cast<size_t>(n)] == query_ && g_[static_cast<size_t>(n)] <= ng) continue;
                seen_[static_cast<size_t>(n)] = query_;
                g_[static_cast<size_t>(n)] = ng;
                open.push({ng + h(n), n});
            }
        }
        return -1;
    }

private:
    const std::vector<int32_t>& cost_;
    std::vector<int32_t> g_;
    std::vector<uint32_t> seen_;
    uint32_t query_ = 0;
};

std::vector<std::pair<int32_t, int32_t>> RandomPairs(int count) {
    PathWorld& w = Shared();
    uint32_t seed = 99;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    while (static_cast<int>(pairs.size()) < count) {
        const int32_t a = w.Land(&seed), b = w.Land(&seed);
        if (w.map().Distance(a, b) < 120) pairs.push_back({a, b});  // within a path's 199 steps
    }
    return pairs;
}

// One query 60 steps away; the flood key is cleared first, so every query floods afresh.
void BM_PathQuery(benchmark::State& state) {
    PathWorld& w = Shared();
    const int32_t from = w.home;
    const int32_t to = w.map().LocationIndex(from % kSide + 60, from / kSide + 25);
    for (auto _ : state) {
        w.map().visit_map.ClearKey();
        benchmark::DoNotOptimize(w.Query(from, to));
    }
    state.counters["steps"] = w.map().move_map.move_count;
}
BENCHMARK(BM_PathQuery)->Unit(benchmark::kMicrosecond);

void BM_ReferenceAStarQuery(benchmark::State& state) {
    PathWorld& w = Shared();
    ReferenceAStar astar(w.cost);
    const int32_t from = w.home;
    const int32_t to = w.map().LocationIndex(from % kSide + 60, from / kSide + 25);
    for (auto _ : state) benchmark::DoNotOptimize(astar.Find(w.map(), from, to));
}
BENCHMARK(BM_ReferenceAStarQuery)->Unit(benchmark::kMicrosecond);

// The flood of the whole map over costs already set.
void BM_WholeMapFlood(benchmark::State& state) {
    PathWorld& w = Shared();
    VisitMap v;
    v.FitToMap(w.map());
    for (size_t i = 0; i < w.cost.size(); ++i) v.Costs()[i] = w.cost[i] < 0 ? kVisitBlocked : w.cost[i];
    for (auto _ : state) {
        v.Flood(w.home);
        benchmark::DoNotOptimize(v.Distance(0));
    }
}
BENCHMARK(BM_WholeMapFlood)->Unit(benchmark::kMillisecond);

// An estimate: the army's costs set for every location, then the whole flood.
void BM_EstimateFlood(benchmark::State& state) {
    PathWorld& w = Shared();
    FindMoveRequest r;
    r.target = w.home;
    r.mode = kFindMoveEstimateLand;
    for (auto _ : state) {
        w.map().visit_map.ClearKey();
        w.map().move_map.FindPath(w.mover, r);
    }
}
BENCHMARK(BM_EstimateFlood)->Unit(benchmark::kMillisecond);

void BM_RandomQueries(benchmark::State& state) {
    PathWorld& w = Shared();
    const auto pairs = RandomPairs(1000);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& [a, b] : pairs) found += w.Query(a, b);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_RandomQueries)->Unit(benchmark::kMillisecond);

void BM_ReferenceAStarRandomQueries(benchmark::State& state) {
    PathWorld& w = Shared();
    ReferenceAStar astar(w.cost);
    const auto pairs = RandomPairs(1000);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& [a, b] : pairs) found += astar.Find(w.map(), a, b) >= 0;
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_ReferenceAStarRandomQueries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
