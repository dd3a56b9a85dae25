// Effective values: the one place where a unit attribute is computed from its type (or the
// unit's own value), its own modifiers and the mean of its squad members' modifiers; the
// unit's own values by data id; and removing, walking and ranking the modifiers.

#include <cstdlib>
#include <vector>

#include "armies/unit.h"
#include "armies/polymorph.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

// Unit data ids.
constexpr int32_t kUnitTypeId = 150;
// GetData answers this id by computing a percentage, and SetData has no case for it, so health
// changes go through the hit points.
constexpr int32_t kUnitHealth = 151;
constexpr int32_t kUnitHitPoints = 152;
constexpr int32_t kUnitMps = 153;
constexpr int32_t kUnitChampionType = 155;
// The one unit id that exists only in 24.8 form: GetData has no case for it, so EffectiveValue
// fails on it and callers must turn to EffectiveFixedValue.
constexpr int32_t kUnitExperience = 156;
constexpr int32_t kUnitChampionPortrait = 157;
constexpr int32_t kUnitUniqueId = 158;
constexpr int32_t kUnitWizardMana = 159;
constexpr int32_t kUnitFlags = 160;

// An own modifier with this flag stays out of the ranking in GetDisplayEffects and can show its
// aura beside a palette effect.
constexpr uint32_t kCoexistAura = 0x2000000;
constexpr uint32_t kPaletteEffect = 0x1000000;

// The sum of the amounts for the id on every member list, divided by the member count
// (truncating toward zero); `scale` 256 counts each amount in 24.8.
int32_t SquadShare(const Unit& unit, int32_t data_id, int64_t scale) {
    const SquadExtension* squad = unit.Squad();
    if (!squad || squad->member_count <= 0) return 0;
    // The walk stops at the array size even if the stored count is larger.
    const int32_t n = std::min(squad->member_count, int32_t{kSquadMembers});
    // For three members with amounts 5, 0 and -1 the total is 4: at scale 1 the share is 4 / 3 =
    // 1, at scale 256 it is 1024 / 3 = 341, about 1.33.
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i)
        for (const UnitModifier* m = squad->member_modifiers[static_cast<size_t>(i)]; m; m = m->next)
            if (m->data_id == data_id) total += int64_t{m->amount} * scale;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(total / squad->member_count)));
}

// The unit's own modifiers count in full, not averaged like the members'. The sum runs in unsigned
// arithmetic so that an overflow wraps instead of being undefined.
int32_t OwnSum(const Unit& unit, int32_t data_id, uint32_t scale) {
    uint32_t sum = 0;
    for (const UnitModifier* m = unit.modifiers; m; m = m->next)
        if (m->data_id == data_id) sum += static_cast<uint32_t>(m->amount) * scale;
    return static_cast<int32_t>(sum);
}

// Each function below that changes the unit calls this first, even if it then refuses the change,
// so a level or rating computed earlier is not reused.
void MarkChanged(Unit& unit) {
    unit.flags |= kUnitRatingStale;
    unit.cached_level = -1;
}

// Unlinks every node of the list that the mask and source select; the number removed.
int32_t RemoveFromList(UnitModifier** list, uint32_t mask, int32_t source_id) {
    int32_t removed = 0;
    // `link` points at the pointer that leads to the current node, so the head and inner nodes are
    // unlinked alike. After a removal it stays put, because *link is already the following node.
    for (UnitModifier** link = list; *link;) {
        UnitModifier* m = *link;
        const bool source_matches = source_id < 0 || source_id == m->source_id;
        // A mask of all ones takes every node whatever its source, also those with no flag set,
        // which the bit test would pass over. A negative source matches any source.
        if (mask == 0xffffffffu || (source_matches && (mask & m->flags) != 0)) {
            *link = m->next;
            DeleteUnitModifier(m);
            ++removed;
        } else {
            link = &m->next;
        }
    }
    return removed;
}

}  // namespace

// Returns 0 and leaves `value` alone when the type or the id is unknown. Example: base 10, own
// modifiers +3 and -1, and three members whose amounts add up to 6 give 10 + 2 + 2 = 14.
int EffectiveValue(const Unit& unit, const UnitTypeTable* types, int32_t data_id, int32_t* value) {
    const UnitType* t = unit.GetType(types);
    // "EffectiveValue of unit -  no type defined" would go to the App's log, which writes
    // nothing.
    if (!t) return 0;
    int32_t base = 0;
    // Ids below the limit are read from the type record, the rest from the unit itself.
    if (data_id < kUnitTypeDataIds) {
        if (!t->IntValue(data_id, &base)) return 0;
    } else if (!unit.GetData(types, data_id, &base)) {
        return 0;
    }
    *value = WrapAdd(WrapAdd(base, OwnSum(unit, data_id, 1)), SquadShare(unit, data_id, 1));
    return 1;
}

