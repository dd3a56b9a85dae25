// One computer player's whole turn on the demo's world map (data/demo/map.gs: 64 x 48 cells
// of sea, beaches, grassland, forests, hills and snow) with 30 armies and 8 cities: from the
// turn's start until the turn brain asks to end it. Its brain is a script as a modder would
// write one: every city weighs how many turns each of the player's armies needs to reach it,
// the threats are the enemy's strengths in every region, defenders ask which army is
// closest, the planner scores every foreign city with one flood each, and the invaders are
// the armies that best-ETA requests pick for each enemy city. The path worker runs for real;
// the frame loop is the one of the game: a slice of the turn brain, then the estimator's
// step, then the worker's results.
//
// Reported: the whole turn (the benchmark's time), the longest slice and the longest single
// step in it (target: no slice beyond 15 ms plus the longest step; the turn under 200 ms),
// the slices that ran a step and the floods of the turn. The frames follow each other without
// the game's tick interval between them, so the turn's time is the work of the turn, with the
// worker's floods waited for.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/computer_players.h"
#include "app/app.h"
#include "armies/army.h"
#include "armies/unit_type.h"
#include "cities/city.h"
#include "program_world.h"
#include "qorse/game_operator_table.h"
#include "recording_network.h"
#include "script/constant_table.h"
#include "tilewrite.h"
#include "world/find_move_service.h"

namespace qorse {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPlayer = 0;
constexpr int32_t kEnemy = 1;
constexpr int kOwnArmies = 24;
constexpr int kEnemyArmies = 6;
constexpr int kCitiesEach = 4;

// What the turn brain's clock saw in the current slice: its start, then the end of each step.
std::vector<Clock::time_point> g_marks;
uint32_t MarkingClock() {
    const Clock::time_point now = Clock::now();
    g_marks.push_back(now);
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

// The floods that the estimators ask of the worker.
class CountingPlanner : public FindMoveService::Planner {
public:
    int FindPath(Map& map, Army& army, FindMoveRequest& request) override {
        if (request.mode & kFindMoveEstimateBits) ++floods;
        return Planner::FindPath(map, army, request);
    }
    std::atomic<int> floods{0};
};

// The brain: one procedure per brain code, the city pass's taking the city.
constexpr const char* kBrain = R"(
/brains [
    { }                                                               % review relationships
    { }                                                               % mercenaries
    { }                                                               % leader
    { 0 1 7 { dup 1 strengthinregion exch 8 strengthinregion pop pop } for }     % threats
    { }                                                               % region to invade
    1                                                                 % the invasion begins
    { }                                                               % invasion setup
    { getregiontoinvade { available? pop } enuminvaders }             % invasion status
    { defenders { 1 { /c exch def pop pop c available? } { pop pop pop } addclosestarmyrequest } forall }
    { }                                                               % research
    { }                                                               % barter
    { }                                                               % event response
    { targets { 0 exch 12 0 addbestetaattackrequest } forall }        % prepare invaders
    { 0 1 7 { 1 landstrengthinregion pop } for }                      % consolidate
    { }                                                               % build
    { /city exch def armies { city numturnstoreachcity pop } forall } % maintain a city
    { }                                                               % rerun
    { }                                                               % end-of-turn cleanup
    { armies { dup armystrength pop 3 partialarmystrength pop } forall }  % balance resources
] def
0 { brains exch get } setturnaibrain
)";

struct DemoTurn {
    DemoTurn() {
        parts = testing::AttachProgramWorld(app.game);
        app.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        app.services.net = &network;
        app.LocalSelection().view_mode = kScrollingMapScreen;

        // The demo's tile set, loose in a folder of the benchmark's own.
        app.UseArchives = 0;
        folder = std::filesystem::temp_directory_path() / ("qorse_turn_ai_bench_" + std::to_string(Clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "TILES.TIL", std::ios::binary) << tilewrite::TileSetText("TILES.LBM");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        Interpreter& in = *app.interpreter;
        in.ExecuteText("10 dict begin /mapnowalk true def \"" QORSE_DEMO_SOURCE "/map.gs\" run end");
        Map& map = parts.world->map();
        if (map.Width() != 64 || map.Height() != 48) return;

        // A walker's costs on sea, beach, grassland, forest, hills and snow.
        parts.armies->unit_types.Allocate(1);
        UnitType walker;
        walker.flags = kUnitTypeLand;
        walker.max_mps = 6;
        const int32_t costs[] = {9, 1, 1, 2, 3, 4};
        for (int32_t t = 0; t < 6; ++t) walker.cost_on_terrain[static_cast<size_t>(t)] = costs[t];
        parts.armies->unit_types.Append(walker);
        for (int32_t p : {kPlayer, kEnemy}) app.game.Players[static_cast<size_t>(p)].flags |= kPlayerActive | kPlayerComputer;
        app.game.CurrentPlayer = kPlayer;

        // Cities and armies on land cells spread over the map in a fixed scatter.
        std::vector<int32_t> land;
        for (int32_t i = 0; i < map.LocationCount(); ++i) {
            const int32_t l = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % map.LocationCount());
            uint32_t flags = 0;
            if (map.GetLocationFlags(l, &flags) && (flags & kMoveLand) && !(flags & kMoveWater) && !map.IsOccupied(l))
                land.push_back(l);
        }
        size_t next = 0;
        for (int c = 0; c < 2 * kCitiesEach && next < land.size(); ++c) {
            auto* city = new City();
            city->owner = c % 2 == 0 ? kPlayer : kEnemy;
            map.AddSprite(city, land[next++]);
            (city->owner == kPlayer ? own_cities : enemy_cities).push_back(city->id);
        }
        parts.world->AutoRegions();
        for (int a = 0; a < kOwnArmies + kEnemyArmies && next < land.size(); ++a) {
            const int32_t owner = a < kOwnArmies ? kPlayer : kEnemy;
            auto* army = new Army(owner);
            for (int u = 0; u < 1 + a % 4; ++u) {
                // The leader leads the first army.
                Unit unit = a == 0 && u == 0 ? testing::UnitOf(0, 1, kExtensionWarrior) : testing::UnitOf(0, 2 + a * 4 + u);
                unit.ai_rating = 2 + (a * 5 + u) % 7;
                unit.hit_points = 1;
                army->AddUnit(unit);
            }
            if (a == 0) army->units[0].extension->flags |= kChampionLeader;
            army->movement_classes = kMoveLand;
            if (next >= land.size() || map.AddSprite(army, land[next++]) < 0) {
                delete army;
                continue;
            }
            if (owner == kPlayer) armies.push_back(army->id);
        }
        std::string ids = "/armies [";
        for (int32_t id : armies) ids += " " + std::to_string(id);
        ids += " ] def /defenders [";
        for (size_t i = 0; i < armies.size() && i < 6; ++i) ids += " " + std::to_string(armies[i]);
        ids += " ] def /targets [";
        for (int32_t id : enemy_cities) ids += " " + std::to_string(id);
        ids += " ] def";
        in.ExecuteText("200 dict begin " + ids);
        in.ExecuteText(kBrain);

        service = dynamic_cast<FindMoveService*>(app.game.find_move());
        if (!service) return;
        service->SetPlanner(&planner);
        app.game.StartFindMoveThread();
        players = ComputerPlayersOf(&app.game);
        if (!players) return;
        players->SetClock(&MarkingClock);
        ready = armies.size() == kOwnArmies && own_cities.size() + enemy_cities.size() == 2 * kCitiesEach;
    }
    ~DemoTurn() {
        app.game.StopFindMoveThread();
        if (players) players->SetClock(nullptr);
        app.services.net = nullptr;
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(folder, ec);
    }

