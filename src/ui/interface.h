#pragma once
// The interface of one App: its dialogs, its hotkeys and the routing of keys and window
// commands, as the frame reaches them through the interface service. The program builds one
// and hands it to the App; tests may build one per App, side by side.
//
// Mouse messages go to the dialogs first (DialogStack::HandleMouse); what they leave, the
// mouse at the screen's border scrolls the map view.

#include <cstdint>
#include <span>
#include <string>

#include "app/services.h"
#include "script/interpreter.h"
#include "ui/dialog_stack.h"
#include "ui/hotkeys.h"

namespace qorse {

class App;

// The network panel's chat input line as the key routing types into it: while it is open
// every character goes to it and key-downs reach nothing.
class ChatInputLine {
public:
    virtual ~ChatInputLine() = default;
    virtual bool Active() = 0;
    // The line with its three-character prefix.
    virtual std::string& Text() = 0;
    virtual void Redraw() = 0;
    virtual void Close() = 0;
    virtual void Send() = 0;
};

// The accelerator table "ACCEL_KEYS": Ctrl and Alt with the main keyboard's digits and the
// keypad digits become the combat screen's group commands.
std::span<const platform::Accelerator> AcceleratorTable();

class Interface : public InterfaceService {
public:
    Interface() = default;
    explicit Interface(App* app) { Attach(app); }
    ~Interface() override;
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // Serves this App, and draws its dialogs on the App's display when that is ours.
    void Attach(App* app);
    App* app() const { return app_; }

    // ---- the interface service ----
    void OnKey(uint32_t key, bool is_character, bool is_release) override;
    void OnMouse(uint32_t message, int x, int y) override;
    bool OnCommand(uint32_t command) override;
    int GetActiveDialogId() override { return dialogs.GetActiveDialogId(); }
    void CloseDialog(int id) override { dialogs.CloseDialog(id); }
    void DestroyDialogs() override;
    bool TooltipPending() override { return false; }
    void TooltipTick() override {}
    void ExpireMessageLines() override {}
    void ShowWindowsCursor() override {}
    int FreeDialog(int id) override { return dialogs.FreeDialog(id); }
    void SetButtonRepeatCounting(int on) override { dialogs.repeat_counting = on; }
    void CloseAllDialogs() override { dialogs.CloseAll(); }
    std::span<const platform::Accelerator> Accelerators() override { return AcceleratorTable(); }
    void ClosePopups() override { dialogs.ClosePopups(); }

    // The key routing in its fixed order: the chat line, F1 for the console, the dialogs,
    // arrow-key scrolling, the hotkeys. True when one of them took the key.
    bool RouteKey(uint32_t code, bool is_character, bool is_release);

    DialogStack dialogs;
    HotkeyTable hotkeys;
    int32_t arrow_keys_enabled = 1;
    int32_t script_window_enabled = 0;
    int32_t arrow_latch = 0;
    int32_t arrow_direction = -1;
    // The network panel's, once it exists.
    ChatInputLine* chat_line = nullptr;
    // The combat screen's group keys (the selection commands); nothing happens without it.
    void (*combat_group_key)(App& app, uint32_t command) = nullptr;

private:
    bool ChatKey(uint32_t code, bool is_character);
    bool ArrowKey(uint32_t code, bool is_release);

    App* app_ = nullptr;
};

// The App's interface when its interface service is ours; null otherwise.
Interface* InterfaceOf(Interpreter& in);

// The operators of the dialogs, the dialog stack, the keyboard and the buttons.
std::span<const OperatorEntry> DialogOperators();
std::span<const OperatorEntry> DialogStackOperators();
std::span<const OperatorEntry> KeyboardOperators();
std::span<const OperatorEntry> ButtonOperators();

}  // namespace qorse
