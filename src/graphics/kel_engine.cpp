/*
 * Keeps loaded kel files in a fixed pool of entries and decodes their frames into 8-bit pixels.
 * Loading pops an entry from the free stack, gives it the parsed file and grows the shared scratch
 * buffer if needed; unloading goes back through Release, which frees that buffer with the last
 * kel. The frame decoders switch on the file's code, and one run-length loop, fed with different
 * sinks, serves tight buffers, mirrored rows and direct unpacking. Two-stage frames pass through
 * the scratch buffer, so its contents last only until the next such decode. Kels without a display
 * share one engine, counted by InitKelEngine and ShutdownKelEngine.
 */
#include "graphics/kel_engine.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/graphic_page.h"
#include "platform/debug_output.h"
#include "platform/surface.h"

namespace qorse {

// ---------------------------------------------------------------- entries and the engine

KelEntry::~KelEntry() = default;

// A free entry is left alone, so a second call cannot push the same entry onto the free stack
// twice or lower the loaded count again.
void KelEntry::Unload() {
    if (!in_use()) return;
    file.reset();
    loaded_size = 0;
    if (engine) engine->Release(*this);
    index = -1;
}

KelEngine::KelEngine() {
    // Each entry is on the stack at most once, so with this capacity the push in Release never has
    // to reallocate.
    free_.reserve(kKelEntryCount);
    // The top of the stack is the first entry, so entries are handed out from 0 up.
    for (int32_t i = kKelEntryCount - 1; i >= 0; --i) {
        // The link stays for the engine's whole life; unloading does not clear it. The entries lie
        // in a member array of an engine that cannot be copied, so these pointers stay valid.
        entries_[static_cast<size_t>(i)].engine = this;
        free_.push_back(&entries_[static_cast<size_t>(i)]);
    }
}

KelEngine::~KelEngine() {
    // This runs in the destructor's body, while the members still exist, because Unload calls back
    // into Release, which uses the free stack and the scratch buffer.
    for (KelEntry& entry : entries_) {
        // Taken out first: the holder's callback unloads the entry, which clears it.
        std::function<void()> gone = std::move(entry.on_engine_gone);
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
        entry.on_engine_gone = nullptr;
        if (entry.in_use() && gone) gone();
        // Does nothing when the holder's callback has already unloaded the entry; otherwise it
        // frees the file here.
        entry.Unload();
    }
}

// The two ways to fail, a full engine and a file that does not parse, come before any change to
// the engine, so a failed load uses up no entry and adds nothing to the checksum.
int KelEngine::Load(std::vector<uint8_t>& bytes, KelEntry** entry, std::string* error) {
    if (free_.empty()) return kKelEngineFull;
    // Read before parsing, because a successful parse moves the bytes out of the vector.
    const size_t size = bytes.size();
    std::unique_ptr<KelFile> file = KelFile::Parse(bytes, error);
    if (!file) return kKelBadFile;
    if (KelChecksumEnabled) {
        // The sum wraps modulo 2^32 and carries on from earlier loads. Being a plain addition, it
        // does not depend on the order of the loads: bytes 1, 2 and 255 add 258 wherever they
        // come.
        uint32_t sum = KelChecksum;
        for (uint8_t byte : file->bytes()) sum += byte;
        KelChecksum = sum;
    }
    KelEntry* e = free_.back();
    free_.pop_back();
    e->index = static_cast<int32_t>(e - entries_.data());
    e->loaded_size = static_cast<int32_t>(size);
    // Must be worked out before the file is moved into the entry on the next line.
    const size_t needed = static_cast<size_t>(file->max_width()) * static_cast<size_t>(file->max_height());
    e->file = std::move(file);
    ++loaded_count_;
    // The buffer only grows: after a kel with a largest frame of 100 x 50 (5000 bytes), one of 64
    // x 64 (4096 bytes) keeps it. The old block is freed first and its size zeroed, so pointer and
    // size agree even if the new allocation fails.
    if (scratch_size_ < needed) {
        scratch_.reset();
        scratch_size_ = 0;
        // With nothrow a failed allocation gives null instead of an exception. The load still
        // succeeds, since one-stage codes need no scratch buffer.
        if (!fail_scratch_) scratch_.reset(new (std::nothrow) uint8_t[needed]);
        // The test hook is used up only by a load that has to grow the buffer; a smaller kel
        // leaves it set.
        fail_scratch_ = false;
        if (scratch_) scratch_size_ = needed;
        else platform::DebugOutput("No memory for scratch buffer!\r\n");
    }
    *entry = e;
    return kKelLoaded;
}

// Called from Unload once the file is gone. When the count reaches zero the scratch buffer goes
// too, so a span taken from scratch() must not be kept across an unload. The entry lands on top of
// the stack and is the next one handed out.
void KelEngine::Release(KelEntry& entry) {
    entry.on_engine_gone = nullptr;
    if (--loaded_count_ <= 0) {
        loaded_count_ = 0;
        scratch_.reset();
        scratch_size_ = 0;
    }
    free_.push_back(&entry);
}

namespace {
// Returned by reference so that the callers below can fill and empty the slot; the static inside
// is built on first use.
std::unique_ptr<KelEngine>& EngineSlot() {
    static std::unique_ptr<KelEngine> engine;
    return engine;
}

// Kels loaded with no display (tools, tests, fuzzers) share this engine while a scope wants
// it; it lives until the last scope is done. No game uses it: a game's kels are its display's.
int g_engine_users = 0;

}  // namespace

// The pointer is borrowed: it dangles once the last ShutdownKelEngine has run.
KelEngine* TheKelEngine() { return EngineSlot().get(); }

int InitKelEngine() {
    ++g_engine_users;
    if (!EngineSlot()) EngineSlot() = std::make_unique<KelEngine>();
    return 1;
}

// After two inits the first shutdown leaves the engine in place and the second destroys it. A
// surplus call keeps the count at zero. The slot is already null while the engine's destructor
// runs, so a holder's callback that asks TheKelEngine() gets null.
void ShutdownKelEngine() {
    if (g_engine_users > 0) --g_engine_users;
    if (g_engine_users == 0) EngineSlot().reset();
}

// ---------------------------------------------------------------- codec stages

namespace kel_codec {

// Run-length expansion into a sink that takes (byte, count) for repeats and (pointer, count)
// for literals; stops after `total` bytes. Returns the input consumed, -1 when it ran out.
template <typename Fill, typename Copy>
int64_t ExpandRuns(std::span<const uint8_t> in, size_t total, Fill fill, Copy copy) {
    // With a total of 7, the bytes 02 07 FE 01 05 give 07 five times (2 + 3), then the two
    // literals 01 05, and the result is 5 bytes consumed. A total of 0 reads nothing and returns
    // 0.
    size_t p = 0, out = 0;
    while (out < total) {
        if (p >= in.size()) return -1;
        const int8_t c = static_cast<int8_t>(in[p++]);
        if (c < 0) {
            // Widened before the sign is turned: -128 becomes 128, which an int8_t cannot hold.
            const size_t n = static_cast<size_t>(-static_cast<int>(c));
            // Only the bytes that still fit the output have to be present in the input, so a cut
            // literal at the very end of the data is accepted.
            const size_t take = std::min(n, total - out);
            if (take > in.size() - p) return -1;
            copy(in.data() + p, take);
            // Steps over the whole literal even when it was cut, but never past the input. With 5
            // literals and room for 3, three are copied and p moves on by 5 if that many bytes are
            // left.
            p += std::min(n, in.size() - p);
            out += take;
        } else {
            if (p >= in.size()) return -1;
            // Control values 0 to 127 stand for 3 to 130 repeats.
            const size_t take = std::min(static_cast<size_t>(c) + 3, total - out);
            fill(in[p++], take);
            out += take;
        }
    }
    return static_cast<int64_t>(p);
}

int64_t ExpandRunLength(std::span<const uint8_t> input, std::span<uint8_t> output) {
    // Both sinks advance this one pointer. They need no bounds check because ExpandRuns cuts each
    // run to what is left of the output.
    uint8_t* o = output.data();
    return ExpandRuns(
        input, output.size(),
        [&](uint8_t v, size_t n) {
            std::memset(o, v, n);
            o += n;
        },
        [&](const uint8_t* from, size_t n) {
            std::memcpy(o, from, n);
            o += n;
        });
}

bool Inflate(std::span<const uint8_t> input, std::span<uint8_t> output) {
    // An empty output counts as filled, without looking at the input.
    if (output.empty()) return true;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    // Inputs above 4 GiB cannot occur: kel files are loaded with 32-bit sizes.
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT32_MAX));
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    int result = Z_OK;
    while (z.avail_out > 0 && result == Z_OK) result = inflate(&z, Z_NO_FLUSH);
    // Success means the output is full, whether or not the stream has reached its end; input left
    // over is ignored. A stream that ends early leaves avail_out above zero, and exhausted input
    // makes inflate return an error code that stops the loop.
    const bool full = z.avail_out == 0 && (result == Z_OK || result == Z_STREAM_END);
    inflateEnd(&z);
    return full;
}

