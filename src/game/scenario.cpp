// The scenario number and its GAME_SETUP, the scenario procedure, the scenario properties and
// their operators.

#include "game/scenario.h"

#include <array>

#include "app/app.h"
#include "game/game.h"
#include "script/operand_pop.h"

namespace qorse {


namespace {

bool msg_GameSetup(Game& game, MessageView msg) {
    GameSetupMessage m;
    if (!Decode(msg, &m)) return false;
    OnGameSetup(game, m.scenario);
    return true;
}

constexpr std::array<MessageHandlerEntry<Game>, 1> kScenarioMessageHandlers = {{
    {GAME_SETUP, msg_GameSetup},
}};

}  // namespace

GameMessage Encode(const GameSetupMessage& m) { return EncodeWire(kGameSetupWire, m); }
bool Decode(MessageView msg, GameSetupMessage* out) { return DecodeWire(kGameSetupWire, msg, out); }

int SendGameSetup(Game& game, int32_t scenario) { return Post(game.app(), GameSetupMessage{scenario}) ? 1 : 0; }

void OnGameSetup(Game& game, int32_t scenario) {
    game.CurrentScenario = scenario;
    App* app = game.app();
    if (app && app->LocalSelection().view_mode != kSetupScreen) app->SetViewMode(kSetupScreen);
}

std::span<const MessageHandlerEntry<Game>> ScenarioMessageHandlers() { return kScenarioMessageHandlers; }

namespace {

// n ->
void op_selectscenario(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Game* game = GameOf(in)) SendGameSetup(*game, n);
}

// -> n
void op_currentscenario(Interpreter& in) {
    Game* game = GameOf(in);
    in.PushInt(game ? game->CurrentScenario : 1);
}

// proc ->; the getter's name has always stored the procedure too, and scripts rely on it.
void op_setscenarioprocedure(Interpreter& in) {
    if (in.Count() == 0) {
        in.Pop();  // reports the empty stack
        return;
    }
    ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        proc = kNullObject;
    }
    if (Game* game = GameOf(in)) game->ScenarioProc = proc;
}

// -> ; the seed goes out from the host, or from the one computer of a game without a session.
void op_startgame(Interpreter& in) {
    App* app = HostOf(in);
    if (!app) return;
    if (!app->NetworkGame || app->game.IsHost()) app->game.SendStartGame();
}

// index flag ->
void op_setscenarioproperty(Interpreter& in) {
    int32_t index, flag;
    if (!PopInts(in, index, flag)) return;
    Game* game = GameOf(in);
    int32_t scratch = kDefaultScenarioProperties;
    if (!SetScenarioProperty(game ? &game->ScenarioProperties : &scratch, index, flag)) in.RaiseError("cannot set");
}

// index -> value
void op_getscenarioproperty(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    Game* game = GameOf(in);
    int32_t bit = 0;
    if (!GetScenarioProperty(game ? game->ScenarioProperties : kDefaultScenarioProperties, index, &bit)) {
        in.RaiseError("cannot get property");
        in.PushInt(0);
        return;
    }
    in.PushBool(bit != 0);
}

constexpr OperatorEntry kScenarioOperators[] = {
    {"selectscenario", op_selectscenario},
    {"currentscenario", op_currentscenario},
    {"setscenarioprocedure", op_setscenarioprocedure},
    {"getscenarioprocedure", op_setscenarioprocedure},
    {"startgame", op_startgame},
    {"setscenarioproperty", op_setscenarioproperty},
    {"getscenarioproperty", op_getscenarioproperty},
};

}  // namespace

std::span<const OperatorEntry> ScenarioOperators() { return kScenarioOperators; }

}  // namespace qorse
