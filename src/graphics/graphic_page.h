#pragma once
// GraphicPage: the one descriptor of a rectangle of pixels that every drawing routine takes
// (a loaded picture, an off-screen buffer, a locked surface, or a window into another page),
// 8-bit with a table of 16-bit pixels for its indices, or 16-bit in the display's layout.
// Doodad names a rectangle on a page; XYWH is a plain rectangle.
//
// Drawing never fails loudly: what lies outside the destination is cut off, and a source
// rectangle is read only where it lies on its page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorse {

class Display;
struct PixelFormat;

namespace platform {
class Surface;
}

// Live bytes of the memory statistics ("GraphicPage", "Doodad", "XYWH"), counted with the
// original's record sizes. These counters, here and beside the other records, count the
// allocations of the process, as the allocator's statistics do; no rule reads them.
namespace live_bytes {
inline int64_t graphic_page = 0;
inline int64_t doodad = 0;
inline int64_t xywh = 0;
}  // namespace live_bytes

inline constexpr int32_t kGraphicPageRecordSize = 32;
inline constexpr int32_t kDoodadRecordSize = 20;
inline constexpr int32_t kXYWHRecordSize = 16;

// GraphicPage flag bits.
inline constexpr uint32_t kPageOwned = 0x01;  // m_ptr was allocated by Create
inline constexpr uint32_t kPage8 = 0x02;
inline constexpr uint32_t kPage16 = 0x04;
inline constexpr uint32_t kPageLocked = 0x08;       // m_ptr is the lock of m_surf
inline constexpr uint32_t kPageTranslucent = 0x10;  // index 1 darkens instead of drawing

// Sides above this are refused by Create: such a page is a fault, not a picture.
inline constexpr int32_t kMaxPageSide = 16384;

class Doodad;

class GraphicPage {
public:
    GraphicPage();
    // An empty page of the display.
    explicit GraphicPage(Display* display);
    explicit GraphicPage(platform::Surface* surface);
    GraphicPage(platform::Surface* surface, uint16_t* palette);
    // The display's surface, wrapped: restored through the display when it was lost.
    GraphicPage(Display* display, platform::Surface* surface);
    // An 8-bit page of this size.
    GraphicPage(int32_t width, int32_t height);
    ~GraphicPage();
    GraphicPage(const GraphicPage&) = delete;
    GraphicPage& operator=(const GraphicPage&) = delete;

    // Owned pixels, zeroed; 0 (an empty page) for a side of 0 or less, or above kMaxPageSide.
    int Create(int32_t width, int32_t height, bool sixteen);
    // Defined with the picture reader.
    // The picture is read through the display's App (or as a loose file), its palette
    // entered into the display's table, and the page becomes the display's.
    int Load(const char* file_name, Display* display = nullptr);
    // Locks the surface and describes it; 0 (an empty page) when it cannot be locked. A lost
    // surface is restored through the page's display first, if it has one.
    int Wrap(platform::Surface* surface, uint16_t* palette);
    // Unlocks a wrapped surface and clears m_ptr; m_surf stays, so Wrap can lock it again.
    void Unlock();
    // Releases everything and returns to the empty page (the palette is not the page's).
    void Free();
    // Makes this page a window into the inclusive rectangle of the source, sharing its pixels:
    // it must not outlive the source. Nothing left of the source gives an empty page.
    int SetSubPage(const GraphicPage& source, int32_t left, int32_t top, int32_t right,
                   int32_t bottom);
    // Replaces the stored file name.
    void SetName(std::string_view text);

    bool sixteen() const { return (flags & kPage16) != 0; }
    // The layout of the 16-bit pixels and of the palette: the display's, or 5-6-5 without one.
    const PixelFormat& format() const;
    int bytes_per_pixel() const { return sixteen() ? 2 : 1; }
    uint8_t* Row(int32_t y) const { return m_ptr + static_cast<ptrdiff_t>(y) * pitch; }

    // ---- doodad blits (x, y is where the doodad's top-left pixel lands) ----
    void DrawDoodad(const Doodad& doodad, int32_t x, int32_t y);
    void DrawDoodadTransparent(const Doodad& doodad, int32_t x, int32_t y, int32_t key);
    void DrawDoodadDimmed(const Doodad& doodad, int32_t x, int32_t y, int32_t key);
    void DrawDoodadShadowed(const Doodad& doodad, int32_t x, int32_t y, int32_t key,
                            int32_t shadow);
    void DrawDoodadDimmedShadowed(const Doodad& doodad, int32_t x, int32_t y, int32_t key,
                                  int32_t shadow);
    void DrawShadow(const Doodad& doodad, int32_t x, int32_t y, int32_t key);
    void AlphaBlitDoodad(const Doodad& source, const Doodad& alpha, int32_t x, int32_t y,
                         int32_t levels, int32_t bank);
    void DrawOutline(const Doodad& doodad, int32_t x, int32_t y, int32_t colour, int32_t key,
                     int32_t shadow, int32_t margin);
    void TileDoodadH(const Doodad& doodad, int32_t x, int32_t y, int32_t total, int32_t phase);
    void TileDoodadV(const Doodad& doodad, int32_t x, int32_t y, int32_t total, int32_t phase);
    void FillDoodad(const Doodad& doodad, int32_t x, int32_t y, int32_t total_width,
                    int32_t total_height);

    // ---- primitives ----
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour);
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
    // Inverts the pixels of the line whose bit of the 16-bit pattern is set.
    void DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t pattern);
    // Inverts the frame of the inclusive rectangle by the pattern; twice restores the page.
    void DrawDashedRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pattern);

    uint8_t* m_ptr = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint16_t* palette = nullptr;  // 256 entries; not owned
    uint32_t flags = 0;
    platform::Surface* m_surf = nullptr;
    std::optional<std::string> name;
    // The display the page belongs to (not owned): its pages are in the display's layout, and
    // an 8-bit page drawn without a palette takes the display's first. It stays through Free
    // and Create, as the page stays the display's; a window into a page shares its display.
    Display* display = nullptr;

private:
    void Clear();
};

class Doodad {
public:
    Doodad();
    Doodad(GraphicPage* page, int32_t x, int32_t y, int32_t width, int32_t height);
    Doodad(const Doodad& other);
    Doodad& operator=(const Doodad& other) = default;
    ~Doodad();

    // The doodad has a page with pixels and lies wholly on it.
    int IsValid() const;
    void ClipToPage();

    GraphicPage* page = nullptr;  // not owned
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class XYWH {
public:
    XYWH();
    XYWH(int32_t x, int32_t y, int32_t width, int32_t height);
    XYWH(const XYWH& other);
    XYWH& operator=(const XYWH& other) = default;
    ~XYWH();

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace qorse
