#pragma once
// Writers of test and demo kels: kel files described in code (a palette, sequences, their
// directions and frames with pixels, hotspots and flags) written in any of the twelve
// encodings, and their sequence-name headers (".H").
//
// Everything here is a pure function of its arguments: the same description always gives
// the same bytes. This library does not use the game's own kel code, so that a test which
// writes here and reads there checks two independent implementations of the format.
//
// What a writer must do beyond the format's own rules, so that the game's reader as it was
// first built also takes the files: every byte the reader does not look at is 0; the header's
// width and height are at least every frame's; frames use index 0 as their transparent colour
// (players always key 0) and the header's transparent index is 0; the palette is present;
// run-length literals are at most 128 bytes and repeats 3 to 130; copy frames show only
// earlier frames of sequence 0, direction 0; and no zlib stream is longer than the bytes it
// inflates to (w x h, or the packed size), since that reader passes inflate only that many
// bytes: when one would be, the whole kel falls back to run-length of the same packing.
//
// Directions: presented direction d faces the screen direction 45 x d degrees clockwise from
// straight up (0 up, 2 right, 4 down, 6 left). A sequence with mirrored storage stores
// directions 0 to 4 and presents 5, 6, 7 as stored 3, 2, 1 mirrored left-right.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorse::kelwrite {

struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};
using Palette = std::array<Colour, 256>;

// The header's encoding byte AND 0x33.
enum class Encoding : uint8_t {
    kRaw = 0x00,
    kRunLength = 0x01,
    kZlib = 0x02,
    kPacked1 = 0x10,
    kPacked2 = 0x20,
    kPacked4 = 0x30,
    kRunLengthPacked1 = 0x11,
    kRunLengthPacked2 = 0x21,
    kRunLengthPacked4 = 0x31,
    kZlibPacked1 = 0x12,
    kZlibPacked2 = 0x22,
    kZlibPacked4 = 0x32,
};
// All twelve, in the order above.
std::span<const Encoding> AllEncodings();
// "raw", "rle", "zlib", "packed1", ..., "rlepacked4", "zlibpacked4".
std::string_view EncodingName(Encoding encoding);
std::optional<Encoding> EncodingFromName(std::string_view name);
// 0 for one byte per pixel, else 1, 2 or 4.
int BitsPerPixel(Encoding encoding);

// Frame flag bits as the file stores them.
inline constexpr uint8_t kFrameMirror = 0x01;
inline constexpr uint8_t kFrameFlip = 0x02;
inline constexpr uint8_t kFrameEmpty = 0x04;

// Sequence kinds.
inline constexpr uint8_t kLoop = 0;
inline constexpr uint8_t kPlayOnceHold = 1;
inline constexpr uint8_t kPlayOnceDone = 2;
inline constexpr uint8_t kChain = 3;
inline constexpr uint8_t kPingPong = 4;

struct Hotspot {
    int16_t id = 0;
    int16_t x = 0;
    int16_t y = 0;
};

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height palette indices, rows from the top
    uint8_t flags = 0;            // kFrameMirror, kFrameFlip, kFrameEmpty
    // The registration point, stored inline when `hotspots` is empty.
    int16_t reg_x = 0;
    int16_t reg_y = 0;
    // When not empty, the hotspot list as written: entry 0 is the registration point (reg_x
    // and reg_y are then not written), entries 1 on are found by id.
    std::vector<Hotspot> hotspots;
    // >= 0: a copy of that frame of sequence 0, direction 0 (no pixels of its own; size and
    // hotspots are the source's). The writer does not check that the source is earlier.
    int32_t copy_of = -1;
    // Stored as frame data offset 0 (a frame without data).
    bool no_data = false;
};

struct Direction {
    std::vector<Frame> frames;
};

struct Sequence {
    uint8_t kind = kLoop;
    bool reverse = false;
    bool mirrored = false;  // mirrored directions: n stored present 2n - 2
    uint8_t rate = 60;
    uint8_t repeats = 0;
    uint16_t chain = 0;
    std::vector<Direction> directions;
};

struct KelDescription {
    Encoding encoding = Encoding::kRaw;
    Palette palette{};
    bool write_palette = true;  // encoding bit 3 and the 1024 palette bytes
    // Packed value -> palette index. Packed frames may use only indices that appear among the
    // first 2, 4 or 16 entries (the first match is written).
    std::array<uint8_t, 16> pixel_map{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    uint8_t transparent_index = 0;
    // The header's size; 0: the largest frame's.
    int32_t width = 0;
    int32_t height = 0;
    // Falls back to run-length when a zlib stream would be longer than what it inflates to.
    bool zlib_fallback = true;
    std::vector<Sequence> sequences;
};

struct EncodeResult {
    std::vector<uint8_t> bytes;  // empty on error
    std::string error;           // why nothing was written
    // The encoding written: the asked one, or run-length after a zlib fallback.
    Encoding encoding = Encoding::kRaw;
};

EncodeResult EncodeKel(const KelDescription& kel);

// The codec stages on their own (for tests of the reader and for the benchmarks).
std::vector<uint8_t> RunLengthEncode(std::span<const uint8_t> bytes);
// Packs palette indices through the map into 1, 2 or 4 bits per pixel, least significant
// first, rows not padded. Nothing when an index is not in the map's first 2^bits entries.
std::optional<std::vector<uint8_t>> Pack(std::span<const uint8_t> pixels, int bits,
                                         const std::array<uint8_t, 16>& pixel_map);
std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes);

