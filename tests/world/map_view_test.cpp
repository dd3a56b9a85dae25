// The map on the terrain view: vertices and their normals, elevation between cells, the
// rotation, the per-tick sprite pass with its wrap copies and dirty lists, picking what was
// drawn, and the operators that tell where a sprite was drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "combat/combat_state.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "graphics/display.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/map_operators.h"
#include "world/map_view.h"
#include "world_fixture.h"

namespace qorse {
namespace {

using testing::FakeAnimation;
using testing::WorldTest;

TEST(MapVertexTest, NormalsOfAFlatAndASlopedMap) {
    Map map;
    ASSERT_EQ(map.Create(8, 6, true), 1);
    TerrainVertex v;
    for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {8, 6}, {7, 5}}) {
        map.GetVertex(&v, x, y);
        EXPECT_FLOAT_EQ(v.x, static_cast<float>(x - 4));
        EXPECT_FLOAT_EQ(v.y, static_cast<float>(y - 3));
        EXPECT_FLOAT_EQ(v.nz, 1.0f) << x << "," << y;
        EXPECT_FLOAT_EQ(v.nx, 0.0f);
        EXPECT_FLOAT_EQ(v.ny, 0.0f);
    }
    // Rising by one to the east: the normal leans west, at 45 degrees.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) map.Cells()[static_cast<size_t>(x + 8 * y)].elevation = static_cast<float>(x);
    map.GetVertex(&v, 3, 2);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    EXPECT_NEAR(v.nx, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(v.ny, 0.0f, 1e-6f);
    EXPECT_NEAR(v.nz, std::sqrt(0.5f), 1e-6f);
    // Off a map that does not wrap, the column past the last cell repeats it, and a vertex
    // with no western neighbours is still lit by a unit normal.
    map.wrap = 0;
    map.GetVertex(&v, 8, 2);
    EXPECT_FLOAT_EQ(v.z, 7.0f);
    map.GetVertex(&v, 0, 2);
    EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-5f);
    EXPECT_LT(v.nx, 0.0f);
}

