/*
 * Follows a widget's pool through its display to the App to find the interpreter, interface and
 * drawing origin, a broken link giving null or 0, 0. A pool's own interpreter comes before the
 * App's.
 */
#include "ui/widget_host.h"

#include "app/app.h"
#include "graphics/display.h"
#include "ui/interface.h"

namespace qorse {

Interpreter* WidgetInterpreter(const GraphicPool& pool) {
    if (pool.interpreter) return pool.interpreter;
    App* app = pool.display ? pool.display->app() : nullptr;
    return app ? app->interpreter.get() : nullptr;
}

Interface* WidgetInterface(const GraphicPool& pool) {
    App* app = pool.display ? pool.display->app() : nullptr;
    return app ? dynamic_cast<Interface*>(app->services.ui) : nullptr;
}

void WidgetOrigin(const GraphicPool& pool, int32_t* x, int32_t* y) {
    const Interface* ui = WidgetInterface(pool);
    *x = ui ? ui->dialogs.origin_x : 0;
    *y = ui ? ui->dialogs.origin_y : 0;
}

bool RunWidgetProc(Interpreter& in, ScriptObject proc) {
    // Success is judged by the error count, so an error counted anywhere during the run makes the
    // result false.
    const auto before = in.error_count;
    in.Execute(proc);
    return in.error_count == before;
}

void DrawDoodadKeyed(GraphicPage& page, const Doodad* d, int32_t x, int32_t y) {
    if (!d || !d->page) return;
    if (d->page->flags & kPageTranslucent) page.DrawDoodadShadowed(*d, x, y, 0, 1);
    else page.DrawDoodadTransparent(*d, x, y, 0);
}

}  // namespace qorse