namespace {

// The packing of `bits` per pixel: `count` pixels from `packed`, through `map`, each handed to
// `put(i, index)` in order.
template <typename Put>
void UnpackTo(const uint8_t* packed, int bits, const uint8_t* map, size_t count, Put put) {
    // The lowest bits hold the first pixel. At 2 bits, byte 0xE4 yields the indices 0, 1, 2, 3,
    // each looked up in the map, which therefore needs 2^bits entries. Both loops stop at `count`,
    // so the last byte may be used in part.
    const int per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    size_t i = 0;
    for (size_t byte = 0; i < count; ++byte) {
        unsigned v = packed[byte];
        for (int j = 0; j < per_byte && i < count; ++j, ++i, v >>= bits) put(i, map[v & mask]);
    }
}

}  // namespace

bool Unpack(std::span<const uint8_t> packed, int bits, const uint8_t* map, std::span<uint8_t> pixels) {
    // Checked first, as the next line divides by it.
    if (bits != 1 && bits != 2 && bits != 4) return false;
    const size_t per_byte = static_cast<size_t>(8 / bits);
    // Rounded up to whole bytes: 10 pixels at 2 bits need (10 + 3) / 4 = 3 bytes.
    if (packed.size() < (pixels.size() + per_byte - 1) / per_byte) return false;
    uint8_t* out = pixels.data();
    UnpackTo(packed.data(), bits, map, pixels.size(), [out](size_t i, uint8_t v) { out[i] = v; });
    return true;
}

}  // namespace kel_codec

