/*
 * Looks after where a page's pixels come from and how they are given back. Create allocates them,
 * Wrap locks a surface and SetSubPage borrows from another page; the flags record which, and Free
 * reads them to delete, unlock or leave the pixels alone. The display pointer survives all of
 * this, as Clear does not touch it. Doodads and XYWHs hold only coordinates here, and their
 * constructors and destructors keep the byte counters balanced.
 */
#include "graphics/graphic_page.h"

#include <algorithm>
#include <new>

#include "graphics/display.h"
#include "platform/surface.h"

namespace qorse {

GraphicPage::GraphicPage() { live_bytes::graphic_page += kGraphicPageRecordSize; }

GraphicPage::GraphicPage(Display* owner) : GraphicPage() { display = owner; }

GraphicPage::GraphicPage(platform::Surface* surface) : GraphicPage() { Wrap(surface, nullptr); }

GraphicPage::GraphicPage(platform::Surface* surface, uint16_t* pal) : GraphicPage() {
    Wrap(surface, pal);
}

// The owner is set before Wrap runs, since Wrap restores a lost surface through it.
GraphicPage::GraphicPage(Display* owner, platform::Surface* surface) : GraphicPage(owner) {
    Wrap(surface, nullptr);
}

GraphicPage::GraphicPage(int32_t w, int32_t h) : GraphicPage() { Create(w, h, false); }

GraphicPage::~GraphicPage() {
    Free();
    live_bytes::graphic_page -= kGraphicPageRecordSize;
}

// Only forgets the fields and releases nothing, so Free calls it last, once the pixels are given
// back.
void GraphicPage::Clear() {
    m_ptr = nullptr;
    width = 0;
    height = 0;
    pitch = 0;
    palette = nullptr;
    flags = 0;
    m_surf = nullptr;
}

const PixelFormat& GraphicPage::format() const {
    return display ? display->pixel_format : kDefaultPixelFormat;
}

int GraphicPage::Create(int32_t w, int32_t h, bool sixteen) {
    Free();
    if (w <= 0 || h <= 0 || w > kMaxPageSide || h > kMaxPageSide) return 0;
    // Rows of an even number of pixels, as the picture files store them.
    const int32_t p = ((w + 1) & ~1) * (sixteen ? 2 : 1);
    const size_t bytes = static_cast<size_t>(p) * static_cast<size_t>(h);
    // Zeroed, so that the pad column and untouched pixels are the same on every run.
    m_ptr = new (std::nothrow) uint8_t[bytes]();
    if (!m_ptr) return 0;
    width = w;
    height = h;
    pitch = p;
    flags = kPageOwned | (sixteen ? kPage16 : kPage8);
    live_bytes::graphic_page += static_cast<int64_t>(bytes);
    return 1;
}

int GraphicPage::Wrap(platform::Surface* surface, uint16_t* pal) {
    // After Unlock there are no pixels to release, so locking again skips Free and the page keeps
    // its name.
    if (m_ptr) Free();
    if (!surface) return 0;
    platform::DDSurfaceDesc desc;
    platform::DDResult r = surface->Lock(&desc, platform::DDLOCK_WAIT);
    if (r == platform::DDERR_SURFACELOST) {
        if (display) display->RestorePrimarySurface();
        r = surface->Lock(&desc, platform::DDLOCK_WAIT);
    }
    if (r != platform::DD_OK) return 0;
    m_ptr = desc.surface;
    width = static_cast<int32_t>(desc.width);
    height = static_cast<int32_t>(desc.height);
    pitch = desc.pitch;
    m_surf = surface;
    // The page counts as 8-bit unless the surface reports a format without the palette flag; a
    // failed query leaves it 8-bit.
    flags = kPageLocked | kPage8;
    platform::DDPixelFormat format;
    if (surface->GetPixelFormat(&format) == platform::DD_OK &&
        !(format.flags & platform::DDPF_PALETTEINDEXED8))
        flags = kPageLocked | kPage16;
    palette = pal;
    return 1;
}

void GraphicPage::Unlock() {
    if ((flags & kPageLocked) && m_surf && m_ptr) m_surf->Unlock(m_ptr);
    // With m_ptr null, a later Free does not unlock the surface a second time.
    m_ptr = nullptr;
}

void GraphicPage::Free() {
    if ((flags & kPageOwned) && m_ptr) {
        // Pitch and height must still be those Create set, or the counter would not return to its
        // old value.
        live_bytes::graphic_page -= static_cast<int64_t>(pitch) * height;
        delete[] m_ptr;
    } else if ((flags & kPageLocked) && m_surf && m_ptr) {
        m_surf->Unlock(m_ptr);
    }
    if (name) {
        live_bytes::graphic_page -= static_cast<int64_t>(name->size()) + 1;
        name.reset();
    }
    Clear();
}

int GraphicPage::SetSubPage(const GraphicPage& source, int32_t left, int32_t top, int32_t right,
                            int32_t bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    // Right and bottom are inclusive, hence the + 1: on a source 100 wide, left 90 and right 120
    // give 99 - 90 + 1 = 10 columns, and left 100 gives 0.
    const int64_t w = int64_t{std::min(right, source.width - 1)} - left + 1;
    const int64_t h = int64_t{std::min(bottom, source.height - 1)} - top + 1;
    // The source's fields are read before Free clears this page, so a window can be narrowed with
    // itself as the source.
    uint8_t* const src = source.m_ptr;
    const int32_t src_pitch = source.pitch;
    uint16_t* const src_palette = source.palette;
    const uint32_t src_flags = source.flags;
    Display* const src_display = source.display;
    const int bpp = source.bytes_per_pixel();
    Free();
    display = src_display;
    pitch = src_pitch;
    palette = src_palette;
    // Without these two bits the window's Free neither deletes nor unlocks pixels that belong to
    // the source.
    flags = src_flags & ~(kPageOwned | kPageLocked);
    // A window beyond the source's edge would point past its pixels: it shows nothing.
    if (!src || w <= 0 || h <= 0) return 1;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    m_ptr = src + static_cast<ptrdiff_t>(top) * src_pitch + static_cast<ptrdiff_t>(left) * bpp;
    return 1;
}

void GraphicPage::SetName(std::string_view text) {
    if (name) live_bytes::graphic_page -= static_cast<int64_t>(name->size()) + 1;
    name = std::string(text);
    live_bytes::graphic_page += static_cast<int64_t>(name->size()) + 1;
}

// ---------------------------------------------------------------- Doodad, XYWH

Doodad::Doodad() { live_bytes::doodad += kDoodadRecordSize; }

Doodad::Doodad(GraphicPage* p, int32_t x0, int32_t y0, int32_t w, int32_t h)
    : page(p), x(x0), y(y0), width(w), height(h) {
    live_bytes::doodad += kDoodadRecordSize;
}

// Written out so that the copy is counted; assignment makes no new record and can stay defaulted.
Doodad::Doodad(const Doodad& o) : page(o.page), x(o.x), y(o.y), width(o.width), height(o.height) {
    live_bytes::doodad += kDoodadRecordSize;
}

Doodad::~Doodad() { live_bytes::doodad -= kDoodadRecordSize; }

int Doodad::IsValid() const {
    if (!page || !page->m_ptr) return 0;
    if (x < 0 || y < 0 || width < 0 || height < 0) return 0;
    // The sums are 64-bit so that a huge x or width cannot wrap and pass. An empty rectangle right
    // at the page's edge is accepted.
    return int64_t{x} + width <= page->width && int64_t{y} + height <= page->height ? 1 : 0;
}

void Doodad::ClipToPage() {
    if (!page) return;
    if (x < 0) {
        // With x = -3 a width of 10 becomes 7; with x = -12 it becomes 0 rather than -2.
        width = static_cast<int32_t>(std::max<int64_t>(int64_t{width} + x, 0));
        x = 0;
    }
    if (y < 0) {
        height = static_cast<int32_t>(std::max<int64_t>(int64_t{height} + y, 0));
        y = 0;
    }
    // A doodad that starts beyond the right edge gets a negative width here, which IsValid
    // refuses.
    if (int64_t{x} + width > page->width) width = static_cast<int32_t>(int64_t{page->width} - x);
    if (int64_t{y} + height > page->height)
        height = static_cast<int32_t>(int64_t{page->height} - y);
}

XYWH::XYWH() { live_bytes::xywh += kXYWHRecordSize; }

XYWH::XYWH(int32_t x0, int32_t y0, int32_t w, int32_t h) : x(x0), y(y0), width(w), height(h) {
    live_bytes::xywh += kXYWHRecordSize;
}

XYWH::XYWH(const XYWH& o) : x(o.x), y(o.y), width(o.width), height(o.height) {
    live_bytes::xywh += kXYWHRecordSize;
}

XYWH::~XYWH() { live_bytes::xywh -= kXYWHRecordSize; }

}  // namespace qorse
