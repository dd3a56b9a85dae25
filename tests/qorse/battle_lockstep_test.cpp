// A battle in a network game of 2 and 4 computers on the in-process network: both sides are
// deployed onto the same tactical map everywhere, each side's orders are given by a script
// on the computer that plays it, and the blows come from the same scripted hit hook. Every
// computer applies the same orders at the same ticks, strikes the same blows, and after the
// battle saves the same world. When the host, which fights one side, leaves mid-battle, the
// lowest-numbered computer left hosts and takes the host's player, and the computers left on
// the combat map end the combat together. A siege is fought alike: the walls and the gate are
// built by the same script everywhere, a ram breaks the gate, and every computer sees the gate
// fall at the same tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "armies/army.h"
#include "armies/unit_type.h"
#include "combat/city_walls.h"
#include "combat/combat_state.h"
#include "combat/combat_messages.h"
#include "combat/order_messages.h"
#include "net/net_interface.h"
#include "platform/paths.h"
#include "support/temp_folder.h"
#include "world/terrain_sprite.h"
#include "support/battle_setup.h"
#include "support/lockstep_computer.h"

namespace qorse {
namespace {

constexpr int32_t kTicks = 300;
// Added to the number of computers: only the two sides' computers fight.
constexpr int kSidesOnly = 100;

// (game tick, army id, order code, target army) whenever an army's order changed, and
// (game tick, army id, hit points) whenever its first unit's changed.
using OrderSeen = std::tuple<int32_t, int32_t, int32_t, int32_t>;
using HitSeen = std::tuple<int32_t, int32_t, int32_t>;
// (game tick, gate state, gate hit points) whenever the siege's gate changed.
using GateSeen = std::tuple<int32_t, int32_t, int32_t>;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number)
        : LockstepComputer(network, number), number(number) {
        Watch(CombatMessageHandlers(), {LEAVE_COMBAT});
    }
    void Frame() {
        LockstepComputer::Frame();
        for (size_t k = 0; k < ids.size(); ++k) {
            const Sprite* s = app.game.GetMap()->sprites.GetSprite(ids[k]);
            if (!s || s->type != kSpriteArmy) continue;
            const Army& a = static_cast<const Army&>(*s);
            const std::pair<int32_t, int32_t> order{a.order.code, a.order.target_army};
            if (order != last_order[k]) {
                last_order[k] = order;
                orders.emplace_back(app.game.TickCounter, ids[k], order.first, order.second);
            }
            if (a.units[0].hit_points != last_hp[k]) {
                last_hp[k] = a.units[0].hit_points;
                hits.emplace_back(app.game.TickCounter, ids[k], last_hp[k]);
            }
        }
        if (watch_gate) {
            const CityWalls& walls = dynamic_cast<CombatState&>(*app.game.combat()).walls;
            const Sprite* s = app.game.GetMap()->sprites.GetSprite(walls.gate_army);
            const int32_t hp = s && s->type == kSpriteArmy ? static_cast<const Army&>(*s).units[0].hit_points : -1;
            if (gate.empty() || std::get<1>(gate.back()) != walls.gate_state || std::get<2>(gate.back()) != hp)
                gate.emplace_back(app.game.TickCounter, walls.gate_state, hp);
        }
    }

    int number;
    testing::BattleTerrain terrain;
    std::vector<int32_t> ids;
    std::vector<std::pair<int32_t, int32_t>> last_order;
    std::vector<int32_t> last_hp;
    std::vector<OrderSeen> orders;
    std::vector<HitSeen> hits;
    bool watch_gate = false;
    std::vector<GateSeen> gate;
};

class BattleLockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { computers_.StopAt(kTicks); }
    // The same battle on every computer: computer 1 plays the attackers, the last computer
    // the defenders.
    void DeployBattle(std::vector<int32_t>* figures);

    testing::LockstepGames<Computer> computers_{GetParam() % kSidesOnly};
};

