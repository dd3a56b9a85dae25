// The game program. Builds the App and the subsystems' services inside main (no thread or
// global object starts before it), hands the command line to WinMain and returns its result.

#include <memory>
#include <string>

#include "app/app.h"
#include "audio/movie_player.h"
#include "audio/sound_manager.h"
#include "graphics/display.h"
#include "graphics/player_kel_service.h"
#include "net/network_frame.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "qorse/game_operator_table.h"
#include "qorse/program.h"
#include "script/script_window.h"
#include "script/script_window_view.h"
#include "ui/interface.h"
#include "ui/selection.h"
#include "ui/selection_commands.h"
#include "world/map_view.h"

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
        qorse::PlayerKelService kels;
        qorse::SoundManager sound;
        qorse::MoviePlayer movie;
        qorse::Interface ui;
        qorse::SelectionRules selection_rules;
        // The console in a window of its own, or on the terminal when there is no display.
        std::unique_ptr<qorse::ScriptWindowFrontEnd> console = qorse::MakeScriptFrontEnd();

        qorse::App app;
        qorse::BuildProgramWorld(app.game);
        display.AttachApp(&app);
        // The world's map on the display's terrain view; it lets go before the App ends.
        qorse::MapView map_view(*app.game.GetMap(), display);
        kels.set_pool(&display.graphic_pool);
        movie.AttachApp(&app);
        sound.AttachApp(&app);
        app.game.Kels = &kels;
        qorse::net::NetworkFrame network(app);
        qorse::RegisterGameMessageHandlers(network.lockstep().Handlers(), app.game);
        app.game_operators = qorse::GameOperatorTable();
        app.services.net = &network;
        app.services.display = &display;
        app.services.sound = &sound;
        app.services.movie = &movie;
        app.services.ui = &ui;
        ui.Attach(&app);
        app.services.selection = &selection_rules;
        // The combat screen's group keys are the selection commands'.
        ui.combat_group_key = [](qorse::App& a, uint32_t key) {
            qorse::selection::HandleCombatGroupKey(a, a.LocalSelection(), static_cast<int32_t>(key));
        };
        // The pointer and its overlays go onto the display's back buffer around each copy.
        ui.cursor.Attach(&display, &app);
        display.overlays = &ui.cursor;
        app.console_front_end = console.get();
        result = qorse::WinMain(app, command_line);
        // A start that handed over to the lobby stub ran no frame and shut nothing down: the
        // App lets go of its services here, while they still live.
        app.Shutdown();
    }
    qorse::platform::ShutdownWindowSystem();
    return result;
}
