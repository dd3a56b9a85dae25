#pragma once
// Every unit made in this game, by unique id: the type it was made as (or made permanent by
// polymorph) and its champion's portrait. An entry outlives its unit, so that polymorph can
// be undone after a save and a load. Newest first; the entries are kept in the saved unit
// history's form, which the save game reads and writes through the armies' part.

#include <array>
#include <cstdint>
#include <vector>

#include "state/unit_history.h"
#include "platform/record_io.h"

namespace qorse {

class World;
class UnitTypeTable;
struct Unit;

class UnitRegistry {
public:
    using Entry = UnitHistoryEntry;  // unique id, type, portrait
    static constexpr size_t kUniqueId = 0, kType = 1, kPortrait = 2;

    // A new entry in front; an entry already there for the id takes the type and portrait.
    void Register(int32_t unique_id, int32_t type, int32_t portrait);
    // The unit's unique id, its current type and its champion record's portrait (-1 without
    // one). 1.
    int Register(const Unit& unit);
    // The first entry of the id; null when none.
    Entry* Find(int32_t unique_id);
    // Unlinks the first entry of the id; 0 when there is none.
    int Remove(int32_t unique_id);
    void Clear() { entries_.clear(); }

    // The saved record (count, record size 12, the records newest first). A load empties
    // the registry first, and takes the file's records only when the whole record is sound:
    // 0, and the registry left empty, otherwise (a game whose save lost part of its history
    // cannot tell which polymorphs its units carry anyway).
    int Save(RecordWriter& out) const;
    int Load(RecordReader& in);

    const std::vector<Entry>& entries() const { return entries_; }
    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    // The history as the save game keeps it.
    std::vector<Entry>* history() { return &entries_; }

private:
    std::vector<Entry> entries_;
};

// Counts the units of every type per player afresh: every army the game holds (on the map
// and inside cities, buildings and terrain sprites) adds 1 to [unit's type][army's owner];
// units without a type in the table and armies without an owner 0..15 count nowhere.
void CountUnitTypes(World* world, UnitTypeTable& types);

}  // namespace qorse
