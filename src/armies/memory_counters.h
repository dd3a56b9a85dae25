#pragma once
// Live bytes of the armies' records, as the memory statistics report them by class name
// ("Army", "UnitType", "UnitModifier", "Artifact"). A statistic of the process, read by no
// rule; atomic because several games may live in one process (tests, benchmarks).

#include <atomic>
#include <cstdint>

namespace qorse::live_bytes {

inline std::atomic<int64_t> army{0};
inline std::atomic<int64_t> unit_type{0};
inline std::atomic<int64_t> unit_modifier{0};
inline std::atomic<int64_t> artifact{0};

}  // namespace qorse::live_bytes
