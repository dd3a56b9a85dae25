#pragma once
// The script operators of sound effects, volumes, the terrain ambience, music and speech.

#include <span>

#include "script/interpreter.h"

namespace qorse {

class SoundManager;

// The host App's sound manager when its sound service is ours; null otherwise.
SoundManager* SoundOf(Interpreter& in);

std::span<const OperatorEntry> SoundOperators();

}  // namespace qorse
