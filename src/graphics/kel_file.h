#pragma once
// Kel files: the animations of the game (units, buildings, flags, missiles, effects, the
// cursor). One file holds an 8-bit palette, sequences (the actions of an object), for each
// sequence its stored view directions, and for each direction its frames with pixels and
// hotspots.
//
// A kel file is untrusted input. `KelFile::Parse` walks the whole structure once, checks every
// count, offset and size against the file's length, and builds an immutable model: plain
// records that refer to each other by index, and to the pixel data by offsets into the file's
// bytes, which the model keeps unchanged (they are what the kel checksum sums). No offset of
// the file ever becomes a pointer and no record is read by casting a struct over the bytes.
// A file that does not hold together is refused whole, with a one-line reason.
//
// Numbers in the file are little-endian. Record sizes: header 32, sequence 16, direction 8,
// frame 16, hotspot 6, palette 256 x 4 (blue, green, red, unused).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorse {

inline constexpr uint32_t kKelHeaderSize = 32;
inline constexpr uint32_t kKelSequenceSize = 16;
inline constexpr uint32_t kKelDirectionSize = 8;
inline constexpr uint32_t kKelFrameSize = 16;
inline constexpr uint32_t kKelHotspotSize = 6;
inline constexpr uint32_t kKelPaletteSize = 1024;

// The encoding byte of the header.
inline constexpr uint8_t kKelCompressionBits = 0x03;  // 0 none, 1 run-length, 2 zlib
inline constexpr uint8_t kKelRunLength = 0x01;
inline constexpr uint8_t kKelZlib = 0x02;
inline constexpr uint8_t kKelPalettePresent = 0x08;
inline constexpr uint8_t kKelPackingBits = 0x30;  // 0 bytes; 1, 2, 3: 1, 2, 4 bits per pixel
inline constexpr uint8_t kKelDecodeBits = 0x33;   // what the frame decoders dispatch on

// Sequence kinds (bits 0-2 of a sequence's first byte). 5 to 7 have no meaning of their own.
inline constexpr uint8_t kKelLoop = 0;
inline constexpr uint8_t kKelPlayOnceHold = 1;
inline constexpr uint8_t kKelPlayOnceDone = 2;
inline constexpr uint8_t kKelChain = 3;
inline constexpr uint8_t kKelPingPong = 4;

// Frame flag bits.
inline constexpr uint8_t kKelFrameMirror = 0x01;  // drawn mirrored left-right
inline constexpr uint8_t kKelFrameFlip = 0x02;    // drawn flipped top-bottom (animators only)
inline constexpr uint8_t kKelFrameEmpty = 0x04;   // nothing is drawn
inline constexpr uint8_t kKelFrameCopy = 0x08;    // shows a frame of sequence 0, direction 0

// Bounds beyond which a file is refused as damaged: nothing of the game comes near them, and a
// hostile file must not make the engine, the players or the decode buffer allocate gigabytes
// or build a model of billions of records out of tables that overlap.
inline constexpr int32_t kMaxKelSide = 16384;
inline constexpr int64_t kMaxKelFramePixels = int64_t{1} << 24;  // largest width x height
inline constexpr int64_t kMaxKelRecords = int64_t{1} << 18;      // directions, frames, hotspots each

struct KelHotspot {
    int16_t id = 0;  // not looked at in entry 0, the registration point
    int16_t x = 0;   // relative to the drawing point
    int16_t y = 0;
    friend bool operator==(const KelHotspot&, const KelHotspot&) = default;
};

