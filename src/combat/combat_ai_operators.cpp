// The tactical computer player's operators: the play and its items, the hooks, the play
// slots, the combat's sides and kind for the current AI player, automatic missile targets;
// and the army groups with their formations.

#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "combat/combat_ai.h"
#include "combat/combat_of.h"
#include "combat/combat_state.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Takes an operand of whatever type. The count is tested first because the popped object alone
// could not tell the caller that the stack was empty; on false, *o keeps its old value.
bool PopAny(Interpreter& in, ScriptObject* o) {
    if (in.Count() < 1) {
        in.Pop();  // reports the underflow
        return false;
    }
    *o = in.Pop();
    return true;
}

// The current AI player's record, or null when that player is none.
CombatAI* CurrentAI(Interpreter& in) {
    TacticalAI* ai = TacticalAIOf(in);
    return ai ? ai->Current() : nullptr;
}

// Gives -1 both without a combat and while no AI player is current, so op_myowner tests CurrentAI
// first and pushes only 0 to 15.
int32_t CurrentPlayer(Interpreter& in) {
    TacticalAI* ai = TacticalAIOf(in);
    return ai ? ai->current_player : -1;
}

// Index 0 of CombatantPlayers is the attacker and index 1 the defender. The Side arguments of
// op_iscurrentside and op_isplayerside index the same array, so the order must stay.
int32_t Attacker(GameState& g) { return g.CombatantPlayers[0]; }
int32_t Defender(GameState& g) { return g.CombatantPlayers[1]; }
// Without a combat the kind is 0, which matches none of the kinds 1 to 4 that the operator table
// asks for.
int32_t CombatKindOf(Interpreter& in) {
    CombatState* c = CombatOf(in);
    return c ? c->combat_kind : 0;
}

// ---- the play ----

// number procedure ->
void op_newplay(Interpreter& in) {
    CombatAI* c = CurrentAI(in);
    World* w = WorldOf(in);
    // This return comes before the pops, so without a current AI player or a world both operands
    // stay on the stack.
    if (!c || !w) return;
    ScriptObject proc;
    if (!PopAny(in, &proc)) return;
    // From here op_addplayitem fills the items from index 0 again, so the new play's items take
    // the places of the old ones.
    c->item_count = 0;
    c->play_proc = proc;
    int32_t number;
    if (!in.PopInt(&number)) return;
    c->current_play = number;
    c->ResetPlay(*w);
}

// offset procedure ->
void op_addplayitem(Interpreter& in) {
    CombatAI* c = CurrentAI(in);
    // Once 25 items are held, a further one is ignored without an error and its two operands stay
    // on the stack.
    if (!c || c->item_count >= kPlayItems) return;
    ScriptObject proc;
    int32_t offset;
    // The procedure lies on top, so it is popped first. Both pops must succeed before item_count
    // grows, so that a failed pop never leaves a half-filled item counted.
    if (!PopAny(in, &proc) || !in.PopInt(&offset)) return;
    PlayItem& item = c->items[static_cast<size_t>(c->item_count++)];
    item.procedure = proc;
    // Offsets count from the start of the play: with play_start_tick 1000, an offset of 50 makes
    // the item due at tick 1050. The sum is stored, so a later change of the start tick does not
    // move the item.
    item.tick = WrapAdd(offset, c->play_start_tick);
}

void op_currentplay(Interpreter& in) {
    if (CombatAI* c = CurrentAI(in)) in.PushInt(c->current_play);
}

void op_select_new_play(Interpreter& in) {
    CombatAI* c = CurrentAI(in);
    GameState* g = GameStateOf(in);
    if (!c || !g || !c->select_new_play_proc.is_proc()) return;
    // The start tick is set before the procedure runs, because the items that the procedure adds
    // take their ticks from it.
    c->play_start_tick = g->TickCounter;
    in.ExecuteChecked(c->select_new_play_proc, 0);
}

// player prepare select-new-play ->
void op_setcombataiprepareproc(Interpreter& in) {
    ScriptObject prepare, select;
    int32_t player;
    // Operands come off in reverse order, the player last. All three are popped before the player
    // is looked up, so a number outside 0 to 15 changes no hook but still clears the stack.
    if (!PopAny(in, &select) || !PopAny(in, &prepare) || !in.PopInt(&player)) return;
    TacticalAI* ai = TacticalAIOf(in);
    if (CombatAI* c = ai ? ai->Of(player) : nullptr) {
        c->prepare_proc = prepare;
        c->select_new_play_proc = select;
    }
}

// Serves both hooks of a player, the member pointer choosing which. Without a combat, or for a
// player outside 0 to 15, nothing is pushed.
template <ScriptObject CombatAI::*Field>
void op_getcombatproc(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    TacticalAI* ai = TacticalAIOf(in);
    if (CombatAI* c = ai ? ai->Of(player) : nullptr) in.Push(c->*Field);
}

