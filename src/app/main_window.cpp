// The program entry and the main window's procedure: window messages become calls on the App.

#include "app/app.h"
#include "platform/debug_output.h"
#include "platform/quit.h"
#include "platform/quit_signals.h"

namespace qorse {

namespace {

// The App of the main window. The window procedure is called by the platform with no user
// pointer (its window class names a plain function, as the original's did), so the one
// main window's App is kept here while WinMain runs it; nothing else reads it.
App* g_main_window_app = nullptr;

// Ties the global pointer to a scope, so that each return from WinMain clears it. Only one may
// exist at a time: a second would overwrite the pointer, and its end would leave the first without
// an App.
class MainWindowApp {
public:
    explicit MainWindowApp(App& app) { g_main_window_app = &app; }
    ~MainWindowApp() { g_main_window_app = nullptr; }
    // A copy's destructor would clear the pointer while the first object is still in use.
    MainWindowApp(const MainWindowApp&) = delete;
    MainWindowApp& operator=(const MainWindowApp&) = delete;
};

}  // namespace

intptr_t MainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wparam,
                        intptr_t lparam) {
    using namespace platform;
    App* app = g_main_window_app;
    // Messages that arrive outside the guard's lifetime get the default handling.
    if (!app) return DefWindowProc(window, message, wparam, lparam);
    InterfaceService* ui = app->services.ui;
    switch (message) {
        case kMessageDestroy:
            // Set before Shutdown, so that key and mouse messages arriving during it no longer
            // reach the interface, and the loop in WinMain ends.
            app->QuitFlag = 1;
            app->Shutdown();
            PostQuitMessage(0);
            return 0;
        case kMessageResize:
            if (wparam == SIZE_MINIMIZED) {
                app->WindowMinimized = 1;
            } else if (wparam == SIZE_RESTORED && app->WindowMinimized) {
                app->Redraw(false);
                app->WindowMinimized = 0;
            }
            return 0;
        case kMessageSetFocus:
            // For this message wparam names the window that lost the focus, and for
            // kMessageKillFocus the one that gains it. A change that names the main window itself
            // is ignored in both.
            if (WindowFromParam(wparam) != app->MainWindow) {
                app->WindowActive = 1;
                app->Redraw(true);
            }
            return 0;
        case kMessageKillFocus:
            if (WindowFromParam(wparam) != app->MainWindow) app->WindowActive = 0;
            return 0;
        case kMessagePaint:
            // Marks the window as painted; otherwise the paint message would keep coming back.
            ValidateRect(window);
            if (!app->ScriptConsoleWindow) app->Present();
            return 0;
        case kMessageClose:
            DebugOutput("Received WM_CLOSE\r\n");
            // The default handling destroys the window, which leads to kMessageDestroy and the
            // shutdown there.
            return DefWindowProc(window, message, wparam, lparam);
        case kMessageActivateApp: {
            const bool active = wparam != 0 && GetForegroundWindow() == app->MainWindow;
            app->WindowActive = active ? 1 : 0;
            // Keys released while another application is active send no key-up here, so they would
            // otherwise seem held on return.
            if (!active) app->KeysHeld.fill(0);
            if (active) app->Redraw(true);
            return 0;
        }
        case kMessageKeyDown:
            app->NoteKey(static_cast<uint32_t>(wparam), true);
            // The two flags tell the interface what it gets: the first marks a character, the
            // second a key release.
            if (!app->QuitFlag && ui) ui->OnKey(static_cast<uint32_t>(wparam), false, false);
            return 0;
        case kMessageKeyUp:
            app->NoteKey(static_cast<uint32_t>(wparam), false);
            if (!app->QuitFlag && ui) ui->OnKey(static_cast<uint32_t>(wparam), false, true);
            return 0;
        case kMessageChar:
            if (!app->QuitFlag && ui) ui->OnKey(static_cast<uint32_t>(wparam), true, false);
            return 0;
        case kMessageCommand:
            // The interface has first claim; the network sees 103 or 104 only if the interface
            // declines the command.
            if (ui && ui->OnCommand(static_cast<uint32_t>(wparam))) return 0;
            if ((wparam == 103 || wparam == 104) && app->services.net)
                app->services.net->OnServiceCommand(static_cast<uint32_t>(wparam), lparam);
            return 0;
        case kMessageMouseMove:
        case kMessageLeftDown:
        case kMessageLeftUp:
        case kMessageLeftDoubleClick:
        case kMessageRightDown:
        case kMessageRightUp:
            if (!app->QuitFlag && ui)
                ui->OnMouse(message, static_cast<int>(lparam & 0xffff),
                            static_cast<int>((lparam >> 16) & 0xffff));
            return 0;
        default:
            return DefWindowProc(window, message, wparam, lparam);
    }
}

int WinMain(App& app, const std::string& given_command_line) {
    // Must precede CreateWindow, since the window procedure finds the App only through this guard.
    const MainWindowApp window_app(app);
    const platform::QuitSignals quit_signals;
    std::string command_line = given_command_line;
    // True only when the text starts with these two characters; the lobby is then not asked at
    // all.
    if (command_line.rfind("/*", 0) == 0) {
        app.NotFromLobby = 1;
    } else if (app.services.net && app.services.net->GetLobbySessionName(&command_line)) {
        app.NotFromLobby = 0;
    } else if (app.services.net && app.services.net->SpawnLobbyStub(command_line)) {
        // The lobby stub takes over, so this run ends before any window exists.
        return 1;
    } else {
        app.NotFromLobby = 1;
    }

    if (!platform::RegisterClass({"VXCLASS", platform::CS_DBLCLKS, MainWindowProc})) return 0;
    platform::WindowHandle window = platform::CreateWindow(
        "VXCLASS", "Crown of Ashes", platform::WS_POPUP | platform::WS_VISIBLE | platform::WS_SYSMENU,
        0, 0, 640, 480);
    if (window == platform::WindowHandle::kNone) return 0;
    // "ACCEL_KEYS": the combat screen's keys, the interface's table.
    app.Accelerators.clear();
    if (app.services.ui) {
        const std::span<const platform::Accelerator> keys = app.services.ui->Accelerators();
        app.Accelerators.assign(keys.begin(), keys.end());
    }

    if (!app.Init(window, command_line)) {
        // Destroying the window sends kMessageDestroy, so App::Shutdown still runs after a failed
        // Init, while the guard is alive.
        platform::DestroyWindow(window);
        return 0;
    }
    platform::UpdateWindow(window);
    platform::DebugOutput("Before WinMain message loop\r\n");
    while (!app.QuitFlag) app.RunFrame();
    platform::DebugOutput("Past exception handler\r\n");
    return 0;
}

}  // namespace qorse
