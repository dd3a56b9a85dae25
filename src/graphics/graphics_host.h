#pragma once
// What the graphics operators act on: the display of the App whose operators run in the
// interpreter, and that display's graphic pool.

#include "script/interpreter.h"

namespace qorse {

class Display;
class GraphicPool;
struct KelScreen;

// The host App's display when its display service is ours; null otherwise (no App, a
// headless stand-in display).
Display* DisplayOf(Interpreter& in);
// The display's pool; without a display an empty pool that refuses every handle and keeps
// nothing, so that operators need no second path.
GraphicPool& PoolOf(Interpreter& in);
// The display's pool, or null.
GraphicPool* PoolOrNull(Interpreter& in);
// The display's kel screen, or null.
KelScreen* ScreenOf(Interpreter& in);

}  // namespace qorse
