// IFF pictures: the chunk walk, BMHD, CMAP and the two BODY forms, and the game's own writer.
//
// The walk goes chunk by chunk from the FORM header rather than searching the file for tags:
// a colour map or a packed body can hold the bytes "BODY" or "CMAP" by chance, and a search
// would then read pixels out of the colour map. Only the first chunk of each kind counts.

#include <algorithm>
#include <string>

#include "graphics/picture.h"
#include "graphics/picture_internal.h"
#include "platform/debug_output.h"
#include "platform/record_io.h"

namespace qorse {

namespace {

using picture_internal::Fail;
using picture_internal::TagIs;

constexpr size_t kFormHeaderSize = 12;  // "FORM", size, form type
constexpr size_t kChunkHeaderSize = 8;  // tag, size
constexpr size_t kBmhdSize = 20;
constexpr int kCompressionNone = 0;
constexpr int kCompressionByteRun1 = 1;
constexpr int kMaskingHasMask = 1;  // a mask plane follows the colour planes of every row
// Each two-byte run packet yields at most 128 pixels bytes; a body that small cannot fill a
// larger picture, whatever its packets say. Checked before the picture is allocated.
constexpr uint64_t kMaxByteRun1Expansion = 64;

struct ChunkSpan {
    bool found = false;
    size_t offset = 0;  // of the chunk's data
    size_t size = 0;
};

struct IffLayout {
    bool planar = false;  // "ILBM"; otherwise chunky "PBM "
    ChunkSpan bmhd, cmap, body;
    // Where the walk stopped early: a chunk that runs past the FORM or the file. Chunks
    // before it stay usable; a needed chunk that is missing is reported as this damage.
    PictureFailure damage = PictureFailure::kNone;
    std::string damage_reason;
};

struct BitmapHeader {
    int32_t width = 0;
    int32_t height = 0;
    int planes = 0;
    int masking = 0;
    int compression = 0;
};

std::string At(size_t offset) { return " at byte " + std::to_string(offset); }

bool ParseIff(std::span<const uint8_t> file, IffLayout* layout, PictureError* error) {
    if (file.size() < kFormHeaderSize)
        return Fail(error, PictureFailure::kTruncated, "file of " + std::to_string(file.size()) +
                                                           " bytes is shorter than a FORM header");
    RecordReader form(file);
    std::span<const uint8_t> form_tag, form_type;
    uint32_t form_size = 0;
    form.ReadSpan(4, &form_tag);
    form.ReadU32BE(&form_size);
    form.ReadSpan(4, &form_type);
    if (!TagIs(form_tag.data(), "FORM")) return Fail(error, PictureFailure::kUnknownFormat, "no FORM header");
    if (TagIs(form_type.data(), "ILBM")) {
        layout->planar = true;
    } else if (!TagIs(form_type.data(), "PBM ")) {
        return Fail(error, PictureFailure::kUnsupported, "FORM is neither \"PBM \" nor \"ILBM\"");
    }
    if (form_size < 4) return Fail(error, PictureFailure::kBadStructure, "FORM size below 4");
    const uint64_t form_end = 8 + uint64_t{form_size};
    // A FORM that claims more than the file holds is a truncated file; the walk still uses
    // the chunks that are whole (a missing final pad byte, for one, harms nothing).
    const bool form_cut = form_end > file.size();
    RecordReader chunks = form.Sub(kFormHeaderSize, (form_cut ? file.size() : form_end) - kFormHeaderSize);

    while (chunks.remaining() >= kChunkHeaderSize) {
        const size_t pos = kFormHeaderSize + chunks.position();
        std::span<const uint8_t> tag;
        uint32_t size = 0;
        chunks.ReadSpan(4, &tag);
        chunks.ReadU32BE(&size);
        const size_t data = kFormHeaderSize + chunks.position();
        if (size > chunks.remaining()) {
            const std::string name(reinterpret_cast<const char*>(tag.data()), 4);
            if (form_cut) {
                layout->damage = PictureFailure::kTruncated;
                layout->damage_reason = "file ends inside chunk \"" + name + "\"" + At(pos);
            } else {
                layout->damage = PictureFailure::kBadStructure;
                layout->damage_reason = "chunk \"" + name + "\"" + At(pos) + " runs past the end of the FORM";
            }
            return true;
        }
        ChunkSpan* slot = TagIs(tag.data(), "BMHD")   ? &layout->bmhd
                          : TagIs(tag.data(), "CMAP") ? &layout->cmap
                          : TagIs(tag.data(), "BODY") ? &layout->body
                                                      : nullptr;
        if (slot && !slot->found) *slot = ChunkSpan{true, data, static_cast<size_t>(size)};
        // The pad byte of an odd chunk may be missing at the very end.
        if (!chunks.Skip(size_t{size} + (size & 1u)) || chunks.remaining() == 0) break;
    }
    if (form_cut) {
        layout->damage = PictureFailure::kTruncated;
        layout->damage_reason = "file ends before the FORM does";
    }
    return true;
}

bool Need(const IffLayout& layout, const ChunkSpan& chunk, const char* tag, PictureError* error) {
    if (chunk.found) return true;
    if (layout.damage != PictureFailure::kNone) return Fail(error, layout.damage, layout.damage_reason);
    return Fail(error, PictureFailure::kMissingChunk, std::string("no ") + tag + " chunk");
}

bool ParseBMHD(std::span<const uint8_t> file, const IffLayout& layout, BitmapHeader* h, PictureError* error) {
    if (!Need(layout, layout.bmhd, "BMHD", error)) return false;
    if (layout.bmhd.size < kBmhdSize)
        return Fail(error, PictureFailure::kBadHeader,
                    "BMHD chunk of " + std::to_string(layout.bmhd.size) + " bytes, 20 needed");
    RecordReader bmhd = RecordReader(file).Sub(layout.bmhd.offset, layout.bmhd.size);
    uint16_t width = 0, height = 0;
    uint8_t planes = 0, masking = 0, compression = 0;
    bmhd.ReadU16BE(&width);
    bmhd.ReadU16BE(&height);
    bmhd.Skip(4);  // the origin
    bmhd.ReadU8(&planes);
    bmhd.ReadU8(&masking);
    bmhd.ReadU8(&compression);
    h->width = width;
    h->height = height;
    h->planes = planes;
    h->masking = masking;
    h->compression = compression;
    if (!PictureSizeInBounds(h->width, h->height))
        return Fail(error, PictureFailure::kBadSize,
                    "picture of " + std::to_string(h->width) + " x " + std::to_string(h->height) + " pixels");
    if (h->compression != kCompressionNone && h->compression != kCompressionByteRun1)
        return Fail(error, PictureFailure::kUnsupported, "compression " + std::to_string(h->compression));
    if (layout.planar) {
        if (h->planes < 1 || h->planes > 8)
            return Fail(error, PictureFailure::kUnsupported, "ILBM of " + std::to_string(h->planes) + " planes");
    } else {
        if (h->planes != 8)
            return Fail(error, PictureFailure::kUnsupported, "PBM of " + std::to_string(h->planes) + " planes");
        // A chunky picture has no defined place for mask bits.
        if (h->masking == kMaskingHasMask) return Fail(error, PictureFailure::kUnsupported, "PBM with a mask plane");
    }
    return true;
}

bool ParsePalette(std::span<const uint8_t> file, const IffLayout& layout, const BitmapHeader& h,
                  Palette256* palette, PictureError* error) {
    if (!Need(layout, layout.cmap, "CMAP", error)) return false;
    const size_t size = layout.cmap.size;
    const size_t needed = size_t{3} << h.planes;
    if (size % 3 != 0 || size > 768 || size < needed)
        return Fail(error, PictureFailure::kBadColourMap,
                    "CMAP of " + std::to_string(size) + " bytes for " + std::to_string(h.planes) +
                        " planes (" + std::to_string(needed) + " needed)");
    RecordReader cmap = RecordReader(file).Sub(layout.cmap.offset, size);
    *palette = Palette256{};
    for (size_t i = 0; i < size / 3; ++i) {
        uint8_t rgb[3] = {};
        cmap.ReadBytes(rgb, sizeof rgb);
        (*palette)[i] = Rgb{rgb[0], rgb[1], rgb[2]};
    }
    return true;
}

size_t PlaneRowBytes(int32_t width) { return ((static_cast<size_t>(width) + 15) / 16) * 2; }

// Bytes of one row of the BODY as it is stored, after unpacking.
size_t StoredRowBytes(const IffLayout& layout, const BitmapHeader& h) {
    if (!layout.planar) return static_cast<size_t>(h.width + (h.width & 1));
    const size_t planes = static_cast<size_t>(h.planes) + (h.masking == kMaskingHasMask ? 1 : 0);
    return PlaneRowBytes(h.width) * planes;
}

// ByteRun1 packets (first byte n as signed): 0..127 copy the next n + 1 bytes, -1..-127 repeat
// the next byte 1 - n times, -128 does nothing. Packets may cross rows: the stored rows come
// out one after the other. Once the picture is full only no-op packets may follow, and one
// 0 byte as the very last byte (the pad byte the game's writer counts in the BODY size).
bool UnpackByteRun1(RecordReader body, size_t body_offset, std::vector<uint8_t>* out, PictureError* error) {
    const size_t need = out->size();
    size_t done = 0;
    uint8_t header = 0;
    while (body.ReadU8(&header)) {
        const size_t packet_at = body_offset + body.position() - 1;
        const int n = static_cast<int8_t>(header);
        if (n == -128) continue;
        if (done == need) {
            if (n == 0 && body.remaining() == 0) break;
            return Fail(error, PictureFailure::kBodyOverrun, "BODY packet" + At(packet_at) + " writes past the picture");
        }
        const size_t count = n >= 0 ? static_cast<size_t>(n) + 1 : static_cast<size_t>(1 - n);
        const size_t reads = n >= 0 ? count : 1;
        if (reads > body.remaining())
            return Fail(error, PictureFailure::kBodyOverrun, "BODY packet" + At(packet_at) + " reads past the chunk");
        if (count > need - done)
            return Fail(error, PictureFailure::kBodyOverrun, "BODY packet" + At(packet_at) + " writes past the picture");
        if (n >= 0) {
            body.ReadBytes(out->data() + done, count);
        } else {
            uint8_t value = 0;
            body.ReadU8(&value);
            std::fill_n(out->data() + done, count, value);
        }
        done += count;
    }
    if (done < need)
        return Fail(error, PictureFailure::kBodyShort,
                    "BODY gives " + std::to_string(done) + " of " + std::to_string(need) + " bytes");
    return true;
}

// The stored rows of the BODY, unpacked.
bool UnpackBody(std::span<const uint8_t> file, const IffLayout& layout, const BitmapHeader& h,
                std::vector<uint8_t>* stored, PictureError* error) {
    if (!Need(layout, layout.body, "BODY", error)) return false;
    const RecordReader body = RecordReader(file).Sub(layout.body.offset, layout.body.size);
    const uint64_t need = static_cast<uint64_t>(StoredRowBytes(layout, h)) * static_cast<uint64_t>(h.height);
    if (h.compression == kCompressionNone) {
        if (body.size() != need)
            return Fail(error, body.size() < need ? PictureFailure::kBodyShort : PictureFailure::kBodyOverrun,
                        "unpacked BODY of " + std::to_string(body.size()) + " bytes for " + std::to_string(need));
        stored->assign(body.bytes().begin(), body.bytes().end());
        return true;
    }
    if (need > kMaxByteRun1Expansion * body.size())
        return Fail(error, PictureFailure::kBodyShort,
                    "BODY of " + std::to_string(body.size()) + " bytes cannot hold " + std::to_string(need));
    stored->assign(static_cast<size_t>(need), 0);
    return UnpackByteRun1(body, layout.body.offset, stored, error);
}

// Palette indices, width x height, from the stored rows.
void StoredToIndices(const IffLayout& layout, const BitmapHeader& h, const std::vector<uint8_t>& stored,
                     std::vector<uint8_t>* indices) {
    const size_t width = static_cast<size_t>(h.width);
    const size_t row_bytes = StoredRowBytes(layout, h);
    indices->assign(width * static_cast<size_t>(h.height), 0);
    for (size_t y = 0; y < static_cast<size_t>(h.height); ++y) {
        const uint8_t* row = stored.data() + y * row_bytes;
        uint8_t* dst = indices->data() + y * width;
        if (!layout.planar) {
            std::copy_n(row, width, dst);
            continue;
        }
        const size_t plane_bytes = PlaneRowBytes(h.width);
        for (int plane = 0; plane < h.planes; ++plane) {
            const uint8_t* bits = row + static_cast<size_t>(plane) * plane_bytes;
            for (size_t x = 0; x < width; ++x)
                dst[x] |= static_cast<uint8_t>(((bits[x >> 3] >> (7 - (x & 7))) & 1) << plane);
        }
    }
}

bool DecodeIndices(std::span<const uint8_t> file, IffLayout* layout, BitmapHeader* h,
                   std::vector<uint8_t>* indices, PictureError* error) {
    if (!ParseIff(file, layout, error) || !ParseBMHD(file, *layout, h, error)) return false;
    std::vector<uint8_t> stored;
    if (!UnpackBody(file, *layout, *h, &stored, error)) return false;
    StoredToIndices(*layout, *h, stored, indices);
    return true;
}

void Report(const char* what, const PictureError& error) {
    platform::DebugOutput(std::string(what) + ": " + error.reason + "\r\n");
}

}  // namespace

bool ReadLBM(std::span<const uint8_t> file, Picture* out, PictureError* error) {
    IffLayout layout;
    BitmapHeader h;
    Picture p;
    if (!ParseIff(file, &layout, error) || !ParseBMHD(file, layout, &h, error) ||
        !ParsePalette(file, layout, h, &p.palette, error))
        return false;
    std::vector<uint8_t> stored;
    if (!UnpackBody(file, layout, h, &stored, error)) return false;
    p.width = h.width;
    p.height = h.height;
    p.bits_per_pixel = 8;
    StoredToIndices(layout, h, stored, &p.pixels);
    *out = std::move(p);
    return true;
}

int ReadBMHD(std::span<const uint8_t> file, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    IffLayout layout;
    BitmapHeader h;
    PictureError error;
    if (!ParseIff(file, &layout, &error) || !ParseBMHD(file, layout, &h, &error)) {
        Report("ReadBMHD", error);
        return 0;
    }
    *width = h.width;
    *height = h.height;
    return 1;
}

int DecodeBODY(std::span<const uint8_t> file, uint8_t* destination, size_t destination_length) {
    IffLayout layout;
    BitmapHeader h;
    std::vector<uint8_t> indices;
    PictureError error;
    if (!destination || !DecodeIndices(file, &layout, &h, &indices, &error)) {
        if (destination) Report("DecodeBODY", error);
        return 0;
    }
    const size_t width = static_cast<size_t>(h.width);
    const size_t pitch = width + (width & 1);
    if (destination_length / pitch < static_cast<size_t>(h.height)) {
        platform::DebugOutput("DecodeBODY: destination too small for the picture\r\n");
        return 0;
    }
    for (size_t y = 0; y < static_cast<size_t>(h.height); ++y) {
        uint8_t* row = destination + y * pitch;
        std::copy_n(indices.data() + y * width, width, row);
        if (pitch != width) row[width] = 0;
    }
    return 1;
}

int ReadCMAP(std::span<const uint8_t> file, uint8_t* out768) {
    IffLayout layout;
    BitmapHeader h;
    Palette256 palette;
    PictureError error;
    if (!ParseIff(file, &layout, &error) || !ParseBMHD(file, layout, &h, &error) ||
        !ParsePalette(file, layout, h, &palette, &error)) {
        Report("ReadCMAP", error);
        return 0;
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        out768[3 * i] = static_cast<uint8_t>(palette[i].red >> 2);
        out768[3 * i + 1] = static_cast<uint8_t>(palette[i].green >> 2);
        out768[3 * i + 2] = static_cast<uint8_t>(palette[i].blue >> 2);
    }
    return 1;
}

namespace {

using picture_internal::PutTag;
using picture_internal::PutU16BE;
using picture_internal::PutU32BE;
using picture_internal::PutU8;
using picture_internal::SetU32BE;

constexpr size_t kMaxPacket = 127;

// One row, packet by packet; runs never cross rows. A run of 3 or more equal bytes (at most
// 127) is a repeat packet; otherwise a literal packet grows until the next four bytes are
// equal, the row ends or it holds 127 bytes.
void PackRow(const uint8_t* row, size_t n, std::vector<uint8_t>* out) {
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < kMaxPacket && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            PutU8(out, static_cast<uint32_t>(1 - static_cast<int>(run)));
            PutU8(out, row[i]);
            i += run;
            continue;
        }
        size_t length = 1;
        while (i + length < n && length < kMaxPacket) {
            const uint8_t* next = row + i + length;
            if (n - (i + length) >= 4 && next[0] == next[1] && next[1] == next[2] && next[2] == next[3]) break;
            ++length;
        }
        PutU8(out, static_cast<uint32_t>(length - 1));
        out->insert(out->end(), row + i, row + i + length);
        i += length;
    }
}

}  // namespace

