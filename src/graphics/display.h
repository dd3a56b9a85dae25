#pragma once
// The display layer: the DirectDraw object and the surfaces everything is composed on, the
// pixel layout and its conversions, the back buffer and render buffer lent out as locked
// pages, the screen's dirty-rectangle lists and the copies of the back buffer to the screen.
//
// Nothing is drawn on the primary surface (the screen) directly: pictures, widgets, sprites
// and the terrain are composed on the back buffer, 640 x 480 x 16 in memory, which reaches
// the screen whole (Present) or rectangle by rectangle (FlushDirtyRects). The terrain view
// renders into the larger render buffer and copies its visible window into the back buffer.
//
// The program builds one Display, hands it to the App as its display service and attaches
// the App to it; tests may build several. It reads that App's window
// state (WindowMinimized, WindowActive, QuitFlag) and the script console's visibility; a
// display with no App is always visible. Main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "app/services.h"
#include "graphics/dirty_rects.h"
#include "graphics/effect_palette.h"
#include "graphics/graphic_page.h"
#include "graphics/graphic_pool.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_screen.h"
#include "graphics/palette_table.h"
#include "graphics/pixel_format.h"
#include "graphics/terrain_view.h"
#include "platform/surface.h"

namespace qorse {

class App;

// Indices of Display::DDSURFACE.
inline constexpr int PRIMARY = 0;
inline constexpr int BACKBUFFER = 1;
inline constexpr int RENDERBUFFER = 2;
inline constexpr int DECODEBUFFER = 3;
inline constexpr int kMovieSurface = 4;
inline constexpr int kSurfaceCount = 5;

// Indices of Display::DirtyRects.
enum DirtyListIndex : int {
    kScreenList = 0,       // areas of the back buffer to copy to the screen at the next flush
    kExtraList = 1,        // redrawn dialogs; added to the screen list by the flush
    kSpriteCoverList = 2,  // opaque dialog areas over the map view
    kTerrainList = 3,      // areas of the map view to redraw at the next refresh
    kSecondList = 4,       // the second list of invalidation, and the sprite clip list
    kScratchList = 5,      // a temporary copy, without storage until first copied into
    kDirtyListCount = 6,
};

// DirtyRectTestFlags bits that the display itself reads.
inline constexpr int32_t kFlashEachBlit = 0x08;
inline constexpr int32_t kFlashAfterFlush = 0x20;

// 1 when a DirectDraw result is success. No message is shown or logged for a failure: the
// callers decide.
inline int CheckDXResult(platform::DDResult result) { return result == platform::DD_OK ? 1 : 0; }

// What the interface draws over the back buffer while it goes to the screen: the software
// cursor, the tooltip, the chat and message lines and the drag box.
class ScreenOverlays {
public:
    virtual ~ScreenOverlays() = default;
    // Saves what lies under the overlays and draws them into the back buffer.
    virtual void DrawOverlays() = 0;
    // Puts the saved areas back.
    virtual void EraseOverlays() = 0;
    // The screen rectangles the overlays touched; the flush copies and empties them.
    virtual DirtyRectList* DirtyList() = 0;
};

// The interface's dialogs, drawn over the screen by each tick (full = false: only where the
// screen changed) and by a full redraw.
class DialogLayer {
public:
    virtual ~DialogLayer() = default;
    virtual int RedrawDialogs(bool full) = 0;
};

class Display : public DisplayService {
public:
    Display();
    ~Display() override;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // ---- the display service of the App ----
    // Sets up the dirty lists, then InitDirectDraw in exclusive mode or in a window.
    bool Init(platform::WindowHandle window, bool exclusive) override;
    // Copies the whole back buffer to the screen and empties the screen list.
    void Present() override;
    // The per-tick copy of the dirty rectangles to the screen.
    void FlushDirtyRects() override;
    // Frees every graphic-pool object (the App's shutdown), then the display itself.
    void Release() override {
        graphic_pool.FreeAll();
        ReleaseDirectDraw();
    }
    // The black buffers, the map view's offset and the window text (display_services.cpp).
    void FillBackBuffer(uint32_t colour) override;
    void FillRenderBuffer(uint32_t colour) override;
    void CopyBackToScreen() override;
    // The faith selection screen's redraw and panels (display_services.cpp).
    void CopyRenderToBack() override;
    void DrawFaithScreenPanels(bool with_extra) override;
    void GetMapViewOffset(int32_t* x, int32_t* y) override;
    void SetMapViewOffset(int32_t x, int32_t y) override;
    // The map view (display_map_view.cpp): rendered into the render buffer while its map
    // has cells and the view a grid; the map's sprites drawn over it.
    int RenderMapView(bool keep) override;
    bool HasMap() override { return terrain_view.map() != nullptr; }
    void DrawSprites(bool full) override;
    void InvalidateMapSprites() override;
    void RefreshMapView() override { terrain_view.Refresh(&TerrainList()); }
    void AutoScrollMapView() override { terrain_view.AutoScroll(); }
    void SetScrollRequest(int32_t direction) override { terrain_view.view_state = direction; }
    bool MapViewScrolling() override { return terrain_view.scrolling != 0; }
    void DrawWindowText(std::string_view text, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) override;
    void RedrawDialogs(bool full) override {
        if (dialogs) dialogs->RedrawDialogs(full);
    }

