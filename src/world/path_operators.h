#pragma once
// The script operators of the free-location searches and of the visit map's debug print.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> PathOperators();

}  // namespace qorse