void BattleLockstepTest::DeployBattle(std::vector<int32_t>* figures) {
    const int n = GetParam() % kSidesOnly;
    std::vector<int32_t>& ids = *figures;
    for (size_t k = 0; k < computers_.size(); ++k) {
        Computer* c = &computers_[k];
        c->Run(std::to_string(n) + " newgame gamemode");
        Game& game = c->app.game;
        game.Players[0].SetControllingComputer(1);
        game.Players[1].SetControllingComputer(n);
        game.SetTickTime(10);
        Map& map = c->world.world->map();
        testing::CreateBattleMap(map, c->terrain);
        c->world.world->SetFog(0);
        ASSERT_NE(map.geography(), nullptr);
        map.geography()->ContinentSize(map, 0);
        testing::SetUpBattleGame(game, *c->world.armies);
        // The rules of the blows: every hit takes 3 hit points; a blow from behind 6.
        c->Run("200 dict begin { /v exch def pop v 0 UNIT_HIT_POINTS v 0 UNIT_HIT_POINTS getunitdata "
               "attackfacingvalue 4 eq { 6 } { 3 } ifelse sub setunitdata 1 } setcombathitproc");
        const int32_t a_types[] = {testing::kFootType, testing::kFootType, testing::kArcherType, testing::kFootType};
        const int32_t d_types[] = {testing::kFootType, testing::kSquadOfFourType, testing::kFootType};
        const std::vector<int32_t> here = testing::DeployTwoSides(game, *c->world.armies, a_types, d_types);
        ASSERT_FALSE(here.empty()) << "the armies were deployed";
        ASSERT_TRUE(ids.empty() || here == ids) << "the same figures everywhere";
        ids = here;
        c->ids = ids;
        c->last_order.assign(ids.size(), {-1, -1});
        c->last_hp.assign(ids.size(), -1);
    }
    ASSERT_EQ(ids.size(), 10u) << "4 attackers, and the squad's four members with 2 more defenders";
}

TEST_P(BattleLockstepTest, TheSameOrdersAtTheSameTicksGiveTheSameBlowsAndTheSameSavedWorld) {
    const int n = GetParam();
    std::vector<int32_t> ids;
    ASSERT_NO_FATAL_FAILURE(DeployBattle(&ids));
    ASSERT_TRUE(computers_.RunTo(5));

    // Each side's computer gives its orders from a script: the attackers charge the
    // defenders' figures, then at tick 40 the defenders close in with melee attacks.
    const std::vector<int32_t> a = testing::FiguresOf(computers_.front().app.game, 0);
    const std::vector<int32_t> d = testing::FiguresOf(computers_.front().app.game, 1);
    for (size_t k = 0; k < a.size(); ++k)
        computers_.front().Run(std::to_string(a[k]) + " " + std::to_string(d[k % d.size()]) +
                                " -1 ORDER_NORMAL_ATTACK 0 specialorder");
    ASSERT_TRUE(computers_.RunTo(40));
    for (size_t k = 0; k < d.size(); ++k)
        computers_.back().Run(std::to_string(d[k]) + " " + std::to_string(a[k % a.size()]) +
                               " -1 ORDER_MELEE_ATTACK 0 specialorder");
    ASSERT_TRUE(computers_.RunTo(kTicks));
    for (int i = 0; i < 200; ++i) computers_.Step();  // the others' frames settle

    const Computer& reference = computers_.front();
    EXPECT_GE(reference.orders.size(), ids.size() + a.size() + d.size()) << "the orders were applied";
    EXPECT_GT(reference.hits.size(), ids.size() + 4) << "blows were struck";
    int dead = 0;
    for (const HitSeen& h : reference.hits) dead += std::get<2>(h) <= 0;
    EXPECT_GT(dead, 0) << "figures died";
    const std::vector<uint8_t> saved = computers_.front().SavedWorld();
    for (int k = 1; k < n; ++k) {
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        Computer& c = computers_[static_cast<size_t>(k)];
        EXPECT_EQ(c.app.game.TickCounter, kTicks);
        EXPECT_TRUE(c.orders == reference.orders) << "the same orders at the same ticks";
        EXPECT_TRUE(c.hits == reference.hits) << "the same blows";
        EXPECT_TRUE(c.SavedWorld() == saved) << "the same saved world";
    }
}

