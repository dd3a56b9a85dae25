// A battle in a network game of 2 and 4 computers on the in-process network: both sides are
// deployed onto the same tactical map everywhere, each side's orders are given by a script
// on the computer that plays it, and the blows come from the same scripted hit hook. Every
// computer applies the same orders at the same ticks, strikes the same blows, and after the
// battle saves the same world.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "armies/army.h"
#include "combat/order_messages.h"
#include "support/battle_setup.h"
#include "support/lockstep_computer.h"

namespace qorse {
namespace {

constexpr int32_t kTicks = 300;

// (game tick, army id, order code, target army) whenever an army's order changed, and
// (game tick, army id, hit points) whenever its first unit's changed.
using OrderSeen = std::tuple<int32_t, int32_t, int32_t, int32_t>;
using HitSeen = std::tuple<int32_t, int32_t, int32_t>;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        frame.lockstep().Handlers().RegisterTable(OrderMessageHandlers(), app.game);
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
    }

    testing::BattleTerrain terrain;
    std::vector<int32_t> ids;
    std::vector<std::pair<int32_t, int32_t>> last_order;
    std::vector<int32_t> last_hp;
    std::vector<OrderSeen> orders;
    std::vector<HitSeen> hits;
};

class BattleLockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { computers_.StopAt(kTicks); }

    testing::LockstepGames<Computer> computers_{GetParam()};
};

TEST_P(BattleLockstepTest, TheSameOrdersAtTheSameTicksGiveTheSameBlowsAndTheSameSavedWorld) {
    const int n = GetParam();
    std::vector<int32_t> ids;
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
        auto attackers = testing::SourceArmy(game, 0, 0, a_types, 100);
        auto defenders = testing::SourceArmy(game, 1, 4, d_types, 200);
        Army* both[] = {attackers.get(), defenders.get()};
        ASSERT_EQ(testing::DeployOntoTacticalMap(game, *c->world.armies, both), 1);
        std::vector<int32_t> here = testing::FiguresOf(game, 0);
        for (int32_t id : testing::FiguresOf(game, 1)) here.push_back(id);
        ASSERT_TRUE(ids.empty() || here == ids) << "the same figures everywhere";
        ids = here;
        c->ids = ids;
        c->last_order.assign(ids.size(), {-1, -1});
        c->last_hp.assign(ids.size(), -1);
    }
    ASSERT_EQ(ids.size(), 10u) << "4 attackers, and the squad's four members with 2 more defenders";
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

INSTANTIATE_TEST_SUITE_P(Computers, BattleLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
