#pragma once
// Picture files: IFF pictures (".lbm", chunky "PBM " and planar "ILBM") and Windows BMP files,
// read into a model of our own and written from it.
//
// Every picture file is untrusted input. The readers walk the file's structure, check every
// chunk length, header field and compressed packet against the bytes that are really there,
// and either build a complete `Picture` or refuse the file with a failure code and a reason.
// Nothing of the file is kept: a `Picture` owns its pixels and palette.
//
// Numbers in IFF files are big-endian, in BMP files little-endian. The game writes its
// pictures as "PBM " with BMHD, CMAP and BODY in that order and the BODY packed with
// ByteRun1 (EncodePBM); the reader also takes unpacked bodies, other chunk orders, chunks it
// does not know (skipped) and planar pictures of 1 to 8 planes with or without a mask plane.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qorse {

class App;

// Larger pictures are refused as damaged: nothing of the game comes near, and a hostile
// header must not make us allocate gigabytes.
inline constexpr int32_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;

// Texts of the picture operators: `lbm` formats the file name into the first, `savelbm` and
// `savebmp` raise the second for a handle that is not a page.
inline constexpr const char* kPictureNotFoundFormat = "%s not found";
inline constexpr const char* kUnknownPageText = "unknown page";

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Palette256 = std::array<Rgb, 256>;

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 8;  // 8: palette indices; 24: red, green, blue bytes per pixel
    Palette256 palette{};        // the colours of an 8-bit picture; unused at 24 bits
    std::vector<uint8_t> pixels; // rows from the top, RowBytes() each, no padding

    // A picture of zeroed pixels and black palette; an empty one (width and height 0) when
    // the size is out of bounds.
    static Picture Indexed(int32_t width, int32_t height);
    static Picture TrueColour(int32_t width, int32_t height);

    int32_t BytesPerPixel() const { return bits_per_pixel / 8; }
    size_t RowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel()); }
    // Sizes in bounds, 8 or 24 bits, and exactly the pixel bytes the size needs.
    bool IsValid() const;
    uint8_t* Row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * RowBytes(); }
    const uint8_t* Row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * RowBytes(); }
};

// True when width and height are at least 1 and within kMaxPictureSide and kMaxPicturePixels.
bool PictureSizeInBounds(int64_t width, int64_t height);

enum class PictureFailure : int32_t {
    kNone = 0,
    kUnknownFormat,  // neither an IFF FORM nor a BMP file
    kTruncated,      // the file ends inside a header or a chunk
    kBadStructure,   // chunk or header sizes that contradict each other
    kMissingChunk,   // no BMHD, CMAP or BODY
    kBadHeader,      // a header field with an impossible value
    kBadSize,        // zero or absurd dimensions
    kUnsupported,    // a form, compression or depth the game does not use
    kBadColourMap,   // a colour map of the wrong length
    kBodyOverrun,    // a packet that writes past the picture or reads past its chunk
    kBodyShort,      // pixel data that ends before the picture is full
    kCannotWrite,    // the file could not be created or written
};

// A stable lower-case name of the failure ("truncated", "body overrun", ...).
const char* PictureFailureName(PictureFailure failure);

struct PictureError {
    PictureFailure failure = PictureFailure::kNone;
    std::string reason;  // one line for the debug output: what is wrong and where
};

// ---- reading ----
// Each returns true and fills *out, or returns false, leaves *out alone and, when asked for,
// fills *error.
bool ReadLBM(std::span<const uint8_t> file, Picture* out, PictureError* error = nullptr);
bool ReadBMP(std::span<const uint8_t> file, Picture* out, PictureError* error = nullptr);
// By the file's first bytes: "FORM" for IFF, "BM" for BMP.
bool ReadPicture(std::span<const uint8_t> file, Picture* out, PictureError* error = nullptr);

// The three steps with which a graphic page loads a picture, in the game's own terms. Each
// returns 1 for success and 0 for any failure (the reason goes to the debug output).
// ReadBMHD: the picture's size (both 0 on failure).
int ReadBMHD(std::span<const uint8_t> file, int32_t* width, int32_t* height);
// DecodeBODY: the pixels as palette indices, row after row at a pitch of the width made
// even (the pitch of an 8-bit page); the pad column is 0. Fails when the destination holds
// fewer than that pitch times the height bytes. Needs no colour map.
int DecodeBODY(std::span<const uint8_t> file, uint8_t* destination, size_t destination_length);
// ReadCMAP: 768 colour values, red, green, blue for each of the 256 indices, each shifted
// right by 2 (6-bit values; callers multiply them by 4 again, dropping the two low bits).
// Entries that a shorter colour map of a planar picture leaves out are 0.
int ReadCMAP(std::span<const uint8_t> file, uint8_t* out768);
// The colour map of a picture file read through the App's loader (picture archive, or a
// loose file); ReadCMAP's values. 0 when the file cannot be read or has no valid map.
int LoadLBMPalette(App& app, const char* name, uint8_t* out768);

// ---- writing ----
// The game's own LBM form of an 8-bit picture: FORM "PBM ", BMHD, a 768-byte CMAP, and a
// BODY of ByteRun1 packets, each row (the width made even, the pad pixel 0) packed on its
// own; the BODY size counts the pad byte of an odd body. Empty for an invalid or 24-bit
// picture.
std::vector<uint8_t> EncodePBM(const Picture& picture);
// A BMP file: 8 bits with a 256-entry palette for an 8-bit picture, 24 bits for a 24-bit
// one; rows from the bottom up, each padded with zeros to a multiple of 4 bytes. Empty for
// an invalid picture.
std::vector<uint8_t> EncodeBMP(const Picture& picture);
// Writes bytes to a file named the game's way ("\" or "/", case-insensitive match of an
// existing file). False when the file cannot be created or a write or the close fails.
bool WritePictureFile(const std::string& name, std::span<const uint8_t> bytes,
                      PictureError* error = nullptr);

}  // namespace qorse