// The 24.8 counterpart: modifier amounts are whole numbers, so they are scaled by 256 before they
// join the base. A base of 2.5 (640) with an own modifier of +1 gives 640 + 256 = 896, which is
// 3.5.
int EffectiveFixedValue(const Unit& unit, const UnitTypeTable* types, int32_t data_id, int32_t* value) {
    const UnitType* t = unit.GetType(types);
    if (!t) return 0;
    int32_t base = 0;
    if (data_id < kUnitTypeDataIds) {
        if (!t->FixedValue(data_id, &base)) return 0;
    } else if (data_id != kUnitExperience || !unit.GetFixedData(data_id, &base)) {
        return 0;
    }
    *value = WrapAdd(WrapAdd(base, OwnSum(unit, data_id, 256)), SquadShare(unit, data_id, 256));
    return 1;
}

int32_t EffectiveValueOr(const Unit& unit, const UnitTypeTable* types, int32_t data_id, int32_t fallback) {
    int32_t v;
    return EffectiveValue(unit, types, data_id, &v) ? v : fallback;
}

int Unit::GetData(const UnitTypeTable* types, int32_t data_id, int32_t* value) const {
    switch (data_id) {
    case kUnitTypeId: *value = type; return 1;
    case kUnitHealth: {
        *value = ComputeHealthPercent(types);
        return 1;
    }
    case kUnitHitPoints: *value = hit_points; return 1;
    case kUnitMps: *value = movement_points; return 1;
    case kUnitChampionType: *value = GetChampionType(types); return 1;
    // Reading the portrait of a unit without a champion record succeeds with -1, while SetData
    // refuses to write one.
    case kUnitChampionPortrait: *value = HasChampionRecord() ? extension->portrait : -1; return 1;
    case kUnitUniqueId: *value = unique_id; return 1;
    case kUnitWizardMana:
        // The kind must be checked before the cast, since `extension` may equally be a squad or
        // another champion.
        if (!extension || extension->kind != kExtensionWizard) return 0;
        *value = static_cast<const WizardExtension*>(extension)->mana;
        return 1;
    case kUnitFlags: *value = static_cast<int32_t>(flags); return 1;
    default: return 0;
    }
}

int Unit::GetFixedData(int32_t data_id, int32_t* value) const {
    if (data_id != kUnitExperience) return 0;
    *value = experience;
    return 1;
}

int Unit::SetData(const UnitContext& context, int32_t data_id, int32_t value) {
    MarkChanged(*this);
    switch (data_id) {
    case kUnitTypeId: return ChangeType(context, value);
    case kUnitHitPoints:
        hit_points = value;
        // The figures' old points are cleared before Heal gets the new value, so the old
        // distribution does not carry over. In a combat view the member figures are left as they
        // are.
        if (SquadExtension* squad = Squad(); squad && !context.combat_view) {
            for (int32_t& hp : squad->member_hit_points) hp = 0;
            Heal(context.types, value);
        }
        return 1;
    case kUnitMps: movement_points = value; return 1;
    case kUnitChampionPortrait: {
        UnitExtension* c = ChampionRecord();
        if (!c) return 0;
        c->portrait = value;
        // The registry entry takes the portrait only while it has none, so a later change of
        // portrait does not replace the one recorded there.
        if (context.registry)
            if (UnitRegistry::Entry* e = context.registry->Find(unique_id); e && (*e)[UnitRegistry::kPortrait] < 0)
                (*e)[UnitRegistry::kPortrait] = value;
        return 1;
    }
    case kUnitWizardMana:
        if (!extension || extension->kind != kExtensionWizard) return 0;
        static_cast<WizardExtension*>(extension)->mana = value;
        return 1;
    case kUnitFlags: flags = static_cast<uint32_t>(value); return 1;
    default: return 0;
    }
}

int Unit::SetFixedData(const UnitContext&, int32_t data_id, int32_t value) {
    MarkChanged(*this);
    if (data_id != kUnitExperience) return 0;
    experience = value;
    return 1;
}

// Swaps the type and, where the new type calls for another kind of extension, the extension too.
// Returns 0 with the old type in place when either type is unknown or a figure cannot be split
// off.
int Unit::ChangeType(const UnitContext& context, int32_t new_type) {
    MarkChanged(*this);
    if (new_type == type) return 1;
    const UnitType* old_type = GetType(context.types);
    const UnitType* to = context.types ? context.types->Get(new_type) : nullptr;
    if (!old_type || !to) return 0;
    const int32_t old_type_index = type;
    // The new type is set before SplitPolymorphedFigure runs on the unit, so a failed split has to
    // put the old index back.
    type = new_type;
    if (old_type->special_unit_type == to->special_unit_type && old_type->military_units == to->military_units)
        return 1;
    if (old_type->military_units >= 2 && context.combat_view && !SplitPolymorphedFigure(context, *this)) {
        type = old_type_index;
        return 0;
    }
    if (!extension) return 1;
    // Read now because the old extension is deleted below. A new champion record takes over both
    // values.
    const int32_t portrait = extension->portrait;
    const uint32_t champion_flags = extension->flags;
    if (to->special_unit_type >= 0) {
        // The type's special unit number serves directly as the extension kind. The new record is
        // made before the old one is deleted, so a failed creation leaves the unit with the
        // extension it had.
        std::unique_ptr<UnitExtension> e = CreateUnitExtension(to->special_unit_type);
        if (!e) return 1;
        e->portrait = portrait;
        e->flags = champion_flags;
        delete extension;
        extension = e.release();
    } else if (to->military_units > 1 && !context.combat_view) {
        std::unique_ptr<UnitExtension> e = CreateUnitExtension(kExtensionSquad);
        if (!e) return 1;
        auto& squad = static_cast<SquadExtension&>(*e);
        // The new squad starts as a single figure holding all the hit points: a unit with 9
        // becomes one member with 9 and five empty places.
        squad.member_count = 1;
        squad.member_hit_points[0] = hit_points;
        delete extension;
        extension = e.release();
    }
    return 1;
}

