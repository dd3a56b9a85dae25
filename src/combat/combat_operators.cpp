// The combat session's script operators: requesting and ending a battle, who fights whom and
// who won, what happened to every unit, the countdowns, the end question, the spoils, and
// the automatic resolution's hooks and fates.

#include "combat/combat_operators.h"

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/unit_rules.h"
#include "combat/combat_session.h"
#include "combat/combat_state.h"
#include "game/game.h"
#include "game/game_core_operators.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// The resource numbers op_getarmyshare knows; it answers 0 for any other number. The spoils
// operators accept the wider range 0 to 4.
constexpr int32_t kFood = 0, kGold = 2, kCrystals = 3;

// The cast is not checked at run time, so it relies on the game's combat part being a CombatState.
// A null part stays null.
CombatState* StateOf(Interpreter& in) {
    Game* g = GameOf(in);
    return g ? static_cast<CombatState*>(g->combat()) : nullptr;
}

// Pointer subtraction, so p must point into this game's Players: a pointer to the third element
// gives 2.
int32_t PlayerIndex(Game& game, const Player* p) { return static_cast<int32_t>(p - game.Players.data()); }

// Finds the battle's fixed armies by id. The callers here use the result without a null test, so
// they depend on both armies existing whenever there is a game.
Army* FixedOf(Game& game, int32_t id) { return game.FindArmy(id, kFindFixedArmy); }

// ---- the battle ----

// attacker defender ->
void op_startcombat(Interpreter& in) {
    int32_t defender_id;
    if (!in.PopInt(&defender_id)) return;
    Game* game = GameOf(in);
    Map* map = game ? game->GetMap() : nullptr;
    // The defender is looked up as a sprite because it need not be an army; nothing but its owner
    // is asked of it below.
    Sprite* defender = map ? map->sprites.GetSprite(defender_id) : nullptr;
    int32_t attacker_id;
    // The attacker is popped before the game is tested, so both operands are off the stack even
    // without a game.
    if (!in.PopInt(&attacker_id) || !game) return;
    Army* attacker = game->FindArmy(attacker_id, kFindReadScope);
    if (!attacker) {
        in.RaiseError("no attacker");
        return;
    }
    // An army with a container bit set cannot start a battle. This and the tests below only raise
    // errors; nothing in the game has changed until RequestCombat is reached.
    if (attacker->flags & kArmyContainerBits) {
        in.RaiseError("attacker inside?");
        return;
    }
    if (!defender) {
        in.RaiseError("no defender");
        return;
    }
    // Tested before the owners: an army attacking itself would also fail the owner test, but with
    // a message that hides the actual mistake.
    if (attacker_id == defender_id) {
        in.RaiseError("attacking self!");
        return;
    }
    if (defender->GetOwner() == attacker->owner) {
        in.RaiseError("attacking own player's army");
        return;
    }
    RequestCombat(*game, attacker_id, defender_id);
}

void op_combatviewtoworld(Interpreter& in) {
    Game* g = GameOf(in);
    if (!g) return;
    // A negative doorway id means there is no doorway, and the combat is left by a message.
    // Otherwise the doorway's procedure runs instead and no leave message is sent from here.
    if (g->Doorway.id < 0)
        SendLeaveCombat(*g);
    else
        g->RunDoorwayProc();
}

void op_getobjectofcombat(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? g->CombatObjectId : -1);
}

void op_getcityincombat(Interpreter& in) {
    Game* g = GameOf(in);
    // The object of combat need not be a city, so its id is passed on only when it names a city
    // sprite; otherwise the answer is -1.
    in.PushInt(g && g->FindSprite(g->CombatObjectId, kSpriteCity) ? g->CombatObjectId : -1);
}

void op_getcombatwinner(Interpreter& in) {
    Game* g = GameOf(in);
    // -2 stands for no game. op_getwinningarmy treats every negative winner as nobody, so scripts
    // should test for a negative value and not for one number.
    in.PushInt(g ? GetCombatWinner(*g) : -2);
}

void op_getcombatloser(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g ? GetCombatLoser(*g) : -2);
}

