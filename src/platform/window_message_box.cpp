/*
 * Shows one of the platform's message boxes through SDL and returns the answer its caller expects.
 * The style word decides everything: its low bits pick the button set, the next ones the icon, and
 * bits 8 to 11 the button Enter presses. When SDL cannot show the box, the text goes to the debug
 * output and a default answer is returned.
 */
#include "platform/window_message_box.h"

#include <SDL2/SDL.h>

#include <string>

#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/window_sdl.h"
#include "platform/window_text.h"

namespace qorse::platform {

namespace {
// The platform's own dialog answers, IDOK to IDNO. They double as SDL button ids, so the button
// hit needs no translation.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

constexpr MessageBoxButton kOk{kIdOk, "OK"};
constexpr MessageBoxButton kCancel{kIdCancel, "Cancel"};
constexpr MessageBoxButton kAbort{kIdAbort, "Abort"};
constexpr MessageBoxButton kRetry{kIdRetry, "Retry"};
constexpr MessageBoxButton kIgnore{kIdIgnore, "Ignore"};
constexpr MessageBoxButton kYes{kIdYes, "Yes"};
constexpr MessageBoxButton kNo{kIdNo, "No"};

// Icon bits of the style (0x10 stop, 0x20 question, 0x30 exclamation, 0x40 information).
uint32_t IconFlags(uint32_t style) {
    // SDL has no question icon, so a question shares the information one.
    switch (style & 0xF0) {
        case 0x10: return SDL_MESSAGEBOX_ERROR;
        case 0x30: return SDL_MESSAGEBOX_WARNING;
        case 0x20:
        case 0x40: return SDL_MESSAGEBOX_INFORMATION;
        default: return 0;
    }
}
}  // namespace

// Only the low four bits count: style 0x24 gives 4, Yes and No, with no escape answer.
MessageBoxButtons ButtonsForStyle(uint32_t style) {
    switch (style & 0xF) {
        case 1: return {2, {kOk, kCancel}, kIdCancel};
        case 2: return {3, {kAbort, kRetry, kIgnore}, 0};
        case 3: return {3, {kYes, kNo, kCancel}, kIdCancel};
        case 4: return {2, {kYes, kNo}, 0};
        case 5: return {2, {kRetry, kCancel}, kIdCancel};
        default: return {1, {kOk}, kIdOk};
    }
}

namespace detail {

int PresentSdlMessageBox(std::string_view text, std::string_view caption, uint32_t style) {
    const MessageBoxButtons set = ButtonsForStyle(style);
    // MB_DEFBUTTON2 and 3 choose the button Enter presses.
    int enter_index = static_cast<int>((style >> 8) & 0xF);
    // Style 0x104 gives index 1, the No of Yes and No. Style 0x201 gives 2, past its two buttons,
    // and falls back to the first.
    if (enter_index >= set.count) enter_index = 0;
    SDL_MessageBoxButtonData buttons[3] = {};
    for (int i = 0; i < set.count; ++i) {
        buttons[i].buttonid = set.buttons[i].answer;
        buttons[i].text = set.buttons[i].label;
        if (i == enter_index) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Real answers start at 1, so an escape answer of 0 marks no button.
        if (set.buttons[i].answer == set.escape_answer)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    // SDL receives bare pointers into these strings, so they must live until the box has closed.
    const std::string utf8_text = Cp1252ToUtf8(text);
    const std::string utf8_caption = Cp1252ToUtf8(caption);
    SDL_MessageBoxData data = {};
    data.flags = IconFlags(style) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = SdlWindowOf(GetForegroundWindow());
    data.title = utf8_caption.c_str();
    data.message = utf8_text.c_str();
    data.numbuttons = set.count;
    data.buttons = buttons;
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0) {
        DebugOutput(std::string("message box could not be shown (") + SDL_GetError() + "): \"" +
                    std::string(caption) + "\": " + std::string(text) + "\r\n");
        return DefaultAnswer(style);
    }
    // hit stays negative when the box closed without a button. Sets with no escape answer then use
    // the style's default.
    if (hit < 0) return set.escape_answer != 0 ? set.escape_answer : DefaultAnswer(style);
    return hit;
}

}  // namespace detail
}  // namespace qorse::platform
