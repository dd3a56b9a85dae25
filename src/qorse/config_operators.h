#pragma once
// The operators that read and write the configuration file, and those that change a value
// the file keeps and write it at once. They live above every subsystem because the file
// gathers values from several of them (the game, the display, the sound manager, the
// interface).

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> ConfigOperators();

}  // namespace qorse
