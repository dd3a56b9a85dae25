// Movies from our writer, played frame by frame on a headless display.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/app.h"
#include "audio/movie_player.h"
#include "graphics/display.h"
#include "moviewrite.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/log_reader.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse::testing {
namespace {

// Plays small patterned movies through MoviePlayer and compares the display's surfaces with the
// colours computed from the same pattern. The fixture joins display, player and interpreter in one
// App; WritePattern makes the file, Play opens it, and each ShowFrame puts the current frame on
// the surfaces and moves on to the next. The pattern changes palette at frame kPaletteChange, so
// an expected colour depends on the frame number as well as on the position.
constexpr int32_t kWidth = 64, kHeight = 48, kFrames = 8, kPaletteChange = 4;

// The pitch counts bytes, so the row offset is added to the byte pointer before the cast to 16-bit
// pixels.
uint16_t PixelAt(const platform::Surface& s, int32_t x, int32_t y) {
    return reinterpret_cast<const uint16_t*>(s.pixels() + static_cast<ptrdiff_t>(y) * s.pitch())[x];
}

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp, and gtest then skips the test body, so no test runs
        // on a display that did not open.
        ASSERT_TRUE(display_.Init(platform::WindowHandle::kNone, false));
        app_.services.display = &display_;
        display_.AttachApp(&app_);
        movie_.AttachApp(&app_);
        app_.services.movie = &movie_;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
    }
    std::string WritePattern(const std::string& name, bool border) {
        const std::string path = dir_.File(name);
        std::string why;
        EXPECT_TRUE(moviewrite::Write(path, kWidth, kHeight, 10,
                                      moviewrite::Pattern(kWidth, kHeight, kFrames, kPaletteChange, border), &why))
            << why;
        return path;
    }
    // Frames 0 to 3 use the first palette and 4 to 7 the second. The palette holds three bytes per
    // index, and the display itself converts them, so the result follows its pixel format.
    uint16_t Expected(int32_t x, int32_t y, int32_t n) {
        const auto palette = moviewrite::PatternPalette(n >= kPaletteChange);
        const uint8_t i = moviewrite::PatternIndex(x, y, n);
        return static_cast<uint16_t>(display_.RGBToPixel(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]));
    }

    // The order matters: the runner's log path needs the folder first, and destruction runs
    // backwards, so the app goes before the player and the display it points to.
    TempFolder dir_{"movie"};
    Display display_;
    MoviePlayer movie_;
    App app_;
    ScriptRunner runner_{dir_.File("log.txt")};
};

TEST_F(MoviePlayerTest, FramesPlayOneByOneAndMatchWhatWasWritten) {
    const std::string path = WritePattern("pattern.avi", false);
    display_.FillBackBuffer(0x1234);
    movie_.x = 600;  // partly off the screen: clipped
    movie_.y = 20;
    ASSERT_EQ(movie_.Play(path, false), 1);
    EXPECT_EQ(movie_.frame_count(), kFrames);
    const platform::Surface& back = *display_.DDSURFACE[BACKBUFFER];
    const platform::Surface& screen = *display_.DDSURFACE[PRIMARY];
    for (int32_t n = 0; n < kFrames; ++n) {
        ASSERT_TRUE(movie_.Playing());
        // This holds even before the eighth frame is shown; the state turns true only after that
        // ShowFrame.
        ASSERT_FALSE(movie_.AtLastFrame());
        const std::vector<moviewrite::Frame> written = moviewrite::Pattern(kWidth, kHeight, kFrames, kPaletteChange, false);
        if (n == 0 || n == kPaletteChange || n == kFrames - 1) {
            // The buffer already holds frame n before it is shown, so it has to be compared before
            // ShowFrame moves on.
            EXPECT_EQ(movie_.frame_buffer(), written[static_cast<size_t>(n)].indexes) << n;
            movie_.ShowFrame();
            // At x 600 on a screen 640 wide only movie columns 0 to 39 are visible, so 39, 47 is
            // the last visible pixel of the bottom row.
            for (auto [x, y] : {std::pair{0, 0}, {39, 47}, {17, 30}}) {
                EXPECT_EQ(PixelAt(back, 600 + x, 20 + y), Expected(x, y, n)) << n;
                EXPECT_EQ(PixelAt(screen, 600 + x, 20 + y), Expected(x, y, n)) << n;
            }
            EXPECT_EQ(PixelAt(back, 599, 20), 0x1234);  // the rest of the screen is untouched
            // The movie covers rows 20 to 67, so row 68 is the first one below it.
            EXPECT_EQ(PixelAt(back, 600, 68), 0x1234);
        } else {
            movie_.ShowFrame();
        }
    }
    EXPECT_TRUE(movie_.AtLastFrame());
    movie_.Close();
    EXPECT_FALSE(movie_.Playing());
}

TEST_F(MoviePlayerTest, AStretchedMovieShowsTheSavedScreenWhereItIsBlack) {
    const std::string path = WritePattern("border.avi", true);
    display_.FillRenderBuffer(0x0F0F);
    movie_.plain = 0;
    ASSERT_EQ(movie_.Play(path, false), 1);
    ASSERT_TRUE(display_.DDSURFACE[kMovieSurface]);
    movie_.ShowFrame();
    const platform::Surface& back = *display_.DDSURFACE[BACKBUFFER];
    // At ten screen pixels a movie pixel, this point lies in movie pixel 0, 0.
    EXPECT_EQ(PixelAt(back, 5, 5), 0x0F0F);      // the border: black, so transparent
    EXPECT_EQ(PixelAt(back, 320, 240), Expected(32, 24, 0));  // 640 / 64: ten screen pixels a movie pixel
    ASSERT_TRUE(runner_.Execute("{ 100 add } video_shutdown_callback"));
    // Close hands this value to the callback, which adds 100 to it, so it must be set before
    // closing.
    movie_.end_argument = 9;
    movie_.Close();
    EXPECT_EQ(IntegerStack(*app_.interpreter), "109");
    EXPECT_FALSE(display_.DDSURFACE[kMovieSurface]);
    EXPECT_EQ(PixelAt(back, 320, 240), 0);  // given back in black
    EXPECT_EQ(movie_.plain, 1);
}

TEST_F(MoviePlayerTest, DamagedMoviesAreRefusedWithADebugLine) {
    DebugCapture debug;
    const std::string good = WritePattern("good.avi", false);
    std::ifstream in(good, std::ios::binary);
    // The extra parentheses keep the line from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dir_.Write("truncated.avi", bytes.substr(0, 300));
    dir_.Write("garbage.avi", std::string(5000, 'x'));
    for (const char* name : {"truncated.avi", "garbage.avi"}) {
        EXPECT_EQ(movie_.Play(dir_.File(name), false), 0) << name;
        EXPECT_FALSE(movie_.Playing());
    }
    EXPECT_NE(debug.Text().find("MoviePlayer::Play - "), std::string::npos);
    EXPECT_EQ(runner_.RunForTypes("\"" + dir_.File("garbage.avi") + "\" 0 playvideo_stretch"),
              " | playvideo_stretch : ERROR -> SF_playvideo");
    // The 0 and the 3 are taken before the refusal, since 3 is no string; 1 and 2 stay on the
    // stack.
    EXPECT_EQ(runner_.RunForTypes("1 2 3 0 playvideo"), "int:1 int:2 | playvideo : no filename");
}

}  // namespace
}  // namespace qorse::testing
