// One pass of the main loop, and the shutdown that runs once when the main window goes.

#include <filesystem>

#include "app/app.h"
#include "platform/debug_output.h"
#include "platform/quit_signals.h"
#include "script/script_window.h"

namespace qorse {

void App::RunFrame() {
    MovieService* movie = services.movie;
    const bool playing = movie && movie->Playing();
    if (!playing) {
        game.Tick();
        // Map objects that the tick's scripts and hooks removed are freed here, when no walk
        // of the sprite list is running.
        game.FreeRemovedSprites();
        if (QuitFlag) return;
        if (services.net) services.net->PulseLockstep();
    }
    if (QuitFlag) return;

    if (DialogTimeout != 0 && services.ui &&
        static_cast<int32_t>(platform::TickCount() - DialogTimeout) >= 0)
        services.ui->CloseDialog(services.ui->GetActiveDialogId());

    if (playing) {
        movie->ShowFrame();
        movie->WaitForNextFrame();
        if (movie->AtLastFrame()) movie->Close();
    }

    if (services.sound && services.sound->FaithMusicEnded()) {
        if (Selections[static_cast<size_t>(CurrentSelection)].view_mode == 2)
            services.sound->PlayFaithMusic(CurrentSelection);
        else
            services.sound->RestartLastTune();
    }

    if (services.ui && services.ui->TooltipPending()) services.ui->TooltipTick();
    if (RightClickHoldPending) CheckRightClickHold();
    // The message lines belong to the interface and the network.
    if (services.ui) services.ui->ExpireMessageLines();

    if (ModalDepth <= 0) {
        if (services.net) services.net->PumpMessages();
        game.FreeRemovedSprites();  // and those that the executed messages removed
        if (QuitFlag) return;
    } else if (services.net) {
        services.net->SendPulse();
    }

    if (script_window) script_window->Poll();

    // SIGINT or SIGTERM: the game ends as when its window is closed.
    if (platform::TakeQuitSignal()) {
        platform::DebugOutput("A signal asks the game to end\r\n");
        Exit();
    }

    bool any = false;
    platform::Message msg;
    while (platform::PeekMessage(&msg)) {
        any = true;
        if (platform::TranslateAccelerator(MainWindow, Accelerators, msg)) continue;
        if (msg.message == platform::kMessageQuit) {
            platform::DebugOutput("Received WM_QUIT\r\n");
            QuitFlag = 1;
            continue;
        }
        // The console's front-ends take their input outside the main window's messages, so
        // nothing here is the console's to take.
        platform::TranslateMessage(msg);
        platform::DispatchMessage(msg);
    }
    // Nothing arrived and nothing is due: wait for the next event rather than spin.
    if (!any && !QuitFlag && !playing) platform::WaitMessage(1);
}

void App::Shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    if (services.ui) services.ui->DestroyDialogs();
    MessageQueue.Free();
    if (services.net) services.net->Disconnect();
    // The worker reads the map that the reset releases: it ends first.
    game.StopFindMoveThread();
    game.Reset();
    if (services.movie) services.movie->Close();
    if (services.sound) services.sound->Shutdown();
    if (services.display) services.display->Release();
    if (script_window) script_window->Destroy();
    if (interpreter) {
        interpreter->error_code = kErrQuit;
        interpreter->stop_flag = 1;
        interpreter->exit_flag = 1;
    }
    if (UseArchives) CloseArchives();
    platform::DebugOutput("TFileDestroy not called\r\n");
    std::error_code ec;
    std::filesystem::remove("temp.tmp", ec);
    RemoveWorkFiles();
}

}  // namespace qorse
