#pragma once
// The record of one side's units after a battle, as the result file carries it back to the
// world: plain bytes that the combat fills and the world's sprite files read and write.

#include <array>
#include <cstdint>

namespace qorse {

// For each slot the side's army had before the battle, 15 entries of 12 bytes (int32 unit
// type, int32 the unit's index in the army it ended up in, int32 its result group 0..7);
// entries from the first with a negative index are free.
inline constexpr int kCombatRecordSize = 180;
inline constexpr int kCombatRecordEntries = 15;
using CombatRecord = std::array<uint8_t, kCombatRecordSize>;

}  // namespace qorse
