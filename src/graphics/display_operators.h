#pragma once
// Script operators of the display layer: `adddirtyregion` and `screencapture`. They act on
// the host App's display; without one they take their operands and change nothing.

#include <span>

#include "graphics/graphic_page.h"
#include "script/interpreter.h"

namespace qorse {

class Display;

std::span<const OperatorEntry> DisplayOperators();

// What `testalpha` does once its two doodad handles are resolved: the alpha blit onto the
// back buffer repeat times, then the back buffer to the screen. The milliseconds taken, or -1
// when the back buffer cannot be locked.
int32_t TimeAlphaBlits(Display& display, const Doodad& source, const Doodad& alpha, int32_t x,
                       int32_t y, int32_t levels, int32_t repeat);

}  // namespace qorse
