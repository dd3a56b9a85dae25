#pragma once
// The kel engine: the one holder of every loaded kel file, and the frame decoders.
//
// The engine has 500 entries. Loading takes a file's bytes over into a free entry (parsed into
// a `KelFile`, which keeps the bytes as they were read); unloading gives the entry back. A
// scratch buffer, as large as the largest frame of any kel loaded since it was last freed,
// serves the two-stage decoders; it is freed when the last kel is unloaded.
//
// Frames are decoded on demand, in two variants: into an 8-bit surface or page row by row,
// honouring the mirror (for animators), and into a tight block of width x height bytes
// without mirroring (for kel players, which reverse the rows themselves). Every decoder reads
// only the frame's bytes in the file and writes only the frame's rectangle in the target; a
// stream that ends early or a target too small stops the decoding, reported as kFailed.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/kel_file.h"
#include "graphics/kel_screen.h"

namespace qorse {

namespace platform {
class Surface;
}
class Doodad;
class GraphicPage;
class KelEngine;

inline constexpr int32_t kKelEntryCount = 500;

// KelEngine::Load results.
inline constexpr int kKelLoaded = 0;
inline constexpr int kKelEngineFull = 3;
inline constexpr int kKelBadFile = 4;  // the file does not hold together; nothing was taken over

// The rectangle of the back buffer that animators draw into.
inline constexpr KelRect kKelClipRect{0, 0, 639, 476};

class KelEntry {
public:
    KelEntry() = default;
    virtual ~KelEntry();
    KelEntry(const KelEntry&) = delete;
    KelEntry& operator=(const KelEntry&) = delete;

    // Frees the file and gives the entry back to its engine.
    void Unload();

    bool in_use() const { return index >= 0; }

    int32_t index = -1;              // position in the engine while in use; -1 while free
    std::unique_ptr<KelFile> file;   // the loaded file; null while free
    KelEngine* engine = nullptr;
    int32_t loaded_size = 0;         // bytes of the file as loaded
    // Called when the engine is destroyed while the entry is in use, just before the entry is
    // unloaded, so that its holder forgets it. Cleared by every unload.
    std::function<void()> on_engine_gone;
};

class KelEngine {
public:
    KelEngine();
    // Unloads every entry in use.
    ~KelEngine();
    KelEngine(const KelEngine&) = delete;
    KelEngine& operator=(const KelEngine&) = delete;

    // Takes a loaded kel file over: kKelLoaded with *entry the entry that now owns the bytes
    // (they are moved out of `bytes`), kKelEngineFull when all 500 entries are in use, or
    // kKelBadFile (reason in *error) when the file does not parse. On failure `bytes` and
    // *entry are left alone.
    int Load(std::vector<uint8_t>& bytes, KelEntry** entry, std::string* error = nullptr);

    int32_t entries_in_use() const { return kKelEntryCount - static_cast<int32_t>(free_.size()); }
    int32_t loaded_count() const { return loaded_count_; }
    // The scratch buffer for two-stage decoding; empty when none (nothing loaded, or it could
    // not be allocated).
    std::span<uint8_t> scratch() { return {scratch_.get(), scratch_size_}; }
    size_t scratch_size() const { return scratch_size_; }

    // Test hook: the next scratch-buffer allocation fails.
    void FailNextScratchAllocation() { fail_scratch_ = true; }

    // The kel checksum: while enabled, every byte of every kel file loaded is added to it,
    // so that the computers of a network game can compare the kels they loaded (the network
    // code clears the sum and sets the switch before a game).
    uint32_t KelChecksum = 0;
    int32_t KelChecksumEnabled = 0;

    // What the kel players of this engine's kels lend out until the next call on any of them:
    // the block that holds a mirrored raw frame or an encoded frame of a player without a frame
    // surface of its own (what the original kept in its DECODEBUFFER surface; tight rows, only
    // ever grown), and the page and doodad into which GetFrameDoodad copies a mask frame.
    std::vector<uint8_t> player_frame_buffer;
    std::unique_ptr<GraphicPage> player_mask_page;
    std::unique_ptr<Doodad> player_mask_doodad;

private:
    friend class KelEntry;
    void Release(KelEntry& entry);

