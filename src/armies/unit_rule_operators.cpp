// The unit operators of effective values and modifiers, of the unit rules and of the unit
// registry and unit-type tables. They act on this computer's state at once and post nothing.
// Without a game an operator takes its operands and pushes what it would push for an army
// or type that is not there.

#include "armies/unit_rule_operators.h"

#include <memory>
#include <new>
#include <utility>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/unit_rules.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kSelectAction = 23;
constexpr int32_t kAttackAcknowledgeAction = 25;

const UnitTypeTable* TypesOf(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    return armies ? &armies->unit_types : nullptr;
}

UnitType* TypeOf(Interpreter& in, int32_t type) {
    FixedArmies* armies = FixedArmiesOf(in);
    return armies ? armies->unit_types.Get(type) : nullptr;
}

bool CombatViewOf(Interpreter& in) {
    App* app = HostOf(in);
    return app && app->LocalSelection().view_mode == kCombatScreen;
}

// The army and unit operand pair as the army operators take it (unit index on top): a
// non-number raises error 14, an army the reading scope does not find "no army", an index
// outside it "bad unit number"; null then.
Unit* PopArmyUnitPair(Interpreter& in, Army** army, int32_t* army_id, int32_t* index = nullptr) {
    int32_t unit, id;
    if (!PopInts(in, unit)) return nullptr;
    if (!PopInts(in, id)) return nullptr;
    World* world = WorldOf(in);
    Army* a = world ? world->FindArmy(id, kFindReadScope) : nullptr;
    if (!a) {
        in.RaiseError("no army");
        return nullptr;
    }
    Unit* u = a->UnitAt(unit);
    if (!u) {
        in.RaiseError("bad unit number");
        return nullptr;
    }
    *army = a;
    if (army_id) *army_id = world->GetSpriteId(a);
    if (index) *index = unit;
    return u;
}

// ---- effective values and modifiers ----

// The value of a data id as the two get...effectivedata operators push it.
void PushEffectiveData(Interpreter& in, Unit& unit, const UnitTypeTable* types, int32_t data_id) {
    int32_t v;
    if (data_id == 47) {
        int32_t hit_points, maximum;
        unit.GetHitPointsAndMax(types, &hit_points, &maximum);
        in.PushInt(maximum);
    } else if (EffectiveValue(unit, types, data_id, &v)) {
        in.PushInt(v);
    } else if (EffectiveFixedValue(unit, types, data_id, &v)) {
        in.Push(MakeFixed(v));
    } else {
        in.RaiseError("Invalid data_id");
        in.PushInt(0);
    }
}

// army unit data_id -> value
void op_getuniteffectivedata(Interpreter& in) {
    int32_t data_id;
    if (!PopInts(in, data_id)) return;
    Army* army;
    Unit* u = PopArmyUnitPair(in, &army, nullptr);
    if (!u) return;
    PushEffectiveData(in, *u, army->Types(), data_id);
}

// army unit data_id amount source flags effect parameter priority ->
void op_addunitmodifier(Interpreter& in) {
    int32_t v[7];
    if (!PopInts(in, std::span<int32_t>(v))) return;
    Army* army;
    Unit* u = PopArmyUnitPair(in, &army, nullptr);
    if (!u) return;
    UnitModifier m;
    m.data_id = v[0];
    m.amount = v[1];
    m.source_id = v[2];
    m.flags = static_cast<uint32_t>(v[3]);
    m.effect_id = v[4];
    m.effect_parameter = v[5];
    m.priority = v[6];
    u->AddModifier(m, CombatViewOf(in));
    // The army's shown aura follows its modifiers.
    if (m.effect_id >= 0) army->UpdateAura();
}