struct KelFrame {
    uint8_t flags = 0;          // the frame's own flag byte; a copy keeps its own
    uint8_t hotspot_count = 0;  // 0: the registration point was stored inline
    uint16_t width = 0;
    uint16_t height = 0;
    // The registration point: hotspot entry 0, or the inline point. A frame of width w and
    // height h drawn at (x, y) has its top-left pixel at (x + reg_x - w div 2, y + reg_y - h div 2).
    int16_t reg_x = 0;
    int16_t reg_y = 0;
    uint32_t first_hotspot = 0;  // index of entry 0 in KelFile::hotspots(), when any
    uint32_t data_offset = 0;    // where the frame's pixel data starts in the file; 0: none
    // For a copy: the index, within sequence 0 direction 0, of the frame it shows (the size,
    // hotspots and data above are that frame's). -1 for every other frame.
    int32_t copy_of = -1;
    int32_t sequence = 0;  // where the frame is stored
    int32_t direction = 0;
    int32_t index = 0;  // within its direction

    bool mirrored() const { return (flags & kKelFrameMirror) != 0; }
    bool flipped() const { return (flags & kKelFrameFlip) != 0; }
    bool empty() const { return (flags & kKelFrameEmpty) != 0; }
    bool is_copy() const { return (flags & kKelFrameCopy) != 0; }
    int64_t pixel_count() const { return int64_t{width} * height; }
};

struct KelDirection {
    uint16_t frame_count = 0;
    uint32_t first_frame = 0;  // index of its first frame in KelFile::frames()
};

struct KelSequence {
    uint8_t kind = kKelLoop;    // bits 0-2 of byte 0
    bool reverse = false;       // byte 1 bit 6: animators play it backwards
    bool mirrored = false;      // byte 1 bit 7: stored directions present 2n - 2
    uint8_t rate = 0;           // with speed 100 an animator advances rate / 60 frames per step
    uint8_t repeats = 0;        // passes before an animator reports the end; 0 never
    uint16_t chain = 0;         // the sequence a kind 3 sequence continues with
    uint8_t direction_count = 0;   // stored directions, n
    uint32_t first_direction = 0;  // index of its first direction in KelFile::directions()

    // 2n - 2 with mirrored directions, else n; never below 0 (a mirrored sequence of one
    // stored direction presents none, and players then use stored direction 0).
    int32_t PresentedDirections() const;
};

// Where a presented (sequence, direction, frame) is stored, and whether it is drawn mirrored
// left-right (the mirrored-direction fold, inverted again by the frame's own bit 0).
struct KelFrameRef {
    int32_t sequence = 0;
    int32_t direction = 0;  // stored
    int32_t frame = 0;      // stored, within the direction
    uint32_t index = 0;     // in KelFile::frames()
    bool mirror = false;
    friend bool operator==(const KelFrameRef&, const KelFrameRef&) = default;
};

class KelFile {
public:
    // The model of a whole file, or null with the reason (one line, no line break) in *error.
    // The bytes are taken over only on success; on failure they stay the caller's.
    static std::unique_ptr<KelFile> Parse(std::vector<uint8_t>& bytes, std::string* error = nullptr);

    // The file as it was read.
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    int32_t size() const { return static_cast<int32_t>(bytes_.size()); }

    uint8_t encoding() const { return encoding_; }
    uint8_t code() const { return encoding_ & kKelDecodeBits; }
    // No compression and no packing: the frames' data are their pixels.
    bool raw() const { return code() == 0; }
    // 0 (one byte per pixel), 1, 2 or 4.
    int bits_per_pixel() const;
    uint8_t transparent_index() const { return transparent_index_; }
    uint16_t header_width() const { return header_width_; }
    uint16_t header_height() const { return header_height_; }
    // The larger of the header's size and the largest frame's: what every buffer that takes
    // any frame of the kel must hold.
    int32_t max_width() const { return max_width_; }
    int32_t max_height() const { return max_height_; }

    // 768 values, red, green, blue for each index. A file without a palette (encoding bit 3
    // clear) gets a grey ramp.
    const std::array<uint8_t, 768>& palette() const { return palette_; }
    bool has_palette() const { return has_palette_; }
    // Packed value -> palette index; entries the packing does not use are the identity.
    const std::array<uint8_t, 16>& pixel_map() const { return pixel_map_; }

