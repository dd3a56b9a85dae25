#pragma once
// The interface of one App: its dialogs, its hotkeys and the routing of keys and window
// commands, as the frame reaches them through the interface service. The program builds one
// and hands it to the App; tests may build one per App, side by side.
//
// It also holds the software pointer and its overlays, the order mode (what the next map
// click completes) and the mouse routing, which offers every mouse message to the open
// dialogs first, then to the order mode, then reads it by the screen that shows.

#include <cstdint>
#include <span>
#include <string>

#include "app/order_mode.h"
#include "app/services.h"
#include "script/interpreter.h"
#include "ui/container.h"
#include "ui/cursor_manager.h"
#include "ui/dialog_stack.h"
#include "ui/edit_input.h"
#include "ui/help_panels.h"
#include "ui/hotkeys.h"
#include "ui/path_display.h"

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

// What the mouse routing asks of the open dialogs, when something other than the dialog
// stack answers (tests); without one the stack does.
class MouseDialogs {
public:
    virtual ~MouseDialogs() = default;
    virtual bool AnyOpen() = 0;
    // The message offered to the top dialog and what it holds; 1 when a dialog took it.
    virtual int RouteMouse(uint32_t message, int32_t x, int32_t y) = 0;
};

// The mouse state that the frame and the scripts read.
struct MouseState {
    int32_t left_held = 0;
    uint32_t left_press_time = 0, left_release_time = 0;
    int32_t left_press_x = 0, left_press_y = 0, left_release_x = 0, left_release_y = 0;
    int32_t right_held = 0;
    uint32_t right_press_time = 0, right_release_time = 0;
    int32_t right_press_x = 0, right_press_y = 0, right_release_x = 0, right_release_y = 0;
};

class Interface : public InterfaceService, public ContainerHost {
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
    bool TooltipPending() override {
        return cursor.tooltip_state() == kTooltipPending || cursor.tooltip_state() == kTooltipShown;
    }
    void TooltipTick() override { cursor.TooltipTick(); }
    // `App::SetEditMode`: on closes every dialog and starts the editor's mouse recorder.
    void SetEditMode(int32_t on) override;
    void UpdatePathDisplay() override { path_display.Update(); }
    void CancelPathDisplay() override { path_display.Cancel(); }
    // The path shows, and the view follows the army when the local player asked for that.
    void OnArmyMoved(int32_t army) override;
    PathBallView* PathBalls() override { return &path_display; }
    void ExpireMessageLines() override {}
    void ShowWindowsCursor() override { cursor.ShowWindowsCursor(); }
    void BeginDragBox() override;
    void EndDragBox() override;
    void SetOrderMode(int32_t mode) override { ChangeOrderMode(mode); }
    int32_t OrderMode() override { return order_mode_; }
    void SetCursorType(int32_t type) override { cursor.SetCursorType(type); }
    bool CursorPosition(int32_t* x, int32_t* y) override;
    int32_t ThingUnderCursor(int32_t* first, int32_t* second) override;
    int FreeDialog(int id) override { return dialogs.FreeDialog(id); }
    void SetButtonRepeatCounting(int on) override { dialogs.repeat_counting = on; }
    void CloseAllDialogs() override { dialogs.CloseAll(); }
    std::span<const platform::Accelerator> Accelerators() override { return AcceleratorTable(); }
    void ClosePopups() override { dialogs.ClosePopups(); }

    // ---- the container drag ----
    ContainerDrag& Drag() override { return container_drag; }
    Container* FindDropTarget(int32_t x, int32_t y, const ContainerItem& item, int32_t* spot) override {
        return dialogs.FindDropTarget(x, y, item, spot);
    }

    // The key routing in its fixed order: the chat line, F1 for the console, the dialogs,
    // arrow-key scrolling, the hotkeys. True when one of them took the key.
    bool RouteKey(uint32_t code, bool is_character, bool is_release);

