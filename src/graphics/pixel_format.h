#pragma once
// The 16-bit pixel layout of the display and the conversions between 8-bit red, green and
// blue values and 16-bit pixels. Shifts only, so that blitters can build channel masks once
// per blit.

#include <cstdint>

namespace qorse {

struct PixelFormat {
    int32_t redShift = 11;
    int32_t greenShift = 5;
    int32_t blueShift = 0;
    uint8_t redLoss = 3;
    uint8_t greenLoss = 2;
    uint8_t blueLoss = 3;
    uint16_t redMask = 0xF800;
    uint16_t greenMask = 0x07E0;
    uint16_t blueMask = 0x001F;

    // The layout a display reporting these channel masks has (5-5-6, 5-6-5, 6-5-5 or 5-5-5).
    static PixelFormat FromMasks(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);

    // Each channel 0..255 with its low bits zero (31 in a 5-bit channel gives 248).
    void PixelToRGB(int32_t* red, int32_t* green, int32_t* blue, int32_t pixel) const {
        const uint32_t p = static_cast<uint32_t>(pixel) & 0xFFFF;
        *red = static_cast<int32_t>(((p >> redShift) << redLoss) & 0xFF);
        *green = static_cast<int32_t>(((p >> greenShift) << greenLoss) & 0xFF);
        *blue = static_cast<int32_t>(((p >> blueShift) << blueLoss) & 0xFF);
    }
    // Values 0..255; others are not masked (arithmetic shifts, as the callers expect).
    int32_t RGBToPixel(int32_t red, int32_t green, int32_t blue) const {
        return static_cast<int32_t>((static_cast<uint32_t>(red >> redLoss) << redShift) +
                                    (static_cast<uint32_t>(green >> greenLoss) << greenShift) +
                                    (static_cast<uint32_t>(blue >> blueLoss) << blueShift));
    }
    // Shifting a pixel right by one (two) and masking with these halves (quarters) every
    // channel without bits leaking into the next.
    uint16_t HalfMask() const { return static_cast<uint16_t>(~RGBToPixel(128, 128, 128)); }
    uint16_t QuarterMask() const { return static_cast<uint16_t>(~RGBToPixel(192, 192, 192)); }
};

// 5-6-5: the layout of a page that belongs to no display, and of what such code converts.
inline constexpr PixelFormat kDefaultPixelFormat{};

}  // namespace qorse
