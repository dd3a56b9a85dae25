// The battlefield's operators: who is in play, the rally, breath and web mark, the retinue
// and rally enumerations, retreat cells, missile ranges, the densest army, the breath cone's
// targets and aiming points, and the conversions of a side's relative frame.

#include "combat/battlefield_operators.h"

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "combat/battlefield_queries.h"
#include "combat/combat_of.h"
#include "combat/combat_state.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// DensestArmyOfPlayer truncates a distance before comparing it with this radius, so a neighbour
// 4.9 cells away counts and one at 5.0 does not.
constexpr int32_t kDensestRadius = 5;
// The rally, breath and web mark of an army (one flag under three names).
constexpr uint32_t kArmyRallyMark = kArmySpecialAction;

// Null both without a world and for an id that names no army; the operators below turn that into
// false, -1 or no action instead of raising an error.
Army* FindArmy(Interpreter& in, int32_t id) {
    World* w = WorldOf(in);
    return w ? w->FindArmy(id, kFindReadScope) : nullptr;
}

// Pops the procedure of an enumeration: an executable array, else error 18.
bool PopProcedure(Interpreter& in, ScriptObject* proc) {
    if (in.Count() < 1) {
        in.RaiseCode(kErrStackUnderflow);
        return false;
    }
    *proc = in.Pop();
    // The operand is already off the stack here, so a wrong type is consumed as well as reported.
    if (!proc->is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return false;
    }
    return true;
}

// Runs the procedure with the value pushed; false when it asked to stop.
bool RunWith(Interpreter& in, ScriptObject proc, int32_t value) {
    // The value is left for the procedure to consume; nothing is popped after it returns. The stop
    // conditions are read after the run, so the current value is always handled in full.
    in.PushInt(value);
    in.Execute(proc);
    return !(in.LoopShouldEnd() || in.stop_flag);
}

void op_isactive(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    // An unknown id answers false, the same as an army out of play, so a script cannot tell the
    // two apart.
    const Army* a = FindArmy(in, id);
    in.PushBool(a && !a->IsOutOfPlay());
}

void op_getrealtimeorder(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    const Army* a = FindArmy(in, id);
    in.PushInt(a ? a->order.code : -1);
}

// army flag ->: checked and nothing more.
void op_realtimeorderflag(Interpreter& in) {
    int32_t flag;
    if (!PopInts(in, flag)) return;
    // The army is popped although nothing uses it, so that both operands leave the stack as the
    // script expects.
    PopArmy(in);
}

void op_israllymark(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    const Army* a = FindArmy(in, id);
    in.PushBool(a && (a->flags & kArmyRallyMark));
}

void op_setrallymark(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    // Marking an army twice changes nothing, and an unknown id is ignored silently.
    if (Army* a = FindArmy(in, id)) a->flags |= kArmyRallyMark;
}

void op_enummilitaryunits(Interpreter& in) {
    ScriptObject proc;
    if (!PopProcedure(in, &proc)) return;
    int32_t id;
    if (!PopInts(in, id)) return;
    Army* a = FindArmy(in, id);
    Map* map = MapOf(in);
    if (!a || !map) return;
    // CollectRetinue returns a finished list of ids before the first procedure runs, so a script
    // that moves or removes armies cannot disturb the walk through the sprites.
    for (int32_t member : CollectRetinue(*map, *a))
        if (!RunWith(in, proc, member)) return;
}

void op_enumrallyarmies(Interpreter& in) {
    ScriptObject proc;
    if (!PopProcedure(in, &proc)) return;
    Map* map = MapOf(in);
    if (!map) return;
    // The ids are gathered first and the procedure runs afterwards, because it may change the
    // sprite list being walked. An id can therefore name an army that an earlier run of the
    // procedure has altered.
    std::vector<int32_t> ids;
    for (int32_t id = map->sprites.NextIdOfType(-1, kSpriteArmy); id >= 0; id = map->sprites.NextIdOfType(id, kSpriteArmy))
        if (Sprite* s = map->sprites.GetSprite(id); s && (s->flags & kArmyRallyMark)) ids.push_back(id);
    for (int32_t id : ids)
        if (!RunWith(in, proc, id)) return;
}

void op_getplayerretreatedlocation(Interpreter& in) {
    int32_t player;
    if (!PopInts(in, player)) return;
    World* w = WorldOf(in);
    Map* map = MapOf(in);
    // A player in 0..15 who is not the attacker gets the defender's zone, because SideZoneBit
    // knows just those two cases. A player outside that range gets -1.
    in.PushInt(w && map && player >= 0 && player < 16 ? RetreatCellNearCentre(*w, *map, player) : -1);
}