    std::array<KelEntry, kKelEntryCount> entries_;
    std::vector<KelEntry*> free_;  // a stack; the top is the back
    int32_t loaded_count_ = 0;
    std::unique_ptr<uint8_t[]> scratch_;
    size_t scratch_size_ = 0;
    bool fail_scratch_ = false;
};

// The engine of kels loaded without a display (tools and tests, inside a KelEngineScope), or
// null before InitKelEngine and after ShutdownKelEngine. A display holds its own.
KelEngine* TheKelEngine();
// Creates that engine; 1. Calls nest: scopes may be nested, and the engine lives until the
// last of them shuts it down.
int InitKelEngine();
// Ends one InitKelEngine; the last destroys the engine, unloading every kel still loaded
// (their Kels become empty).
void ShutdownKelEngine();

// An engine for the life of a scope, for tools and tests that have no App.
class KelEngineScope {
public:
    KelEngineScope() { InitKelEngine(); }
    ~KelEngineScope() { ShutdownKelEngine(); }
    KelEngineScope(const KelEngineScope&) = delete;
    KelEngineScope& operator=(const KelEngineScope&) = delete;
};

// ---- decoding ----

enum class KelDecodeStatus {
    kDecoded,  // the frame's pixels were written
    kNothing,  // nothing to write: an empty frame, a frame without data, no file
    kFailed,   // the data ended early or is damaged, or the target is too small; what was
               // written before stays, nothing outside the frame's rectangle was touched
};

// An 8-bit destination: `width` x `height` bytes, rows `pitch` bytes apart.
struct KelTarget {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

// Into a locked 8-bit target, for animators: the frame's width x height pixels at its top-left
// corner. The effective mirror is `mirror` XOR the frame's bit 0; run-length and packed
// frames fill each row from its right end when mirrored; zlib frames are never mirrored (the
// animator's blit mirrors them). Packed values go through `pixel_map`, else the kel's map.
// Raw frames are copied (mirrored when asked) so that an animator can treat every kel alike.
KelDecodeStatus KelDecodeFrame(const KelEntry& entry, const KelFrame& frame,
                               const KelTarget& target, const uint8_t* pixel_map, bool mirror);
// The same on an 8-bit page, or on a surface (locked for the decoding).
KelDecodeStatus KelDecodeFrame(const KelEntry& entry, const KelFrame& frame, GraphicPage& page,
                               const uint8_t* pixel_map, bool mirror);
KelDecodeStatus KelDecodeFrame(const KelEntry& entry, const KelFrame& frame,
                               platform::Surface* surface, const uint8_t* pixel_map, bool mirror);

// Into width x height consecutive bytes (row r at r x width), for kel players; the mirror is
// ignored. `buffer` must hold at least width x height bytes. Raw frames are copied.
KelDecodeStatus KelDecodeFrameToBuffer(const KelEntry& entry, const KelFrame& frame,
                                       std::span<uint8_t> buffer, bool mirror);

// False for zlib kels (0x02), whose frames KelDecodeFrame leaves unmirrored for the blit to
// mirror; true for every other code.
bool KelDecoderMirrors(uint8_t code);

// A raw kel's frame pixels as they lie in the file (width x height bytes, rows consecutive);
// empty for other kels, empty frames and frames without data.
std::span<const uint8_t> KelRawFramePixels(const KelEntry& entry, const KelFrame& frame);

// The stages of the decoders, for tests and the writer's checks.
namespace kel_codec {
// Run-length expansion of exactly output.size() bytes: control byte c (signed); c < 0 copies
// the next -c bytes, c >= 0 repeats the next byte c + 3 times; a run that would pass the end
// of the output is cut there. Returns the input bytes consumed, or -1 when the input ends
// before the output is full.
int64_t ExpandRunLength(std::span<const uint8_t> input, std::span<uint8_t> output);
// Inflates a zlib stream (RFC 1950) into exactly output.size() bytes. False when the stream
// is damaged or ends before the output is full.
bool Inflate(std::span<const uint8_t> input, std::span<uint8_t> output);
// Pixel i of `pixels` (row after row) is bits b x (i mod k) of byte i div k, through `map`.
// bits: 1, 2 or 4. False when the packed input is shorter than ceil(count / k).
bool Unpack(std::span<const uint8_t> packed, int bits, const uint8_t* map,
            std::span<uint8_t> pixels);
}  // namespace kel_codec

}  // namespace qorse