void op_defenderlost(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushBool(g && GetCombatLoser(*g) == FixedOf(*g, kDefenderArmyId)->owner);
}

void op_getwinningarmy(Interpreter& in) {
    Game* g = GameOf(in);
    int32_t id = -1;
    if (g) {
        const int32_t w = GetCombatWinner(*g);
        Army* a = FixedOf(*g, kAttackerArmyId);
        Army* d = FixedOf(*g, kDefenderArmyId);
        // The test for w >= 0 comes first so that a negative "no winner" can never match the owner
        // field of a fixed army. With no match the id stays -1.
        if (w >= 0 && w == a->owner) id = a->id;
        else if (w >= 0 && w == d->owner) id = d->id;
    }
    in.PushInt(id);
}

void op_getlosingarmy(Interpreter& in) {
    Game* g = GameOf(in);
    int32_t id = -1;
    if (g) {
        const int32_t l = GetCombatLoser(*g);
        // Works like op_getwinningarmy but pushes literal ids: -6 when the loser owns the
        // attacker's fixed army, -7 when he owns the defender's.
        if (l >= 0 && l == FixedOf(*g, kAttackerArmyId)->owner) id = -6;
        else if (l >= 0 && l == FixedOf(*g, kDefenderArmyId)->owner) id = -7;
    }
    in.PushInt(id);
}

template <int Side>
void op_precombatbartervalue(Interpreter& in) {
    CombatState* c = StateOf(in);
    in.PushInt(c ? c->session.barter_value[Side] : 0);
}

// army resource -> integer
void op_getarmyshare(Interpreter& in) {
    int32_t resource;
    if (!in.PopInt(&resource)) return;
    int32_t army_id;
    Army* army = PopArmy(in, &army_id);
    if (!army) return;
    // Tested only after the army is popped, so an unknown resource still consumes both operands
    // and leaves one integer.
    if (resource != kFood && resource != kGold && resource != kCrystals) {
        in.PushInt(0);
        return;
    }
    const UnitTypeTable* types = army->Types();
    int32_t sum = 0;
    for (int32_t i = 0; i < army->unit_count; ++i) {
        const Unit& u = army->units[static_cast<size_t>(i)];
        const UnitType* t = u.GetType(types);
        // Skipped before the barter value is asked for, so no hook has run and the army pointer is
        // still good for the next pass.
        if (u.type < 0 || !t) continue;
        const int32_t factor = resource == kFood ? t->food_factor : resource == kGold ? t->gold_factor : t->crystal_factor;
        // The factor counts in 256ths: a barter value of 300 with factor 128 gives 38400 >> 8 =
        // 150. The product is formed in 64 bits because it may exceed 32.
        const int64_t term = (static_cast<int64_t>(GetUnitBarterValue(in, *army, army_id, i)) * factor) >> 8;
        // Each term is cut to a signed 16-bit value before it is added, so 40000 would count as
        // -25536. The addition is unsigned so that an overflowing sum wraps instead of being
        // undefined.
        sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(static_cast<int16_t>(term)));
        // The hook may have removed the army.
        army = GameOf(in) ? GameOf(in)->FindArmy(army_id, kFindReadScope) : nullptr;
        // The sum gathered so far is still pushed, so the script gets its integer even when the
        // army is gone.
        if (!army) break;
    }
    in.PushInt(sum);
}

// Used entries stand at the front and the first negative index ends them: indices 4, 7, -1 give 2.
// The limit is tested before the entry is read, so a full record is not read past its end.
int32_t UsedEntries(const CombatRecord& r) {
    int32_t n = 0;
    while (n < kCombatRecordEntries && GetResultEntry(r, n).index >= 0) ++n;
    return n;
}

template <int Side>
void op_numunits(Interpreter& in) {
    CombatState* c = StateOf(in);
    in.PushInt(c ? UsedEntries(c->result_records[Side]) : 0);
}