TEST_P(BattleLockstepTest, ASiegeBreaksTheSameGateAtTheSameTickEverywhere) {
    const int n = GetParam();
    std::vector<int32_t> ids;
    ASSERT_NO_FATAL_FAILURE(DeployBattle(&ids));
    // The siege map, built by the same script on every computer: the city north of row 30,
    // its front wall along that row with the gate at column 24, ladders at columns 18 and 30.
    for (size_t k = 0; k < computers_.size(); ++k) {
        Computer& c = computers_[k];
        c.world.armies->unit_types.Get(testing::kChaosCreatureType)->flags |= kUnitTypeGate;
        CombatState& combat = dynamic_cast<CombatState&>(*c.app.game.combat());
        combat.SetCombatKind(kCombatKindSiege);
        combat.walls.Reset();
        combat.walls.wall_level = 2;
        combat.walls.SetGateHitPoints(30);
        c.Run(std::to_string(testing::kChaosCreatureType) + " -1 -1 setgatepieces "
              "4 4 40 30 24 30 4 6 5 preparecitybattlemap [ 15 21 27 33 ] { 30 placefrontcitywall } forall "
              "[ 18 30 ] { 30 placefrontladder } forall 24 30 4 placecitywall_gate");
        ASSERT_GE(combat.walls.gate_army, 0) << "the gate was placed";
        ASSERT_EQ(combat.walls.gate_army, dynamic_cast<CombatState&>(*computers_.front().app.game.combat()).walls.gate_army)
            << "under the same id everywhere";
    }
    const int32_t gate = dynamic_cast<CombatState&>(*computers_.front().app.game.combat()).walls.gate_army;
    for (auto& c : computers_) c->watch_gate = true;
    ASSERT_TRUE(computers_.RunTo(5));
    // The attackers' first figure is the ram: it batters the gate; the others charge.
    const std::vector<int32_t> a = testing::FiguresOf(computers_.front().app.game, 0);
    std::vector<int32_t> d;
    for (int32_t id : testing::FiguresOf(computers_.front().app.game, 1))
        if (id != gate) d.push_back(id);
    computers_.front().Run(std::to_string(a[0]) + " " + std::to_string(gate) + " -1 ORDER_NORMAL_ATTACK 0 specialorder");
    for (size_t k = 1; k < a.size(); ++k)
        computers_.front().Run(std::to_string(a[k]) + " " + std::to_string(d[k % d.size()]) +
                                " -1 ORDER_NORMAL_ATTACK 0 specialorder");
    ASSERT_TRUE(computers_.RunTo(kTicks));
    for (int i = 0; i < 200; ++i) computers_.Step();

    const std::vector<GateSeen>& reference = computers_.front().gate;
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(std::get<1>(reference.front()), kGateClosed);
    EXPECT_EQ(std::get<1>(reference.back()), kGateDestroyed) << "the ram broke the gate";
    const Computer& first = computers_.front();
    const std::vector<uint8_t> saved = computers_.front().SavedWorld();
    for (int k = 1; k < n; ++k) {
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        Computer& c = computers_[static_cast<size_t>(k)];
        EXPECT_TRUE(c.gate == reference) << "the same gate states at the same ticks";
        EXPECT_TRUE(c.hits == first.hits) << "the same blows";
        EXPECT_TRUE(c.orders == first.orders) << "the same orders";
        EXPECT_TRUE(c.SavedWorld() == saved) << "the same saved world";
    }
}

