#pragma once
// The script operators of the movie player.

#include <span>

#include "script/interpreter.h"

namespace qorse {

class MoviePlayer;

// The host App's movie player when its movie service is ours; null otherwise.
MoviePlayer* MovieOf(Interpreter& in);

std::span<const OperatorEntry> MovieOperators();

}  // namespace qorse
