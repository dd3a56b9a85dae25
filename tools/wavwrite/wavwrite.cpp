/*
 * Builds WAV files in memory as byte vectors and writes them to disk. Samples turns a tone into
 * PCM bytes, Chunk puts an id and a size before a body, and Riff wraps the joined chunks in the
 * outer header. File and FileOfSamples chain these into whole files, while Damaged uses the same
 * pieces but breaks one thing per kind. No state is kept between calls, so equal arguments give
 * equal bytes.
 */
#include "wavwrite.h"

#include <cstdio>
#include <cstring>

namespace wavwrite {

namespace {

// Low byte first, as RIFF requires: 22050 (0x5622) becomes 22 56.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Format(int32_t channels, int32_t rate, int32_t bits) {
    std::vector<uint8_t> f;
    // Bytes per frame, multiplied before dividing: 2 channels of 16 bits give 4. The byte rate
    // below is this times the frame rate.
    const int32_t align = channels * bits / 8;
    Put16(f, 1);
    Put16(f, static_cast<uint32_t>(channels));
    Put32(f, static_cast<uint32_t>(rate));
    Put32(f, static_cast<uint32_t>(rate * align));
    Put16(f, static_cast<uint32_t>(align));
    Put16(f, static_cast<uint32_t>(bits));
    return f;
}

std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The size counts "WAVE" and the chunks but not the eight bytes before it, so it is the file's
    // length less 8.
    Put32(out, static_cast<uint32_t>(chunks.size() + 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// size_field is written as given, whatever the body's length, which lets Damaged make chunks that
// lie about their size. id must have at least four characters.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, uint32_t size_field) {
    std::vector<uint8_t> out(id, id + 4);
    Put32(out, size_field);
    Append(out, body);
    return out;
}

std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
    return Chunk(id, body, static_cast<uint32_t>(body.size()));
}

std::vector<uint8_t> Samples(const Tone& t) {
    std::vector<uint8_t> out;
    uint32_t state = t.seed;
    for (int32_t i = 0; i < t.frames; ++i) {
        for (int32_t c = 0; c < t.channels; ++c) {
            const double amp = c == 0 ? t.amplitude : t.right_amplitude;
            double v;
            if (t.noise) {
                // The state advances once per sample, not per frame, so the two channels of a
                // stereo file get different noise.
                state = state * 1103515245u + 12345u;
                // Bits 8 to 23 of the state, scaled from 0..65535 to -1 up to just under 1.
                v = amp * ((static_cast<double>((state >> 8) & 0xFFFF) / 32768.0) - 1.0);
            } else {
                // The sign flips every half period: with period 50, frames 0 to 24 are positive
                // and 25 to 49 negative. A period of 1 would halve to 0, so 1 is used to avoid
                // dividing by zero.
                v = t.period <= 0 ? amp : ((i / (t.period / 2 > 0 ? t.period / 2 : 1)) % 2 ? -amp : amp);
            }
            if (t.bits == 8) {
                // 8-bit WAV samples are unsigned around 128: 0.5 gives 191 and -0.5 gives 65.
                out.push_back(static_cast<uint8_t>(128 + static_cast<int>(v * 127)));
            } else {
                // 16-bit samples are signed; scaling by 32767 keeps both 1.0 and -1.0 in range.
                const int16_t s = static_cast<int16_t>(v * 32767);
                Put16(out, static_cast<uint16_t>(s));
            }
        }
    }
    return out;
}

std::vector<uint8_t> File(const Tone& tone, const std::vector<std::vector<uint8_t>>& extra_chunks) {
    std::vector<uint8_t> chunks = Chunk("fmt ", Format(tone.channels, tone.rate, tone.bits));
    for (const auto& c : extra_chunks) Append(chunks, c);
    Append(chunks, Chunk("data", Samples(tone)));
    return Riff(chunks);
}

std::vector<uint8_t> FileOfSamples(int32_t channels, int32_t rate, int32_t bits, const std::vector<uint8_t>& samples,
                                   const std::vector<std::vector<uint8_t>>& trailing_chunks) {
    std::vector<uint8_t> chunks = Chunk("fmt ", Format(channels, rate, bits));
    Append(chunks, Chunk("data", samples));
    for (const auto& c : trailing_chunks) Append(chunks, c);
    return Riff(chunks);
}

// Each name needs its branch in Damaged; without one, the corpus command would write an empty file
// for it.
std::vector<std::string> DamagedKinds() {
    return {"no-data", "data-past-end", "short-fmt", "truncated", "bad-channels",
            "bad-rate", "bad-bits", "chunk-past-end", "header-only", "data-before-fmt"};
}

std::vector<uint8_t> Damaged(const std::string& kind) {
    Tone t;
    t.frames = 100;
    const std::vector<uint8_t> samples = Samples(t);
    std::vector<uint8_t> fmt = Chunk("fmt ", Format(1, 22050, 16));
    if (kind == "no-data") {
        Append(fmt, Chunk("LIST", {1, 2, 3, 4}));
        return Riff(fmt);
    }
    if (kind == "data-past-end") {
        // Claims 1200 bytes where 200 follow.
        Append(fmt, Chunk("data", samples, static_cast<uint32_t>(samples.size() + 1000)));
        return Riff(fmt);
    }
    if (kind == "short-fmt") {
        std::vector<uint8_t> c = Chunk("fmt ", {1, 0, 1, 0, 0x22, 0x56, 0, 0});
        Append(c, Chunk("data", samples));
        return Riff(c);
    }
    if (kind == "truncated") {
        std::vector<uint8_t> whole = File(t);
        // The whole file is 244 bytes. The cut falls ten bytes into the "fmt " body, while the
        // size fields still describe the full file.
        whole.resize(30);
        return whole;
    }
    if (kind == "bad-channels" || kind == "bad-rate" || kind == "bad-bits") {
        std::vector<uint8_t> c = Chunk("fmt ", Format(kind == "bad-channels" ? 7 : 1,
                                                      kind == "bad-rate" ? 4000000 : 22050,
                                                      kind == "bad-bits" ? 12 : 16));
        Append(c, Chunk("data", samples));
        return Riff(c);
    }
    if (kind == "chunk-past-end") {
        // The size is near the 32-bit limit: added to the body's offset of 44 in 32 bits, it wraps
        // round to 28.
        Append(fmt, Chunk("LIST", {0, 0}, 0xFFFFFFF0u));
        return Riff(fmt);
    }
    if (kind == "header-only") return {'R', 'I', 'F', 'F', 4, 0, 0};
    if (kind == "data-before-fmt") {
        std::vector<uint8_t> c = Chunk("data", samples);
        Append(c, fmt);
        return Riff(c);
    }
    return {};
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also report a
    // failure in flushing buffered bytes.
    return std::fclose(f) == 0 && ok;
}

}  // namespace wavwrite
