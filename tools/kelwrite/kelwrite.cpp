/*
 * Turns a description of sequences, directions and frames into the bytes of a kel file, along with
 * the codecs, header text and demo palette that go with it. EncodeKel hands the description to
 * EncodeAs, which checks it, lays out header and tables, then hotspot lists, then frame data,
 * patching offsets into records placed earlier. Each frame's pixels are packed first, if the
 * encoding asks for it, and compressed afterwards. A zlib result that grew beyond its unpacked
 * size comes back with both bytes and an error, which EncodeKel takes as the cue to encode again
 * with run-length.
 */
#include "kelwrite.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace qorse::kelwrite {

namespace {

// Runs parallel to kNames: the name lookups pair the two by index, so an entry added or moved here
// must be added or moved there too.
constexpr Encoding kAll[] = {
    Encoding::kRaw,           Encoding::kRunLength,      Encoding::kZlib,
    Encoding::kPacked1,       Encoding::kPacked2,        Encoding::kPacked4,
    Encoding::kRunLengthPacked1, Encoding::kRunLengthPacked2, Encoding::kRunLengthPacked4,
    Encoding::kZlibPacked1,   Encoding::kZlibPacked2,    Encoding::kZlibPacked4,
};
constexpr std::string_view kNames[] = {
    "raw",        "rle",        "zlib",       "packed1",    "packed2",    "packed4",
    "rlepacked1", "rlepacked2", "rlepacked4", "zlibpacked1", "zlibpacked2", "zlibpacked4",
};

uint8_t Code(Encoding e) { return static_cast<uint8_t>(e); }
// The low two bits choose the compression: 0 none, 1 run-length, 2 zlib. They are independent of
// the packing in bits 4 and 5, so 0x32 is zlib over 4-bit pixels.
int Compression(Encoding e) { return Code(e) & 0x03; }

// Little-endian writes into a file that grows as records are placed.
class Writer {
public:
    // Returns an offset and not a pointer, since later growth may move the buffer. The new bytes
    // are zero, so a field that is not written afterwards reads as 0.
    size_t Reserve(size_t n) {
        const size_t at = bytes.size();
        bytes.resize(at + n, 0);
        return at;
    }
    size_t Append(std::span<const uint8_t> data) {
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    void U8(size_t at, uint32_t v) { bytes[at] = static_cast<uint8_t>(v); }
    void U16(size_t at, uint32_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void U32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t> bytes;
};

// Decides both which frames must bring a full set of pixels and which get a data block; EncodeAs
// relies on the two answers agreeing.
bool HasOwnData(const Frame& f) {
    return f.copy_of < 0 && !(f.flags & kFrameEmpty) && !f.no_data;
}

// The frame's data in an encoding; nothing when the pixels do not fit its packing.
std::optional<std::vector<uint8_t>> EncodeFrame(const Frame& f, Encoding e,
                                                const std::array<uint8_t, 16>& map) {
    std::vector<uint8_t> unpacked = f.pixels;
    // Packing has to come before compression, because the compressed stream must expand to packed
    // bytes, not to one byte per pixel.
    if (const int bits = BitsPerPixel(e)) {
        auto packed = Pack(f.pixels, bits, map);
        if (!packed) return std::nullopt;
        unpacked = std::move(*packed);
    }
    switch (Compression(e)) {
        case 1: return RunLengthEncode(unpacked);
        case 2: return Deflate(unpacked);
        default: return unpacked;
    }
}

// The size its zlib stream inflates to.
size_t InflatedSize(const Frame& f, Encoding e) {
    const size_t n = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    const int bits = BitsPerPixel(e);
    if (!bits) return n;
    const size_t k = static_cast<size_t>(8 / bits);
    // Rounds up to whole bytes over the entire frame, as Pack does: 5 x 3 pixels at 2 bits are 15
    // pixels, 4 to a byte, so (15 + 3) / 4 = 4 bytes.
    return (n + k - 1) / k;
}

// Leaves the bytes empty, which is how EncodeKel tells a real failure from a zlib stream that is
// merely too long.
EncodeResult Fail(std::string text) {
    EncodeResult r;
    r.error = std::move(text);
    return r;
}

// Validates everything except pixel values before writing, since the Writer's setters silently cut
// a value down to its field's width. Pixels missing from the map are found only while the frame
// data is encoded.
EncodeResult EncodeAs(const KelDescription& kel, Encoding e) {
    if (kel.sequences.size() > 0xFFFF) return Fail("more than 65535 sequences");
    int32_t width = kel.width, height = kel.height;
    size_t first_direction_count = 0;
    if (!kel.sequences.empty() && !kel.sequences[0].directions.empty())
        first_direction_count = kel.sequences[0].directions[0].frames.size();
    // Checks, and the header's size when not given.
    int32_t max_w = 0, max_h = 0;
    for (const Sequence& s : kel.sequences) {
        if (s.directions.size() > 0xFF) return Fail("more than 255 directions");
        for (const Direction& d : s.directions) {
            if (d.frames.size() > 0xFFFF) return Fail("more than 65535 frames");
            for (const Frame& f : d.frames) {
                // Copies skip the checks below and do not count towards the header's size; their
                // source, being in sequence 0, direction 0, is visited by this same walk.
                if (f.copy_of >= 0) {
                    if (static_cast<size_t>(f.copy_of) >= first_direction_count)
                        return Fail("copy of a frame that sequence 0, direction 0 lacks");
                    continue;
                }
                if (f.width < 0 || f.height < 0 || f.width > 0xFFFF || f.height > 0xFFFF)
                    return Fail("frame size out of range");
                if (f.hotspots.size() > 0xFF) return Fail("more than 255 hotspots");
                // Empty and no-data frames may have any number of pixels, yet their width and
                // height still count towards the maximum.
                if (HasOwnData(f) &&
                    f.pixels.size() != static_cast<size_t>(f.width) * static_cast<size_t>(f.height))
                    return Fail("pixels do not match the frame's size");
                max_w = std::max(max_w, f.width);
                max_h = std::max(max_h, f.height);
            }
        }
    }
    // Only 0 asks for the largest frame's size; a size given by the caller is written as it is.
    if (width == 0) width = max_w;
    if (height == 0) height = max_h;
    if (width > 0xFFFF || height > 0xFFFF) return Fail("header size out of range");

    Writer w;
    // The fixed header. It must be reserved first so that it sits at offset 0, and the table
    // offsets in it stay 0 for a table that is not written.
    w.Reserve(32);
    uint8_t encoding_byte = Code(e);
    // Bit 3 lies outside the encoding's own bits: kZlibPacked2 with a palette becomes 0x22 | 0x08
    // = 0x2A.
    if (kel.write_palette) encoding_byte |= 0x08;
    w.U8(0, encoding_byte);
    w.U8(3, kel.transparent_index);
    w.U16(4, static_cast<uint32_t>(width));
    w.U16(6, static_cast<uint32_t>(height));
    if (kel.write_palette) {
        // Four bytes per colour in the order blue, green, red; the fourth keeps the zero from
        // Reserve.
        const size_t at = w.Reserve(1024);
        for (size_t i = 0; i < 256; ++i) {
            w.U8(at + 4 * i, kel.palette[i].blue);
            w.U8(at + 4 * i + 1, kel.palette[i].green);
            w.U8(at + 4 * i + 2, kel.palette[i].red);
        }
        w.U32(8, static_cast<uint32_t>(at));
    }
    if (const int bits = BitsPerPixel(e)) {
        // 2, 4 or 16 map entries for 1, 2 or 4 bits per pixel.
        const size_t entries = size_t{1} << bits;
        const size_t at = w.Reserve(entries);
        for (size_t i = 0; i < entries; ++i) w.U8(at + i, kel.pixel_map[i]);
        w.U32(12, static_cast<uint32_t>(at));
    }
    w.U16(26, static_cast<uint32_t>(kel.sequences.size()));
    const size_t sequence_table = kel.sequences.empty() ? 0 : w.Reserve(16 * kel.sequences.size());
    w.U32(28, static_cast<uint32_t>(sequence_table));

    // Tables first, then the hotspot lists, then the frame data, each in the order of the walk.
    struct Pending {
        size_t record;
        const Frame* frame;
    };
    // Remembers where each frame's record landed so that the later passes can fill it in. The
    // frame pointers point into the caller's description, which is not changed meanwhile.
    std::vector<Pending> frames;
    for (size_t si = 0; si < kel.sequences.size(); ++si) {
        const Sequence& s = kel.sequences[si];
        const size_t at = sequence_table + 16 * si;
        w.U8(at, s.kind & 0x07);
        w.U8(at + 1, (s.reverse ? 0x40u : 0u) | (s.mirrored ? 0x80u : 0u));
        w.U8(at + 2, s.rate);
        w.U8(at + 3, s.repeats);
        w.U16(at + 4, s.chain);
        w.U8(at + 11, static_cast<uint32_t>(s.directions.size()));
        // A sequence without directions keeps table offset 0, as does a direction without frames
        // below.
        if (s.directions.empty()) continue;
        const size_t direction_table = w.Reserve(8 * s.directions.size());
        w.U32(at + 12, static_cast<uint32_t>(direction_table));
        for (size_t di = 0; di < s.directions.size(); ++di) {
            const Direction& d = s.directions[di];
            const size_t dat = direction_table + 8 * di;
            w.U16(dat + 2, static_cast<uint32_t>(d.frames.size()));
            if (d.frames.empty()) continue;
            const size_t frame_table = w.Reserve(16 * d.frames.size());
            w.U32(dat + 4, static_cast<uint32_t>(frame_table));
            for (size_t fi = 0; fi < d.frames.size(); ++fi)
                frames.push_back({frame_table + 16 * fi, &d.frames[fi]});
        }
    }
    for (const Pending& p : frames) {
        const Frame& f = *p.frame;
        if (f.copy_of >= 0) {
            // Size, hotspots and data come from the source when the file is read.
            w.U8(p.record, (f.flags & 0x07) | 0x08);
            // For a copy this field holds the source's frame number instead of a data offset; flag
            // bit 0x08 marks the difference.
            w.U32(p.record + 12, static_cast<uint32_t>(f.copy_of));
            continue;
        }
        w.U8(p.record, f.flags & 0x07);
        w.U8(p.record + 1, static_cast<uint32_t>(f.hotspots.size()));
        w.U16(p.record + 2, static_cast<uint32_t>(f.width));
        w.U16(p.record + 4, static_cast<uint32_t>(f.height));
        // Bytes 8 to 11 of the record hold either the registration point or the offset of the
        // hotspot list; the count in byte 1 tells which.
        if (f.hotspots.empty()) {
            // The cast keeps the two's complement bits of a negative coordinate: -38 becomes
            // 0xFFDA, stored as DA FF.
            w.U16(p.record + 8, static_cast<uint16_t>(f.reg_x));
            w.U16(p.record + 10, static_cast<uint16_t>(f.reg_y));
        } else {
            const size_t list = w.Reserve(6 * f.hotspots.size());
            for (size_t i = 0; i < f.hotspots.size(); ++i) {
                w.U16(list + 6 * i, static_cast<uint16_t>(f.hotspots[i].id));
                w.U16(list + 6 * i + 2, static_cast<uint16_t>(f.hotspots[i].x));
                w.U16(list + 6 * i + 4, static_cast<uint16_t>(f.hotspots[i].y));
            }
            w.U32(p.record + 8, static_cast<uint32_t>(list));
        }
    }
    bool too_long = false;
    for (const Pending& p : frames) {
        const Frame& f = *p.frame;
        // Skipped frames keep what the pass above left in their data field: 0, or the source
        // number of a copy.
        if (!HasOwnData(f)) continue;
        auto data = EncodeFrame(f, e, kel.pixel_map);
        if (!data) return Fail("a pixel of a packed frame is not in the pixel map");
        // Frames of no pixels are exempt, since even an empty zlib stream has some bytes. The loop
        // goes on after setting the flag, so a bad pixel in a later frame is still reported as a
        // failure.
        if (Compression(e) == 2 && InflatedSize(f, e) > 0 && data->size() > InflatedSize(f, e)) too_long = true;
        // A frame of no pixels still gets a data block, so that its offset is not 0.
        if (data->empty()) data->push_back(0);
        const size_t at = w.Append(*data);
        w.U32(p.record + 12, static_cast<uint32_t>(at));
    }
    // Offsets were narrowed to 32 bits along the way; refusing the result here means none that
    // wrapped is ever returned.
    if (w.bytes.size() > std::numeric_limits<int32_t>::max()) return Fail("larger than 2 GiB");
    EncodeResult r;
    r.encoding = e;
    // The bytes are returned along with this error, so the caller can choose between them and a
    // fallback.
    if (too_long) r.error = "zlib stream longer than its frame";
    r.bytes = std::move(w.bytes);
    return r;
}

}  // namespace

std::span<const Encoding> AllEncodings() { return kAll; }

std::string_view EncodingName(Encoding encoding) {
    for (size_t i = 0; i < std::size(kAll); ++i)
        if (kAll[i] == encoding) return kNames[i];
    return "?";
}

std::optional<Encoding> EncodingFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kAll); ++i)
        if (kNames[i] == name) return kAll[i];
    return std::nullopt;
}

