// One game tick of a battle of 2 x 15 units on a 48 x 48 tactical map, with orders: the
// pending orders collected into BATCH_ORDERS and applied, then every figure's tick with its
// order (closing in by the scored local step, turning, striking) and the blows decided by a
// scripted hit hook that takes one hit point a blow. Every 8 ticks each side is given attack
// orders again; every 400 ticks the battle is set up afresh, outside the measured time.
// Played by the computer, both sides' orders come from the demo's battle plays
// (data/demo/tactics.gs) instead: each side's tick work (the due items and the play
// procedure, which query the field and give every figure its order) runs before the orders.
// With missiles, the figures stand while 500 missiles fly over the field, a quarter of each
// path kind (ballistic, guided, wandering, vortex), from the figures at the other side's
// figures or at cells; those that landed or hit are replaced outside the measured time, so
// that every measured tick flies 500.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "combat/combat_state.h"
#include "combat/order_messages.h"
#include "combat/order_replication.h"
#include "combat/combat_ai.h"
#include "combat/combat_session.h"
#include "combat/orders.h"
#include "battle_setup.h"
#include "program_world.h"
#include "recording_network.h"
#include "magic/missile.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"

namespace {

using namespace qorse;

// A network of this computer alone that runs the order messages as they are posted, as the
// dispatcher does once their tick has come.
class AtOnceNetwork : public testing::RecordingNetwork {
public:
    int PostGameMessage(GameMessage& msg) override {
        for (const MessageHandlerEntry<Game>& row : OrderMessageHandlers())
            if (row.type == msg.type()) row.handle(*game, msg);
        return 1;
    }
    Game* game = nullptr;
};

struct Battle {
    explicit Battle(bool computer_played = false) : computer_played(computer_played) {
        parts = testing::AttachProgramWorld(app.game);
        app.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        network.game = &app.game;
        app.services.net = &network;
        testing::CreateBattleMap(parts.world->map(), terrain);
        testing::SetUpBattleGame(app.game, *parts.armies);
        if (computer_played) {
            for (int p : {0, 1}) {
                app.game.Players[static_cast<size_t>(p)].combat_ai.player = p;
                app.game.SetPlayerAI(p, 1);
            }
            app.game.CombatantPlayers = {0, 1};
            app.interpreter->ExecuteText("\"" QORSE_DEMO_SOURCE "/tactics.gs\" run");
        }
        app.interpreter->ExecuteText(
            "200 dict begin { /v exch def pop v 0 UNIT_HIT_POINTS v 0 UNIT_HIT_POINTS getunitdata 1 sub "
            "setunitdata 1 } setcombathitproc");
        Deploy();
    }
    ~Battle() { app.services.net = nullptr; }

    void Deploy() {
        parts.world->map().sprites.Clear();
        app.game.FreeRemovedSprites();
        std::vector<int32_t> a_types, d_types;
        for (int i = 0; i < 15; ++i) {
            a_types.push_back(i % 5 == 4 ? testing::kArcherType : testing::kFootType);
            d_types.push_back(i % 4 == 3 ? testing::kArcherType : testing::kFootType);
        }
        auto attackers = testing::SourceArmy(app.game, 0, 0, a_types, 1000);
        auto defenders = testing::SourceArmy(app.game, 1, 4, d_types, 2000);
        // Face to face, a few cells apart.
        for (Army* side : {attackers.get(), defenders.get()})
            for (int32_t i = 0; i < side->unit_count; ++i) side->units[static_cast<size_t>(i)].hit_points = 60;
        Army* both[] = {attackers.get(), defenders.get()};
        testing::DeployOntoTacticalMap(app.game, *parts.armies, both);
        a = testing::FiguresOf(app.game, 0);
        d = testing::FiguresOf(app.game, 1);
        if (computer_played) {
            app.game.TickCounter = 0;
            ResetCombatPlay(app.game);
        }
        ticks = 0;
    }
    Army* Find(int32_t id) {
        Sprite* s = parts.world->map().sprites.GetSprite(id);
        return s && s->type == kSpriteArmy ? static_cast<Army*>(s) : nullptr;
    }
    void GiveOrders() {
        for (size_t k = 0; k < a.size(); ++k) {
            Army* x = Find(a[k]);
            Army* y = Find(d[(k + ticks / 8) % d.size()]);
            if (x && y) OrderAttack(app.game, *x, *y);
            Army* u = Find(d[k % d.size()]);
            Army* v = Find(a[(k + 3) % a.size()]);
            if (u && v) OrderMeleeAttack(app.game, *u, *v);
        }
    }
    void Tick() {
        if (computer_played) {
            for (int p : {0, 1}) parts.combat->tactical_ai.Tick(app.game, p);
        } else if (ticks % 8 == 0) {
            GiveOrders();
        }
        SendPendingOrders(app.game);
        ++app.game.TickCounter;
        parts.world->TickSprites(0);
        app.game.FreeRemovedSprites();
        ++ticks;
    }

