#pragma once
// The buildings' script operators, for the game's operator table.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> BuildingOperators();

}  // namespace qorse
