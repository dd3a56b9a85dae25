#pragma once
// The terrain sprite operators: types, placement, fields, flags, hooks and temples.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> TerrainSpriteOperators();

}  // namespace qorse
