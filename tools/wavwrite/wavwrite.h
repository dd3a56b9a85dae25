#pragma once
// Our WAV files for tests and the demo: tones and noise in PCM (8 or 16 bits, mono or
// stereo), and the damaged forms the readers must refuse.

#include <cstdint>
#include <string>
#include <vector>

namespace wavwrite {

struct Tone {
    int32_t rate = 22050;
    int32_t bits = 16;
    int32_t channels = 1;
    int32_t frames = 2205;
    // A square wave of this period in frames (0: a constant level), at this amplitude
    // (a fraction of full scale); stereo files carry `right_amplitude` on the right.
    int32_t period = 50;
    double amplitude = 0.5;
    double right_amplitude = 0.5;
    bool noise = false;  // pseudo-random samples instead of the square
    uint32_t seed = 1;
};

// The sample bytes of a tone.
std::vector<uint8_t> Samples(const Tone& tone);

// A whole file: RIFF header, "fmt " chunk, the extra chunks, "data".
std::vector<uint8_t> File(const Tone& tone, const std::vector<std::vector<uint8_t>>& extra_chunks = {});

// A whole file of the given sample bytes.
std::vector<uint8_t> FileOfSamples(int32_t channels, int32_t rate, int32_t bits, const std::vector<uint8_t>& samples,
                                   const std::vector<std::vector<uint8_t>>& trailing_chunks = {});

// Damaged files by name: "no-data", "data-past-end", "short-fmt", "truncated",
// "bad-channels", "bad-rate", "bad-bits", "chunk-past-end", "header-only"; empty for an
// unknown name.
std::vector<uint8_t> Damaged(const std::string& kind);
// The names Damaged knows.
std::vector<std::string> DamagedKinds();

// A chunk of an id and bytes.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, uint32_t size_field);
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace wavwrite
