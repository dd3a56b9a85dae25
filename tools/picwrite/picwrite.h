#pragma once
// Writers of test pictures: indexed pictures described in code (a size, a palette and a pixel
// function), written as IFF pictures in the forms the game reads or as BMP files, plus the
// named fixtures of the demo and the tests (backgrounds, a glyph font, a texture atlas).
//
// Everything here is a pure function of its arguments: the same description always gives
// the same bytes. This library does not use the game's own picture code, so that a test
// which writes here and reads there checks two independent implementations of the format.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorse::picwrite {

struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};
using Palette = std::array<Colour, 256>;

struct IndexedImage {
    int32_t width = 0;
    int32_t height = 0;
    Palette palette{};
    std::vector<uint8_t> pixels;  // width x height palette indices, rows from the top

    uint8_t At(int32_t x, int32_t y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

using PixelFunction = std::function<uint8_t(int32_t x, int32_t y)>;
IndexedImage MakeImage(int32_t width, int32_t height, const Palette& palette, const PixelFunction& pixel);

enum class Form { kPbm, kIlbm };

// How the BODY is stored. All but kNone are ByteRun1 (compression 1), with different packet
// choices so that a reader meets every packet kind.
enum class Packing {
    kNone,        // compression 0: the rows unpacked
    kRuns,        // each row on its own: two or more equal bytes repeat, literals up to 128
    kLiterals,    // each row on its own, literal packets only
    kAcrossRows,  // as kRuns over the whole body at once: packets cross row ends
    kWithNoOps,   // as kRuns with a no-op packet (-128) in front of every packet
};

struct LbmOptions {
    Form form = Form::kPbm;
    Packing packing = Packing::kRuns;
    int planes = 8;           // ILBM only, 1..8: the low bits of each index are written
    bool mask_plane = false;  // ILBM only: masking 1, a mask plane (index not 0) in every row
    int colours = 256;        // CMAP entries, 1..256
    // The game's own writer counts the pad byte of an odd BODY in the chunk's size; standard
    // IFF leaves it outside.
    bool pad_in_body_size = true;
    bool annotation = false;  // an odd-sized "ANNO" chunk between CMAP and BODY
};

std::vector<uint8_t> EncodeLBM(const IndexedImage& image, const LbmOptions& options = {});
// BMP files of 8 bits (colours-used field 256) and of 24 bits, rows from the bottom up.
std::vector<uint8_t> EncodeBMP8(const IndexedImage& image);
std::vector<uint8_t> EncodeBMP24(int32_t width, int32_t height,
                                 const std::function<Colour(int32_t x, int32_t y)>& pixel);
// False when the file cannot be created or written whole.
bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);

// Index 0 is black in both. Grey: index i is (i, i, i). Ramps: 16 ramps of 16 shades, index
// 16 r + s, ramp 0 grey, shade 15 the ramp's full colour.
Palette GreyPalette();
Palette RampPalette();

// The glyph font: one strip of cells, kFontCellWidth x kFontLineHeight pixels each, for the
// characters of FontLetters() in order (codes 32 to 126); ink is index kFontInk on
// background 0, every glyph within the cell's first kFontCellWidth - 1 columns and its first
// kFontLineHeight - 1 rows, left-aligned, the baseline on row kFontBaseline.
inline constexpr int32_t kFontCellWidth = 6;
inline constexpr int32_t kFontLineHeight = 10;
inline constexpr int32_t kFontBaseline = 6;
inline constexpr uint8_t kFontInk = 1;
std::string FontLetters();
IndexedImage FontImage();

// The named fixtures: "background" (640 x 480), "font" (the glyph font), "texture" (a
// 512 x 384 atlas of 16 x 16 tiles of 32 x 24, one colour ramp per row of tiles),
// "palette" (256 x 256, a swatch of 16 x 16 pixels for every index of the ramp palette).
std::span<const std::string_view> FixtureNames();
// False for an unknown name.
bool MakeFixture(std::string_view name, IndexedImage* out);

// Small pictures in every form the game's reader takes, as seeds for the picture fuzzer:
// file names and bytes.
struct SeedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<SeedFile> FuzzSeeds();

}  // namespace qorse::picwrite
