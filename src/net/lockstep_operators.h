#pragma once
// The lockstep's script operators: the tick and latency, the suppress and status-display
// flags. They act on the lockstep of the host App's network frame; without one they take
// their operands and change nothing.

#include <span>

#include "script/interpreter.h"

namespace qorse::net {

std::span<const OperatorEntry> LockstepOperators();

}  // namespace qorse::net
