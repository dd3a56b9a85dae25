#pragma once
// The formation table of the followers: for an army of n units (1..15) the n slots from
// index n(n - 1) / 2, position 0 for the drawn unit at the army's own point and the others
// in unit order. A slot is an angle (radians) and a distance (map pixels); (0, 0) until a
// script sets the formation.

#include <array>
#include <cstdint>

namespace qorse {

struct FormationSlot {
    float angle = 0;
    float distance = 0;
};

class FormationTable {
public:
    static constexpr int32_t kSlots = 120;
    // The position is not checked against n: a position at or beyond n reads a slot of a
    // larger formation, as long as it lies in the table.
    FormationSlot* GetSlot(int32_t n, int32_t position) {
        if (n < 1 || n > 15 || position < 0 || position > 14) return nullptr;
        const int32_t index = position + n * (n - 1) / 2;
        return index < kSlots ? &slots_[static_cast<size_t>(index)] : nullptr;
    }

private:
    std::array<FormationSlot, kSlots> slots_{};
};

}  // namespace qorse
