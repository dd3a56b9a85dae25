// The terrain view on a headless display: its grid and lights, the wrap copies and a cell
// drawn across the seam, single vertices and cells redrawn, what reaches the dirty lists and
// the back buffer, the texture, and the scroll limits of the App.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "graphics/picture.h"
#include "support/temp_folder.h"
#include "terrain_fixture.h"

namespace qorse {
namespace {

using testing::FakeTerrainMap;
using Cells = std::vector<std::pair<int32_t, int32_t>>;

class TerrainViewTest : public ::testing::Test, public testing::TerrainFixture {};

TEST_F(TerrainViewTest, TheGridHasAVertexForEveryCornerAndCountsItsBytes) {
    const int32_t before = view().byte_counter;
    EXPECT_EQ(before, kTerrainViewRecordSize);
    UseMap(4, 3);
    EXPECT_EQ(view().row_count, 4);
    EXPECT_EQ(view().column_count, 5);
    EXPECT_EQ(view().byte_counter, before + 176);
    // The same size keeps the grid; another size makes a new one.
    EXPECT_EQ(view().BuildGrid(), 1);
    EXPECT_EQ(view().byte_counter, before + 176);
    UseMap(2, 2);
    EXPECT_EQ(view().byte_counter, before + (3 * 8 + 4) * 3);
    view().FreeGrid();
    EXPECT_FALSE(view().HasGrid());
    EXPECT_EQ(view().byte_counter, before);
    // Without a grid there is nothing to render, centre on or pick.
    EXPECT_EQ(view().Render(0), 0);
    EXPECT_EQ(view().ProjectGrid(1), 0);
    int32_t position[2] = {-7, -7};
    EXPECT_EQ(view().ScreenToCell(320, 192, position), -1);
    EXPECT_EQ(position[0], -7);
}

TEST_F(TerrainViewTest, VertexLightsComeFromTheNormalTheLightAndTheShade) {
    struct Case {
        float light_z;
        int32_t shade;
        int32_t light;
    } cases[] = {
        {1.0f, 0, 150 << 16},       // lit from where the normal points: the ambient level
        {-1.0f, 0, 0xFF0000},       // against it: ambient plus diffuse, at most level 255
        {-1.0f, 64, 0x7F8000},      // half known
        {-1.0f, 128, 0},            // unknown: dark whatever the light
        {1.0f, 128, 0},
        {1.0f, 200, 0},             // a shade beyond unknown is no darker than dark
        {-1.0f, -64, 0xFF0000},
    };
    FakeTerrainMap& m = UseMap(4, 3);
    for (const Case& c : cases) {
        view().SetLightDirection(0.0f, 0.0f, c.light_z);
        m.FillShade(c.shade);
        view().ProjectGrid(1);
        EXPECT_EQ(view().Grid(1, 1).light, c.light) << c.light_z << " " << c.shade;
        EXPECT_EQ(view().Grid(4, 3).light, c.light) << c.light_z << " " << c.shade;
    }
    // Half way against the light: 150 + 0.5 x 30000 levels, still clamped.
    view().diffuse = 100;
    m.FillShade(0);
    view().SetLightDirection(0.0f, 0.6f, -0.8f);
    view().ProjectGrid(1);
    EXPECT_EQ(view().Grid(0, 0).light, (150 + 80) << 16);
}

TEST_F(TerrainViewTest, TheWrapOffsetsFollowTheProjectedMap) {
    UseMap(8, 6);  // 20 x 12 pixels a cell: the map is 160 x 72
    EXPECT_EQ(view().Grid(0, 0).x, 240);
    EXPECT_EQ(view().Grid(0, 0).y, 156);
    EXPECT_EQ(view().Grid(8, 6).x, 400);
    EXPECT_EQ(view().wrap_x, (std::array<int32_t, 9>{-2, 156, 158, 160, 2, -154, -158, -160, 0}));
    EXPECT_EQ(view().wrap_y, (std::array<int32_t, 9>{-72, -72, 0, 70, 72, 72, 0, -70, 0}));
}

TEST_F(TerrainViewTest, ACellPastTheSeamIsDrawnInTheNextCopyOfTheMap) {
    // A 64 x 48 map is 1280 x 576 pixels: with the world offset at -600 its east edge lies
    // in the middle of the view, and the first columns show again to the right of it.
    FakeTerrainMap& m = UseMap(64, 48);
    for (int32_t r = 0; r < 48; ++r) {
        m.SetTile(0, r, 1);
        m.SetTile(63, r, 2);
    }
    display.SetMapViewOffset(-600, 0);
    ASSERT_EQ(display.RenderMapView(false), 1);
    const int32_t y = 90;  // row 10 of the map in the render buffer
    EXPECT_EQ(RenderPixel(405, y), (150 << 8) | 3) << "column 63 at its own place";
    EXPECT_EQ(RenderPixel(425, y), (150 << 8) | 2) << "column 0 of the copy east of it";
    EXPECT_EQ(RenderPixel(445, y), (150 << 8) | 1) << "column 1 of the copy";
    // The present put the window onto the back buffer.
    EXPECT_EQ(BackPixel(425 - 60, y - 60), RenderPixel(425, y));
    // Without wrapping the east of the seam stays black.
    view().SetWrapping(0);
    display.RenderMapView(false);
    EXPECT_EQ(RenderPixel(405, y), (150 << 8) | 3);
    EXPECT_EQ(RenderPixel(425, y), 0);
}

TEST_F(TerrainViewTest, UpdatingAVertexRedrawsTheFourCellsAroundIt) {
    struct Case {
        int32_t wrapping;
        int32_t column, row;
        Cells drawn;
    } cases[] = {
        {1, 0, 0, {{3, 2}, {0, 2}, {3, 0}, {0, 0}}},
        {0, 0, 0, {{0, 0}}},
        {1, 2, 1, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
        {1, 4, 3, {{3, 2}, {0, 2}, {3, 0}, {0, 0}}},  // wrapped onto (0, 0)
    };
    for (const Case& c : cases) {
        FakeTerrainMap& m = UseMap(4, 3);
        view().SetWrapping(c.wrapping);
        m.FillShade(64);
        m.tiles_asked.clear();
        view().UpdateVertex(c.column, c.row);
        EXPECT_EQ(m.tiles_asked, c.drawn) << c.wrapping << " " << c.column << "," << c.row;
    }
    // The vertex and, on a wrapping map, the corners that stand for it take the new light.
    FakeTerrainMap& m = UseMap(4, 3);
    m.FillShade(64);
    view().UpdateVertex(0, 0);
    for (auto [c, r] : Cells{{0, 0}, {4, 0}, {0, 3}, {4, 3}}) EXPECT_EQ(view().Grid(c, r).light, 75 << 16) << c << r;
    EXPECT_EQ(view().Grid(1, 0).light, 150 << 16);
    view().SetWrapping(0);
    view().UpdateVertex(2, 2);
    EXPECT_EQ(view().Grid(2, 2).light, 75 << 16);
}

TEST_F(TerrainViewTest, WrappedCellsAndCellsWithoutATile) {
    FakeTerrainMap& m = UseMap(4, 3);
    struct Case {
        int32_t column, row;
        Cells drawn;
    } cases[] = {{-1, 0, {{3, 0}}}, {4, 3, {{0, 0}}}, {-5, -4, {{3, 2}}}, {1, 1, {{1, 1}}}};
    for (const Case& c : cases) {
        m.tiles_asked.clear();
        view().DrawCellWrapped(c.column, c.row);
        EXPECT_EQ(m.tiles_asked, c.drawn) << c.column << "," << c.row;
    }
    // A drawn cell marks its rectangle on the screen and in the terrain list; one whose tile
    // the tile set does not have marks nothing.
    display.ScreenList().Empty();
    display.TerrainList().Empty();
    m.SetTile(1, 1, -1);
    m.SetTile(2, 1, 99);
    view().DrawCell(1, 1);
    view().DrawCell(2, 1);
    EXPECT_EQ(display.ScreenList().count, 0);
    EXPECT_EQ(display.TerrainList().count, 0);
    view().DrawCell(0, 1);
    ASSERT_EQ(display.TerrainList().count, 1);
    EXPECT_EQ(display.TerrainList().rects[0], (DirtyRect{280, 192, 300, 204}));
    EXPECT_EQ(display.ScreenList().rects[0], (DirtyRect{280, 192, 300, 204}));
}

TEST_F(TerrainViewTest, ACellThatCannotBeDrawnMakesTheNextRefreshRenderEverything) {
    UseMap(4, 3);
    display.CreateOffscreenSurface(RENDERBUFFER, 0, 0, 0);  // no render buffer to lock
    view().DrawCell(1, 1);
    EXPECT_EQ(view().cell_not_drawn, 1);
    EXPECT_EQ(display.RenderMapView(false), 0);
    display.CreateOffscreenSurface(RENDERBUFFER, 760, 504, 16);
    view().Refresh(&display.TerrainList());
    EXPECT_EQ(view().cell_not_drawn, 0);
    EXPECT_EQ(RenderPixel(350, 245), (150 << 8) | 1);
}

TEST_F(TerrainViewTest, PresentCopiesTheWindowOrOnlyTheDirtyRectangles) {
    UseMap(4, 3);
    display.RenderMapView(false);
    display.FillBackBuffer(0x1234);
    DirtyRectList list;
    list.SetUp(4, 0, 0, 639, 383);
    view().Present(&list);  // an empty list copies nothing
    EXPECT_EQ(BackPixel(290, 185), 0x1234);
    list.Add(285, 180, 295, 190);
    view().Present(&list);
    EXPECT_EQ(BackPixel(290, 185), RenderPixel(350, 245));
    EXPECT_EQ(BackPixel(296, 185), 0x1234);
    // An overflowed list copies the whole window.
    for (int32_t i = 0; i < 6; ++i) list.Add(i * 20, 300, i * 20 + 5, 305);
    ASSERT_GT(list.overflow, 0);
    view().Present(&list);
    EXPECT_EQ(BackPixel(296, 185), RenderPixel(356, 245));
    EXPECT_EQ(BackPixel(639, 383), RenderPixel(699, 443));
    EXPECT_EQ(BackPixel(0, 384), 0x1234);
    // The faith-selection screen shows 480 rows of the map view (from a window at the top).
    app.LocalSelection().view_mode = 8;
    view().window_y = 0;
    view().Present(nullptr);
    EXPECT_EQ(BackPixel(10, 479), RenderPixel(70, 479));
}

TEST_F(TerrainViewTest, CentringPutsAVertexOnAScreenPoint) {
    FakeTerrainMap& m = UseMap(4, 3);
    m.calls.clear();
    display.ExtraList().Empty();
    view().CenterOn(4, 3, 100, 50);
    EXPECT_EQ(view().scroll_x, 100 - 360);
    EXPECT_EQ(view().scroll_y, 50 - 216);
    EXPECT_EQ(view().render_offset_x, 60 + 100 - 360);
    EXPECT_EQ(view().window_x, 60);
    EXPECT_EQ(m.calls, "positions ");
    ASSERT_EQ(display.ExtraList().count, 1);
    EXPECT_EQ(display.ExtraList().rects[0], (DirtyRect{0, 0, 639, 479}));
    int32_t x, y;
    display.GetMapViewOffset(&x, &y);
    EXPECT_EQ(x, -260);
    EXPECT_EQ(y, -166);
    // Outside the grid nothing moves.
    view().CenterOn(5, 0, 0, 0);
    view().CenterOn(0, -1, 0, 0);
    EXPECT_EQ(view().scroll_x, -260);
}

TEST_F(TerrainViewTest, RenderingWaitsForAMapWithCellsThatIsNotBeingRead) {
    FakeTerrainMap& m = UseMap(4, 3);
    display.FillRenderBuffer(0x5555);
    m.reading_file = true;
    EXPECT_EQ(display.RenderMapView(false), 1);
    EXPECT_EQ(RenderPixel(0, 0), 0x5555);
    m.reading_file = false;
    EXPECT_EQ(display.RenderMapView(true), 1);  // kept: the scroll step draws over it
    EXPECT_EQ(RenderPixel(0, 0), 0x5555);
    EXPECT_EQ(display.RenderMapView(false), 1);
    EXPECT_EQ(RenderPixel(0, 0), 0);
    EXPECT_EQ(RenderPixel(350, 245), (150 << 8) | 1);
    EXPECT_TRUE(display.HasMap());
    m.calls.clear();
    display.DrawSprites(true);
    display.InvalidateMapSprites();
    display.DrawSprites(false);
    EXPECT_EQ(m.calls, "sprites-full invalidate sprites ");
}

TEST_F(TerrainViewTest, ANewTextureBringsItsColoursAndAMissingOneKeepsTheOld) {
    testing::TempFolder folder("texture", testing::TempFolder::kEnter);
    Picture picture = Picture::Indexed(512, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 512; ++x) picture.Row(y)[x] = 5;
    picture.palette[5] = Rgb{252, 128, 0};
    ASSERT_TRUE(WritePictureFile("TILES.LBM", EncodePBM(picture)));
    UseMap(4, 3);
    ASSERT_EQ(view().ChangeTexture("tiles.lbm", 0), 1);
    EXPECT_EQ(view().texture_page.width, 512);
    EXPECT_EQ(view().texture_page.height, 32);
    EXPECT_EQ(view().texture_colours[15], 63);
    EXPECT_EQ(view().texture_colours[16], 32);
    EXPECT_EQ(view().light_table->pixels[255 * 256 + 5], display.RGBToPixel(252, 128, 0));
    EXPECT_EQ(view().ChangeTexture("MISSING.LBM", 0), 0);
    EXPECT_EQ(view().ChangeTexture(nullptr, 0), 0);
    EXPECT_EQ(view().texture_page.height, 32);
    EXPECT_EQ(view().light_table->pixels[255 * 256 + 5], display.RGBToPixel(252, 128, 0));
}

TEST_F(TerrainViewTest, ScrollLimitsInPixelsAndInScreens) {
    app.LimitScrollingInScreens(3, 3);
    EXPECT_EQ(app.IsScrollLimited(), 1);
    EXPECT_EQ(app.ScrollXMin, -640);
    EXPECT_EQ(app.ScrollXMax, 640);
    EXPECT_EQ(app.ScrollYMin, -384);
    EXPECT_EQ(app.ScrollYMax, 384);
    app.LimitScrollingInPixels(1000, 500);
    EXPECT_EQ(app.ScrollXMax, 180);
    EXPECT_EQ(app.ScrollXMin, -180);
    EXPECT_EQ(app.ScrollYMax, 58);
    app.LimitScrollingInPixels(601, 0);  // smaller than the view: the shift rounds down
    EXPECT_EQ(app.ScrollXMax, -20);
    EXPECT_EQ(app.ScrollYMin, 192);
    app.LimitScrollingInPixels(0, 900);
    EXPECT_EQ(app.IsScrollLimited(), 0);
    app.LimitScrollingInScreens(2, 1);
    app.LimitScrollingInScreens(0, 5);
    EXPECT_EQ(app.IsScrollLimited(), 0);
}

}  // namespace
}  // namespace qorse
