#pragma once
// The view-mode operators: the map screens a script switches to, the location view, and
// the combat map's scroll limits and radii.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> ViewModeOperators();

}  // namespace qorse