// slot army ->
void op_setplayarmy(Interpreter& in) {
    int32_t slot, army;
    if (!PopInts(in, slot, army)) return;
    // The result is dropped: for an army that is not listed the slots stay as they were, and the
    // script gets no error.
    if (CombatAI* c = CurrentAI(in)) c->AssignPlaySlot(slot, army);
}

void op_getplayarmy(Interpreter& in) {
    int32_t slot;
    if (!in.PopInt(&slot)) return;
    CombatAI* c = CurrentAI(in);
    if (!c) return;
    int32_t army;
    c->ArmyOfPlaySlot(slot, &army);
    in.PushInt(army);
}

void op_combattime(Interpreter& in) {
    GameState* g = GameStateOf(in);
    in.PushInt(g ? g->TickCounter : 0);
}

void op_myowner(Interpreter& in) {
    if (CurrentAI(in)) in.PushInt(CurrentPlayer(in));
}

void op_combatopponent(Interpreter& in) {
    GameState* g = GameStateOf(in);
    if (!g || !CurrentAI(in)) return;
    // Whoever is not the attacker gets the attacker. With attacker 3 and defender 5, player 3 gets
    // 5, player 5 gets 3, and a current player on neither side would also get 3.
    in.PushInt(CurrentPlayer(in) == Attacker(*g) ? Defender(*g) : Attacker(*g));
}

template <int Side>
void op_iscurrentside(Interpreter& in) {
    GameState* g = GameStateOf(in);
    if (!g || !CurrentAI(in)) return;
    in.PushBool(CurrentPlayer(in) == g->CombatantPlayers[Side]);
}

// Asks about a player from the stack, so unlike op_iscurrentside it needs no current AI player,
// and it pushes false when there is no game state.
template <int Side>
void op_isplayerside(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    GameState* g = GameStateOf(in);
    in.PushBool(g && player == g->CombatantPlayers[Side]);
}

void op_isplayerdefendingcity(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    GameState* g = GameStateOf(in);
    // Kind 2 is the one "iscitycombat?" tests, so the defender of any other kind of battle gets
    // false.
    in.PushBool(g && player == Defender(*g) && CombatKindOf(in) == 2);
}

template <int32_t Kind>
void op_iscombatkind(Interpreter& in) {
    GameState* g = GameStateOf(in);
    in.PushBool(g && CombatKindOf(in) == Kind);
}

// The facing is read from the attacker's fixed army. A missing army also gives 0, so a script
// cannot tell that case from a real facing of 0.
void op_attackerfacing(Interpreter& in) {
    World* w = WorldOf(in);
    const Army* side = w ? w->FindArmy(kAttackerArmyId, kFindFixedArmy) : nullptr;
    in.PushInt(side ? side->facing : 0);
}

// The army is popped before the tests, so it leaves the stack even when it is refused. Only armies
// owned by the current AI player are aimed; for others nothing happens.
void op_checkaimissileunittarget(Interpreter& in) {
    Army* a = PopArmy(in);
    World* w = WorldOf(in);
    if (!a || !w || !CurrentAI(in) || a->owner != CurrentPlayer(in)) return;
    TargetWithMissiles(*w, *a);
}

// Script names bound to their functions. "isattacker?" and "isdefender?" ask about the current AI
// player and take no operand, while the "isplayer..." names pop a player number. The templates'
// arguments here fix the side, kind or hook.
constexpr OperatorEntry kCombatAIOperators[] = {
    {"newplay", op_newplay},
    {"addplayitem", op_addplayitem},
    {"currentplay", op_currentplay},
    {"select_new_play", op_select_new_play},
    {"setcombataiprepareproc", op_setcombataiprepareproc},
    {"getcombataiprepareproc", op_getcombatproc<&CombatAI::prepare_proc>},
    {"getcombatselectnewplay", op_getcombatproc<&CombatAI::select_new_play_proc>},
    {"setplayarmy", op_setplayarmy},
    {"getplayarmy", op_getplayarmy},
    {"combattime", op_combattime},
    {"myowner", op_myowner},
    {"combatopponent", op_combatopponent},
    {"isattacker?", op_iscurrentside<0>},
    {"isdefender?", op_iscurrentside<1>},
    {"isplayerattacker?", op_isplayerside<0>},
    {"isplayerdefender?", op_isplayerside<1>},
    {"isplayerdefendingcity?", op_isplayerdefendingcity},
    {"isnormalcombat?", op_iscombatkind<1>},
    {"iscitycombat?", op_iscombatkind<2>},
    {"isspecialcombat?", op_iscombatkind<3>},
    {"isbuildingcombat?", op_iscombatkind<4>},
    {"attackerfacing", op_attackerfacing},
    {"checkaimissileunittarget", op_checkaimissileunittarget},
};

