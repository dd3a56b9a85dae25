// The operators that build the aura-type table: its size, and each type's hotspot, sound and
// four layers.

#include "armies/aura_type_operators.h"

#include "app/app.h"
#include "armies/army_kinds.h"
#include "armies/aura_types.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

AuraTypeTable* TableOf(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    return armies ? &armies->aura_types : nullptr;
}

// n ->
void op_maxauratypes(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    AuraTypeTable* table = TableOf(in);
    // A size of none keeps the old table; a size that cannot be had leaves none.
    if (!table || n <= 0 || !FitsMemoryBound(in, n, sizeof(AuraType)) || !table->Allocate(n))
        in.RaiseError("maxauratypes failed");
}

// hotspot sound layer0 layer1 layer2 layer3 -> index
void op_addauratype(Interpreter& in) {
    if (in.Count() < 4) {
        in.RaiseCode(kErrStackUnderflow);
        return;
    }
    AuraType record;
    for (size_t i = kAuraTypeLayers; i-- > 0;) record.layers[i] = in.Pop();
    if (!PopInts(in, record.hotspot, record.sound)) return;
    AuraTypeTable* table = TableOf(in);
    const int32_t index = table ? table->Add(record) : -1;
    in.PushInt(index);
    if (index < 0) in.RaiseError("addauratype failed");
}

constexpr OperatorEntry kAuraTypeOperators[] = {
    {"maxauratypes", op_maxauratypes},
    {"addauratype", op_addauratype},
};

}  // namespace

std::span<const OperatorEntry> AuraTypeOperators() { return kAuraTypeOperators; }

}  // namespace qorse
