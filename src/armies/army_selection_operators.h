#pragma once
// The operators with which scripts select armies and cities in the local interface, ask
// about an army's move, and set the two army procedures the engine runs: the placeholder
// procedure after a battle's sprites are read, and the leave-alone check of the computer
// players' moves.

#include <cstdint>
#include <span>

#include "script/interpreter.h"

namespace qorse {

class World;

// The player's next (direction 1) or previous (-1) army after the id in sprite order, round
// to the id itself: a living army on the map, or a city, building or terrain sprite of the
// player's that holds an army, named by its own id (which the army inside carries). -1 when
// the player has none.
int32_t StepArmyOfPlayer(World& world, int32_t player, int32_t from, int direction);

std::span<const OperatorEntry> ArmySelectionOperators();

}  // namespace qorse