    App app;
    testing::ProgramWorld parts;
    testing::BattleTerrain terrain;
    AtOnceNetwork network;
    bool computer_played;
    std::vector<int32_t> a, d;
    int32_t ticks = 0;
};

void RunBattle(benchmark::State& state, Battle& battle) {
    for (auto _ : state) {
        if (battle.ticks >= 400) {
            state.PauseTiming();
            battle.Deploy();
            state.ResumeTiming();
        }
        battle.Tick();
    }
}

void BM_BattleTick(benchmark::State& state) {
    Battle battle;
    RunBattle(state, battle);
}
BENCHMARK(BM_BattleTick)->Unit(benchmark::kMicrosecond);

void BM_ComputerPlayedBattleTick(benchmark::State& state) {
    Battle battle(true);
    RunBattle(state, battle);
}
BENCHMARK(BM_ComputerPlayedBattleTick)->Unit(benchmark::kMicrosecond);

// The same battle at a besieged city of level 3: the defenders stand inside walls that run
// across the map with a closed gate, ladders and wall walks, the siege draw layers sort the
// sprites each tick, some attackers are told to flee to their retreat area and others walk
// waypoints to the gate, and the drawn units carry an aura type.
struct Siege : Battle {
    Siege() { Fortify(); }
    void Fortify() {
        Interpreter& in = *app.interpreter;
        parts.armies->unit_types.Get(testing::kChaosCreatureType)->flags |= kUnitTypeGate;
        parts.combat->SetCombatKind(kCombatKindSiege);
        parts.combat->walls.Reset();
        parts.combat->walls.wall_level = 2;
        parts.combat->walls.SetGateHitPoints(200);
        in.ExecuteText("4 maxauratypes 0 -1 null null null null addauratype pop "
                       "0 0 0 0 0 setcitywallpieces 4 -1 -1 setgatepieces "
                       "0 30 47 47 24 30 4 6 7 preparecitybattlemap");
        std::string walls;
        for (int32_t x = 2; x < 46; ++x)
            if (x < 23 || x > 25) walls += std::to_string(x) + " 30 placefrontcitywall ";
        walls += "10 31 placefrontladder 38 31 placefrontladder 24 30 0 placecitywall_gate";
        in.ExecuteText(walls);
        // Every figure's unit asks for aura type 0, which its army shows as it stands.
        std::string auras;
        for (const std::vector<int32_t>* side : {&a, &d})
            for (int32_t id : *side) auras += std::to_string(id) + " 0 UNITTYPE_ATTACK 0 1 0 0 0 0 addunitmodifier ";
        in.ExecuteText(auras);
        in.ClearStack();
        for (int32_t id : a)
            if (Army* x = Find(id); x && id % 3 == 0) {
                x->order.code = kOrderFlee;
                x->order.target_cell = x->location;
            }
        for (int32_t l = 0; l < 48 * 4; ++l) parts.world->map().Flags(l) |= kLocRetreatAttacker;
    }
    void SiegeTick() {
        Tick();
        parts.world->map().sprites.SortForSiege();
    }
};

void BM_SiegeTick(benchmark::State& state) {
    Siege siege;
    for (auto _ : state) {
        if (siege.ticks >= 400) {
            state.PauseTiming();
            siege.Deploy();
            siege.Fortify();
            state.ResumeTiming();
        }
        siege.SiegeTick();
    }
}
BENCHMARK(BM_SiegeTick)->Unit(benchmark::kMicrosecond);

struct MissileField : Battle {
    static constexpr int32_t kInFlight = 500;

    // The k-th missile's launch: its kind from k, its source and target from the figures.
    MissileLaunch LaunchOf(int32_t k) const {
        const std::vector<int32_t>& from = k % 2 == 0 ? a : d;
        const std::vector<int32_t>& to = k % 2 == 0 ? d : a;
        constexpr int32_t n = testing::kBattleMapSize;
        MissileLaunch l;
        l.source = from[static_cast<size_t>(k) % from.size()];
        l.flags = kMissileNoSource;
        l.action = -1;
        l.speed = 0.05f + 0.01f * static_cast<float>(k % 7);
        l.gravity = -0.0108888885f;
        const int32_t column = (k * 7) % n, row = (k * 13) % n;
        l.start_location = row * n + column;
        switch (k % 4) {
        case 0: l.destination_location = (n - 1 - row) * n + column; break;
        case 1:
            l.flags |= kMissileGuided | kMissileTerrainFollowing;
            l.destination = to[static_cast<size_t>(k) % to.size()];
            break;
        case 2:
            l.flags |= kMissileWandering | kMissileTerrainFollowing;
            l.destination_location = row * n + (n - 1 - column);
            l.lifespan = 300;
            break;
        default:
            l.flags |= kMissileVortex | kMissileTerrainFollowing | kMissileNeverGrounded;
            l.destination_location = ((row + 24) % n) * n + column;
            l.vortex_turn_time = 10;
            l.vortex_da = 3;
            l.vortex_dda = 0.01f;
            l.lifespan = 300;
            break;
        }
        return l;
    }

    void TopUp() {
        Map& map = parts.world->map();
        int32_t flying = 0;
        for (int32_t id = map.sprites.NextIdOfType(-1, kSpriteMissile); id >= 0;
             id = map.sprites.NextIdOfType(id, kSpriteMissile))
            ++flying;
        for (; flying < kInFlight; ++flying, ++launched)
            if (Missile* m = AddMissile(*parts.world, LaunchOf(launched))) m->Launch(*parts.world);
    }
    void FlyTick() {
        ++app.game.TickCounter;
        parts.world->TickSprites(0);
        app.game.FreeRemovedSprites();
        ++ticks;
    }
    int32_t launched = 0;
};

void BM_MissilesInFlightTick(benchmark::State& state) {
    MissileField field;
    for (auto _ : state) {
        state.PauseTiming();
        if (field.ticks >= 400) {
            field.Deploy();
            field.launched = 0;
        }
        field.TopUp();
        state.ResumeTiming();
        field.FlyTick();
    }
}
BENCHMARK(BM_MissilesInFlightTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
