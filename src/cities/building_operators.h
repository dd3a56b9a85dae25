#pragma once
// The buildings' script operators, for the game's operator table: the record and its tables,
// placement and hierarchy, levels and costs.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> BuildingOperators();
std::span<const OperatorEntry> BuildingPlaceOperators();
std::span<const OperatorEntry> BuildingLevelOperators();

}  // namespace qorse
