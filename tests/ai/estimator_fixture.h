#pragma once
// A painted world as the program builds it, with the computer players' part, an interpreter
// with every game operator, the real path worker (its floods counted, and held when a test
// asks), and a network that keeps the messages posted: the moves that the estimators order
// are the FIND_MOVE messages found there.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ai/computer_players.h"
#include "cities/city.h"
#include "game/game_messages.h"
#include "path_fixture.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/find_move_service.h"

namespace qorse::testing {

// The map's own planning, with the estimate floods counted and, while held, kept waiting.
class CountingPlanner : public FindMoveService::Planner {
public:
    int FindPath(Map& map, Army& army, FindMoveRequest& request) override {
        if (request.mode & kFindMoveEstimateBits) {
            ++floods;
            std::unique_lock lock(mutex_);
            entered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return !held_; });
        }
        return Planner::FindPath(map, army, request);
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
        entered_ = false;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        cv_.notify_all();
    }
    void WaitUntilEntered() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return entered_; });
    }

    std::atomic<int> floods{0};

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;
    bool entered_ = false;
};

class EstimatorTest : public PathTest {
protected:
    EstimatorTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        runner_.Execute("200 dict begin");
        app_.services.net = &network_;
        app_.LocalSelection().view_mode = kScrollingMapScreen;
        armies_->unit_types.Get(kWalker)->max_mps = 5;
        for (int p : {0, 1, 2}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive | kPlayerComputer;
        game().CurrentPlayer = 0;
    }
    ~EstimatorTest() override {
        planner_.Release();
        game().StopFindMoveThread();
        app_.services.net = nullptr;
    }

    FindMoveService& service() { return *dynamic_cast<FindMoveService*>(game().find_move()); }
    void StartWorker() {
        service().SetPlanner(&planner_);
        game().StartFindMoveThread();
    }
    ComputerPlayers& players() { return *ComputerPlayersOf(&game()); }
    BestEta& eta() { return players().best_eta(); }
    TurnAI& ai(int32_t player = 0) { return *players().TurnAIOf(player); }
    Interpreter& in() { return *app_.interpreter; }

    // Pumps the estimator until it has served everything queued, as the frames would.
    void RunEstimator() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (players().BestEtaBusy() && std::chrono::steady_clock::now() < until) {
            players().TickBestEta();
            std::this_thread::yield();
        }
        ASSERT_FALSE(players().BestEtaBusy()) << "the estimator never became idle";
    }

    // An army of walkers (a champion for each entry of `champions` that is set) with the AI
    // ratings given, at (x, y).
    Army* Walkers(int32_t x, int32_t y, const std::vector<int32_t>& ratings, int32_t owner = 0,
                  const std::vector<uint32_t>& champion_marks = {}) {
        auto* a = new Army(owner);
        for (size_t i = 0; i < ratings.size(); ++i) {
            Unit u;
            u.type = kWalker;
            if (i < champion_marks.size() && champion_marks[i] != kNoChampion) {
                u = ChampionUnit(kWalker, kExtensionWarrior, champion_marks[i]);
            }
            u.ai_rating = ratings[i];
            u.flags &= ~kUnitRatingStale;
            u.hit_points = 1;
            a->AddUnit(u);
        }
        a->movement_classes = kMoveLand;
        EXPECT_GE(map().AddSprite(a, At(x, y)), 0);
        return a;
    }
    // The painted map, without wrapping: distances and continents as the rows show them.
    void PaintFlat(const std::vector<std::string>& rows) {
        Paint(rows);
        map().wrap = false;
    }
    // One region around each city.
    void MakeRegions() {
        { const auto numbered = world_->geography().Ready(map()); }
        ASSERT_EQ(world_->AutoRegions(), 1);
    }
    City* AddCityAt(int32_t x, int32_t y, int32_t owner) {
        auto* c = new City();
        c->owner = owner;
        EXPECT_GE(map().AddSprite(c, At(x, y)), 0);
        return c;
    }

    // The moves ordered since the last look, as "army:mask->x,y flags target" lines.
    std::vector<std::string> Moves() {
        std::vector<std::string> out;
        for (const GameMessage& m : network_.posted) {
            FindMoveMessage f;
            if (!Decode(m, &f)) continue;
            char line[96];
            std::snprintf(line, sizeof line, "%d:%x->%d,%d %x %d", f.head.army, f.head.unit_mask,
                          f.head.target % width_, f.head.target / width_, f.head.army_flags, f.head.target_army);
            out.push_back(line);
        }
        network_.posted.clear();
        return out;
    }

    static constexpr uint32_t kNoChampion = 0xffffffffu;

    TempFolder dir_{"estimators", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
    RecordingNetwork network_;
    CountingPlanner planner_;
};

}  // namespace qorse::testing
