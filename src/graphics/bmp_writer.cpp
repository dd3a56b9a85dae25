/*
 * Builds a Picture from the page, copying 8-bit rows as indices and widening 16-bit pixels to
 * three bytes through the page's pixel format. The picture is encoded in memory first, so an empty
 * encoding never reaches WritePictureFile.
 */
#include "graphics/bmp_writer.h"

#include <cstring>

#include "graphics/picture.h"
#include "graphics/pixel_format.h"

namespace qorse {

int WriteBMP(const GraphicPage& page, const char* file_name) {
    if (!page.m_ptr || !file_name) return 0;
    const PixelFormat& format = page.format();
    const bool wide = page.sixteen();
    Picture picture = wide ? Picture::TrueColour(page.width, page.height)
                           : Picture::Indexed(page.width, page.height);
    if (!picture.IsValid()) return 0;
    for (int32_t y = 0; y < page.height; ++y) {
        const uint8_t* src = page.Row(y);
        uint8_t* dst = picture.Row(y);
        if (!wide) {
            // Copies only the pixels, since the two rows may be padded to different lengths.
            std::memcpy(dst, src, static_cast<size_t>(page.width));
            continue;
        }
        for (int32_t x = 0; x < page.width; ++x) {
            uint16_t p;
            std::memcpy(&p, src + 2 * x, 2);
            int32_t r, g, b;
            format.PixelToRGB(&r, &g, &b, p);
            dst[3 * x] = static_cast<uint8_t>(r);
            dst[3 * x + 1] = static_cast<uint8_t>(g);
            dst[3 * x + 2] = static_cast<uint8_t>(b);
        }
    }
    if (!wide) {
        // Palette entries are 16-bit colours and are widened like pixels; without a palette, index
        // 128 becomes (128, 128, 128).
        for (int i = 0; i < 256; ++i) {
            int32_t r = i, g = i, b = i;
            if (page.palette) format.PixelToRGB(&r, &g, &b, page.palette[i]);
            picture.palette[static_cast<size_t>(i)] = {
                static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        }
    }
    const std::vector<uint8_t> bytes = EncodeBMP(picture);
    return !bytes.empty() && WritePictureFile(file_name, bytes) ? 1 : 0;
}

}  // namespace qorse
