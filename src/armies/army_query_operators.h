#pragma once
// What an army can do and a few things done to it at once: en-route and strength questions,
// the abilities of its first unit, champions, groups, upkeep, its movement mask, leaving a
// container, deleting it, naming an heir, emptying the defender's record, walking its units
// and playing a test animation. The armies are the host Game's; without one no id names an
// army.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> ArmyQueryOperators();

}  // namespace qorse
