/*
 * Plays one movie at a time by decoding each frame ahead of its display, turning palette indexes
 * into 16-bit pixels and blitting them to the primary surface. Play decodes the first frame; each
 * ShowFrame then draws the decoded frame and decodes the next, WaitForNextFrame paces the calls,
 * and AtLastFrame tells when to call Close. A blocking Play runs that cycle itself, otherwise the
 * caller does. Close resets `plain` to 1 when a movie is open, so a stretched request has to be
 * set after the earlier movie is closed.
 */
#include "audio/movie_player.h"

#include <algorithm>

#include "app/app.h"
#include "graphics/display.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/window.h"

namespace qorse {

namespace {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

}  // namespace

MoviePlayer::MoviePlayer() = default;

// A movie still open here ends as usual, end procedure included, so an attached App must outlive
// the player.
MoviePlayer::~MoviePlayer() { Close(); }

Display* MoviePlayer::display() const {
    // Null without an App or when its display service is of another type; callers then skip the
    // drawing, but the movie still advances.
    return app_ ? dynamic_cast<Display*>(app_->services.display) : nullptr;
}

void MoviePlayer::ConvertPalette() {
    for (int i = 0; i < 256; ++i) {
        const int32_t r = palette_[static_cast<size_t>(3 * i)];
        const int32_t g = palette_[static_cast<size_t>(3 * i + 1)];
        const int32_t b = palette_[static_cast<size_t>(3 * i + 2)];
        const int32_t pixel = app_ ? app_->RGBToPixel(r, g, b) : DisplayService::RGBToPixel565(r, g, b);
        palette_table_[static_cast<size_t>(i)] = static_cast<uint16_t>(pixel);
    }
    // Remembered so that DecodeCurrent rebuilds the table only when a frame brings a different
    // palette.
    shown_palette_ = palette_;
}

bool MoviePlayer::DecodeCurrent() {
    if (!decoder_->DecodeNext(&frame_buffer_, &palette_)) return false;
    if (palette_ != shown_palette_) ConvertPalette();
    return true;
}

int MoviePlayer::Play(const std::string& name, bool blocking) {
    Close();
    Display* d = display();
    if (!plain && d) d->CreateOffscreenSurface(kMovieSurface, kScreenWidth, kScreenHeight, 16);
    std::optional<std::string> path = app_ ? app_->FindFile(name.c_str()) : std::optional<std::string>(name);
    if (!path) return 0;
    std::string why;
    decoder_ = platform::MovieDecoder::Open(*path, &why);
    if (!decoder_) {
        platform::DebugOutput("MoviePlayer::Play - " + name + ": " + why + "\r\n");
        return 0;
    }
    current_frame = 0;
    // Both palettes and the table start out in agreement, so colours left by the previous movie
    // cannot be taken for this one's.
    shown_palette_.fill(0);
    palette_.fill(0);
    ConvertPalette();
    if (!DecodeCurrent()) {
        decoder_.reset();
        return 0;
    }
    open = true;
    next_frame_due_ = platform::TickCount();
    if (!blocking) return 1;
    while (open) {
        ShowFrame();
        // Waiting before the end test gives the last frame its full period on the screen too.
        WaitForNextFrame();
        if (AtLastFrame()) {
            Close();
            break;
        }
        platform::Message msg;
        if (platform::PeekMessage(&msg, platform::kMessageKeyDown, platform::kMessageLastKey,
                                  platform::PM_REMOVE) &&
            msg.message == platform::kMessageKeyDown) {
            Close();
            break;
        }
        // One message of this range is removed per frame: a left or right button release ends the
        // movie, the others are dropped.
        if (platform::PeekMessage(&msg, 0x200, 0x209, platform::PM_REMOVE) &&
            (msg.message == platform::kMessageLeftUp || msg.message == platform::kMessageRightUp)) {
            Close();
            break;
        }
    }
    return 1;
}

void MoviePlayer::CopyFrame(int surface) {
    Display* d = display();
    if (!d || !d->DDSURFACE[static_cast<size_t>(surface)]) return;
    platform::Surface& s = *d->DDSURFACE[static_cast<size_t>(surface)];
    platform::DDSurfaceDesc desc;
    if (s.Lock(&desc, 0) != platform::DD_OK) return;
    // Clipped to the screen and the surface: a movie placed partly off the screen shows
    // what lies on it.
    const int32_t w = width(), h = height();
    // With x = 600 and a width of 100 the columns 600..639 are written; with x = -10 writing
    // starts at column 0, which reads the frame's column 10.
    const int32_t right = std::min({x + w, kScreenWidth, static_cast<int32_t>(desc.width)});
    const int32_t bottom = std::min({y + h, kScreenHeight, static_cast<int32_t>(desc.height)});
    for (int32_t row = std::max(y, 0); row < bottom; ++row) {
        // The pitch counts bytes, so it is applied before the cast to 16-bit pixels; the frame
        // itself is packed, one byte per pixel and w bytes per row.
        auto* out = reinterpret_cast<uint16_t*>(desc.surface + static_cast<ptrdiff_t>(row) * desc.pitch);
        const uint8_t* in = frame_buffer_.data() + static_cast<size_t>(row - y) * static_cast<size_t>(w);
        for (int32_t col = std::max(x, 0); col < right; ++col)
            out[col] = palette_table_[in[col - x]];
    }
    s.Unlock(desc.surface);
}

void MoviePlayer::ShowFrame() {
    if (!open) return;
    Display* d = display();
    if (d && d->DDSURFACE[PRIMARY] && d->DDSURFACE[BACKBUFFER]) {
        platform::Surface* back = d->DDSURFACE[BACKBUFFER].get();
        platform::Surface* primary = d->DDSURFACE[PRIMARY].get();
        const platform::Rect movie{std::max(x, 0), std::max(y, 0), std::min(x + width(), kScreenWidth),
                                   std::min(y + height(), kScreenHeight)};
        if (plain || !d->DDSURFACE[kMovieSurface]) {
            CopyFrame(BACKBUFFER);
            if (movie.right > movie.left && movie.bottom > movie.top)
                primary->BltFast(movie.left, movie.top, back, &movie, 0);
        } else {
            platform::Surface* stretch = d->DDSURFACE[kMovieSurface].get();
            CopyFrame(kMovieSurface);
            const platform::Rect screen{0, 0, kScreenWidth, kScreenHeight};
            // The saved screen goes in first on every frame, because the keyed blit below leaves
            // the back buffer as it is wherever the movie is black.
            if (d->DDSURFACE[RENDERBUFFER]) back->BltFast(0, 0, d->DDSURFACE[RENDERBUFFER].get(), &screen, 0);
            const platform::ColorKey black{0, 0};
            stretch->SetColorKey(platform::DDCKEY_SRCBLT, &black);
            if (movie.right > movie.left && movie.bottom > movie.top)
                back->Blt(&screen, stretch, &movie, platform::DDBLT_KEYSRC | platform::DDBLT_WAIT, nullptr);
            primary->BltFast(0, 0, back, &screen, 0);
        }
        d->ShowScreen();
    }
    // Every frame is shown, the first and the last included: the next one is decoded now.
    ++current_frame;
    // In a movie of 3 frames the calls leave current_frame at 1, 2 and 3, and the third decodes
    // nothing. A frame that fails to decode jumps to the same end value, so AtLastFrame ends the
    // movie early.
    if (current_frame < frame_count() && !DecodeCurrent()) current_frame = frame_count();
}

void MoviePlayer::WaitForNextFrame() {
    if (!decoder_) return;
    next_frame_due_ += static_cast<uint32_t>(decoder_->frame_period_ms());
    // The signed difference stays right when the 32-bit tick count wraps. With a due time of 1066,
    // a call at 1040 sleeps 26 ms, while one at 1100 does not sleep and moves the due time to
    // 1100.
    const int32_t left = static_cast<int32_t>(next_frame_due_ - platform::TickCount());
    if (left > 0) platform::Sleep(left);
    // A movie that fell behind does not rush to catch up.
    if (static_cast<int32_t>(platform::TickCount() - next_frame_due_) > 0) next_frame_due_ = platform::TickCount();
}

bool MoviePlayer::AtLastFrame() { return !decoder_ || current_frame >= frame_count(); }

void MoviePlayer::Close() {
    if (!open && !decoder_) return;
    decoder_.reset();
    frame_buffer_.clear();
    // Cleared before the App is called below, so that a Close made from there finds nothing open
    // and returns.
    open = false;
    const bool was_stretched = plain == 0;
    plain = 1;
    const int32_t argument = end_argument;
    // The screen is given back before the end procedure runs, so that a stretched movie the
    // procedure starts keeps the surface it made.
    if (was_stretched && app_) {
        app_->BlackRenderBuffer();
        app_->BlackBackBuffer();
        if (Display* d = display()) d->CreateOffscreenSurface(kMovieSurface, 0, 0, 0);
    }
    if (argument >= 0 && app_) app_->RunVideoShutdownCallback(argument);
}

}  // namespace qorse
