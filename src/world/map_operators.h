#pragma once
// The map operators: the map's size and tile sets, elevation and terrain, the terrain view's
// grid and the script's forms of a location; and the operators of the map objects on
// screen (where a sprite was last drawn).

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> MapOperators();
std::span<const OperatorEntry> MapScreenOperators();

}  // namespace qorse
