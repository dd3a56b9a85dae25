// The widgets of the dialogs run by scripts on an App with a headless display: edit boxes
// (word wrap, typing, Esc, scrolling, the ticker), containers (drags and their drop codes,
// stacking, the formation rule, combine, swap, compress), sliders (the total kept while thumbs
// push each other), bar graphs, selection boxes and their rubber band, the help panels, the
// selection display mode and the editor's mouse recorder.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "graphics/font.h"
#include "platform/clock.h"
#include "ui/bar_graph.h"
#include "ui/container.h"
#include "ui/edit_box.h"
#include "ui/selection_box.h"
#include "ui/slider.h"
#include "ui_fixture.h"

namespace qorse::testing {
namespace {

using platform::WM_LBUTTONDOWN;
using platform::WM_LBUTTONUP;
using platform::WM_MOUSEMOVE;
using platform::WM_RBUTTONDOWN;

// Sizes in the widget tests follow from the font made here: text is 6 pixels a character and 10 a
// line, so a box 60 wide and 30 high shows three lines. Time stands still unless a test sets it,
// which makes hold times and delays exact.
class WidgetTest : public UiTest {
protected:
    WidgetTest() {
        platform::UseTestClock(true);
        platform::SetTestTime(10000);
        // A font whose every character is 6 pixels wide and 10 high: handle 0.
        GraphicPool& pool = display_.graphic_pool;
        // The font is handed a bare pointer to this page, so the fixture owns the page and holds
        // it for the whole test.
        font_page_ = std::make_unique<GraphicPage>(16, 16);
        auto f = std::make_unique<Font>(font_page_.get(), 6, 10, 0);
        for (int c = 1; c < 256; ++c) {
            Glyph& g = f->glyphs[static_cast<size_t>(c)];
            g.advance = 6;
            g.right = 6;
        }
        // The font takes slot 0, so the first widget a test creates gets handle 1. The tests that
        // call GetEditBox(1) or GetSlot(1) depend on this.
        EXPECT_EQ(pool.Insert(Type_Font, std::move(f)), 0);
        Run("/font 0 def");
    }
    // The constructor switched the clock for the whole platform layer, so it is switched back here
    // for tests that do not use this fixture.
    ~WidgetTest() override { platform::UseTestClock(false); }
    GraphicPool& pool() { return display_.graphic_pool; }
    // Opens a dialog of one item showing the handle at (0, 0) and draws it once, so the
    // widget knows where it stands on the screen.
    void Show(const std::string& handle) {
        // Dialog and item both stand at 0 0, so mouse positions in the tests are also positions
        // inside the widget. The name d stays defined, and a test can use it to change the dialog
        // later.
        Run("/d 4 dialog def d -1 0 0 {} {} {} {} dialoginfo d " + handle + " 0 0 {} {} {} additem pop d opendialog");
        ui_.dialogs.RedrawDialogs(true);
        // Drops whatever opening and drawing wrote, so a test's first look at the log holds only
        // its own lines.
        Lines();
    }
    std::unique_ptr<GraphicPage> font_page_;
};

// ---------------------------------------------------------------- edit boxes

TEST_F(WidgetTest, EditBoxWrapsWordsIntoLines) {
    // 60 pixels: ten characters a line.
    struct Case {
        // Script source, not the final text: the doubled backslash leaves a backslash and an n for
        // the script's own string reader.
        const char* text;
        int lines;
    } cases[] = {
        {"", 0},
        {"short", 1},
        {"exactly 9", 1},
        {"exactly 10", 2},
        // The font breaks at the last space of what fits: "two", "words", "and more", "words".
        {"two words and more words", 4},
        {"line\\nbreak", 2},
        // No space: one character before the first that does not fit, 8 a line.
        {"abcdefghijklmnopqrstuvwxyz", 4},
    };
    for (const Case& c : cases) {
        // Both s and b are defined anew in each round, so every case is measured on a fresh box.
        Run("/s \"" + std::string(c.text) + "\" def");
        EXPECT_EQ(Run("/b 0 60 30 s 0 font 1 editbox def b gettotallines"), std::to_string(c.lines)) << c.text;
    }
    // b is still the box of the last case. The count comes from the height, 30 / 10 = 3, and not
    // from its four lines of text.
    EXPECT_EQ(Run("b getvisiblelines"), "3");
}

TEST_F(WidgetTest, TypingEditsTheScriptStringUpToItsLength) {
    // Two limits apply: the string has room for 20 characters, but the box is made with length 10,
    // and the smaller one stops the typing.
    Run("/s 20 string def /b 0 60 30 s 10 font 1 editbox def");
    Show("b");
    EditBox* box = pool().GetEditBox(1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caret, 0) << "the first edit box of a dialog takes the focus";
    // Characters are sent with true as the second argument, while backspace and the left arrow
    // (37) are sent as key codes with false.
    for (char c : std::string("hello")) ui_.OnKey(static_cast<uint32_t>(c), true, false);
    ui_.OnKey(8, false, false);  // backspace
    EXPECT_EQ(Types("s"), "str:hell");
    // "hell" has 4 characters, so "world" brings it to 9 and the "!" is dropped.
    for (char c : std::string("world!")) ui_.OnKey(static_cast<uint32_t>(c), true, false);
    EXPECT_EQ(Types("b geteditboxtext"), "str:hellworld") << "a box of length 10 holds 9 characters";
    ui_.OnKey(37, false, false);
    EXPECT_EQ(box->caret, 9) << "no caret keys without flag 2";
    // The string was still empty when the box took the focus, so the text put back is empty. The
    // caret of -1 afterwards shows that the box no longer has the focus.
    ui_.OnKey(27, true, false);  // Esc puts back the text of the focus
    EXPECT_EQ(Types("s"), "str:");
    EXPECT_EQ(box->caret, -1);
}

TEST_F(WidgetTest, ABoxWithoutScrollingRefusesWhatDoesNotFitAndOneWithScrollingMovesOn) {
    // Nine letters, a space and nine letters fill exactly two lines of a 60-pixel box, and 20
    // pixels of height show just those two. One more word needs a third line.
    Run("/s 40 string def s \"aaaaaaaaa bbbbbbbbb\" strcpy /t 40 string def t \"aaaaaaaaa bbbbbbbbb\" strcpy");
    Run("/fixed 0 60 20 s 40 font 1 editbox def /scroll 1 60 20 t 40 font 1 editbox def");
    EditBox* fixed = pool().GetEditBox(1);
    EditBox* scroll = pool().GetEditBox(2);
    Interpreter& in = *app_.interpreter;
    std::string saved;
    // The boxes are in no dialog, so the test gives them the focus and the keys directly and
    // supplies the string that holds the saved text.
    fixed->SetFocus(in, saved, true);
    scroll->SetFocus(in, saved, true);
    // Both keys return 1 although neither changes the string, so a result of 1 does not mean that
    // text was added.
    EXPECT_EQ(fixed->OnKey(in, pool(), saved, ' ', true), 1);
    EXPECT_EQ(fixed->OnKey(in, pool(), saved, 'c', true), 1);
    EXPECT_EQ(Types("s"), "str:aaaaaaaaa bbbbbbbbb") << "the third line does not fit two";
    scroll->OnKey(in, pool(), saved, ' ', true);
    scroll->OnKey(in, pool(), saved, 'c', true);
    EXPECT_EQ(Types("t"), "str:aaaaaaaaa bbbbbbbbb c");
    // Three lines with two in view: the view starts at 3 - 2 = 1 so that the new line shows.
    EXPECT_EQ(Run("scroll getstartingline"), "1");
}

TEST_F(WidgetTest, StartingLineStaysInsideTheText) {
    Run("/s \"one two three four five six seven eight nine ten\" def /b 1 30 20 s 0 font 1 editbox def");
    // Four characters a line, two lines in view.
    EXPECT_EQ(Run("b gettotallines b getvisiblelines"), "16 2");
    EXPECT_EQ(Run("b 16 setstartingline b getstartingline"), "0") << "at or beyond the total: unchanged";
    // 15 is below the total of 16 and is accepted, then held at 16 - 2 = 14, so that two lines
    // stay in view.
    EXPECT_EQ(Run("b 15 setstartingline b getstartingline"), "14") << "stops at the last screenful";
    // Stepping has a looser limit than setting: it goes from 14 to 15, the last line, and the
    // second step stays there.
    EXPECT_EQ(Run("b incrementstartingline b incrementstartingline"), "15 15");
    EXPECT_EQ(Run("b decrementstartingline"), "14");
    EXPECT_EQ(Run("/c 0 30 20 s 0 font 1 editbox def c incrementstartingline"), "0") << "no scrolling without flag 1";
}

TEST_F(WidgetTest, TickerWaitsItsDelayThenRisesAndRollsUp) {
    // Flag 8 makes the box a ticker. The box is drawn by hand and never put in a dialog, so the
    // number of draws, on which all its timing rests, is exactly what the loops below say.
    Run("/s \"a b c\" def /b 8 30 40 s 0 font 1 editbox def b 2 seteditscrolldelay b 0 seteditscrolltick");
    EditBox* box = pool().GetEditBox(1);
    GraphicPage page(640, 480);
    // Scroll-in offset: height + 6 - 3 x line height = 16.
    EXPECT_EQ(box->scroll_in_offset, 16);
    // Two draws of delay, three while the first tick counter runs out, then a pixel a draw.
    for (int i = 0; i < 5; ++i) box->Draw(pool(), page, 0, 0);
    EXPECT_EQ(box->scroll_in_offset, 16);
    for (int i = 0; i < 16; ++i) box->Draw(pool(), page, 0, 0);
    EXPECT_EQ(box->scroll_in_offset, 0);
    for (int i = 0; i < 9; ++i) box->Draw(pool(), page, 0, 0);
    EXPECT_EQ(box->starting_line, 0);
    box->Draw(pool(), page, 0, 0);
    EXPECT_EQ(box->starting_line, 1) << "one line rolled up after line height draws";
    EXPECT_EQ(pool().GetSlot(1)->GetState(), 8) << "a ticker asks to be redrawn always";
}

// ---------------------------------------------------------------- containers

class ContainerTest : public WidgetTest {
protected:
    ContainerTest() {
        bg_ = Picture(200, 40);
        item_ = Picture(10, 10);
        Run("/bg " + std::to_string(bg_) + " def /pic " + std::to_string(item_) + " def");
        // Reports are written as spot, item id, b and drop code. In the lines expected below, b is
        // -1 when an item is picked up, 1 when it is set down, and 0 for a trade or a plain click.
        // The three values are taken off the stack in reverse, so b is defined first.
        Run("/log { /b exch def /id exch def /a exch def a print id print b print dropcode print } def");
    }
    // Spots of 20 x 20 side by side; each is "accepted flags quantity max id categories".
    std::string Make(uint32_t flags, std::initializer_list<std::string> spots) {
        // The operands must stand in this order, since the operator takes them from the stack by
        // position. The names bg, font, log and pic are looked up when the script runs, so the
        // constructor has to define them first.
        std::string text = "bg font {log} {} 0 " + std::to_string(flags);
        int x = 0;
        for (const std::string& s : spots) {
            std::istringstream in(s);
            int accepted, sflags, qty, max, id, cat;
            in >> accepted >> sflags >> qty >> max >> id >> cat;
            text += " " + std::to_string(x) + " 0 20 20 " + std::to_string(accepted) + " " + std::to_string(sflags) +
                    " " + std::to_string(qty) + " " + std::to_string(max) + " pic " + std::to_string(id) + " " +
                    std::to_string(cat);
            // Spot i covers x from 20 * i up to the next multiple of 20, so 5, 25 and 45 in the
            // tests lie in spots 0, 1 and 2.
            x += 20;
        }
        // The spot count goes last, on top of the stack, where the operator can read it before it
        // takes the spots.
        return text + " " + std::to_string(spots.size()) + " container";
    }
    // One full press, move and release at height 10, inside the 20-pixel spots. It returns the
    // reports of both the pick-up and the drop.
    std::string Drag(int x0, int x1, uint32_t hold_ms = 50) {
        ui_.OnMouse(WM_LBUTTONDOWN, x0, 10);
        // The clock moves while the button is down, because the container tells a quick click from
        // a long hold by this time.
        platform::SetTestTime(platform::TickCount() + hold_ms);
        ui_.OnMouse(WM_MOUSEMOVE, x1, 10);
        ui_.OnMouse(WM_LBUTTONUP, x1, 10);
        return Lines();
    }
    // Gives quantity (field 3) and item id (field 1): "0 7" means that none is left but the spot
    // still remembers item 7.
    std::string Qty(const std::string& c, int spot) {
        return Run(c + " " + std::to_string(spot) + " 3 getcontainerdata " + c + " " + std::to_string(spot) +
                   " 1 getcontainerdata");
    }
    int32_t bg_ = -1, item_ = -1;
};

TEST_F(ContainerTest, DraggingMovesAnItemAndSaysHowItWent) {
    // Spot 0 holds one of at most five of item 7, in category 1. Spot 1 is empty and accepts
    // category 1; spot 2 accepts only category 2, and 1 & 2 is 0.
    Run("/c " + Make(0, {"1 2 1 5 7 1", "1 2 0 5 -1 0", "2 2 0 5 -1 0"}) + " def");
    Show("c");
    EXPECT_EQ(Drag(5, 25), "0|7|-1|0|1|7|1|4") << "picked up, then moved within (code 4)";
    EXPECT_EQ(Qty("c", 0) + " " + Qty("c", 1), "0 7 1 7");
    EXPECT_EQ(Drag(25, 45), "1|7|-1|0|1|7|1|2")
        << "spot 2 does not accept category 1: the item goes back (code 2)";
    EXPECT_EQ(Drag(25, 26), "1|7|-1|0|1|7|1|1") << "a quick short press is a click";
    EXPECT_EQ(Drag(25, 26, 1500), "1|7|-1|0|1|7|1|3") << "a long hold puts it back (code 3)";
}

TEST_F(ContainerTest, StackingAndAutomaticPlacementPassOverAFullSpot) {
    // Spot 0 the source, above its maximum once it holds anything; spot 1 holds 5 of 5 of
    // the same item; spot 2 is empty.
    Run("/c " + Make(8 | 2, {"1 2 3 0 7 1", "1 2 5 5 7 1", "1 2 0 5 -1 0"}) + " def");
    Show("c");
    // x = 30 lies in spot 1, which is full at 5 of 5, so the item ends in spot 2.
    Drag(5, 30);
    EXPECT_EQ(Qty("c", 1) + " " + Qty("c", 2), "5 7 1 7") << "stacking passes over the full spot";
    Run("/e " + Make(0, {"1 2 3 9 7 1", "1 2 5 5 7 1"}) + " def");
    // Puts the new container in place of item 0 of the open dialog. The redraw after it tells e
    // where it stands; without that, the drags could not find its spots.
    Run("d 0 e 0 0 {} {} {} setitem");
    ui_.dialogs.RedrawDialogs(true);
    Lines();
    Drag(5, 30);
    EXPECT_EQ(Qty("e", 1), "6 7") << "dropped right on it, a full spot takes one more";
    // The refusal needs a quantity above the maximum, not equal to it. At 5 of 5 the first drop
    // made 6; now 6 is above 5, so the item goes back and spot 0 stays at 2.
    Drag(5, 30);
    EXPECT_EQ(Qty("e", 1) + " " + Qty("e", 0), "6 7 2 7") << "and refuses once above its maximum";
}

TEST_F(ContainerTest, AnUncountedSourceNeverRunsOut) {
    // Spot 0 lacks flag 2, so its quantity is not counted down: two drags leave it at 1, while
    // spot 1, which has the flag, counts up to 2.
    Run("/c " + Make(0, {"1 0 1 0 7 1", "1 2 0 9 -1 0"}) + " def");
    Show("c");
    Drag(5, 25);
    Drag(5, 25);
    EXPECT_EQ(Qty("c", 0) + " " + Qty("c", 1), "1 7 2 7");
}

TEST_F(ContainerTest, ExchangeSpotsTradeItemsAndFlags) {
    Run("/c " + Make(0, {"1 18 1 5 7 1", "1 16 1 5 8 1"}) + " def");
    Show("c");
    EXPECT_EQ(Drag(5, 25), "0|7|-1|0|1|7|0|6");
    EXPECT_EQ(Qty("c", 0) + " " + Qty("c", 1), "1 8 1 7");
    // Field 9 holds the flags. Spot 0 began with 18 and spot 1 with 16, so the flags travelled
    // with the items, including the bit 2 that makes a quantity count.
    EXPECT_EQ(Run("c 0 9 getcontainerdata c 1 9 getcontainerdata"), "16 18");
}

TEST_F(ContainerTest, ClickSpotsAndRightClicksReportWithoutADrag) {
    Run("/c " + Make(0, {"1 160 1 5 7 1"}) + " def");
    Show("c");
    ui_.OnMouse(WM_LBUTTONDOWN, 5, 10);
    // The report comes on the press itself, with b at 0: nothing was picked up.
    EXPECT_EQ(Lines(), "0|7|0|1");
    ui_.OnMouse(WM_LBUTTONUP, 5, 10);
    // The log is not read between the release and this press, so the single report expected next
    // also shows that the release wrote nothing.
    ui_.OnMouse(WM_RBUTTONDOWN, 5, 10);
    EXPECT_EQ(Lines(), "0|7|0|8");
    EXPECT_EQ(ui_.container_drag.source, -1);
}

TEST_F(ContainerTest, CombineSwapAndCompressFollowTheirRules) {
    Run("/c " + Make(0, {"1 2 2 5 7 1", "1 2 3 5 9 1", "1 2 0 5 -1 0", "2 2 4 5 3 2"}) + " def");
    // The first spot named is the target: 2 + 3 = 5 of item 7 there, while spot 1 drops to 0 and
    // keeps its id 9.
    Run("c 0 1 combinecontainerspots");
    EXPECT_EQ(Qty("c", 0) + " " + Qty("c", 1), "5 7 0 9") << "quantities add, the target keeps its item";
    // Spot 3 holds category 2, which spot 0 does not accept. The expected text starts with a bar
    // because the script leaves no integer before the error line.
    EXPECT_EQ(Run("c 0 3 swapcontainerspots"), " | swapcontainerspots : SwapSpots failed");
    EXPECT_EQ(Run("c 0 9 combinecontainerspots"), " | combinecontainerspots : CombineSpots failed");
    Run("c compresscontainer");
    EXPECT_EQ(Qty("c", 0) + " " + Qty("c", 1) + " " + Qty("c", 3), "5 7 0 9 4 3")
        << "the item of spot 3 takes a different category mask and stays";
    // Field 23 belongs to the container as a whole, so it is used without a spot number; it can be
    // read but not set.
    EXPECT_EQ(Run("c 23 getcontainerdata c 23 5 setcontainerdata"),
              "4 | setcontainerdata : Container::SetData - cannot set value directly");
    // There is no spot 7 among four, yet the read still leaves a 0, so a script finds the value it
    // expects on the stack.
    EXPECT_EQ(Run("c 7 0 getcontainerdata"), "0 | getcontainerdata : Container::SetData - invalid spot_num");
    EXPECT_EQ(Run("c 1 13 1 setcontainerdata c 1 13 getcontainerdata c 0 17 getcontainerdata"), "1 512");
}

TEST_F(ContainerTest, ExactPlacementKeepsTheFormationRule) {
    // Exact placement, counted spots; spot 0 is empty: a drop there is refused, and the
    // item is put back on its own spot (code 3).
    Run("/c " + Make(16, {"1 2 0 5 -1 0", "1 2 1 5 7 1"}) + " def");
    Show("c");
    // Spot 0 accepts category 1 and has room for five, so neither category nor quantity stops this
    // drop; only the placement rule does.
    EXPECT_EQ(Drag(25, 5), "1|7|-1|0|1|7|1|3");
    EXPECT_EQ(Run("c 0 1 getcontainerdata"), "-1");
}

TEST_F(ContainerTest, ContainersRefuseBadCounts) {
    // Only the count is on the stack here, which works because a bad count is refused before any
    // spot is read. A handle of -1 is left in place of the container.
    EXPECT_EQ(Run("0 container"), "-1 | container : container: invalid # of spots");
    EXPECT_EQ(Run("101 container"), "-1 | container : container: invalid # of spots");
}

// ---------------------------------------------------------------- sliders

class SliderTest : public WidgetTest {
protected:
    SliderTest() {
        // The bar starts at x = 10 and is 200 wide, so it ends at 210, while the background goes
        // on to 220.
        Run("/bg " + std::to_string(Picture(220, 20)) + " def /thumb " + std::to_string(Picture(10, 10)) +
            " def /bar 10 5 200 10 xywh def");
        Run("/log { /i exch def /k exch def /m exch def m print k print i print } def");
    }
    std::string Make(int n) {
        std::string text = "bg bar thumb";
        // The loop runs from 0 to 2n + 1 inclusive, which gives 2n + 2 operands: four for one
        // thumb, eight for three.
        for (int i = 0; i <= 2 * n + 1; ++i) text += " -1";
        return text + " {log} 0 " + std::to_string(n) + " slider";
    }
    // The handle is asked from the script each time, so s must be defined first. stoi reads the
    // leading number and ignores any log lines that follow it.
    Slider* slider() { return pool().GetSlider(static_cast<int32_t>(std::stoi(Run("s")))); }
    int32_t Sum() {
        int32_t t = 0;
        // n thumbs cut the bar into n + 1 segments, hence the inclusive limit.
        for (int i = 0; i <= slider()->thumbs; ++i) t += slider()->values[static_cast<size_t>(i)];
        return t;
    }
};

TEST_F(SliderTest, DraggingTheOnlyThumbToTheEndGivesTheFirstSegmentEverything) {
    Run("/s " + Make(1) + " def 50 50 s setslider");
    Show("s");
    const int32_t at = slider()->boundaries[1] + 2;
    // Past the bar's end, still on the slider: leaving the item would end the drag.
    ui_.OnMouse(WM_LBUTTONDOWN, at, 10);
    ui_.OnMouse(WM_MOUSEMOVE, 215, 10);
    ui_.OnMouse(WM_LBUTTONUP, 215, 10);
    // The first number of each report is the mouse message: 513 press, 512 move, 514 release.
    EXPECT_EQ(Lines(), "513|1|0|512|1|0|514|1|0");
    EXPECT_EQ(Run("s getslider"), "100 0");
}

TEST_F(SliderTest, AThumbPushesItsNeighbourAndTheTotalStays) {
    Run("/s " + Make(3) + " def 40 40 40 40 s setslider");
    Show("s");
    // Boundary 2 lies between segments 1 and 2, so this catches the middle one of three thumbs.
    const int32_t at = slider()->boundaries[2] + 2;
    ui_.OnMouse(WM_LBUTTONDOWN, at, 10);
    for (int x = at; x >= 0; x -= 7) {
        ui_.OnMouse(WM_MOUSEMOVE, x, 10);
        // Checked after each 7-pixel step, so a total that is wrong only in the middle of a push
        // is noticed too: 4 * 40 = 160.
        EXPECT_EQ(Sum(), 160);
    }
    ui_.OnMouse(WM_LBUTTONUP, 0, 10);
    Lines();
    // Segment 2 takes what the two segments on its left lose, 40 + 40 + 40 = 120. Segment 3 lies
    // on the other side of the thumb and keeps its 40.
    EXPECT_EQ(Run("s getslider"), "0 0 120 40") << "segment 1 emptied, then segment 0, thumb 0 pushed";
}

TEST_F(SliderTest, AClickOnTheBarMovesAOneThumbSliderOnly) {
    Run("/s " + Make(1) + " def 50 50 s setslider");
    Show("s");
    ui_.OnMouse(WM_LBUTTONDOWN, 30, 10);
    ui_.OnMouse(WM_LBUTTONUP, 30, 10);
    Lines();
    EXPECT_EQ(Sum(), 100);
    // x = 30 is only 20 pixels into the 200-pixel bar, far left of the middle where 50 and 50 had
    // put the thumb.
    EXPECT_LT(slider()->values[0], 50);
    Run("/s " + Make(2) + " def");
    // No setslider has run on this slider, so these are the starting values.
    EXPECT_EQ(Run("s getslider"), "100 100 100") << "n + 1 values in segment order";
    EXPECT_EQ(Run("0 6 slider"), "-1 | slider : slider: max controls exceeded");
}

// ---------------------------------------------------------------- bar graphs

TEST_F(WidgetTest, BarGraphsCutTheAmountIntoSegments) {
    const int32_t frame = Picture(44, 24), bar = Picture(10, 20);
    Run("/g " + std::to_string(frame) + " " + std::to_string(bar) + " 60 100 0 4 2 -1 bargraph def");
    BarGraph* g = pool().GetBarGraph(std::stoi(Run("g")));
    ASSERT_NE(g, nullptr);
    GraphicPage page;
    page.Create(100, 100, true);
    page.FillRect(0, 0, 100, 100, 0);
    g->Draw(pool(), page, 0, 0);
    // Horizontal bars of 40 pixels, one under another (step 0: the bar is as high as the inner area).
    EXPECT_EQ(g->last_amount, 60);
    EXPECT_EQ(Run("g getbargraph g 20 setbargraph g getbargraph"), "60 20");
    // getbargraph reads field 0, so the result is the 5 and not the 50 written to field 1.
    EXPECT_EQ(Run("g 1 50 setbargraphdata g 0 5 setbargraphdata g getbargraph"), "5");
    // The amount is the third operand, here a string. Unlike a container with a bad count, a
    // refused bar graph leaves no handle at all.
    EXPECT_EQ(Run("1 2 \"x\" 4 5 6 7 8 bargraph"), " | bargraph : bargraph - invalid amount type");
    // Here the amount is a procedure, so the graph follows the variable n without being set.
    Run("/n 7 def /h " + std::to_string(frame) + " " + std::to_string(bar) + " {n} 100 0 4 2 -1 bargraph def");
    PoolObject* o = pool().GetSlot(std::stoi(Run("h")));
    EXPECT_EQ(o->GetState(), 1) << "the procedure's 7 differs from the last drawn 0";
    // The GetState call above already ran the procedure and kept its 7. With updating off, the new
    // 9 is not fetched, so nothing asks for a redraw.
    Run("0 updatebargraphs /n 9 def");
    EXPECT_EQ(o->GetState(), 0);
    EXPECT_EQ(Run("h getbargraph"), "7") << "frozen while updating is off";
    // The switch takes no handle and so is not tied to one graph; it is turned on again before the
    // test ends.
    Run("1 updatebargraphs");
}

// ---------------------------------------------------------------- selection boxes

TEST_F(WidgetTest, RubberBandInvertsWhatItPassesOverAndBack) {
    const int32_t bg = Picture(200, 50), mark = Picture(10, 10);
    Run("/sb selectionbox def sb 0 5 " + std::to_string(bg) + " setselectionbox sb 0 6 " + std::to_string(mark) +
        " setselectionbox sb 0 4 3 setselectionbox");
    // Fields 0 and 1 are an item's x and y: the three items stand at x = 10, 40 and 70, all at y =
    // 10.
    for (int i = 0; i < 3; ++i)
        Run("sb " + std::to_string(i) + " 0 " + std::to_string(10 + 30 * i) + " setselectionbox sb " +
            std::to_string(i) + " 1 10 setselectionbox");
    Run("sb 0 8 { \"changed\" print } setselectionbox");
    Show("sb");
    // A click on item 1 selects it; a second click unselects it.
    ui_.OnMouse(WM_LBUTTONDOWN, 45, 15);
    ui_.OnMouse(WM_LBUTTONUP, 45, 15);
    // Field 9 is a bit mask with one bit for each item: item 1 alone gives 1 << 1 = 2.
    EXPECT_EQ(Run("sb 0 9 getselectionbox"), "2 | changed");
    ui_.OnMouse(WM_LBUTTONDOWN, 45, 15);
    ui_.OnMouse(WM_LBUTTONUP, 45, 15);
    EXPECT_EQ(Run("sb 0 9 getselectionbox"), "0 | changed");
    // A band over all three and back over the last: two items inverted.
    ui_.OnMouse(WM_LBUTTONDOWN, 5, 5);
    ui_.OnMouse(WM_MOUSEMOVE, 95, 30);
    // The band to 95 inverted all three items, mask 7. Drawing back to 50 frees the item at 70,
    // which is inverted again, leaving 7 - 4 = 3.
    ui_.OnMouse(WM_MOUSEMOVE, 50, 30);
    ui_.OnMouse(WM_LBUTTONUP, 50, 30);
    // Each of the two moves changed the mask and ran the procedure once; the press and the release
    // added no call.
    EXPECT_EQ(Run("sb 0 9 getselectionbox"), "3 | changed | changed");
    // Field 4 is the number of items. A count of 32 is not taken and the 3 stays.
    EXPECT_EQ(Run("sb 0 4 32 setselectionbox sb 0 4 getselectionbox"), "3");
    ui_.OnMouse(WM_MOUSEMOVE, 150, 40);
    EXPECT_EQ(Run("sb getselectionboxmouseitem"), "-1");
    EXPECT_EQ(Run("99 0 9 getselectionbox"), "0 | getselectionbox : no selectionbox");
}

// ---------------------------------------------------------------- help panels, display mode

TEST_F(WidgetTest, HelpPanelsKeepTheirChecksForTheFirstOfAnId) {
    EXPECT_EQ(Run("5 addhelppanel 5 getcheckmarkstate"), "-1") << "nothing before maxhelppanels";
    // There is room for three panels, filled by 5, 5 and 6. Panel 7 is dropped, so its state reads
    // -1 below.
    Run("3 maxhelppanels 5 addhelppanel 5 addhelppanel 6 addhelppanel 7 addhelppanel");
    EXPECT_EQ(Run("5 getcheckmarkstate 5 togglehelpcheck 5 getcheckmarkstate 7 getcheckmarkstate"), "1 0 -1");
    EXPECT_EQ(ui_.help_panels.panel(1).checked, 1) << "the second panel of the id is left alone";
    // Panels 5 and 6 both stand at 0 before the last operator, which brings them to 1, the state
    // of a newly added panel.
    Run("5 onetimeonly 6 togglehelpcheck uncheckallhelppanels");
    EXPECT_EQ(Run("5 getcheckmarkstate 6 getcheckmarkstate"), "1 1");
    // onetimeonly marks both panels with id 5, whereas togglehelpcheck reached only the first.
    EXPECT_EQ(ui_.help_panels.panel(0).one_time + ui_.help_panels.panel(1).one_time, 2);
    Run("disablemap");
    EXPECT_EQ(ui_.map_disabled, 1);
    EXPECT_EQ(ui_.arrow_keys_enabled, 0);
    Run("enablemap");
    EXPECT_EQ(ui_.map_disabled, 0);
    EXPECT_EQ(ui_.arrow_keys_enabled, 0) << "only enablearrowkeys turns them on again";
}

TEST_F(WidgetTest, DisplayModeIsKeptPerSeat) {
    EXPECT_EQ(Run("getdisplaymode 0 getblockunitindex 2 getblockunitindex"), "0 -1 -1");
    // 258 is 256 + 2, so its low byte is 2.
    Run("258 setdisplaymode 1 7 3 setblockon");
    EXPECT_EQ(Run("getdisplaymode 1 getblockon 1 getblockunitindex"), "2 7 3") << "the low byte of the mode";
    EXPECT_EQ(Run("3 getblockon"), " | getblockon : no such block");
    Run("resetselectiondisplayingmode");
    EXPECT_EQ(Run("getdisplaymode 1 getblockon 1 getblockunitindex"), "0 0 -1");
    EXPECT_EQ(Run("getcurrdisplayingarmy"), "-1");
}

// ---------------------------------------------------------------- the editor's recorder

TEST(EditInputTest, ClassifiesClicksDragsAndMoves) {
    EditInput e;
    e.Start();
    e.Note(EditInput::kLeftPress, 1000, 5, 6, 0, -1);
    EXPECT_EQ(e.GetData(0, 10), -1) << "a press alone is nothing";
    // The release comes 300 ms after the press, which still counts as a click although the point
    // has moved.
    e.Note(EditInput::kLeftRelease, 1300, 7, 8, 23, -1);
    EXPECT_EQ(e.GetData(0, 10), EDITMODE_LEFT_CLICK);
    // 23 is split by the second argument, 10: 23 % 10 = 3 here and 23 / 10 = 2 in field 7.
    EXPECT_EQ(e.GetData(6, 10), 3);
    EXPECT_EQ(e.GetData(7, 10), 2);
    e.Note(EditInput::kLeftPress, 2000, 5, 6, 0, -1);
    // The same two points as before, but 600 ms apart instead of 300: the time makes this a drag,
    // not the distance.
    e.Note(EditInput::kLeftRelease, 2600, 7, 8, 0, -1);
    EXPECT_EQ(e.GetData(0, 10), EDITMODE_LEFT_DRAG_COMPLETE);
    e.Note(EditInput::kMove, 2700, 9, 9, 0, -1);
    EXPECT_EQ(e.GetData(0, 10), EDITMODE_MOVE_WHILE_UP);
    e.Note(EditInput::kRightPress, 2800, 40, 41, 0, -1);
    e.Note(EditInput::kMove, 2900, 50, 51, 0, -1);
    e.Note(EditInput::kMove, 3000, 60, 61, 0, -1);
    EXPECT_EQ(e.GetData(0, 10), EDITMODE_RIGHT_DRAGGING);
    // Fields 10 and 11 keep the point of the press, 40 and 41, however far the later moves go.
    EXPECT_EQ(e.GetData(10, 10), 40);
    EXPECT_EQ(e.GetData(11, 10), 41);
    EXPECT_EQ(e.GetData(99, 10), -1);
    // Starting again forgets the right press above, so the release that follows has no press to
    // pair with.
    e.Start();
    e.Note(EditInput::kLeftRelease, 5000, 3, 4, 0, -1);
    EXPECT_EQ(e.GetData(0, 10), EDITMODE_LEFT_CLICK) << "a release without a press copies itself";
    EXPECT_EQ(e.GetData(10, 10), 3);
}

}  // namespace
}  // namespace qorse::testing

