#pragma once
// The game operators of the start script and the editor that act on the App and the Game
// rather than on the map itself: the setup and edit screens, the return from the city view,
// the local user's player and end-of-game request, the view-mode scales, the combat
// procedure id, the editor's brushes and the networked terrain edits, and the script's forms
// of unit references and vectors.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> GameMapOperators();

}  // namespace qorse