// ---- groups and formations ----

// The current AI player's record; "no player" when there is none.
CombatAI* ActingAI(Interpreter& in) { return FoundOrRaise(in, CurrentAI(in), "no player"); }

// Raises "no player" for a number outside 0 to 15 and also when there is no combat. Callers still
// test the result, since raising the error does not leave the calling function.
CombatAI* PlayerAI(Interpreter& in, int32_t player) {
    TacticalAI* ai = TacticalAIOf(in);
    return FoundOrRaise(in, ai ? ai->Of(player) : nullptr, "no player");
}

void op_cleargroups(Interpreter& in) {
    if (CombatAI* c = CurrentAI(in)) c->ClearGroups();
}

// army group ->
void op_addtogroup(Interpreter& in) {
    int32_t group;
    if (!in.PopInt(&group)) return;
    int32_t id;
    Army* a = PopArmy(in, &id);
    TacticalAI* ai = TacticalAIOf(in);
    // The group is one of the army owner's groups, whichever AI player is current, so a script can
    // sort another player's armies too.
    CombatAI* c = a && ai ? ai->Of(a->owner) : nullptr;
    if (!c) return;
    // Removing first keeps an army in one group at most. Adding it again to the group it is
    // already in therefore moves it to the end of that group's order.
    c->RemoveFromGroups(id);
    c->AddToGroup(id, group);
}

void op_getgroupinfo(Interpreter& in) {
    int32_t id;
    Army* a = PopArmy(in, &id);
    if (!a) return;
    // These presets are what the script sees for an army in no group: -1 -1. Formation and facing
    // are fetched only because FindArmyGroup fills all four; just the group and then the position
    // are pushed.
    int32_t group = -1, position = -1, formation = 255, facing = 255;
    TacticalAI* ai = TacticalAIOf(in);
    if (CombatAI* c = ai ? ai->Of(a->owner) : nullptr) c->FindArmyGroup(id, &group, &position, &formation, &facing);
    in.PushInt(group);
    in.PushInt(position);
}