// army unit source flags ->
void op_removeunitmodifiers(Interpreter& in) {
    int32_t army_id, unit, source, flags;
    if (!PopInts(in, army_id, unit, source, flags)) return;
    World* world = WorldOf(in);
    Army* army = world ? world->FindArmy(army_id, kFindWriteScope) : nullptr;
    Unit* u = army ? army->UnitAt(unit) : nullptr;
    if (!u) {
        in.RaiseError("removeunitmodifiers - no such unit");
        return;
    }
    u->RemoveModifiers(static_cast<uint32_t>(flags), source);
    army->UpdateAura();
}

// army unit procedure ->
void op_enumunitmodifiers(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        if (!in.error_code) in.RaiseCode(kErrInvalidOperand);
        return;
    }
    Army* army;
    Unit* u = PopArmyUnitPair(in, &army, nullptr);
    if (!u) return;
    u->EnumerateModifiers(in, proc);
}

// ---- the rules' hooks ----

template <ScriptObject UnitRuleHooks::*Slot>
void op_setunithook(Interpreter& in) {
    // An empty stack reports the underflow and leaves the slot empty.
    const ScriptObject o = in.Pop();
    if (FixedArmies* armies = FixedArmiesOf(in)) armies->unit_hooks.*Slot = o;
}

// army unit -> level
void op_getunitlevel(Interpreter& in) {
    int32_t unit, army_id;
    if (!in.PopInt(&unit)) {
        in.RaiseError("no unit_num");
        return;
    }
    if (!in.PopInt(&army_id)) {
        in.RaiseError("no army");
        return;
    }
    World* world = WorldOf(in);
    Army* army = world ? world->FindArmy(army_id, kFindReadScope) : nullptr;
    if (!army || !army->UnitAt(unit)) {
        in.RaiseError("bad arguments");
        return;
    }
    if (army->id == -1) platform::DebugOutput("army identity trouble!\r\n");
    in.PushInt(GetUnitLevel(in, *army, army_id, unit));
}

// army unit -> low high
void op_getunitlevelrange(Interpreter& in) {
    Army* army;
    int32_t army_id, unit;
    if (!PopArmyUnitPair(in, &army, &army_id, &unit)) return;
    int32_t low, high;
    GetUnitLevelRange(in, *army, army_id, unit, &low, &high);
    in.PushInt(low);
    in.PushInt(high);
}

