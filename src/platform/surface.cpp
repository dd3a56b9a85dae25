/*
 * Keeps surfaces as plain pixel buffers in memory that the program locks or blits between in the
 * manner of DirectDraw, with a Screen object to show the primary one. A DirectDraw object comes
 * first: it fixes the display format and makes surfaces that share it or are 8-bit indexed.
 * SetCooperativeLevel has to claim exclusive use before SetDisplayMode can succeed. Blits change
 * the buffer and do not call the Screen's Update; that happens when a writing lock on the primary
 * is released, or through UpdateScreen. The primary surface and the DirectDraw object share
 * ownership of the Screen, so either may be destroyed first.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/surface_screen.h"

namespace qorse::platform {

namespace {

// The one size SetDisplayMode accepts, and the size given to the primary surface.
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
// Larger than any surface the program makes; a bigger request is a fault, not a need.
constexpr int32_t kMaxSurfaceSide = 16384;

// The screen format of the process (a test may choose one); every display opens this one.
std::optional<DDPixelFormat> g_test_format;

DDPixelFormat Rgb16(uint32_t r, uint32_t g, uint32_t b) {
    DDPixelFormat f;
    f.flags = DDPF_RGB;
    f.rgb_bit_count = 16;
    f.red_mask = r;
    f.green_mask = g;
    f.blue_mask = b;
    return f;
}

DDPixelFormat Indexed8() {
    DDPixelFormat f;
    f.flags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    f.rgb_bit_count = 8;
    return f;
}

// The DirectDraw constructor asks this once, so a changed choice applies to objects made later. A
// test's format goes before the environment, and any value but "555" gives the 5-6-5 layout.
DDPixelFormat ChosenDisplayFormat() {
    if (g_test_format) return *g_test_format;
    const char* v = std::getenv("QORSE_PIXEL_FORMAT");
    if (v && std::strcmp(v, "555") == 0) return Rgb16(0x7C00, 0x03E0, 0x001F);
    return Rgb16(0xF800, 0x07E0, 0x001F);
}

// Empty and reversed rectangles fail too, so one that passes has sides of at least 1; Blt divides
// by them.
bool ValidRect(const Rect& r, int32_t width, int32_t height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
           r.bottom <= height;
}

// The right and bottom edges lie outside a rectangle, so spans 0..10 and 10..20 touch without
// overlapping.
bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// memcpy takes the two bytes in the machine's own order and does not require p to be aligned for a
// uint16_t.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

// ---------------------------------------------------------------- surfaces

Surface::Surface(int32_t width, int32_t height, const DDPixelFormat& format, uint32_t caps,
                 std::shared_ptr<Screen> screen)
    : width_(width), height_(height), format_(format), caps_(caps), screen_(std::move(screen)) {
    bytes_ = format.rgb_bit_count == 16 ? 2 : 1;
    // Rows are rounded up to 4 bytes: three 16-bit pixels take 6 bytes and get a pitch of 8. Code
    // that walks the rows must step by pitch_, not by the width.
    pitch_ = (width * bytes_ + 3) & ~3;
}

Surface::~Surface() {
    // The screen was given a bare pointer to this surface, so it has to be told before the pixels
    // go.
    if (screen_) screen_->Detach(this);
}

bool Surface::SameFormat(const Surface& o) const {
    // Blits copy raw pixel values without conversion, so 16-bit surfaces need equal masks; two
    // 8-bit surfaces match without a look at theirs.
    return bytes_ == o.bytes_ && (bytes_ == 1 || (format_.red_mask == o.format_.red_mask &&
                                                  format_.green_mask == o.format_.green_mask &&
                                                  format_.blue_mask == o.format_.blue_mask));
}

// The sums are made in 64 bits, so an x near the 32-bit limit cannot overflow before it is
// compared.
bool Surface::Inside(int64_t x, int64_t y, int64_t w, int64_t h) const {
    return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= width_ && y + h <= height_;
}

uint32_t Surface::PixelAt(const uint8_t* row, int32_t x) const {
    return bytes_ == 2 ? Load16(row + 2 * x) : row[x];
}

void Surface::PutPixel(uint8_t* row, int32_t x, uint32_t value) {
    if (bytes_ == 2)
        Store16(row + 2 * x, static_cast<uint16_t>(value));
    else
        row[x] = static_cast<uint8_t>(value);
}

DDResult Surface::Lock(DDSurfaceDesc* desc, uint32_t flags) {
    if (!desc) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    // This clears the whole description, so the pixel pointer and its flag have to be added after
    // it.
    GetSurfaceDesc(desc);
    desc->flags |= DDSD_LPSURFACE;
    desc->surface = pixels_.get();
    // Locks nest, and one writing lock marks the whole group until the last Unlock.
    if (!(flags & DDLOCK_READONLY)) read_only_lock_ = false;
    ++locks_;
    return DD_OK;
}

DDResult Surface::Unlock(const void* pointer) {
    if (locks_ == 0) return DDERR_NOTLOCKED;
    // Null or the address that Lock gave is accepted; a mismatch leaves the lock count as it was.
    if (pointer && pointer != pixels_.get()) return DDERR_INVALIDRECT;
    if (--locks_ == 0) {
        const bool wrote = !read_only_lock_;
        // The next group of locks counts as read-only until one of them asks to write.
        read_only_lock_ = true;
        // What the program draws straight onto the screen shows at once.
        if (wrote && screen_) screen_->Update();
    }
    return DD_OK;
}

DDResult Surface::GetSurfaceDesc(DDSurfaceDesc* desc) const {
    if (!desc) return DDERR_INVALIDPARAMS;
    *desc = DDSurfaceDesc{};
    desc->flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->width = static_cast<uint32_t>(width_);
    desc->height = static_cast<uint32_t>(height_);
    desc->pitch = pitch_;
    desc->pixel_format = format_;
    desc->caps = caps_;
    return DD_OK;
}

DDResult Surface::GetPixelFormat(DDPixelFormat* format) const {
    if (!format) return DDERR_INVALIDPARAMS;
    *format = format_;
    return DD_OK;
}

DDResult Surface::SetColorKey(uint32_t flags, const ColorKey* key) {
    if (flags != DDCKEY_SRCBLT) return DDERR_UNSUPPORTED;
    // A null key removes the colour key. key_ then keeps its old value, which GetColorKey and Blt
    // do not use while has_key_ is false.
    has_key_ = key != nullptr;
    if (key) key_ = *key;
    return DD_OK;
}

DDResult Surface::GetColorKey(uint32_t flags, ColorKey* key) const {
    if (flags != DDCKEY_SRCBLT || !key) return DDERR_INVALIDPARAMS;
    if (!has_key_) return DDERR_NOCOLORKEY;
    *key = key_;
    return DD_OK;
}

DDResult Surface::Restore() {
    // Clears the mark alone; the pixel buffer is neither replaced nor cleared.
    lost_ = false;
    return DD_OK;
}

// Checks place and size, then calls Blt with a destination as large as the source, so nothing is
// stretched. DDBLTFAST_WAIT is accepted and not passed on: the copy is finished when the call
// returns.
DDResult Surface::BltFast(int32_t x, int32_t y, Surface* source, const Rect* source_rect,
                          uint32_t flags) {
    if (!source) return DDERR_INVALIDPARAMS;
    if (flags & DDBLTFAST_DESTCOLORKEY) return DDERR_UNSUPPORTED;
    if (flags & ~(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT)) return DDERR_INVALIDPARAMS;
    const Rect src = source_rect ? *source_rect : Rect{0, 0, source->width_, source->height_};
    if (!ValidRect(src, source->width_, source->height_)) return DDERR_INVALIDRECT;
    const int64_t w = int64_t{src.right} - src.left;
    const int64_t h = int64_t{src.bottom} - src.top;
    // Nothing is clipped: a source 20 wide at x = 630 is refused on a surface 640 wide. The
    // narrowing casts below rely on this test.
    if (!Inside(x, y, w, h)) return DDERR_INVALIDRECT;
    const Rect dst{x, y, static_cast<int32_t>(x + w), static_cast<int32_t>(y + h)};
    return Blt(&dst, source, &src, (flags & DDBLTFAST_SRCCOLORKEY) ? DDBLT_KEYSRC : 0, nullptr);
}

// Fills a rectangle or copies one, stretched to fit, mirrored or with keyed pixels left out. Each
// check comes before the first write, so a failed call leaves the destination unchanged. A null
// rectangle means the whole surface.
DDResult Surface::Blt(const Rect* dest_rect, Surface* source, const Rect* source_rect,
                      uint32_t flags, const BltFx* fx) {
    if (lost_ || (source && source->lost_)) return DDERR_SURFACELOST;
    const Rect dst = dest_rect ? *dest_rect : Rect{0, 0, width_, height_};
    if (!ValidRect(dst, width_, height_)) return DDERR_INVALIDRECT;
    const int32_t dw = dst.right - dst.left;
    const int32_t dh = dst.bottom - dst.top;

    // Handled before the flag and source checks, so other flags given with it have no effect.
    // fill_color is a raw pixel value, which PutPixel cuts to the surface's 8 or 16 bits.
    if (flags & DDBLT_COLORFILL) {
        if (!fx) return DDERR_INVALIDPARAMS;
        for (int32_t j = 0; j < dh; ++j) {
            uint8_t* row = pixels_.get() + static_cast<size_t>(dst.top + j) * pitch_;
            for (int32_t i = 0; i < dw; ++i) PutPixel(row, dst.left + i, fx->fill_color);
        }
        return DD_OK;
    }

    if (!source) return DDERR_INVALIDPARAMS;
    if (flags & ~(DDBLT_DDFX | DDBLT_KEYSRC | DDBLT_WAIT)) return DDERR_INVALIDPARAMS;
    if (!SameFormat(*source)) return DDERR_INVALIDPIXELFORMAT;
    const Rect src = source_rect ? *source_rect : Rect{0, 0, source->width_, source->height_};
    if (!ValidRect(src, source->width_, source->height_)) return DDERR_INVALIDRECT;
    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    // The key is the source's own; one set on the destination plays no part.
    if (keyed && !source->has_key_) return DDERR_NOCOLORKEY;
    uint32_t ddfx = 0;
    if (flags & DDBLT_DDFX) {
        if (!fx) return DDERR_INVALIDPARAMS;
        ddfx = fx->ddfx;
    }
    const bool mirror_lr = (ddfx & DDBLTFX_MIRRORLEFTRIGHT) != 0;
    const bool mirror_ud = (ddfx & DDBLTFX_MIRRORUPDOWN) != 0;
    const int32_t sw = src.right - src.left;
    const int32_t sh = src.bottom - src.top;

    // A copy within one surface reads from a snapshot of the source rectangle, so that the
    // order of the writes cannot matter.
    const uint8_t* base = source->pixels_.get() + static_cast<size_t>(src.top) * source->pitch_ +
                          static_cast<size_t>(src.left) * bytes_;
    size_t base_pitch = static_cast<size_t>(source->pitch_);
    std::vector<uint8_t> snapshot;
    // The snapshot has no row padding: rows of ten 16-bit pixels lie 20 bytes apart, so base_pitch
    // has to change together with base.
    if (source == this && Overlap(src, dst)) {
        base_pitch = static_cast<size_t>(sw) * bytes_;
        snapshot.resize(base_pitch * static_cast<size_t>(sh));
        for (int32_t j = 0; j < sh; ++j)
            std::memcpy(snapshot.data() + j * base_pitch,
                        base + j * static_cast<size_t>(source->pitch_), base_pitch);
        base = snapshot.data();
    }

    // Mirroring up and down still allows whole rows to be copied, since it changes which row is
    // read and not the order within it.
    const bool plain = !keyed && !mirror_lr && sw == dw && sh == dh;
    for (int32_t j = 0; j < dh; ++j) {
        // Rounding down keeps sj below sh: 2 source rows stretched to 4 are read as 0, 0, 1, 1, or
        // mirrored as 1, 1, 0, 0, and 4 rows shrunk to 2 are read as 0 and 2. Columns work the
        // same way below.
        int32_t sj = static_cast<int32_t>(int64_t{j} * sh / dh);
        if (mirror_ud) sj = sh - 1 - sj;
        const uint8_t* srow = base + static_cast<size_t>(sj) * base_pitch;
        uint8_t* drow = pixels_.get() + static_cast<size_t>(dst.top + j) * pitch_;
        if (plain) {
            std::memmove(drow + static_cast<size_t>(dst.left) * bytes_, srow,
                         static_cast<size_t>(dw) * bytes_);
            continue;
        }
        for (int32_t i = 0; i < dw; ++i) {
            int32_t si = static_cast<int32_t>(int64_t{i} * sw / dw);
            if (mirror_lr) si = sw - 1 - si;
            const uint32_t p = source->PixelAt(srow, si);
            // The key is a range of raw pixel values with both ends included; a source pixel
            // within it leaves the destination's pixel standing.
            if (keyed && p >= source->key_.low && p <= source->key_.high) continue;
            PutPixel(drow, dst.left + i, p);
        }
    }
    return DD_OK;
}

// ---------------------------------------------------------------- the DirectDraw object

DirectDraw::DirectDraw() : format_(ChosenDisplayFormat()) {
    screen_ = std::make_shared<Screen>(format_);
}

DirectDraw::~DirectDraw() = default;

DDResult DirectDraw::Create(std::unique_ptr<DirectDraw>* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    out->reset(new (std::nothrow) DirectDraw());
    return *out ? DD_OK : DDERR_OUTOFMEMORY;
}

DDResult DirectDraw::SetCooperativeLevel(WindowHandle window, uint32_t flags) {
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool full = (flags & DDSCL_FULLSCREEN) != 0;
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    // Two combinations pass: exclusive with full screen, or normal alone. Exclusive without full
    // screen, normal together with exclusive, and none of them are refused.
    if (exclusive != full || normal == exclusive) return DDERR_INVALIDPARAMS;
    if (window != WindowHandle::kNone && !IsWindow(window)) return DDERR_INVALIDPARAMS;
    window_ = window;
    exclusive_ = exclusive;
    screen_->SetWindow(window);
    // An exclusive window keeps its mode here; SetDisplayMode changes it.
    if (!exclusive && window != WindowHandle::kNone) SetWindowMode(window, WindowMode::kResizable);
    return DD_OK;
}

DDResult DirectDraw::SetDisplayMode(int32_t width, int32_t height, int32_t bits) {
    if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
    if (width != kScreenWidth || height != kScreenHeight || bits != 16) return DDERR_INVALIDMODE;
    if (window_ != WindowHandle::kNone) SetWindowMode(window_, WindowMode::kFullScreenDesktop);
    return DD_OK;
}

DDResult DirectDraw::CreateSurface(const DDSurfaceDesc& desc, std::unique_ptr<Surface>* out) {
    if (!out) return DDERR_INVALIDPARAMS;
    // A surface still held in out is destroyed first. If it was the primary, its destructor
    // detaches it from the screen before has_primary is asked.
    out->reset();
    if (!(desc.flags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    int32_t width = 0;
    int32_t height = 0;
    DDPixelFormat format = format_;
    std::shared_ptr<Screen> screen;
    if (desc.caps & DDSCAPS_PRIMARYSURFACE) {
        // The primary takes its size and format from the screen, so a description that gives more
        // than its caps is refused.
        if (desc.flags != DDSD_CAPS) return DDERR_INVALIDPARAMS;
        if (screen_->has_primary()) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        width = kScreenWidth;
        height = kScreenHeight;
        screen = screen_;
    } else {
        if (!(desc.caps & DDSCAPS_OFFSCREENPLAIN)) return DDERR_INVALIDPARAMS;
        if ((desc.flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
            return DDERR_INVALIDPARAMS;
        if (desc.width < 1 || desc.height < 1 || desc.width > kMaxSurfaceSide ||
            desc.height > kMaxSurfaceSide)
            return DDERR_INVALIDPARAMS;
        width = static_cast<int32_t>(desc.width);
        height = static_cast<int32_t>(desc.height);
        if (desc.flags & DDSD_PIXELFORMAT) {
            const DDPixelFormat& f = desc.pixel_format;
            // An off-screen surface may be 8-bit indexed or have exactly the display's masks,
            // which is what lets Blt copy it to the primary as raw values. Without
            // DDSD_PIXELFORMAT it gets the display's format.
            if ((f.flags & DDPF_PALETTEINDEXED8) && f.rgb_bit_count == 8)
                format = Indexed8();
            else if (f.rgb_bit_count != 16 || f.red_mask != format_.red_mask ||
                     f.green_mask != format_.green_mask || f.blue_mask != format_.blue_mask)
                return DDERR_INVALIDPIXELFORMAT;
        }
    }
    std::unique_ptr<Surface> s(new (std::nothrow)
                                   Surface(width, height, format, desc.caps, screen));
    if (!s) return DDERR_OUTOFMEMORY;
    // The closing parentheses zero the buffer, so a new surface starts with pixel value 0
    // throughout.
    s->pixels_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(s->pitch_) * height]());
    if (!s->pixels_) return DDERR_OUTOFMEMORY;
    // Comes after the pixels are allocated, so the screen is not handed a surface without a
    // buffer.
    if (screen) screen->Attach(s.get());
    *out = std::move(s);
    return DD_OK;
}

DDResult DirectDraw::CreatePalette(uint32_t caps, const PaletteEntry* entries,
                                   std::unique_ptr<Palette>* out) {
    if (!out || !entries || !(caps & DDPCAPS_8BIT)) return DDERR_INVALIDPARAMS;
    out->reset(new (std::nothrow) Palette());
    if (!*out) return DDERR_OUTOFMEMORY;
    // entries must hold 256 colours; they are copied, so the caller's array may go afterwards.
    std::copy(entries, entries + 256, (*out)->entries_);
    return DD_OK;
}

DDResult DirectDraw::WaitForVerticalBlank(uint32_t flags) {
    if (flags != DDWAITVB_BLOCKBEGIN) return DDERR_UNSUPPORTED;
    // A window has no blank to wait for: the next tick of a 60 Hz refresh on the clock stands
    // in for it, so that a loop that waits for the blank runs at the screen's pace. Nothing
    // is shown headless, and nothing waits.
    if (!screen_->ShowsOnScreen()) return DD_OK;
    const uint32_t now = TickCount();
    // Counts the 60 Hz ticks passed and takes the next: at 100 ms that is tick 7, due at 116.67
    // ms, so next is 117 and the wait 17 ms. Rounding up keeps next later than now.
    const uint64_t frame = static_cast<uint64_t>(now) * 60 / 1000 + 1;
    const uint32_t next = static_cast<uint32_t>((frame * 1000 + 59) / 60);  // its first whole ms
    // The unsigned difference stays right when the millisecond count wraps to 0 between now and
    // next.
    Sleep(static_cast<int32_t>(next - now));
    return DD_OK;
}

void DirectDraw::UpdateScreen() { screen_->Update(); }

bool DirectDraw::ShowsOnScreen() const { return screen_->ShowsOnScreen(); }

// Takes the three masks alone and builds a 16-bit RGB format from them; null goes back to the
// choice by environment. Objects that already exist keep their format.
void SetDisplayMasksForTesting(const DDPixelFormat* format) {
    if (format)
        g_test_format = Rgb16(format->red_mask, format->green_mask, format->blue_mask);
    else
        g_test_format.reset();
}

// Needs room for count entries in out, which is filled from index 0 whatever start is. With start
// 240 and count 16, out[0] to out[5] are default entries and out[6] to out[15] get the ten high
// colours.
void GetSystemPaletteEntries(int start, int count, PaletteEntry* out) {
    // The twenty colours that the system keeps at both ends of an 8-bit palette.
    static constexpr uint8_t kLow[10][3] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    static constexpr uint8_t kHigh[10][3] = {
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < count; ++i) {
        const int n = start + i;
        PaletteEntry e;
        const uint8_t* c = nullptr;
        if (n >= 0 && n < 10) c = kLow[n];
        if (n >= 246 && n < 256) c = kHigh[n - 246];
        if (c) {
            e.red = c[0];
            e.green = c[1];
            e.blue = c[2];
        }
        out[i] = e;
    }
}

}  // namespace qorse::platform
