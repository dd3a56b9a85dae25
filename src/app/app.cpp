#include "app/app.h"

#include "platform/archive.h"
#include "platform/debug_output.h"
#include "script/script_window.h"

namespace qorse {

App::App() {
    // View mode 2 everywhere until start-up makes the local interface the intro screen.
    for (Selection& s : Selections) s.view_mode = 2;
}

App::~App() {
    if (!shut_down_) Shutdown();
    // The console points into the interpreter: it goes first.
    script_window.reset();
    interpreter.reset();
}

void App::Exit() {
    platform::DebugOutput("App::Exit\r\n");
    platform::PostMessage(MainWindow, platform::WM_CLOSE, 0, 0);
}

void App::Present() {
    if (services.display) services.display->Present();
}

int App::Redraw(bool present, bool keep) {
    DisplayService* d = services.display;
    if (!WindowActive || !d) return 1;
    switch (LocalSelection().view_mode) {
    case 0: d->FillBackBuffer(0); break;
    case 2: case 3: case 5: case 6:
        if (d->MapViewHeld() && !keep) {
            d->RenderMapView(false);
            return 0;
        }
        if (d->HasMap()) {
            if (!d->RenderMapView(keep)) return 0;
            d->DrawSprites();
        } else {
            d->FillBackBuffer(0);
        }
        break;
    case 8: d->CopyRenderToBack(); break;
    default: break;
    }
    d->RedrawDialogs(true);
    if (present) Present();
    return 1;
}

void App::SetViewMode(int32_t mode) {
    if (mode < 0 || mode >= kViewModes) return;
    LocalSelection().view_mode = mode;
    // A mode whose tick time was never set keeps the current interval (SetTickTime refuses 0).
    game.SetTickTime(ModeSettings[static_cast<size_t>(mode)].tick_time);
    if (!interpreter) return;
    interpreter->SetError(kErrNone);
    const ScriptObject proc = ModeProcTable[static_cast<size_t>(mode)];
    if (!proc.is_null()) interpreter->Execute(proc);
}

int32_t App::GetModeLineOfSight(int32_t mode) const {
    if (mode < 0 || mode >= kViewModes) return 0;
    return ModeSettings[static_cast<size_t>(mode)].line_of_sight;
}

void App::SetModeLineOfSight(int32_t mode, int32_t value) {
    if (mode < 0 || mode >= kViewModes) return;
    ModeSettings[static_cast<size_t>(mode)].line_of_sight = value;
    if (mode != LocalSelection().view_mode) return;
    if (WorldPart* world = game.world()) {
        world->SetFog(value);
        world->ResetVisibility(LocalSelection().player);
    }
}

void App::InitUsers() {
    for (Selection& s : Selections) s.Reset();
}

void App::OpenScriptWindow() {
    if (script_window) script_window->Open();
}

}  // namespace qorse
