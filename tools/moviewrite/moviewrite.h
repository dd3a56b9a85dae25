#pragma once
// Our movies for tests and the demo: paletted frames encoded with the system's PNG encoder
// into an AVI file, which the movie player's decoder reads back as 8-bit frames with their
// palettes. The pattern movie's frames are a known function of the frame number, so a test
// can check what was shown against what was written.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace moviewrite {

struct Frame {
    std::vector<uint8_t> indexes;  // width x height
    std::array<uint8_t, 768> palette{};
};

// The pattern: frame n's index at (x, y); palette A before `palette_change` and B from it.
uint8_t PatternIndex(int32_t x, int32_t y, int32_t n);
std::array<uint8_t, 768> PatternPalette(bool second);
// Pattern frames; with `black_border` a border of index 0 (black) two pixels wide.
std::vector<Frame> Pattern(int32_t width, int32_t height, int32_t count, int32_t palette_change,
                           bool black_border);

// Writes the frames at the rate; false with *why set.
bool Write(const std::string& path, int32_t width, int32_t height, int32_t fps,
           const std::vector<Frame>& frames, std::string* why);

}  // namespace moviewrite
