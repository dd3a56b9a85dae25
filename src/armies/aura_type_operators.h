#pragma once
// maxauratypes and addauratype: the aura-type table that the start scripts build.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> AuraTypeOperators();

}  // namespace qorse
