/*
 * XORs a script buffer in place with a reproducible byte stream. Both directions restart the
 * generator from the same seed and draw one value per byte from index 1 on, so each undoes the
 * other; the first byte only gains or loses 128.
 */
#include "script/descrambler.h"

#include "script/object.h"

namespace qorse {

int32_t Descrambler::Next(int32_t low, int32_t high) {
    state_ = WrapAdd(kDescrambler.addend, WrapMul(state_, kDescrambler.multiplier)) %
             kDescrambler.modulus;
    // Counted in 64 bits, since the full int32 span holds 2^32 values.
    int64_t range = static_cast<int64_t>(high) - low + 1;
    if (range <= 1) return low;
    return static_cast<int32_t>(low + state_ % range);
}

bool Descrambler::Unscramble(unsigned char* buffer, size_t length) {
    if (length == 0 || buffer[0] < 128) return false;
    buffer[0] = static_cast<unsigned char>(buffer[0] - 128);
    Seed(kDescrambler.seed);
    for (size_t i = 1; i < length; ++i)
        buffer[i] = static_cast<unsigned char>(buffer[i] ^ (Next(0, 255) & 0xff));
    return true;
}

bool Descrambler::Scramble(unsigned char* buffer, size_t length) {
    if (length == 0 || buffer[0] >= 128) return false;
    buffer[0] = static_cast<unsigned char>(buffer[0] + 128);
    Seed(kDescrambler.seed);
    for (size_t i = 1; i < length; ++i)
        buffer[i] = static_cast<unsigned char>(buffer[i] ^ (Next(0, 255) & 0xff));
    return true;
}

}  // namespace qorse