namespace qorse::testing {
namespace {

// ---------------------------------------------------------------- tooltips

class TooltipTest : public WidgetTest {
protected:
    TooltipTest() {
        button_ = Picture(40, 20);
        Run("font settooltipfont");
        // The dialog stands at 100, 100 and the picture is 40 x 20, so the item covers x 100 to
        // 139 and y 100 to 119. Its first procedure runs when the pointer comes over it and asks
        // for the tooltip.
        Run("/d 4 dialog def d -1 100 100 {} {} {} {} dialoginfo d " + std::to_string(button_) +
            " 0 0 { 2 512 or 0 \"help\\n\" tooltip } {} {} additem pop d opendialog");
        Lines();
    }
    // Moving the clock alone changes nothing; the tooltip passes to its next state in the tick, so
    // the two always go together.
    void Advance(uint32_t ms) {
        platform::SetTestTime(platform::TickCount() + ms);
        ui_.TooltipTick();
    }
    CursorManager& cursor() { return ui_.cursor; }
    int32_t button_ = -1;
};

TEST_F(TooltipTest, AppearsAfterItsDelayBelowTheItemAndGoesAfterItsTime) {
    ui_.dialogs.HandleMouse(WM_MOUSEMOVE, 110, 105);
    EXPECT_EQ(cursor().tooltip_state(), kTooltipPending);
    EXPECT_TRUE(ui_.TooltipPending());
    // One line of the 10-pixel font; "help" is 24 pixels, wider than two cells.
    EXPECT_EQ(cursor().tooltip_width(), 25);
    EXPECT_EQ(cursor().tooltip_height(), 10);
    EXPECT_EQ(cursor().tooltip_x(), 100 + 20 - 12) << "centred under the item";
    EXPECT_EQ(cursor().tooltip_y(), 120);
    Advance(1000);
    EXPECT_EQ(cursor().tooltip_state(), kTooltipPending) << "not before more than the delay";
    // Both limits are strict: after 1000 ms it still waits and at 1001 it shows; after 5000 ms
    // more it still shows and at 5001 it stops.
    Advance(1);
    EXPECT_EQ(cursor().tooltip_state(), kTooltipShown);
    Advance(5000);
    EXPECT_EQ(cursor().tooltip_state(), kTooltipShown);
    Advance(1);
    EXPECT_EQ(cursor().tooltip_state(), kTooltipStopped);
    ui_.dialogs.HandleMouse(WM_MOUSEMOVE, 111, 105);
    EXPECT_EQ(cursor().tooltip_state(), kTooltipStopped) << "the same item runs its hover procedure once";
    Run("resettooltip");
    EXPECT_EQ(cursor().tooltip_state(), kTooltipIdle);
}

TEST_F(TooltipTest, QuickTooltipsShowAtOnceAndTheCentredOneIsNearlyBlack) {
    Run("0 0 \"x\\n\" tooltip_quick");
    // Shown without a tick or any time passing, unlike the tooltip of an item.
    EXPECT_EQ(cursor().tooltip_state(), kTooltipShown);
    EXPECT_EQ(cursor().tooltip_x(), -1) << "no placement word";
    Run("200 200 0 settooltipcolor 0 2 \"x\\n\" center_toolip_quick");
    const GraphicPage& page = cursor().tooltip_page();
    const auto pixel = reinterpret_cast<const uint16_t*>(page.Row(5))[2];
    // The colour set just before is 200 200 0, so this shows that the centred tooltip does not use
    // it. The expected value is worked out in the page's own pixel format.
    EXPECT_EQ(pixel, NearestColour(page, 5, 5, 5));
    EXPECT_EQ(cursor().tooltip_y(), 191) << "below the screen's centre point";
    Run("7 settooltipremain resettooltiptimer");
    // resettooltiptimer puts back 5000 in place of the 7 just set.
    EXPECT_EQ(cursor().tooltip_remain, 5000u);
    Run("0 2 \"x\" tooltip");
    EXPECT_EQ(cursor().tooltip_height(), 0) << "text after the last line feed is not counted";
}

// A held right button tells the scripts what lies under the pointer: the dialog item the
// routing found there, or nothing.
TEST_F(TooltipTest, AHeldRightButtonTellsTheScriptsTheItemUnderThePointer) {
    // The empty procedure consumes nothing, so the three values pushed for it stay on the stack
    // for the test to read.
    Run("{} setrtclickdownproc");
    const std::string dialog = Run("d");
    const struct {
        int32_t x, y;
        std::string under;  // kind, first, second
    } cases[] = {{110, 105, "2 " + dialog + " 0"}, {300, 300, "0 -1 -1"}, {139, 119, "2 " + dialog + " 0"}};
    for (const auto& c : cases) {
        cursor().MoveTo(c.x, c.y);
        ui_.dialogs.HandleMouse(WM_MOUSEMOVE, c.x, c.y);
        app_.FireRightClickDown();
        Interpreter& in = *app_.interpreter;
        // Stops the test before it pops from a stack that is too short.
        ASSERT_GE(in.Count(), 3);
        std::string under;
        // Pop takes the top first, so kind was pushed last.
        for (int i = 0; i < 3; ++i) under += (i ? " " : "") + std::to_string(static_cast<int32_t>(in.Pop().value));
        EXPECT_EQ(under, c.under) << c.x << "," << c.y;
    }
}

TEST(TooltipPlacement, FallsBackToTheSecondWordThenToTheLargerVisiblePart) {
    CursorManager c;
    // A 10 x 10 anchor whose right side touches the edge of a 640-pixel screen, leaving no room on
    // its right.
    const TooltipAnchor right_edge{630, 100, 10, 10};
    int32_t x, y;
    c.PlaceTooltip(8, 4, 30, 10, &right_edge, &x, &y);  // TT_RIGHT does not fit; TT_LEFT does
    // To the right, the text would start at 640; to the left, it starts at 630 - 30 = 600.
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 100);
    c.PlaceTooltip(8, 8 | 2, 30, 10, &right_edge, &x, &y);
    // The right side is held at 639, so x = 639 - 30 = 609, and y = 100 + 10 puts it just under
    // the anchor.
    EXPECT_EQ(x, 609) << "pushed inside 0..639";
    EXPECT_EQ(y, 110);
    c.PlaceTooltip(0, 0, 30, 10, &right_edge, &x, &y);
    EXPECT_EQ(x, -1);
}

}  // namespace
}  // namespace qorse::testing