void op_playeraveragerangemissile(Interpreter& in) {
    int32_t player;
    if (!PopInts(in, player)) return;
    World* w = WorldOf(in);
    Map* map = MapOf(in);
    Army* attacker = w ? w->FindArmy(kAttackerArmyId, kFindFixedArmy) : nullptr;
    Army* defender = w ? w->FindArmy(kDefenderArmyId, kFindFixedArmy) : nullptr;
    // Both fixed armies must exist, since their owners decide who counts as being in the combat.
    if (!map || !attacker || !defender || (player != attacker->owner && player != defender->owner)) {
        in.RaiseError("player not in combat");
        // A result is pushed even after the error, so the stack has the same depth on both paths.
        in.PushInt(0);
        return;
    }
    in.PushInt(PlayerAverageMissileRange(*map, player));
}

void op_defensivemultitargetloc(Interpreter& in) {
    int32_t player, spell;
    if (!PopInts(in, player, spell)) return;
    Game* g = GameOf(in);
    Map* map = MapOf(in);
    const bool spell_exists = g && spell >= 0 && spell < g->SpellDefinitionCount;
    // The spell has to be a defined one, but it does not influence which army is chosen.
    in.PushInt(map && spell_exists ? DensestArmyOfPlayer(*map, kDensestRadius, player) : -1);
}

void op_resetcombatflag(Interpreter& in) {
    int32_t player;
    if (!PopInts(in, player)) return;
    Map* map = MapOf(in);
    if (!map) return;
    for (int32_t id = map->sprites.NextIdOfType(-1, kSpriteArmy); id >= 0; id = map->sprites.NextIdOfType(id, kSpriteArmy)) {
        Sprite* s = map->sprites.GetSprite(id);
        if (!s || s->type != kSpriteArmy) continue;
        Army& a = static_cast<Army&>(*s);
        // Armies out of play are reset too: the owner is the sole filter, unlike in ArmiesInPlay.
        if (a.owner != player) continue;
        a.Stop();
        a.order.marks = 0;
    }
}

void op_conetarget(Interpreter& in) {
    Army* a = PopArmy(in);
    Map* map = MapOf(in);
    // A missing army still yields a result here, whereas the enumerations below simply return.
    if (!a) {
        in.PushInt(-1);
        return;
    }
    in.PushInt(map ? BestConeTarget(*map, *a) : -1);
}

// player cell facing proc ->
void op_enumconetargetarmies(Interpreter& in) {
    ScriptObject proc;
    if (!PopProcedure(in, &proc)) return;
    int32_t player, cell, facing;
    if (!PopInts(in, player, cell, facing)) return;
    Map* map = MapOf(in);
    if (!map) return;
    // Targets are listed in cone entry order and collected before any procedure runs, so a script
    // that kills or moves one target does not change who the others are.
    std::vector<int32_t> targets;
    for (int32_t i = 0; i < kConeCells; ++i) {
        const int32_t c = ConeCell(*map, cell, facing, i);
        if (c < 0) continue;
        for (const Sprite* s = map->ChainHead(c); s; s = s->next) {
            if (s->type != kSpriteArmy) continue;
            const Army& a = static_cast<const Army&>(*s);
            if (a.IsOutOfPlay() || a.owner == player) continue;
            targets.push_back(a.id);
            // One army per cell: the first hostile one in the chain is taken and any others
            // stacked on that cell are not listed.
            break;
        }
    }
    for (int32_t id : targets)
        if (!RunWith(in, proc, id)) return;
}

// army proc ->
void op_enumconetargetlocations(Interpreter& in) {
    ScriptObject proc;
    if (!PopProcedure(in, &proc)) return;
    Army* a = PopArmy(in);
    Map* map = MapOf(in);
    if (!a || !map) return;
    // Position and facing are copied before the loop, so the aiming points stay those of the
    // starting position even if the procedure moves or turns the army.
    const int32_t cell = a->location, facing = a->facing;
    for (int32_t i = 0; i < kConeAimingPoints; ++i) {
        const int32_t c = ConeCell(*map, cell, facing, ConeAimingIndex(facing, i));
        // Points off the map are skipped without ending the enumeration; a stop request ends it.
        if (c >= 0 && !RunWith(in, proc, c)) return;
    }
}

// ---- the relative frame ----

// The view facing of a side: the facing the attacking or the defending side's army had
// when the battle began.
int32_t ViewFacing(World& world, int32_t player) {
    Army* attacker = world.FindArmy(kAttackerArmyId, kFindFixedArmy);
    Army* defender = world.FindArmy(kDefenderArmyId, kFindFixedArmy);
    // The attacker is tested first, and any other player is given the defender's facing. Without a
    // defender the facing is 0.
    if (attacker && attacker->owner == player) return attacker->facing;
    return defender ? defender->facing : 0;
}

