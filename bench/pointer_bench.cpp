// The time from a mouse message to the pointer redrawn on the screen, headless: a move
// through the interface's mouse routing on the strategic map, the pointer's kel frame saved
// under, drawn into the back buffer, copied to the screen and the back buffer restored; and
// the same with a drag box open. A frame lasts 16.7 ms at 60 per second; a pointer move must
// take a small part of it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/kel_engine.h"
#include "kelwrite.h"
#include "platform/window.h"
#include "ui/interface.h"
#include "ui/selection.h"

namespace qorse {
namespace {

struct Scene {
    App app;
    Display display;
    Interface ui;
    SelectionRules rules;
    std::filesystem::path kel_file;
    bool ready = false;

    Scene() {
        display.AttachApp(&app);
        display.Init(platform::WindowHandle::kNone, false);
        app.services.display = &display;
        app.services.ui = &ui;
        app.services.selection = &rules;
        app.UseArchives = 0;  // the kel is a loose file
        app.LocalSelection().view_mode = 2;
        ui.Attach(&app);
        ui.cursor.Attach(&display, &app);
        display.overlays = &ui.cursor;
        // A 32 x 32 pointer of eight frames, one sequence per cursor type.
        kelwrite::EncodeResult r =
            kelwrite::EncodeKel(kelwrite::TestPattern(kelwrite::Encoding::kRunLength, 32, 32, 1, 1, 8));
        kel_file = std::filesystem::temp_directory_path() / ("qorse_bench_cursor_" + std::to_string(::getpid()) + ".kel");
        if (FILE* f = std::fopen(kel_file.string().c_str(), "wb")) {
            std::fwrite(r.bytes.data(), 1, r.bytes.size(), f);
            std::fclose(f);
        }
        ready = ui.cursor.LoadCursorKel(kel_file.string().c_str()) == 1 && ui.cursor.has_kel_player();
    }
    ~Scene() {
        display.overlays = nullptr;
        app.services.ui = nullptr;
        app.services.display = nullptr;
        display.AttachApp(nullptr);
        std::error_code ec;
        std::filesystem::remove(kel_file, ec);
    }
};

void MovePointer(benchmark::State& state, bool drag_box) {
    KelEngineScope engine;
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("the cursor kel could not be loaded");
        return;
    }
    scene.ui.RouteMouse(platform::WM_MOUSEMOVE, 100, 100);
    if (drag_box) scene.ui.BeginDragBox();
    int32_t step = 0;
    for (auto _ : state) {
        step = (step + 7) % 300;
        scene.ui.RouteMouse(platform::WM_MOUSEMOVE, 150 + step, 120 + step / 2);
        benchmark::ClobberMemory();
    }
}

void BM_PointerMove(benchmark::State& state) { MovePointer(state, false); }
void BM_PointerMoveWithDragBox(benchmark::State& state) { MovePointer(state, true); }
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMoveWithDragBox)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qorse
BENCHMARK_MAIN();