    // ---- mouse routing (mouse_routing.cpp) ----
    // `App::OnMouse`: 1 when something took the message.
    int RouteMouse(uint32_t message, int32_t x, int32_t y);
    // The order mode's handling of a map message; 1 when it took the message.
    int OnMapMouse(uint32_t message, int32_t x, int32_t y);
    void OnWorldLeftClick(int32_t x, int32_t y);
    // The clicks of the order modes that give the selected armies an order.
    void DefendOrMove(int32_t x, int32_t y, int32_t under);
    void OrderOnArmy(int32_t mode, int32_t target);
    int32_t OrderModeHoverShape(int32_t x, int32_t y, int32_t under);
    // The sprite under the pointer for the tooltip: a new one resets it, and its procedure
    // may show one.
    void HoverForTooltip(int32_t x, int32_t y, bool edit_mode);
    // Edge scrolling with its arrow shapes.
    void UpdateEdgeScroll(int32_t x, int32_t y);

    // ---- order modes (order_mode.cpp) ----
    // `App::SetOrderMode`: runs the end-order-mode procedure when a mode is left, sets the
    // mode's pointer shape; 0 (mode and shape kept) for a number that is no order mode.
    int ChangeOrderMode(int32_t mode);
    int32_t order_mode() const { return order_mode_; }
    // The faith of the spell being cast, else of the local player; -1.
    int32_t SpellCursorFaith();
    // A click on a target while a spell is targeted (order modes 2 to 4): 1 when the spell
    // was cast at it.
    int TargetSpell(int32_t location, int32_t sprite, int32_t unit);

    DialogStack dialogs;
    HotkeyTable hotkeys;
    int32_t arrow_keys_enabled = 1;
    // `disablemap`: the map takes no click and does not scroll at the edge until `enablemap`.
    int32_t map_disabled = 0;
    int32_t script_window_enabled = 0;
    int32_t arrow_latch = 0;
    int32_t arrow_direction = -1;
    // The network panel's, once it exists.
    ChatInputLine* chat_line = nullptr;
    // The combat screen's group keys (the selection commands); nothing happens without it.
    void (*combat_group_key)(App& app, uint32_t command) = nullptr;
    // Another answer for the mouse than the dialog stack's (tests); null: the stack.
    MouseDialogs* mouse_dialogs = nullptr;
    CursorManager cursor;
    MouseState mouse;
    ScriptObject end_order_mode_proc{};
    PathDisplay path_display;
    ContainerDrag container_drag;
    int32_t bargraphs_updating = 1;
    HelpPanelList help_panels;
    EditInput edit_input;
    int32_t tooltip_sprite = -1;  // the sprite the tooltip last saw under the pointer
    int32_t clicked_sprite = -1;
    int32_t highlighted_sprite = -1;

private:
    bool ChatKey(uint32_t code, bool is_character);
    bool ArrowKey(uint32_t code, bool is_release);

    App* app_ = nullptr;
    bool last_down_to_dialog_ = false;
    int32_t order_mode_ = 0;
    bool ambience_pending_ = true;
};

// The App's interface when its interface service is ours; null otherwise.
Interface* InterfaceOf(Interpreter& in);

// The operators of the dialogs, the dialog stack, the keyboard and the buttons.
std::span<const OperatorEntry> DialogOperators();
// enumselectarmyactions, enumselectgroupactions.
std::span<const OperatorEntry> CombatActionOperators();
std::span<const OperatorEntry> DialogStackOperators();
std::span<const OperatorEntry> KeyboardOperators();
std::span<const OperatorEntry> ButtonOperators();
std::span<const OperatorEntry> OrderModeOperators();
std::span<const OperatorEntry> TooltipOperators();
std::span<const OperatorEntry> DisplayModeOperators();
// The widgets' operators and the help panels' (each in its own file).
std::span<const OperatorEntry> EditBoxOperators();
std::span<const OperatorEntry> SliderOperators();
std::span<const OperatorEntry> BarGraphOperators();
std::span<const OperatorEntry> SelectionBoxOperators();
std::span<const OperatorEntry> ContainerOperators();
std::span<const OperatorEntry> HelpPanelOperators();
std::span<const OperatorEntry> EditInputOperators();
std::span<const OperatorEntry> PathIndicatorOperators();

}  // namespace qorse
