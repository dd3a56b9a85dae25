// Infection and polymorph: modifiers flagged to infect spread from unit to unit of an army
// and from figure to figure of a squad, each spread asked of the scripts' infection
// procedure; units change type and back, the type a unit was made as kept in the registry.

#include <algorithm>
#include <utility>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/polymorph.h"
#include "script/interpreter.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr uint32_t kModifierInfect = 0x400;
constexpr size_t kInfectionPairRoom = 45;

// The first infecting node of the source on the list, null when none.
const UnitModifier* FindInfecting(const UnitModifier* list, int32_t source) {
    for (const UnitModifier* m = list; m; m = m->next)
        if (m->source_id == source && (m->flags & kModifierInfect)) return m;
    return nullptr;
}

// The procedure's answer: a number, nonzero to infect; anything else is error 14 and no.
bool AskInfect(Interpreter& in, ScriptObject proc, int32_t source, int32_t priority, int32_t army, int32_t from,
               int32_t to) {
    for (int32_t v : {source, priority, army, from, army, to}) in.PushInt(v);
    in.Execute(proc);
    int32_t answer = 0;
    if (!in.PopInt(&answer)) return false;
    return answer != 0;
}

// The infecting nodes of the source on `from`, copied (as values first, since the target
// may be the same unit's lists) and handed to `add`.
template <class Add>
void CopyInfecting(const UnitModifier* from, int32_t source, Add add) {
    std::vector<UnitModifier> nodes;
    for (const UnitModifier* m = from; m; m = m->next)
        if (m->source_id == source && (m->flags & kModifierInfect)) nodes.push_back(*m);
    for (UnitModifier& m : nodes) {
        m.next = nullptr;
        add(m);
    }
}

}  // namespace

void Army::SpreadInfection() {
    FixedArmies* home = Home();
    App* app = GetApp();
    if (!home || home->infect_proc.is_null() || !app || !app->interpreter) return;
    Interpreter& in = *app->interpreter;
    const ScriptObject proc = home->infect_proc;
    const int32_t self = ScriptId();
    const bool combat_view = app->LocalSelection().view_mode == kCombatScreen;

    std::vector<std::pair<int32_t, int32_t>> pairs;
    auto append = [&](int32_t source, int32_t unit) {
        const std::pair<int32_t, int32_t> p{source, unit};
        if (pairs.size() < kInfectionPairRoom && std::find(pairs.begin(), pairs.end(), p) == pairs.end())
            pairs.push_back(p);
    };
    for (int32_t i = 0; i < unit_count; ++i) {
        const Unit& u = units[static_cast<size_t>(i)];
        for (const UnitModifier* m = u.modifiers; m; m = m->next)
            if (m->flags & kModifierInfect) append(m->source_id, i);
        if (const SquadExtension* s = u.Squad())
            for (const UnitModifier* list : s->member_modifiers)
                for (const UnitModifier* m = list; m; m = m->next)
                    if (m->flags & kModifierInfect) append(m->source_id, i);
    }
    const std::vector<std::pair<int32_t, int32_t>> visit = pairs;
    auto has_pair = [&](int32_t source, int32_t unit) {
        return std::find(visit.begin(), visit.end(), std::pair{source, unit}) != visit.end();
    };

    for (const auto& [source, k] : visit) {
        // The procedure may change the army: each step looks its units up again.
        if (k >= unit_count) continue;
        const UnitModifier* own = FindInfecting(units[static_cast<size_t>(k)].modifiers, source);
        int32_t priority = own ? own->priority : 0;
        int32_t infected_member = -1;
        if (SquadExtension* s = units[static_cast<size_t>(k)].Squad()) {
            bool healthy_seen = false;
            for (int32_t m = 0; m < kSquadMembers; ++m) {
                const UnitModifier* n = FindInfecting(s->member_modifiers[static_cast<size_t>(m)], source);
                if (n) {
                    infected_member = m;
                    priority = n->priority;
                } else {
                    healthy_seen = true;
                }
                if (healthy_seen && infected_member >= 0) break;
            }
            if (healthy_seen && infected_member >= 0) {
                for (int32_t m = 0; m < kSquadMembers; ++m) {
                    SquadExtension* squad = k < unit_count ? units[static_cast<size_t>(k)].Squad() : nullptr;
                    if (!squad) break;
                    if (FindInfecting(squad->member_modifiers[static_cast<size_t>(m)], source)) continue;
                    if (!AskInfect(in, proc, source, priority, self, k, k)) continue;
                    squad = k < unit_count ? units[static_cast<size_t>(k)].Squad() : nullptr;
                    if (!squad) break;
                    CopyInfecting(squad->member_modifiers[static_cast<size_t>(infected_member)], source,
                                  [&](const UnitModifier& node) {
                                      MergeOrPushModifier(&squad->member_modifiers[static_cast<size_t>(m)], node);
                                  });
                }
            }
        }
        for (int32_t o = 0; o < unit_count; ++o) {
            if (o == k || has_pair(source, o)) continue;
            if (!AskInfect(in, proc, source, priority, self, k, o)) continue;
            if (k >= unit_count || o >= unit_count) break;
            Unit& from = units[static_cast<size_t>(k)];
            Unit& to = units[static_cast<size_t>(o)];
            auto add = [&](const UnitModifier& node) { to.AddModifier(node, combat_view); };
            CopyInfecting(from.modifiers, source, add);
            if (const SquadExtension* s = from.Squad(); s && infected_member >= 0)
                CopyInfecting(s->member_modifiers[static_cast<size_t>(infected_member)], source, add);
        }
    }
}

