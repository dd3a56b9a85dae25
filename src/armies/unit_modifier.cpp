/*
 * Stores a unit's modifiers in a singly linked list of heap nodes and converts one modifier to and
 * from its saved record. The merging push allocates only when the list has no node of the same
 * kind, and the sums are worked out by walking the list. Creation and deletion adjust the same
 * live byte counter, so nodes must be made and freed through this pair.
 */
#include "armies/unit_modifier.h"

#include <new>

#include "graphics/armies_live_bytes.h"

namespace qorse {

// Load reads the fields in this same order. Priority goes last, though declared third, because
// files before 81 end without it; the link is not saved.
void UnitModifier::Save(RecordWriter& out) const {
    out.WriteI32(data_id);
    out.WriteI32(amount);
    out.WriteI32(source_id);
    out.WriteU32(flags);
    out.WriteI32(effect_id);
    out.WriteI32(effect_parameter);
    out.WriteI32(priority);
}

bool UnitModifier::Load(RecordReader& in, int32_t version) {
    // Reading into a local leaves this node unchanged when a read fails midway.
    UnitModifier m;
    if (!in.ReadI32(&m.data_id) || !in.ReadI32(&m.amount) || !in.ReadI32(&m.source_id) || !in.ReadU32(&m.flags))
        return false;
    // Files before 67 have no effect fields: no effect keeps old saves free of stray auras.
    if (version >= 67 && (!in.ReadI32(&m.effect_id) || !in.ReadI32(&m.effect_parameter))) return false;
    if (version >= 81 && !in.ReadI32(&m.priority)) return false;
    // The assignment below copies the link too, so without this the rest of the list would be
    // lost.
    m.next = next;
    *this = m;
    return true;
}

UnitModifier* NewUnitModifier(const UnitModifier& from) {
    auto* node = new (std::nothrow) UnitModifier(from);
    if (!node) return nullptr;
    node->next = nullptr;
    live_bytes::unit_modifier += kUnitModifierRecordSize;
    return node;
}

void DeleteUnitModifier(UnitModifier* node) {
    if (!node) return;
    live_bytes::unit_modifier -= kUnitModifierRecordSize;
    delete node;
}

void DeleteUnitModifierList(UnitModifier* first) {
    while (first) {
        UnitModifier* next = first->next;
        DeleteUnitModifier(first);
        first = next;
    }
}

int32_t CountUnitModifiers(const UnitModifier* first) {
    int32_t n = 0;
    for (; first; first = first->next) ++n;
    return n;
}

bool MergeOrPushModifier(UnitModifier** list, const UnitModifier& modifier) {
    for (UnitModifier* m = *list; m; m = m->next) {
        if (!m->SameKindAs(modifier)) continue;
        // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus 1
        // gives -2147483648.
        m->amount = static_cast<int32_t>(static_cast<uint32_t>(m->amount) + static_cast<uint32_t>(modifier.amount));
        m->effect_parameter = modifier.effect_parameter;
        return true;
    }
    UnitModifier* node = NewUnitModifier(modifier);
    if (!node) return false;
    node->next = *list;
    *list = node;
    return true;
}

int32_t SumModifiers(const UnitModifier* first, int32_t data_id) {
    uint32_t sum = 0;
    for (; first; first = first->next)
        if (first->data_id == data_id) sum += static_cast<uint32_t>(first->amount);
    return static_cast<int32_t>(sum);
}

}  // namespace qorse
