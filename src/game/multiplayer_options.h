#pragma once
// The multiplayer options block: ten numeric options of five signed bytes each (value,
// minimum, maximum, step, scale), the multiplayer scenario name and the machine identifiers
// of players 0..3, 164 bytes in all. The host's settings travel in it, and every save game
// keeps it. The network subsystem owns what the options mean; the game keeps the block and
// the few rules that saving and loading apply to it.

#include <array>
#include <cstdint>

namespace qorse {

inline constexpr int kMultiplayerOptionsSize = 164;
inline constexpr int kMultiplayerOptionCount = 10;
inline constexpr int kScenarioModeOption = 9;  // 0 a new game, nonzero a saved game continued

struct MultiplayerOption {
    int8_t value = 0;
    int8_t minimum = 0;
    int8_t maximum = 0;
    int8_t step = 0;
    int8_t scale = 0;
};

class MultiplayerOptions {
public:
    // The single-player defaults.
    MultiplayerOptions() { Reset(); }
    void Reset();

    // Option n; an n outside 0..9 reads as the scratch entry {50, 0, 100, 1, 1}.
    MultiplayerOption Get(int n) const;
    // Sets the value of option n held within its minimum and maximum; nothing for another n.
    void SetHeld(int n, int32_t value);

    std::array<uint8_t, kMultiplayerOptionsSize> block{};
};

}  // namespace qorse
