#pragma once
// The operators that give scripts the host's services: files and disk space, string
// functions, the game's random generator and its seeds, waiting and timing, message boxes and
// the main window, the script checksum switch and the special-edition value.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> UtilityOperators();

}  // namespace qorse
