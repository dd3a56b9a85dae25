#include "platform/rand15.h"

namespace qorse::platform {

namespace {
// One state per thread, as the C library's generator kept; never used by a replicated rule.
thread_local uint32_t t_state = 1;
}

int Rand15() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7fff);
}

void SRand15(uint32_t seed) { t_state = seed; }

}  // namespace qorse::platform
