// One frame of the dialogs as a tick draws it, headless: five open dialogs (overlapping
// 16-bit backgrounds with eight buttons each, the top one modeless over the others) and the
// pointer moving across them. Each frame the mouse message goes through the dialogs, the
// pointer's old and new 32 x 32 areas are dirtied as the pointer would dirty them, the dialogs
// repaint inside the dirty rectangles and the rectangles go to the screen. Also the full
// redraw that follows an open or a close.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "platform/window.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "ui/interface.h"

namespace qorse {
namespace {

struct Scene {
    Display display;
    App app;
    Interface ui;

    Scene() {
        display.Init(platform::WindowHandle::kNone, false);
        app.services.display = &display;
        display.AttachApp(&app);
        app.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        app.services.ui = &ui;
        ui.Attach(&app);
        GraphicPool& pool = display.graphic_pool;
        auto solid = [&pool](int32_t w, int32_t h, uint16_t colour) {
            const int32_t page = pool.CreatePage(w, h, true);
            GraphicPage* p = pool.GetPage(page);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) reinterpret_cast<uint16_t*>(p->Row(y))[x] = colour;
            return std::to_string(pool.CreateDoodad(page, 0, 0, w, h));
        };
        const std::string bg = solid(240, 180, 0x3333), up = solid(60, 20, 0x7777), down = solid(60, 20, 0x9999);
        std::string text = "500 dict begin 10 maxdialogs /a 0 0 60 20 xywh def /frame " + up + " " + down +
                           " a a a a buttonframe def ";
        for (int d = 0; d < 5; ++d) {
            const std::string x = std::to_string(40 + d * 80), y = std::to_string(30 + d * 50);
            text += "/d 8 dialog def d " + bg + " " + x + " " + y + " {} {} {} {} dialoginfo ";
            for (int b = 0; b < 8; ++b)
                text += "d frame button " + std::to_string(10 + (b % 2) * 100) + " " + std::to_string(10 + (b / 2) * 40) +
                        " {} {} {} additem pop ";
            if (d == 4) text += "d modeless ";
            text += "d opendialog ";
        }
        app.interpreter->ExecuteText(text);
        if (ui.dialogs.stack().size() != 5) std::fprintf(stderr, "the five dialogs did not open\n");
        ui.dialogs.RedrawDialogs(true);
        display.FlushDirtyRects();
    }
    ~Scene() {
        ui.Attach(nullptr);
        app.services.ui = nullptr;
        app.services.display = nullptr;
        display.AttachApp(nullptr);
    }
};

void BM_DialogFrameWithMovingPointer(benchmark::State& state) {
    Scene scene;
    int32_t x = 0, y = 0, old_x = 0, old_y = 0;
    for (auto _ : state) {
        x = (x + 7) % 608;
        y = (y + 5) % 448;
        scene.ui.dialogs.HandleMouse(platform::WM_MOUSEMOVE, x, y);
        DirtyRectList& screen = scene.display.ScreenList();
        screen.Add(old_x, old_y, old_x + 31, old_y + 31);
        screen.Add(x, y, x + 31, y + 31);
        scene.ui.dialogs.RedrawDialogs(false);
        scene.display.FlushDirtyRects();
        old_x = x;
        old_y = y;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DialogFrameWithMovingPointer);

void BM_DialogFullRedraw(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.ui.dialogs.RedrawDialogs(true);
        scene.display.FlushDirtyRects();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DialogFullRedraw);

}  // namespace
}  // namespace qorse

BENCHMARK_MAIN();
