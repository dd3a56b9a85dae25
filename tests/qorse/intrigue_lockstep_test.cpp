// Containers, prisoners and thefts in a network game of 2 and 4 computers on the in-process
// network: the first computer's messages put an army into a place, take a thief prisoner,
// record a theft and bring part of the garrison out again (the rest staying inside); each
// runs on every computer at the same tick, and every computer then saves the same world.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_messages.h"
#include "armies/army_prisoners.h"
#include "game/game_messages.h"
#include "net/in_process_network.h"
#include "net/network_frame.h"
#include "support/lockstep_computer.h"
#include "world/map.h"
#include "world/terrain_sprite.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 16;
constexpr int32_t kTicks = 200;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        for (auto table : {GameMessageHandlers(), ArmyMessageHandlers(), PrisonerMessageHandlers()})
            Watch(table, {ENTER_BUILDING, PRISONER_ESCORT, THIEF_STOLEN_RESOURCE, MOVE_ARMY});
    }
    Map& map() { return world.world->map(); }
    Army* ArmyOf(int32_t x, int32_t y, int32_t owner, std::vector<int32_t> types) {
        auto* a = new Army(owner);
        EXPECT_GE(map().AddSprite(a, x + kWidth * y), 0);
        for (int32_t t : types) {
            Unit u;
            u.unique_id = app.game.WorldUnitSerial++;
            EXPECT_EQ(u.InitFromType(a->MakeUnitContext(kArmyWrittenVersion), t, kUnitRatingStale), 1);
            a->AddUnit(u);
        }
        return a;
    }
};

class IntrigueLockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { computers_.StopAt(kTicks); }
    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(IntrigueLockstepTest, EnteringPrisonersTheftsAndLeavingAreTheSameOnEveryComputer) {
    int32_t walkers = -1, place = -1, thief = -1, escort = -1;
    for (auto& computer : computers_) {
        Computer& c = *computer;
        c.Run(std::to_string(GetParam()) + " newgame gamemode");
        Game& game = c.app.game;
        for (int p : {0, 1}) game.Players[static_cast<size_t>(p)].flags |= kPlayerActive | kPlayerComputer;
        game.Players[0].SetControllingComputer(1);
        game.Players[1].SetControllingComputer(GetParam());
        ASSERT_EQ(c.map().Create(kWidth, 12, true), 1);
        c.map().InitMovementFlags(true);
        c.world.world->SetFog(0);
        c.world.armies->unit_types.Allocate(2);
        UnitType plain;
        plain.max_hit_points = 6;
        plain.max_mps = 9;
        plain.flags = kUnitTypeLand;
        c.world.armies->unit_types.Append(plain);
        UnitType cutpurse = plain;
        cutpurse.special_unit_type = 2;
        c.world.armies->unit_types.Append(cutpurse);
        auto* tree = new Tree();
        tree->procedure_id = 1;
        ASSERT_GE(c.map().AddSprite(tree, 4 + kWidth * 3), 0);
        place = tree->id;
        walkers = c.ArmyOf(3, 3, 0, {0, 0, 0})->id;
        thief = c.ArmyOf(8, 8, 1, {1})->id;
        escort = c.ArmyOf(9, 8, 0, {0})->id;
    }
    ASSERT_TRUE(computers_.RunTo(5));
    Computer& first = computers_.front();
    const std::string p = std::to_string(place);
    first.Run(std::to_string(walkers) + " " + p + " enterbuildingcommand");
    first.Run(std::to_string(thief) + " " + std::to_string(escort) + " prisonerandescort");
    first.Run("0 1 GOLD 7 sendthiefstoleresource");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ENTER_BUILDING));
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(PRISONER_ESCORT));
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(THIEF_STOLEN_RESOURCE));
    for (auto& c : computers_) {
        Army* held = c->app.game.FindArmy(place, kFindWriteScope);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->unit_count, 3);
        Army* prisoner = c->app.game.FindArmy(thief, kFindSpriteArmy);
        ASSERT_NE(prisoner, nullptr);
        EXPECT_EQ(prisoner->escort, escort);
        EXPECT_EQ(prisoner->owner, 0);
    }

    // Two of the three walk out eastwards; the third stays in the place.
    PathOrder order;
    order.head.army = place;
    order.head.unit_mask = 0x3;
    order.head.step_count = 3;
    order.head.start = 4 + kWidth * 3;
    order.head.target = 7 + kWidth * 3;
    order.steps[0] = order.steps[1] = order.steps[2] = 2;
    ASSERT_EQ(first.app.game.SendMoveArmy(order), 1);
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(MOVE_ARMY));
    ASSERT_TRUE(computers_.RunTo(kTicks));
    for (int i = 0; i < 100; ++i) computers_.Step();

    const std::vector<uint8_t> saved = first.SavedWorld();
    Army* out = first.map().ArmyAt(7 + kWidth * 3);
    ASSERT_NE(out, nullptr) << "the two walked to the end of the path";
    EXPECT_EQ(out->unit_count, 2);
    ASSERT_NE(first.app.game.FindArmy(place, kFindWriteScope), nullptr);
    EXPECT_EQ(first.app.game.FindArmy(place, kFindWriteScope)->unit_count, 1);
    for (size_t k = 1; k < computers_.size(); ++k) {
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        Computer& c = computers_[k];
        EXPECT_EQ(c.ticks[ENTER_BUILDING], first.ticks[ENTER_BUILDING]);
        EXPECT_EQ(c.ticks[PRISONER_ESCORT], first.ticks[PRISONER_ESCORT]);
        EXPECT_EQ(c.ticks[THIEF_STOLEN_RESOURCE], first.ticks[THIEF_STOLEN_RESOURCE]);
        EXPECT_EQ(c.ticks[MOVE_ARMY], first.ticks[MOVE_ARMY]);
        EXPECT_EQ(c.app.game.TickCounter, kTicks);
        EXPECT_TRUE(c.SavedWorld() == saved) << "the same saved world";
    }
}

INSTANTIATE_TEST_SUITE_P(Computers, IntrigueLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