TEST(MapVertexTest, InterpolatedElevationWrapsAcrossTheSeam) {
    Map map;
    ASSERT_EQ(map.Create(8, 6, true), 1);
    for (int32_t y = 0; y < 6; ++y) map.Cells()[static_cast<size_t>(7 + 8 * y)].elevation = 4.0f;
    // Map-centred x -4 is column 0; a quarter west of it is three quarters of the way from
    // the last column (4.0) to column 0 (0.0).
    EXPECT_FLOAT_EQ(map.InterpolatedElevation(-4.25f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(map.InterpolatedElevation(-4.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(map.InterpolatedElevation(3.5f, 1.0f), 2.0f);  // column 7 halfway to column 0
    EXPECT_FLOAT_EQ(map.InterpolatedElevation(NAN, 0.0f), 0.0f);
}

TEST(MapRotationTest, TurnsInQuartersAndTellsTheView) {
    Display display;
    Map map;
    map.hooks.view = &display.terrain_view;
    const struct {
        float from, by, to;
        int32_t index;
    } cases[] = {
        {315, -90, 225, 4}, {315, 90, 45, 0}, {45, 90, 135, 2}, {45, -90, 315, 6},
        {45, 720 + 90.7f, 135, 2}, {135, -450, 45, 0},
    };
    for (const auto& c : cases) {
        map.rotation = c.from;
        map.Rotate(c.by);
        EXPECT_FLOAT_EQ(map.GetRotation(), c.to) << c.from << " by " << c.by;
        EXPECT_EQ(map.rotation_index, c.index) << c.from << " by " << c.by;
        EXPECT_EQ(display.terrain_view.rotation_index, c.index);
    }
}

// Sprites of 10 x 10 pixels over a wrapping view whose copy 2 lies one map width (600 pixels)
// east and copy 6 one map width west; the other copies are far off the view.
class SpritePassTest : public WorldTest {
protected:
    SpritePassTest() {
        display.SetUpDirtyLists();
        map().hooks.view = &view();
        view().wrap_x.fill(5000);
        view().wrap_y.fill(5000);
        view().wrap_x[2] = 600;
        view().wrap_y[2] = 0;
        view().wrap_x[6] = -600;
        view().wrap_y[6] = 0;
        view().wrap_x[8] = view().wrap_y[8] = 0;
        for (MapCell& c : map().Cells()) c.shade = 0;
    }
    ~SpritePassTest() override { map().hooks.view = nullptr; }
    TerrainView& view() { return display.terrain_view; }

    Sprite* AddAt(int32_t screen_x, int32_t screen_y) {
        Sprite* s = Add<SpellEffect>(1, 1);
        auto animation = std::make_unique<FakeAnimation>(1, 10, 10);
        animations.push_back(animation.get());
        s->animation = std::move(animation);
        s->screen_x = screen_x;
        s->screen_y = screen_y;
        list().SortByDepth();
        return s;
    }

    Display display;
    std::vector<FakeAnimation*> animations;
};

TEST_F(SpritePassTest, EachSpriteIsDrawnOnceInTheFirstCopyOfTheOrderThatShowsIt) {
    const struct {
        const char* what;
        int32_t rotation_index, wrapping, x;
        int32_t drawn_x;
    } cases[] = {
        {"across the east seam: the west copy comes first", 0, 1, 630, 30},
        {"across the east seam, turned: the map itself comes first", 4, 1, 630, 630},
        {"across the west seam: the map itself before the east copy", 0, 1, -5, -5},
        {"past the east edge: seen on the other side", 0, 1, 700, 100},
        {"past the east edge of a view that does not wrap", 0, 0, 700, kOffScreen},
        {"far off every copy", 0, 1, 2000, kOffScreen},
    };
    for (const auto& c : cases) {
        view().rotation_index = map().rotation_index = c.rotation_index;
        view().wrapping = c.wrapping;
        Sprite* s = AddAt(c.x, 100);
        FakeAnimation* a = animations.back();
        map().DrawSprites(true);
        EXPECT_EQ(s->drawn_x, c.drawn_x) << c.what;
        EXPECT_EQ(a->draws, c.drawn_x == kOffScreen ? 0 : 1) << c.what;
        EXPECT_EQ(s->screen_x, c.x) << c.what;  // the shift is undone
        game().RemoveSprite(s);
    }
}

TEST_F(SpritePassTest, ThePickedSpriteIsTheOneDrawnUnderThePoint) {
    Sprite* beyond = AddAt(700, 100);  // drawn at 100 through the west copy
    Sprite* here = AddAt(300, 200);
    map().DrawSprites(true);
    EXPECT_EQ(map().SpriteIdAtScreen(105, 105), beyond->id);
    EXPECT_EQ(map().SpriteIdAtScreen(705, 105), -1);
    EXPECT_EQ(map().SpriteIdAtScreenOfType(305, 205, kSpriteSpellEffect), here->id);
    EXPECT_EQ(map().SpriteIdAtScreenOfType(305, 205, kSpriteArmy), -1);
}

TEST_F(SpritePassTest, DirtyListsMoveOnFromPassToPass) {
    Sprite* s = AddAt(630, 100);
    map().DrawSprites(true);  // drawn at 30 through the west copy
    display.ScreenList().Empty();
    display.TerrainList().Empty();
    display.ExtraList().Add(600, 400, 609, 409);

    // The sprite changed: its rectangle in its first visible copy is redrawn, and so are the
    // dialogs' rectangles.
    s->draw_flags |= kDrawDirty;
    map().InvalidateSprites();
    EXPECT_TRUE(display.TerrainList().IsCovered(30, 100, 39, 109));
    EXPECT_FALSE(display.TerrainList().IsCovered(630, 100, 639, 109));
    EXPECT_TRUE(display.TerrainList().IsCovered(600, 400, 609, 409));
    EXPECT_EQ(display.TerrainList().area, 200);

    display.ScreenList().Add(0, 450, 9, 459);
    map().DrawSprites(false);
    EXPECT_TRUE(display.SecondList().IsCovered(30, 100, 39, 109));   // the clip list
    EXPECT_TRUE(display.ScreenList().IsCovered(30, 100, 39, 109));   // to the screen now
    EXPECT_TRUE(display.ScreenList().IsCovered(0, 450, 9, 459));
    EXPECT_TRUE(display.TerrainList().IsCovered(0, 450, 9, 459) || display.TerrainList().count == 0);
    EXPECT_FALSE(display.TerrainList().IsCovered(30, 100, 39, 109));
    EXPECT_FALSE(animations.back()->clipped);  // dirty: drawn whole

    // Unchanged and in place: the next incremental pass draws it only inside the clip list.
    map().DrawSprites(false);
    EXPECT_TRUE(animations.back()->clipped);
    map().DrawSprites(true);
    EXPECT_FALSE(animations.back()->clipped);
}

class SpriteScreenOperatorsTest : public WorldTest {
protected:
    SpriteScreenOperatorsTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(MapScreenOperators(), std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
    }
    testing::TempFolder dir_{"sprite_screen"};
    testing::ScriptRunner runner_{dir_ / "errors.log"};
};

TEST_F(SpriteScreenOperatorsTest, TheDrawnPositionOrNoSprite) {
    Sprite* s = Add<SpellEffect>(2, 3);
    s->drawn_x = 123;
    s->drawn_y = -45;
    const std::string id = std::to_string(s->id);
    const struct {
        std::string text;
        std::string result;
    } cases[] = {
        {id + " getspritescreenx", "123"},
        {id + " getspritescreeny", "-45"},
        {"0 getspritescreenx", "-1000"},  // a path ball, never drawn
        {"300 getspritescreenx", " | getspritescreenx : no sprite"},
        {"9999 getspritescreeny", " | getspritescreeny : no sprite"},
        {"-1 getspritescreenx", " | getspritescreenx : no sprite"},
    };
    for (const auto& c : cases) EXPECT_EQ(runner_.RunForIntegers(c.text), c.result) << c.text;
}

TEST(MapViewTest, AttachesTheMapToTheViewAndLetsGo) {
    Display display;
    Map map;
    ASSERT_EQ(map.Create(4, 3, true), 1);
    map.Cells()[5].tile = 7;
    map.Cells()[5].shade = 40;
    {
        MapView view(map, display);
        EXPECT_EQ(display.terrain_view.map(), &view);
        EXPECT_EQ(map.hooks.view, &display.terrain_view);
        EXPECT_EQ(map.hooks.shade_listener, &view);
        const TerrainMap& shown = view;
        EXPECT_EQ(shown.Width(), 4);
        EXPECT_EQ(shown.CellTile(1, 1), 7);
        EXPECT_EQ(shown.CellTile(5, 4), 7);  // wrapped
        EXPECT_EQ(shown.CellShade(1, -2), 40);
        EXPECT_EQ(shown.TileCount(), 0);
        TileRect r;
        EXPECT_FALSE(shown.TileRectangle(0, &r));
        view.RotateMap(90);
        EXPECT_FLOAT_EQ(shown.MapRotation(), 135.0f);
        EXPECT_EQ(display.terrain_view.rotation_index, 2);
        // The kel players drawing over the map face by the map's rotation.
        EXPECT_EQ(display.kel_screen.RotationIndex(), 2);
        view.RotateMap(-90);  // 45 -> index 0
        view.RotateMap(-10);  // 35 -> the map's index -1, which names no facing
        EXPECT_EQ(display.kel_screen.RotationIndex(), 0);
    }
    EXPECT_EQ(display.kel_screen.map_view, nullptr);
    EXPECT_EQ(display.terrain_view.map(), nullptr);
    EXPECT_EQ(map.hooks.view, nullptr);
    EXPECT_EQ(map.hooks.projection, nullptr);
    EXPECT_EQ(map.hooks.shade_listener, nullptr);
}

}  // namespace
}  // namespace qorse
