#pragma once
// The players' treaties, diplomatic levels, attitudes and promises; what they know of each
// other (intelligence and its effects, the spells seen in a battle); the quests; and the
// record of a battle's outcome in the players' histories.

#include <span>

#include "messages/payloads.h"
#include "script/interpreter.h"

namespace qorse {

class Game;

// After a battle's outcome is applied: each side's history gets the battle (attacked or
// defended, with its result), a killed leader, a broken treaty and kept kill promises.
// `attacker_value` and `defender_value` are the sides' army values, `lost_*` the units each
// side lost, `*_leader_died` whether its leader fell, `defender_location` where the defending
// army stood.
struct CombatOutcomeFacts {
    int32_t attacker = -1;
    int32_t defender = -1;
    int32_t attacker_value = 0;
    int32_t defender_value = 0;
    bool attacker_has_units = false;
    bool defender_has_units = false;
    bool attacker_leader_died = false;
    bool defender_leader_died = false;
    int32_t lost_attacker = 0;
    int32_t lost_defender = 0;
    int32_t defender_location = -1;
    // The armies that met and the city, building or place fought over (-1 none).
    int32_t attacker_army = -1;
    int32_t defender_army = -1;
    int32_t site = -1;
};
void RecordCombatOutcome(Game& game, const CombatOutcomeFacts& facts);

std::span<const OperatorEntry> TreatyOperators();
std::span<const OperatorEntry> QuestOperators();
std::span<const OperatorEntry> IntelOperators();
std::span<const MessageHandlerEntry<Game>> IntelMessageHandlers();

}  // namespace qorse
