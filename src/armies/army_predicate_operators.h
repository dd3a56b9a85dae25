#pragma once
// The remaining small questions scripts ask of an army (turns to its destination, whether
// some units could move, air units, gates, doorways, barter value, sight, figures left,
// faith effects), the show-detect flag, the combat display options and the formation table
// of the followers.

#include <span>

#include "script/interpreter.h"

namespace qorse {

class Army;

std::span<const OperatorEntry> ArmyPredicateOperators();

// The turns the army needs to walk its path: -1 without one, 0 when its points suffice.
// A slowest type without movement points never arrives: -1.
int32_t CountTurnsToDestination(Army& army);
// Whether the units of the mask, alone, could make a step.
bool CanUnitsMove(Army& army, uint32_t mask);

}  // namespace qorse
