// Artifacts handed between armies, armies animated and killed, and a polymorph undone, each
// posted by one computer's script in a network game on the in-process network: every
// computer runs the message at the same lockstep tick and saves the same bytes afterwards;
// a transfer that its sender may not make, or that names nothing, is dropped everywhere.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/army_messages.h"
#include "game/game_messages.h"
#include "support/lockstep_computer.h"
#include "support/log_reader.h"
#include "world/map.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 16;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        Watch(GameMessageHandlers(), {ADD_UNIT});
        Watch(ArmyMessageHandlers(), {TRANSFER_ARTIFACT, ARMY_ANIM, ARMY_KILLUNIT, UNPOLYMORPH});
    }
    Army* ArmyAt(int32_t location) { return world.world->map().ArmyAt(location); }
};

class ArtifactLockstepTest : public ::testing::TestWithParam<int> {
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
            t.special_unit_type = 1;
            c.world.armies->unit_types.Append(t);
            // Every computer runs the same start script: one artifact type.
            c.Run("1 setmaxartifacttypes artifacttype pop");
        }
        // Two armies of one unit each, added on every computer through the network.
        computers_.front().Run("3 4 0 1 0 naddunit 6 4 1 1 0 naddunit");
        ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ADD_UNIT, 2));
    }
    // Every computer saves what the first one saves.
    void ExpectSameWorlds() {
        const std::vector<uint8_t> first = computers_.front().SavedWorld();
        for (auto& c : computers_) EXPECT_EQ(c->SavedWorld(), first);
    }
    std::string Id(int32_t location) { return std::to_string(computers_.front().ArmyAt(location)->id) + " "; }

    testing::LockstepGames<Computer> computers_{GetParam()};
    const int32_t a_ = 3 + kWidth * 4, b_ = 6 + kWidth * 4;
};

TEST_P(ArtifactLockstepTest, ArtifactsActionsAndPolymorphAreTheSameEverywhere) {
    // The artifact is made on every computer alike (as a start script would), then handed
    // over by one computer.
    for (auto& c : computers_) c->Run(Id(a_) + "0 0 createartifact");
    // A peer that does not play the army's owner cannot hand its artifact away, and a
    // transfer of what the unit does not hold, or out of an army that is not there, is
    // dropped: everywhere alike, each with a debug line.
    {
        testing::DebugCapture debug;
        const int32_t a = computers_.front().ArmyAt(a_)->id, b = computers_.front().ArmyAt(b_)->id;
        computers_.back().Run(Id(a_) + "0 " + Id(b_) + "0 0 transferartifact");
        for (TransferArtifactMessage m : {TransferArtifactMessage{a, 0, b, 0, 77, 0}, TransferArtifactMessage{999, 0, b, 0, 0, 0}}) {
            GameMessage msg = Encode(m);
            computers_.front().app.PostGameMessage(msg);
        }
        ASSERT_TRUE(computers_.RunUntilEveryComputerRan(TRANSFER_ARTIFACT, 3));
        for (auto& c : computers_) ASSERT_NE(c->ArmyAt(a_)->units[0].artifacts, nullptr);
        EXPECT_NE(debug.Text().find("TRANSFER_ARTIFACT refused: its sender does not play the source army's owner"),
                  std::string::npos);
        EXPECT_NE(debug.Text().find("TRANSFER_ARTIFACT names no artifact of the source unit"), std::string::npos);
        ExpectSameWorlds();
    }
    computers_.front().Run(Id(a_) + "0 " + Id(b_) + "0 0 transferartifact");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(TRANSFER_ARTIFACT, 4));
    for (auto& c : computers_) {
        EXPECT_EQ(c->ticks[TRANSFER_ARTIFACT], computers_.front().ticks[TRANSFER_ARTIFACT]);
        EXPECT_EQ(c->ArmyAt(a_)->units[0].artifacts, nullptr);
        ASSERT_NE(c->ArmyAt(b_)->units[0].artifacts, nullptr);
    }
    ExpectSameWorlds();

    // A unit changed on every computer alike, and its return posted by one.
    for (auto& c : computers_) {
        Army* a = c->ArmyAt(a_);
        c->world.armies->unit_registry.Register(a->units[0]);
        ASSERT_EQ(a->units[0].ChangeType(a->MakeUnitContext(kArmyWrittenVersion), 1), 1);
    }
    computers_.front().Run(Id(a_) + "0 unpolymorph pop");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(UNPOLYMORPH));
    for (auto& c : computers_) EXPECT_EQ(c->ArmyAt(a_)->units[0].type, 0);
    ExpectSameWorlds();

    // One army animated, the other killed, by a script on one computer.
    const std::string b = Id(b_);
    computers_.back().Run(Id(a_) + "3 armyanim " + b + "killunit");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ARMY_KILLUNIT));
    for (auto& c : computers_) {
        EXPECT_EQ(c->ticks[ARMY_ANIM], computers_.front().ticks[ARMY_ANIM]);
        EXPECT_EQ(c->ArmyAt(a_)->action, kArmyActionMeleeAttack);
        EXPECT_EQ(c->ticks[ARMY_KILLUNIT], computers_.front().ticks[ARMY_KILLUNIT]);
    }
    ExpectSameWorlds();
}

INSTANTIATE_TEST_SUITE_P(Computers, ArtifactLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