// ---- polymorph ----

namespace {

// A combat copy's unique id is its figure's id this far above the squad's.
constexpr int32_t kCombatCopyIdOffset = 100000;

// One more ordinary unit (neither ship nor champion) fits: at most 8 of them and 14 units
// before it joins.
bool HasRoomForOrdinaryUnit(const Army& army) {
    const UnitTypeTable* types = army.Types();
    int32_t ordinary = 0;
    for (int32_t i = 0; i < army.unit_count; ++i) {
        const Unit& u = army.units[static_cast<size_t>(i)];
        if (!u.IsShip(types) && u.GetTypeChampionType(types) < 0) ++ordinary;
    }
    return ordinary <= 8 && army.unit_count <= 14;
}

}  // namespace

namespace {

// The combat-time army of the owner's side, null when the owner takes no side.
Army* SideArmyOf(FixedArmies& home, int32_t owner) {
    Army* side = nullptr;
    for (int32_t id : {kAttackerArmyId, kDefenderArmyId})
        if (Army* a = home.FixedArmyOfId(id); a && a->owner == owner) side = a;
    return side;
}

// Another figure of the owner stands for the same unit of the side's army.
bool SlotShared(World* world, const Army& army) {
    for (int32_t id = world ? world->NextArmyId(-1) : -1; id >= 0; id = world->NextArmyId(id)) {
        const Army* other = world->FindArmy(id, kFindWriteScope | kFindLookOnly);
        if (other && other != &army && other->owner == army.owner && other->combat_slot == army.combat_slot)
            return true;
    }
    return false;
}

}  // namespace

int SplitPolymorphedFigure(const UnitContext& context, Unit& unit) {
    // The figure that holds this very unit: a squad's figures share its unique id.
    World* world = context.world;
    Army* figure = nullptr;
    for (int32_t id = world ? world->NextArmyId(-1) : -1; id >= 0 && !figure; id = world->NextArmyId(id)) {
        Army* a = world->FindArmy(id, kFindWriteScope | kFindLookOnly);
        for (int32_t i = 0; a && i < a->unit_count && !figure; ++i)
            if (&a->units[static_cast<size_t>(i)] == &unit) figure = a;
    }
    FixedArmies* home = figure ? figure->Home() : nullptr;
    Army* side = home ? SideArmyOf(*home, figure->owner) : nullptr;
    if (!side || figure->combat_slot >= side->unit_count) return 0;
    if (!SlotShared(world, *figure)) return 1;
    if (!HasRoomForOrdinaryUnit(*side)) return 0;
    const int32_t index = side->AddUnit(unit.PlainCopy());
    if (index < 0) return 0;
    figure->combat_slot = static_cast<uint8_t>(index);
    unit.unique_id = WrapAdd(WrapAdd(unit.unique_id, figure->id), kCombatCopyIdOffset);
    unit.flags |= kUnitPolymorphCopy;
    return 1;
}

int CanPolymorphTo(const Army* army, int32_t unit, int32_t new_type, bool combat_view) {
    const Unit* u = army ? army->UnitAt(unit) : nullptr;
    if (!u) return 0;
    const UnitTypeTable* types = army->Types();
    const UnitType* now = u->GetType(types);
    if (!now || new_type == u->type || !types->Get(new_type)) return 0;
    if (now->military_units <= 1) return 1;
    if (!combat_view) return HasRoomForOrdinaryUnit(*army) ? 1 : 0;
    FixedArmies* home = army->Home();
    const Army* side = home ? SideArmyOf(*home, army->owner) : nullptr;
    if (!side || army->combat_slot >= side->unit_count) return 0;
    // Other figures of the same squad still standing make the change a unit of its own.
    return !SlotShared(army->GetWorld(), *army) || HasRoomForOrdinaryUnit(*side) ? 1 : 0;
}

int UnpolymorphUnit(const UnitContext& context, Unit& unit) {
    unit.flags |= kUnitRatingStale;
    unit.cached_level = -1;
    const UnitRegistry::Entry* e = context.registry ? context.registry->Find(unit.unique_id) : nullptr;
    return e ? unit.ChangeType(context, (*e)[UnitRegistry::kType]) : 0;
}

int PermanentPolymorphUnit(const UnitContext& context, Unit& unit, int32_t new_type) {
    if (!unit.ChangeType(context, new_type)) return 0;
    if (UnitRegistry::Entry* e = context.registry ? context.registry->Find(unit.unique_id) : nullptr)
        (*e)[UnitRegistry::kType] = new_type;
    return 1;
}

bool IsUnitPolymorphed(const UnitContext& context, const Unit& unit) {
    const UnitRegistry::Entry* e = context.registry ? context.registry->Find(unit.unique_id) : nullptr;
    if (e) return unit.type != (*e)[UnitRegistry::kType];
    return context.combat_view && (unit.flags & kUnitPolymorphCopy);
}

int32_t OriginalUnitType(const UnitContext& context, const Unit& unit) {
    const UnitRegistry::Entry* e = context.registry ? context.registry->Find(unit.unique_id) : nullptr;
    return e ? (*e)[UnitRegistry::kType] : unit.type;
}

}  // namespace qorse