// The combat map exchanged for a special map, which the first computer saved from its battle
// with a feature and another ground: every computer that exchanges its map for the file
// stands on the same ground with the same feature and its figures where they were, and goes
// on fighting alike. A damaged copy changes no computer's map.
TEST_P(BattleLockstepTest, TheCombatMapExchangedForASpecialMapIsTheSameEverywhere) {
    const int n = GetParam();
    std::vector<int32_t> ids;
    ASSERT_NO_FATAL_FAILURE(DeployBattle(&ids));
    testing::TempFolder dir{"special_map"};
    const std::string special = dir.File("SPECIAL.SCM");
    // The same feature comes and goes on every computer, so that their sprite ids stay alike.
    for (size_t k = 0; k < computers_.size(); ++k) {
        Computer& c = computers_[k];
        Map& map = c.world.world->map();
        const std::vector<MapCell> ground(map.Cells().begin(), map.Cells().end());
        for (int32_t l = 0; l < map.LocationCount(); ++l) map.Cells()[static_cast<size_t>(l)].shade = static_cast<int16_t>(l % 5);
        auto* feature = new Tree();
        feature->tree_type = 0;
        ASSERT_GE(map.AddSprite(feature, map.LocationIndex(10, 12)), 0);
        if (k == 0) c.Run("\"" + special + "\" savespecialmap pop");
        c.app.game.RemoveSprite(feature);
        c.app.game.FreeRemovedSprites();
        std::copy(ground.begin(), ground.end(), map.Cells().begin());
    }
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(special, &bytes));
    const std::string cut = dir.Write("CUT.SCM", bytes.substr(0, bytes.size() - 12));
    const std::vector<uint8_t> before = computers_.front().SavedWorld();
    for (auto& c : computers_) c->Run("\"" + cut + "\" \"NONE.TIL\" changecombatmap");
    for (int k = 0; k < n % kSidesOnly; ++k)
        EXPECT_TRUE(computers_[static_cast<size_t>(k)].SavedWorld() == before) << "the damaged map changed nothing";
    for (auto& c : computers_) {
        c->Run("\"" + special + "\" \"NONE.TIL\" changecombatmap");
        c->app.game.FreeRemovedSprites();
        Map& map = c->world.world->map();
        EXPECT_EQ(map.Cells()[7].shade, 7 % 5) << "the special map's ground";
        const Sprite* tree = map.sprites.NextOfType(nullptr, kSpriteTree);
        ASSERT_NE(tree, nullptr) << "the special map's feature";
        EXPECT_EQ(tree->location, map.LocationIndex(10, 12));
        EXPECT_EQ(testing::FiguresOf(c->app.game, 0).size() + testing::FiguresOf(c->app.game, 1).size(), ids.size());
    }
    ASSERT_TRUE(computers_.RunTo(5));
    const std::vector<int32_t> a = testing::FiguresOf(computers_.front().app.game, 0);
    const std::vector<int32_t> d = testing::FiguresOf(computers_.front().app.game, 1);
    for (size_t k = 0; k < a.size(); ++k)
        computers_.front().Run(std::to_string(a[k]) + " " + std::to_string(d[k % d.size()]) +
                                " -1 ORDER_NORMAL_ATTACK 0 specialorder");
    ASSERT_TRUE(computers_.RunTo(kTicks));
    for (int i = 0; i < 200; ++i) computers_.Step();
    const Computer& reference = computers_.front();
    EXPECT_GT(reference.hits.size(), ids.size()) << "blows were struck";
    const std::vector<uint8_t> saved = computers_.front().SavedWorld();
    for (int k = 1; k < n % kSidesOnly; ++k) {
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        Computer& c = computers_[static_cast<size_t>(k)];
        EXPECT_TRUE(c.hits == reference.hits) << "the same blows";
        EXPECT_TRUE(c.SavedWorld() == saved) << "the same saved world";
    }
}

// Two computers: the one left hosts and ends the combat alone.
class BattleHostLeavesTest : public BattleLockstepTest {};

TEST_P(BattleHostLeavesTest, WhenTheHostThatFoughtLeavesTheNextHostEndsTheCombat) {
    std::vector<int32_t> ids;
    ASSERT_NO_FATAL_FAILURE(DeployBattle(&ids));
    // Every computer shows the combat screen: the real-time combat's phase.
    for (auto& c : computers_) c->app.LocalSelection().view_mode = kCombatScreen;
    ASSERT_TRUE(computers_.RunTo(5));
    // Computer 1 goes; the others hear of it as from the provider, and go on without it.
    for (size_t k = 1; k < computers_.size(); ++k) computers_[k].frame.multiplayer().MarkComputerLeft(1);
    auto others_ran_leave = [&] {
        for (size_t k = 1; k < computers_.size(); ++k)
            if (computers_[k].ticks[LEAVE_COMBAT].empty()) return false;
        return true;
    };
    // Back on the campaign map the new host hands the departed computer's player over.
    auto others_took_the_player = [&] {
        for (size_t k = 1; k < computers_.size(); ++k)
            if (computers_[k].app.game.Players[0].controlling_computer != 2) return false;
        return true;
    };
    for (int steps = 0; steps < 20000 && !(others_ran_leave() && others_took_the_player()); ++steps)
        computers_.StepWith([](Computer& c) {
            if (c.number != 1) c.Frame();
        });
    ASSERT_TRUE(others_ran_leave()) << "no LEAVE_COMBAT ran on the computers left";
    for (size_t k = 1; k < computers_.size(); ++k) {
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        Computer& c = computers_[k];
        EXPECT_EQ(c.frame.lockstep().Interface()->HostComputer(), 2) << "the lowest-numbered computer left hosts";
        EXPECT_EQ(c.app.game.Players[0].controlling_computer, 2) << "and plays the departed computer's player";
        EXPECT_TRUE(c.app.game.IsAiPlayer(0));
        EXPECT_EQ(c.ticks[LEAVE_COMBAT].size(), 1u);
        EXPECT_EQ(c.ticks[LEAVE_COMBAT], computers_[1].ticks[LEAVE_COMBAT]) << "at the same lockstep tick";
    }
}

