#include "armies/army_query_operators.h"

#include <array>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr size_t kFood = 0;
constexpr size_t kGold = 2;
constexpr size_t kCrystals = 3;
constexpr int32_t kGroupCount = 15;

// The army of the popped id in the lookup scope; "no army" when there is none.
Army* PopArmy(Interpreter& in, int32_t scope, int32_t* id_out = nullptr) {
    int32_t id;
    if (!PopInts(in, id)) return nullptr;
    if (id_out) *id_out = id;
    World* world = WorldOf(in);
    return FoundOrRaise(in, world ? world->FindArmy(id, scope) : nullptr, "no army");
}

// An army and one of its units; "bad unit number" unless the unit is one of its units.
Army* PopArmyUnit(Interpreter& in, int32_t scope, int32_t* unit, int32_t* id_out = nullptr) {
    if (!PopInts(in, *unit)) return nullptr;
    Army* army = PopArmy(in, scope, id_out);
    if (army && !army->UnitAt(*unit)) {
        in.RaiseError("bad unit number");
        return nullptr;
    }
    return army;
}

bool AtFullStrength(Unit& u, const UnitTypeTable* types) {
    int32_t hit_points = 0, maximum = 0;
    u.GetHitPointsAndMax(types, &hit_points, &maximum);
    return hit_points >= maximum;
}

// The first unit's abilities: the rally, breath and web marks the unit carries. The army
// spells give breath and web their full rule (the spell the unit would cast).
bool FirstUnitHas(const Army& army, uint32_t bit) {
    const Unit* u = army.UnitAt(0);
    return u && (u->flags & bit);
}

// The upkeep of one unit as the integer parts of its CRYSTALS, FOOD and GOLD amounts.
std::array<int32_t, 3> UnitExpense(World& world, Army& army, int32_t army_id, int32_t unit) {
    const ArmyKind* kind = world.kinds().army();
    if (!kind) return {0, 0, 0};
    int32_t five[5] = {};
    kind->GetMaintenance(army, army_id, unit, five);
    return {five[kCrystals] / 256, five[kFood] / 256, five[kGold] / 256};
}

bool IsPrisoner(World& world, Army& army) {
    const ArmyKind* kind = world.kinds().army();
    return kind && kind->IsPrisoner(army, world);
}

void PushThree(Interpreter& in, const std::array<int32_t, 3>& v) {
    for (int32_t x : v) in.PushInt(x);
}

// id -> bool: another army moving to the sprite's location (of the current player only).
template <bool CurrentPlayerOnly>
void op_en_route(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    GameState* state = GameStateOf(in);
    World* world = WorldOf(in);
    Map* map = world ? &world->map() : nullptr;
    Sprite* target = map ? map->sprites.GetSprite(id) : nullptr;
    if (!target || !world || !state) {
        in.RaiseError("no sprite");
        in.PushBool(false);
        return;
    }
    bool found = false;
    SpriteList& list = map->sprites;
    for (int32_t a = list.NextIdOfType(-1, kSpriteArmy); a >= 0 && !found; a = list.NextIdOfType(a, kSpriteArmy)) {
        const Army* army = world->AsArmy(list.GetSprite(a));
        // Only an army under way has a destination: a new or stopped army's field means
        // nothing.
        if (!army || army == target || !(army->flags & kArmyMoving) || army->destination != target->location) continue;
        found = !CurrentPlayerOnly || army->owner == state->CurrentPlayer;
    }
    in.PushBool(found);
}

void op_isfullstrength(Interpreter& in) {
    Army* army = PopArmy(in, kFindReadScope);
    bool full = true;
    for (int32_t i = 0; army && i < army->unit_count; ++i)
        full = full && AtFullStrength(army->units[static_cast<size_t>(i)], army->Types());
    in.PushBool(full);
}

template <uint32_t Bit>
void op_firstunithas(Interpreter& in) {
    Army* army = PopArmy(in, kFindReadScope);
    if (army) in.PushBool(FirstUnitHas(*army, Bit));
}

