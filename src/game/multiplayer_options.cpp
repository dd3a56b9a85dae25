/*
 * Keeps the option records packed in the raw block, five bytes each from offset 5 * n, and
 * rebuilds a record from those bytes on every read.
 */
#include "game/multiplayer_options.h"

#include <algorithm>

namespace qorse {

namespace {

// A row's position is its option number, so reordering rows changes which option gets which
// defaults.
constexpr MultiplayerOption kSinglePlayerDefaults[kMultiplayerOptionCount] = {
    {1, 0, 1, 1, 1}, {7, 0, 7, 1, 1},  {4, 4, 4, 0, 1},  {1, 0, 20, 1, 50}, {1, 0, 20, 1, 50},
    {1, 0, 20, 1, 50}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}, {1, 1, 1, 0, 1},  {0, 0, 1, 1, 1},
};

}  // namespace

void MultiplayerOptions::Reset() {
    // Also wipes the scenario name and machine identifiers, which lie past the 50 option bytes.
    block.fill(0);
    for (int n = 0; n < kMultiplayerOptionCount; ++n) {
        const MultiplayerOption& o = kSinglePlayerDefaults[n];
        uint8_t* p = &block[static_cast<size_t>(5 * n)];
        p[0] = static_cast<uint8_t>(o.value);
        p[1] = static_cast<uint8_t>(o.minimum);
        p[2] = static_cast<uint8_t>(o.maximum);
        p[3] = static_cast<uint8_t>(o.step);
        p[4] = static_cast<uint8_t>(o.scale);
    }
}

MultiplayerOption MultiplayerOptions::Get(int n) const {
    if (n < 0 || n >= kMultiplayerOptionCount) return {50, 0, 100, 1, 1};
    const uint8_t* p = &block[static_cast<size_t>(5 * n)];
    // The signed casts bring negatives back: a stored 0xFF reads as -1, not 255.
    return {static_cast<int8_t>(p[0]), static_cast<int8_t>(p[1]), static_cast<int8_t>(p[2]),
            static_cast<int8_t>(p[3]), static_cast<int8_t>(p[4])};
}

void MultiplayerOptions::SetHeld(int n, int32_t value) {
    if (n < 0 || n >= kMultiplayerOptionCount) return;
    const MultiplayerOption o = Get(n);
    // A block read from a file may hold a maximum below its minimum: the minimum wins.
    const int32_t held = std::max<int32_t>(o.minimum, std::min<int32_t>(value, o.maximum));
    // Narrowing comes after the clamp: with limits 0..7, 260 is held at 7, where narrowing first
    // would give 4.
    block[static_cast<size_t>(5 * n)] = static_cast<uint8_t>(static_cast<int8_t>(held));
}

}  // namespace qorse
