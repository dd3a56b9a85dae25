#pragma once
// UPDATE_SPELLS_USED_IN_COMBAT: after a battle each side's player and the spells it cast
// there (a byte each, 255 for none), so that each side learns what the other cast.

#include <array>
#include <cstdint>

#include "messages/wire_fields.h"

namespace qorse {

inline constexpr int kSpellsUsedPerSide = 50;

struct SpellsUsedInCombatMessage {
    int8_t attacker = 0;
    std::array<uint8_t, kSpellsUsedPerSide> attacker_spells{};
    int8_t defender = 0;
    std::array<uint8_t, kSpellsUsedPerSide> defender_spells{};

    bool operator==(const SpellsUsedInCombatMessage&) const = default;
};

inline constexpr auto kSpellsUsedInCombatWire = Wire<SpellsUsedInCombatMessage>(
    UPDATE_SPELLS_USED_IN_COMBAT, Byte<&SpellsUsedInCombatMessage::attacker>("attacker"),
    ByteArray<&SpellsUsedInCombatMessage::attacker_spells>("attacker's spells"),
    Byte<&SpellsUsedInCombatMessage::defender>("defender"),
    ByteArray<&SpellsUsedInCombatMessage::defender_spells>("defender's spells"));

}  // namespace qorse
