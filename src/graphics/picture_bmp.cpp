// BMP files: the two forms the game writes (screen captures and saved pages), and a reader
// of exactly those forms: an uncompressed image of 8 bits with a palette, or of 24 bits,
// rows stored from the bottom up.

#include <algorithm>
#include <string>

#include "graphics/picture.h"
#include "graphics/picture_internal.h"
#include "platform/record_io.h"

namespace qorse {

namespace {

using picture_internal::Fail;

// Turns BMP bytes into a Picture and a Picture back into BMP bytes. The reader settles the
// headers, palette room and pixel range first, and only then creates a picture and fills it. The
// writer emits headers, palette and rows in one pass, computing sizes and offsets beforehand so
// that nothing is patched afterwards. Both directions take the padded row length from
// StoredRowBytes, so their row layouts agree.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;  // 54
constexpr uint32_t kRgbUncompressed = 0;

// Bytes of one stored row: whole 32-bit words.
uint64_t StoredRowBytes(uint64_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace

// Fills *out only at the very end; a refusal returns through Fail and leaves the caller's picture
// as it was.
bool ReadBMP(std::span<const uint8_t> file, Picture* out, PictureError* error) {
    // The length test must come first, since the two signature bytes are indexed directly. A short
    // file that does begin with "BM" counts as truncated, not as an unknown format.
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return Fail(error, PictureFailure::kUnknownFormat, "no \"BM\" header");
    // The reads below end at byte 50, so with 54 bytes present none can run out and their results
    // need no check.
    if (file.size() < kHeadersSize)
        return Fail(error, PictureFailure::kTruncated,
                    "file of " + std::to_string(file.size()) + " bytes is shorter than the BMP headers");
    RecordReader h(file);
    uint32_t file_size = 0, pixel_offset = 0, info_size = 0, compression = 0, colours_used = 0;
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    h.Skip(2);
    h.ReadU32(&file_size);
    h.Skip(4);
    h.ReadU32(&pixel_offset);
    h.ReadU32(&info_size);
    h.ReadI32(&width);
    h.ReadI32(&height);
    h.ReadU16(&planes);
    h.ReadU16(&bits);
    h.ReadU32(&compression);
    h.Skip(12);  // image size, pixels per metre across and down
    h.ReadU32(&colours_used);

    // Bytes after the stated size are tolerated; only a claim larger than the file is refused.
    if (file_size > file.size())
        return Fail(error, PictureFailure::kTruncated,
                    "header says " + std::to_string(file_size) + " bytes, the file has " + std::to_string(file.size()));
    // Longer info headers are accepted and their extra fields skipped, because the palette
    // position is computed from info_size. The subtraction cannot wrap: the file has at least 54
    // bytes here.
    if (info_size < kInfoHeaderSize || info_size > file.size() - kFileHeaderSize)
        return Fail(error, PictureFailure::kBadStructure, "info header of " + std::to_string(info_size) + " bytes");
    if (planes != 1) return Fail(error, PictureFailure::kBadHeader, std::to_string(planes) + " planes");
    if (bits != 8 && bits != 24) return Fail(error, PictureFailure::kUnsupported, std::to_string(bits) + " bits per pixel");
    if (compression != kRgbUncompressed)
        return Fail(error, PictureFailure::kUnsupported, "compression " + std::to_string(compression));
    // Must precede the casts of height to unsigned 64-bit values, where a negative number would
    // become huge.
    if (height < 0) return Fail(error, PictureFailure::kUnsupported, "rows stored from the top down");
    if (!PictureSizeInBounds(width, height))
        return Fail(error, PictureFailure::kBadSize,
                    "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");

    // Widened to 64 bits so that a large info_size cannot wrap the sum.
    const uint64_t palette_at = kFileHeaderSize + static_cast<uint64_t>(info_size);
    uint64_t colours = 0;
    if (bits == 8) {
        if (colours_used > 256)
            return Fail(error, PictureFailure::kBadColourMap, std::to_string(colours_used) + " palette entries");
        // A count of zero stands for the full table of 256.
        colours = colours_used == 0 ? 256 : colours_used;
    }
    // With a 40-byte info header and 256 colours the pixels may start at 54 + 1024 = 1078 or
    // later; a gap is allowed.
    if (pixel_offset < palette_at + 4 * colours)
        return Fail(error, PictureFailure::kBadStructure,
                    "pixels at byte " + std::to_string(pixel_offset) + " overlap the headers or the palette");
    // A 24-bit row 5 pixels wide has 120 bits: (120 + 31) / 32 * 4 = 16 bytes, 15 of pixels and
    // one of padding.
    const uint64_t row_bytes = StoredRowBytes(static_cast<uint64_t>(width), bits);
    const uint64_t image_bytes = row_bytes * static_cast<uint64_t>(height);
    const RecordReader whole(file);
    // One range check covers all rows, final padding included, before memory is taken for the
    // picture.
    const RecordReader image = whole.Sub(pixel_offset, image_bytes);
    if (image.failed())
        return Fail(error, PictureFailure::kTruncated,
                    "file ends inside the pixels (" + std::to_string(image_bytes) + " bytes at byte " +
                        std::to_string(pixel_offset) + ")");

    // Before the pixels, so inside the file.
    RecordReader palette = whole.Sub(palette_at, 4 * colours);
    Picture p = bits == 8 ? Picture::Indexed(width, height) : Picture::TrueColour(width, height);
    for (uint64_t i = 0; i < colours; ++i) {
        uint8_t bgrx[4] = {};
        palette.ReadBytes(bgrx, sizeof bgrx);
        // Palette entries are stored blue, green, red and an unused byte.
        p.palette[static_cast<size_t>(i)] = Rgb{bgrx[2], bgrx[1], bgrx[0]};
    }
    for (int32_t y = 0; y < height; ++y) {
        std::span<const uint8_t> src;
        // With height 3, y = 0 takes stored row 2, the last in the file.
        image.Sub(static_cast<uint64_t>(height - 1 - y) * row_bytes, row_bytes).ReadSpan(static_cast<size_t>(row_bytes), &src);
        uint8_t* dst = p.Row(y);
        if (bits == 8) {
            // Copies width bytes, not row_bytes, which leaves the padding behind.
            std::copy_n(src.data(), static_cast<size_t>(width), dst);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    *out = std::move(p);
    return true;
}

// Gives an empty vector for an invalid picture, so callers must check for that before saving.
std::vector<uint8_t> EncodeBMP(const Picture& picture) {
    using picture_internal::PutU16LE;
    using picture_internal::PutU32LE;
    using picture_internal::PutU8;
    std::vector<uint8_t> out;
    if (!picture.IsValid()) return out;
    const bool indexed = picture.bits_per_pixel == 8;
    const auto bits = static_cast<uint32_t>(picture.bits_per_pixel);
    const auto row_bytes = static_cast<size_t>(StoredRowBytes(static_cast<uint64_t>(picture.width), bits));
    // The whole table is written, used or not, which is what the zero in the colours-used field
    // declares.
    const size_t palette_bytes = indexed ? 256 * 4 : 0;
    const size_t image_bytes = row_bytes * static_cast<size_t>(picture.height);
    out.reserve(kHeadersSize + palette_bytes + image_bytes);

    out.push_back('B');
    out.push_back('M');
    PutU32LE(&out, static_cast<uint32_t>(kHeadersSize + palette_bytes + image_bytes));
    PutU16LE(&out, 0);
    PutU16LE(&out, 0);
    PutU32LE(&out, static_cast<uint32_t>(kHeadersSize + palette_bytes));
    PutU32LE(&out, kInfoHeaderSize);
    PutU32LE(&out, static_cast<uint32_t>(picture.width));
    // A positive height declares bottom-up rows, matching the loop below.
    PutU32LE(&out, static_cast<uint32_t>(picture.height));
    PutU16LE(&out, 1);
    PutU16LE(&out, bits);
    PutU32LE(&out, kRgbUncompressed);
    PutU32LE(&out, 0);  // image size
    PutU32LE(&out, 0);  // x pixels per metre
    PutU32LE(&out, 0);  // y pixels per metre
    PutU32LE(&out, 0);  // colours used
    PutU32LE(&out, 0);  // colours important
    if (indexed) {
        for (const Rgb& c : picture.palette) {
            PutU8(&out, c.blue);
            PutU8(&out, c.green);
            PutU8(&out, c.red);
            PutU8(&out, 0);
        }
    }
    // The index is signed so that the loop can end below zero.
    for (int32_t y = picture.height - 1; y >= 0; --y) {
        const uint8_t* src = picture.Row(y);
        const size_t start = out.size();
        if (indexed) {
            out.insert(out.end(), src, src + picture.width);
        } else {
            for (int32_t x = 0; x < picture.width; ++x) {
                out.push_back(src[3 * x + 2]);
                out.push_back(src[3 * x + 1]);
                out.push_back(src[3 * x]);
            }
        }
        // Pads the row with zeros up to row_bytes, counted from where it started.
        out.resize(start + row_bytes, 0);
    }
    return out;
}

}  // namespace qorse