// Three or four computers, every one of them fighting the battle (multiplayer option 8 at 2),
// or only the two sides' computers, 1 and the last, while the others wait on the world map
// (option 8 at 0, a parameter above kSidesOnly): computer 1 hosts and fights, and leaves.

class BattleHostLeavesManyTest : public BattleLockstepTest {
protected:
    int Computers() const { return GetParam() % kSidesOnly; }
    bool SidesOnly() const { return GetParam() > kSidesOnly; }
    bool Fights(const Computer& c) const { return !SidesOnly() || c.number == 1 || c.number == Computers(); }
};

TEST_P(BattleHostLeavesManyTest, WhenTheHostThatFoughtLeavesTheComputersLeftOnTheCombatMapEndTheCombat) {
    const int n = Computers();
    std::vector<int32_t> ids;
    ASSERT_NO_FATAL_FAILURE(DeployBattle(&ids));
    for (auto& c : computers_) {
        c->app.game.CombatComputersOption = SidesOnly() ? 0 : 2;
        c->frame.lockstep().SetCombatComputers(1, n);
        // The battle's computers show the combat screen, the real-time combat's phase, for
        // whichever player they turn to; the others the world map.
        for (Selection& seat : c->app.Selections) seat.view_mode = Fights(*c) ? kCombatScreen : kScrollingMapScreen;
    }
    ASSERT_TRUE(computers_.RunTo(5));
    // Computer 1 goes; the others hear of it as from the provider, and go on without it.
    for (size_t k = 1; k < computers_.size(); ++k) computers_[k].frame.multiplayer().MarkComputerLeft(1);
    auto fighters_ran_leave = [&] {
        for (size_t k = 1; k < computers_.size(); ++k)
            if (Fights(computers_[k]) && computers_[k].ticks[LEAVE_COMBAT].empty()) return false;
        return true;
    };
    for (int steps = 0; steps < 20000 && !fighters_ran_leave(); ++steps)
        computers_.StepWith([](Computer& c) {
            if (c.number != 1) c.Frame();
        });
    ASSERT_TRUE(fighters_ran_leave()) << "no LEAVE_COMBAT ran on the battle's computers left";
    for (int i = 0; i < 200; ++i)  // a LEAVE_COMBAT that went astray would run meanwhile
        computers_.StepWith([](Computer& c) {
            if (c.number != 1) c.Frame();
        });
    Computer& last = computers_.back();
    for (size_t k = 1; k < computers_.size(); ++k) {
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        Computer& c = computers_[k];
        EXPECT_EQ(c.frame.lockstep().Interface()->HostComputer(), 2) << "the lowest-numbered computer left hosts";
        if (Fights(c)) {
            EXPECT_EQ(c.ticks[LEAVE_COMBAT].size(), 1u);
            EXPECT_EQ(c.ticks[LEAVE_COMBAT], last.ticks[LEAVE_COMBAT]) << "at the same lockstep tick";
        } else {
            EXPECT_TRUE(c.ticks[LEAVE_COMBAT].empty()) << "a computer on the world map has no battle to leave";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Computers, BattleLockstepTest, ::testing::Values(2, 4));
INSTANTIATE_TEST_SUITE_P(Computers, BattleHostLeavesTest, ::testing::Values(2));
INSTANTIATE_TEST_SUITE_P(Computers, BattleHostLeavesManyTest,
                         ::testing::Values(3, 4, kSidesOnly + 3, kSidesOnly + 4));

}  // namespace
}  // namespace qorse
