#pragma once
// Live bytes of the armies' records, as the memory statistics report them by class name
// ("Army", "UnitType", "UnitModifier", "Artifact"). The armies count them; they are kept
// here, beside the memory statistics that read them, in graphics. A statistic of the
// process, read by no rule.

#include <cstdint>

namespace qorse::live_bytes {

inline int64_t army = 0;
inline int64_t unit_type = 0;
inline int64_t unit_modifier = 0;
inline int64_t artifact = 0;
inline int64_t artifact_type = 0;

}  // namespace qorse::live_bytes