// ---------------------------------------------------------------- frame decoders

namespace {

using kel_codec::ExpandRuns;

// Where pixel i of a frame lands in a target: row i div w, the column mirrored when asked.
struct RowWriter {
    uint8_t* pixels;
    int32_t pitch;
    // Never zero here: KelDecodeFrame returns before building a writer for an empty width, and the
    // row arithmetic divides by it.
    int32_t w;
    bool mirror;

    uint8_t* At(size_t i) const {
        const size_t row = i / static_cast<size_t>(w), col = i % static_cast<size_t>(w);
        return pixels + static_cast<ptrdiff_t>(row) * pitch +
               static_cast<ptrdiff_t>(mirror ? static_cast<size_t>(w) - 1 - col : col);
    }
};

// Run-length output into rows; runs cross row ends.
int64_t ExpandRunsIntoRows(std::span<const uint8_t> in, const RowWriter& to, size_t total) {
    size_t i = 0;
    // Cuts a run at the row ends and gives `source` one piece per row, with its unmirrored column.
    // With w = 4 and i = 3, a run of 6 becomes pieces of 1, 4 and 1.
    auto put_run = [&](auto&& source, size_t n) {
        while (n > 0) {
            const size_t col = i % static_cast<size_t>(to.w);
            const size_t piece = std::min(n, static_cast<size_t>(to.w) - col);
            uint8_t* row = to.pixels + static_cast<ptrdiff_t>(i / static_cast<size_t>(to.w)) * to.pitch;
            source(row, col, piece);
            i += piece;
            n -= piece;
        }
    };
    return ExpandRuns(
        in, total,
        [&](uint8_t v, size_t n) {
            put_run([&](uint8_t* row, size_t col, size_t piece) {
                // A mirrored piece is still contiguous, only its start moves: with w = 10, col 2
                // and 3 pixels, columns 2 to 4 become 5 to 7, so the fill starts at 10 - 2 - 3 =
                // 5.
                if (to.mirror) std::memset(row + (static_cast<size_t>(to.w) - col - piece), v, piece);
                else std::memset(row + col, v, piece);
            }, n);
        },
        [&](const uint8_t* from, size_t n) {
            put_run([&](uint8_t* row, size_t col, size_t piece) {
                if (to.mirror) {
                    // Literals differ from pixel to pixel, so a mirrored piece is written
                    // backwards from the mirror image of its first column.
                    uint8_t* d = row + (static_cast<size_t>(to.w) - 1 - col);
                    for (size_t j = 0; j < piece; ++j) *d-- = from[j];
                } else {
                    std::memcpy(row + col, from, piece);
                }
                // One literal run may be spread over several rows, so the source has to move on
                // with each piece.
                from += piece;
            }, n);
        });
}

void UnpackIntoRows(const uint8_t* packed, int bits, const uint8_t* map, const RowWriter& to,
                    size_t total) {
    const size_t w = static_cast<size_t>(to.w);
    size_t row = 0, col = 0;
    uint8_t* line = to.pixels;
    // Pixels arrive in order, so a column counter that wraps at w replaces a division per pixel,
    // and the index is ignored.
    kel_codec::UnpackTo(packed, bits, map, total, [&](size_t, uint8_t v) {
        line[to.mirror ? w - 1 - col : col] = v;
        if (++col == w) {
            col = 0;
            ++row;
            line += to.pitch;
        }
    });
    (void)row;
}

// Run-length expansion and unpacking in one pass: each output byte of the runs is unpacked
// straight into the pixels, and the surplus pixels of the last byte are dropped.
int64_t ExpandAndUnpack(std::span<const uint8_t> in, int bits, const uint8_t* map, uint8_t* out,
                        size_t pixels) {
    const size_t per_byte = static_cast<size_t>(8 / bits);
    const unsigned mask = (1u << bits) - 1;
    // Counts pixels across all runs. For 9 pixels at 4 bits the runs give 5 bytes, and the upper
    // half of the last one is dropped by the test against `pixels`.
    size_t i = 0;
    auto unpack_byte = [&](unsigned v) {
        for (size_t j = 0; j < per_byte && i < pixels; ++j, v >>= bits) out[i++] = map[v & mask];
    };
    return ExpandRuns(
        in, (pixels + per_byte - 1) / per_byte,
        [&](uint8_t v, size_t n) {
            while (n--) unpack_byte(v);
        },
        [&](const uint8_t* from, size_t n) {
            for (size_t j = 0; j < n; ++j) unpack_byte(from[j]);
        });
}

const uint8_t* MapFor(const KelFile& file, const uint8_t* pixel_map) {
    return pixel_map ? pixel_map : file.pixel_map().data();
}

// The packed bytes of a two-stage frame (run-length or zlib of packed data) in the engine's
// scratch buffer; empty when the scratch buffer is missing or too small, or the stream fails.
std::span<const uint8_t> PackedInScratch(const KelEntry& entry, const KelFrame& frame,
                                         std::span<uint8_t> scratch) {
    const KelFile& file = *entry.file;
    const size_t packed = static_cast<size_t>(file.PackedSize(frame));
    // Tested before decoding, since both codecs below fill exactly the span they are given.
    if (scratch.size() < packed) return {};
    const std::span<uint8_t> out = scratch.first(packed);
    const std::span<const uint8_t> data = file.FrameData(frame);
    const bool ok = (file.code() & kKelCompressionBits) == kKelZlib ? kel_codec::Inflate(data, out)
                                                                    : kel_codec::ExpandRunLength(data, out) >= 0;
    return ok ? std::span<const uint8_t>(out) : std::span<const uint8_t>();
}

std::span<uint8_t> ScratchOf(const KelEntry& entry) {
    return entry.engine ? entry.engine->scratch() : std::span<uint8_t>();
}

}  // namespace

