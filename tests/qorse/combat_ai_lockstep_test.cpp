// A battle that a computer player fights, in a network game of 2 and 4 computers on the
// in-process network: the defenders are played by the demo's plays (data/demo/tactics.gs),
// whose procedures run on every computer at the same ticks, while the attackers' orders come
// from a script on the computer that plays them. Every computer applies the same orders at
// the same ticks, strikes the same blows and saves the same world.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "armies/army.h"
#include "combat/combat_ai.h"
#include "combat/combat_session.h"
#include "combat/orders.h"
#include "support/battle_setup.h"
#include "support/lockstep_computer.h"

namespace qorse {
namespace {

constexpr int32_t kTicks = 300;

using OrderSeen = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;
using HitSeen = std::tuple<int32_t, int32_t, int32_t>;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {}
    void Frame() {
        LockstepComputer::Frame();
        // The computer side's tick work at each new game tick, as the players' tick runs it
        // on the combat screen.
        if (app.game.TickCounter != ai_tick) {
            ai_tick = app.game.TickCounter;
            if (TacticalAI* ai = TacticalAIOf(app.game)) ai->Tick(app.game, 1);
        }
        for (size_t k = 0; k < ids.size(); ++k) {
            const Sprite* s = app.game.GetMap()->sprites.GetSprite(ids[k]);
            if (!s || s->type != kSpriteArmy) continue;
            const Army& a = static_cast<const Army&>(*s);
            const std::tuple<int32_t, int32_t, int32_t> order{a.order.code, a.order.target_army, a.order.target_cell};
            if (order != last_order[k]) {
                last_order[k] = order;
                orders.emplace_back(app.game.TickCounter, ids[k], std::get<0>(order), std::get<1>(order),
                                    std::get<2>(order));
            }
            if (a.units[0].hit_points != last_hp[k]) {
                last_hp[k] = a.units[0].hit_points;
                hits.emplace_back(app.game.TickCounter, ids[k], last_hp[k]);
            }
        }
    }

    int32_t InPlay(int32_t owner) const {
        int32_t n = 0;
        for (int32_t id : ids) {
            const Sprite* s = app.game.GetMap()->sprites.GetSprite(id);
            n += s && s->type == kSpriteArmy && static_cast<const Army*>(s)->owner == owner &&
                 !static_cast<const Army*>(s)->IsOutOfPlay();
        }
        return n;
    }

    testing::BattleTerrain terrain;
    int32_t ai_tick = -1;
    std::vector<int32_t> ids;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> last_order;
    std::vector<int32_t> last_hp;
    std::vector<OrderSeen> orders;
    std::vector<HitSeen> hits;
};

class CombatAILockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { computers_.StopAt(kTicks); }
    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(CombatAILockstepTest, TheComputerSidePlaysTheSameOrdersAtTheSameTicksEverywhere) {
    const int n = GetParam();
    std::vector<int32_t> ids;
    for (size_t k = 0; k < computers_.size(); ++k) {
        Computer* c = &computers_[k];
        c->Run(std::to_string(n) + " newgame gamemode");
        Game& game = c->app.game;
        game.Players[0].SetControllingComputer(1);
        game.Players[1].SetControllingComputer(n);
        game.SetPlayerAI(1, 1);
        game.SetTickTime(10);
        Map& map = c->world.world->map();
        testing::CreateBattleMap(map, c->terrain);
        c->world.world->SetFog(0);
        ASSERT_NE(map.geography(), nullptr);
        map.geography()->ContinentSize(map, 0);
        testing::SetUpBattleGame(game, *c->world.armies);
        game.CombatantPlayers = {0, 1};
        c->Run("200 dict begin \"" QORSE_DEMO_SOURCE "/tactics.gs\" run");
        c->Run("200 dict begin { /v exch def pop v 0 UNIT_HIT_POINTS v 0 UNIT_HIT_POINTS getunitdata 3 sub "
               "setunitdata 1 } setcombathitproc");
        const int32_t a_types[] = {testing::kFootType, testing::kFootType, testing::kFootType};
        const int32_t d_types[] = {testing::kFootType, testing::kArcherType, testing::kFootType, testing::kFootType,
                                   testing::kFootType};
        const std::vector<int32_t> here = testing::DeployTwoSides(game, *c->world.armies, a_types, d_types);
        ASSERT_FALSE(here.empty()) << "the armies were deployed";
        ASSERT_TRUE(ids.empty() || here == ids) << "the same figures everywhere";
        ids = here;
        c->ids = ids;
        c->last_order.assign(ids.size(), {-1, -1, -1});
        c->last_hp.assign(ids.size(), -1);
    }
    ASSERT_TRUE(computers_.RunTo(5));
    // The battle's play starts on every computer at the same tick, as the combat start does.
    for (size_t k = 0; k < computers_.size(); ++k) ResetCombatPlay(computers_[k].app.game);
    // The person's attackers charge the first defender.
    const std::vector<int32_t> a = testing::FiguresOf(computers_.front().app.game, 0);
    const std::vector<int32_t> d = testing::FiguresOf(computers_.front().app.game, 1);
    for (int32_t id : a)
        computers_.front().Run(std::to_string(id) + " " + std::to_string(d[0]) + " -1 ORDER_NORMAL_ATTACK 0 specialorder");
    ASSERT_TRUE(computers_.RunTo(kTicks));
    for (int i = 0; i < 200; ++i) computers_.Step();

    const Computer& reference = computers_.front();
    int32_t formation_orders = 0;
    for (const OrderSeen& o : reference.orders) formation_orders += std::get<2>(o) == kOrderMoveToFormation;
    EXPECT_GT(formation_orders, 0) << "the computer side formed up";
    EXPECT_GT(reference.hits.size(), ids.size()) << "blows were struck";
    const std::vector<uint8_t> saved = computers_.front().SavedWorld();
    for (int k = 1; k < n; ++k) {
        SCOPED_TRACE("computer " + std::to_string(k + 1));
        Computer& c = computers_[static_cast<size_t>(k)];
        EXPECT_EQ(c.app.game.TickCounter, kTicks);
        EXPECT_TRUE(c.orders == reference.orders) << "the same orders at the same ticks";
        EXPECT_TRUE(c.hits == reference.hits) << "the same blows";
        EXPECT_EQ(c.InPlay(0), reference.InPlay(0)) << "the same outcome";
        EXPECT_EQ(c.InPlay(1), reference.InPlay(1));
        EXPECT_TRUE(c.SavedWorld() == saved) << "the same saved world";
    }
}

INSTANTIATE_TEST_SUITE_P(Computers, CombatAILockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