    // The App served (null: none); its loader also reads the files of the display's pictures
    // and kels.
    void AttachApp(App* app) { app_ = app; }
    App* app() const { return app_; }
    // The holder of this display's loaded kel files, from its start on; null before.
    KelEngine* kel_engine() const { return kel_engine_.get(); }

    // ---- the display layer ----
    int InitDirectDraw();
    void ReleaseDirectDraw();
    void DetectPixelFormat(int index);
    // (Re)creates DDSURFACE[index] in system memory with 8 or 16 bits; any other bit count
    // only releases the old surface.
    int CreateOffscreenSurface(int index, int32_t width, int32_t height, int32_t bits);
    void PixelToRGB(int32_t* red, int32_t* green, int32_t* blue, int32_t pixel) const override {
        pixel_format.PixelToRGB(red, green, blue, pixel);
    }
    int32_t RGBToPixel(int32_t red, int32_t green, int32_t blue) const override {
        return pixel_format.RGBToPixel(red, green, blue);
    }
    void RestorePrimarySurface();
    // The same page every time. Locks nest: only the outermost unlock clears the page.
    GraphicPage* LockBackBuffer();
    void UnlockBackBuffer(GraphicPage* page);
    GraphicPage* LockRenderBuffer();
    int UnlockRenderBuffer(GraphicPage* page);
    // Builds DDPAL[PRIMARY] from the system's static colours and the page's palette.
    int CreatePrimaryPalette(const GraphicPage& page);
    // Shows what was copied onto the primary surface since it was last shown.
    void ShowScreen();

    // ---- dirty rectangles ----
    // The capacities and clip rectangles of the start-up (the scratch list keeps none).
    void SetUpDirtyLists();
    void BlitDirtyRects(DirtyRectList& list);
    // Debugging: shows a rectangle (or a list, by the digit keys 1 to 4) inverted on the
    // screen, blinking, until a click or a key.
    void FlashRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t pattern);
    DirtyRectList& ScreenList() { return DirtyRects[kScreenList]; }
    DirtyRectList& ExtraList() { return DirtyRects[kExtraList]; }
    DirtyRectList& SpriteCoverList() { return DirtyRects[kSpriteCoverList]; }
    DirtyRectList& TerrainList() { return DirtyRects[kTerrainList]; }
    DirtyRectList& SecondList() { return DirtyRects[kSecondList]; }
    DirtyRectList& ScratchList() { return DirtyRects[kScratchList]; }

    // The screen as a BMP file; 0 when there is no screen or the file cannot be written.
    int CaptureScreen(const char* file_name);

    std::unique_ptr<platform::DirectDraw> DDOBJECT;
    std::array<std::unique_ptr<platform::Surface>, kSurfaceCount> DDSURFACE;
    std::array<std::unique_ptr<platform::Palette>, kSurfaceCount> DDPAL;
    std::array<platform::DDSurfaceDesc, kSurfaceCount> SURFDESC{};
    PixelFormat pixel_format;
    platform::WindowHandle hWndMain = platform::WindowHandle::kNone;
    int32_t ExclusiveMode = 1;
    int32_t WaitForBlank = 0;
    int32_t UseDDrawBlt = 1;
    int32_t SortDirtyRects = 0;
    int32_t DirtyRectTestFlags = 0;
    // Bit 0x01: the map outlines the sprite cover list after drawing the sprites.
    int32_t SpriteDirtyTestFlags = 0;
    std::array<DirtyRectList, kDirtyListCount> DirtyRects;
    // The render page of the display layer.
    GraphicPage RenderPage;
    // The faith selection screen's pictures, loaded as the screen opens: the background of its
    // landscape, drawn into the render buffer at the origin and copied from there by a redraw,
    // and the foreground whose fixed panels are drawn over each of the screen's ticks.
    struct FaithScreenPictures {
        GraphicPage background;
        GraphicPage foreground;
        int32_t origin_x = 0;
        int32_t origin_y = 0;
    };
    FaithScreenPictures faith_screen;
    // The App palette table's first palette, once the table has one: what an 8-bit page of
    // this display without a palette is drawn with.
    uint16_t* AppPalette0 = nullptr;
private:
    // Made at the start; destroyed after the pool, whose kels let go of their files first.
    std::unique_ptr<KelEngine> kel_engine_;

public:
    // What scripts draw with, by handle; and the palettes that 8-bit pictures and kels share.
    GraphicPool graphic_pool;
    PaletteTable palettes{pixel_format};
    // The colour ramps that scripts read for the effect palettes (`addreferencepalette`).
    ReferencePalettes reference_palettes{pixel_format};
    // The interface's overlays and dialogs; none until the interface attaches them.
    ScreenOverlays* overlays = nullptr;
    DialogLayer* dialogs = nullptr;
    // Where kel players and animators draw on this display's back buffer.
    KelScreen kel_screen;
    // The App's map view, drawn into this display's render buffer.
    TerrainView terrain_view{this};

private:
    bool Visible() const;
    bool ConsoleVisible() const;
    void ShowSystemCursor();
    GraphicPage* LockPage(int index, GraphicPage* page, int* depth);
    void FlashItem(GraphicPage& page, int mode, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, uint32_t pattern);

    App* app_ = nullptr;
    GraphicPage back_page_;
    GraphicPage render_lock_page_;
    int back_locks_ = 0;
    int render_locks_ = 0;
};


}  // namespace qorse
