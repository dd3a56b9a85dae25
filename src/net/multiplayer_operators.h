#pragma once
// The operators of the multiplayer session: connecting and the computers, the provider's
// pictures, the setup of a network game, and the options and chat.

#include <span>

#include "script/interpreter.h"

namespace qorse::net {

std::span<const OperatorEntry> MultiplayerOperators();

}  // namespace qorse::net
