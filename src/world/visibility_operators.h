#pragma once
// The operators of exploration and the fog of war: the darkness settings, the resets, the
// explored bits, what a player sees, and each view mode's line of sight.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> VisibilityOperators();

}  // namespace qorse
