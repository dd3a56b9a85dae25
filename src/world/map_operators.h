#pragma once
// The operators of the map objects on screen: where a sprite was last drawn.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> MapScreenOperators();

}  // namespace qorse
