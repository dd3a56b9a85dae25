#pragma once
// The operators of artifact types and artifacts, of wielding and using them, and of moving
// them and the spoils list.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> ArtifactOperators();

}  // namespace qorse
