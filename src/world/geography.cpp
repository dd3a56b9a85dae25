#include "world/geography.h"

#include "world/map.h"

namespace qorse {

std::unique_lock<std::recursive_mutex> Geography::Ready(const Map& map) {
    std::unique_lock lock(lock_);
    if (!computed_ || map_generation_ != map.Generation() || CellCount() != map.LocationCount())
        FindGeography(map);
    return lock;
}

void Geography::Reset() {
    std::lock_guard lock(lock_);
    computed_ = false;
}

void Geography::Fill(const Map& map, std::vector<int32_t>& ids, int32_t start, int32_t id,
                     uint32_t movement_class) {
    work_.clear();
    ids[static_cast<size_t>(start)] = id;
    work_.push_back(start);
    while (!work_.empty()) {
        const int32_t at = work_.back();
        work_.pop_back();
        for (int d = 0; d < 8; ++d) {
            const int32_t n = map.StepIfPassable(at, d, movement_class);
            if (n == at || ids[static_cast<size_t>(n)] != 0) continue;
            ids[static_cast<size_t>(n)] = id;
            work_.push_back(n);
        }
    }
}

void Geography::FindGeography(const Map& map) {
    const auto n = static_cast<size_t>(map.LocationCount());
    continents_.assign(n, 0);
    oceans_.assign(n, 0);
    // The flag words change under the location lock (explored bits as armies move).
    std::lock_guard chains(map.location_lock());
    for (std::vector<int32_t>* ids : {&continents_, &oceans_}) {
        const uint32_t movement_class = ids == &continents_ ? kMoveLand : kMoveWater;
        int32_t next = 1;
        for (size_t i = 0; i < n; ++i)
            if ((*ids)[i] == 0) Fill(map, *ids, static_cast<int32_t>(i), next++, movement_class);
    }
    work_.clear();
    work_.shrink_to_fit();
    computed_ = true;
    map_generation_ = map.Generation();
}

int Geography::Save(RecordWriter& /*out*/) const { return 1; }

int Geography::Load(RecordReader& /*in*/) { return 1; }

}  // namespace qorse
