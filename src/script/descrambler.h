#pragma once
// Scrambled script files: the first byte has its top bit set, and every byte after it is
// XORed with the next value of a small generator. The scrambling tool and the engine share
// the constants below; they are this program's own.

#include <cstddef>
#include <cstdint>

namespace qorse {

struct DescramblerConstants {
    int32_t seed;
    int32_t multiplier;
    int32_t addend;
    int32_t modulus;
};
inline constexpr DescramblerConstants kDescrambler{0x1357A5C3, 48271, 1013904223, 2147483629};

class Descrambler {
public:
    void Seed(int32_t state) { state_ = state; }
    // The next value in low..high (low when the range holds a single value).
    int32_t Next(int32_t low, int32_t high);
    // Unscrambles in place when the first byte marks the buffer as scrambled; false otherwise.
    bool Unscramble(unsigned char* buffer, size_t length);
    // The tool's half: marks and scrambles a plain buffer; false when its first byte already
    // has the top bit set (it would read as scrambled) or it is empty.
    bool Scramble(unsigned char* buffer, size_t length);

private:
    int32_t state_ = 0;
};

}  // namespace qorse
