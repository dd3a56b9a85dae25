#pragma once
// The combat session's operators and the automatic resolution's: the battle requested and
// ended, who won, what happened to every unit, the countdowns, the end question, the spoils,
// the autocalc hooks and the units' fates. The battle is the host Game's.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> CombatOperators();

}  // namespace qorse