// Has to agree with the switch in KelDecodeFrame, where case 0x02 alone ignores the mirror. If the
// two differed, a frame would be mirrored twice or not at all.
bool KelDecoderMirrors(uint8_t code) { return (code & kKelDecodeBits) != kKelZlib; }

KelDecodeStatus KelDecodeFrame(const KelEntry& entry, const KelFrame& frame,
                               const KelTarget& target, const uint8_t* pixel_map, bool mirror) {
    if (!entry.file || frame.empty() || frame.data_offset == 0) return KelDecodeStatus::kNothing;
    const KelFile& file = *entry.file;
    const int32_t w = frame.width, h = frame.height;
    // Comes before the target checks, so a frame without area succeeds on any target, and before
    // the writer, which divides by w.
    if (w == 0 || h == 0) return KelDecodeStatus::kDecoded;
    // A pitch below the width would make rows overlap; the test also turns away negative pitches.
    if (!target.pixels || target.width < w || target.height < h || target.pitch < w)
        return KelDecodeStatus::kFailed;
    // The two flags cancel out: a frame stored as mirrored and asked for mirrored is written in
    // plain order.
    const RowWriter rows{target.pixels, target.pitch, w, mirror != frame.mirrored()};
    const size_t total = static_cast<size_t>(frame.pixel_count());
    const std::span<const uint8_t> data = file.FrameData(frame);
    const uint8_t* map = MapFor(file, pixel_map);
    const int bits = file.bits_per_pixel();
    // In the codes handled here the high digit marks packed pixels and the low digit the
    // compression: 0 none, 1 run-length, 2 zlib. The map matters only to the packed ones.
    switch (file.code()) {
        case 0x00:
            for (int32_t r = 0; r < h; ++r) {
                const uint8_t* from = data.data() + static_cast<size_t>(r) * static_cast<size_t>(w);
                uint8_t* to = target.pixels + static_cast<ptrdiff_t>(r) * target.pitch;
                if (rows.mirror) std::reverse_copy(from, from + w, to);
                else std::memcpy(to, from, static_cast<size_t>(w));
            }
            return KelDecodeStatus::kDecoded;
        case 0x01:
            return ExpandRunsIntoRows(data, rows, total) >= 0 ? KelDecodeStatus::kDecoded
                                                              : KelDecodeStatus::kFailed;
        case 0x02: {
            // Rows arrive as chunks of w bytes; the animator's blit mirrors zlib frames.
            z_stream z{};
            if (inflateInit(&z) != Z_OK) return KelDecodeStatus::kFailed;
            z.next_in = const_cast<Bytef*>(data.data());
            z.avail_in = static_cast<uInt>(data.size());
            int result = Z_OK;
            int32_t r = 0;
            // One stream runs through all rows and only the output pointer is set anew, so the
            // bytes between w and the pitch are not touched. A row that cannot be filled ends the
            // loop with r below h, which is reported as kFailed while the rows before it stay.
            for (; r < h; ++r) {
                z.next_out = target.pixels + static_cast<ptrdiff_t>(r) * target.pitch;
                z.avail_out = static_cast<uInt>(w);
                while (z.avail_out > 0 && result == Z_OK) result = inflate(&z, Z_NO_FLUSH);
                if (z.avail_out > 0) break;
            }
            inflateEnd(&z);
            return r == h ? KelDecodeStatus::kDecoded : KelDecodeStatus::kFailed;
        }
        case 0x10:
        case 0x20:
        case 0x30:
            UnpackIntoRows(data.data(), bits, map, rows, total);
            return KelDecodeStatus::kDecoded;
        case 0x11:
        case 0x21:
        case 0x31:
        case 0x12:
        case 0x22:
        case 0x32: {
            // The packed bytes are expanded completely before the first pixel is written, so a
            // failure here leaves the target as it was.
            const std::span<const uint8_t> packed = PackedInScratch(entry, frame, ScratchOf(entry));
            if (packed.empty()) return KelDecodeStatus::kFailed;
            UnpackIntoRows(packed.data(), bits, map, rows, total);
            return KelDecodeStatus::kDecoded;
        }
        default:
            return KelDecodeStatus::kNothing;
    }
}