std::vector<uint8_t> EncodePBM(const Picture& picture) {
    std::vector<uint8_t> out;
    if (!picture.IsValid() || picture.bits_per_pixel != 8) return out;
    const auto width = static_cast<uint32_t>(picture.width);
    const auto height = static_cast<uint32_t>(picture.height);
    PutTag(&out, "FORM");
    PutU32BE(&out, 0);  // set below
    PutTag(&out, "PBM ");
    PutTag(&out, "BMHD");
    PutU32BE(&out, kBmhdSize);
    PutU16BE(&out, width);
    PutU16BE(&out, height);
    PutU16BE(&out, 0);  // x origin
    PutU16BE(&out, 0);  // y origin
    PutU8(&out, 8);     // planes
    PutU8(&out, 0);     // masking
    PutU8(&out, kCompressionByteRun1);
    PutU8(&out, 0);     // pad
    PutU16BE(&out, 0);  // transparent colour
    PutU8(&out, 1);     // x aspect
    PutU8(&out, 1);     // y aspect
    PutU16BE(&out, width);
    PutU16BE(&out, height);
    PutTag(&out, "CMAP");
    PutU32BE(&out, 768);
    for (const Rgb& c : picture.palette) {
        PutU8(&out, c.red);
        PutU8(&out, c.green);
        PutU8(&out, c.blue);
    }
    PutTag(&out, "BODY");
    const size_t body_size_at = out.size();
    PutU32BE(&out, 0);
    const size_t body_start = out.size();
    // Rows are packed at the width made even; the pad pixel is 0 so that equal pictures
    // give equal files.
    std::vector<uint8_t> row(width + (width & 1), 0);
    for (int32_t y = 0; y < picture.height; ++y) {
        std::copy_n(picture.Row(y), width, row.begin());
        PackRow(row.data(), row.size(), &out);
    }
    if ((out.size() - body_start) & 1) out.push_back(0);
    const auto body_bytes = static_cast<uint32_t>(out.size() - body_start);
    SetU32BE(&out, 4, body_bytes + 816);
    SetU32BE(&out, body_size_at, body_bytes);
    return out;
}

}  // namespace qorse
