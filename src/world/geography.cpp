#include "world/geography.h"

#include "platform/debug_output.h"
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

void Geography::Fill(const Map& map, std::vector<int16_t>& ids, int32_t start, int16_t id,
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
    struct Pass {
        std::vector<int16_t>& ids;
        uint32_t movement_class;
        const char* too_many;
    };
    for (const Pass& pass : {Pass{continents_, kMoveLand, "too many continents!\r\n"},
                             Pass{oceans_, kMoveWater, "too many oceans!\r\n"}}) {
        int32_t next = 1;
        for (size_t i = 0; i < n; ++i) {
            if (pass.ids[i] != 0) continue;
            Fill(map, pass.ids, static_cast<int32_t>(i), static_cast<int16_t>(next), pass.movement_class);
            if (++next > 0x7fff) {
                next = 1;
                platform::DebugOutput(pass.too_many);
            }
        }
    }
    work_.clear();
    work_.shrink_to_fit();
    computed_ = true;
    map_generation_ = map.Generation();
}

}  // namespace qorse
