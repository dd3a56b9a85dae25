#pragma once
// An App that hosts a test's interpreter with the test's display as its display service, so
// that the graphics operators find the display and its pool as they do in the program.

#include "app/app.h"
#include "graphics/display.h"
#include "script/interpreter.h"

namespace qorse::testing {

class DisplayHost {
public:
    DisplayHost(Display& display, Interpreter& in) : display_(display) {
        app.UseArchives = 0;  // the test's files are loose files
        app.services.display = &display;
        display.AttachApp(&app);
        in.set_host(&app);
    }
    // The display stays the test's: the App's shutdown must not release it.
    ~DisplayHost() {
        app.services.display = nullptr;
        display_.AttachApp(nullptr);
    }
    DisplayHost(const DisplayHost&) = delete;
    DisplayHost& operator=(const DisplayHost&) = delete;

    App app;

private:
    Display& display_;
};

}  // namespace qorse::testing