template <int Side>
void op_whathappenedto(Interpreter& in) {
    int32_t index;
    if (!in.PopInt(&index)) return;
    CombatState* c = StateOf(in);
    if (!c) return;
    const CombatRecord& r = c->result_records[Side];
    // The bound is the number of used entries and not the record's size, so a script should first
    // ask op_numunits and count from 0 to that number less one.
    if (index < 0 || index >= kCombatRecordEntries || index >= UsedEntries(r)) {
        in.RaiseError("bad unit number");
        return;
    }
    // Three results for one operand: the unit type deepest, then the index, and the group on top.
    const ResultEntry e = GetResultEntry(r, index);
    in.PushInt(e.unit_type);
    in.PushInt(e.index);
    in.PushInt(e.group);
}

// ---- countdowns and the go ----

template <int32_t BattleRecord::*Field>
void op_setint(Interpreter& in) {
    // Writes the field directly on this computer and sends no message, so scripts that must agree
    // have to run it everywhere.
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (GameState* g = GameStateOf(in)) g->*Field = n;
}

template <int32_t BattleRecord::*Field>
void op_getint(Interpreter& in) {
    GameState* g = GameStateOf(in);
    in.PushInt(g ? g->*Field : 0);
}

template <ScriptObject BattleRecord::*Field>
void op_sethook(Interpreter& in) {
    // The object is stored whatever its type is, and it is popped before the game state is looked
    // up, so the stack is the same with or without a game.
    const ScriptObject o = in.Pop();
    if (GameState* g = GameStateOf(in)) g->*Field = o;
}

template <ScriptObject BattleRecord::*Field>
void op_gethook(Interpreter& in) {
    GameState* g = GameStateOf(in);
    in.Push(g ? g->*Field : ScriptObject{});
}

void op_setgocountdown(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    // Unlike op_setint this goes through a sender instead of writing the field, while
    // "getgocountdown" reads GoCountdown itself.
    if (Game* g = GameOf(in)) SendGoCountdown(*g, n);
}

// player ready ->
void op_setplayergo(Interpreter& in) {
    int32_t ready;
    if (!in.PopInt(&ready)) return;
    Player* p = PopPlayer(in);
    Game* g = GameOf(in);
    if (p && g) SendPlayerGo(*g, PlayerIndex(*g, p), ready);
}

void op_getplayergo(Interpreter& in) {
    Player* p = PopPlayer(in);
    Game* g = GameOf(in);
    if (!p || !g) return;
    // PlayerGo holds one bit per player index. With a mask of 5, players 0 and 2 give 1 and player
    // 1 gives 0. The unsigned copy makes the right shift fill with zeros.
    const uint32_t mask = static_cast<uint32_t>(g->PlayerGo);
    in.PushInt((mask >> PlayerIndex(*g, p)) & 1u);
}

void op_getdoorwaycalled(Interpreter& in) {
    Game* g = GameOf(in);
    in.PushInt(g && g->Doorway.called ? 1 : 0);
}

// The side whose fixed army the player owns: 0 attacker, 1 defender, -1 neither.
int SpoilsSide(Game& g, int32_t player) {
    // The attacker is tested first, so a player owning both fixed armies would count as the
    // attacker.
    if (FixedOf(g, kAttackerArmyId)->owner == player) return 0;
    if (FixedOf(g, kDefenderArmyId)->owner == player) return 1;
    return -1;
}

// player resource amount ->
void op_setincombatspoils(Interpreter& in) {
    ScriptObject amount;
    // The amount keeps its script type here, because the conversion below depends on it.
    if (!PopNumber(in, &amount)) return;
    int32_t resource;
    if (!in.PopInt(&resource)) return;
    Player* p = PopPlayer(in);
    Game* g = GameOf(in);
    if (!p || !g) return;
    if (resource < 0 || resource > 4) {
        in.RaiseError("invalid spoils type");
        return;
    }
    const int side = SpoilsSide(*g, PlayerIndex(*g, p));
    if (side < 0) {
        in.RaiseError("error - player not attacker or defender");
        return;
    }
    // Spoils are stored with 8 fraction bits. The integer 3 becomes 768, the real 1.5 becomes 384,
    // and a fixed amount is taken as it is. A real's value field holds the float's bits, hence the
    // bit_cast, and the conversion drops what is finer than 1/256.
    int32_t fixed = 0;
    if (amount.type() == kFixed)
        fixed = static_cast<int32_t>(amount.value);
    else if (amount.type() == kReal)
        fixed = static_cast<int32_t>(std::bit_cast<float>(amount.value) * 256.0f);
    else
        fixed = static_cast<int32_t>(static_cast<uint32_t>(amount.value) << 8);
    (side == 0 ? g->AttackerSpoils : g->DefenderSpoils)[static_cast<size_t>(resource)] = fixed;
}

