// Scrolling the map view: coarse shifts and fine steps driven tick by tick, the picture they
// leave against a full render at the same place, the scroll limits turning or stopping a
// requested direction, the band drawn a batch of cells per step, and the fold onto the
// nearest wrap copy.

#include <gtest/gtest.h>

#include <vector>

#include "terrain_fixture.h"

namespace qorse {
namespace {

using testing::FakeTerrainMap;

class TerrainScrollTest : public ::testing::Test, public testing::TerrainFixture {
protected:
    // A wrapping map larger than the render buffer, a tile per column, so that a picture
    // shifted by a wrong amount shows.
    FakeTerrainMap& BigMap() {
        FakeTerrainMap& m = UseMap(64, 48);
        for (int32_t r = 0; r < 48; ++r)
            for (int32_t c = 0; c < 64; ++c) m.SetTile(c, r, c % 3);
        display.RenderMapView(false);
        return m;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) display.AutoScrollMapView();
    }
    std::vector<uint16_t> Window() const {
        std::vector<uint16_t> pixels;
        TerrainView& v = const_cast<TerrainScrollTest*>(this)->view();
        for (int32_t y = 0; y < 384; ++y)
            for (int32_t x = 0; x < 640; ++x) pixels.push_back(RenderPixel(v.window_x + x, v.window_y + y));
        return pixels;
    }
    // The view window after scrolling equals a full render of the same world offset.
    void ExpectSameAsFullRender(const char* what) {
        const std::vector<uint16_t> scrolled = Window();
        display.RenderMapView(false);
        const std::vector<uint16_t> full = Window();
        int differ = 0;
        for (size_t i = 0; i < full.size(); ++i) differ += scrolled[i] != full[i];
        EXPECT_EQ(differ, 0) << what;
    }
};

TEST_F(TerrainScrollTest, TenTicksAtTheEdgeScrollOneMarginAndLeaveTheWindowAtRest) {
    struct Case {
        int32_t direction;
        int32_t x, y;  // the world offset after ten ticks
    } cases[] = {{0, 0, 60}, {1, -60, 60}, {2, -60, 0}, {3, -60, -60}, {4, 0, -60}};
    for (const Case& c : cases) {
        FakeTerrainMap& m = BigMap();
        app.SetScrollDirection(c.direction);
        EXPECT_EQ(app.AutoScrollDirection, c.direction);
        Ticks(1);
        EXPECT_EQ(view().scrolling, 1);
        EXPECT_EQ(view().scroll_y, c.y / 10) << c.direction;
        Ticks(9);
        EXPECT_EQ(view().scrolling, 0) << c.direction;
        EXPECT_EQ(view().scroll_x, c.x) << c.direction;
        EXPECT_EQ(view().scroll_y, c.y) << c.direction;
        EXPECT_EQ(view().window_x, 60) << c.direction;
        EXPECT_EQ(view().window_y, 60) << c.direction;
        EXPECT_EQ(m.shifted_x, c.x) << c.direction;
        EXPECT_EQ(m.shifted_y, c.y) << c.direction;
        EXPECT_EQ(view().render_offset_x - view().scroll_x, 60);
        EXPECT_EQ(view().render_offset_y - view().scroll_y, 60);
        ExpectSameAsFullRender("after a coarse scroll");
        app.SetScrollDirection(-1);
        Ticks(1);
        EXPECT_EQ(app.AutoScrollDirection, -1);
        view().scroll_x = view().scroll_y = 0;
    }
}

TEST_F(TerrainScrollTest, AScrollUnderWayRunsToItsEndWhenTheMouseLeavesTheEdge) {
    BigMap();
    app.UpdateScrollDirection(320, 0);  // the top edge: north
    EXPECT_EQ(view().view_state, 0);
    Ticks(3);
    app.UpdateScrollDirection(320, 200);
    EXPECT_EQ(view().view_state, -1);
    EXPECT_EQ(app.AutoScrollDirection, 0) << "kept while the coarse scroll runs";
    Ticks(7);
    EXPECT_EQ(view().scroll_y, 60);
    EXPECT_EQ(view().scrolling, 0);
    Ticks(1);  // the next tick ends the scroll and draws the whole view again
    EXPECT_EQ(app.AutoScrollDirection, -1);
    EXPECT_EQ(view().scroll_y, 60);
    ExpectSameAsFullRender("after the scroll ended");
}

TEST_F(TerrainScrollTest, TheBorderAndTheKeysAskForADirection) {
    struct Case {
        int32_t x, y, mode;
        int32_t direction;
    } cases[] = {
        {0, 0, 2, 7},   {639, 10, 2, 1}, {10, 479, 2, 5}, {600, 479, 2, 3}, {300, 0, 2, 0},
        {300, 479, 3, 4}, {0, 200, 5, 6}, {639, 200, 2, 2}, {320, 200, 2, -1}, {0, 200, 4, -2},
    };
    for (const Case& c : cases) {
        view().view_state = -2;
        app.LocalSelection().view_mode = c.mode;
        app.UpdateScrollDirection(c.x, c.y);
        EXPECT_EQ(view().view_state, c.direction) << c.x << "," << c.y << " in mode " << c.mode;
    }
    app.LocalSelection().view_mode = 2;
    app.ModalDepth = 1;
    app.UpdateScrollDirection(0, 0);
    EXPECT_EQ(view().view_state, -2) << "a modal loop holds the map still";
    app.ModalDepth = 0;
    app.SetScrollDirection(6);
    EXPECT_EQ(view().view_state, 6);
    EXPECT_EQ(app.AutoScrollDirection, 6);
}

TEST_F(TerrainScrollTest, TheLimitsTurnOrStopARequestedDirection) {
    struct Case {
        int32_t width, height;
        int32_t requested;
        int32_t turned;
    } cases[] = {
        {2000, 384, 1, 2},    // north-east at the north limit: east
        {640, 384, 1, -1},    // and at the west limit as well: stop
        {2000, 2000, 1, 1},   // nothing in the way
        {2000, 384, 0, -1},
        {2000, 384, 4, -1},
        {2000, 384, 5, 6},    // south-west at the south limit: west
        {640, 2000, 7, 0},    // north-west at the east limit: north
        {640, 2000, 2, -1},
        {640, 2000, 3, 4},    // south-east at the west limit: south
        {0, 0, 0, 0},         // no limits
    };
    for (const Case& c : cases) {
        BigMap();
        app.LimitScrollingInPixels(c.width, c.height);
        app.SetScrollDirection(c.requested);
        Ticks(1);
        EXPECT_EQ(view().view_state, c.turned) << c.width << "x" << c.height << " " << c.requested;
        EXPECT_EQ(app.AutoScrollDirection, c.turned) << c.width << "x" << c.height << " " << c.requested;
        EXPECT_EQ(view().scrolling, c.turned >= 0 ? 1 : 0);
        Ticks(9);
        app.SetScrollDirection(-1);
        Ticks(1);
        view().scroll_x = view().scroll_y = 0;
    }
}

TEST_F(TerrainScrollTest, TheExposedBandIsDrawnInEqualBatchesOverAllButTheLastStep) {
    // 95 cells of 5 x 3 pixels in one row, all in the band that a scroll north exposes.
    FakeTerrainMap& m = UseMap(95, 1, 0.015625f);
    view().SetWrapping(0);
    display.SetMapViewOffset(0, -300);
    view().Scroll(0);
    EXPECT_EQ(view().cells_per_step, 11);  // (95 + 8) div 9: nine steps of 11 cover 99
    for (int step = 1; step <= 10; ++step) {
        m.tiles_asked.clear();
        view().ScrollStep(0);
        EXPECT_EQ(m.tiles_asked.size(), step < 9 ? 11u : step == 9 ? 7u : 0u) << step;
    }
    EXPECT_EQ(view().next_row, 1);
    EXPECT_EQ(view().scrolling, 0);
}

TEST_F(TerrainScrollTest, FarToTheEastTheOffsetFoldsOntoTheNearestCopyWithoutAJump) {
    // 1280 x 576 pixels: the copies lie 1278 east, 576 south (2 east) and so on. A copy is
    // nearer when the larger of its two distances from the origin is smaller.
    FakeTerrainMap& m = BigMap();
    app.SetScrollDirection(2);
    struct Fold {
        int32_t tick, x, y;  // the offset before the coarse scroll that folded
        int32_t dx, dy;
    };
    std::vector<Fold> folds;
    for (int tick = 0; tick < 120; ++tick) {
        const int32_t x = view().scroll_x, y = view().scroll_y;
        Ticks(1);
        if (view().scroll_x != x - 6 || view().scroll_y != y)
            folds.push_back({tick, x, y, view().scroll_x - x + 6, view().scroll_y - y});
    }
    ASSERT_EQ(folds.size(), 2u);
    // At 600 west the copy a map south is 598 away (its 576 is the smaller distance) ...
    EXPECT_EQ(folds[0].tick, 100);
    EXPECT_EQ(folds[0].x, -600);
    EXPECT_EQ(folds[0].dx, 2);
    EXPECT_EQ(folds[0].dy, 576);
    // ... and at 658 west the copy a map east and north is 618 away.
    EXPECT_EQ(folds[1].tick, 110);
    EXPECT_EQ(folds[1].x, -658);
    EXPECT_EQ(folds[1].dx, 1276);
    EXPECT_EQ(folds[1].dy, -576);
    EXPECT_EQ(view().scroll_x, -720 + 2 + 1276);
    EXPECT_EQ(view().scroll_y, 0);
    EXPECT_EQ(m.shifted_x, view().scroll_x) << "the sprites move with every step and fold";
    EXPECT_EQ(m.shifted_y, view().scroll_y);
    EXPECT_EQ(view().render_offset_x - view().scroll_x, 60);
    EXPECT_EQ(view().render_offset_y - view().scroll_y, 60);
    ExpectSameAsFullRender("after the folds");
    // Without wrapping nothing folds.
    view().SetWrapping(0);
    view().scroll_x = -700;
    view().ApplyScroll();
    Ticks(10);
    EXPECT_EQ(view().scroll_x, -760);
}

}  // namespace
}  // namespace qorse
