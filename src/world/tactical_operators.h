#pragma once
// The operators of the tactical and level maps: saving and loading a dungeon level, the
// flag that a saved level is recorded with, and the kels of the flee marks.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> TacticalMapOperators();

}  // namespace qorse
