#pragma once
// Inside the platform layer: what stands behind the primary surface, the window it is shown
// in. Headless (no SDL window behind the handle) it shows nothing.

#include <SDL2/SDL.h>

#include <cstdint>

#include "platform/surface.h"

namespace qorse::platform {

class Screen {
public:
    explicit Screen(const DDPixelFormat& format) : format_(format) {}
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void SetWindow(WindowHandle window);
    void Attach(const Surface* primary) { primary_ = primary; }
    void Detach(const Surface* primary) {
        if (primary_ == primary) primary_ = nullptr;
    }
    bool has_primary() const { return primary_ != nullptr; }
    // Uploads the primary surface and presents it.
    void Update();
    bool ShowsOnScreen() const;

private:
    bool Prepare(SDL_Window* window);
    void ReleaseRenderer();

    DDPixelFormat format_;
    WindowHandle window_ = WindowHandle::kNone;
    const Surface* primary_ = nullptr;
    bool failed_ = false;
    SDL_Window* sdl_window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool own_renderer_ = false;
    SDL_Texture* texture_ = nullptr;
    uint32_t texture_format_ = 0;
    bool convert_ = false;
    uint32_t* converted_ = nullptr;
};

}  // namespace qorse::platform
