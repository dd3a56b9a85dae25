// Units added and unit fields set by one computer's script in a network game on the
// in-process network: the message reaches every computer, each runs it at the same lockstep
// tick, and every computer ends with the same army, unit and unique id.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_messages.h"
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

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        for (auto table : {GameMessageHandlers(), ArmyMessageHandlers()}) Watch(table, {ADD_UNIT, SET_UNIT_DATA});
    }
    Army* ArmyAt(int32_t location) { return world.world->map().ArmyAt(location); }
};

class ArmyUnitsLockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        for (auto& computer : computers_) {
            Computer& c = *computer;
            c.Run(std::to_string(GetParam()) + " newgame gamemode");
            ASSERT_EQ(c.world.world->map().Create(kWidth, 12, true), 1);
            c.world.armies->unit_types.Allocate(2);
            UnitType t;
            t.max_hit_points = 6;
            t.military_units = 1;
            t.max_mps = 5;
            c.world.armies->unit_types.Append(t);
        }
    }

    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(ArmyUnitsLockstepTest, AUnitAddedOnOneComputerIsTheSameOnEveryComputerAtTheSameTick) {
    const int32_t at = 3 + kWidth * 4;
    computers_.front().Run("3 4 0 1 0 naddunit");
    for (auto& c : computers_) EXPECT_EQ(c->ArmyAt(at), nullptr) << "nothing before the message runs";
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ADD_UNIT));
    Computer& first = computers_.front();
    Army* army = first.ArmyAt(at);
    ASSERT_NE(army, nullptr);
    for (auto& c : computers_) {
        ASSERT_EQ(c->ticks[ADD_UNIT].size(), 1u);
        EXPECT_EQ(c->ticks[ADD_UNIT][0], first.ticks[ADD_UNIT][0]) << "the same lockstep tick";
        Army* a = c->ArmyAt(at);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->id, army->id);
        EXPECT_EQ(a->owner, 1);
        ASSERT_EQ(a->unit_count, 1);
        EXPECT_EQ(a->units[0].unique_id, army->units[0].unique_id) << "the same unique id";
        EXPECT_EQ(a->units[0].hit_points, 6);
    }

    // A unit field set by the last computer's script follows the same road.
    computers_.back().Run(std::to_string(army->id) + " 0 UNIT_MPS 2 nsetunitdata");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(SET_UNIT_DATA));
    for (auto& c : computers_) {
        ASSERT_EQ(c->ticks[SET_UNIT_DATA].size(), 1u);
        EXPECT_EQ(c->ticks[SET_UNIT_DATA][0], first.ticks[SET_UNIT_DATA][0]);
        EXPECT_EQ(c->ArmyAt(at)->units[0].movement_points, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Computers, ArmyUnitsLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
