// Button frames, buttons, rectangles and the translucency switch: the operators' results and
// texts, and how a button is drawn (stay down, stickers cropped to the label area) inside a
// dialog on the screen.

#include <gtest/gtest.h>

#include <string>

#include "ui_fixture.h"

namespace qorse::testing {
namespace {

// Solid puts pictures into the pool and ScreenPixel reads what was drawn. Each Solid call takes
// two pool slots, page first and doodad second, so on an empty pool two calls give pages 0 and 2
// and doodads 1 and 3.
class ButtonOperatorTest : public UiTest {
protected:
    // A 16-bit page filled with a colour, as a doodad of it.
    int32_t Solid(int32_t w, int32_t h, uint16_t colour) {
        GraphicPool& pool = display_.graphic_pool;
        const int32_t page = pool.CreatePage(w, h, true);
        GraphicPage* p = pool.GetPage(page);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) reinterpret_cast<uint16_t*>(p->Row(y))[x] = colour;
        return pool.CreateDoodad(page, 0, 0, w, h);
    }
    // Reads the back buffer, so a test has to redraw before it asks. The value is copied out while
    // the buffer is still locked, before the row pointer goes out of use.
    uint16_t ScreenPixel(int32_t x, int32_t y) {
        GraphicPage* back = display_.LockBackBuffer();
        const uint16_t v = reinterpret_cast<const uint16_t*>(back->Row(y))[x];
        display_.UnlockBackBuffer(back);
        return v;
    }
};

TEST_F(ButtonOperatorTest, TheOperatorsAnswerAsTheirTableSays) {
    const std::string up = std::to_string(Solid(20, 10, 0x1111)), down = std::to_string(Solid(20, 10, 0x2222));
    Run("/up " + up + " def /down " + down + " def /a 0 0 20 10 xywh def");
    struct Case {
        const char* text;
        const char* result;
    };
    // The cases run in order on one interpreter: b, defined in one case, is used by the next. Text
    // before " | " is what stays on the stack, so a refused frame shows as -1 without an error
    // line, while a refused button leaves nothing and reports. A stay-down flag set with 1 reads
    // back as -1. In the last case the 1 beneath the wrong operand is left on the stack.
    const Case cases[] = {
        {"up down a a a a buttonframe poolobjecttype", "2"},
        {"up up a a a 99 buttonframe", "-1"},
        {"up down a a a a buttonframe button poolobjecttype", "3"},
        {"up down a a a a buttonframe down button poolobjecttype", "3"},
        {"99 button", " | button : bad arguments"},
        {"a button", " | button : bad arguments"},
        {"a getxywhdata", "0 0 20 10"},
        {"up getxywhdata", "0 0 0 0 | getxywhdata : no xywh"},
        {"3 4 5 6 xywh getxywhdata", "3 4 5 6"},
        {"/b up down a a a a buttonframe button def b getbuttonstaydown b 1 setbuttonstaydown b getbuttonstaydown",
         "0 -1"},
        {"b 0 setbuttonstaydown b getbuttonstaydown", "0"},
        {"a getbuttonstaydown a 1 setbuttonnofeedback a up setbuttonsticker",
         " | getbuttonstaydown : no button | setbuttonnofeedback : no button | setbuttonsticker : setbuttonsticker: no button"},
        {"up down a a a a buttonframe getbuttonframepageinfo pop pop pop pop pop pop", "20"},
        {"a settranslucency 99 unsettranslucency", " | unsettranslucency : no graphicpage"},
        {"1 /y a a a a buttonframe", "1 | buttonframe : Invalid Operand Type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.result);
    }
}

TEST_F(ButtonOperatorTest, AnAutoFreeFrameTakesItsPagesOutOfThePoolOnlyWhenEachPictureLiesOnIt) {
    GraphicPool& pool = display_.graphic_pool;
    const int32_t up = Solid(20, 10, 1), down = Solid(20, 10, 2);
    const int32_t up_page = 0, down_page = 2;  // the pages Solid made first
    // Guards the slot number written out above: the checks below mean nothing if the picture lies
    // on another page.
    ASSERT_EQ(pool.GetDoodad(up)->page, pool.GetPage(up_page));
    const std::string args = std::to_string(up) + " " + std::to_string(down) + " a a a a buttonframeautofree";
    Run("/a 0 0 20 10 xywh def");
    // The pages are swapped here, 2 for the picture on page 0 and 0 for the one on page 2, so the
    // frame is refused.
    EXPECT_EQ(Run(std::to_string(down_page) + " " + std::to_string(up_page) + " " + args), "-1");
    EXPECT_EQ(pool.KindOf(up_page), Type_GraphicPage) << "a refusal frees nothing";
    const std::string frame = Run(std::to_string(up_page) + " " + std::to_string(down_page) + " " + args);
    EXPECT_EQ(frame, "0") << "the frame takes the first slot it emptied";
    // Slot 0 is left out because the new frame already occupies it; 1, 2 and 3 must be empty.
    for (int32_t h : {up, down_page, down}) EXPECT_EQ(pool.KindOf(h), Type_Nothing) << h;
    // Seven values come back; five rounds of exch pop drop those in between and leave the deepest
    // and the top one.
    EXPECT_EQ(Run(frame + " getbuttonframepageinfo exch pop exch pop exch pop exch pop exch pop"), "20 -1");
}

TEST_F(ButtonOperatorTest, AStayDownButtonShowsItsDownPictureAndAWideStickerIsCroppedEvenly) {
    const std::string up = std::to_string(Solid(40, 20, 0x1111)), down = std::to_string(Solid(40, 20, 0x2222));
    // A sticker of 30 x 4 whose columns say where they came from, in a 10 x 20 label area.
    GraphicPool& pool = display_.graphic_pool;
    const int32_t page = pool.CreatePage(30, 4, true);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 30; ++x) reinterpret_cast<uint16_t*>(pool.GetPage(page)->Row(y))[x] = 0x4000 + x;
    // Cropping 30 columns to 10 cuts (30 - 10) / 2 = 10 on each side, so columns 10 to 19 remain.
    // The area starts at 15 in a dialog at 100, which puts them at x 115 to 124. Four rows centred
    // in 20 start at 8, hence y 108.
    const std::string sticker = std::to_string(pool.CreateDoodad(page, 0, 0, 30, 4));
    Run("/area 15 0 10 20 xywh def /frame " + up + " " + down + " area area area area buttonframe def "
        "/b frame " + sticker + " button def /d 1 dialog def d -1 100 100 {} {} {} {} dialoginfo "
        "d b 0 0 {} {} {} additem pop d opendialog");
    ui_.dialogs.RedrawDialogs(true);
    EXPECT_EQ(ScreenPixel(100, 100), 0x1111);
    EXPECT_EQ(ScreenPixel(115, 108), 0x4000 + 10) << "10 columns cut off on the left";
    EXPECT_EQ(ScreenPixel(124, 108), 0x4000 + 19);
    EXPECT_EQ(ScreenPixel(125, 108), 0x1111) << "and on the right";
    Run("b 1 setbuttonstaydown");
    ui_.dialogs.RedrawDialogs(true);
    EXPECT_EQ(ScreenPixel(100, 100), 0x2222);
    // An xywh is a pool object but no doodad. The button is still down, so its down colour shows
    // where the sticker was.
    Run("b 0 0 0 0 xywh setbuttonsticker");
    ui_.dialogs.RedrawDialogs(true);
    EXPECT_EQ(ScreenPixel(115, 108), 0x2222) << "a sticker that is no doodad removes it";
}

}  // namespace
}  // namespace qorse::testing