// army -> bool: an army of the owner's selection list in the army's group whose first unit
// has the ability.
template <uint32_t Bit>
void op_selectedarmieshave(Interpreter& in) {
    Army* army = PopArmy(in, kFindReadScope);
    if (!army) return;
    World* world = WorldOf(in);
    App* app = HostOf(in);
    bool found = false;
    for (const Selection& sel : app->Selections) {
        if (sel.player != army->owner) continue;
        for (int32_t i = 0; i < kSelectionListSize && !found; ++i) {
            const Army* other = sel.SlotId(i) == -1 ? nullptr : world->FindArmy(sel.SlotId(i), kFindReadScope);
            found = other && other->group_digit == army->group_digit && FirstUnitHas(*other, Bit);
        }
        break;
    }
    in.PushBool(found);
}

void op_armycantransferartifacts(Interpreter& in) {
    Army* army = PopArmy(in, kFindReadScope);
    if (!army) return;
    bool all = true;
    for (int32_t i = 0; i < army->unit_count; ++i)
        all = all && army->units[static_cast<size_t>(i)].CanTransferArtifacts(army->Types());
    in.PushBool(all);
}

void op_championsinarmy(Interpreter& in) {
    if (Army* army = PopArmy(in, kFindReadScope)) in.PushInt(army->CountChampions());
}

void op_playergetnumgroups(Interpreter& in) {
    const ScriptObject player = in.Pop();
    World* world = WorldOf(in);
    Map* map = world ? &world->map() : nullptr;
    if (!player.is_number() || !map) {
        in.PushInt(0);
        return;
    }
    const int32_t p = IntegerPart(player);
    std::array<bool, kGroupCount> used{};
    SpriteList& list = map->sprites;
    for (int32_t a = list.NextIdOfType(-1, kSpriteArmy); a >= 0; a = list.NextIdOfType(a, kSpriteArmy)) {
        const Army* army = world->AsArmy(list.GetSprite(a));
        // The tally has one entry per group 0..14: an army outside them is in no group.
        if (!army || army->owner != p || (army->flags & kArmyDeath) || army->group_digit >= kGroupCount) continue;
        used[army->group_digit] = true;
    }
    int32_t n = 0;
    for (bool u : used) n += u ? 1 : 0;
    in.PushInt(n);
}

void op_unitexpense(Interpreter& in) {
    int32_t unit, id;
    Army* army = PopArmyUnit(in, kFindReadScope, &unit, &id);
    if (!army) return;
    World& world = *WorldOf(in);  // the army was found in it
    const bool free = IsPrisoner(world, *army) || army->units[static_cast<size_t>(unit)].IsLeader();
    PushThree(in, free ? std::array<int32_t, 3>{0, 0, 0} : UnitExpense(world, *army, id, unit));
}

void op_armyexpense(Interpreter& in) {
    int32_t id;
    Army* army = PopArmy(in, kFindReadScope, &id);
    if (!army) return;
    World& world = *WorldOf(in);  // the army was found in it
    std::array<int32_t, 3> sum{0, 0, 0};
    if (!IsPrisoner(world, *army)) {
        for (int32_t i = 0; i < army->unit_count; ++i) {
            if (army->units[static_cast<size_t>(i)].IsLeader()) continue;
            const std::array<int32_t, 3> one = UnitExpense(world, *army, id, i);
            for (size_t k = 0; k < 3; ++k) sum[k] = WrapAdd(sum[k], one[k]);
        }
    }
    PushThree(in, sum);
}

void op_getarmyeffectivemovement(Interpreter& in) {
    if (Army* army = PopArmy(in, kFindReadScope)) in.PushInt(static_cast<int32_t>(army->movement_classes));
}

// A held army leaves its container at once and takes a new id on the map.
void op_getoutnow(Interpreter& in) {
    Army* army = PopArmy(in, kFindWriteScope);
    if (!army) return;
    if (!(army->flags & kArmyContainerBits)) in.RaiseError("not inside");
    else army->LeaveContainer();
}

void op_getoutnowgetid(Interpreter& in) {
    int32_t id;
    Army* army = PopArmy(in, kFindWriteScope, &id);
    if (army && (army->flags & kArmyContainerBits)) army->LeaveContainer();
    in.PushInt(army ? WorldOf(in)->GetSpriteId(army) : -1);
}

