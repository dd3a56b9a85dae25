#pragma once
// The operators of dungeon levels and doorways, and of the armies and procedures of map
// objects.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> DungeonOperators();

}  // namespace qorse
