/*
 * Builds and tears down the App, draws the screen, switches view modes and keeps the map view's
 * scrolling state. The local Selection's view mode joins these: SetViewMode changes it, Redraw
 * picks what to draw by it, and the border scrolling and the fog setting test it. The display,
 * interface, world and armies may each be absent, and their steps are then skipped. Mode numbers
 * index ModeSettings and ModeProcTable, so they are checked against 0..8 first.
 */
#include "app/app.h"

#include "app/game_scripts.h"
#include "platform/archive.h"
#include "platform/debug_output.h"
#include "platform/quit_signals.h"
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
    // The quit signals are given the address of a field inside the interpreter, so it is taken
    // back before the interpreter is freed.
    if (interpreter) platform::ClearQuitInterrupt(&interpreter->interrupt);
    interpreter.reset();
}

void App::Exit() {
    platform::DebugOutput("App::Exit\r\n");
    platform::PostMessage(MainWindow, platform::kMessageClose, 0, 0);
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
        // Both a held view and a failed render below return 0 before the dialogs are drawn and the
        // picture is presented.
        if (d->MapViewHeld() && !keep) {
            d->RenderMapView(false);
            return 0;
        }
        if (d->HasMap()) {
            if (!d->RenderMapView(keep)) return 0;
            d->DrawSprites(true);
            // Bolts in flight are drawn over the sprites, as every tick draws them.
            if (MagicPart* magic = game.magic()) magic->DrawLightning();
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
    Selection& local = LocalSelection();
    // Taken before the new mode is stored. Choosing the mode already shown skips only the graphics
    // rebuild; the dialogs still close and the mode's procedure still runs.
    const bool changed = local.view_mode != mode;
    if (services.ui) {
        services.ui->CloseAllDialogs();
        services.ui->SetEditMode(0);
    }
    local.view_mode = mode;
    if (changed) {
        if (ArmiesPart* armies = game.armies()) armies->ReleaseUnitTypeKels(game);
        if (WorldPart* world = game.world()) world->RebuildSpriteGraphics(mode);
    }
    if (services.display) services.display->FillBackBuffer(0);
    // A mode whose tick time was never set keeps the current interval (SetTickTime refuses 0).
    game.SetTickTime(ModeSettings[static_cast<size_t>(mode)].tick_time);
    game.QueueFindMove(nullptr, 0);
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

void App::LimitScrollingInPixels(int32_t width, int32_t height) {
    if (width == 0) {
        ScrollLimited = 0;
        return;
    }
    // Any width a script gives wraps as the sums would; a half is never INT32_MIN, so its
    // negation is sound.
    ScrollXMax = WrapSub(width, 640) >> 1;
    ScrollXMin = -ScrollXMax;
    ScrollYMax = WrapSub(height, 384) >> 1;
    ScrollYMin = -ScrollYMax;
    ScrollLimited = 1;
}

void App::LimitScrollingInScreens(int32_t columns, int32_t rows) {
    if (columns == 0) {
        ScrollLimited = 0;
        return;
    }
    // Three columns and two rows give x from (640 - 1920) / 2 = -640 to 640, and y from (384 -
    // 768) / 2 = -192 to 192.
    ScrollXMin = (640 - 640 * columns) >> 1;
    ScrollYMin = (384 - 384 * rows) >> 1;
    ScrollXMax = (640 * columns - 640) >> 1;
    ScrollYMax = (384 * rows - 384) >> 1;
    ScrollLimited = 1;
}

void App::UpdateScrollDirection(int32_t x, int32_t y) {
    const int32_t mode = LocalSelection().view_mode;
    if ((mode != 2 && mode != 3 && mode != 5) || ModalDepth > 0) return;
    int32_t d = -1;
    // Nothing is requested until the pointer touches the border of the 640 x 480 screen. Corners
    // are tested first and reach 50 pixels along each side: at x 0, a y of 30 gives 7 (up and
    // left), while a y of 200 gives 6 (left).
    if (x <= 0 || y <= 0 || x >= 639 || y >= 479) {
        if (y < 50 && x < 50) d = 7;
        else if (y < 50 && x > 590) d = 1;
        else if (y > 430 && x < 50) d = 5;
        else if (y > 430 && x > 590) d = 3;
        else if (y <= 0) d = 0;
        else if (y >= 479) d = 4;
        else if (x <= 0) d = 6;
        else d = 2;
    }
    SetScrollDirection(d);
}

void App::SetScrollDirection(int32_t direction) {
    DisplayService* d = services.display;
    if (d) d->SetScrollRequest(direction);
    if (!d || !d->MapViewScrolling()) AutoScrollDirection = static_cast<int8_t>(direction);
}

void App::InitUsers() {
    // Only the picks are emptied; each seat keeps its player and view mode.
    for (Selection& s : Selections) s.Reset();
}

void App::OpenScriptWindow() {
    if (script_window) script_window->Open();
}

Interpreter* ScriptsOf(Game& game) { return ScriptsOf(game.app()); }

// Null without an App and also for an App that holds no interpreter, so callers must test the
// result.
Interpreter* ScriptsOf(App* app) { return app ? app->interpreter.get() : nullptr; }

}  // namespace qorse
