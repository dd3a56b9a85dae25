#pragma once
// Live bytes of the buildings' records, as the memory statistics report them by class name
// ("Building", "BuildingInfo", "BuildingRequirements"). The cities count them; they are kept
// here, beside the memory statistics that read them, in graphics. A statistic of the
// process, read by no rule.

#include <cstdint>

namespace qorse::live_bytes {

inline int64_t building = 0;
inline int64_t building_info = 0;
inline int64_t building_requirements = 0;
inline int64_t city = 0;
inline int64_t city_mod = 0;

}  // namespace qorse::live_bytes
