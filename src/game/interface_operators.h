#pragma once
// The operators that tell scripts who and where the local player is, the mouse-message
// codes of the input recorder, and a few interface actions.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> InterfaceStateOperators();

}  // namespace qorse
