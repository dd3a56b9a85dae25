#pragma once
// The operators of a city siege: wall, ladder and gate pieces placed on the battle map, the
// gate opened and closed, the siege's heights and click offsets, the siege map prepared and
// its defenders placed.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> SiegeOperators();

}  // namespace qorse