// type level -> low high
void op_getunittypelevelrange(Interpreter& in) {
    int32_t type, level;
    if (!PopInts(in, type, level)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    int32_t low = 0, high = 0;
    if (!armies || !armies->unit_types.Get(type))
        in.RaiseError("no such unittype");
    else
        GetUnitTypeLevelRange(in, armies->unit_hooks, armies->unit_types, type, level, &low, &high);
    in.PushInt(low);
    in.PushInt(high);
}

// army unit -> hit points
void op_getunithitpoints(Interpreter& in) {
    Army* army;
    if (Unit* u = PopArmyUnitPair(in, &army, nullptr)) in.PushInt(u->GetHitPoints(army->Types()));
}

// army unit -> hit points maximum
void op_getunithitpointsandmax(Interpreter& in) {
    Army* army;
    Unit* u = PopArmyUnitPair(in, &army, nullptr);
    if (!u) return;
    int32_t hit_points, maximum;
    u->GetHitPointsAndMax(army->Types(), &hit_points, &maximum);
    in.PushInt(hit_points);
    in.PushInt(maximum);
}

// army unit -> points
void op_getunitmovementpoints(Interpreter& in) {
    Army* army;
    if (Unit* u = PopArmyUnitPair(in, &army, nullptr)) in.PushInt(u->movement_points);
}

// army unit delta ->
void op_changeunitmovementpoints(Interpreter& in) {
    int32_t delta;
    if (!PopInts(in, delta)) return;
    Army* army;
    Unit* u = PopArmyUnitPair(in, &army, nullptr);
    if (!u) return;
    u->movement_points = WrapAdd(u->movement_points, delta);
    if (u->movement_points < 0) u->movement_points = 0;
}

template <uint32_t Flag>
void op_unitflagtest(Interpreter& in) {
    Army* army;
    if (Unit* u = PopArmyUnitPair(in, &army, nullptr)) in.PushBool((u->flags & Flag) != 0);
}

// army unit -> turns
void op_turnstoheal(Interpreter& in) {
    Army* army;
    int32_t unit;
    if (!PopArmyUnitPair(in, &army, nullptr, &unit)) return;
    in.PushInt(TurnsToHeal(*army, unit));
}

// army unit hit_points ->
void op_autocalcsethitpoints(Interpreter& in) {
    int32_t hit_points;
    if (!PopInts(in, hit_points)) return;
    Army* army;
    if (Unit* u = PopArmyUnitPair(in, &army, nullptr)) u->SetHitPointsSpread(hit_points);
}

// The probe of the getunittypeeffectivedata operators: a unit of the type for the owner, in
// an army of its own on the map while `read` asks it; the army leaves the map afterwards.
// False (the operator's fallback pushed by the caller) when it could not be made.
template <class Read>
bool WithProbeUnit(Interpreter& in, int32_t owner, int32_t flags, int32_t type, int32_t experience,
                   bool reset_modifiers, Read read) {
    World* world = WorldOf(in);
    FixedArmies* armies = FixedArmiesOf(in);
    Map* map = world ? &world->map() : nullptr;
    if (!armies) {
        in.RaiseError("getunittypeeffectivedata-can create unit");
        return false;
    }
    UnitContext context;
    context.types = &armies->unit_types;
    context.registry = &armies->unit_registry;
    context.combat_view = CombatViewOf(in);
    // The probe keeps unique id -1 and so stays out of the registry.
    Unit probe;
    if (!probe.InitFromType(context, type, static_cast<uint32_t>(flags))) {
        probe.Destroy();
        in.RaiseError("getunittypeeffectivedata-can create unit");
        return false;
    }
    probe.experience = WrapMul(experience, 256);
    std::unique_ptr<Army> made(new (std::nothrow) Army(owner));
    if (!made) {
        probe.Destroy();
        platform::DebugOutput("Insufficient memory to add army\r\n");
        return false;
    }
    const int32_t army_id = map ? map->AddSprite(made.get(), 0) : -1;
    if (army_id < 0) {
        probe.Destroy();
        platform::DebugOutput("AddSprite failed (army)\r\n");
        return false;
    }
    Army* army = made.release();
    army->AddUnit(probe);
    probe.Forget();
    if (reset_modifiers) RunResetUnitModifiers(in, army_id, 0);
    // The hook may have removed the probe's army.
    army = world->FindArmy(army_id, kFindSpriteArmy | kFindLookOnly);
    bool ok = false;
    if (army && army->UnitAt(0)) {
        read(*army, army_id);
        ok = true;
    }
    if (army) world->RemoveSprite(army);
    return ok;
}

// owner flags type experience data_id -> value
void op_getunittypeeffectivedata(Interpreter& in) {
    int32_t owner, flags, type, experience, data_id;
    if (!PopInts(in, owner, flags, type, experience, data_id)) return;
    const bool ok = WithProbeUnit(in, owner, flags, type, experience, true, [&](Army& army, int32_t) {
        PushEffectiveData(in, *army.UnitAt(0), army.Types(), data_id);
    });
    if (!ok) in.PushInt(-99);
}

// owner flags type experience -> low high
void op_getunittypeeffectivedata_levelrange(Interpreter& in) {
    int32_t owner, flags, type, experience;
    if (!PopInts(in, owner, flags, type, experience)) return;
    int32_t low = 0, high = 0;
    WithProbeUnit(in, owner, flags, type, experience, false,
                  [&](Army& army, int32_t id) { GetUnitLevelRange(in, army, id, 0, &low, &high); });
    in.PushInt(low);
    in.PushInt(high);
}

// owner flags type experience -> level
void op_getunittypeeffectivedata_level(Interpreter& in) {
    int32_t owner, flags, type, experience;
    if (!PopInts(in, owner, flags, type, experience)) return;
    int32_t level = 1;
    WithProbeUnit(in, owner, flags, type, experience, false,
                  [&](Army& army, int32_t id) { level = GetUnitLevel(in, army, id, 0); });
    in.PushInt(level);
}

// ---- unit counts and the unit-type tables ----

// ->
void op_countunittypes(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    if (armies) CountUnitTypes(WorldOf(in), armies->unit_types);
}

// player type -> count
void op_getunittypecount(Interpreter& in) {
    int32_t player, type;
    if (!PopInts(in, player, type)) return;
    const UnitType* t = TypeOf(in, type);
    if (player < 0 || player >= 16) {
        in.RaiseError("Invalid player");
        in.PushInt(0);
    } else if (!t) {
        in.RaiseError("Invalid unit type");
        in.PushInt(0);
    } else {
        in.PushInt(t->player_counts[static_cast<size_t>(player)]);
    }
}

// player code -> count
void op_getunittypecodecount(Interpreter& in) {
    int32_t player, code;
    if (!PopInts(in, player, code)) return;
    if (player < 0 || player >= 16) {
        in.RaiseError("Invalid player");
        in.PushInt(0);
        return;
    }
    const UnitTypeTable* types = TypesOf(in);
    in.PushInt(types ? types->CountUnitsOfCode(player, code) : 0);
}

// The acknowledgement list of an action 23..25, null for another action.
std::pair<std::array<int32_t, kAcknowledgements>*, int32_t*> AcknowledgementsOf(UnitType& t, int32_t action) {
    switch (action) {
    case kSelectAction: return {&t.select_acknowledgements, &t.select_acknowledgement_count};
    case kSelectAction + 1: return {&t.move_acknowledgements, &t.move_acknowledgement_count};
    case kAttackAcknowledgeAction: return {&t.attack_acknowledgements, &t.attack_acknowledgement_count};
    default: return {nullptr, nullptr};
    }
}

// type action sound ->
void op_setunittypesound(Interpreter& in) {
    int32_t type, action, sound;
    if (!PopInts(in, type, action, sound)) return;
    UnitType* t = TypeOf(in, type);
    if (!t) {
        in.RaiseError("setunittypesound - no such unit type");
        return;
    }
    if (action < 0 || action >= kUnitActionSounds) {
        in.RaiseError("setunittypesound failed");
        return;
    }
    auto [list, count] = AcknowledgementsOf(*t, action);
    if (!list) {
        t->sounds[static_cast<size_t>(action)] = sound;
        return;
    }
    if (*count < 0 || *count >= kAcknowledgements) {
        in.RaiseError("setunittypesound failed");
        return;
    }
    (*list)[static_cast<size_t>((*count)++)] = sound;
}

// type action -> sound
void op_getunittypesound(Interpreter& in) {
    int32_t type, action;
    if (!PopInts(in, type, action)) return;
    const UnitType* t = TypeOf(in, type);
    if (!t) {
        in.RaiseError("getunittypesound - no such unit type");
        in.PushInt(-1);
        return;
    }
    in.PushInt(action >= 0 && action < kUnitActionSounds ? t->sounds[static_cast<size_t>(action)] : -1);
}

// type action ->
void op_clearunitacks(Interpreter& in) {
    int32_t type, action;
    if (!PopInts(in, type, action)) return;
    if (UnitType* t = TypeOf(in, type))
        if (int32_t* count = AcknowledgementsOf(*t, action).second) *count = 0;
}

// The terrain table of the type (delay or cost per terrain class) as its operators set and
// get it.
template <std::array<int32_t, kUnitTypeTerrainClasses> UnitType::*Table>
struct TerrainTable {
    static void Set(Interpreter& in, const char* no_type) {
        int32_t type, terrain, value;
        if (!PopInts(in, type, terrain, value)) return;
        UnitType* t = TypeOf(in, type);
        if (!t) {
            in.RaiseError(no_type);
            return;
        }
        if (terrain >= 0 && terrain < kUnitTypeTerrainClasses) (t->*Table)[static_cast<size_t>(terrain)] = value;
    }
    static void Get(Interpreter& in, const char* no_type) {
        int32_t type, terrain;
        if (!PopInts(in, type, terrain)) return;
        const UnitType* t = TypeOf(in, type);
        if (!t) {
            in.RaiseError(no_type);
            in.PushInt(0);
            return;
        }
        in.PushInt(terrain >= 0 && terrain < kUnitTypeTerrainClasses ? (t->*Table)[static_cast<size_t>(terrain)] : 0);
    }
};
using DelayTable = TerrainTable<&UnitType::delay_on_terrain>;
using CostTable = TerrainTable<&UnitType::cost_on_terrain>;

void op_setunittypeterraindelay(Interpreter& in) { DelayTable::Set(in, "setunittypeterraindelay - no such unit type"); }
void op_getunittypeterraindelay(Interpreter& in) { DelayTable::Get(in, "getunittypeterraindelay - no such unit type"); }
void op_setunittypeterraincost(Interpreter& in) { CostTable::Set(in, "setunittypeterraincost - no such unit type"); }
void op_getunittypeterraincost(Interpreter& in) { CostTable::Get(in, "getunittypeterraincost - no such unit type"); }

constexpr OperatorEntry kUnitRuleOperators[] = {
    {"getuniteffectivedata", op_getuniteffectivedata},
    {"addunitmodifier", op_addunitmodifier},
    {"removeunitmodifiers", op_removeunitmodifiers},
    {"enumunitmodifiers", op_enumunitmodifiers},
    {"setunitcostproc", op_setunithook<&UnitRuleHooks::cost>},
    {"setunitbartervalueproc", op_setunithook<&UnitRuleHooks::barter_value>},
    {"setunitmaintenanceproc", op_setunithook<&UnitRuleHooks::maintenance>},
    {"setunitlevelrangeproc", op_setunithook<&UnitRuleHooks::level_range>},
    {"getunitlevel", op_getunitlevel},
    {"getunitlevelrange", op_getunitlevelrange},
    {"getunittypelevelrange", op_getunittypelevelrange},
    {"getunithitpoints", op_getunithitpoints},
    {"getunithitpointsandmax", op_getunithitpointsandmax},
    {"getunitmovementpoints", op_getunitmovementpoints},
    {"changeunitmovementpoints", op_changeunitmovementpoints},
    {"ismercenary?", op_unitflagtest<kUnitMercenary>},
    {"isvolunteer?", op_unitflagtest<kUnitVolunteer>},
    {"turnstoheal", op_turnstoheal},
    {"autocalcsethitpoints", op_autocalcsethitpoints},
    {"getunittypeeffectivedata", op_getunittypeeffectivedata},
    {"getunittypeeffectivedata_levelrange", op_getunittypeeffectivedata_levelrange},
    {"getunittypeeffectivedata_level", op_getunittypeeffectivedata_level},
    {"countunittypes", op_countunittypes},
    {"getunittypecount", op_getunittypecount},
    {"getunittypecodecount", op_getunittypecodecount},
    {"setunittypesound", op_setunittypesound},
    {"getunittypesound", op_getunittypesound},
    {"clearunitacks", op_clearunitacks},
    {"setunittypeterraindelay", op_setunittypeterraindelay},
    {"getunittypeterraindelay", op_getunittypeterraindelay},
    {"setunittypeterraincost", op_setunittypeterraincost},
    {"getunittypeterraincost", op_getunittypeterraincost},
};

}  // namespace

std::span<const OperatorEntry> UnitRuleOperators() { return kUnitRuleOperators; }

}  // namespace qorse
