#pragma once
// The cities' script operators, for the game's operator table: the city record and its
// messages, the city modifiers, and training and hiring at buildings.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> CityOperators();
std::span<const OperatorEntry> CityModOperators();
std::span<const OperatorEntry> TrainingOperators();

}  // namespace qorse
