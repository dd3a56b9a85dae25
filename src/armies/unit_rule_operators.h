#pragma once
// The unit operators of effective values and modifiers, of the unit rules, and of the unit
// counts and the unit-type tables of sounds and terrain.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> UnitRuleOperators();

}  // namespace qorse
