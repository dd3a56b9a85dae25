#pragma once
// The one game-operator table: every subsystem's operators, concatenated in a fixed order.
// This is the single place where a subsystem's list is entered; it sits above every
// subsystem, and the programs hand the table to the App.

#include <vector>

#include "script/interpreter.h"

namespace qorse {

const std::vector<OperatorEntry>& GameOperatorTable();

}  // namespace qorse
