// The operators of the game clock, the turns and the player stocks.

#include "app/app.h"
#include "game/game_core_operators.h"
#include "script/operand_pop.h"

#include <bit>
#include <climits>

namespace qorse {

namespace {


// An amount: integers count whole units, fixed is taken as it is, reals are scaled.
bool PopAmount(Interpreter& in, int32_t* out) {
    // The result has 8 fraction bits, whatever type came in: integer 3 becomes 768, real 1.5
    // becomes 384, and fixed 384 stays 384.
    ScriptObject o;
    if (!PopNumber(in, &o)) return false;
    switch (o.type()) {
    // Shifting as unsigned keeps overflow defined: the top 8 bits drop out, so 8388608 comes out
    // as -2147483648.
    case kInteger: *out = static_cast<int32_t>(static_cast<uint32_t>(o.value) << 8); break;
    case kFixed: *out = static_cast<int32_t>(o.value); break;
    default: {
        // The range is tested before the cast because converting an out-of-range float to int is
        // undefined. NaN fails both comparisons, so it also ends as INT32_MIN.
        const float f = std::bit_cast<float>(o.value) * 256.0f;
        *out = f >= -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : INT32_MIN;
    }
    }
    return true;
}

void op_newgame(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Game* g = GameOf(in)) g->NewGame(n);
}

void op_gamemode(Interpreter& in) {
    if (App* app = HostOf(in)) app->SetViewMode(kScrollingMapScreen);
}

// A script's loop of tick and pump would spin between the ticks: after the pass it waits
// for the next tick or the network (the frame loop pumps without waiting).
void op_processgamemessages(Interpreter& in) {
    App* app = HostOf(in);
    if (!app || !app->services.net) return;
    app->services.net->PumpMessages();
    // QuitFlag is read after the pump, so a quit already flagged by then returns to the script at
    // once instead of waiting for another tick.
    if (!app->QuitFlag) app->services.net->WaitForNextTick();
}

void op_tick(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    Game* g = GameOf(in);
    // A Tick that returns 0 ends the run early, so n is an upper limit; zero or a negative n runs
    // no tick.
    for (int32_t i = 0; g && i < n; ++i)
        if (g->Tick() == 0) break;
}

void op_setticktime(Interpreter& in) {
    int32_t ms;
    if (!in.PopInt(&ms)) return;
    if (Game* g = GameOf(in)) g->SendTickTime(ms);
}

void op_setmodeticktime(Interpreter& in) {
    int32_t ms, mode;
    // PopInts names its targets in the order the script pushed them, so the last one, here ms, was
    // on top of the stack.
    if (!PopInts(in, mode, ms)) return;
    App* app = HostOf(in);
    // The mode is checked before it is cast to an index, since a negative one would turn into a
    // huge size_t. A tick time must be at least 1.
    if (!app || mode < 0 || mode >= kViewModes || ms <= 0) {
        in.RaiseError("setmodeticktime failed");
        return;
    }
    app->ModeSettings[static_cast<size_t>(mode)].tick_time = ms;
}

void op_getmodeticktime(Interpreter& in) {
    int32_t mode;
    if (!in.PopInt(&mode)) return;
    App* app = HostOf(in);
    if (!app || mode < 0 || mode >= kViewModes) {
        in.RaiseError("getmodeticktime failed");
        // The error path still pushes a value, so the operator leaves one result whether or not
        // the mode was valid.
        in.PushInt(0);
        return;
    }
    in.PushInt(app->ModeSettings[static_cast<size_t>(mode)].tick_time);
}

void op_currentplayer(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->CurrentPlayer : 0);
}

void op_endturn(Interpreter& in) {
    App* app = HostOf(in);
    // The turn ended is that of the locally selected player, which is read separately from the
    // CurrentPlayer that currentplayer reports.
    if (app) app->game.RequestEndTurn(app->LocalSelection().player);
}

void op_setpause(Interpreter& in) {
    int32_t v;
    if (!in.PopInt(&v)) return;
    if (Game* g = GameOf(in)) g->SetPause(v);
}

void op_getpause(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->GetPause() : 0);
}

void op_setplayerdata(Interpreter& in) {
    int32_t value, resource, kind;
    // Operands are pushed as player, kind, resource, value and come off in reverse, so PopPlayer
    // has to run last.
    if (!PopAmount(in, &value) || !PopInts(in, kind, resource)) return;
    Player* p = PopPlayer(in);
    if (!p) return;
    if (!p->SetResourceValue(resource, kind, value)) in.RaiseError("invalid parameters");
}

void op_nsetplayerdata(Interpreter& in) {
    int32_t value, resource, kind;
    if (!PopAmount(in, &value) || !PopInts(in, kind, resource)) return;
    // The player is checked here; the slot only by the handler, on every computer alike.
    Player* p = PopPlayer(in);
    if (!p) return;
    // Unlike setplayerdata, nothing is written to the player here; the index and the amount go out
    // through the Game. Kind comes before resource in this call, the reverse of SetResourceValue.
    if (Game* g = GameOf(in)) g->SendSetPlayerData(p->index, kind, resource, value);
}

