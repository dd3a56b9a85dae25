#pragma once
// The operators with which scripts select armies and cities in the local interface, ask
// about an army's move, and set the two army procedures the engine runs: the placeholder
// procedure after a battle's sprites are read, and the leave-alone check of the computer
// players' moves.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> ArmySelectionOperators();

}  // namespace qorse
