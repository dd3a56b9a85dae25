// One game tick of a battle of 2 x 15 figures on a 48 x 48 tactical map with both sides played
// by the computer through the demo's plays (data/demo/tactics.gs): each side's tick work (the
// due items and the play procedure, which query the field and give every figure its order),
// the pending orders collected and applied, then every figure's tick. A blow takes one hit
// point; every 400 ticks the battle is set up afresh, outside the measured time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/app.h"
#include "battle_setup.h"
#include "combat/combat_ai.h"
#include "combat/combat_session.h"
#include "combat/combat_state.h"
#include "combat/order_messages.h"
#include "combat/order_replication.h"
#include "program_world.h"
#include "qorse/game_operator_table.h"
#include "recording_network.h"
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

struct PlayedBattle {
    PlayedBattle() {
        parts = testing::AttachProgramWorld(app.game);
        app.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        network.game = &app.game;
        app.services.net = &network;
        testing::CreateBattleMap(parts.world->map(), terrain);
        testing::SetUpBattleGame(app.game, *parts.armies);
        for (int p : {0, 1}) {
            app.game.Players[static_cast<size_t>(p)].combat_ai.player = p;
            app.game.SetPlayerAI(p, 1);
        }
        app.game.CombatantPlayers = {0, 1};
        app.interpreter->ExecuteText("\"" QORSE_DEMO_SOURCE "/tactics.gs\" run");
        app.interpreter->ExecuteText(
            "200 dict begin { /v exch def pop v 0 UNIT_HIT_POINTS v 0 UNIT_HIT_POINTS getunitdata 1 sub "
            "setunitdata 1 } setcombathitproc");
        Deploy();
    }
    ~PlayedBattle() { app.services.net = nullptr; }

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
        for (Army* side : {attackers.get(), defenders.get()})
            for (int32_t i = 0; i < side->unit_count; ++i) side->units[static_cast<size_t>(i)].hit_points = 60;
        Army* both[] = {attackers.get(), defenders.get()};
        testing::DeployOntoTacticalMap(app.game, *parts.armies, both);
        app.game.TickCounter = 0;
        ResetCombatPlay(app.game);
        ticks = 0;
    }
    void Tick() {
        for (int p : {0, 1}) parts.combat->tactical_ai.Tick(app.game, p);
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
    int32_t ticks = 0;
};

void BM_ComputerPlayedBattleTick(benchmark::State& state) {
    PlayedBattle battle;
    for (auto _ : state) {
        if (battle.ticks >= 400) {
            state.PauseTiming();
            battle.Deploy();
            state.ResumeTiming();
        }
        battle.Tick();
    }
}
BENCHMARK(BM_ComputerPlayedBattleTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
