// The copies of the back buffer's dirty rectangles to the screen, once per tick, and the
// debugging display that shows rectangles on the screen.

#include <algorithm>

#include "app/app.h"
#include "graphics/display.h"
#include "platform/clock.h"

namespace qorse {

namespace {

// The screen list grows by its refusals at each flush that had some; this bounds it.
constexpr int64_t kMaxScreenListCapacity = 1 << 20;

}  // namespace

void Display::BlitDirtyRects(DirtyRectList& list) {
    if (!Visible()) return;
    if (SortDirtyRects) list.Sort();
    if (WaitForBlank && DDOBJECT) DDOBJECT->WaitForVerticalBlank(platform::DDWAITVB_BLOCKBEGIN);
    platform::Surface* primary = DDSURFACE[PRIMARY].get();
    platform::Surface* back = DDSURFACE[BACKBUFFER].get();
    // The program's own copy works on the two surfaces as pages; they are wrapped once for
    // the whole list, so that the screen is shown once and not after every rectangle.
    GraphicPage screen_page(this);
    GraphicPage back_page(this);
    bool wrapped = false;
    const int32_t n = list.count;
    for (int32_t i = 0; i < n && i < list.count; ++i) {
        const DirtyRect e = list.rects[i];
        if (DirtyRectTestFlags & kFlashEachBlit)
            FlashRect(e.left, e.top, e.right, e.bottom, 0xFFFF);
        if (!primary || !back) continue;
        if (UseDDrawBlt) {
            const platform::Rect src{e.left, e.top, e.right + 1, e.bottom + 1};
            if (primary->BltFast(e.left, e.top, back, &src, platform::DDBLTFAST_WAIT) ==
                platform::DDERR_SURFACELOST) {
                RestorePrimarySurface();
                primary->BltFast(e.left, e.top, back, &src, platform::DDBLTFAST_NOCOLORKEY);
            }
            continue;
        }
        if (!wrapped) {
            screen_page.Wrap(primary, nullptr);
            back_page.Wrap(back, nullptr);
            wrapped = true;
        }
        // A surface that cannot be locked skips the rectangle.
        if (!screen_page.m_ptr || !back_page.m_ptr) continue;
        const Doodad d(&back_page, e.left, e.top, e.right - e.left + 1, e.bottom - e.top + 1);
        screen_page.DrawDoodad(d, e.left, e.top);
    }
    screen_page.Free();
    back_page.Free();
    if (DirtyRectTestFlags & kFlashAfterFlush) FlashRect(0, 0, 639, 479, 0xAAAA);
    ShowScreen();
}

void Display::FlushDirtyRects() {
    if (!Visible()) return;
    DirtyRectList& screen = ScreenList();
    if (screen.overflow != 0) {
        // This tick changed more than the list holds: the whole screen is copied instead,
        // and the list grows by what it refused.
        const int64_t wanted = int64_t{screen.count} + screen.overflow;
        screen.Resize(static_cast<int32_t>(std::min(wanted, kMaxScreenListCapacity)));
        Present();
        return;
    }
    bool drawn = false;
    if (ConsoleVisible()) {
        ShowSystemCursor();
    } else if (overlays) {
        overlays->DrawOverlays();
        drawn = true;
    }
    for (const DirtyRect& e : ExtraList().Rects()) screen.Add(e.left, e.top, e.right, e.bottom);
    DirtyRectList* cursor = overlays ? overlays->DirtyList() : nullptr;
    if (cursor)
        for (const DirtyRect& e : cursor->Rects()) screen.Add(e.left, e.top, e.right, e.bottom);
    BlitDirtyRects(screen);
    screen.Empty();
    ExtraList().Empty();
    if (cursor) cursor->Empty();
    if (drawn) overlays->EraseOverlays();
}

void Display::FlashItem(GraphicPage& page, int mode, int32_t left, int32_t top, int32_t right,
                        int32_t bottom, uint32_t pattern) {
    switch (mode) {
        case 1:
            TerrainList().DrawOutlines(page, 0xFFFF);
            break;
        case 2:
            SecondList().DrawOutlines(page, 0xFFFF);
            break;
        case 3:
            SpriteCoverList().DrawOutlines(page, 0xFFFF);
            break;
        case 4:
            ScreenList().DrawOutlines(page, 0xFFFF);
            break;
        default:
            page.DrawDashedRect(left, top, right, bottom, pattern);
            break;
    }
}

void Display::FlashRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                        uint32_t pattern) {
    using namespace platform;
    if (right < left || bottom < top) return;
    platform::Surface* primary = DDSURFACE[PRIMARY].get();
    if (!primary) return;
    Message m;
    auto drop = [&m](uint32_t first, uint32_t last) {
        while (PeekMessage(&m, first, last, PM_REMOVE)) {}
    };
    drop(kMessageLeftDown, kMessageLeftUp);
    drop(kMessageKeyDown, kMessageLastKey);

    GraphicPage page(this, primary);
    page.Unlock();
    // Where the screen is not seen nobody can end the blinking: the item is shown once and
    // taken away again.
    const bool interactive = DDOBJECT && DDOBJECT->ShowsOnScreen();
    int mode = 0;
    int shown_mode = 0;
    int drawings = 0;
    bool ending = false;
    auto draw = [&] {
        if (!page.Wrap(primary, nullptr)) return;
        FlashItem(page, shown_mode, left, top, right, bottom, pattern);
        page.Unlock();
        ShowScreen();
        ++drawings;
    };
    while (!ending) {
        // A new mode shows at the next drawing that puts the item up, not one that takes it
        // away.
        if (drawings % 2 == 0) shown_mode = mode;
        draw();
        if (!interactive) break;
        if (PeekMessage(&m, kMessageLeftUp, kMessageLeftUp, PM_REMOVE)) {
            PeekMessage(&m, kMessageLeftDown, kMessageLeftDown, PM_REMOVE);
            ending = true;
        } else if (PeekMessage(&m, kMessageKeyUp, kMessageKeyUp, PM_NOREMOVE)) {
            const uintptr_t key = m.wparam;
            drop(kMessageKeyDown, kMessageLastKey);
            if (key == VK_ESCAPE) {
                DirtyRectTestFlags = 0;
                ending = true;
            } else if (key >= '0' && key <= '4') {
                mode = static_cast<int>(key - '0');
            } else {
                ending = true;
            }
        }
        if (!ending) platform::Sleep(100);
    }
    if (drawings % 2 == 1) draw();
    page.Free();
}

}  // namespace qorse
