/*
 * Brings up the DirectDraw screen and its memory buffers, lends the buffers out as locked pages
 * and copies the back buffer whole to the screen. Init sizes the dirty lists and then opens the
 * object, the primary surface, the pixel layout and the two buffers. Drawing code takes a page
 * from LockBackBuffer or LockRenderBuffer and answers each successful lock with its unlock;
 * Present then shows the result. The lent pages point into surface memory, so a surface that is
 * released or re-created is first struck from the pages that refer to it.
 */
#include "graphics/display.h"

#include "app/app.h"
#include "graphics/bmp_writer.h"
#include "graphics/effect_palette.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_player.h"
#include "script/script_window.h"

namespace qorse {

namespace {

// What an empty SURFDESC entry holds: all zero but its size.
void ResetDesc(platform::DDSurfaceDesc* desc) { *desc = platform::DDSurfaceDesc{}; }

// A lock page that points into a surface about to go must forget it, or its destructor
// would unlock a surface that no longer exists.
void ForgetLock(GraphicPage* page, const platform::Surface* surface, int* depth) {
    // An idle page has a null m_surf, which would equal the null of an empty slot; testing the
    // surface first keeps the two from matching.
    if (!surface || page->m_surf != surface) return;
    page->m_ptr = nullptr;
    page->m_surf = nullptr;
    page->flags = 0;
    *depth = 0;
}

}  // namespace

// Picks one of a few fixed layouts by looking for mask bits outside the narrower field, blue
// first, then green, then red. Each loss is 8 minus the channel's width: 3 for five bits, 2 for
// six. Masks that are all zero end in the layout with five bits per channel.
PixelFormat PixelFormat::FromMasks(uint32_t red, uint32_t green, uint32_t blue) {
    PixelFormat f;
    // A blue mask of 0x003F leaves 0x0020 here, so blue has six bits and green moves up to shift
    // 6. With 0x001F nothing is left and green decides: 0x07E0 leaves 0x0400 and selects six green
    // bits, 0x03E0 leaves nothing.
    if (blue & ~0x1Fu) {
        f.redShift = 11, f.greenShift = 6, f.blueShift = 0;
        f.redLoss = 3, f.greenLoss = 3, f.blueLoss = 2;
        f.redMask = 0xF800, f.greenMask = 0x07C0, f.blueMask = 0x003F;
    } else if (green & ~0x03E0u) {
        f.redShift = 11, f.greenShift = 5, f.blueShift = 0;
        f.redLoss = 3, f.greenLoss = 2, f.blueLoss = 3;
        f.redMask = 0xF800, f.greenMask = 0x07E0, f.blueMask = 0x001F;
    } else {
        f.redShift = 10, f.greenShift = 5, f.blueShift = 0;
        f.greenLoss = 3, f.blueLoss = 3;
        f.greenMask = 0x03E0, f.blueMask = 0x001F;
        // A red mask of 0xFC00 leaves 0x8000, so red takes the top bit as a sixth one; 0x7C00
        // leaves nothing.
        if (red & ~0x7C00u) {
            f.redLoss = 2;
            f.redMask = 0xFC00;
        } else {
            f.redLoss = 3;
            f.redMask = 0x7C00;
        }
    }
    return f;
}

Display::Display() {
    // The pages lent out draw in this display's layout and restore its screen.
    back_page_.display = this;
    render_lock_page_.display = this;
    RenderPage.display = this;
    for (platform::DDSurfaceDesc& d : SURFDESC) ResetDesc(&d);
    // Remaps of the pool recolour toward the reference palettes that the start script adds.
    graphic_pool.display = this;
    // The callback holds this display's address, so the display has to stay where it was built
    // while the pool can call it.
    graphic_pool.reference_palette = [this](int32_t number) { return reference_palettes.Get(number); };
}

// The order matters: the kel screen lets go of the display first, the pool's kels release their
// files before the engine that holds them goes, and the surfaces go last.
Display::~Display() {
    kel_screen.AttachDisplay(nullptr);
    graphic_pool.FreeAll();
    kel_engine_.reset();
    ReleaseDirectDraw();
}

bool Display::Init(platform::WindowHandle window, bool exclusive) {
    hWndMain = window;
    ExclusiveMode = exclusive ? 1 : 0;
    SetUpDirtyLists();
    // On failure the kel screen stays unattached and no engine is made, but the dirty lists are
    // already usable. A repeated Init keeps an existing engine.
    const bool up = InitDirectDraw() != 0;
    if (up) {
        kel_screen.AttachDisplay(this);
        if (!kel_engine_) kel_engine_ = std::make_unique<KelEngine>();
    }
    return up;
}

void Display::SetUpDirtyLists() {
    // Clip edges are inclusive: 639 and 479 cover 640 x 480 pixels, and 383 ends the lists of the
    // map view at its 384 rows.
    ScreenList().SetUp(1000, 0, 0, 639, 479);
    ExtraList().SetUp(50, 0, 0, 639, 479);
    SpriteCoverList().SetUp(50, 0, 0, 639, 383);
    TerrainList().SetUp(1000, 0, 0, 639, 383);
    SecondList().SetUp(1000, 0, 0, 639, 383);
}

int Display::InitDirectDraw() {
    // Starting again is allowed, since whatever an earlier call opened goes first. A failure
    // further down leaves the new object in place until the next release.
    ReleaseDirectDraw();
    if (!CheckDXResult(platform::DirectDraw::Create(&DDOBJECT))) return 0;
    if (ExclusiveMode) {
        if (!CheckDXResult(DDOBJECT->SetCooperativeLevel(
                hWndMain, platform::DDSCL_EXCLUSIVE | platform::DDSCL_FULLSCREEN)))
            return 0;
        if (!CheckDXResult(DDOBJECT->SetDisplayMode(640, 480, 16))) return 0;
    } else if (!CheckDXResult(DDOBJECT->SetCooperativeLevel(hWndMain, platform::DDSCL_NORMAL))) {
        return 0;
    }
    platform::DDSurfaceDesc desc;
    desc.flags = platform::DDSD_CAPS;
    desc.caps = platform::DDSCAPS_PRIMARYSURFACE;
    if (!CheckDXResult(DDOBJECT->CreateSurface(desc, &DDSURFACE[PRIMARY]))) return 0;
    ResetDesc(&SURFDESC[PRIMARY]);
    DetectPixelFormat(PRIMARY);
    // Drawing code copes with a missing back or render buffer: the start goes on without.
    CreateOffscreenSurface(BACKBUFFER, 640, 480, 16);
    // The margins count on both sides, hence twice: a margin_x of 32 would give a width of 704.
    CreateOffscreenSurface(RENDERBUFFER, 640 + 2 * terrain_view.margin_x, 384 + 2 * terrain_view.margin_y, 16);
    return 1;
}

void Display::ReleaseDirectDraw() {
    if (!DDOBJECT) return;
    // All pages are cleared before any surface is destroyed, while the stored surface pointers can
    // still be compared with live ones.
    for (int i = kSurfaceCount - 1; i >= 0; --i) {
        const platform::Surface* s = DDSURFACE[static_cast<size_t>(i)].get();
        ForgetLock(&back_page_, s, &back_locks_);
        ForgetLock(&render_lock_page_, s, &render_locks_);
        // RenderPage has no lock count of its own, so the count that ForgetLock resets is a
        // throwaway.
        int unused = 0;
        ForgetLock(&RenderPage, s, &unused);
    }
    for (int i = kSurfaceCount - 1; i >= 1; --i) {
        DDSURFACE[static_cast<size_t>(i)].reset();
        DDPAL[static_cast<size_t>(i)].reset();
    }
    // The primary surface and its palette go with the DirectDraw object.
    DDSURFACE[PRIMARY].reset();
    DDPAL[PRIMARY].reset();
    DDOBJECT.reset();
}

void Display::DetectPixelFormat(int index) {
    if (index < 0 || index >= kSurfaceCount || !DDSURFACE[static_cast<size_t>(index)]) return;
    platform::DDSurfaceDesc desc;
    // If the description cannot be read, the previous pixel layout stays in force.
    if (!CheckDXResult(DDSURFACE[static_cast<size_t>(index)]->GetSurfaceDesc(&desc))) return;
    const platform::DDPixelFormat& f = desc.pixel_format;
    pixel_format = PixelFormat::FromMasks(f.red_mask, f.green_mask, f.blue_mask);
}

// The old surface goes before the new one is attempted, so a bad size or a failed creation leaves
// the slot empty. Pages locked on the old surface lose their pointers, and callers must lock
// again.
int Display::CreateOffscreenSurface(int index, int32_t width, int32_t height, int32_t bits) {
    if (index < 0 || index >= kSurfaceCount || !DDOBJECT) return 0;
    std::unique_ptr<platform::Surface>& slot = DDSURFACE[static_cast<size_t>(index)];
    if (slot) {
        ForgetLock(&back_page_, slot.get(), &back_locks_);
        ForgetLock(&render_lock_page_, slot.get(), &render_locks_);
        int unused = 0;
        ForgetLock(&RenderPage, slot.get(), &unused);
        slot.reset();
    }
    if (bits == 8 || bits == 16) {
        platform::DDSurfaceDesc desc;
        desc.flags = platform::DDSD_CAPS | platform::DDSD_HEIGHT | platform::DDSD_WIDTH;
        desc.caps = platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_SYSTEMMEMORY;
        desc.width = static_cast<uint32_t>(width);
        desc.height = static_cast<uint32_t>(height);
        if (width <= 0 || height <= 0) return 0;
        if (bits == 8) {
            desc.flags |= platform::DDSD_PIXELFORMAT;
            desc.pixel_format.flags = platform::DDPF_PALETTEINDEXED8 | platform::DDPF_RGB;
            desc.pixel_format.rgb_bit_count = 8;
        }
        if (!CheckDXResult(DDOBJECT->CreateSurface(desc, &slot))) return 0;
    }
    ResetDesc(&SURFDESC[static_cast<size_t>(index)]);
    return 1;
}

void Display::RestorePrimarySurface() {
    if (DDSURFACE[PRIMARY]) DDSURFACE[PRIMARY]->Restore();
}

// The page and the count change after the lock has succeeded, so a failed nested lock leaves the
// outer one intact. The index is not checked here; callers must pass a valid one.
GraphicPage* Display::LockPage(int index, GraphicPage* page, int* depth) {
    platform::Surface* s = DDSURFACE[static_cast<size_t>(index)].get();
    if (!s) return nullptr;
    platform::DDSurfaceDesc& desc = SURFDESC[static_cast<size_t>(index)];
    if (!CheckDXResult(s->Lock(&desc, platform::DDLOCK_WAIT))) return nullptr;
    page->m_ptr = desc.surface;
    page->width = static_cast<int32_t>(desc.width);
    page->height = static_cast<int32_t>(desc.height);
    // Rows are pitch apart, which may be more than the width needs, so the value comes from the
    // lock's description.
    page->pitch = desc.pitch;
    page->palette = nullptr;
    page->m_surf = s;
    page->flags = kPage16 | kPageLocked;
    ++*depth;
    return page;
}

GraphicPage* Display::LockBackBuffer() { return LockPage(BACKBUFFER, &back_page_, &back_locks_); }

void Display::UnlockBackBuffer(GraphicPage* page) {
    // A page whose surface was re-created meanwhile finds the count at 0 and is ignored here.
    if (!page || back_locks_ == 0 || !DDSURFACE[BACKBUFFER]) return;
    DDSURFACE[BACKBUFFER]->Unlock(page->m_ptr);
    // A caller further out still draws through the page.
    if (--back_locks_ > 0) return;
    page->m_ptr = nullptr;
    page->m_surf = nullptr;
    page->flags = 0;
}

GraphicPage* Display::LockRenderBuffer() {
    return LockPage(RENDERBUFFER, &render_lock_page_, &render_locks_);
}

int Display::UnlockRenderBuffer(GraphicPage* page) {
    if (!page || render_locks_ == 0 || !DDSURFACE[RENDERBUFFER]) return 0;
    const int result = CheckDXResult(DDSURFACE[RENDERBUFFER]->Unlock(page->m_ptr));
    // The count falls even when the surface reports a failed unlock; the result passes that
    // failure on.
    if (--render_locks_ == 0) page->m_ptr = nullptr;
    return result;
}

int Display::CreatePrimaryPalette(const GraphicPage& page) {
    if (!DDOBJECT || !page.palette) return 0;
    platform::PaletteEntry entries[256];
    platform::GetSystemPaletteEntries(0, 10, entries);
    platform::GetSystemPaletteEntries(246, 10, entries + 246);
    // Entries 0 to 9 and 246 to 255 keep the system's colours; the 236 between them are converted
    // from the page's 16-bit palette values.
    for (int i = 10; i < 246; ++i) {
        int32_t r, g, b;
        PixelToRGB(&r, &g, &b, page.palette[i]);
        entries[i].red = static_cast<uint8_t>(r);
        entries[i].green = static_cast<uint8_t>(g);
        entries[i].blue = static_cast<uint8_t>(b);
    }
    for (platform::PaletteEntry& e : entries) e.flags = 0x40;
    DDPAL[PRIMARY].reset();
    return CheckDXResult(DDOBJECT->CreatePalette(platform::DDPCAPS_8BIT, entries, &DDPAL[PRIMARY]));
}

void Display::ShowScreen() {
    if (DDOBJECT) DDOBJECT->UpdateScreen();
}

bool Display::Visible() const { return !app_ || app_->WindowActive; }

bool Display::ConsoleVisible() const {
    return app_ && app_->script_window && app_->script_window->IsVisible();
}

void Display::ShowSystemCursor() {
    if (app_ && app_->services.ui) app_->services.ui->ShowWindowsCursor();
}

void Display::Present() {
    // Returning this early leaves the screen list as it was, so the pending areas are still there
    // for a later copy.
    if (app_ && (app_->WindowMinimized || !app_->WindowActive)) return;
    if ((app_ && app_->QuitFlag) || !DDSURFACE[PRIMARY]) return;
    bool drawn = false;
    if (ConsoleVisible()) {
        ShowSystemCursor();
    } else if (overlays) {
        overlays->DrawOverlays();
        drawn = true;
    }
    // DDOBJECT needs no test of its own, because ReleaseDirectDraw drops it together with the
    // primary surface checked above.
    if (WaitForBlank) DDOBJECT->WaitForVerticalBlank(platform::DDWAITVB_BLOCKBEGIN);
    platform::Surface* primary = DDSURFACE[PRIMARY].get();
    platform::Surface* back = DDSURFACE[BACKBUFFER].get();
    if (back && primary->BltFast(0, 0, back, nullptr, platform::DDBLTFAST_NOCOLORKEY) ==
                    platform::DDERR_SURFACELOST) {
        // Restoring returns the surface's memory but not its picture, so the full copy is
        // repeated, once, and its second result is not examined.
        RestorePrimarySurface();
        primary->BltFast(0, 0, back, nullptr, platform::DDBLTFAST_NOCOLORKEY);
    }
    // The overlays were drawn into the back buffer itself; putting the saved areas back after the
    // copy keeps them out of the next picture.
    if (drawn) overlays->EraseOverlays();
    ScreenList().Empty();
    ShowScreen();
}

int Display::CaptureScreen(const char* file_name) {
    if (!DDSURFACE[PRIMARY]) return 0;
    GraphicPage page(this, DDSURFACE[PRIMARY].get());
    // Without screen memory to read, the writer is not called.
    if (!page.m_ptr) return 0;
    const int result = WriteBMP(page, file_name);
    page.Free();
    return result;
}

}  // namespace qorse
