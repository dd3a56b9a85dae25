// Armies moving in a network game of 2 and 4 computers on the in-process network: moves are
// ordered on the computers that play the armies' owners, the paths reach every computer as
// MOVE_ARMY, the turns pass by END_TURN, and every computer steps every army onto the same
// cells at the same game ticks. After 500 ticks every computer saves the same world.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "game/game_messages.h"
#include "net/in_process_network.h"
#include "net/network_frame.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/lockstep_computer.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/terrain_types.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 40;  // wide enough that no path crosses the wrapped edge
constexpr int32_t kHeight = 12;
constexpr int32_t kTicks = 500;

// Tile 3 is a hill, every other tile plain land; the walkers pay 3 for a hill.
class HillyTerrain : public TerrainTypes {
public:
    int32_t TypeOfTile(int32_t tile) const override { return tile >= 0 && tile < 32 ? tile : -1; }
    int32_t TypeValue(int32_t) const override { return 0; }
    int32_t TileSideType(int32_t tile, int32_t) const override { return tile; }
};

// (game tick, army id, location) each time an army stood on a new cell after a frame.
using Step = std::tuple<int32_t, int32_t, int32_t>;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
    }
    void Frame() {
        LockstepComputer::Frame();
        app.game.DeliverFindMoveResults();
        for (size_t k = 0; k < ids.size(); ++k) {
            Army* a = army(ids[k]);
            const int32_t at = a ? a->location : -1;
            if (at == last[k]) continue;
            last[k] = at;
            steps.emplace_back(app.game.TickCounter, ids[k], at);
        }
    }
    Army* army(int32_t id) { return app.game.FindArmy(id, kFindSpriteArmy); }

    HillyTerrain terrain;
    std::vector<int32_t> ids;
    std::vector<int32_t> last;
    std::vector<Step> steps;
};

class ArmiesLockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { computers_.StopAt(kTicks); }

    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(ArmiesLockstepTest, ArmiesStepOntoTheSameCellsAtTheSameTicksAndSaveTheSameWorld) {
    const int n = GetParam();
    std::vector<int32_t> ids;
    for (auto& c : computers_) {
        c->Run(std::to_string(n) + " newgame gamemode");
        Game& game = c->app.game;
        for (int p : {0, 1}) game.Players[static_cast<size_t>(p)].flags |= kPlayerActive | kPlayerComputer;
        game.Players[0].SetControllingComputer(1);
        game.Players[1].SetControllingComputer(n);
        game.SetTickTime(10);
        Map& map = c->world.world->map();
        ASSERT_EQ(map.Create(kWidth, kHeight, true), 1);
        map.hooks.terrain = &c->terrain;
        // A ridge of hills across the middle, with a gap.
        for (int32_t y = 0; y < kHeight; ++y)
            if (y != 6) map.Cells()[static_cast<size_t>(20 + kWidth * y)].tile = 3;
        map.InitMovementFlags(true);
        // The map's cells keep the fog shades of this computer's own player, which the save
        // holds too; without fog every computer shows, and saves, the same shades.
        c->world.world->SetFog(0);
        // The continents are numbered on first use and saved; the path finder numbers them on
        // the computers that plan a path, so every computer numbers them at the start.
        ASSERT_NE(map.geography(), nullptr);
        map.geography()->ContinentSize(map, 0);
        c->world.armies->unit_types.Allocate(1);
        UnitType walker;
        walker.max_mps = 9;
        walker.frames_per_grid = 3;
        walker.cost_on_terrain[3] = 3;
        c->world.armies->unit_types.Append(walker);
        std::vector<int32_t> here;
        for (int32_t k = 0; k < 6; ++k) {
            auto* a = new Army(k % 2);
            Unit u;
            u.type = 0;
            u.unique_id = k;
            u.hit_points = 5;
            u.movement_points = walker.max_mps;
            a->AddUnit(u);
            const int32_t at = (k % 2 ? 27 : 12) + kWidth * (2 + 3 * (k / 2));
            here.push_back(map.AddSprite(a, at));
        }
        ASSERT_TRUE(ids.empty() || here == ids) << "the same ids everywhere";
        ids = here;
        c->ids = ids;
        c->last.assign(ids.size(), -2);
        game.StartFindMoveThread();
    }
    ASSERT_TRUE(computers_.RunTo(5));

    // Each owner's computer sends its armies across the ridge (long moves that run out of
    // points on the way), then ends the turn now and then.
    for (size_t k = 0; k < ids.size(); ++k) {
        Computer& owner = k % 2 ? computers_.back() : computers_.front();
        const int32_t x = k % 2 ? 12 : 27;
        const int32_t y = static_cast<int32_t>(8 - 3 * (k / 2));
        ASSERT_EQ(owner.app.game.MoveArmy(ids[k], 0xffffffffu, x, y, 1), 1) << "army " << k;
    }
    for (int32_t tick = 60; tick < kTicks; tick += 60) {
        ASSERT_TRUE(computers_.RunTo(tick));
        Game& first = computers_.front().app.game;
        Computer& current = first.CurrentPlayer == 0 ? computers_.front() : computers_.back();
        current.app.game.SendEndTurn(current.app.game.CurrentPlayer);
    }
    ASSERT_TRUE(computers_.RunTo(kTicks));
    for (int i = 0; i < 200; ++i) computers_.Step();  // the others' frames settle; nobody ticks past 500

    const Computer& reference = computers_.front();
    int arrived = 0;
    for (int32_t id : ids) {
        const Army* a = computers_.front().army(id);
        ASSERT_NE(a, nullptr);
        if (a->flags & kArmyReachedDestination) ++arrived;
    }
    EXPECT_GT(arrived, 0) << "the moves went somewhere";
    EXPECT_GT(reference.steps.size(), 6u * 10u);
    const std::vector<uint8_t> saved = computers_.front().SavedWorld();
    for (int k = 1; k < n; ++k) {
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        Computer& c = computers_[static_cast<size_t>(k)];
        EXPECT_EQ(c.app.game.TickCounter, kTicks);
        EXPECT_TRUE(c.steps == reference.steps) << "the same cells at the same ticks";
        EXPECT_TRUE(c.SavedWorld() == saved) << "the same saved world";

    }
}

INSTANTIATE_TEST_SUITE_P(Computers, ArmiesLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
