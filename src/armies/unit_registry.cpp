/*
 * Keeps a list of unit records searched by unique id, and separately recounts the units that
 * armies hold. Registering looks the id up first, so a repeat updates the entry where it stands
 * instead of moving it to the front. The recount does not use the registry; it walks the world's
 * armies and writes into the type table.
 */
#include "armies/unit_registry.h"

#include "armies/army.h"
#include "armies/unit.h"
#include "world/world.h"

namespace qorse {

void UnitRegistry::Register(int32_t unique_id, int32_t type, int32_t portrait) {
    if (Entry* e = Find(unique_id)) {
        (*e)[kType] = type;
        (*e)[kPortrait] = portrait;
        return;
    }
    // Inserting can move the entries, so a pointer from an earlier Find must not be used
    // afterwards.
    entries_.insert(entries_.begin(), Entry{unique_id, type, portrait});
}

int UnitRegistry::Register(const Unit& unit) {
    const UnitExtension* champion = unit.ChampionRecord();
    Register(unit.unique_id, unit.type, champion ? champion->portrait : -1);
    return 1;
}

UnitRegistry::Entry* UnitRegistry::Find(int32_t unique_id) {
    for (Entry& e : entries_)
        if (e[kUniqueId] == unique_id) return &e;
    return nullptr;
}

int UnitRegistry::Remove(int32_t unique_id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)[kUniqueId] != unique_id) continue;
        entries_.erase(it);
        return 1;
    }
    return 0;
}

int UnitRegistry::Save(RecordWriter& out) const {
    WriteUnitHistory(out, &entries_);
    return 1;
}

int UnitRegistry::Load(RecordReader& in) {
    Clear();
    return ReadUnitHistory(in, &entries_) ? 1 : 0;
}

void CountUnitTypes(World* world, UnitTypeTable& types) {
    // Zeroing comes before the world check, so without a world every count ends at 0.
    for (int32_t i = 0; i < types.count(); ++i) types.Get(i)->player_counts.fill(0);
    if (!world) return;
    for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) {
        const Army* army = world->FindArmy(id, kFindWriteScope | kFindLookOnly);
        if (!army || army->owner < 0 || army->owner >= 16) continue;
        for (int32_t i = 0; i < army->unit_count; ++i)
            if (UnitType* t = types.Get(army->units[static_cast<size_t>(i)].type))
                ++t->player_counts[static_cast<size_t>(army->owner)];
    }
}

}  // namespace qorse
