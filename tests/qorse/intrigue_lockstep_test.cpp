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
#include "game/game_settings.h"
#include "support/lockstep_computer.h"
#include "support/log_reader.h"
#include "world/map.h"
#include "world/terrain_sprite.h"

namespace qorse {
namespace {

// Cells are numbered x + kWidth * y, so the map has to be created with this width for the
// locations below to hold: cell (4, 3) is 4 + 16 * 3 = 52.
constexpr int32_t kWidth = 16;
// SetUp stops the games at this tick and the first test runs up to it, so the saved worlds are
// compared at one common tick.
constexpr int32_t kTicks = 200;

// The constructor watches the message types that the tests wait for or whose run ticks they
// compare. A test that waits for another type needs it added to this list.
struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        for (auto table : {GameMessageHandlers(), ArmyMessageHandlers(), PrisonerMessageHandlers()})
            Watch(table, {ENTER_BUILDING, PRISONER_ESCORT, THIEF_STOLEN_RESOURCE, MOVE_ARMY, FIND_MOVE,
                          MOVE_ARMY_STEALTHILY, REENTER, NETMERGE});
    }
    Map& map() { return world.world->map(); }
    // Puts a new army on the map with one unit for each entry of types, an index into the unit
    // types that Build appends. Failures are only EXPECTed, because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    Army* ArmyOf(int32_t x, int32_t y, int32_t owner, std::vector<int32_t> types) {
        auto* a = new Army(owner);
        EXPECT_GE(map().AddSprite(a, x + kWidth * y), 0);
        for (int32_t t : types) {
            Unit u;
            // Each computer counts its own serial, so the unique ids agree only while every
            // computer creates the same units in the same order.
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
    // Every computer builds the same world: player 0 played by the first computer, player 1
    // by the last; a place, three walkers, an escort and a thief of player 0, a thief of
    // player 1.
    void Build() {
        // The ids stored in the fixture are overwritten on each pass and then used for all
        // computers. This works because every computer adds the same sprites in the same order; a
        // step done on one computer alone would break it.
        for (auto& computer : computers_) {
            Computer& c = *computer;
            c.Run(std::to_string(GetParam()) + " newgame gamemode");
            Game& game = c.app.game;
            for (int p : {0, 1}) game.Players[static_cast<size_t>(p)].flags |= kPlayerActive | kPlayerComputer;
            // With 4 computers, player 0 belongs to computer 1 and player 1 to computer 4, while
            // computers 2 and 3 play neither and only apply what the messages bring.
            game.Players[0].SetControllingComputer(1);
            game.Players[1].SetControllingComputer(GetParam());
            ASSERT_EQ(c.map().Create(kWidth, 12, true), 1);
            c.map().InitMovementFlags(true);
            c.world.world->SetFog(0);
            // The order of the two Append calls fixes the type numbers that ArmyOf receives: 0 is
            // plain, 1 is cutpurse, a copy that differs only in special_unit_type.
            c.world.armies->unit_types.Allocate(2);
            UnitType plain;
            plain.max_hit_points = 6;
            plain.max_mps = 9;
            plain.flags = kUnitTypeLand;
            c.world.armies->unit_types.Append(plain);
            UnitType cutpurse = plain;
            cutpurse.special_unit_type = 2;
            c.world.armies->unit_types.Append(cutpurse);
            // The tree is the place to be entered. It stands at (4, 3), directly east of the
            // walkers at (3, 3).
            auto* tree = new Tree();
            tree->procedure_id = 1;
            ASSERT_GE(c.map().AddSprite(tree, 4 + kWidth * 3), 0);
            place = tree->id;
            walkers = c.ArmyOf(3, 3, 0, {0, 0, 0})->id;
            thief = c.ArmyOf(8, 8, 1, {1})->id;
            escort = c.ArmyOf(9, 8, 0, {0})->id;
            sneak = c.ArmyOf(12, 3, 0, {1})->id;
        }
    }
    int32_t walkers = -1, place = -1, thief = -1, escort = -1, sneak = -1;
    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(IntrigueLockstepTest, EnteringPrisonersTheftsAndLeavingAreTheSameOnEveryComputer) {
    Build();
    // A failed ASSERT inside Build returns from Build alone, so the test has to stop itself before
    // it uses ids that may still be -1.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(computers_.RunTo(5));
    Computer& first = computers_.front();
    const std::string p = std::to_string(place);
    // All three messages are posted before any is waited for, so they travel through the network
    // together. The theft has no check of its own below: its run tick and the saved world cover
    // it.
    first.Run(std::to_string(walkers) + " " + p + " enterbuildingcommand");
    first.Run(std::to_string(thief) + " " + std::to_string(escort) + " prisonerandescort");
    first.Run("0 1 GOLD 7 sendthiefstoleresource");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ENTER_BUILDING));
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(PRISONER_ESCORT));
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(THIEF_STOLEN_RESOURCE));
    for (auto& c : computers_) {
        // The garrison is looked up under the id of the place, not under the walkers' old id.
        Army* held = c->app.game.FindArmy(place, kFindWriteScope);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->unit_count, 3);
        Army* prisoner = c->app.game.FindArmy(thief, kFindSpriteArmy);
        ASSERT_NE(prisoner, nullptr);
        EXPECT_EQ(prisoner->escort, escort);
        // The thief began as player 1's army and now has the owner of its escort, player 0.
        EXPECT_EQ(prisoner->owner, 0);
    }

    // Two of the three walk out eastwards; the third stays in the place.
    PathOrder order;
    // The mask 0x3 has bits 0 and 1 set, which picks two of the three units. The path starts at
    // the place's cell, 4 + 48 = 52, and three steps of direction 2, one cell east each, end at
    // 55, the target.
    order.head.army = place;
    order.head.unit_mask = 0x3;
    order.head.step_count = 3;
    order.head.start = 4 + kWidth * 3;
    order.head.target = 7 + kWidth * 3;
    order.steps[0] = order.steps[1] = order.steps[2] = 2;
    ASSERT_EQ(first.app.game.SendMoveArmy(order), 1);
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(MOVE_ARMY));
    ASSERT_TRUE(computers_.RunTo(kTicks));
    // The tick counter stays at kTicks during these extra frames, as the check below confirms, so
    // they let the computers settle without moving the game on.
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
        // The whole lists of ticks are compared, so a message that ran twice on one computer would
        // fail here as well as one that ran at another tick.
        EXPECT_EQ(c.ticks[ENTER_BUILDING], first.ticks[ENTER_BUILDING]);
        EXPECT_EQ(c.ticks[PRISONER_ESCORT], first.ticks[PRISONER_ESCORT]);
        EXPECT_EQ(c.ticks[THIEF_STOLEN_RESOURCE], first.ticks[THIEF_STOLEN_RESOURCE]);
        EXPECT_EQ(c.ticks[MOVE_ARMY], first.ticks[MOVE_ARMY]);
        EXPECT_EQ(c.app.game.TickCounter, kTicks);
        EXPECT_TRUE(c.SavedWorld() == saved) << "the same saved world";
    }
}