void op_getincombatspoils(Interpreter& in) {
    int32_t resource;
    if (!in.PopInt(&resource)) return;
    Player* p = PopPlayer(in);
    Game* g = GameOf(in);
    if (!p || !g) return;
    if (resource < 0 || resource > 4) {
        in.RaiseError("invalid spoils type");
        return;
    }
    const int side = SpoilsSide(*g, PlayerIndex(*g, p));
    if (side < 0) {
        in.RaiseError("error - player not attacker or defender");
        in.PushInt(0);
        return;
    }
    // The amount comes back as a fixed number whatever type it was set with: an integer 3 was
    // stored as 768 and returns as fixed 3.0.
    in.Push(MakeFixed((side == 0 ? g->AttackerSpoils : g->DefenderSpoils)[static_cast<size_t>(resource)]));
}

void op_resetcombat(Interpreter& in) {
    if (Game* g = GameOf(in)) ResetCombat(*g);
}

// ---- the automatic resolution ----

template <ScriptObject Autocalc::*Field>
void op_setautocalchook(Interpreter& in) {
    // These hooks belong to the combat's session, not to the game state as those of op_sethook do,
    // so without a combat the popped object is dropped.
    const ScriptObject o = in.Pop();
    if (CombatState* c = StateOf(in)) c->session.autocalc.*Field = o;
}

template <ScriptObject Autocalc::*Field>
void op_getautocalchook(Interpreter& in) {
    CombatState* c = StateOf(in);
    in.Push(c ? c->session.autocalc.*Field : ScriptObject{});
}

// The side of an autocalc army id: 0 for -13, 1 for -14, -1 otherwise.
int AutocalcSide(int32_t id) { return id == kAutocalcAttackerId ? 0 : id == kAutocalcDefenderId ? 1 : -1; }

// army unit fate ->
void op_setunitfate(Interpreter& in) {
    int32_t army, unit, fate;
    if (!PopInts(in, army, unit, fate)) return;
    CombatState* c = StateOf(in);
    if (!c) return;
    // Only the two autocalc ids name a side. The id of an ordinary or fixed army gives -1, which
    // must be refused before it reaches the fate tables.
    const int side = AutocalcSide(army);
    if (side < 0) {
        in.RaiseError("not an autocalc army");
        return;
    }
    if (!c->session.autocalc.SetFate(side, unit, fate)) in.RaiseError("bad unit or fate");
}

void op_getunitfate(Interpreter& in) {
    int32_t army, unit;
    if (!PopInts(in, army, unit)) return;
    CombatState* c = StateOf(in);
    const int side = AutocalcSide(army);
    // Unlike op_setunitfate, an answer is pushed even after an error, so the fate starts at 0 and
    // is set back to 0 when GetFate fails.
    int32_t fate = 0;
    if (side < 0) {
        in.RaiseError("not an autocalc army");
    } else if (!c || !c->session.autocalc.GetFate(side, unit, &fate)) {
        in.RaiseError("bad unit or fate");
        fate = 0;
    }
    in.PushInt(fate);
}

// FateBits returns the count and fills the mask in one call; Count chooses which of them is
// pushed. After an error the count version pushes -1 and the mask version 0.
template <bool Count>
void op_getfate(Interpreter& in) {
    int32_t army, fate;
    if (!PopInts(in, army, fate)) return;
    CombatState* c = StateOf(in);
    const int side = AutocalcSide(army);
    if (side < 0 || !c) {
        in.RaiseError("not an autocalc army");
        in.PushInt(Count ? -1 : 0);
        return;
    }
    uint32_t mask = 0;
    const int32_t n = c->session.autocalc.FateBits(side, fate, &mask);
    in.PushInt(Count ? n : static_cast<int32_t>(mask));
}

