#pragma once
// An App with a headless display, this interface and the whole game-operator table, as the
// program puts them together; scripts build the dialogs, the test sends the mouse and keys.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "graphics/display.h"
#include "graphics/graphic_pool.h"
#include "platform/window.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "ui/interface.h"

namespace qorse::testing {

class UiTest : public ::testing::Test {
protected:
    UiTest() {
        display_.Init(platform::WindowHandle::kNone, false);
        app_.UseArchives = 0;
        app_.services.display = &display_;
        display_.AttachApp(&app_);
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        app_.services.ui = &ui_;
        ui_.Attach(&app_);
        runner_.Attach(*app_.interpreter);
        runner_.Execute("500 dict begin 20 maxdialogs");
    }
    ~UiTest() override {
        ui_.Attach(nullptr);
        app_.services.ui = nullptr;
        app_.services.display = nullptr;
        display_.AttachApp(nullptr);
    }

    // The integers the text leaves and the lines it writes ("a b | line | line"); the
    // quotes that `print` puts around a string are left out.
    std::string Run(const std::string& text) { return Unquoted(runner_.RunForIntegers(text)); }
    std::string Types(const std::string& text) { return Unquoted(runner_.RunForTypes(text)); }
    // The lines written since the last look, joined by "|".
    std::string Lines() {
        std::string out;
        for (const std::string& l : runner_.Lines()) out += (out.empty() ? "" : "|") + l;
        return Unquoted(out);
    }
    static std::string Unquoted(std::string s) {
        std::erase(s, '"');
        return s;
    }
    // A mouse message for the dialogs; the lines its procedures wrote.
    std::string Mouse(uint32_t message, int x, int y) {
        ui_.dialogs.HandleMouse(message, x, y);
        return Lines();
    }
    std::string Click(int x, int y) {
        ui_.dialogs.HandleMouse(platform::WM_LBUTTONDOWN, x, y);
        ui_.dialogs.HandleMouse(platform::WM_LBUTTONUP, x, y);
        return Lines();
    }
    // A 16-bit picture of w x h whose pixels are 1 except where `hole` says 0, as a doodad.
    int32_t Picture(int32_t w, int32_t h, bool (*hole)(int32_t x, int32_t y) = nullptr) {
        GraphicPool& pool = display_.graphic_pool;
        const int32_t page = pool.CreatePage(w, h, true);
        GraphicPage* p = pool.GetPage(page);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) reinterpret_cast<uint16_t*>(p->Row(y))[x] = hole && hole(x, y) ? 0 : 1;
        return pool.CreateDoodad(page, 0, 0, w, h);
    }
    std::string Id(int32_t slot) { return std::to_string(kDialogIdBase + slot); }

    TempFolder dir_{"ui", TempFolder::kEnter};
    Display display_;
    App app_;
    Interface ui_;
    ScriptRunner runner_{dir_.path() / "out.log"};
};

}  // namespace qorse::testing