// The last computer plays only player 1: its orders for player 0's army, to walk, to be given
// a path, to enter the place, to hide, to merge and to re-enter, are refused on every
// computer, each with a debug line, and the armies stay as they were everywhere.
TEST_P(IntrigueLockstepTest, APeersOrdersForAnArmyItDoesNotPlayAreRefusedEverywhere) {
    Build();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(computers_.RunTo(5));
    testing::DebugCapture debug;
    // The last computer controls player 1, while walkers, sneak and escort all belong to player 0.
    Computer& peer = computers_.back();
    PathOrder order;
    order.head.army = walkers;
    order.head.step_count = 3;
    order.head.start = 3 + kWidth * 3;
    order.head.target = 6 + kWidth * 3;
    order.steps[0] = order.steps[1] = order.steps[2] = 2;
    // Sending succeeds even though the order will be refused: the refusal comes when the message
    // runs, which is why the result here is 1.
    ASSERT_EQ(peer.app.game.SendMoveArmy(order), 1);
    peer.app.game.SendFindMove(order.head, 0);
    const std::string w = std::to_string(walkers) + " ";
    peer.Run(w + std::to_string(place) + " enterbuildingcommand");
    peer.Run(std::to_string(sneak) + " startmovingstealthily");
    ASSERT_EQ(SendNetMerge(peer.app.game, walkers, escort), 1);
    ASSERT_EQ(SendReenter(peer.app.game, walkers, place), 1);
    // A refused message still counts as run, so waiting for each type ensures that the refusals
    // have happened before anything is checked.
    for (int type : {MOVE_ARMY, FIND_MOVE, ENTER_BUILDING, MOVE_ARMY_STEALTHILY, NETMERGE, REENTER})
        ASSERT_TRUE(computers_.RunUntilEveryComputerRan(type)) << type;
    // An order wrongly accepted would need some ticks to show, for instance as walkers leaving
    // their cell, so the games go on for a while before the armies are examined.
    for (int i = 0; i < 60; ++i) computers_.Step();
    for (const char* what : {"MOVE_ARMY refused for army", "FIND_MOVE refused for army", "ENTER_BUILDING refused",
                             "MOVE_ARMY_STEALTHILY refused", "NETMERGE refused", "REENTER refused"})
        EXPECT_NE(debug.Text().find(what), std::string::npos) << what;
    const std::vector<uint8_t> saved = computers_.front().SavedWorld();
    for (auto& c : computers_) {
        Army* a = c->app.game.FindArmy(walkers, kFindSpriteArmy);
        ASSERT_NE(a, nullptr) << "still on the map under its id";
        EXPECT_EQ(a->location, 3 + kWidth * 3);
        EXPECT_EQ(a->unit_count, 3);
        // Location alone would miss an army that had accepted a path but not yet left its cell;
        // the flags must be clear too.
        EXPECT_EQ(a->flags & (kArmyMoving | kArmyMovingStealthily | kArmyThinking), 0u);
        EXPECT_EQ(c->app.game.FindArmy(place, kFindWriteScope), nullptr) << "the place holds nothing";
        ASSERT_NE(c->app.game.FindArmy(sneak, kFindSpriteArmy), nullptr);
        EXPECT_EQ(c->app.game.FindArmy(sneak, kFindSpriteArmy)->flags & kArmyMovingStealthily, 0u);
        ASSERT_NE(c->app.game.FindArmy(escort, kFindSpriteArmy), nullptr);
        // Had the merge gone through, the walkers and the escort would no longer hold three units
        // and one.
        EXPECT_EQ(c->app.game.FindArmy(escort, kFindSpriteArmy)->unit_count, 1);
        EXPECT_TRUE(c->SavedWorld() == saved) << "the same saved world";
    }
}

// With 2 computers each one plays a side; with 4 there are also two that play none, which must
// still reach the same world.
INSTANTIATE_TEST_SUITE_P(Computers, IntrigueLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
