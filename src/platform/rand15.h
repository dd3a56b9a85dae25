#pragma once
// The local 15-bit generator (0..32767) for choices that need not agree between computers:
// the classic linear congruential form, one sequence per thread, seed 1 until srand.
// Replicated game rules never use it; they use the game's Random.

#include <cstdint>

namespace qorse::platform {

int Rand15();
void SRand15(uint32_t seed);

}  // namespace qorse::platform