int BitsPerPixel(Encoding encoding) {
    // Bits 4 and 5 hold a code, not the bit count itself: code 3 means 4 bits, so 0x31 gives 4.
    switch ((Code(encoding) >> 4) & 3) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        default: return 0;
    }
}

// A successful result has at least the 32 header bytes, so empty bytes always mean failure and
// that error is passed on unchanged.
EncodeResult EncodeKel(const KelDescription& kel) {
    EncodeResult r = EncodeAs(kel, kel.encoding);
    if (!r.bytes.empty() && !r.error.empty() && kel.zlib_fallback) {
        // zlib -> run-length of the same packing.
        const auto fallback = static_cast<Encoding>((Code(kel.encoding) & 0x30) | 0x01);
        // The second attempt cannot ask for a fallback again, because only zlib raises that error.
        // For example, 0x32 is retried as 0x31.
        return EncodeAs(kel, fallback);
    }
    // With the fallback turned off, the longer zlib file is accepted and the error dropped.
    if (!r.bytes.empty()) r.error.clear();
    return r;
}

// A control byte of 0 to 127 repeats the next byte that number plus 3 times; 128 to 255 is a
// negated literal length of 128 down to 1. So 7 7 7 7 5 becomes 01 07 FF 05.
std::vector<uint8_t> RunLengthEncode(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    size_t i = 0;
    const size_t n = bytes.size();
    // Length of the run starting at p, capped at 130 because 130 - 3 = 127 is the largest repeat
    // code.
    auto run_at = [&](size_t p) {
        size_t r = 1;
        while (p + r < n && r < 130 && bytes[p + r] == bytes[p]) ++r;
        return r;
    };
    while (i < n) {
        const size_t r = run_at(i);
        if (r >= 3) {
            out.push_back(static_cast<uint8_t>(r - 3));
            out.push_back(bytes[i]);
            i += r;
            continue;
        }
        // A literal up to the next run of three or 128 bytes.
        size_t end = i;
        while (end < n && end - i < 128 && (end == i || run_at(end) < 3)) ++end;
        // At least 1, since the scan takes its first byte unconditionally, so the outer loop moves
        // on. Pairs stay in the literal: 1 1 2 2 2 gives FE 01 01 00 02.
        const size_t len = end - i;
        out.push_back(static_cast<uint8_t>(-static_cast<int>(len)));
        out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(i), bytes.begin() + static_cast<ptrdiff_t>(end));
        i = end;
    }
    return out;
}

