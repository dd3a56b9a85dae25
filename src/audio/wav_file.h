#pragma once
// The WAV files of effects, music and speech: a 12-byte RIFF header, then chunks of a 4-byte
// id and a 4-byte little-endian size, each following the last without a padding byte. The
// "fmt" chunk gives channels, rate and bits; the "data" chunk ends the walk. Every chunk is
// checked against the file's size, and only formats the mixer plays are accepted, so a
// damaged file is refused with a reason rather than read past its end.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "platform/audio_device.h"

namespace qorse {

struct WaveInfo {
    platform::WaveFormat format;
    uint64_t data_offset = 0;  // of the first sample byte
    uint64_t data_size = 0;
};

// Reads n bytes at an offset of the file; false when it cannot.
using WaveReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

// The header walk. With `clamp_data` a "data" size that runs past the end of the file (as
// broken writers leave it while streaming) is cut to the file's end; without it the file is
// refused. *why names the fault.
bool ReadWaveHeader(const WaveReadAt& read, uint64_t file_size, bool clamp_data, WaveInfo* info,
                    std::string* why);
// The same over a file held whole.
bool ParseWave(std::span<const uint8_t> file, WaveInfo* info, std::string* why);
// The same over an open file (its length from the end); the file position is left anywhere.
bool ReadWaveHeader(std::FILE* file, WaveInfo* info, std::string* why);

}  // namespace qorse
