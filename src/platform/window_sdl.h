#pragma once
// Inside the platform layer: the window records behind the handles, and the hand-over from
// SDL's events to window messages. Tests include it to feed events headless.

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window.h"

namespace qorse::platform {

// The SDL window behind a handle; null headless or for a handle that is no window.
SDL_Window* SdlWindowOf(WindowHandle window);
// The window id that SDL events name the window by. Headless windows get ids of their own,
// so that events fed to them find them.
uint32_t EventWindowIdOf(WindowHandle window);

// Translates one event as the pump does (into the queue, in order). The pump calls it for
// each event SDL has; headless, tests call it to play input.
void InjectEvent(const SDL_Event& event);

// Windows of the platform's own beside the game's (the script console). The events that name
// one go to its handler instead of becoming window messages; `lost` is called when the window
// system shuts down under it, after which the SDL window is gone. A handler may add and
// remove extra windows, its own included. Fails for id 0 or an id already taken.
struct ExtraWindow {
    std::function<void(const SDL_Event&)> event;
    std::function<void()> lost;
};
bool AddExtraWindow(uint32_t sdl_window_id, ExtraWindow handlers);
void RemoveExtraWindow(uint32_t sdl_window_id);
// The SDL window an event names, 0 for an event of no window.
uint32_t EventWindowId(const SDL_Event& event);

namespace detail {

struct WindowRecord {
    uint16_t generation = 0;
    bool alive = false;
    bool destroying = false;
    std::string class_name;
    uint32_t class_style = 0;
    WindowProc procedure = nullptr;
    uint32_t style = 0;
    SDL_Window* sdl = nullptr;
    uint32_t event_id = 0;
    int width = 0;
    int height = 0;
    GameViewport viewport;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool needs_paint = false;
};

// The live record of a handle, or null.
WindowRecord* FindWindow(WindowHandle window);
// The handle of the live window an event names, or kNone.
WindowHandle WindowOfEvent(uint32_t event_window_id);

// Called on the window system's focus changes.
void SetFocusWindow(WindowHandle window);
WindowHandle FocusWindow();
// Every live window, in creation order of their slots, for messages that go to all of them.
template <typename F>
void ForEachWindow(F&& f);

// Remembers the display connection of SDL's X11 windows, which the wait watches; the first
// window tells it, and it holds until the window system shuts down.
void NoteDisplayOf(SDL_Window* window);

// Forgets what the input translation remembers (modifier state, buttons, clicks).
void ResetInput();
// Tells every extra window it is lost and forgets them all.
void LoseExtraWindows();
void ForgetWindowInput(WindowHandle window);

// The message-box presenter a real display installs.
int PresentSdlMessageBox(std::string_view text, std::string_view caption, uint32_t style);

// Storage for ForEachWindow.
WindowRecord* WindowSlots(size_t* count);
WindowHandle HandleOfSlot(size_t index);

template <typename F>
void ForEachWindow(F&& f) {
    size_t count = 0;
    WindowRecord* slots = WindowSlots(&count);
    for (size_t i = 0; i < count; ++i) {
        if (slots[i].alive) f(HandleOfSlot(i), slots[i]);
    }
}

}  // namespace detail
}  // namespace qorse::platform
