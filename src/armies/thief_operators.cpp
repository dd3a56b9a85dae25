/*
 * Lets scripts ask about and act on thieves, and takes in the thieves' messages. An operator pops
 * its operands from the interpreter, then pushes an answer, stores a procedure or calls on the
 * game; when an army or integer operand cannot be popped, it returns without a result. The table
 * at the end ties the script names to these functions. The three handlers decode a message by the
 * field list its sender also walks and pass the fields on to the matching msg_ function.
 */
#include "armies/thief_operators.h"

#include <algorithm>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/army_stealth.h"
#include "armies/thief_messages.h"
#include "armies/unit_rules.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/world.h"

namespace qorse {

namespace {

// Below 150, so EffectiveValueOr reads it as a field of the unit type plus the unit's modifiers;
// the dexterity operators here fall back to 0.
constexpr int32_t kDexterityId = 3;
// Index in the app's UserProcTable; code that runs the procedure has to read this same slot.
constexpr int kStealingFeedbackSlot = 44;

// The cast gives null when the game's armies are not a FixedArmies, so a caller must test the
// result even when there is a game.
FixedArmies* HomeOf(Interpreter& in) {
    Game* game = GameOf(in);
    return game ? dynamic_cast<FixedArmies*>(game->armies()) : nullptr;
}

// The procedure is popped before the home is looked up, so the operand leaves the stack even when
// there is nowhere to store it.
void op_setarmystealthticksproc(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (FixedArmies* home = HomeOf(in)) home->stealth_ticks_proc = proc;
}

void op_canstealth(Interpreter& in) {
    if (Army* army = PopArmy(in)) {
        Game* game = GameOf(in);
        in.PushBool(game && CanMoveStealthily(*game, *army));
    }
}

void op_detectthief(Interpreter& in) {
    int32_t id;
    Army* army = PopArmy(in, &id);
    if (Game* game = GameOf(in); game && army && CountThieves(*army) > 0) SendDetectThief(*game, id);
}

void op_isdetectthief(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushBool((army->flags & kArmyDetectThief) != 0);
}

void op_candetectthief(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushBool(CanDetectThief(*army));
}

void op_armylevel(Interpreter& in) {
    int32_t id;
    if (Army* army = PopArmy(in, &id)) in.PushInt(SumUnitLevels(in, *army, id));
}

void op_armydex(Interpreter& in) {
    Army* army = PopArmy(in);
    if (!army) return;
    const Unit* u = army->UnitAt(0);
    in.PushInt(u ? EffectiveValueOr(*u, army->Types(), kDexterityId, 0) : 0);
}

void op_armythieflevel(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushInt(GetThiefLevel(&in, *army, 1));
}

// The best dexterity among the army's thieves, not their sum: thieves of 4 and 7 give 7, and a
// non-thief of 9 is passed over. An army without thieves gives 0.
void op_armythiefdex(Interpreter& in) {
    Army* army = PopArmy(in);
    if (!army) return;
    int32_t best = 0;
    for (int32_t i = 0; i < army->unit_count; ++i) {
        const Unit& u = army->units[static_cast<size_t>(i)];
        if (u.GetChampionType(army->Types()) == kChampionKindThief)
            best = std::max(best, EffectiveValueOr(u, army->Types(), kDexterityId, 0));
    }
    in.PushInt(best);
}

void op_unitdex(Interpreter& in) {
    int32_t unit;
    if (Army* army = PopArmyUnit(in, &unit))
        in.PushInt(EffectiveValueOr(army->units[static_cast<size_t>(unit)], army->Types(), kDexterityId, 0));
}

void op_getprisoner(Interpreter& in) {
    Army* army = PopArmy(in);
    if (!army) return;
    World* world = WorldOf(in);
    const Army* p = army->prisoner >= 0 && world ? world->FindArmy(army->prisoner, kFindReadScope | kFindLookOnly)
                                                 : nullptr;
    // The id alone is not enough: the prisoner army must be found and have an escort, else the
    // script gets -1.
    in.PushInt(p && p->escort >= 0 ? army->prisoner : -1);
}

void op_send_thief_message(Interpreter& in) {
    int32_t thief, target, value, mission, result;
    if (!PopInts(in, thief, target, value, mission, result)) return;
    if (Game* game = GameOf(in)) SendThiefMessage(*game, thief, target, value, mission, result);
}

void op_setstolenresource(Interpreter& in) {
    // Scripts give entry before value, but the game call takes value before entry. All are
    // int32_t, so the compiler would not notice a swap.
    int32_t player, other, entry, value;
    if (!PopInts(in, player, other, entry, value)) return;
    if (Game* game = GameOf(in)) AddStolenResource(*game, player, other, value, entry);
}

void op_sendthiefstoleresource(Interpreter& in) {
    int32_t player, other, entry, value;
    if (!PopInts(in, player, other, entry, value)) return;
    if (Game* game = GameOf(in)) SendThiefStoleResource(*game, player, other, value, entry);
}

void op_isplayerstealingmyresource(Interpreter& in) {
    int32_t player, other;
    if (!PopInts(in, player, other)) return;
    Game* game = GameOf(in);
    in.PushBool(game && HasStolenFrom(*game, player, other));
}

// Each entry in use pushes its value and index and runs the procedure; an exit in the
// procedure does not end the walk. The record is read again for each entry: the procedure
// may change it.
void op_enumstolenresource(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    int32_t player, other;
    if (!PopInts(in, player, other)) return;
    Game* game = GameOf(in);
    if (!game->GetPlayer(player) || other < 0 || other >= kPlayerCount) return;
    for (int32_t i = 0; i < kStolenRecordWords; ++i) {
        const int32_t v = game->GetPlayer(player)->stolen_resources[static_cast<size_t>(other)].words[static_cast<size_t>(i)];
        // The first kStolenAmounts words are amounts, where 0 or less means nothing to report; the
        // later ones are ids, where 0 counts as an id and only -1 marks an unused word.
        if (i < kStolenAmounts ? v <= 0 : v == -1) continue;
        in.PushInt(v);
        in.PushInt(i);
        in.Execute(proc);
        // Clears an exit raised by the procedure, yet leaves exit_flag set when the interpreter is
        // stopping, so the stop is not lost.
        in.exit_flag = in.stop_flag;
        if (in.stop_flag) return;
    }
}

void op_stealingfeedbackproc(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    Game* game = GameOf(in);
    if (App* app = game ? game->app() : nullptr) app->UserProcTable[kStealingFeedbackSlot] = proc;
}

constexpr OperatorEntry kThiefOperators[] = {
    {"setarmystealthticksproc", op_setarmystealthticksproc},
    {"canstealth?", op_canstealth},
    {"detectthief", op_detectthief},
    {"isdetectthief?", op_isdetectthief},
    {"candetectthief?", op_candetectthief},
    {"armylevel", op_armylevel},
    {"armydex", op_armydex},
    {"armythieflevel", op_armythieflevel},
    {"armythiefdex", op_armythiefdex},
    {"unitdex", op_unitdex},
    {"getprisoner", op_getprisoner},
    {"send_thief_message", op_send_thief_message},
    {"setstolenresource", op_setstolenresource},
    {"sendthiefstoleresource", op_sendthiefstoleresource},
    {"isplayerstealingmyresource?", op_isplayerstealingmyresource},
    {"enumstolenresource", op_enumstolenresource},
    {"stealingfeedbackproc", op_stealingfeedbackproc},
};

}  // namespace

std::span<const OperatorEntry> ThiefOperators() { return kThiefOperators; }

// False means the message did not decode, and the game is then not called; the two handlers below
// do the same.
bool handle_DetectThief(Game& game, MessageView msg) {
    DetectThiefMessage m;
    if (!DecodeWire(kDetectThiefWire, msg, &m)) return false;
    msg_DetectThief(game, m.army);
    return true;
}

bool handle_ThiefMessage(Game& game, MessageView msg) {
    ThiefMessage m;
    if (!DecodeWire(kThiefMessageWire, msg, &m)) return false;
    msg_ThiefMessage(game, m.thief, m.target, m.value, m.mission, m.result);
    return true;
}

bool handle_ThiefStolenResource(Game& game, MessageView msg) {
    ThiefStolenResourceMessage m;
    if (!DecodeWire(kThiefStolenResourceWire, msg, &m)) return false;
    msg_ThiefStolenResource(game, m.player, m.other, m.value, m.entry);
    return true;
}

}  // namespace qorse
