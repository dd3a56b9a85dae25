#pragma once
// The saved form of the unit history (the armies' registry of every unit made): a count, a
// record size and the records (unique id, unit type, portrait), newest first. The save game
// writes it in its game section and the armies' registry reads and writes its own through it.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/record_io.h"

namespace qorse {

using UnitHistoryEntry = std::array<int32_t, 3>;  // unique id, type, portrait
inline constexpr int32_t kUnitHistoryRecordSize = 12;

// The entries in list order (the newest first).
void WriteUnitHistory(RecordWriter& out, const std::vector<UnitHistoryEntry>* history);
// Records shorter than 12 bytes are read over the one before, so that their missing fields
// repeat it (zeros before the first). The list comes back in the file's order, so that a
// loaded history is the one that was saved. False, *out unchanged, for a record size
// above 12 or below 4 (not even the unique id), a count no game reaches, or a short record.
bool ReadUnitHistory(RecordReader& in, std::vector<UnitHistoryEntry>* out);

}  // namespace qorse
