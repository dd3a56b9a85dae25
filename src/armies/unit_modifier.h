#pragma once
// A unit modifier: an amount added to one attribute of a unit (a unit-type data id 0..149 or
// a unit data id 150..160), with where it came from and the effect it shows. A unit keeps a
// singly linked list of them; a squad keeps one more list per member figure. Nodes are plain
// allocations counted under "UnitModifier"; each belongs to exactly one list.

#include <cstdint>

#include "platform/record_io.h"

namespace qorse {

inline constexpr int32_t kUnitModifierRecordSize = 32;      // what the memory statistics count
inline constexpr int32_t kUnitModifierSavedSize = 28;       // what a save holds of one

struct UnitModifier {
    int32_t data_id = 0;
    int32_t amount = 0;
    int32_t priority = 0;
    int32_t source_id = 0;
    uint32_t flags = 0;
    int32_t effect_id = -1;
    int32_t effect_parameter = 0;
    UnitModifier* next = nullptr;

    // The saved record (28 bytes). Fields a file of `version` lacks keep their defaults: no
    // effect before 67, priority 0 before 81.
    void Save(RecordWriter& out) const;
    bool Load(RecordReader& in, int32_t version);
    // Two modifiers of one kind: the second adds its amount to the first.
    bool SameKindAs(const UnitModifier& other) const {
        return data_id == other.data_id && source_id == other.source_id && flags == other.flags &&
               effect_id == other.effect_id && priority == other.priority;
    }
};

// A node with the fields of `from` and no successor; null when no memory is left.
UnitModifier* NewUnitModifier(const UnitModifier& from);
void DeleteUnitModifier(UnitModifier* node);
// Frees every node of a list.
void DeleteUnitModifierList(UnitModifier* first);
int32_t CountUnitModifiers(const UnitModifier* first);
// Merges the modifier into the first node of its kind on the list (amount added, effect
// parameter taken over), or pushes a copy onto the head; false when no node could be had.
bool MergeOrPushModifier(UnitModifier** list, const UnitModifier& modifier);
// Sum of the amounts of the list's nodes for the data id.
int32_t SumModifiers(const UnitModifier* first, int32_t data_id);

}  // namespace qorse