KelDecodeStatus KelDecodeFrame(const KelEntry& entry, const KelFrame& frame, GraphicPage& page,
                               const uint8_t* pixel_map, bool mirror) {
    if (page.sixteen() || !page.m_ptr) return KelDecodeStatus::kFailed;
    return KelDecodeFrame(entry, frame, KelTarget{page.m_ptr, page.width, page.height, page.pitch},
                          pixel_map, mirror);
}

KelDecodeStatus KelDecodeFrame(const KelEntry& entry, const KelFrame& frame,
                               platform::Surface* surface, const uint8_t* pixel_map, bool mirror) {
    if (!surface || surface->bytes_per_pixel() != 1) return KelDecodeStatus::kFailed;
    platform::DDSurfaceDesc desc;
    // When the lock fails there is nothing to unlock; after a successful one, the surface is
    // unlocked whatever the decoder reports.
    if (surface->Lock(&desc, platform::DDLOCK_WAIT) != platform::DD_OK) return KelDecodeStatus::kFailed;
    const KelDecodeStatus status =
        KelDecodeFrame(entry, frame,
                       KelTarget{desc.surface, static_cast<int32_t>(desc.width),
                                 static_cast<int32_t>(desc.height), desc.pitch},
                       pixel_map, mirror);
    surface->Unlock(desc.surface);
    return status;
}

