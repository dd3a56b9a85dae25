// The console window on the display: an SDL window with a software surface, registered with
// the pump as an extra window so that its events come here rather than into the game's queue.

#include <SDL2/SDL.h>

#include <optional>
#include <string>

#include "platform/console_window.h"
#include "platform/debug_output.h"
#include "platform/window.h"
#include "platform/window_sdl.h"
#include "platform/window_text.h"

namespace qorse::platform {

// The id is kept beside the window because the pump knows this window by its id; 0 means there is
// nothing to unregister.
struct ConsoleWindow::Screen {
    SDL_Window* window = nullptr;
    uint32_t id = 0;
};

// The window is taken out of the pump before it is destroyed, so no later event is handed to a
// console through a window that is gone.
void ConsoleWindow::ScreenDeleter::operator()(Screen* screen) const {
    if (screen->id != 0) RemoveExtraWindow(screen->id);
    if (screen->window) SDL_DestroyWindow(screen->window);
    delete screen;
}

namespace {

// Maps only the keys that act on the controls. Printable characters come separately as
// SDL_TEXTINPUT, and a key without an entry gives nullopt, which the caller ignores.
std::optional<ConsoleKey> KeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return ConsoleKey::kEnter;
        case SDLK_BACKSPACE: return ConsoleKey::kBackspace;
        case SDLK_DELETE: return ConsoleKey::kDelete;
        case SDLK_LEFT: return ConsoleKey::kLeft;
        case SDLK_RIGHT: return ConsoleKey::kRight;
        case SDLK_HOME: return ConsoleKey::kHome;
        case SDLK_END: return ConsoleKey::kEnd;
        case SDLK_UP: return ConsoleKey::kUp;
        case SDLK_DOWN: return ConsoleKey::kDown;
        case SDLK_PAGEUP: return ConsoleKey::kPageUp;
        case SDLK_PAGEDOWN: return ConsoleKey::kPageDown;
        default: return std::nullopt;
    }
}

void OnWindowEvent(ConsoleWindow* w, const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: w->CloseButton(); break;
        case SDL_WINDOWEVENT_MOVED: w->Moved(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: w->Focus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: w->Focus(false); break;
        // data1 and data2 are the new width and height. SIZE_CHANGED comes for resizes by the user
        // and by the program alike, whereas SDL's RESIZED event covers only the former.
        case SDL_WINDOWEVENT_SIZE_CHANGED: w->Resize(e.data1, e.data2); break;
        case SDL_WINDOWEVENT_EXPOSED: w->Exposed(); break;
        default: break;
    }
}

void OnEvent(ConsoleWindow* w, const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: OnWindowEvent(w, e.window); break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
                // Pasted text is typed, so the command line's limit holds for it.
                if (char* text = SDL_GetClipboardText()) {
                    // SDL hands out the clipboard as UTF-8 in memory the caller must release with
                    // SDL_free, while Text expects code page 1252.
                    w->Text(Utf8ToCp1252(text));
                    SDL_free(text);
                }
            } else if (const std::optional<ConsoleKey> key = KeyOf(e.key.keysym.sym)) {
                w->Key(*key);
            }
            break;
        case SDL_TEXTINPUT: w->Text(Utf8ToCp1252(e.text.text)); break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) w->MouseDown(e.button.x, e.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) w->MouseUp(e.button.x, e.button.y);
            break;
        case SDL_MOUSEMOTION: w->MouseMove(e.motion.x, e.motion.y); break;
        case SDL_MOUSEWHEEL: {
            int dx = e.wheel.x;
            int dy = e.wheel.y;
            // A flipped wheel reports its signs reversed. Negating both restores what Wheel
            // expects: y = -1 becomes 1, one notch towards the first line.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            // Shift turns a plain wheel sideways, as list boxes elsewhere do.
            if (dx == 0 && (SDL_GetModState() & KMOD_SHIFT)) {
                // One notch up (dy = 1) becomes dx = -1, a step to the left. dy is cleared so that
                // the list does not scroll vertically as well.
                dx = -dy;
                dy = 0;
            }
            w->Wheel(dx, dy);
            break;
        }
        default: break;
    }
}

}  // namespace

std::unique_ptr<ConsoleWindow> CreateConsoleWindow(ConsoleWindowListener* listener,
                                                   size_t command_limit) {
    if (IsHeadless()) return nullptr;
    auto console = std::make_unique<ConsoleWindow>(listener, command_limit);
    // The console's picture is small and seldom changes: the window system's own surface is
    // enough, without a graphics context of its own. Only window surfaces read this; the
    // environment may still override it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_Window* sdl = SDL_CreateWindow(kConsoleTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kConsoleWidth, kConsoleHeight,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!sdl) {
        DebugOutput(std::string("CreateConsoleWindow: ") + SDL_GetError() + "\r\n");
        return nullptr;
    }
    SDL_SetWindowMinimumSize(sdl, kConsoleMinWidth, kConsoleMinHeight);
    const uint32_t id = SDL_GetWindowID(sdl);
    ConsoleWindow* w = console.get();
    // Both callbacks hold the bare pointer w. It stays valid because destroying the console also
    // destroys its Screen, whose deleter unregisters the id. On failure screen_ does not own the
    // window yet, so it is destroyed by hand, and the id is left registered to whoever had it.
    if (!AddExtraWindow(id, {[w](const SDL_Event& e) { OnEvent(w, e); }, [w] { w->Close(); }})) {
        DebugOutput("CreateConsoleWindow: the window system already knows this window\r\n");
        SDL_DestroyWindow(sdl);
        return nullptr;
    }
    // From here on the deleter owns both the registration and the SDL window.
    console->screen_.reset(new ConsoleWindow::Screen{sdl, id});
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    // The layout follows the size the window really got, which may differ from the one requested.
    console->Relayout(width, height);
    return console;
}

void ConsoleWindow::ScreenShow() {
    if (!screen_) return;
    SDL_ShowWindow(screen_->window);
    SDL_RaiseWindow(screen_->window);
}

void ConsoleWindow::ScreenHide() {
    if (screen_) SDL_HideWindow(screen_->window);
}

void ConsoleWindow::FitScreen() {
    if (!screen_) return;
    // SDL's window surface follows the current window size, so comparing it with width_ and
    // height_ reveals a resize whose event has not arrived yet. Without a surface the old layout
    // stays.
    const SDL_Surface* surface = SDL_GetWindowSurface(screen_->window);
    if (surface && (surface->w != width_ || surface->h != height_)) Relayout(surface->w, surface->h);
}

void ConsoleWindow::ScreenPresent() {
    if (!screen_) return;
    // The surface is fetched for each drawing because a resize invalidates the one obtained
    // before.
    SDL_Surface* target = SDL_GetWindowSurface(screen_->window);
    if (!target) {
        DebugOutput(std::string("console window: no surface (") + SDL_GetError() + ")\r\n");
        return;
    }
    // This surface borrows pixels_ without copying, so the vector must hold width_ * height_
    // values and must not be reallocated until the surface is freed. The pitch is in bytes: a
    // width of 540 gives 2160. RGB888 here is four bytes per pixel, laid out as 0x00RRGGBB.
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels_.data(), width_, height_, 32, width_ * 4, SDL_PIXELFORMAT_RGB888);
    if (!picture) {
        DebugOutput(std::string("console window: ") + SDL_GetError() + "\r\n");
        return;
    }
    // The blit converts to the window's own pixel format and clips if the sizes differ; nothing
    // appears until the update below.
    SDL_BlitSurface(picture, nullptr, target, nullptr);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(screen_->window);
}

}  // namespace qorse::platform
