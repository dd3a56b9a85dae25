#pragma once
// A battle on one computer: the program's world on a 48 x 48 tactical map, an interpreter
// with every game operator, and a network that keeps what is posted and hands it to the
// order handlers when the test says, as the dispatcher would at the message's tick.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "combat/order_messages.h"
#include "combat/order_replication.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/battle_setup.h"
#include "support/program_world.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse::testing {

class BattleTest : public ::testing::Test {
protected:
    BattleTest() {
        const ProgramWorld w = AttachProgramWorld(game());
        world_ = w.world;
        armies_ = w.armies;
        combat_ = w.combat;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        app_.services.net = &network_;
        CreateBattleMap(map(), terrain_);
        SetUpBattleGame(game(), *armies_);
        app_.LocalSelection().view_mode = kCombatScreen;
    }
    ~BattleTest() override { app_.services.net = nullptr; }

    Game& game() { return app_.game; }
    Map& map() { return world_->map(); }
    int32_t Loc(int32_t x, int32_t y) { return x + kBattleMapSize * y; }

    // A figure of one unit of the type, placed directly on the cell.
    Army* Figure(int32_t x, int32_t y, int32_t owner, int32_t type = kFootType, int32_t facing = 0) {
        auto* a = new Army(owner);
        Unit u;
        u.unique_id = next_unique_++;
        u.InitFromType(a->MakeUnitContext(kArmyWrittenVersion), type, kUnitRatingStale);
        u.hit_points = 12;
        a->AddUnit(u);
        a->facing = facing;
        EXPECT_GE(map().AddSprite(a, Loc(x, y)), 0);
        return a;
    }
    Army* ById(int32_t id) {
        Sprite* s = map().sprites.GetSprite(id);
        return s && s->type == kSpriteArmy ? static_cast<Army*>(s) : nullptr;
    }

    // Every message posted so far through the order handlers.
    int Deliver() {
        int n = 0;
        std::vector<GameMessage> posted;
        posted.swap(network_.posted);
        for (GameMessage& msg : posted)
            for (const MessageHandlerEntry<Game>& row : OrderMessageHandlers())
                if (row.type == msg.type()) {
                    EXPECT_TRUE(row.handle(game(), msg));
                    ++n;
                }
        return n;
    }
    // One game tick of a battle: the pending orders sent and applied, the sprites ticked.
    void Tick() {
        SendPendingOrders(game());
        Deliver();
        ++game().TickCounter;
        world_->TickSprites(0);
        game().FreeRemovedSprites();
    }
    // Runs the text with the stack emptied: the typed stack, then " | " and each line.
    std::string Typed(const std::string& text) { return runner_.RunForTypes(text); }

    App app_;
    World* world_ = nullptr;
    FixedArmies* armies_ = nullptr;
    CombatState* combat_ = nullptr;
    BattleTerrain terrain_;
    TempFolder dir_{"battle", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
    RecordingNetwork network_;
    int32_t next_unique_ = 1;
};

}  // namespace qorse::testing
