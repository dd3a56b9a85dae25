#include "graphics/graphics_host.h"

#include "app/app.h"
#include "graphics/display.h"

namespace qorse {

Display* DisplayOf(Interpreter& in) {
    App* app = HostOf(in);
    return app ? dynamic_cast<Display*>(app->services.display) : nullptr;
}

GraphicPool* PoolOrNull(Interpreter& in) {
    Display* display = DisplayOf(in);
    return display ? &display->graphic_pool : nullptr;
}

KelScreen* ScreenOf(Interpreter& in) {
    Display* display = DisplayOf(in);
    return display ? &display->kel_screen : nullptr;
}

GraphicPool& PoolOf(Interpreter& in) {
    if (GraphicPool* pool = PoolOrNull(in)) return *pool;
    // Shared by every interpreter without a display; it can hold nothing (its capacity is
    // put back to 0 whenever a refused creation could have left anything), so nothing one
    // interpreter does through it reaches another.
    static GraphicPool none;
    if (none.count() != 0) none.SetMaxGraphics(0);
    return none;
}

}  // namespace qorse
