/*
 * Finds where the samples of a WAV file lie and in what format they are, without reading the
 * samples themselves. The chunk walk gets its bytes through a callback, and the two shorter
 * functions only supply that callback, over memory or over stdio, together with the total length.
 * A format chunk has to be accepted before the data chunk is reached. The in-memory form refuses
 * an overlong data chunk, while the stdio form shortens it. *info is reset first and can already
 * hold a format when the walk fails, so only a true result makes it usable.
 */
#include "audio/wav_file.h"

#include <array>
#include <cstring>

#include "platform/record_io.h"

namespace qorse {

bool ReadWaveHeader(const WaveReadAt& read, uint64_t file_size, bool clamp_data, WaveInfo* info,
                    std::string* why) {
    *info = WaveInfo{};
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (file_size < 12) return fail("shorter than its RIFF header");
    bool have_format = false;
    uint64_t pos = 12;
    for (;;) {
        // pos never exceeds file_size, because 12 bytes were required above and each chunk size is
        // checked before pos moves, so this unsigned subtraction cannot wrap.
        if (file_size - pos < 8) return fail("no data chunk");
        std::array<uint8_t, 8> head{};
        if (!read(pos, head)) return fail("unreadable chunk header");
        RecordReader r(head);
        std::array<uint8_t, 4> id{};
        uint32_t size = 0;
        r.ReadBytes(id.data(), 4);
        r.ReadU32(&size);
        const uint64_t body = pos + 8;
        // Three bytes are compared, so the fourth byte of the id may be anything.
        if (std::memcmp(id.data(), "fmt", 3) == 0) {
            if (size < 16) return fail("format chunk shorter than 16 bytes");
            if (size > file_size - body) return fail("format chunk runs past the end of the file");
            // A longer format chunk is accepted but only its first 16 bytes are read; the step at
            // the loop's end still uses the full size, so a size of 18 at body 20 puts the next
            // chunk at 38.
            std::array<uint8_t, 16> fmt{};
            if (!read(body, fmt)) return fail("unreadable format chunk");
            RecordReader f(fmt);
            uint16_t tag, channels, align, bits;
            uint32_t rate, bytes_per_second;
            f.ReadU16(&tag);
            f.ReadU16(&channels);
            f.ReadU32(&rate);
            f.ReadU32(&bytes_per_second);
            f.ReadU16(&align);
            f.ReadU16(&bits);
            if (channels != 1 && channels != 2) return fail("channel count is not 1 or 2");
            if (bits != 8 && bits != 16) return fail("sample size is not 8 or 16 bits");
            if (rate < static_cast<uint32_t>(platform::kMinFrequency) ||
                rate > static_cast<uint32_t>(platform::kMaxFrequency))
                return fail("sample rate outside 100..100000");
            info->format.channels = channels;
            info->format.rate = static_cast<int32_t>(rate);
            info->format.bits = bits;
            have_format = true;
        } else if (std::memcmp(id.data(), "data", 4) == 0) {
            if (!have_format) return fail("data chunk before any format chunk");
            uint64_t n = size;
            if (n > file_size - body) {
                if (!clamp_data) return fail("data chunk runs past the end of the file");
                n = file_size - body;
            }
            // Whole frames only: a torn last frame is not played.
            n -= n % static_cast<uint64_t>(info->format.block_align());
            if (n == 0) return fail("no samples");
            info->data_offset = body;
            info->data_size = n;
            return true;
        }
        if (size > file_size - body) return fail("chunk runs past the end of the file");
        pos = body + size;
    }
}

bool ParseWave(std::span<const uint8_t> file, WaveInfo* info, std::string* why) {
    const WaveReadAt read = [file](uint64_t offset, std::span<uint8_t> out) {
        // Compared in two steps because offset + out.size() could overflow and pass a single test.
        if (offset > file.size() || out.size() > file.size() - offset) return false;
        std::memcpy(out.data(), file.data() + offset, out.size());
        return true;
    };
    return ReadWaveHeader(read, file.size(), false, info, why);
}

bool ReadWaveHeader(std::FILE* file, WaveInfo* info, std::string* why) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        if (why) *why = "cannot seek";
        return false;
    }
    const long length = std::ftell(file);
    if (length < 0) {
        if (why) *why = "cannot seek";
        return false;
    }
    const WaveReadAt read = [file](uint64_t offset, std::span<uint8_t> out) {
        // Seeks before each read, so no read depends on where the last one stopped; a short read
        // counts as a failure.
        return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
               std::fread(out.data(), 1, out.size(), file) == out.size();
    };
    return ReadWaveHeader(read, static_cast<uint64_t>(length), true, info, why);
}

}  // namespace qorse