int32_t Unit::RemoveModifiers(uint32_t flag_mask, int32_t source_id) {
    MarkChanged(*this);
    int32_t removed = RemoveFromList(&modifiers, flag_mask, source_id);
    if (SquadExtension* squad = Squad())
        for (UnitModifier*& list : squad->member_modifiers) removed += RemoveFromList(&list, flag_mask, source_id);
    return removed;
}

// Pushes seven integers per modifier, priority last and so on top of the stack, then runs the
// procedure. Returns 1 if the procedure ended the loop, 0 otherwise.
int Unit::EnumerateModifiers(Interpreter& in, ScriptObject procedure) {
    // The procedure may add, remove or merge modifiers (or free this unit's lists): the walk
    // keeps the values of every node as they were, and goes on only while the node it is
    // at is still on the unit's lists.
    std::vector<UnitModifier> nodes;
    // These pointers are only compared, never followed, as the nodes behind them may have been
    // freed by the procedure.
    std::vector<const UnitModifier*> addresses;
    auto take = [&](const UnitModifier* list) {
        for (const UnitModifier* m = list; m; m = m->next) {
            nodes.push_back(*m);
            addresses.push_back(m);
        }
    };
    auto still_held = [this](const UnitModifier* node) {
        for (const UnitModifier* m = modifiers; m; m = m->next)
            if (m == node) return true;
        if (const SquadExtension* squad = Squad())
            for (const UnitModifier* list : squad->member_modifiers)
                for (const UnitModifier* m = list; m; m = m->next)
                    if (m == node) return true;
        return false;
    };
    take(modifiers);
    if (const SquadExtension* squad = Squad())
        for (const UnitModifier* list : squad->member_modifiers) take(list);
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Nothing has run before the first node, so it needs no check. A node that has gone ends
        // the whole walk rather than being skipped: if the first call deletes the second of three
        // nodes, there is no further call.
        if (i > 0 && !still_held(addresses[i])) break;
        const UnitModifier& m = nodes[i];
        for (int32_t v : {m.data_id, m.amount, m.source_id, static_cast<int32_t>(m.flags), m.effect_id,
                          m.effect_parameter, m.priority})
            in.PushInt(v);
        in.Execute(procedure);
        if (in.LoopShouldEnd()) return 1;
    }
    return 0;
}

void Unit::GetDisplayEffects(int32_t* aura, int32_t* aura_parameter, int32_t* palette,
                             int32_t* palette_parameter) const {
    const UnitModifier* winner = nullptr;
    const UnitModifier* coexisting = nullptr;
    int64_t best = 0;
    auto consider = [&](const UnitModifier& m) {
        // Priority outweighs amount in steps of 256: an amount of -20 at priority 1 ranks 276,
        // above an amount of 200 at priority 0. The value is 64-bit so that the absolute value of
        // the lowest int32 fits.
        int64_t rank = std::llabs(int64_t{m.amount}) + 256 * int64_t{m.priority};
        if (m.flags & kPaletteEffect) rank += 256000;
        // On a tie the earlier modifier stays. The null test lets the first candidate in even when
        // a negative priority puts its rank below zero.
        if (!winner || rank > best) {
            winner = &m;
            best = rank;
        }
    };
    for (const UnitModifier* m = modifiers; m; m = m->next) {
        if (m->effect_id < 0) continue;
        if (m->flags & kCoexistAura)
            coexisting = m;
        else
            consider(*m);
    }
    // On the member lists the coexist flag is not looked at; these modifiers all compete in the
    // ranking.
    if (const SquadExtension* squad = Squad())
        for (const UnitModifier* list : squad->member_modifiers)
            for (const UnitModifier* m = list; m; m = m->next)
                if (m->effect_id >= 0) consider(*m);
    *aura = -1;
    *aura_parameter = 0;
    *palette = -1;
    *palette_parameter = 0;
    // The winner's flag decides which pair of outputs it fills. A coexisting aura is reported only
    // beside a winning palette effect.
    if (winner && (winner->flags & kPaletteEffect)) {
        *palette = winner->effect_id;
        *palette_parameter = winner->effect_parameter;
        if (coexisting) {
            *aura = coexisting->effect_id;
            *aura_parameter = coexisting->effect_parameter;
        }
    } else if (winner) {
        *aura = winner->effect_id;
        *aura_parameter = winner->effect_parameter;
    }
}

}  // namespace qorse