std::optional<std::vector<uint8_t>> Pack(std::span<const uint8_t> pixels, int bits,
                                         const std::array<uint8_t, 16>& pixel_map) {
    if (bits != 1 && bits != 2 && bits != 4) return std::nullopt;
    const size_t entries = size_t{1} << bits;
    std::array<int, 256> value{};
    // -1 marks palette indices that the map does not hold.
    value.fill(-1);
    // Counts down so that the lowest packed value is stored last: if entries 0 and 1 are both 5,
    // index 5 packs as 0.
    for (size_t v = entries; v-- > 0;) value[pixel_map[v]] = static_cast<int>(v);  // first match wins
    const size_t k = static_cast<size_t>(8 / bits);
    std::vector<uint8_t> out((pixels.size() + k - 1) / k, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int v = value[pixels[i]];
        if (v < 0) return std::nullopt;
        // The first pixel takes the lowest bits: 2-bit values 1, 2, 3, 0 give 1 + 8 + 48 = 0x39.
        out[i / k] = static_cast<uint8_t>(out[i / k] | (v << (bits * static_cast<int>(i % k))));
    }
    return out;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes) {
    // The worst-case size for this input, so the output buffer is large enough; compress2 then
    // replaces it with the actual length, to which the vector is cut.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

std::string HeaderName(std::string_view kel_name) {
    const size_t separator = kel_name.find_last_of("\\/");
    // Searching from after the separator keeps dots in directory names out of it: "a.b/fig.v2.kel"
    // gives "a.b/fig.H". Without a dot, npos makes substr keep the whole name.
    const size_t dot = kel_name.find('.', separator == std::string_view::npos ? 0 : separator + 1);
    return std::string(kel_name.substr(0, dot)) + ".H";
}

std::string EncodeHeader(std::string_view prefix, std::span<const std::pair<std::string, int32_t>> defines,
                         std::string_view line_break) {
    std::string text;
    for (const auto& [name, number] : defines) {
        text += "#define ";
        text += prefix;
        text += '_';
        text += name;
        text += ' ';
        text += std::to_string(number);
        text += line_break;
    }
    return text;
}

// The three loops fill separate ranges, 1 to 15, 16 to 239 and 240 to 255; index 0 stays black
// from the initialisation.
Palette DemoPalette() {
    Palette p{};
    static constexpr Colour kBright[15] = {
        {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
        {0, 255, 255},   {255, 0, 255}, {255, 128, 0}, {128, 0, 255}, {0, 128, 255},
        {128, 255, 0},   {255, 0, 128}, {128, 64, 0},  {64, 64, 64},  {192, 192, 192},
    };
    for (size_t i = 1; i < 16; ++i) p[i] = kBright[i - 1];
    for (size_t r = 1; r < 15; ++r) {
        const Colour full = kBright[r - 1];
        for (size_t s = 0; s < 16; ++s) {
            // Shade 15 is the full colour and shade 0 a sixteenth of it, so 255 runs from 15 up to
            // 255.
            const auto scale = [s](uint8_t v) { return static_cast<uint8_t>(v * (s + 1) / 16); };
            p[16 * r + s] = Colour{scale(full.red), scale(full.green), scale(full.blue)};
        }
    }
    for (size_t s = 0; s < 16; ++s) {
        const auto v = static_cast<uint8_t>(s * 17);
        p[240 + s] = Colour{v, v, v};
    }
    return p;
}

Frame MakeFrame(int32_t width, int32_t height, const std::function<uint8_t(int32_t, int32_t)>& pixel) {
    Frame f;
    f.width = width;
    f.height = height;
    // A negative size gives no pixels and the loops do not run, but the frame keeps that size and
    // EncodeAs rejects it unless the frame is made a copy.
    f.pixels.resize(static_cast<size_t>(std::max(0, width)) * static_cast<size_t>(std::max(0, height)));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            f.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel(x, y);
    return f;
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write.
    return std::fclose(f) == 0 && written;
}

}  // namespace qorse::kelwrite
