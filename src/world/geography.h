#pragma once
// Continents and oceans: the connected areas of land and of water movement, numbered on
// first use, that the path finder and the free-location searches compare. This is the least
// of the geography that they need; the regions, their borders and owners and the saved
// record come with the geography of the world's regions, which replaces it.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/record_io.h"

namespace qorse {

class Map;

class Geography {
public:
    // Numbers continents and oceans when they are not current for the map (never computed,
    // reset since, or computed for another grid), and returns with the geography's lock held:
    // the ids read under it are those of one numbering. The lock is re-entrant.
    std::unique_lock<std::recursive_mutex> Ready(const Map& map);
    // Continents and oceans are computed again on next use.
    void Reset();

    // Read under the lock that `Ready` returned. 0 (no id) for a location outside the cells.
    int32_t ContinentAt(int32_t location) const {
        return InCells(location) ? continents_[static_cast<size_t>(location)] : 0;
    }
    int32_t OceanAt(int32_t location) const {
        return InCells(location) ? oceans_[static_cast<size_t>(location)] : 0;
    }
    // False when either location lies outside the cells.
    bool SameContinent(int32_t a, int32_t b) const {
        return InCells(a) && InCells(b) && ContinentAt(a) == ContinentAt(b);
    }
    bool SameOcean(int32_t a, int32_t b) const {
        return InCells(a) && InCells(b) && OceanAt(a) == OceanAt(b);
    }
    int32_t CellCount() const { return static_cast<int32_t>(continents_.size()); }

    // The saved game's region section. Until regions exist it holds nothing.
    int Save(RecordWriter& out) const;
    int Load(RecordReader& in);

private:
    bool InCells(int32_t location) const {
        return location >= 0 && static_cast<size_t>(location) < continents_.size();
    }
    void FindGeography(const Map& map);
    // Gives every location reachable from `start` through unnumbered locations the id, by
    // the map's steps for the movement class; the ids depend only on which set each
    // location falls in, not on the order of the walk.
    void Fill(const Map& map, std::vector<int32_t>& ids, int32_t start, int32_t id, uint32_t movement_class);

    std::recursive_mutex lock_;
    // Ids count on without wrapping: every land location is an ocean of its own (and every
    // pure water location a continent), so a large map has more than the 0x7fff that a
    // 16-bit id holds, and a reused id would join a sea to a land cell.
    std::vector<int32_t> continents_;
    std::vector<int32_t> oceans_;
    std::vector<int32_t> work_;
    bool computed_ = false;
    uint32_t map_generation_ = 0;  // of the grid the ids were computed for
};

}  // namespace qorse
