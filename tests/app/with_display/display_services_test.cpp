// What the App's services ask of the graphics display and the movie player, headless: the
// turn timer's window text drawn pixel for pixel in the window's font, the black buffers, the
// back buffer copied to the screen, the map view's scroll, and the movie end procedure.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/app.h"
#include "audio/movie_player.h"
#include "graphics/display.h"
#include "platform/console_font.h"

namespace qorse {
namespace {

// Draws through a Display set up without a window and reads single pixels back from the surface's
// memory. Tests first fill surfaces with a value that the drawing does not use, so a pixel shows
// whether it was drawn, cleared or left alone. Pixels are 16 bits wide and rows are pitch bytes
// apart, so the offset is y * pitch + 2 * x and does not come from the width. The movie test needs
// no display and follows a value through the script interpreter's stack instead.
uint16_t PixelAt(platform::Surface& s, int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, s.pixels() + static_cast<ptrdiff_t>(y) * s.pitch() + 2 * x, 2);
    return v;
}

void Fill(platform::Surface* s, uint16_t value) {
    GraphicPage page(s);
    page.FillRect(0, 0, page.width, page.height, value);
}

class DisplayServicesTest : public ::testing::Test {
protected:
    // A failed assertion in SetUp skips the test body, which matters because the tests use the
    // surfaces without checking them for null.
    void SetUp() override { ASSERT_TRUE(display.Init(platform::WindowHandle::kNone, false)); }
    platform::Surface& screen() { return *display.DDSURFACE[PRIMARY]; }

    Display display;
};

// Differs from both ink and paper, so an untouched pixel cannot pass for a drawn one.
constexpr uint16_t kGrey = 0x1234;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kInk = 0x0000;

TEST_F(DisplayServicesTest, WindowTextIsBlackOnWhiteInTheWindowFontAtItsPlace) {
    Fill(display.DDSURFACE[PRIMARY].get(), kGrey);
    const std::string text = "Time left = 7 Seconds ";
    display.DrawWindowText(text, 50, 30, 300, 80);
    // Every cell of the text: the glyph's ink black, the rest of its cell white.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto rows = platform::GlyphRows(static_cast<unsigned char>(text[i]));
        for (int32_t y = 0; y < platform::kCellHeight; ++y)
            for (int32_t x = 0; x < platform::kCellWidth; ++x) {
                // The leftmost column is bit 0x10 and x = 4 is bit 0x01. Columns past the glyph
                // and rows it does not have count as paper, and the bounds are tested first so
                // that rows is not read past its end.
                const bool ink = x < platform::kGlyphWidth && static_cast<size_t>(y) < rows.size() &&
                                 (rows[static_cast<size_t>(y)] & (0x10u >> x));
                const int32_t sx = 50 + static_cast<int32_t>(i) * platform::kCellWidth + x;
                ASSERT_EQ(PixelAt(screen(), sx, 30 + y), ink ? kInk : kWhite)
                    << "'" << text[i] << "' at " << x << "," << y;
            }
    }
    // Nothing outside the text's cells.
    const int32_t end = 50 + static_cast<int32_t>(text.size()) * platform::kCellWidth;
    // One point just left of, above, below and right of the text, and one in the far corner of the
    // rectangle: the white covers the text's cells, not the whole rectangle.
    for (auto [x, y] : {std::pair{49, 30}, {50, 29}, {50, 40}, {end, 30}, {299, 79}})
        EXPECT_EQ(PixelAt(screen(), x, y), kGrey) << x << "," << y;
}

TEST_F(DisplayServicesTest, WindowTextIsClippedToItsRectangleAndTheScreen) {
    Fill(display.DDSURFACE[PRIMARY].get(), kGrey);
    // Right and bottom are exclusive: column 39 is drawn, while column 40 and row 14 are not.
    display.DrawWindowText(std::string(200, 'W'), 10, 10, 40, 14);
    EXPECT_EQ(PixelAt(screen(), 39, 10), kWhite);
    EXPECT_EQ(PixelAt(screen(), 40, 10), kGrey);
    EXPECT_EQ(PixelAt(screen(), 10, 14), kGrey);
    display.DrawWindowText(std::string(300, 'W'), 630, 475, 900, 900);  // off the screen's edge
    EXPECT_EQ(PixelAt(screen(), 635, 479), kWhite);  // the gap after the first cell's glyph
    display.DrawWindowText("x", 100, 100, 100, 120);  // an empty rectangle
    EXPECT_EQ(PixelAt(screen(), 100, 100), kGrey);
}

TEST_F(DisplayServicesTest, BlackBuffersTheScreenCopyAndTheScroll) {
    Fill(display.DDSURFACE[BACKBUFFER].get(), kGrey);
    Fill(display.DDSURFACE[RENDERBUFFER].get(), kGrey);
    Fill(display.DDSURFACE[PRIMARY].get(), kGrey);
    // All three surfaces start grey, so each step shows which one it changes: first the render
    // buffer alone, then the back buffer, and the screen only at the copy.
    display.FillRenderBuffer(0);
    platform::Surface& render = *display.DDSURFACE[RENDERBUFFER];
    EXPECT_EQ(PixelAt(render, 0, 0), 0);
    EXPECT_EQ(PixelAt(render, render.width() - 1, render.height() - 1), 0);
    EXPECT_EQ(PixelAt(screen(), 0, 0), kGrey);
    display.FillBackBuffer(0);
    EXPECT_EQ(PixelAt(screen(), 0, 0), kGrey) << "not before the copy";
    display.CopyBackToScreen();
    EXPECT_EQ(PixelAt(screen(), 639, 479), 0);

    // Emptied so that the one entry counted below comes from the scroll.
    display.ExtraList().Empty();
    display.SetMapViewOffset(-30, 12);
    int32_t x, y;
    display.GetMapViewOffset(&x, &y);
    EXPECT_EQ(x, -30);
    EXPECT_EQ(y, 12);
    ASSERT_EQ(display.ExtraList().count, 1);
    // The whole 640 by 480 screen is marked; the corners here are inclusive, unlike the rectangle
    // of DrawWindowText.
    EXPECT_EQ(display.ExtraList().rects[0], (DirtyRect{0, 0, 639, 479}));
}

TEST(MoviePlayerTest, ClosingAMovieRunsTheEndProcedureWithItsArgument) {
    App app;
    app.AdoptInterpreter(std::make_unique<Interpreter>(std::span<const OperatorEntry>{}, std::span<const ConstantEntry>{}));
    Interpreter& in = *app.interpreter;
    // The braces leave the procedure on the stack unexecuted, and Pop moves it into the App. Close
    // later pushes end_argument and runs it: 2 and 5 add up to 7.
    ASSERT_TRUE(in.ExecuteText("{ 5 add }"));
    app.VideoShutdownProc = in.Pop();
    MoviePlayer movie;
    movie.AttachApp(&app);
    // With no movie open the procedure must not run; otherwise the count of 1 below would not
    // hold.
    movie.Close();  // nothing open
    movie.open = true;
    movie.end_argument = 2;
    movie.Close();
    ASSERT_EQ(in.Count(), 1);
    EXPECT_EQ(in.Peek().value, 7u);
    EXPECT_FALSE(movie.Playing());
    movie.Close();
    movie.open = true;
    // A negative argument means no call: the movie closes and the stack still holds just the
    // earlier 7.
    movie.end_argument = -1;
    movie.Close();
    EXPECT_EQ(in.Count(), 1);
}

}  // namespace
}  // namespace qorse
