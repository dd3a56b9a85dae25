#pragma once
// The game's list of the quests it has met and their states, in the order they were added,
// and the table of the quests' definitions (script strings by quest number), which lives
// across new games. The saved form holds the first half of the entries (the block is four
// bytes per entry of capacity, each entry eight): the entries beyond it keep their values on a
// load, and a list longer than half its capacity is saved under a capacity twice its length.

#include <cstdint>
#include <vector>

namespace qorse {

class RecordReader;
struct ScriptObject;
class RecordWriter;

inline constexpr int32_t kQuestListCapacity = 150;

struct QuestEntry {
    int32_t number = -1;  // -1: a free entry
    int8_t state = 0;
    bool operator==(const QuestEntry&) const = default;
};

class QuestList {
public:
    QuestList() : entries(kQuestListCapacity) {}

    void Save(RecordWriter& out) const;
    // Checked before the list changes: a capacity beyond the limit or beyond the bytes left,
    // a count outside 0..capacity or a block cut short gives false and the list as it was.
    bool Load(RecordReader& in);

    int32_t capacity() const { return static_cast<int32_t>(entries.size()); }
    int32_t count = 0;
    std::vector<QuestEntry> entries;
};

// Quest numbers are indexes 0..count-1 of entries that hold a string.
struct QuestDefinitionTable {
    int32_t count = 0;
    std::vector<ScriptObject> entries;  // capacity entries, null when empty
    bool Valid(int32_t quest) const;
};

}  // namespace qorse
