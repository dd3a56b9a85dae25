// The terrain's triangle filler (facing, rows, clip, the shared middle row) and its light
// tables (linear, built in, computed by a procedure, and their file).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "graphics/terrain_view.h"
#include "script/script_fixture.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"
#include "terrain_map_fake.h"

namespace qorse {
namespace {

RasterVertex At(int32_t x, int32_t y, int32_t light = 0x10000, int32_t u = 0, int32_t v = 0) {
    return RasterVertex{x << 16, y << 16, u << 16, v << 16, light};
}

// A view whose table entry (level, colour) is level x 256 + colour, so that every written
// pixel says which level and which texel made it; a texture of texel 7 everywhere.
class RasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < 65536; ++i) view_.light_table->pixels[i] = static_cast<uint16_t>(i);
        texture_.Create(512, 16, false);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 512; ++x) texture_.Row(y)[x] = 7;
        target_.Create(800, 600, true);
        Clear();
    }
    void Clear() {
        for (int32_t y = 0; y < target_.height; ++y)
            for (int32_t x = 0; x < target_.width; ++x) Put(x, y, 0xFFFF);
    }
    uint16_t Get(int32_t x, int32_t y) const { return reinterpret_cast<const uint16_t*>(target_.Row(y))[x]; }
    void Put(int32_t x, int32_t y, uint16_t p) { reinterpret_cast<uint16_t*>(target_.Row(y))[x] = p; }
    int Written() const {
        int n = 0;
        for (int32_t y = 0; y < target_.height; ++y)
            for (int32_t x = 0; x < target_.width; ++x) n += Get(x, y) != 0xFFFF;
        return n;
    }
    void Fill(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
        view_.RasteriseTriangle(target_, a, b, c, texture_);
    }

    TerrainView view_;
    GraphicPage texture_;
    GraphicPage target_;
};

TEST_F(RasterTest, TheRightAngledTriangleFillsElevenRowsFromTableRowOne) {
    Fill(At(0, 0), At(10, 0), At(0, 10));
    int n = 0;
    for (int32_t y = 0; y <= 10; ++y)
        for (int32_t x = 0; x <= 10 - y; ++x) {
            EXPECT_EQ(Get(x, y), 0x0107) << x << "," << y;  // level 1, texel 7
            ++n;
        }
    EXPECT_EQ(Written(), n);
    EXPECT_EQ(Get(0, 11), 0xFFFF);
}

TEST_F(RasterTest, OnlyClockwiseTrianglesAreDrawnAsTheFaceTestSays) {
    struct Case {
        RasterVertex a, b, c;
        int faces;
    } cases[] = {
        {At(0, 0), At(10, 0), At(0, 10), 1},     // flat top, clockwise
        {At(0, 0), At(0, 10), At(10, 0), 0},     // the same, counter-clockwise
        {At(5, 0), At(10, 10), At(0, 10), 1},    // flat bottom
        {At(5, 0), At(0, 10), At(10, 10), 0},
        {At(0, 0), At(10, 5), At(0, 10), 1},     // middle vertex to the right, following the top
        {At(0, 0), At(0, 10), At(10, 5), 0},
        {At(10, 5), At(0, 10), At(0, 0), 1},     // the same order rotated
        {At(0, 0), At(10, 10), At(20, 20), 1},   // in line
        {At(5, 0), At(5, 10), At(5, 10), 0},     // a pair below the first on one pixel: not drawn
        {At(0, 10), At(10, 10), At(5, 0), 0},    // the bottom pair first, left before right
        {At(10, 10), At(0, 10), At(5, 0), 1},
    };
    for (const Case& c : cases) {
        Clear();
        Fill(c.a, c.b, c.c);
        EXPECT_EQ(TerrainView::FacesViewer(c.a, c.b, c.c), c.faces) << (c.b.x >> 16) << "," << (c.b.y >> 16);
        EXPECT_EQ(Written() > 0, c.faces == 1) << (c.b.x >> 16) << "," << (c.b.y >> 16);
    }
}