    // Every army free again and the turn at its start, as the next turn would find them.
    void Reset() {
        World& world = *parts.world;
        for (int32_t id = world.NextArmyId(-1); id >= 0; id = world.NextArmyId(id))
            if (Army* a = world.FindArmy(id, kFindWriteScope)) a->flags &= ~kArmyThinking;
        app.game.Players[kPlayer].flags &= ~kPlayerEndTurnRequested;
        app.game.Players[kPlayer].turn_ai.state = 0;
        ++app.game.Turn;
        network.posted.clear();
    }

    // The frames of one turn until its end is asked for: the longest slice and step in it.
    void PlayTurn(double* longest_slice_ms, double* longest_step_ms, int* slices) {
        TurnAI* ai = players->TurnAIOf(kPlayer);
        const auto until = Clock::now() + std::chrono::seconds(10);
        do {
            g_marks.clear();
            players->TickTurnAI(kPlayer, 0);
            // A slice that found the worker busy ran no step: it is only the frame's check.
            if (g_marks.size() > 1) {
                ++*slices;
                const double slice = std::chrono::duration<double, std::milli>(g_marks.back() - g_marks.front()).count();
                *longest_slice_ms = std::max(*longest_slice_ms, slice);
                for (size_t i = 1; i < g_marks.size(); ++i)
                    *longest_step_ms = std::max(
                        *longest_step_ms, std::chrono::duration<double, std::milli>(g_marks[i] - g_marks[i - 1]).count());
            }
            players->TickBestEta();
            app.game.DeliverFindMoveResults();
            app.game.FreeRemovedSprites();
        } while (ai->state() < kTurnAIIdle && Clock::now() < until);
    }

    App app;
    testing::ProgramWorld parts;
    testing::RecordingNetwork network;
    CountingPlanner planner;
    FindMoveService* service = nullptr;
    ComputerPlayers* players = nullptr;
    std::filesystem::path folder, previous;
    std::vector<int32_t> armies, own_cities, enemy_cities;
    bool ready = false;
};

void BM_ComputerPlayerTurn(benchmark::State& state) {
    DemoTurn demo;
    if (!demo.ready) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    double longest_slice = 0, longest_step = 0;
    int slices = 0, turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        demo.Reset();
        state.ResumeTiming();
        demo.PlayTurn(&longest_slice, &longest_step, &slices);
        ++turns;
    }
    if (demo.players->TurnAIOf(kPlayer)->state() != kTurnAIIdle) state.SkipWithError("the turn did not end");
    state.counters["longest_slice_ms"] = longest_slice;
    state.counters["longest_step_ms"] = longest_step;
    state.counters["slice_target_ms"] = 15.0 + longest_step;
    state.counters["slices_per_turn"] = turns ? static_cast<double>(slices) / turns : 0;
    state.counters["floods_per_turn"] = turns ? static_cast<double>(demo.planner.floods) / turns : 0;
}
BENCHMARK(BM_ComputerPlayerTurn)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qorse

BENCHMARK_MAIN();
