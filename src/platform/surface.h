#pragma once
// The display stand-in: the DirectDraw object, surfaces and palettes in the shape the graphics
// layer calls them, with the original's flags and result codes.
//
// Surfaces are pixel buffers in memory, 8 bits per pixel (palette indices) or 16 bits in the
// display's layout (5-6-5 unless the environment variable QORSE_PIXEL_FORMAT is "555"). Their
// memory stays where it is for the surface's life, so a locked pointer never moves. Copies
// are exact: a rectangle that does not lie wholly inside its surface is refused with
// DDERR_INVALIDRECT, never clipped or overrun, and copies within one surface may overlap.
//
// The primary surface is the screen. With a window it is shown in the window, scaled with
// square pixels; headless it stays in memory, where captures and tests read it. What is drawn
// through a lock of the primary shows when it is unlocked; copies onto it (Blt, BltFast) show
// at DirectDraw::UpdateScreen, which the display calls once after each batch of copies.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "platform/window.h"

namespace qorse::platform {

using DDResult = int32_t;

constexpr DDResult MakeDDResult(uint32_t code) { return static_cast<DDResult>(0x88760000u | code); }

inline constexpr DDResult DD_OK = 0;
inline constexpr DDResult DDERR_GENERIC = static_cast<DDResult>(0x80004005u);
inline constexpr DDResult DDERR_UNSUPPORTED = static_cast<DDResult>(0x80004001u);
inline constexpr DDResult DDERR_OUTOFMEMORY = static_cast<DDResult>(0x8007000Eu);
inline constexpr DDResult DDERR_INVALIDPARAMS = static_cast<DDResult>(0x80070057u);
inline constexpr DDResult DDERR_INVALIDMODE = MakeDDResult(120);
inline constexpr DDResult DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
inline constexpr DDResult DDERR_INVALIDRECT = MakeDDResult(150);
inline constexpr DDResult DDERR_NOCOLORKEY = MakeDDResult(215);
inline constexpr DDResult DDERR_NOEXCLUSIVEMODE = MakeDDResult(225);
inline constexpr DDResult DDERR_SURFACELOST = MakeDDResult(450);
inline constexpr DDResult DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDDResult(564);
inline constexpr DDResult DDERR_NOTLOCKED = MakeDDResult(584);

// SetCooperativeLevel.
inline constexpr uint32_t DDSCL_FULLSCREEN = 0x0001;
inline constexpr uint32_t DDSCL_NORMAL = 0x0008;
inline constexpr uint32_t DDSCL_EXCLUSIVE = 0x0010;

// Surface description flags: which fields of a DDSurfaceDesc are meant.
inline constexpr uint32_t DDSD_CAPS = 0x0001;
inline constexpr uint32_t DDSD_HEIGHT = 0x0002;
inline constexpr uint32_t DDSD_WIDTH = 0x0004;
inline constexpr uint32_t DDSD_PITCH = 0x0008;
inline constexpr uint32_t DDSD_LPSURFACE = 0x0800;
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;

inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x0040;
inline constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x0200;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x0800;

inline constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x0020;
inline constexpr uint32_t DDPF_RGB = 0x0040;

inline constexpr uint32_t DDLOCK_WAIT = 0x0001;
inline constexpr uint32_t DDLOCK_READONLY = 0x0010;

inline constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x0000;
inline constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x0001;
inline constexpr uint32_t DDBLTFAST_DESTCOLORKEY = 0x0002;
inline constexpr uint32_t DDBLTFAST_WAIT = 0x0010;

inline constexpr uint32_t DDBLT_COLORFILL = 0x00000400;
inline constexpr uint32_t DDBLT_DDFX = 0x00000800;
inline constexpr uint32_t DDBLT_KEYSRC = 0x00008000;
inline constexpr uint32_t DDBLT_WAIT = 0x01000000;

inline constexpr uint32_t DDBLTFX_MIRRORLEFTRIGHT = 0x0002;
inline constexpr uint32_t DDBLTFX_MIRRORUPDOWN = 0x0004;

inline constexpr uint32_t DDCKEY_SRCBLT = 0x0008;
inline constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x0001;
inline constexpr uint32_t DDPCAPS_8BIT = 0x0004;

struct DDPixelFormat {
    uint32_t size = 32;
    uint32_t flags = 0;  // DDPF_RGB, with DDPF_PALETTEINDEXED8 for 8-bit surfaces
    uint32_t rgb_bit_count = 0;
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
};

// The fields of the original's 108-byte description that the program fills or reads.
struct DDSurfaceDesc {
    uint32_t size = 108;
    uint32_t flags = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    int32_t pitch = 0;  // bytes from one row to the next
    uint8_t* surface = nullptr;
    DDPixelFormat pixel_format;
    uint32_t caps = 0;
};

// Right and bottom are exclusive, as in the original's RECT.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Pixels from low to high inclusive are transparent.
struct ColorKey {
    uint32_t low = 0;
    uint32_t high = 0;
};

struct BltFx {
    uint32_t ddfx = 0;        // DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN, with DDBLT_DDFX
    uint32_t fill_color = 0;  // with DDBLT_COLORFILL, in the surface's pixel format
};

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

class Screen;

class Surface {
public:
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t pitch() const { return pitch_; }
    int bytes_per_pixel() const { return bytes_; }
    bool is_primary() const { return screen_ != nullptr; }
    // The pixels without a lock, for the presenter, captures and tests.
    const uint8_t* pixels() const { return pixels_.get(); }