// The player whose tactical scripts run, or this computer's player when none is named.
int32_t CombatAiPlayer(World& world, const CombatState* c) {
    if (c && c->tactical_ai.current_player >= 0) return c->tactical_ai.current_player;
    return world.app() ? world.app()->LocalSelection().player : -1;
}

// The frame of the current map.
LocationFrame* FrameOf(Interpreter& in) {
    CombatState* c = CombatOf(in);
    Map* map = MapOf(in);
    if (!c || !map) return nullptr;
    // The frame lives in the combat state and is used for whichever map is current, so its size is
    // set again before each conversion.
    c->frame.SetMapSize(map->Width(), map->Height());
    return &c->frame;
}

// The army form takes its army from below the two coordinates and uses its owner; the plain form
// uses CombatAiPlayer. A missing army returns with nothing pushed, while a missing world or frame
// pushes -1 twice.
template <bool WithArmy>
void op_relative2actual(Interpreter& in) {
    int32_t rx, ry;
    if (!PopInts(in, rx, ry)) return;
    Army* army = nullptr;
    // The short circuit matters: the plain form must not pop an army, because its script never
    // pushed one.
    if (WithArmy && !(army = PopArmy(in))) return;
    World* w = WorldOf(in);
    LocationFrame* frame = FrameOf(in);
    int32_t x = -1, y = -1;
    if (w && frame) {
        const int32_t player = WithArmy ? army->owner : CombatAiPlayer(*w, CombatOf(in));
        frame->RelativeToActual(rx, ry, ViewFacing(*w, player), w->state().CombatRetreatRadius, &x, &y);
    }
    // x goes first, so y ends on top of the stack, matching the order in which op_actual2relative
    // takes its operands.
    in.PushInt(x);
    in.PushInt(y);
}

// The inverse direction, with the same operand and failure rules as op_relative2actual. It passes
// no retreat radius to the frame.
template <bool WithArmy>
void op_actual2relative(Interpreter& in) {
    int32_t x, y;
    if (!PopInts(in, x, y)) return;
    Army* army = nullptr;
    if (WithArmy && !(army = PopArmy(in))) return;
    World* w = WorldOf(in);
    LocationFrame* frame = FrameOf(in);
    int32_t rx = -1, ry = -1;
    if (w && frame) {
        const int32_t player = WithArmy ? army->owner : CombatAiPlayer(*w, CombatOf(in));
        frame->ActualToRelative(x, y, ViewFacing(*w, player), &rx, &ry);
    }
    in.PushInt(rx);
    in.PushInt(ry);
}

// army cell dx dy -> cell
void op_locationoffsetgetlocation(Interpreter& in) {
    int32_t cell, dx, dy;
    if (!PopInts(in, cell, dx, dy)) return;
    Army* army = PopArmy(in);
    Map* map = MapOf(in);
    if (!army || !map) return;
    // The offset is turned by the army's own facing, not by the view facing of its side, and it
    // starts from the given cell, which need not be the one the army stands on.
    in.PushInt(LocationFrame::OffsetCell(*map, cell, dx, dy, army->facing));
}

// Several names share one handler, so a change to the handler of the rally mark also changes the
// breath and web operators.
constexpr OperatorEntry kBattlefieldOperators[] = {
    {"isactive?", op_isactive},
    {"getrealtimeorder", op_getrealtimeorder},
    {"setrealtimeorderflag", op_realtimeorderflag},
    {"resetrealtimeorderflag", op_realtimeorderflag},
    {"isrally?", op_israllymark},
    {"iscastbreath?", op_israllymark},
    {"isspitweb?", op_israllymark},
    {"setrally", op_setrallymark},
    {"setcastbreath", op_setrallymark},
    {"setspitweb", op_setrallymark},
    {"enummilitaryunits", op_enummilitaryunits},
    {"enumrallyarmies", op_enumrallyarmies},
    {"getplayerretreatedlocation", op_getplayerretreatedlocation},
    {"playeraveragerangemissile", op_playeraveragerangemissile},
    {"defensivemultitargetloc", op_defensivemultitargetloc},
    {"resetcombatflag", op_resetcombatflag},
    {"conetarget", op_conetarget},
    {"enumconetargetarmies", op_enumconetargetarmies},
    {"enumconetargetlocations", op_enumconetargetlocations},
    {"relative2actual", op_relative2actual<false>},
    {"armyrelative2actual", op_relative2actual<true>},
    {"actual2relative", op_actual2relative<false>},
    {"armyactual2relative", op_actual2relative<true>},
    {"locationoffsetgetlocation", op_locationoffsetgetlocation},
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const OperatorEntry> BattlefieldOperators() { return kBattlefieldOperators; }

}  // namespace qorse
