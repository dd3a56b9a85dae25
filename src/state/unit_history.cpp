#include "state/unit_history.h"

namespace qorse {

namespace {

// Far above the units a game makes; a damaged count cannot ask for more.
constexpr uint32_t kMaxUnitHistory = 1u << 18;
// A record holds at least its unique id.
constexpr int32_t kShortestUnitHistoryRecord = 4;

}  // namespace

void WriteUnitHistory(RecordWriter& out, const std::vector<UnitHistoryEntry>* history) {
    const size_t n = history ? history->size() : 0;
    out.WriteI32(static_cast<int32_t>(n));
    out.WriteI32(kUnitHistoryRecordSize);
    for (size_t i = 0; i < n; ++i)
        for (int32_t w : (*history)[i]) out.WriteI32(w);
}

bool ReadUnitHistory(RecordReader& in, std::vector<UnitHistoryEntry>* out) {
    uint32_t count = 0;
    int32_t size = 0;
    if (!in.ReadU32(&count) || !in.ReadI32(&size)) return false;
    if (size > kUnitHistoryRecordSize || count > kMaxUnitHistory ||
        (count > 0 && size < kShortestUnitHistoryRecord) || !in.Holds(count, static_cast<uint64_t>(size)))
        return false;
    std::vector<UnitHistoryEntry> read(count);
    std::array<uint8_t, kUnitHistoryRecordSize> scratch{};
    for (uint32_t i = 0; i < count; ++i) {
        in.ReadBytes(scratch.data(), static_cast<size_t>(size));
        RecordReader fields(scratch);
        for (int32_t& w : read[i]) fields.ReadI32(&w);
    }
    if (in.failed()) return false;
    *out = std::move(read);
    return true;
}

}  // namespace qorse
