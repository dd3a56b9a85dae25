/*
 * Holds the parts of picture handling that do not depend on one file format: size limits, blank
 * pictures, failure names, the choice of reader, and file input and output. ReadPicture looks only
 * at the leading bytes and leaves the checking of the rest to the chosen reader. Blank pictures
 * and the validity test share one size check, so both accept the same dimensions.
 */
#include "graphics/picture.h"

#include "app/app.h"
#include "graphics/picture_internal.h"
#include "platform/paths.h"
#include "platform/replace_file.h"

namespace qorse {

using picture_internal::Fail;

// The sides are tested before the product, which therefore cannot overflow. 16384 x 4096 is
// exactly the pixel limit and passes; 16384 x 4097 does not.
bool PictureSizeInBounds(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

namespace {

Picture MakePicture(int32_t width, int32_t height, int32_t bits) {
    Picture p;
    if (!PictureSizeInBounds(width, height)) return p;
    p.width = width;
    p.height = height;
    p.bits_per_pixel = bits;
    // RowBytes works from the width and depth set just above, so those must come first.
    p.pixels.assign(p.RowBytes() * static_cast<size_t>(height), 0);
    return p;
}

}  // namespace

Picture Picture::Indexed(int32_t width, int32_t height) { return MakePicture(width, height, 8); }

Picture Picture::TrueColour(int32_t width, int32_t height) { return MakePicture(width, height, 24); }

bool Picture::IsValid() const {
    // The size test comes first, so a negative width never reaches the unsigned arithmetic of
    // RowBytes.
    return PictureSizeInBounds(width, height) && (bits_per_pixel == 8 || bits_per_pixel == 24) &&
           pixels.size() == RowBytes() * static_cast<size_t>(height);
}

const char* PictureFailureName(PictureFailure failure) {
    switch (failure) {
        case PictureFailure::kNone: return "none";
        case PictureFailure::kUnknownFormat: return "unknown format";
        case PictureFailure::kTruncated: return "truncated";
        case PictureFailure::kBadStructure: return "bad structure";
        case PictureFailure::kMissingChunk: return "missing chunk";
        case PictureFailure::kBadHeader: return "bad header";
        case PictureFailure::kBadSize: return "bad size";
        case PictureFailure::kUnsupported: return "unsupported";
        case PictureFailure::kBadColourMap: return "bad colour map";
        case PictureFailure::kBodyOverrun: return "body overrun";
        case PictureFailure::kBodyShort: return "body short";
        case PictureFailure::kCannotWrite: return "cannot write";
    }
    // Reached only by a value that is no enumerator.
    return "unknown failure";
}

bool ReadPicture(std::span<const uint8_t> file, Picture* out, PictureError* error) {
    // The length is tested before the bytes are read, so an empty or tiny file ends as an unknown
    // format.
    if (file.size() >= 4 && picture_internal::TagIs(file.data(), "FORM")) return ReadLBM(file, out, error);
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return ReadBMP(file, out, error);
    return Fail(error, PictureFailure::kUnknownFormat, "neither an IFF FORM nor a BMP file");
}

bool WritePictureFile(const std::string& name, std::span<const uint8_t> bytes, PictureError* error) {
    const std::string path = platform::ResolvePath(name);
    // A picture saved over an older one replaces it only when the whole new file made it to
    // the disk: a full disk keeps the old picture, not a truncated new one.
    std::string reason;
    // The view carries its length, so zero bytes in the picture do not end it.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!platform::ReplaceFile(path, text, &reason)) return Fail(error, PictureFailure::kCannotWrite, reason);
    return true;
}

int LoadLBMPalette(App& app, const char* name, uint8_t* out768) {
    LoadedFile file = app.LoadFile(name, kLoadLooseAllowed, nullptr, 0, kArchivePictures);
    if (file.Status != kLoaded || !file.Buffer) return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(file.Buffer);
    const int result = ReadCMAP(std::span<const uint8_t>(data, static_cast<size_t>(file.Size)), out768);
    // Freed only after ReadCMAP has run, because the span points into this buffer.
    file.Free();
    return result;
}

}  // namespace qorse
