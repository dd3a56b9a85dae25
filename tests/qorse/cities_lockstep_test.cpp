// A unit trained at a city's barracks by one computer's script in a network game on the
// in-process network: BUY_UNIT reaches every computer, each runs it at the same lockstep
// tick, and every computer ends with the same army, unit, unique id and stocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armies/army.h"
#include "cities/building.h"
#include "cities/building_messages.h"
#include "cities/city.h"
#include "cities/city_messages.h"
#include "support/lockstep_computer.h"
#include "world/map.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 16;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        for (auto table : {BuildingMessageHandlers(), CityMessageHandlers()}) Watch(table);
    }
    Map& map() { return world.world->map(); }
};

class CitiesLockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        for (auto& computer : computers_) {
            Computer& c = *computer;
            c.Run(std::to_string(GetParam()) + " newgame gamemode");
            ASSERT_EQ(c.map().Create(kWidth, 12, true), 1);
            for (int32_t l = 0; l < c.map().LocationCount(); ++l) c.map().Flags(l) |= kArmyMovesOnLand;
            c.world.armies->unit_types.Allocate(2);
            UnitType t;
            t.max_hit_points = 6;
            t.military_units = 1;
            t.faith = 2;
            t.required_levels[kBuildingBarracks] = 1;
            c.world.armies->unit_types.Append(t);
            // The same world on every computer: a capitol of player 1 with a barracks.
            c.Run("3 3 0 2 addcapitol { pop pop pop 0 0 3 0 0 } setunitcostproc");
            City* city = static_cast<City*>(c.map().SpriteAt(3 + kWidth * 3, kSpriteCity));
            ASSERT_NE(city, nullptr);
            city->owner = 1;
            auto* b = new Building(&c.world.cities->building_rules, 1, 0, 2, kBuildingBarracks, 1, city->id, city->id,
                                   city->id);
            ASSERT_GE(c.map().AddSprite(b, 6 + kWidth * 3), 0);
            barracks_ = b->id;
            c.app.game.Players[1].stocks[kGold] = 10 << 8;
        }
    }

    testing::LockstepGames<Computer> computers_{GetParam()};
    int32_t barracks_ = -1;
};

TEST_P(CitiesLockstepTest, AUnitTrainedOnOneComputerIsTheSameOnEveryComputerAtTheSameTick) {
    const int32_t beside = 7 + kWidth * 4;  // south-east of the barracks
    computers_.back().Run(std::to_string(barracks_) + " 0 trainunit");
    for (auto& c : computers_) EXPECT_EQ(c->map().ArmyAt(beside), nullptr) << "nothing before the message runs";
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(BUY_UNIT));
    Computer& first = computers_.front();
    Army* army = first.map().ArmyAt(beside);
    ASSERT_NE(army, nullptr);
    for (auto& c : computers_) {
        ASSERT_EQ(c->ticks[BUY_UNIT].size(), 1u);
        EXPECT_EQ(c->ticks[BUY_UNIT][0], first.ticks[BUY_UNIT][0]) << "the same lockstep tick";
        Army* a = c->map().ArmyAt(beside);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->id, army->id);
        EXPECT_EQ(a->owner, 1);
        ASSERT_EQ(a->unit_count, 1);
        EXPECT_EQ(a->units[0].unique_id, army->units[0].unique_id) << "the same unique id";
        EXPECT_EQ(c->app.game.Players[1].stocks[kGold], 7 << 8) << "charged once";
    }
}

INSTANTIATE_TEST_SUITE_P(Computers, CitiesLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
