#pragma once
// Every unit made, by unique id: the type it was made as and the champion's portrait. An
// entry outlives its unit. Newest first, as the saved game's unit history lists them; the
// entries are kept in that history's form (unique id, type, portrait), which the save game
// reads and writes through the armies' part.

#include <array>
#include <cstdint>
#include <vector>

namespace qorse {

class UnitRegistry {
public:
    using Entry = std::array<int32_t, 3>;  // unique id, type, portrait
    static constexpr size_t kUniqueId = 0, kType = 1, kPortrait = 2;

    // A new entry in front; an entry already there for the id takes the type and portrait.
    void Register(int32_t unique_id, int32_t type, int32_t portrait) {
        if (Entry* e = Find(unique_id)) {
            (*e)[kType] = type;
            (*e)[kPortrait] = portrait;
            return;
        }
        entries_.insert(entries_.begin(), Entry{unique_id, type, portrait});
    }
    Entry* Find(int32_t unique_id) {
        for (Entry& e : entries_)
            if (e[kUniqueId] == unique_id) return &e;
        return nullptr;
    }
    void Clear() { entries_.clear(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // The history as the save game keeps it.
    std::vector<Entry>* history() { return &entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace qorse