// ---- sequence-name headers ----
// The header's name for a kel name: cut at the first full stop after the last "\" or "/",
// then ".H".
std::string HeaderName(std::string_view kel_name);
// "#define PREFIX_NAME n" for each (NAME, n), each line ended by `line_break`.
std::string EncodeHeader(std::string_view prefix,
                         std::span<const std::pair<std::string, int32_t>> defines,
                         std::string_view line_break = "\r\n");

// ---- palettes and pictures ----
// Index 0 black; 1 to 15 a set of distinct bright colours; 16 r + s for r in 1..15 a ramp of
// 16 shades; 240 to 255 a grey ramp.
Palette DemoPalette();
// A frame of w x h pixels from a function of (x, y).
Frame MakeFrame(int32_t width, int32_t height, const std::function<uint8_t(int32_t, int32_t)>& pixel);

// ---- the named kels ----
// The demo's walking figure: sequence 0 walks (8 frames a step cycle, looping), sequence 1
// stands (1 frame); 8 presented directions, a figure with an arrow over its head that points
// where it faces, a chest shown when it faces the viewer, and legs that show the step. Frames of kFigureWidth x kFigureHeight,
// registration point at the feet (the drawing point is where the figure stands). With
// mirrored storage each sequence stores 5 directions and mirrors the other 3.
inline constexpr int32_t kFigureWidth = 48;
inline constexpr int32_t kFigureHeight = 64;
inline constexpr int32_t kFigureWalkFrames = 8;
KelDescription DemoFigure(Encoding encoding = Encoding::kRunLength, bool mirrored_storage = false);
// Its header lines, with the prefix "FIGURE": MOVE 0, STAND 1.
std::string DemoFigureHeader();

// The demo's tree: one sequence of one direction and one frame, kTreeWidth x kTreeHeight, a
// trunk under a round crown; its registration point at the foot of the trunk.
inline constexpr int32_t kTreeWidth = 24;
inline constexpr int32_t kTreeHeight = 36;
KelDescription DemoTree();
// The path balls: five one-frame actions (a dot within this turn's points, a dot beyond them,
// the end marker reached this turn, the end marker beyond, a move's target marker).
KelDescription DemoPathBall();
// The pieces of a besieged city, one sequence of one frame each, registered at the foot of
// the cell: a stretch of stone wall, a wooden ladder leaning on it, a gate of planks, and a
// ring of light that an aura draws around a figure's feet.
enum class SiegePiece { kWall, kLadder, kGate, kAura };
std::optional<SiegePiece> SiegePieceFromName(std::string_view name);  // "wall", "ladder", "gate", "aura"
KelDescription DemoSiegePiece(SiegePiece piece);

// The demo's unit figures, one look each, coloured from ramp `colour` (1..14) of the demo
// palette: sequence 0 moves (2 frames, a bob), sequence 1 stands (1 frame); 8 presented
// directions, a cap's peak showing where the figure faces. Frames of kUnitWidth x
// kUnitHeight registered at the feet, with hotspot 8 (where the banner goes) over the head.
enum class UnitLook { kSpearman, kArcher, kRider };
inline constexpr int32_t kUnitWidth = 32;
inline constexpr int32_t kUnitHeight = 44;
inline constexpr int16_t kUnitBannerX = 6;
inline constexpr int16_t kUnitBannerY = -38;
std::optional<UnitLook> UnitLookFromName(std::string_view name);  // "spearman", "archer", "rider"
KelDescription DemoUnit(UnitLook look, int colour);
// Its header lines, with the prefix "UNIT": MOVE 0, STAND 1.
std::string DemoUnitHeader();
// A player's flag in ramp `colour`: one sequence of 4 frames of a cloth waving on a pole,
// registered at the foot of the pole. Its header names the six flag sequences, all 0.
KelDescription DemoFlag(int colour);
std::string DemoFlagHeader();

// The demo's pointer: one sequence of one frame of kCursorSize x kCursorSize for each of the
// game's 78 cursor types, in the game's order, and its header naming each sequence by the
// game's name of its shape ("CURSORS_POINTER 43"). Each is an outlined arrow whose tip is at frame pixel (1, 1), where hotspot 1
// and the registration point's corner are; its fill says whether the click would work (green
// valid, red invalid, yellow a mode waiting for its click, white anything else) and a square
// badge at frame pixels 13..21 says what the click would do (none on the plain pointers and
// the scroll arrows).
inline constexpr int32_t kCursorTypes = 78;
inline constexpr int32_t kCursorSize = 24;
struct CursorLook {
    uint8_t fill = 255;  // demo palette indices; badge 0: none
    uint8_t badge = 0;
};
CursorLook CursorLookOf(int32_t type);
KelDescription DemoCursors();
std::string DemoCursorHeader();

// A kel of `sequences` sequences of `directions` directions of `frames` frames of w x h
// whose pixels are a pure function of (sequence, direction, frame, x, y), never index 0 at
// the centre, with a hotspot list on every frame (registration point, then ids 1 and 2):
// the fixture of the round-trip tests and benchmarks. Indices fit the packing of the
// encoding (values below 2^bits through the identity map).
KelDescription TestPattern(Encoding encoding, int32_t width, int32_t height, int32_t sequences = 1,
                           int32_t directions = 1, int32_t frames = 1);
// The pixel of TestPattern.
uint8_t TestPatternPixel(Encoding encoding, int32_t sequence, int32_t direction, int32_t frame,
                         int32_t x, int32_t y);

// Small kels in every encoding with the format's corner cases (mirrored directions, copies,
// ping-pong, hotspot lists, empty frames, frames without data), as seeds for the kel fuzzer,
// with a header beside some of them.
struct SeedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<SeedFile> FuzzSeeds();

// False when the file cannot be created or written whole.
bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace qorse::kelwrite