TEST_F(RasterTest, TheMiddleRowIsDrawnTwiceAndTheLowerPartWins) {
    // Light 200 at the middle vertex, 0 at the others. On row 5 the upper part reaches x 8
    // with its light stepped from the top, the lower part starts at the middle's own value:
    // at x 5 the upper part writes level 92, the lower level 90.
    Fill(At(0, 0, 0), At(10, 5, 200 << 16), At(0, 10, 0));
    EXPECT_EQ(Get(5, 5) >> 8, 90);
    EXPECT_EQ(Get(10, 5) >> 8, 181);
}

TEST_F(RasterTest, TheClipStopsBeforeColumn759AndRow503) {
    struct Case {
        RasterVertex a, b, c;
        int written;
    } cases[] = {
        {At(760, 0), At(780, 0), At(760, 20), 0},
        {At(0, 503), At(20, 503), At(0, 523), 0},
        {At(755, 0), At(765, 0), At(755, 1), 4 + 4},  // columns 755..758 of rows 0 and 1
        {At(0, 501), At(3, 501), At(0, 504), 4 + 3},  // rows 501 and 502
        // Rows above and columns left of the page are stepped over: rows 0..10 keep 11..1 pixels.
        {At(-5, -5), At(15, -5), At(-5, 15), 66},
    };
    for (const Case& c : cases) {
        Clear();
        Fill(c.a, c.b, c.c);
        EXPECT_EQ(Written(), c.written) << (c.a.x >> 16) << "," << (c.a.y >> 16);
        for (int32_t y = 0; y < target_.height; ++y) {
            EXPECT_EQ(Get(759, y), 0xFFFF);
            if (y >= 503) {
                EXPECT_EQ(Get(0, y), 0xFFFF);
            }
        }
    }
}

TEST_F(RasterTest, TextureAndLightAreInterpolatedAndKeptInsideTheirTables) {
    for (int32_t x = 0; x < 512; ++x) texture_.Row(3)[x] = static_cast<uint8_t>(x & 0xFF);
    // Along a row of the texture: the texel follows u.
    Fill(At(0, 0, 0x10000, 0, 3), At(100, 0, 0x10000, 100, 3), At(0, 1, 0x10000, 0, 3));
    EXPECT_EQ(Get(0, 0) & 0xFF, 0);
    EXPECT_EQ(Get(50, 0) & 0xFF, 49);
    // Coordinates outside the texture and lights outside the table read their edges only.
    Clear();
    Fill(At(0, 0, -0x50000, -40, -3), At(20, 0, 0x2000000, 900, 40), At(0, 20, 0x2000000, 0, 900));
    EXPECT_GT(Written(), 0);
    EXPECT_EQ(Get(0, 0), 0x0007);  // level 0 and texel (0, 0)
}

// ---------------------------------------------------------------- light tables

uint16_t Rgb565(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint16_t>(DisplayService::RGBToPixel565(r, g, b));
}

class LightTableTest : public testing::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        view_.texture_colours.fill(0);
        SetColour(1, 63, 63, 63);
        SetColour(2, 63, 0, 0);
        SetColour(3, 10, 20, 30);
    }
    void SetColour(size_t i, uint8_t r, uint8_t g, uint8_t b) {
        view_.texture_colours[i * 3] = r;
        view_.texture_colours[i * 3 + 1] = g;
        view_.texture_colours[i * 3 + 2] = b;
    }
    ScriptObject Proc(const char* text) {
        runner_.Execute(text);
        return in_->Pop();
    }
    uint16_t Entry(int level, int colour) const {
        return view_.light_table->pixels[static_cast<size_t>(level) * 256 + static_cast<size_t>(colour)];
    }
    TerrainView view_;
};

