#pragma once
// The movie player: a movie plays at its own size at a screen position (plain) or stretched
// over the whole screen with black transparent over a saved copy of the screen (stretched),
// either blocking (until its end, a key or a mouse button's release) or one frame per pass
// of the frame loop. Frames arrive as 8-bit palette indexes and reach the 16-bit screen
// through a palette table in the display's format.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/services.h"
#include "platform/movie_decoder.h"

namespace qorse {

class App;
class Display;

class MoviePlayer : public MovieService {
public:
    MoviePlayer();
    ~MoviePlayer() override;

    void AttachApp(App* app) { app_ = app; }

    bool Playing() override { return open; }
    void ShowFrame() override;
    void WaitForNextFrame() override;
    bool AtLastFrame() override;
    // Nothing when no movie is open; otherwise the movie ends, a stretched one gives the
    // screen back in black, and with an end argument of 0 or more the App's movie end
    // procedure (`video_shutdown_callback`) runs with it.
    void Close() override;

    // 1 when the movie opened (and, blocking, has played); 0 when it could not be opened.
    int Play(const std::string& name, bool blocking);

    bool open = false;
    int32_t plain = 1;          // 0: stretched
    int32_t end_argument = -1;  // -1: no end procedure
    int32_t x = 0;
    int32_t y = 0;
    int32_t current_frame = 0;
    int32_t width() const { return decoder_ ? decoder_->width() : 0; }
    int32_t height() const { return decoder_ ? decoder_->height() : 0; }
    int32_t frame_count() const { return decoder_ ? decoder_->frame_count() : 0; }
    // The frame being shown, as palette indexes, and the palette table in the display's format.
    const std::vector<uint8_t>& frame_buffer() const { return frame_buffer_; }
    const std::array<uint16_t, 256>& palette_table() const { return palette_table_; }

private:
    Display* display() const;
    void ConvertPalette();
    // Copies the frame into the surface at (x, y), clipped to the 640 x 480 screen.
    void CopyFrame(int surface);
    bool DecodeCurrent();

    App* app_ = nullptr;
    std::unique_ptr<platform::MovieDecoder> decoder_;
    std::vector<uint8_t> frame_buffer_;
    std::array<uint8_t, 768> palette_{};
    std::array<uint8_t, 768> shown_palette_{};
    std::array<uint16_t, 256> palette_table_{};
    uint32_t next_frame_due_ = 0;
};

}  // namespace qorse
