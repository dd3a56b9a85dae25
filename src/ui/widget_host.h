#pragma once
// What the interface's widgets need of the program when the pool asks them to draw or to
// report a change: the interpreter whose procedures they run, the interface that holds the
// drawing origin of the dialog redraw and the cursor manager, and the tick count. They find
// all of it through the pool they live in, so a widget keeps no pointer to any of them.

#include <cstdint>

#include "graphics/graphic_pool.h"
#include "script/interpreter.h"

namespace qorse {

class Interface;

// The pool's interpreter, or its App's; null when there is none.
Interpreter* WidgetInterpreter(const GraphicPool& pool);
// The interface of the pool's App when it is ours; null otherwise.
Interface* WidgetInterface(const GraphicPool& pool);
// The drawing origin of the dialog redraw in progress (0, 0 without an interface): widgets
// keep their screen position as where they were drawn plus this origin.
void WidgetOrigin(const GraphicPool& pool, int32_t* x, int32_t* y);

// A procedure a widget may run: an executable array.
inline bool IsExecutableProc(Interpreter* in, ScriptObject o) { return in && o.is_proc() && in->GetArray(o); }

// Runs a widget's procedure; false when it raised a script error.
bool RunWidgetProc(Interpreter& in, ScriptObject proc);

// The doodad of a handle, or null.
inline Doodad* PoolDoodad(const GraphicPool& pool, int32_t handle) { return pool.GetDoodad(handle); }
inline int32_t DoodadWidth(const Doodad* d) { return d ? d->width : 0; }
inline int32_t DoodadHeight(const Doodad* d) { return d ? d->height : 0; }
// Draws a doodad with its transparent colour skipped (a doodad without a page: nothing).
void DrawDoodadKeyed(GraphicPage& page, const Doodad* d, int32_t x, int32_t y);

}  // namespace qorse
