#pragma once
// The game core's operator tables: the clock, turns and stocks, the player records and what
// the players' armies and cities cost and hold.

#include <span>

#include "script/interpreter.h"

namespace qorse {

class Player;

// Pops a player index (its integer part); a non-number raises 14, an index outside 0..15
// raises "No such player". Null in both cases.
Player* PopPlayer(Interpreter& in);

std::span<const OperatorEntry> GameCoreOperators();
std::span<const OperatorEntry> PlayerOperators();
std::span<const OperatorEntry> PlayerEconomyOperators();

}  // namespace qorse
