#pragma once
// Script operators of the graphic pool and of drawing into pages: the pool's size and the
// palette table's, pages made empty or loaded from pictures and saved again, doodads,
// animations, crops and remaps, lines, boxes and doodad copies, the display switches and the
// display layer's debugging and timing aids. They act on the host App's display and its pool;
// without a display the pool has no slots and every handle is refused.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> GraphicsOperators();

}  // namespace qorse