void op_setarmyeffectivemovement(Interpreter& in) {
    int32_t mask;
    if (!PopInts(in, mask)) return;
    Army* army = PopArmy(in, kFindWriteScope);
    if (!army) return;
    if (mask == 0) army->Stop();
    army->movement_classes = static_cast<uint32_t>(mask);
}

// The movement rules' own recomputation (with the army's ships and riders) replaces this
// when they come: the classes the units allow.
void op_resetarmyeffectivemovement(Interpreter& in) {
    if (Army* army = PopArmy(in, kFindWriteScope)) army->movement_classes = army->MovementMaskOfUnits(0xffffffffu);
}

// Only an army on the map can leave it; a container's army goes with the container rules.
void op_deletearmynow(Interpreter& in) {
    int32_t id;
    Army* army = PopArmy(in, kFindWriteScope, &id);
    if (!army) return;
    World* world = WorldOf(in);
    if (world && army->list && army->list->GetSprite(army->id) == army) DeleteArmy(*world, army->id);
}

void op_setheir(Interpreter& in) {
    int32_t unit;
    if (Army* army = PopArmyUnit(in, kFindWriteScope, &unit))
        army->units[static_cast<size_t>(unit)].SetChampionMark(kChampionHeir, true);
}

void op_cleardefenderarmy(Interpreter& in) {
    FixedArmies* fixed = FixedArmiesOf(in);
    if (!fixed) return;
    Army* defender = fixed->FixedArmyOfId(kDefenderArmyId);
    defender->DetachUnits(0);
    defender->prisoner = -1;
}

// army proc ->: the proc runs once per unit index; an empty proc leaves the army operand.
void op_enumunits(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (proc.is_null()) return;
    int32_t id;
    Army* army = PopArmy(in, kFindReadScope, &id);
    if (!army) return;
    World* world = WorldOf(in);
    const int32_t count = army->unit_count;
    for (int32_t i = 0; i < count; ++i) {
        // Looked up again before each run: the last one may have removed units or the army.
        Army* now = world->FindArmy(id, kFindReadScope);
        if (!now || i >= now->unit_count) return;
        in.PushInt(i);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

void op_testarmykel(Interpreter& in) {
    int32_t facing, action;
    if (!PopInts(in, facing, action)) return;
    Army* army = PopArmy(in, kFindWriteScope);
    if (!army) return;
    // Only the players turn: the army's own facing (its step direction) stays.
    army->Sprite::SetFacing(facing);
    if (army->shadow) army->shadow->SetFacing(facing);
    army->mount_layers.SetFacing(facing);
    if (army->overlay) army->overlay->SetFacing(facing);
    army->PlayAnimation(action, 1);
    army->SetShadowAction(action);
}

constexpr OperatorEntry kArmyQueryOperators[] = {
    {"any_en_route?", op_en_route<false>},
    {"army_en_route?", op_en_route<true>},
    {"isfullstrength?", op_isfullstrength},
    {"armycanrally?", op_firstunithas<kUnitMayRally>},
    {"armycastbreath?", op_firstunithas<kUnitMayCastBreath>},
    {"armycanspitweb?", op_firstunithas<kUnitMaySpitWeb>},
    {"selectedarmiescancastbreath?", op_selectedarmieshave<kUnitMayCastBreath>},
    {"selectedarmiescanspitweb?", op_selectedarmieshave<kUnitMaySpitWeb>},
    {"armycantransferartifacts?", op_armycantransferartifacts},
    {"championsinarmy", op_championsinarmy},
    {"playergetnumgroups", op_playergetnumgroups},
    {"unitexpense", op_unitexpense},
    {"armyexpense", op_armyexpense},
    {"getarmyeffectivemovement", op_getarmyeffectivemovement},
    {"getoutnow", op_getoutnow},
    {"getoutnowgetid", op_getoutnowgetid},
    {"setarmyeffectivemovement", op_setarmyeffectivemovement},
    {"resetarmyeffectivemovement", op_resetarmyeffectivemovement},
    {"deletearmynow", op_deletearmynow},
    {"setheir", op_setheir},
    {"cleardefenderarmy", op_cleardefenderarmy},
    {"enumunits", op_enumunits},
    {"testarmykel", op_testarmykel},
};

}  // namespace

std::span<const OperatorEntry> ArmyQueryOperators() { return kArmyQueryOperators; }

}  // namespace qorse
