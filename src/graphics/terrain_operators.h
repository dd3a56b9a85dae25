#pragma once
// Script operators of the camera and the terrain view: rotations, zoom, position, lights and
// projection of the camera; the view's scroll steps and margins, wrapping, light tables and
// two diagnostics of its grid; and the alpha-blit timing test. They act on the terrain view
// of the host App's display and reach the map through it; without a map they move the camera
// only, without a display they take their operands and change nothing.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> TerrainOperators();

}  // namespace qorse
