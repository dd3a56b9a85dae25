#pragma once
// The terrain sprite operators: types and placement of the map's scenery.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> TerrainSpriteOperators();

}  // namespace qorse
