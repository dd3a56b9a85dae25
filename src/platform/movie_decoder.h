#pragma once
// The movie library's part: opens a movie file of any format the system's decoders read
// (Smacker among them) and gives its frames one after the other as 8-bit palette indexes with
// their palette, as the movie player draws them. Paletted streams keep their own palette;
// other streams are reduced to a fixed palette of 3 bits red, 3 green and 2 blue.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorse::platform {

inline constexpr int32_t kMaxMovieSide = 4096;

class MovieDecoder {
public:
    // Null when the file does not open as a movie with a video stream of a size 1..4096
    // and at least one frame; *why names the fault.
    static std::unique_ptr<MovieDecoder> Open(const std::string& path, std::string* why);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t frame_count() const { return frame_count_; }
    // Milliseconds between frames (the stream's rate; 100 when it gives none).
    int32_t frame_period_ms() const { return frame_period_ms_; }

    // The next frame's indexes (width x height, rows packed) and its palette (R, G, B);
    // false at the end of the stream or when the frame cannot be decoded.
    bool DecodeNext(std::vector<uint8_t>* indexes, std::array<uint8_t, 768>* palette);

    struct Context;

private:
    MovieDecoder() = default;
    std::unique_ptr<Context> context_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t frame_count_ = 0;
    int32_t frame_period_ms_ = 100;
};

}  // namespace qorse::platform
