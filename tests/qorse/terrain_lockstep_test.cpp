// Terrain edits in a network game of 2 and 4 computers on the in-process network: each edit a
// computer's script asks for travels as its message (SET_TERRAIN, SET_ELEVATION through the
// game core, PAINT_ELEVATION and PAINT_TERRAIN), every computer applies it at the same
// lockstep tick, and afterwards every computer has the same map: tiles, elevations, location
// flags and the game's shared generator.

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/game_messages.h"
#include "net/in_process_network.h"
#include "net/network_frame.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/lockstep_computer.h"
#include "tilewrite.h"
#include "world/map.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 12;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        Watch(GameMessageHandlers(), {SET_ELEVATION, SET_TERRAIN, PAINT_ELEVATION, PAINT_TERRAIN});
        const std::string text = tilewrite::TileSetText("TILES.LBM");
        EXPECT_EQ(map().tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "TILES.TIL"), 1);
    }
    Map& map() { return world.world->map(); }
};

class TerrainLockstepTest : public ::testing::TestWithParam<int> {
protected:
    size_t Handled(uint8_t type) {
        size_t least = SIZE_MAX;
        for (auto& c : computers_) least = std::min(least, c->ticks[type].size());
        return least;
    }

    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(TerrainLockstepTest, EveryComputerEditsAtTheSameTickAndKeepsTheSameMap) {
    const int n = GetParam();
    for (auto& c : computers_) {
        c->Run(std::to_string(n) + " newgame 16 12 newmap 0.5 maxslope gamemode");
        c->app.game.RandomState = 1234;
    }
    // The first computer raises a hill and grows grass on it, the last paints the ground up
    // and down and puts sand beside it; edits of a computer's own script are not applied
    // before their tick, on the sender neither.
    Computer& first = computers_.front();
    Computer& last = computers_.back();
    const Map& before = first.map();
    first.Run("4 4 2 nsetterrain 4 5 2 nsetterrain");
    ASSERT_EQ(first.app.game.SendSetElevation(13, 2, 2.5f), 1);
    last.Run("9 7 1 1.5 npaintelevation 10 7 3 0.75 npaintelevation 9 7 1 -0.5 npaintelevation");
    ASSERT_EQ(last.app.game.SendPaintTerrain(2 + kWidth * 9, 1), 1);
    EXPECT_EQ(before.TerrainTypeAt(4 + kWidth * 4), 0) << "posted, not applied by the operator";
    EXPECT_EQ(last.map().ElevationAt(9, 7), 0.0f);

    const std::map<uint8_t, size_t> expected = {
        {SET_TERRAIN, 2}, {SET_ELEVATION, 1}, {PAINT_ELEVATION, 3}, {PAINT_TERRAIN, 1}};
    auto all_done = [&] {
        for (const auto& [type, count] : expected)
            if (Handled(type) < count) return false;
        return true;
    };
    ASSERT_TRUE(computers_.RunUntil(all_done, "the edits never arrived", 20000));
    for (int i = 0; i < 10; ++i) computers_.Step();

    EXPECT_EQ(first.map().TerrainTypeAt(4 + kWidth * 4), 2);
    EXPECT_GT(first.map().ElevationAt(9, 7), 0.0f);
    EXPECT_EQ(first.map().ElevationAt(13, 2), 2.5f);
    for (int k = 1; k < n; ++k) {
        Computer& c = computers_[static_cast<size_t>(k)];
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        for (const auto& [type, count] : expected) {
            ASSERT_EQ(c.ticks[type].size(), count) << static_cast<int>(type);
            EXPECT_EQ(c.ticks[type], first.ticks[type]) << "the same lockstep ticks, type " << static_cast<int>(type);
        }
        for (int32_t l = 0; l < kWidth * kHeight; ++l) {
            const MapCell& a = first.map().Cells()[static_cast<size_t>(l)];
            const MapCell& b = c.map().Cells()[static_cast<size_t>(l)];
            ASSERT_EQ(a.tile, b.tile) << "location " << l;
            ASSERT_EQ(std::bit_cast<uint32_t>(a.elevation), std::bit_cast<uint32_t>(b.elevation)) << "location " << l;
            uint32_t fa = 0, fb = 0;
            first.map().GetLocationFlags(l, &fa);
            c.map().GetLocationFlags(l, &fb);
            ASSERT_EQ(fa, fb) << "location " << l;
        }
        EXPECT_EQ(c.map().paint_terrain, first.map().paint_terrain);
        EXPECT_EQ(c.app.game.RandomState, first.app.game.RandomState);
    }
}

INSTANTIATE_TEST_SUITE_P(Computers, TerrainLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
