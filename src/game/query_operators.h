#pragma once
// What a sprite id names and what lies on a location: the type tests, the owner and location
// of any map object, the first object on a cell, the army lookups of each kind, and the
// enumerations of a player's buildings and cities. They read the world through its part of
// the Game; without a game every id names nothing.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> SpriteQueryOperators();

}  // namespace qorse
