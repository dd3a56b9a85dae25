// A path in a network game of 2 to 4 computers on the in-process network: the computer that
// plays the army's owner asks for it, only that computer computes it, and it reaches every
// computer as MOVE_ARMY, which each runs at the same lockstep tick, giving the army the same
// path.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "game/game_messages.h"
#include "net/in_process_network.h"
#include "net/network_frame.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/lockstep_computer.h"
#include "world/map.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 16;

// Straight east along the row: a path every test can predict, counted per computer.
class CountingPlanner : public FindMoveService::Planner {
public:
    int FindPath(Map&, Army& army, FindMoveRequest& request) override {
        std::lock_guard lock(mutex);
        ++calls;
        count = request.target % kWidth - army.location % kWidth;
        return count > 0 ? 1 : 0;
    }
    int32_t MoveCount(Map&) override { return count; }
    int32_t StepDirection(Map&, int32_t step) override { return step < count ? 2 : -1; }
    int32_t MaxMoves(Map&) override { return kMaxMoves; }
    int Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }

    std::mutex mutex;
    int calls = 0;
    int32_t count = 0;
};

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        Watch(GameMessageHandlers(), {MOVE_ARMY});
        world.find_move->SetPlanner(&planner);
    }
    Army* army(int32_t id) { return static_cast<Army*>(app.game.FindArmy(id, kFindSpriteArmy)); }

    CountingPlanner planner;
};

class PathsLockstepTest : public ::testing::TestWithParam<int> {
protected:
    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(PathsLockstepTest, APathIsComputedOnceAndEveryComputerGivesItAtTheSameTick) {
    const int n = GetParam();
    // The army's owner, player 1, is played by the last computer.
    int32_t id = -1;
    for (auto& c : computers_) {
        c->Run(std::to_string(n) + " newgame gamemode");
        c->app.game.Players[1].SetControllingComputer(n);
        ASSERT_EQ(c->world.world->map().Create(kWidth, 12, true), 1);
        auto* army = new Army(1);
        army->AddUnit(testing::UnitOf(0, 1));
        const int32_t added = c->world.world->map().AddSprite(army, 2 + kWidth * 3);
        ASSERT_TRUE(id < 0 || added == id) << "the same id everywhere";
        id = added;
        c->app.game.StartFindMoveThread();
    }
    Computer& owner = computers_.back();
    PathRequestHead head;
    head.army = id;
    head.start = 2 + kWidth * 3;
    head.target = 9 + kWidth * 3;
    head.army_flags = kArmyLongMove;
    ASSERT_EQ(owner.app.game.SendFindMove(head, 0), 1);

    auto all_moved = [&] {
        for (auto& c : computers_)
            if (c->ticks[MOVE_ARMY].empty()) return false;
        return true;
    };
    ASSERT_TRUE(computers_.RunUntil(all_moved, "the path never arrived", 200000));
    for (int i = 0; i < 20; ++i) computers_.Step();

    for (int k = 0; k < n; ++k) {
        Computer& c = computers_[static_cast<size_t>(k)];
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        EXPECT_EQ(c.planner.Calls(), k == n - 1 ? 1 : 0) << "computed on the owner's computer only";
        ASSERT_EQ(c.ticks[MOVE_ARMY].size(), 1u);
        EXPECT_EQ(c.ticks[MOVE_ARMY][0], owner.ticks[MOVE_ARMY][0]) << "the same lockstep tick";
        Army* army = c.army(id);
        ASSERT_NE(army, nullptr);
        EXPECT_EQ(army->PathSteps(), (std::vector<uint8_t>(7, 2)));
        EXPECT_EQ(army->destination, head.target);
        EXPECT_EQ(army->flags & (kArmyThinking | kArmyMoving | kArmyLongMove), kArmyMoving | kArmyLongMove);
    }
}

INSTANTIATE_TEST_SUITE_P(Computers, PathsLockstepTest, ::testing::Values(2, 3, 4));

}  // namespace
}  // namespace qorse
