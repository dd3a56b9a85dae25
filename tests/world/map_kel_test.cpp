// Sprites drawn over the map view by kel players on a headless display: the pixels land where
// the pass drew the sprite, picking finds them, and the debug line plots what it should.

#include <gtest/gtest.h>

#include <memory>

#include "combat/combat_state.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "graphics/display.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_player_util.h"  // the tests' kel writer
#include "world/map_view.h"
#include "world_fixture.h"

namespace qorse {
namespace {

uint16_t BackPixel(Display& display, int32_t x, int32_t y) {
    GraphicPage* back = display.LockBackBuffer();
    const uint16_t v = reinterpret_cast<const uint16_t*>(back->Row(y))[x];
    display.UnlockBackBuffer(back);
    return v;
}

class MapKelTest : public testing::WorldTest {
protected:
    void SetUp() override {
        display.AttachApp(&app_);
        ASSERT_TRUE(display.Init(platform::WindowHandle::kNone, false));
        view = std::make_unique<MapView>(map(), display);
        for (MapCell& c : map().Cells()) c.shade = 0;
    }
    void TearDown() override {
        list().Clear();
        view.reset();
        display.AttachApp(nullptr);
    }
    KelEngineScope engine;  // the test's kels are loaded from memory, without the pool
    Display display;
    std::unique_ptr<MapView> view;
};

TEST_F(MapKelTest, ASpriteSeenAcrossTheSeamIsDrawnAndPickedWhereItWasDrawn) {
    // A 6 x 4 frame of colour 9 registered at its top-left pixel.
    std::unique_ptr<Kel> kel =
        testing::LoadKel(testing::Describe({testing::SequenceOf(0, {testing::SolidFrames(1, 9, 6, 4)})}));
    Sprite* s = Add<SpellEffect>(1, 1);
    s->animation = view->NewAnimation(kel.get());
    ASSERT_NE(KelPlayerOfAnimation(s->animation.get()), nullptr);
    display.terrain_view.wrapping = 1;
    display.terrain_view.wrap_x.fill(4000);
    display.terrain_view.wrap_x[6] = -600;
    display.terrain_view.wrap_x[8] = 0;
    s->screen_x = 700;  // past the east edge; its west copy lies at 100
    s->screen_y = 50;
    list().SortByDepth();

    // Where the frame lies around its registration point is the kel's to say.
    const ScreenRect r = s->animation->FrameRect(100, 50);
    ASSERT_EQ(r.right - r.left, 5);
    ASSERT_EQ(r.bottom - r.top, 3);
    const uint16_t before = BackPixel(display, r.left, r.top);
    map().DrawSprites(true);
    EXPECT_EQ(s->drawn_x, 100);
    EXPECT_NE(BackPixel(display, r.left, r.top), before);
    EXPECT_EQ(BackPixel(display, r.left, r.top), BackPixel(display, r.right, r.bottom));
    EXPECT_EQ(BackPixel(display, r.right + 1, r.top), before);
    EXPECT_EQ(BackPixel(display, r.left + 600, r.top), before);  // not at its unshifted place
    EXPECT_EQ(map().SpriteIdAtScreen(r.left + 2, r.top + 1), s->id);
    EXPECT_EQ(map().SpriteIdAtScreen(r.right + 5, r.top + 1), -1);
}

TEST_F(MapKelTest, TheDebugLineStepsBeforeEachPointAndStaysInsideTheView) {
    const struct {
        int32_t x0, y0, x1, y1;
        std::vector<std::pair<int32_t, int32_t>> lit, dark;
    } cases[] = {
        {10, 10, 14, 10, {{11, 10}, {15, 10}}, {{10, 10}, {16, 10}}},
        {20, 20, 20, 17, {{20, 19}, {20, 16}}, {{20, 20}, {20, 15}}},
        {630, 30, 645, 30, {{638, 30}}, {{639, 30}, {640, 30}}},
        {30, 40, 34, 42, {{31, 40}, {35, 42}}, {{30, 40}}},
    };
    for (const auto& c : cases) {
        display.FillBackBuffer(0);
        map().DrawLine(c.x0, c.y0, c.x1, c.y1, 0x1234);
        for (auto [x, y] : c.lit) EXPECT_EQ(BackPixel(display, x, y), 0x1234) << c.x0 << "," << c.y0 << " at " << x << "," << y;
        for (auto [x, y] : c.dark) EXPECT_EQ(BackPixel(display, x, y), 0) << c.x0 << "," << c.y0 << " at " << x << "," << y;
    }
    // A line of a wild projection is walked only where it can be seen.
    display.FillBackBuffer(0);
    map().DrawLine(INT32_MIN, 100, INT32_MAX, 100, 0x1234);
    EXPECT_EQ(BackPixel(display, 1, 100), 0x1234);
    EXPECT_EQ(BackPixel(display, 638, 100), 0x1234);
    EXPECT_EQ(BackPixel(display, 0, 100), 0);
    map().DrawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX - 1, 0x1234);  // the diagonal of it all
}

}  // namespace
}  // namespace qorse
