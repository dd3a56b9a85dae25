// The game program. Builds the App and the subsystems' services inside main (no thread or
// global object starts before it), hands the command line to WinMain and returns its result.

#include <string>

#include "app/app.h"
#include "audio/sound_manager.h"
#include "graphics/display.h"
#include "net/network_frame.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "qorse/game_operator_table.h"
#include "script/script_window.h"
#include "ui/interface.h"

int main(int argc, char** argv) {
    // The original program received its arguments as one line of text.
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }

    int result;
    {
        qorse::platform::ClockThread clock;
        qorse::Display display;
        qorse::SoundManager sound;
        qorse::MoviePlayer movie;
        qorse::Interface ui;
        qorse::TerminalScriptFrontEnd terminal;

        qorse::App app;
        qorse::net::NetworkFrame network(app);
        app.game_operators = qorse::GameOperatorTable();
        app.services.net = &network;
        app.services.display = &display;
        app.services.sound = &sound;
        app.services.movie = &movie;
        app.services.ui = &ui;
        app.console_front_end = &terminal;
        result = qorse::WinMain(app, command_line);
    }
    qorse::platform::ShutdownWindowSystem();
    return result;
}
