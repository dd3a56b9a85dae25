#include "state/game_state.h"

#include <cstddef>

namespace qorse {

void GameState::ResetLevelExploredTable() {
    LevelStatus.fill(0);
    LevelIds.fill(-1);
}

void GameState::SetLevelExplored(int32_t id, int32_t status) {
    const auto key = static_cast<int16_t>(id);
    for (std::size_t i = 0; i < LevelIds.size(); ++i) {
        if (LevelIds[i] == key) {
            LevelStatus[i] = static_cast<int16_t>(status);
            return;
        }
    }
    for (std::size_t i = 0; i < LevelIds.size(); ++i) {
        if (LevelIds[i] == -1) {
            LevelIds[i] = key;
            LevelStatus[i] = static_cast<int16_t>(status);
            return;
        }
    }
}

// Schrage's method keeps 16807 x state inside 32 bits, so the sequence is the same on every
// computer. A state of 0 would stay 0 for ever; it restarts from 1.
int32_t GameState::Random(int32_t lo, int32_t hi) {
    constexpr int32_t a = 16807, m = 2147483647, q = 127773, r = 2836;
    int32_t s = RandomState;
    if (s == 0) s = 1;
    s = a * (s % q) - r * (s / q);
    if (s < 0) s += m;
    RandomState = s;
    const int64_t span = static_cast<int64_t>(hi) - lo + 1;
    if (span <= 1) return lo;
    return static_cast<int32_t>(lo + static_cast<int64_t>(static_cast<uint32_t>(s) % static_cast<uint64_t>(span)));
}

void GameState::RestartSerials(bool on_combat_screen) {
    ArtifactSerial = 0;
    if (!on_combat_screen && WorldUnitSerial != 0) CombatUnitSerial = WorldUnitSerial;
    WorldUnitSerial = 0;
}

}  // namespace qorse
