#pragma once
// The lockstep's script operators: the tick and latency, the suppress and status-display
// flags. They act on the lockstep entered with SetScriptLockstep (the game's one); without
// one they take their operands and change nothing.

#include <span>

#include "script/interpreter.h"

namespace qorse::net {

class Lockstep;

void SetScriptLockstep(Lockstep* lockstep);

std::span<const OperatorEntry> LockstepOperators();

}  // namespace qorse::net
