// One frame of a dialog with every widget kind open, headless, and the pointer moving over
// it: an edit box scrolling as a ticker, a container of six items with labels, a slider of
// three thumbs, a bar graph whose amount a procedure gives, a selection box of eight items,
// and a tooltip shown over them. Each frame the mouse message goes through the dialog, the
// tooltip's timer runs, the pointer's old and new areas are dirtied, the dialog repaints
// inside the dirty rectangles (the ticker and the graph change at every update), the
// overlays are drawn and the rectangles go to the screen.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/font.h"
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
    GraphicPage font_page{64, 16};

    Scene() {
        display.Init(platform::WindowHandle::kNone, false);
        app.services.display = &display;
        display.AttachApp(&app);
        app.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        app.services.ui = &ui;
        ui.Attach(&app);
        ui.cursor.Attach(&display, &app);
        GraphicPool& pool = display.graphic_pool;
        auto font = std::make_unique<Font>(&font_page, 6, 10, 0);
        for (int c = 1; c < 256; ++c) {
            Glyph& g = font->glyphs[static_cast<size_t>(c)];
            g.advance = 6;
            g.right = 6;
            g.image = Doodad(&font_page, 0, 0, 6, 10);
        }
        const std::string f = std::to_string(pool.Insert(Type_Font, std::move(font)));
        auto solid = [&pool](int32_t w, int32_t h, uint16_t colour) {
            const int32_t page = pool.CreatePage(w, h, true);
            GraphicPage* p = pool.GetPage(page);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) reinterpret_cast<uint16_t*>(p->Row(y))[x] = colour;
            return std::to_string(pool.CreateDoodad(page, 0, 0, w, h));
        };
        const std::string bg = solid(600, 400, 0x3333), pic = solid(16, 16, 0x7777), panel = solid(240, 40, 0x1111);
        const std::string thumb = solid(8, 16, 0xffff), fill = solid(4, 8, 0x07e0), bar = solid(4, 16, 0xf800);
        const std::string mark = solid(20, 20, 0x001f);
        std::string text = "500 dict begin 4 maxdialogs " + f + " settooltipfont /n 0 def ";
        text += "/t \"the news of the day rolls up line by line over the panel\" def ";
        text += "/e 9 120 60 t 0 " + f + " 1 editbox def e 0 seteditscrolldelay e 0 seteditscrolltick ";
        text += "/c " + panel + " " + f + " {pop pop pop} {pop pop} {pop pop pop \"label\"} 1 ";
        for (int s = 0; s < 6; ++s)
            text += std::to_string(s * 40) + " 0 40 40 1 2 1 5 " + pic + " " + std::to_string(s) + " 1 ";
        text += "6 container def ";
        text += "/s " + panel + " 10 12 220 16 xywh " + thumb + " " + fill + " " + fill + " " + fill + " " + fill +
                " -1 -1 -1 -1 {pop pop pop} 0 3 slider def ";
        text += "/g " + panel + " " + bar + " {/n n 1 add 100 mod def n} 100 0 4 2 -1 bargraph def ";
        text += "/b selectionbox def b 0 5 " + panel + " setselectionbox b 0 6 " + mark + " setselectionbox ";
        text += "b 0 4 8 setselectionbox ";
        for (int i = 0; i < 8; ++i) text += "b " + std::to_string(i) + " 0 " + std::to_string(i * 28) + " setselectionbox ";
        text += "/d 6 dialog def d " + bg + " 20 40 {} {} {} {} dialoginfo ";
        text += "d e 10 10 {} {} {} additem pop d c 10 90 {} {} {} additem pop d s 10 150 {} {} {} additem pop ";
        text += "d g 10 200 {} {} {} additem pop d b 10 250 {} {} {} additem pop d opendialog ";
        text += "2 512 or 0 \"a tooltip\\nof two lines\\n\" tooltip_quick";
        app.interpreter->ExecuteText(text);
        if (ui.dialogs.stack().size() != 1 || ui.cursor.tooltip_state() != kTooltipShown)
            std::fprintf(stderr, "the widget dialog did not open\n");
        ui.dialogs.RedrawDialogs(true);
        display.FlushDirtyRects();
    }
    ~Scene() {
        ui.cursor.Attach(nullptr, nullptr);
        ui.Attach(nullptr);
        app.services.ui = nullptr;
        app.services.display = nullptr;
        display.AttachApp(nullptr);
    }
};

void BM_WidgetFrameWithMovingPointer(benchmark::State& state) {
    Scene scene;
    int32_t x = 0, y = 0, old_x = 0, old_y = 0;
    for (auto _ : state) {
        x = 30 + (x + 7) % 560;
        y = 50 + (y + 5) % 380;
        scene.ui.dialogs.HandleMouse(platform::kMessageMouseMove, x, y);
        scene.ui.TooltipTick();
        DirtyRectList& screen = scene.display.ScreenList();
        screen.Add(old_x, old_y, old_x + 31, old_y + 31);
        screen.Add(x, y, x + 31, y + 31);
        scene.ui.dialogs.RedrawDialogs(false);
        scene.display.FlushDirtyRects();
        scene.ui.cursor.MoveTo(x, y);
        old_x = x;
        old_y = y;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WidgetFrameWithMovingPointer);

}  // namespace
}  // namespace qorse

BENCHMARK_MAIN();
