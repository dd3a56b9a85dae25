// The routing of keys and window commands. A key goes, in this order, to the chat input line,
// to F1 (the script console), to the open dialogs, to the arrow-key scrolling of the map and
// finally to the script's hotkeys; the accelerator commands become the combat screen's group
// keys.

#include <array>

#include "app/app.h"
#include "platform/window.h"
#include "ui/interface.h"

namespace qorse {

namespace {

// Sorts key events and accelerator commands to the part of the game that takes them. OnKey hands
// an event to RouteKey, which asks the stages in turn and stops at the first that uses it;
// OnCommand is a separate way in for the combat screen. The arrow stage keeps arrow_latch and
// arrow_direction from one event to the next. The script operators at the end set the two switches
// that the routing reads.
constexpr uint32_t kChatLineMax = 100;
// Backspace stops at this length, so the first three characters stay: a line of 4 shrinks to 3, a
// line of 3 is left alone.
constexpr size_t kChatPrefix = 3;

// Each digit fills three slots ten apart: for d = 3, slot 3 is Ctrl+3 with command 1003, slot 13
// is Alt+3 with 2003 and slot 23 is numpad 3 with 4003.
constexpr std::array<platform::Accelerator, 30> MakeAccelerators() {
    std::array<platform::Accelerator, 30> t{};
    for (uint16_t d = 0; d < 10; ++d) {
        t[d] = {platform::FVIRTKEY | platform::FCONTROL, static_cast<uint16_t>('0' + d), static_cast<uint16_t>(1000 + d)};
        t[10 + d] = {platform::FVIRTKEY | platform::FALT, static_cast<uint16_t>('0' + d), static_cast<uint16_t>(2000 + d)};
        t[20 + d] = {platform::FVIRTKEY, static_cast<uint16_t>(platform::VK_NUMPAD0 + d), static_cast<uint16_t>(4000 + d)};
    }
    return t;
}

constexpr std::array<platform::Accelerator, 30> kAccelKeys = MakeAccelerators();

// The C library's letters and digits in the "C" locale, whatever the locale of the process.
bool IsLetterOrDigit(uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsGroupCommand(uint32_t command) {
    const uint32_t c = command & 0xFFFF;
    return (c >= 1000 && c <= 1009) || (c >= 2000 && c <= 2009) || (c >= 3000 && c <= 3009) ||
           (c >= 4000 && c <= 4009);
}

}  // namespace

std::span<const platform::Accelerator> AcceleratorTable() { return kAccelKeys; }

bool Interface::OnCommand(uint32_t command) {
    if (!app_ || app_->LocalSelection().view_mode != kCombatScreen || !IsGroupCommand(command)) return false;
    // The command goes on unmasked, and it counts as handled even when no handler is set.
    if (combat_group_key) combat_group_key(*app_, command);
    return true;
}

void Interface::OnKey(uint32_t key, bool is_character, bool is_release) { RouteKey(key, is_character, is_release); }

bool Interface::ChatKey(uint32_t code, bool is_character) {
    if (!is_character) return false;
    std::string& text = chat_line->Text();
    // The limit counts the kept prefix too. A character refused here, such as punctuation or a
    // letter past the limit, reaches the switch and is swallowed.
    if ((IsLetterOrDigit(code) || code == ' ') && text.size() < kChatLineMax) {
        text.push_back(static_cast<char>(code));
        chat_line->Redraw();
        return true;
    }
    switch (code) {
        case 27: chat_line->Close(); break;
        case 8:
            if (text.size() > kChatPrefix) {
                text.pop_back();
                chat_line->Redraw();
            }
            break;
        case 13: chat_line->Send(); break;
        default: break;
    }
    return true;
}

// False when the key must go no further (a scroll step is still under way).
bool Interface::ArrowKey(uint32_t code, bool is_release) {
    DisplayService* display = app_ ? app_->services.display : nullptr;
    if (is_release) {
        arrow_latch = 0;
        arrow_direction = -1;
        return true;
    }
    // The first key down sets the latch, arrow or not, and the direction then holds until a
    // release. So the character that follows its key-down cannot pass for an arrow: '(' has code
    // 40, the same as VK_DOWN.
    if (arrow_latch == 0 && arrow_keys_enabled) {
        switch (code) {
            case platform::VK_UP: arrow_direction = 0; break;
            case platform::VK_DOWN: arrow_direction = 4; break;
            case platform::VK_LEFT: arrow_direction = 6; break;
            case platform::VK_RIGHT: arrow_direction = 2; break;
            default: break;
        }
        arrow_latch = 1;
    }
    if (arrow_latch && arrow_direction >= 0 && app_) {
        if (display && display->MapViewScrolling()) return false;
        app_->SetScrollDirection(arrow_direction);
        if (app_->AutoScrollDirection >= 0 && display) {
            display->AutoScrollMapView();
            display->SetScrollRequest(-1);
        }
    }
    return true;
}

bool Interface::RouteKey(uint32_t code, bool is_character, bool is_release) {
    if (chat_line && chat_line->Active()) return ChatKey(code, is_character);
    // The character 'p' has code 112, the same as VK_F1, hence the test for a key-down.
    if (!is_character && !is_release && code == platform::VK_F1 && script_window_enabled && app_) {
        app_->OpenScriptWindow();
        return true;
    }
    if (!is_release && dialogs.GetActiveDialogId() >= 0 && dialogs.HandleKey(code, is_character)) return true;
    if (!ArrowKey(code, is_release)) return false;
    if (is_release) return true;
    Interpreter* in = app_ ? app_->interpreter.get() : nullptr;
    // The base keeps key-downs apart from characters of the same number, so 'p' and F1 can have
    // separate hotkeys.
    const int32_t key = static_cast<int32_t>(is_character ? code : code + kKeyDownHotkeyBase);
    if (in && hotkeys.Dispatch(key, *in)) return true;
    return true;
}

// ---------------------------------------------------------------- operators

namespace {

// Member and value are template arguments, so each pairing is a plain function that fits the
// operator table; it takes no operands.
template <int32_t Interface::*kSwitch, int32_t kValue>
void op_setswitch(Interpreter& in) {
    if (Interface* ui = InterfaceOf(in)) ui->*kSwitch = kValue;
}

constexpr OperatorEntry kKeyboardOperators[] = {
    {"enablearrowkeys", op_setswitch<&Interface::arrow_keys_enabled, 1>},
    {"disablearrowkeys", op_setswitch<&Interface::arrow_keys_enabled, 0>},
    {"enablescriptwindow", op_setswitch<&Interface::script_window_enabled, 1>},
    {"disablescriptwindow", op_setswitch<&Interface::script_window_enabled, 0>},
};

}  // namespace

std::span<const OperatorEntry> KeyboardOperators() { return kKeyboardOperators; }

}  // namespace qorse