void op_getplayerdata(Interpreter& in) {
    int32_t resource, kind;
    if (!PopInts(in, kind, resource)) return;
    Player* p = PopPlayer(in);
    if (!p) return;
    int32_t value = 0;
    if (!p->GetResourceValue(resource, kind, &value)) in.RaiseError("invalid parameters");
    // After an "invalid parameters" error this still pushes, while an unknown player returns
    // earlier with no result.
    in.Push(MakeFixed(value));
}

// Without a game the setter takes its operand and the getter pushes nothing, as the hook
// slots do.
void op_setnegativeresourcesproc(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (Game* g = GameOf(in)) g->NegativeResourcesProc = proc;
}
void op_getnegativeresourcesproc(Interpreter& in) {
    if (Game* g = GameOf(in)) in.Push(g->NegativeResourcesProc);
}

void op_setfamefromactions(Interpreter& in) {
    int32_t value;
    if (!PopAmount(in, &value)) return;
    if (Player* p = PopPlayer(in)) p->fame_from_actions = value;
}

void op_getfamefromactions(Interpreter& in) {
    if (Player* p = PopPlayer(in)) in.Push(MakeFixed(p->fame_from_actions));
}

// Both prediction operators share this body. With fresh set, the player is marked stale first, the
// same flag Game::AddUnit sets after a successful add; otherwise the flag is left as found.
void PredictResources(Interpreter& in, bool fresh) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    Game* g = GameOf(in);
    Player* p = FoundOrRaise(in, g ? g->GetPlayer(index) : nullptr, "no such player");
    if (!p) return;
    if (fresh) p->flags |= kPlayerPredictionStale;
    // No separate check of g is needed: p can be non-null only if a Game supplied it.
    g->UpdatePrediction(index);
}

void op_predictresources(Interpreter& in) { PredictResources(in, true); }
void op_predictresourcesifneeded(Interpreter& in) { PredictResources(in, false); }

// w h -> (w 0 removes the bounds)
void op_limitscrollinginpixels(Interpreter& in) {
    int32_t width, height;
    if (!PopInts(in, width, height)) return;
    if (App* app = HostOf(in)) app->LimitScrollingInPixels(width, height);
}

// army x y movearmy: plans the path at once and posts it as MOVE_ARMY.
void op_movearmy(Interpreter& in) {
    int32_t army, x, y;
    if (!PopInts(in, army, x, y)) return;
    // Only negative ids raise a script error. The result of MoveArmy is dropped, so a missing army
    // or a failed path search does not raise one here.
    if (army < 0) {
        in.RaiseError("army_id < 0");
        return;
    }
    // The mask has all 32 unit bits set, and the final 1 makes MoveArmy put kLongMove in the
    // order's army flags.
    if (Game* g = GameOf(in)) g->MoveArmy(army, 0xffffffffu, x, y, 1);
}

// GameCoreOperators hands out this table, so a new operator here needs its script name and
// function added as an entry.
constexpr OperatorEntry kGameCoreOperators[] = {
    {"movearmy", op_movearmy},
    {"predictresources", op_predictresources},
    {"predictresourcesifneeded", op_predictresourcesifneeded},
    {"newgame", op_newgame},
    {"gamemode", op_gamemode},
    {"processgamemessages", op_processgamemessages},
    {"tick", op_tick},
    {"setticktime", op_setticktime},
    {"setmodeticktime", op_setmodeticktime},
    {"getmodeticktime", op_getmodeticktime},
    {"currentplayer", op_currentplayer},
    {"endturn", op_endturn},
    {"setpause", op_setpause},
    {"getpause", op_getpause},
    {"setplayerdata", op_setplayerdata},
    {"nsetplayerdata", op_nsetplayerdata},
    {"getplayerdata", op_getplayerdata},
    {"setnegativeresourcesproc", op_setnegativeresourcesproc},
    {"getnegativeresourcesproc", op_getnegativeresourcesproc},
    {"setfamefromactions", op_setfamefromactions},
    {"getfamefromactions", op_getfamefromactions},
    {"limitscrollinginpixels", op_limitscrollinginpixels},
};

}  // namespace

// Takes the player index from the top of the stack, so callers first pop whatever lies above it.
// An index without a player, or no Game at all, goes through FoundOrRaise; on null the callers
// simply return.
Player* PopPlayer(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return nullptr;
    Game* g = GameOf(in);
    Player* p = FoundOrRaise(in, g ? g->GetPlayer(index) : nullptr, "No such player");
    return p;
}

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const OperatorEntry> GameCoreOperators() { return kGameCoreOperators; }

}  // namespace qorse