// Runs the procedure once per army with the army's id on the stack. As the ids are copied
// beforehand, an army removed during the loop is still visited and one added is not. A group
// outside 0 to 9 runs nothing.
void EnumGroup(Interpreter& in, const CombatAI& c, int32_t group, ScriptObject proc) {
    const ArmyGroup* g = c.Group(group);
    if (!g) return;
    // The procedure may change the group: the list is taken as it stands.
    std::vector<int32_t> ids;
    for (const GroupNode& n : g->nodes) ids.push_back(n.army);
    for (const int32_t id : ids) {
        in.PushInt(id);
        in.Execute(proc);
        // Tested after each run, so that no further id is pushed once the loop has to end.
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

// group procedure ->
void op_enumarmiesingroup(Interpreter& in) {
    ScriptObject proc;
    int32_t group;
    if (!PopAny(in, &proc) || !in.PopInt(&group)) return;
    if (CombatAI* c = ActingAI(in)) EnumGroup(in, *c, group, proc);
}

void op_enumplayerarmiesingroup(Interpreter& in) {
    ScriptObject proc;
    int32_t player, group;
    // PopInts hands the values over in the order they were pushed, so the player lies below the
    // group and the procedure on top.
    if (!PopAny(in, &proc) || !PopInts(in, player, group)) return;
    if (CombatAI* c = PlayerAI(in, player)) EnumGroup(in, *c, group, proc);
}

void op_numarmiesingroup(Interpreter& in) {
    int32_t group;
    if (!in.PopInt(&group)) return;
    if (CombatAI* c = ActingAI(in)) in.PushInt(c->GroupSize(group));
}

void op_numplayerarmiesingroup(Interpreter& in) {
    int32_t player, group;
    if (!PopInts(in, player, group)) return;
    if (CombatAI* c = PlayerAI(in, player)) in.PushInt(c->GroupSize(group));
}

void op_getarmyinplayergroup(Interpreter& in) {
    int32_t player, group, position;
    if (!PopInts(in, player, group, position)) return;
    if (CombatAI* c = PlayerAI(in, player)) in.PushInt(c->ArmyAtGroupPosition(group, position));
}

// One body for two questions: with AttackingToo the group's own attacks count as well as attacks
// on it.
template <bool AttackingToo>
void op_isgroupbeingattacked(Interpreter& in) {
    int32_t group;
    if (!in.PopInt(&group)) return;
    CombatAI* c = CurrentAI(in);
    World* w = WorldOf(in);
    // A missing player or world answers false and raises no error, unlike the operators that go
    // through ActingAI, so the script still finds a boolean.
    if (!c || !w) {
        in.PushBool(false);
        return;
    }
    in.PushBool(AttackingToo ? c->IsGroupAttackingOrAttacked(*w, group) : c->IsGroupBeingAttacked(*w, group));
}

// dx1 dy1 ... dxn dyn n -> index
void op_combatformation(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    TacticalAI* ai = TacticalAIOf(in);
    // The count is checked before it sizes the vector: a negative n would turn into a huge size,
    // and the upper limit keeps 2 * n at 40 or less. On a bad count the pairs stay on the stack
    // and -1 is pushed.
    if (n < 1 || n > kFormationSlots || !ai) {
        in.PushInt(-1);
        return;
    }
    std::vector<int32_t> values(static_cast<size_t>(2 * n));
    if (!PopInts(in, values)) return;
    std::vector<CombatFormationSlot> slots;
    // The values alternate dx and dy. For 1 0 -1 0 2 the count is 2 and the slots become (1, 0)
    // and (-1, 0).
    for (int32_t i = 0; i < n; ++i)
        slots.push_back({values[static_cast<size_t>(2 * i)], values[static_cast<size_t>(2 * i + 1)]});
    // Add also gives -1 when the table is full, so a script has to test the index whatever count
    // it passed.
    in.PushInt(ai->formations.Add(slots));
}

// group anchor toward formation flags ->
void op_getintoformation(Interpreter& in) {
    int32_t group, anchor, toward, formation, flags;
    if (!PopInts(in, group, anchor, toward, formation, flags)) return;
    CombatAI* c = ActingAI(in);
    World* w = WorldOf(in);
    TacticalAI* ai = TacticalAIOf(in);
    // ai needs no test of its own: c comes from the same tactical AI, so a non-null c means that
    // ai is non-null too.
    if (c && w) c->GetGroupIntoFormation(*w, ai->formations, group, anchor, toward, formation, flags);
}

// player group ax ay tx ty formation flags ->
void op_getplayergroupintoformation(Interpreter& in) {
    int32_t player, group, ax, ay, tx, ty, formation, flags;
    if (!PopInts(in, player, group, ax, ay, tx, ty, formation, flags)) return;
    CombatAI* c = PlayerAI(in, player);
    World* w = WorldOf(in);
    Map* map = w ? &w->map() : nullptr;
    TacticalAI* ai = TacticalAIOf(in);
    if (!c || !map) return;
    // The script gives columns and rows here, whereas op_getintoformation takes ready location
    // indices; both reach the same method, which works on indices.
    c->GetGroupIntoFormation(*w, ai->formations, group, map->LocationIndex(ax, ay), map->LocationIndex(tx, ty),
                             formation, flags);
}

// Pushes nothing when the player or the world is missing; for a missing player the error has
// already been raised.
void op_isdonegetintoformation(Interpreter& in) {
    int32_t player, group;
    if (!PopInts(in, player, group)) return;
    CombatAI* c = PlayerAI(in, player);
    World* w = WorldOf(in);
    if (c && w) in.PushBool(c->IsGroupInFormation(*w, group));
}

constexpr OperatorEntry kArmyGroupOperators[] = {
    {"cleargroups", op_cleargroups},
    {"addtogroup", op_addtogroup},
    {"getgroupinfo", op_getgroupinfo},
    {"enumarmiesingroup", op_enumarmiesingroup},
    {"enumplayerarmiesingroup", op_enumplayerarmiesingroup},
    {"numarmiesingroup", op_numarmiesingroup},
    {"numplayerarmiesingroup", op_numplayerarmiesingroup},
    {"getarmyinplayergroup", op_getarmyinplayergroup},
    {"isgroupbeingattacked?", op_isgroupbeingattacked<false>},
    {"isgroupbeingattackedorattacking?", op_isgroupbeingattacked<true>},
    {"combatformation", op_combatformation},
    {"getintoformation", op_getintoformation},
    {"getplayergroupintoformation", op_getplayergroupintoformation},
    {"isdonegetintoformation?", op_isdonegetintoformation},
};

}  // namespace

// The tactical players are a member of the combat state, so the pointer is good only as long as
// that combat and should be fetched anew by each operator.
TacticalAI* TacticalAIOf(Interpreter& in) {
    CombatState* combat = CombatOf(in);
    return combat ? &combat->tactical_ai : nullptr;
}

// The spans view constant tables with static storage, so callers may keep them for the whole run.
std::span<const OperatorEntry> CombatAIOperators() { return kCombatAIOperators; }
std::span<const OperatorEntry> ArmyGroupOperators() { return kArmyGroupOperators; }

}  // namespace qorse