    std::span<const KelSequence> sequences() const { return sequences_; }
    std::span<const KelDirection> directions() const { return directions_; }
    std::span<const KelFrame> frames() const { return frames_; }
    std::span<const KelHotspot> hotspots() const { return hotspots_; }
    int32_t sequence_count() const { return static_cast<int32_t>(sequences_.size()); }

    // Stored records by stored numbers; null when out of range.
    const KelSequence* sequence(int32_t s) const;
    const KelDirection* direction(int32_t s, int32_t d) const;
    const KelFrame* frame(int32_t s, int32_t d, int32_t k) const;

    // The frame lookup every player uses, from a stored sequence, a presented direction and a
    // presented frame: mirrored directions fold d >= n to stored 2n - 2 - d with the mirror
    // set, ping-pong frames fold k >= f to 2f - 2 - k, and the frame's bit 0 inverts the
    // mirror. Nothing when any number lies outside the file.
    std::optional<KelFrameRef> Lookup(int32_t s, int32_t d, int32_t k) const;
    // Only the direction fold: the stored direction and its mirror flag.
    std::optional<std::pair<int32_t, bool>> LookupDirection(int32_t s, int32_t d) const;
    // Presented frames of presented direction d: 2f - 1 for ping-pong, else f; 0 when missing.
    int32_t PresentedFrames(int32_t s, int32_t d) const;

    // Entries of the frame's hotspot list (entry 0 is the registration point); empty for an
    // inline registration point.
    std::span<const KelHotspot> Hotspots(const KelFrame& frame) const;
    // The first of entries 1..count-1 with that id.
    std::optional<KelHotspot> FindHotspot(const KelFrame& frame, int32_t id) const;

    // The bytes the decoders may read for the frame: from its data offset to the end of the
    // file for compressed kels (their length is not stored), exactly the pixel or packed bytes
    // otherwise. Empty for a frame without data or an empty frame.
    std::span<const uint8_t> FrameData(const KelFrame& frame) const;
    // Bytes of unpacked pixels a packed frame occupies: ceil(w x h / pixels per byte); w x h
    // for one byte per pixel.
    int64_t PackedSize(const KelFrame& frame) const;

private:
    KelFile() = default;
    bool Build(std::string* error);

    std::vector<uint8_t> bytes_;
    uint8_t encoding_ = 0;
    uint8_t transparent_index_ = 0;
    uint16_t header_width_ = 0;
    uint16_t header_height_ = 0;
    int32_t max_width_ = 0;
    int32_t max_height_ = 0;
    bool has_palette_ = false;
    std::array<uint8_t, 768> palette_{};
    std::array<uint8_t, 16> pixel_map_{};
    std::vector<KelSequence> sequences_;
    std::vector<KelDirection> directions_;
    std::vector<KelFrame> frames_;
    std::vector<KelHotspot> hotspots_;
};

// ---- the sequence-name header ----
// Beside a kel file may lie a text file that names its sequences: "knight.kel" has the header
// "knight.H". Its lines "#define PREFIX_NAME n" give the logical sequence NAME the kel sequence n.

// The header's file name: the kel's name cut at the first full stop after its last path
// separator ("\" or "/"), then ".H". A name with no full stop there just gets ".H".
std::string KelHeaderName(std::string_view kel_name);

struct KelHeaderDefine {
    std::string name;  // what follows the first underscore, up to white space
    int32_t number = 0;
    friend bool operator==(const KelHeaderDefine&, const KelHeaderDefine&) = default;
};

// One line (without its line break): the define it holds, if any. Only the first 199
// characters are looked at; the line must start with "#define" in any letter case, then
// a token with an underscore, then a decimal number.
std::optional<KelHeaderDefine> ParseKelHeaderLine(std::string_view line);
// Every define of a header's text, in order. A line break is CR, LF, or one of each in either
// order.
std::vector<KelHeaderDefine> ParseKelHeader(std::string_view text);

}  // namespace qorse
