// Reads arbitrary bytes as a picture file. A picture that is accepted must be whole, must
// read the same through the game's loading steps, and must survive being written by the
// game's writers and read again unchanged.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graphics/picture.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    qorse::Picture picture;
    qorse::PictureError error;
    if (!qorse::ReadPicture(file, &picture, &error)) {
        Check(error.failure != qorse::PictureFailure::kNone && !error.reason.empty());
        return 0;
    }
    Check(picture.IsValid());

    if (size >= 4 && data[0] == 'F') {
        int32_t width = 0;
        int32_t height = 0;
        Check(qorse::ReadBMHD(file, &width, &height) == 1 && width == picture.width && height == picture.height);
        const size_t pitch = static_cast<size_t>(width + (width & 1));
        std::vector<uint8_t> page(pitch * static_cast<size_t>(height));
        Check(qorse::DecodeBODY(file, page.data(), page.size()) == 1);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                Check(page[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)] == picture.Row(y)[x]);
        uint8_t cmap[768];
        Check(qorse::ReadCMAP(file, cmap) == 1);
    }

    qorse::Picture again;
    Check(qorse::ReadBMP(qorse::EncodeBMP(picture), &again));
    Check(again.pixels == picture.pixels && again.bits_per_pixel == picture.bits_per_pixel);
    if (picture.bits_per_pixel == 8) {
        Check(again.palette == picture.palette);
        Check(qorse::ReadLBM(qorse::EncodePBM(picture), &again));
        Check(again.pixels == picture.pixels && again.palette == picture.palette);
    }
    return 0;
}