TEST_F(LightTableTest, LinearAndBuiltInLevels) {
    EXPECT_EQ(view_.LinearLightTables(), 1);
    EXPECT_EQ(Entry(255, 1), Rgb565(252, 252, 252));
    EXPECT_EQ(Entry(127, 1), Rgb565(126, 126, 126));
    EXPECT_EQ(Entry(0, 1), Rgb565(0, 0, 0));
    EXPECT_EQ(Entry(255, 2), Rgb565(252, 0, 0));

    EXPECT_EQ(view_.BuiltInLightTables(), 256);
    struct Case {
        int level, colour;
        int32_t r, g, b;
    } cases[] = {
        {110, 2, 36, 36, 36},    // grey: 252 / 3 x 111 / 256
        {150, 2, 148, 0, 0},     // full colour at 151/256
        {255, 2, 252, 0, 0},     // the full colour
        {130, 2, 85, 21, 21},    // half grey, half colour: (0.5 x 84 + 0.5 x 252) x 131/256
        {0, 1, 0, 0, 0},
        {255, 3, 40, 80, 120},
    };
    for (const Case& c : cases) EXPECT_EQ(Entry(c.level, c.colour), Rgb565(c.r, c.g, c.b)) << c.level;
}

TEST_F(LightTableTest, AProcedureComputesEveryEntry) {
    // Only the level removed: every level is the colour at full brightness.
    view_.CalcLightTables(*in_, Proc("{ pop }"));
    EXPECT_EQ(Entry(0, 3), Rgb565(40, 80, 120));
    EXPECT_EQ(Entry(200, 1), Rgb565(252, 252, 252));
    // The last number left is blue, then green, then red; numbers of every kind, kept in range.
    view_.CalcLightTables(*in_, Proc("{ pop pop pop pop 300 20 30.5 }"));
    EXPECT_EQ(Entry(17, 9), Rgb565(255, 20, 30));
    EXPECT_TRUE(Lines().empty());

    // A non-number stops it with a type error; the entries before stay.
    view_.CalcLightTables(*in_, Proc("{ pop pop pop pop 1 2 /x }"));
    EXPECT_FALSE(Lines().empty());
    EXPECT_EQ(Entry(0, 0), Rgb565(255, 20, 30));
}

TEST_F(LightTableTest, ASavedTableLoadsBackAndAShortFileIsRefused) {
    view_.BuiltInLightTables();
    const std::vector<uint16_t> saved(view_.light_table->pixels.begin(), view_.light_table->pixels.end());
    ASSERT_EQ(view_.SaveLightTables("LIGHT.TAB"), 1);
    std::ifstream file("LIGHT.TAB", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 131072u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[2 * (255 * 256 + 2)]), Rgb565(252, 0, 0) & 0xFF);  // little-endian
    EXPECT_EQ(static_cast<uint8_t>(bytes[2 * (255 * 256 + 2) + 1]), Rgb565(252, 0, 0) >> 8);

    view_.LinearLightTables();
    EXPECT_EQ(view_.LoadLightTables("light.tab"), 1);  // names are matched without regard to case
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), view_.light_table->pixels.begin()));

    // A damaged file changes nothing and says why.
    view_.LinearLightTables();
    const std::vector<uint16_t> linear(view_.light_table->pixels.begin(), view_.light_table->pixels.end());
    {
        std::ofstream shorter("SHORT.TAB", std::ios::binary);
        shorter.write(bytes.data(), 131071);
    }
    testing::DebugCapture debug;
    EXPECT_EQ(view_.LoadLightTables("SHORT.TAB"), 0);
    EXPECT_EQ(debug.Text(), "Failed to load light tables\r\n");
    EXPECT_TRUE(std::equal(linear.begin(), linear.end(), view_.light_table->pixels.begin()));
    EXPECT_EQ(view_.LoadLightTables("MISSING.TAB"), 0);
    EXPECT_EQ(view_.LoadLightTables(nullptr), 0);
    EXPECT_EQ(view_.SaveLightTables(nullptr), 0);
    EXPECT_EQ(view_.SaveLightTables("no/such/folder/LIGHT.TAB"), 0);
    EXPECT_EQ(debug.Text(), "Failed to load light tables\r\nFailed to save light tables\r\n");
}

}  // namespace
}  // namespace qorse
