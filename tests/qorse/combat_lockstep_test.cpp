// One battle resolved automatically in a network game on the in-process network: the first
// computer's script requests it, START_COMBAT runs at the same lockstep tick everywhere, the
// autocalc hook decides the same fates everywhere, and every computer ends with the same
// armies, units and fixed records, and saves the same bytes.
//
// Computers of one game agree at equal ticks, not at equal moments: one may run a tick ahead
// of another between two frames. Saves are compared once every computer stands at the same
// game tick.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/combat_messages.h"
#include "game/game_messages.h"
#include "net/in_process_network.h"
#include "support/lockstep_computer.h"
#include "world/map.h"

namespace qorse {
namespace {

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        for (auto table : {GameMessageHandlers(), CombatMessageHandlers()}) Watch(table, {ADD_UNIT, START_COMBAT});
    }
    // Every army of the map and the fixed records: id, owner, location, flags and each
    // unit's unique id, type and hit points.
    std::vector<std::string> Armies() {
        std::vector<std::string> out;
        auto describe = [&](int32_t id, Army* a) {
            std::string t = std::to_string(id) + " " + std::to_string(a->owner) + " " + std::to_string(a->location) +
                            " " + std::to_string(a->flags & 0x1fffff00u) + ":";
            for (int32_t i = 0; i < a->unit_count; ++i) {
                const Unit& u = a->units[static_cast<size_t>(i)];
                t += " " + std::to_string(u.unique_id) + "/" + std::to_string(u.type) + "/" + std::to_string(u.hit_points);
            }
            out.push_back(t);
        };
        WorldPart* w = app.game.world();
        for (int32_t id = w->NextArmyId(-1); id >= 0; id = w->NextArmyId(id))
            if (Army* a = app.game.FindArmy(id, kFindSpriteArmy)) describe(id, a);
        for (int32_t id = -4; id >= -11; --id) describe(id, app.game.FindArmy(id, kFindFixedArmy));
        return out;
    }
};

class CombatLockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        for (auto& computer : computers_) {
            Computer& c = *computer;
            c.Run(std::to_string(GetParam()) + " newgame gamemode");
            ASSERT_EQ(c.world.world->map().Create(16, 12, true), 1);
            c.world.armies->unit_types.Allocate(2);
            UnitType t;
            t.max_hit_points = 6;
            t.military_units = 1;
            t.max_mps = 5;
            c.world.armies->unit_types.Append(t);
            // Each unit's fate by its index: killed, retreated, captured, survived in turn.
            c.Run("{ pop pop 1 } setautocalcshouldbeusedproc "
                  "{ 0 1 4 { -13 exch dup 4 mod 1 add setunitfate } for "
                  "  0 1 2 { -14 exch dup 2 mod 1 add setunitfate } for } setautocalcproc");
        }
    }

    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(CombatLockstepTest, AnAutomaticBattleEndsTheSameOnEveryComputer) {
    // Five units of player 0 and three of player 1, added by the computers that play them.
    // Posted in one go, they run at successive ticks as the computers acknowledge them.
    for (int i = 0; i < 5; ++i) computers_.front().Run("3 4 0 0 0 naddunit");
    for (int i = 0; i < 3; ++i) computers_[1].Run("4 4 0 1 0 naddunit");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(ADD_UNIT, 8));
    ASSERT_TRUE(computers_.HoldAt(computers_.LatestTick() + 2));
    Computer& first = computers_.front();
    Army* a = first.world.world->map().ArmyAt(3 + 16 * 4);
    Army* d = nullptr;
    for (int32_t id = first.app.game.world()->NextArmyId(-1); id >= 0; id = first.app.game.world()->NextArmyId(id))
        if (Army* x = first.app.game.FindArmy(id, kFindSpriteArmy); x && x->owner == 1) d = x;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(a->unit_count, 5);
    ASSERT_EQ(d->unit_count, 3);
    for (auto& c : computers_) ASSERT_EQ(c->SavedWorld(), first.SavedWorld()) << "the same world before the battle";
    first.Run(std::to_string(a->id) + " " + std::to_string(d->id) + " startcombat");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(START_COMBAT, 1));
    // The battle set every computer's game tick to 0 at the same lockstep tick.
    ASSERT_TRUE(computers_.HoldAt(20));

    const std::vector<std::string> armies = first.Armies();
    ASSERT_FALSE(armies.empty());
    const std::vector<uint8_t> saved = first.SavedWorld();
    for (auto& c : computers_) {
        ASSERT_EQ(c->ticks[START_COMBAT].size(), 1u) << "one START_COMBAT";
        EXPECT_EQ(c->ticks[START_COMBAT][0], first.ticks[START_COMBAT][0]) << "the same lockstep tick";
        EXPECT_EQ(c->Armies(), armies) << "the same armies, units and fixed records";
        EXPECT_EQ(c->app.game.RandomState, first.app.game.RandomState);
        EXPECT_TRUE(c->SavedWorld() == saved) << "the same saved world after the battle";
    }
}

INSTANTIATE_TEST_SUITE_P(Computers, CombatLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
