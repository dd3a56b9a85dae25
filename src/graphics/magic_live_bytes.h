#pragma once
// Live bytes of the magic records, as the memory statistics report them by class name
// ("SpellDef", "Missile"). The magic subsystem counts them; they are kept here, beside the
// memory statistics that read them, in graphics. A statistic of the process, read by
// no rule.

#include <cstdint>

namespace qorse::live_bytes {

inline int64_t spell_def = 0;
inline int64_t missile = 0;

}  // namespace qorse::live_bytes
