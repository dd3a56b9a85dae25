// Opens the script console in its real window and prints what the console holds as it
// changes, one line each: "LINE <text>" for every line added to the list, "STACK <n>" for the
// stack count, "COMMAND <text>" for the command line, "ACTIVE 1" / "ACTIVE 0" as the console
// gains and loses the keyboard, and "HIDDEN" when it was closed, after which the probe ends.
// Prints "READY" once the window is shown. Exit code 0 after the close; 2 when it never came,
// 3 when no display could be opened, 1 when the console could not be opened.

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/window.h"
#include "script/interpreter.h"
#include "script/script_window.h"
#include "script/script_window_view.h"
#include "support/temp_folder.h"

namespace {

using namespace qorse;

void Print(const char* what, const std::string& text) {
    std::printf("%s %s\n", what, text.c_str());
    std::fflush(stdout);
}

}  // namespace

// SDL's video start-up opens a D-Bus connection whose library keeps a buffer until its own
// shutdown call, which SDL does not make; the leak checker of sanitizer builds reads this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main() {
    if (platform::IsHeadless()) {
        std::fprintf(stderr, "console_probe: no display\n");
        return 3;
    }
    const qorse::testing::TempFolder folder("console_probe");
    const std::filesystem::path output = folder / "console.tmp";
    int result = 2;
    {
        Interpreter in({}, {});
        in.post_quit = [] {};
        // The console tells its front-end when it goes: the front-end must outlive it.
        WindowScriptFrontEnd front_end;
        ScriptWindow console(&in, output.string());
        front_end.Attach(&console);
        console.SetFrontEnd(&front_end);
        console.set_console_window = [](ScriptWindow* w) { Print("ACTIVE", w ? "1" : "0"); };
        if (!console.RedirectOutput() || !console.Open()) {
            std::fprintf(stderr, "console_probe: the console did not open\n");
            return 1;
        }
        std::printf("READY\n");
        std::fflush(stdout);

        size_t lines = 0;
        std::string stack;
        std::string command;
        // Long enough for any driver; a probe left behind must not run for ever.
        constexpr uint32_t kGiveUpMs = 20000;
        platform::RefreshClock();
        const uint32_t start = platform::TickCount();
        for (;;) {
            platform::Message m;
            while (platform::PeekMessage(&m, platform::PM_REMOVE)) {
                platform::TranslateMessage(m);
                platform::DispatchMessage(m);
            }
            console.Poll();
            if (console.lines().size() < lines) lines = 0;  // cleared
            for (; lines < console.lines().size(); ++lines) Print("LINE", console.lines()[lines]);
            if (console.stack_count() != stack) Print("STACK", stack = console.stack_count());
            if (console.command_line() != command) Print("COMMAND", command = console.command_line());
            if (!console.IsVisible()) {
                std::printf("HIDDEN\n");
                std::fflush(stdout);
                result = 0;
                break;
            }
            platform::RefreshClock();
            if (platform::TickCount() - start > kGiveUpMs) {
                std::fprintf(stderr, "console_probe: not closed in time\n");
                break;
            }
            platform::WaitMessage(10);
        }
    }
    platform::ShutdownWindowSystem();
    return result;
}
