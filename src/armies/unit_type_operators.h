#pragma once
// The operators with which the start scripts define unit types.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> UnitTypeOperators();

}  // namespace qorse