    // The whole surface. Locks nest: each Lock needs its Unlock, and the pointer is the same.
    DDResult Lock(DDSurfaceDesc* desc, uint32_t flags);
    // The pointer is the locked one or null.
    DDResult Unlock(const void* pointer);
    int lock_count() const { return locks_; }
    DDResult GetSurfaceDesc(DDSurfaceDesc* desc) const;
    DDResult GetPixelFormat(DDPixelFormat* format) const;
    // DDCKEY_SRCBLT only; a null key removes it.
    DDResult SetColorKey(uint32_t flags, const ColorKey* key);
    DDResult GetColorKey(uint32_t flags, ColorKey* key) const;

    // Copies the source rectangle (the whole source when null) to (x, y), unscaled.
    DDResult BltFast(int32_t x, int32_t y, Surface* source, const Rect* source_rect,
                     uint32_t flags);
    // Fills (DDBLT_COLORFILL) or copies into the destination rectangle (the whole surface when
    // null), stretching with the nearest source pixel when the rectangles differ in size,
    // mirrored by fx with DDBLT_DDFX, without source key pixels with DDBLT_KEYSRC.
    DDResult Blt(const Rect* dest_rect, Surface* source, const Rect* source_rect, uint32_t flags,
                 const BltFx* fx);

    DDResult IsLost() const { return lost_ ? DDERR_SURFACELOST : DD_OK; }
    DDResult Restore();
    // Test hook: the surface is lost until Restore, as video memory was on a mode switch.
    void SimulateLoss() { lost_ = true; }

private:
    friend class DirectDraw;
    Surface(int32_t width, int32_t height, const DDPixelFormat& format, uint32_t caps,
            std::shared_ptr<Screen> screen);
    bool SameFormat(const Surface& other) const;
    bool Inside(int64_t x, int64_t y, int64_t w, int64_t h) const;
    uint32_t PixelAt(const uint8_t* row, int32_t x) const;
    void PutPixel(uint8_t* row, int32_t x, uint32_t value);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t pitch_ = 0;
    int bytes_ = 1;
    DDPixelFormat format_;
    uint32_t caps_ = 0;
    std::unique_ptr<uint8_t[]> pixels_;
    int locks_ = 0;
    bool read_only_lock_ = true;
    bool lost_ = false;
    bool has_key_ = false;
    ColorKey key_;
    std::shared_ptr<Screen> screen_;
};

class Palette {
public:
    const PaletteEntry* entries() const { return entries_; }

private:
    friend class DirectDraw;
    PaletteEntry entries_[256];
};

class DirectDraw {
public:
    // DirectDrawCreate with the default driver; the display's pixel layout is fixed here.
    static DDResult Create(std::unique_ptr<DirectDraw>* out);
    ~DirectDraw();
    DirectDraw(const DirectDraw&) = delete;
    DirectDraw& operator=(const DirectDraw&) = delete;

    // DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN fills the screen with the window's picture;
    // DDSCL_NORMAL makes the window a normal, resizable one.
    DDResult SetCooperativeLevel(WindowHandle window, uint32_t flags);
    // Only 640 x 480 x 16 in exclusive mode: the screen is always that.
    DDResult SetDisplayMode(int32_t width, int32_t height, int32_t bits);
    // The primary surface (DDSD_CAPS with DDSCAPS_PRIMARYSURFACE), or an off-screen surface
    // (DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT with DDSCAPS_OFFSCREENPLAIN) in the display's
    // format or, with DDSD_PIXELFORMAT, DDPF_PALETTEINDEXED8 with 8 bits.
    DDResult CreateSurface(const DDSurfaceDesc& desc, std::unique_ptr<Surface>* out);
    DDResult CreatePalette(uint32_t caps, const PaletteEntry* entries,
                           std::unique_ptr<Palette>* out);
    // Returns at once: presentation does not tear here.
    DDResult WaitForVerticalBlank(uint32_t flags);
    // Shows the primary surface in the window.
    void UpdateScreen();
    // Whether the primary surface is seen: false headless, or without a window.
    bool ShowsOnScreen() const;

    const DDPixelFormat& display_format() const { return format_; }
    bool exclusive() const { return exclusive_; }

private:
    DirectDraw();
    DDPixelFormat format_;
    WindowHandle window_ = WindowHandle::kNone;
    bool exclusive_ = false;
    std::shared_ptr<Screen> screen_;
};

// The 16-bit layout that DirectDraw objects created from now on report (test hook; the
// masks are any three disjoint bit fields of 16 bits). Null restores the default.
void SetDisplayMasksForTesting(const DDPixelFormat* format);

// The system palette's entries that the window's device context reports: the twenty static
// colours at 0-9 and 246-255, black in between.
void GetSystemPaletteEntries(int start, int count, PaletteEntry* out);

// Puts the window on the display as the mode says: a resizable window with a border, or the
// whole desktop. Headless there is nothing to change: true.
bool SetWindowMode(WindowHandle window, WindowMode mode);

}  // namespace qorse::platform
