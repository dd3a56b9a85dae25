#pragma once
// The battlefield's operators (who is in play, the rally mark, retinues, retreat cells, the
// breath cone) and those of a side's relative frame.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> BattlefieldOperators();

}  // namespace qorse
