// The primary surface on the window: one streaming texture of 640 x 480, drawn into the
// window's game viewport (the same rectangle that mouse positions are mapped back through)
// with nearest-neighbour scaling, black around it.

#include "platform/surface_screen.h"

#include <algorithm>
#include <bit>
#include <new>
#include <string>

#include "platform/debug_output.h"
#include "platform/window_sdl.h"

namespace qorse::platform {

namespace {

struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 1;
};

Channel ChannelOf(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.max = mask >> c.shift;
    return c;
}

uint32_t Expand(uint32_t p, const Channel& c) {
    if (c.mask == 0) return 0;
    return ((p & c.mask) >> c.shift) * 255 / c.max;
}

}  // namespace

Screen::~Screen() { ReleaseRenderer(); }

void Screen::SetWindow(WindowHandle window) {
    if (window == window_) return;
    ReleaseRenderer();
    window_ = window;
}

void Screen::ReleaseRenderer() {
    // A window that is gone took its renderer with it.
    const bool window_alive = sdl_window_ && SdlWindowOf(window_) == sdl_window_ &&
                              SDL_GetRenderer(sdl_window_) == renderer_;
    if (window_alive) {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_ && own_renderer_) SDL_DestroyRenderer(renderer_);
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    sdl_window_ = nullptr;
    delete[] converted_;
    converted_ = nullptr;
}

bool Screen::Prepare(SDL_Window* window) {
    if (window == sdl_window_ && texture_) return true;
    ReleaseRenderer();
    if (failed_) return false;
    renderer_ = SDL_GetRenderer(window);
    own_renderer_ = renderer_ == nullptr;
    if (!renderer_) renderer_ = SDL_CreateRenderer(window, -1, 0);
    if (!renderer_) {
        DebugOutput(std::string("display: no renderer (") + SDL_GetError() + ")\r\n");
        failed_ = true;
        return false;
    }
    sdl_window_ = window;
    const bool rgb565 =
        format_.red_mask == 0xF800 && format_.green_mask == 0x07E0 && format_.blue_mask == 0x001F;
    const bool rgb555 =
        format_.red_mask == 0x7C00 && format_.green_mask == 0x03E0 && format_.blue_mask == 0x001F;
    convert_ = !rgb565 && !rgb555;
    texture_format_ = rgb565   ? SDL_PIXELFORMAT_RGB565
                      : rgb555 ? SDL_PIXELFORMAT_RGB555
                               : SDL_PIXELFORMAT_ARGB8888;
    texture_ = SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_STREAMING,
                                 kGameWidth, kGameHeight);
    if (convert_) converted_ = new (std::nothrow) uint32_t[kGameWidth * kGameHeight];
    if (!texture_ || (convert_ && !converted_)) {
        DebugOutput(std::string("display: no screen texture (") + SDL_GetError() + ")\r\n");
        ReleaseRenderer();
        failed_ = true;
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    return true;
}

void Screen::Update() {
    if (!primary_) return;
    SDL_Window* window = SdlWindowOf(window_);
    if (!window || !Prepare(window)) return;

    const uint8_t* pixels = primary_->pixels();
    if (convert_) {
        const Channel r = ChannelOf(format_.red_mask);
        const Channel g = ChannelOf(format_.green_mask);
        const Channel b = ChannelOf(format_.blue_mask);
        for (int y = 0; y < kGameHeight; ++y) {
            const uint8_t* row = pixels + static_cast<size_t>(y) * primary_->pitch();
            for (int x = 0; x < kGameWidth; ++x) {
                const uint32_t p = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
                converted_[y * kGameWidth + x] =
                    0xFF000000u | (Expand(p, r) << 16) | (Expand(p, g) << 8) | Expand(p, b);
            }
        }
        SDL_UpdateTexture(texture_, nullptr, converted_, kGameWidth * 4);
    } else {
        SDL_UpdateTexture(texture_, nullptr, pixels, primary_->pitch());
    }

    // The viewport is in window coordinates; the renderer may have more pixels than that.
    int window_w = 0, window_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(window, &window_w, &window_h);
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const GameViewport v = GetGameViewport(window_);
    SDL_Rect dst{v.x, v.y, v.width, v.height};
    if (window_w > 0 && window_h > 0 && (out_w != window_w || out_h != window_h)) {
        dst.x = static_cast<int>(int64_t{v.x} * out_w / window_w);
        dst.y = static_cast<int>(int64_t{v.y} * out_h / window_h);
        dst.w = static_cast<int>(int64_t{v.width} * out_w / window_w);
        dst.h = static_cast<int>(int64_t{v.height} * out_h / window_h);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

bool Screen::ShowsOnScreen() const { return SdlWindowOf(window_) != nullptr; }

bool SetWindowMode(WindowHandle window, WindowMode mode) {
    detail::WindowRecord* r = detail::FindWindow(window);
    if (!r) return false;
    if (!r->sdl) return true;
    switch (mode) {
        case WindowMode::kFullScreenDesktop: {
            // Full screen is the window manager's to grant. Where there is none (a bare X
            // server) the window keeps its size while SDL reports the desktop's: the picture
            // is drawn for a window that is not there, and only its corner shows, away from
            // the place that the pointer's positions are mapped to. Placing and sizing the
            // window over the desktop first needs no window manager; where there is one,
            // full screen then changes nothing more.
            SDL_Rect bounds;
            const int display = SDL_GetWindowDisplayIndex(r->sdl);
            if (!(SDL_GetWindowFlags(r->sdl) & SDL_WINDOW_FULLSCREEN) && display >= 0 &&
                SDL_GetDisplayBounds(display, &bounds) == 0) {
                SDL_SetWindowPosition(r->sdl, bounds.x, bounds.y);
                SDL_SetWindowSize(r->sdl, bounds.w, bounds.h);
            }
            if (SDL_SetWindowFullscreen(r->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
                DebugOutput(std::string("display: no full screen (") + SDL_GetError() + ")\r\n");
                return false;
            }
            break;
        }
        case WindowMode::kResizable: {
            SDL_SetWindowFullscreen(r->sdl, 0);
            SDL_SetWindowBordered(r->sdl, SDL_TRUE);
            SDL_SetWindowResizable(r->sdl, SDL_TRUE);
            SDL_SetWindowMinimumSize(r->sdl, kGameWidth / 2, kGameHeight / 2);
            // The largest whole multiple of the screen that the desktop has room for.
            int scale = 1;
            SDL_Rect usable;
            const int display = SDL_GetWindowDisplayIndex(r->sdl);
            if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
                const int room_w = usable.w * 9 / 10;
                const int room_h = usable.h * 9 / 10;
                scale = std::clamp(std::min(room_w / kGameWidth, room_h / kGameHeight), 1, 3);
            }
            SDL_SetWindowSize(r->sdl, kGameWidth * scale, kGameHeight * scale);
            SDL_SetWindowPosition(r->sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            break;
        }
        case WindowMode::kAsStyled:
            SDL_SetWindowFullscreen(r->sdl, 0);
            SDL_SetWindowResizable(r->sdl, SDL_FALSE);
            SDL_SetWindowBordered(r->sdl, (r->style & WS_POPUP) ? SDL_FALSE : SDL_TRUE);
            break;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(r->sdl, &w, &h);
    if (w > 0 && h > 0) {
        r->width = w;
        r->height = h;
        r->viewport = ComputeGameViewport(w, h);
    }
    r->needs_paint = true;
    return true;
}

}  // namespace qorse::platform
