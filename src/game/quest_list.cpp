#include "game/quest_list.h"

#include <algorithm>

#include "script/object.h"

#include "platform/record_io.h"

namespace qorse {

namespace {

// Far above any list a script makes, and small enough that a damaged capacity cannot ask for
// a huge allocation.
constexpr uint32_t kMaxQuestCapacity = 1u << 16;
constexpr size_t kSavedEntrySize = 8;

}  // namespace

void QuestList::Save(RecordWriter& out) const {
    // The block holds the first capacity / 2 entries: a longer list is saved under a capacity
    // that holds all of it, so that no quest is lost and a shorter list keeps its old form.
    const int32_t n = std::max(capacity(), 2 * count);
    out.WriteI32(n);
    out.WriteI32(count);
    // The block is n x 4 bytes from the start of the array: n / 2 entries of 8 bytes, and
    // for an odd n the number of one more entry.
    const size_t block = static_cast<size_t>(n) * 4;
    for (size_t at = 0, i = 0; at < block; at += kSavedEntrySize, ++i) {
        out.WriteI32(entries[i].number);
        if (at + 4 == block) break;
        out.WriteU8(static_cast<uint8_t>(entries[i].state));
        out.WriteU8(0);
        out.WriteU8(0);
        out.WriteU8(0);
    }
}

bool QuestList::Load(RecordReader& in) {
    RecordReader check = in;
    uint32_t stored = 0;
    int32_t stored_count = 0;
    if (!check.ReadCount(kMaxQuestCapacity, 4, &stored)) return false;
    // ReadCount has seen the capacity x 4 bytes after the count, which the count word itself
    // takes 4 of: check the whole block again behind it.
    if (!check.ReadI32(&stored_count) || !check.Holds(stored, 4)) return false;
    if (stored_count < 0 || static_cast<uint32_t>(stored_count) > stored) return false;

    std::vector<QuestEntry> next = stored == entries.size() ? entries : std::vector<QuestEntry>(stored);
    const size_t block = static_cast<size_t>(stored) * 4;
    for (size_t at = 0, i = 0; at < block; at += kSavedEntrySize, ++i) {
        check.ReadI32(&next[i].number);
        if (at + 4 == block) break;
        uint8_t state = 0;
        check.ReadU8(&state);
        check.Skip(3);  // padding
        next[i].state = static_cast<int8_t>(state);
    }
    if (check.failed()) return false;
    in = check;
    entries = std::move(next);
    count = stored_count;
    return true;
}

bool QuestDefinitionTable::Valid(int32_t quest) const {
    return quest >= 0 && quest < count && static_cast<size_t>(quest) < entries.size() &&
           !entries[static_cast<size_t>(quest)].is_null();
}

}  // namespace qorse
