/*
 * Keeps on/off scenario properties in one word the caller holds, property n in bit n.
 */
#include "state/scenario_properties.h"

namespace qorse {

namespace {

bool ValidProperty(int32_t index) { return index >= 0 && index < kScenarioPropertyCount; }

}  // namespace

void ResetScenarioProperties(int32_t* bits) { *bits = kDefaultScenarioProperties; }

int SetScenarioProperty(int32_t* bits, int32_t index, int32_t flag) {
    if (!ValidProperty(index)) return 0;
    // Index 3 gives mask 8, so the other properties keep their values.
    const int32_t bit = int32_t{1} << index;
    *bits = flag ? (*bits | bit) : (*bits & ~bit);
    return 1;
}

int GetScenarioProperty(int32_t bits, int32_t index, int32_t* out) {
    if (!ValidProperty(index)) return 0;
    *out = (bits >> index) & 1;
    return 1;
}

// A bad index reads as 0 here, the same as a clear bit.
int TestScenarioProperty(int32_t bits, int32_t index) { return ValidProperty(index) ? (bits >> index) & 1 : 0; }

}  // namespace qorse