KelDecodeStatus KelDecodeFrameToBuffer(const KelEntry& entry, const KelFrame& frame,
                                       std::span<uint8_t> buffer, bool /*mirror*/) {
    if (!entry.file || frame.empty() || frame.data_offset == 0) return KelDecodeStatus::kNothing;
    const KelFile& file = *entry.file;
    const size_t total = static_cast<size_t>(frame.pixel_count());
    if (total == 0) return KelDecodeStatus::kDecoded;
    if (buffer.size() < total) return KelDecodeStatus::kFailed;
    // The codec stages fill the whole span they get, so a larger buffer is trimmed to the frame's
    // size first.
    const std::span<uint8_t> out = buffer.first(total);
    const std::span<const uint8_t> data = file.FrameData(frame);
    const int bits = file.bits_per_pixel();
    const uint8_t* map = file.pixel_map().data();
    bool ok = false;
    switch (file.code()) {
        case 0x00:
            std::memcpy(out.data(), data.data(), total);
            ok = true;
            break;
        case 0x01: ok = kel_codec::ExpandRunLength(data, out) >= 0; break;
        case 0x02: ok = kel_codec::Inflate(data, out); break;
        case 0x10:
        case 0x20:
        case 0x30: ok = kel_codec::Unpack(data, bits, map, out); break;
        case 0x11:
        case 0x21:
        // Needs no scratch buffer, unlike the same codes in KelDecodeFrame, so these frames still
        // decode for players when that buffer could not be allocated.
        case 0x31: ok = ExpandAndUnpack(data, bits, map, out.data(), total) >= 0; break;
        case 0x12:
        case 0x22:
        case 0x32: {
            // Inflated into the scratch buffer, or into a buffer of its own when the scratch
            // buffer is missing: players have no other use for it.
            std::span<uint8_t> scratch = ScratchOf(entry);
            // Declared outside the branch because `scratch` and `packed` may point into it until
            // Unpack is done.
            std::vector<uint8_t> own;
            if (scratch.size() < static_cast<size_t>(file.PackedSize(frame))) {
                own.resize(static_cast<size_t>(file.PackedSize(frame)));
                scratch = own;
            }
            const std::span<const uint8_t> packed = PackedInScratch(entry, frame, scratch);
            ok = !packed.empty() && kel_codec::Unpack(packed, bits, map, out);
            break;
        }
        default: return KelDecodeStatus::kNothing;
    }
    return ok ? KelDecodeStatus::kDecoded : KelDecodeStatus::kFailed;
}

// The span borrows the file's own bytes and is valid only while the entry stays loaded.
std::span<const uint8_t> KelRawFramePixels(const KelEntry& entry, const KelFrame& frame) {
    if (!entry.file || !entry.file->raw()) return {};
    return entry.file->FrameData(frame);
}

}  // namespace qorse