// attacker defender ->
void op_testautocalc(Interpreter& in) {
    // The defender lies on top. Each army is checked as it is popped, so a bad defender leaves the
    // attacker on the stack. Only the automatic resolution is prepared; no battle is requested
    // here.
    Army* defender = PopArmy(in);
    if (!defender) return;
    Army* attacker = PopArmy(in);
    if (!attacker) return;
    if (CombatState* c = StateOf(in)) c->session.autocalc.Prepare(in, *attacker, *defender);
}

// Most set and get pairs share a template pair and name the same member, so both rows must change
// together. "setgocountdown" is an exception: it sends, while its getter reads the field.
constexpr OperatorEntry kCombatOperators[] = {
    {"startcombat", op_startcombat},
    {"combatviewtoworld", op_combatviewtoworld},
    {"getobjectofcombat", op_getobjectofcombat},
    {"getcityincombat", op_getcityincombat},
    {"getcombatwinner", op_getcombatwinner},
    {"getcombatloser", op_getcombatloser},
    {"defenderlost?", op_defenderlost},
    {"getwinningarmy", op_getwinningarmy},
    {"getlosingarmy", op_getlosingarmy},
    {"pre_combat_attacker_barter_value", op_precombatbartervalue<0>},
    {"pre_combat_defender_barter_value", op_precombatbartervalue<1>},
    {"getarmyshare", op_getarmyshare},
    {"numattackerunits", op_numunits<0>},
    {"numdefenderunits", op_numunits<1>},
    {"whathappenedtoattackerunit", op_whathappenedto<0>},
    {"whathappenedtodefenderunit", op_whathappenedto<1>},
    {"setcombatcountdown", op_setint<&BattleRecord::CombatCountdown>},
    {"getcombatcountdown", op_getint<&BattleRecord::CombatCountdown>},
    {"setgocountdown", op_setgocountdown},
    {"getgocountdown", op_getint<&BattleRecord::GoCountdown>},
    {"setplayergo", op_setplayergo},
    {"getplayergo", op_getplayergo},
    {"setgocallback", op_sethook<&BattleRecord::GoProc>},
    {"getgocallback", op_gethook<&BattleRecord::GoProc>},
    {"setendcombatquestionproc", op_sethook<&BattleRecord::EndCombatQuestionProc>},
    {"getendcombatquestionproc", op_gethook<&BattleRecord::EndCombatQuestionProc>},
    {"setendcombatquestionticks", op_setint<&BattleRecord::EndCombatQuestionTicks>},
    {"getendcombatquestionticks", op_getint<&BattleRecord::EndCombatQuestionTicks>},
    {"setexplainluckysurvivorproc", op_sethook<&BattleRecord::LuckySurvivorProc>},
    {"getexplainluckysurvivorproc", op_gethook<&BattleRecord::LuckySurvivorProc>},
    {"getdoorwaycalled", op_getdoorwaycalled},
    {"setincombatspoils", op_setincombatspoils},
    {"getincombatspoils", op_getincombatspoils},
    {"resetcombat", op_resetcombat},
    {"setautocalcproc", op_setautocalchook<&Autocalc::hook>},
    {"getautocalcproc", op_getautocalchook<&Autocalc::hook>},
    {"setautocalcshouldbeusedproc", op_setautocalchook<&Autocalc::should_be_used_hook>},
    {"getautocalcshouldbeusedproc", op_getautocalchook<&Autocalc::should_be_used_hook>},
    {"setunitfate", op_setunitfate},
    {"getunitfate", op_getunitfate},
    {"getfatebits", op_getfate<false>},
    {"getfatecount", op_getfate<true>},
    {"testautocalc", op_testautocalc},
};

}  // namespace

// The table is constant and has static storage, so the span stays good after the call.
std::span<const OperatorEntry> CombatOperators() { return kCombatOperators; }

}  // namespace qorse
