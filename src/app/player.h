#pragma once
// The player record as the game object needs it so far: its slot number, flags, race, faith
// and leader. The player subsystem grows it into the full record (resources, relations,
// brains, flag graphics).

#include <cstdint>

namespace qorse {

inline constexpr int kPlayerCount = 16;
inline constexpr int32_t kWanderingMonsterPlayer = 15;

// Player flag bits.
inline constexpr uint32_t kPlayerActive = 0x1;
inline constexpr uint32_t kPlayerComputer = 0x2;
inline constexpr uint32_t kPlayerAttackingSide = 0x8;
inline constexpr uint32_t kPlayerDefendingSide = 0x10;
inline constexpr uint32_t kPlayerNeutral = 0x20;
inline constexpr uint32_t kPlayerPredictionStale = 0x40;
inline constexpr uint32_t kPlayerSwornFealty = 0x80;
inline constexpr uint32_t kPlayerEndTurnRequested = 0x10000;

class Player {
public:
    void Init(int32_t index_, int32_t race_, int32_t faith_) {
        index = index_;
        race = race_;
        faith = faith_;
        deficit_turns = 0;
    }
    // A new game: the slot forgets its leader and its sworn fealty.
    void Reset() {
        leader_unit_type = -1;
        deficit_turns = 0;
        flags &= ~kPlayerSwornFealty;
    }
    // The game is reset: what the player holds outside its record is released.
    void Clear() {}
    // Without the unit-type table any type that is not negative is taken as it is; a negative
    // one only in a network game.
    int SetLeaderUnitType(int32_t unit_type, bool network_game) {
        if (unit_type < 0 && !network_game) return 0;
        leader_unit_type = unit_type;
        return 1;
    }

    int32_t index = 0;
    int32_t race = 0;
    int32_t faith = 0;
    int32_t leader_type = -1;
    int32_t leader_unit_type = -1;
    int32_t leader_army = -1;
    uint32_t flags = 0;
    int32_t controlling_computer = 1;
    int32_t deficit_turns = 0;
};

}  // namespace qorse
