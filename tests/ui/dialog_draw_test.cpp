// Drawing the open dialogs on the back buffer: the full redraw from the bottom up with
// transparent backgrounds, the tick's redraw that repaints only inside the dirty rectangles,
// the overflowed list that makes it full, the on-demand repaints, and the cover list of
// opaque dialogs that the map's sprites are not drawn under.

#include <gtest/gtest.h>

#include <string>

#include "ui_fixture.h"

namespace qorse::testing {
namespace {

class DialogDrawTest : public UiTest {
protected:
    void SetUp() override {
        // a: opaque, 100 x 100 at (0, 0); b: transparent, at (50, 50), its left half the key
        // colour, its right half 0x2222.
        const int32_t a = Solid(100, 100, [](int32_t, int32_t) -> uint16_t { return 0x1111; });
        const int32_t b = Solid(100, 100, [](int32_t x, int32_t) -> uint16_t { return x < 50 ? 0 : 0x2222; });
        Run("/a 1 dialog def a " + std::to_string(a) + " 0 0 {} {} {} {} dialoginfo "
            "/b 1 dialog def b " + std::to_string(b) + " 50 50 {} {} {} {} dialoginfo b transparent b modeless "
            "a opendialog b opendialog");
        ui_.dialogs.RedrawDialogs(true);
        display_.FlushDirtyRects();
    }
    int32_t Solid(int32_t w, int32_t h, uint16_t (*colour)(int32_t x, int32_t y)) {
        GraphicPool& pool = display_.graphic_pool;
        const int32_t page = pool.CreatePage(w, h, true);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) reinterpret_cast<uint16_t*>(pool.GetPage(page)->Row(y))[x] = colour(x, y);
        return pool.CreateDoodad(page, 0, 0, w, h);
    }
    uint16_t& Pixel(GraphicPage* back, int32_t x, int32_t y) { return reinterpret_cast<uint16_t*>(back->Row(y))[x]; }
    uint16_t At(int32_t x, int32_t y) {
        GraphicPage* back = display_.LockBackBuffer();
        const uint16_t v = Pixel(back, x, y);
        display_.UnlockBackBuffer(back);
        return v;
    }
    // Scribbles over the three test points, as whatever lies under the dialogs would.
    void Scribble() {
        GraphicPage* back = display_.LockBackBuffer();
        for (auto [x, y] : {std::pair{10, 10}, std::pair{120, 60}, std::pair{60, 60}}) Pixel(back, x, y) = 0x7777;
        display_.UnlockBackBuffer(back);
    }
};

TEST_F(DialogDrawTest, AFullRedrawPaintsFromTheBottomUpThroughTransparentPixels) {
    EXPECT_EQ(At(10, 10), 0x1111);
    EXPECT_EQ(At(60, 60), 0x1111) << "a shows through b's key colour";
    EXPECT_EQ(At(120, 60), 0x2222);
    EXPECT_EQ(At(160, 160), 0);
    // Only the opaque dialog covers the sprites beneath.
    const DirtyRectList& cover = display_.SpriteCoverList();
    EXPECT_EQ(cover.area, 100 * 100);
    EXPECT_TRUE(cover.IsCovered(0, 0, 99, 99));
}

TEST_F(DialogDrawTest, ATickRepaintsOnlyInsideTheDirtyRectangles) {
    Scribble();
    display_.ScreenList().Add(0, 0, 19, 19);
    display_.ScreenList().Add(55, 55, 65, 65);
    ui_.dialogs.RedrawDialogs(false);
    EXPECT_EQ(At(10, 10), 0x1111);
    EXPECT_EQ(At(60, 60), 0x1111) << "both dialogs repainted there, bottom first";
    EXPECT_EQ(At(120, 60), 0x7777) << "outside every dirty rectangle";
    display_.FlushDirtyRects();

    Scribble();
    display_.ScreenList().overflow = 1;
    ui_.dialogs.RedrawDialogs(false);
    EXPECT_EQ(At(120, 60), 0x2222) << "an overflowed list makes the redraw full";
    display_.FlushDirtyRects();
}

TEST_F(DialogDrawTest, RefreshDialogAndRefreshItemRepaintAtTheNextRedraw) {
    Scribble();
    Run("b refreshdialog");
    ui_.dialogs.RedrawDialogs(false);
    EXPECT_EQ(At(120, 60), 0x2222);
    EXPECT_EQ(At(10, 10), 0x7777);
    display_.FlushDirtyRects();

    const std::string rect = std::to_string(display_.graphic_pool.CreateXYWH(0, 0, 8, 8));
    Run("a " + rect + " 6 6 {} {} {} additem pop");
    Scribble();
    Run("a 0 refreshitem a 5 refreshitem 7 0 refreshitem");
    ui_.dialogs.RedrawDialogs(false);
    EXPECT_EQ(At(10, 10), 0x1111) << "inside the item's rectangle";
    EXPECT_EQ(At(60, 60), 0x7777);
}

}  // namespace
}  // namespace qorse::testing
