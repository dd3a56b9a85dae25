// What the App asks of the display beyond presenting: black back and render buffers, the back
// buffer copied to the screen as it is, the map view's scroll position, and text drawn
// straight onto the window.

#include <algorithm>
#include <array>
#include <string_view>

#include "graphics/display.h"
#include "graphics/font.h"
#include "platform/console_font.h"

namespace qorse {

namespace {

// The window's own text font stands in for the system font of the original's device
// context: the platform's fixed console glyphs, one cell each, cut into a Font so that the
// text goes through the same drawing as every other text.
class WindowFont {
public:
    WindowFont() : page_(kCells * platform::kCellWidth, platform::kCellHeight) {
        // Index 0 is the font's transparent background; 1 is the ink, black in every format.
        palette_.fill(0);
        page_.palette = palette_.data();
        std::array<char, kCells> letters{};
        for (int c = 0; c < kCells; ++c) {
            const auto code = static_cast<unsigned char>(platform::kFirstGlyph + c);
            letters[static_cast<size_t>(c)] = static_cast<char>(code);
            const std::span<const uint8_t> rows = platform::GlyphRows(code);
            for (size_t y = 0; y < rows.size() && y < static_cast<size_t>(platform::kCellHeight); ++y)
                for (int x = 0; x < platform::kGlyphWidth; ++x)
                    if (rows[y] & (0x10u >> x))
                        page_.Row(static_cast<int32_t>(y))[c * platform::kCellWidth + x] = 1;
        }
        font_.CollectLetters(0, 0, std::string_view(letters.data(), letters.size()));
        // A fixed pitch, as the console shows the same glyphs.
        for (int c = 0; c < 256; ++c) font_.SetCharacterWidth(c, platform::kGlyphWidth);
    }

    const Font& font() const { return font_; }

private:
    static constexpr int kCells = platform::kLastGlyph - platform::kFirstGlyph + 1;
    GraphicPage page_;
    std::array<uint16_t, 256> palette_{};
    Font font_{&page_, platform::kCellWidth, platform::kCellHeight, 1};
};

}  // namespace

void Display::FillBackBuffer(uint32_t colour) {
    GraphicPage* page = LockBackBuffer();
    if (!page) return;
    page->FillRect(0, 0, 640, 480, static_cast<int32_t>(colour));
    UnlockBackBuffer(page);
}

void Display::FillRenderBuffer(uint32_t colour) {
    GraphicPage* page = LockRenderBuffer();
    if (!page) return;
    page->FillRect(0, 0, 640 + 2 * terrain_view.margin_x, 384 + 2 * terrain_view.margin_y,
                   static_cast<int32_t>(colour));
    UnlockRenderBuffer(page);
}

void Display::CopyBackToScreen() {
    platform::Surface* primary = DDSURFACE[PRIMARY].get();
    platform::Surface* back = DDSURFACE[BACKBUFFER].get();
    if (!primary || !back) return;
    primary->BltFast(0, 0, back, nullptr, platform::DDBLTFAST_NOCOLORKEY);
    ShowScreen();
}

namespace {

// A fixed panel of the faith selection screen: a rectangle of its foreground and where it
// lands on the screen.
struct FaithPanel {
    int32_t x, y, width, height, to_x, to_y;
};
constexpr FaithPanel kFaithPanels[] = {
    {161, 28, 72, 129, 161, 28},   {375, 21, 111, 122, 375, 21}, {528, 74, 40, 79, 528, 74},
    {485, 153, 92, 168, 485, 153}, {339, 221, 147, 128, 339, 221}, {164, 214, 135, 143, 164, 214},
    {67, 195, 64, 111, 67, 195},   {52, 80, 75, 115, 52, 80},
};
constexpr FaithPanel kFaithExtraPanel = {283, 391, 62, 71, 516, 152};

// The panel's rectangle cut to the picture, which a script's file may make smaller.
void DrawFaithPanel(GraphicPage& back, GraphicPage& picture, const FaithPanel& p) {
    const int32_t width = std::min(p.width, picture.width - p.x);
    const int32_t height = std::min(p.height, picture.height - p.y);
    if (width <= 0 || height <= 0) return;
    back.DrawDoodadTransparent(Doodad(&picture, p.x, p.y, width, height), p.to_x, p.to_y, 0);
}

}  // namespace

void Display::CopyRenderToBack() {
    platform::Surface* back = DDSURFACE[BACKBUFFER].get();
    platform::Surface* render = DDSURFACE[RENDERBUFFER].get();
    if (!back || !render) return;
    // The screen's picture as big as its background, cut to both buffers.
    const FaithScreenPictures& f = faith_screen;
    const int32_t left = std::clamp(f.origin_x, 0, render->width());
    const int32_t top = std::clamp(f.origin_y, 0, render->height());
    const int32_t width = std::min({f.background.width, render->width() - left, back->width()});
    const int32_t height = std::min({f.background.height, render->height() - top, back->height()});
    if (width <= 0 || height <= 0) return;
    const platform::Rect source{left, top, left + width, top + height};
    back->BltFast(0, 0, render, &source, platform::DDBLTFAST_NOCOLORKEY);
}

void Display::DrawFaithScreenPanels(bool with_extra) {
    GraphicPage& picture = faith_screen.foreground;
    if (picture.width > 0) {
        if (GraphicPage* back = LockBackBuffer()) {
            for (const FaithPanel& p : kFaithPanels) DrawFaithPanel(*back, picture, p);
            if (with_extra) DrawFaithPanel(*back, picture, kFaithExtraPanel);
            UnlockBackBuffer(back);
        }
    }
    RedrawDialogs(true);
    Present();
}

void Display::GetMapViewOffset(int32_t* x, int32_t* y) {
    *x = terrain_view.scroll_x;
    *y = terrain_view.scroll_y;
}

void Display::SetMapViewOffset(int32_t x, int32_t y) {
    terrain_view.scroll_x = x;
    terrain_view.scroll_y = y;
    // The view's window and render offset follow, and the whole screen shows the map at its
    // new place at the next flush.
    terrain_view.ApplyScroll();
}

void Display::DrawWindowText(std::string_view text, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) {
    if (!DDSURFACE[PRIMARY] || right <= left || bottom <= top) return;
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    GraphicPage screen(this, DDSURFACE[PRIMARY].get());
    if (!screen.m_ptr) return;
    {
        GraphicPage box;
        if (box.SetSubPage(screen, left, top, right - 1, bottom - 1) && box.m_ptr) {
            const WindowFont window_font;
            const Font& font = window_font.font();
            // The text's own cells are laid on white first, as the device context's opaque
            // background was.
            const int64_t width = static_cast<int64_t>(text.size()) * (platform::kGlyphWidth + font.spacing);
            box.FillRect(0, 0, static_cast<int32_t>(std::min<int64_t>(width, box.width)), font.line_height,
                         RGBToPixel(255, 255, 255));
            font.DrawLine(box, text, 0, 0, static_cast<int32_t>(std::min<size_t>(text.size(), 4096)), false, -1);
        }
    }
    screen.Free();
}

}  // namespace qorse
