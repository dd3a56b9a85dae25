// Dialogs and their items: the operators' results and error texts, what the mouse hits
// (items on top of one another, transparent pixels, modal and modeless dialogs, opaque
// backgrounds), the focus that a click moves, and the held button that repeats.

#include <gtest/gtest.h>

#include <string>

#include "ui_fixture.h"

namespace qorse::testing {
namespace {

using platform::WM_LBUTTONDOWN;
using platform::WM_LBUTTONUP;
using platform::WM_MOUSEMOVE;
using platform::WM_RBUTTONUP;

class DialogTest : public UiTest {};

// The rows run in order on one interpreter and one dialog table, so a row may lean on what earlier
// ones left. maxdialogs starts the table afresh, which is why the third row gets the identifiers
// 285212672 and 285212673 again. In a result the integers left on the stack come first and the
// error texts follow, each after a bar.
TEST_F(DialogTest, TheArrayAndTheRecordsAnswerAsTheirOperatorsSay) {
    struct Case {
        const char* text;
        const char* result;
    };
    const std::string d0 = Id(0), d1 = Id(1);
    // Dialog 285212672 has room for two items, so additem answers 0, then 1, then fails; the
    // duplicate refused in between used up no place. The three pops after getitem drop the
    // procedures and leave handle, x and y, so "0 6 5" is the item added second.
    const Case cases[] = {
        {"0 maxdialogs 3 dialog", "-1"},
        {"2 maxdialogs 1 dialog 0 dialog 1 dialog", "285212672 285212673 -1"},
        {"20 maxdialogs 2 dialog 1 dialog", "285212672 285212673"},
        {"7 3 setmaxitems", " | setmaxitems : bad dialog identifier"},
        {"/y 3 setmaxitems", " | setmaxitems : Invalid Operand Type"},
        // Items: full, the same sub-dialog twice, the same handle at the same place.
        {"/r 0 0 10 10 xywh def 285212672 r 5 5 {} {} {} additem", "0"},
        {"285212672 r 5 5 {} {} {} additem", "-1 | additem : duplicate item in same position"},
        {"285212672 r 6 5 {} {} {} additem", "1"},
        {"285212672 r 7 5 {} {} {} additem", "-1 | additem : additem failed - max exceeded"},
        {"/c 3 dialog def c 285212673 0 0 {} {} {} additem c 285212673 1 1 {} {} {} additem",
         "0 -1 | additem : duplicate subdialogs not supported"},
        {"c c 0 0 {} {} {} additem 285212673 c 0 0 {} {} {} additem",
         "-1 -1 | additem : duplicate subdialogs not supported | additem : duplicate subdialogs not supported"},
        {"285212672 addblankitem 7 addblankitem", "-1 -1 | addblankitem : dialog full | addblankitem : no such dialog"},
        {"285212672 1 getitem pop pop pop", "0 6 5"},
        {"285212672 4 getitem", " | getitem : no such element"},
        {"285212672 1 r 9 9 {} {} {} setitem 285212672 1 getitem pop pop pop", "0 9 9"},
        {"285212672 5 r 9 9 {} {} {} setitem", " | setitem : setitem failed"},
        {"285212672 1 3 4 setitemposition 285212672 1 getitem pop pop pop", "0 3 4"},
        {"7 0 3 4 setitemposition", " | setitemposition : no such dialog"},
        {"285212672 getdialogbackground 285212672 42 setdialogbackground 285212672 getdialogbackground",
         "-1 42"},
        {"285212672 getclosepopupsproc setdialogdict", "285212672"},
        {"285212672 77 setdialogdict 285212672 getdialogdict", "77"},
        {"7 modeless 7 opaque", " | modeless : no dialog | opaque : no dialog"},
        {"currentdialog currentdialogitem 285212672 getfocus", "-1 -1 -1"},
        {"5 20 setbuttonrepeatintervals", ""},
        {"285212672 0 setbuttonrepeat", " | setbuttonrepeat : setbuttonrepeat-no such button"},
        {"285212672 9 setbuttonrepeat", " | setbuttonrepeat : setbuttonrepeat-no such element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.result);
    }
    // The operator was given 5 and 20, yet both fields end at 10, so the pair is not stored as
    // given. ButtonTest, whose script sets no intervals, repeats after 10 passes and then every 5.
    EXPECT_EQ(ui_.dialogs.repeat_delay, 10);
    EXPECT_EQ(ui_.dialogs.repeat_interval, 10);
}

TEST_F(DialogTest, AFreedDialogKeepsItsFlagsActivateProcedureDictionaryAndParent) {
    // Dialog b becomes an item of a, which gives it a parent, and then receives flags, a
    // dictionary value and an activate procedure before it is freed. Dialog a stays, so slot 1 is
    // the only one given back.
    Run("/a 2 dialog def /b 2 dialog def a b 10 20 {} {} {} additem pop "
        "b modeless b translucent b 5 setdialogdict b { 1 pop } setactivateprocedure b free");
    EXPECT_EQ(ui_.dialogs.GetDialog(kDialogIdBase + 1), nullptr);
    EXPECT_EQ(Run("3 dialog"), Id(1)) << "the lowest free slot is taken again";
    const Dialog* b = ui_.dialogs.GetDialog(kDialogIdBase + 1);
    ASSERT_NE(b, nullptr);
    // The flags, procedure, dictionary and parent come from the freed b, as the new call set none
    // of them; only the item limit, 3, is its own. The parent is kept as a slot index, so 0 means
    // dialog a and not "no parent".
    EXPECT_EQ(b->flags, kDialogModeless | kDialogTranslucent);
    EXPECT_TRUE(b->activate_proc.is_proc());
    EXPECT_EQ(b->dict.value, 5u);
    EXPECT_EQ(b->parent, 0);
    EXPECT_EQ(b->max_items, 3);
}

TEST_F(DialogTest, InfoCentresAndTakesTheSizeOfItsBackground) {
    const int32_t bg = Picture(100, 50);
    // Coordinates of -1 ask for centring, which needs the size taken from the background first: on
    // a 640 x 480 screen x = (640 - 100) / 2 = 270 and y = (480 - 50) / 2 = 215.
    Run("/d 1 dialog def d " + std::to_string(bg) + " -1 -1 {} {} {} {} dialoginfo");
    const Dialog* d = ui_.dialogs.GetDialog(kDialogIdBase);
    EXPECT_EQ(d->width, 100);
    EXPECT_EQ(d->height, 50);
    EXPECT_EQ(d->x, 270);
    EXPECT_EQ(d->y, 215);
    // A sub-dialog stands where its parent's item puts it, and follows the parent.
    Run("/s 1 dialog def /p 1 dialog def p s 30 40 {} {} {} additem pop "
        "s -1 0 0 {} {} {} {} dialoginfo p 100 100 dialogposition");
    // The parent's move to (100, 100) is added to the item's offset (30, 40), giving (130, 140);
    // the 0 0 in the sub-dialog's own dialoginfo does not count.
    EXPECT_EQ(ui_.dialogs.GetDialog(kDialogIdBase + 1)->x, 130);
    EXPECT_EQ(ui_.dialogs.GetDialog(kDialogIdBase + 1)->y, 140);
}

// A dialog at (100, 100) with two overlapping rectangles and a picture with a hole.
class HitTest : public DialogTest {
protected:
    void SetUp() override {
        // The function marks the transparent pixels: the top left 10 x 10 of the picture is the
        // hole.
        const int32_t picture = Picture(20, 20, [](int32_t x, int32_t y) { return x < 10 && y < 10; });
        // On the screen item 0 covers x 100 to 149 and item 1 x 110 to 159, both y 100 to 119, and
        // the picture starts at (100, 140). The three procedures of an item are hover, left click
        // and right click, in that order.
        Run("/d 5 dialog def d -1 100 100 {} {} {} {} dialoginfo "
            "/r 0 0 50 20 xywh def "
            "d r 0 0 {} { \"lower\" print } {} additem pop "
            "d r 10 0 {} { \"upper\" print } { \"right\" print } additem pop "
            "d " + std::to_string(picture) + " 0 40 { \"hover\" print } { \"picture\" print } {} additem pop "
            "/below 1 dialog def below -1 0 0 {} {} {} {} dialoginfo "
            "below r 0 0 {} { \"below\" print } {} additem pop");
    }
};

TEST_F(HitTest, TheItemAddedLastIsOnTopAndPicturesAreHitOnlyWhereTheyHavePixels) {
    Run("d opendialog");
    EXPECT_EQ(Click(105, 105), "lower");
    EXPECT_EQ(Click(115, 105), "upper") << "both rectangles lie under the point";
    EXPECT_EQ(Click(159, 119), "upper") << "right and bottom edges lie outside, this is the last pixel";
    EXPECT_EQ(Click(160, 105), "");
    EXPECT_EQ(Mouse(WM_RBUTTONUP, 115, 105), "right");
    EXPECT_EQ(Click(115, 145), "hover|picture");
    EXPECT_EQ(Click(115, 146), "picture") << "the hover procedure runs only when the pointer enters an item";
    EXPECT_EQ(Click(105, 145), "") << "a transparent pixel of the picture";
    EXPECT_EQ(Run("currentdialog currentdialogitem"), "-1 -1");
    Mouse(WM_MOUSEMOVE, 115, 150);
    EXPECT_EQ(Run("currentdialog currentdialogitem"), Id(0) + " 2");
}

TEST_F(HitTest, AModalDialogSwallowsWhatAModelessOnePassesDown) {
    // The order of opening sets the stacking, so d lies on top. The point (5, 5) is inside the
    // rectangle of the lower dialog and outside all of d's items.
    Run("below opendialog d opendialog");
    EXPECT_EQ(Click(5, 5), "") << "the modal top dialog hits nothing and passes nothing";
    EXPECT_TRUE(ui_.dialogs.HandleMouse(WM_LBUTTONDOWN, 5, 5));
    Run("d modeless");
    EXPECT_EQ(Click(5, 5), "below");
    Run("below modeless");
    EXPECT_FALSE(ui_.dialogs.HandleMouse(WM_LBUTTONDOWN, 300, 300)) << "the map gets it";
    // An opaque pixel of a modeless dialog's background takes the click; a transparent one
    // lets it through.
    const int32_t bg = Picture(40, 40, [](int32_t x, int32_t) { return x < 20; });
    // Both clicks have y = 325, between d's rectangles, which end at 319, and its picture, which
    // starts at 340, so only the background decides. x = 305 is its column 5, transparent, and
    // reaches the lower dialog; x = 325 is column 25, opaque, and stops there although the lower
    // rectangle lies under it too.
    Run("below -1 300 320 {} {} {} {} dialoginfo d " + std::to_string(bg) + " 300 300 {} {} {} {} dialoginfo");
    EXPECT_EQ(Click(305, 325), "below");
    EXPECT_EQ(Click(325, 325), "");
}

TEST_F(HitTest, AClickMovesTheFocusSoThatAModalDialogNoLongerSwallowsKeys) {
    Run("d opendialog");
    EXPECT_TRUE(ui_.dialogs.HandleKey('x', true)) << "a modal dialog swallows a key that nothing takes";
    Click(105, 105);
    EXPECT_EQ(Run("d getfocus below getfocus"), "0 -1");
    EXPECT_FALSE(ui_.dialogs.HandleKey('x', true)) << "the focused button declines and the key goes on";
}

class ButtonTest : public DialogTest {
protected:
    void SetUp() override {
        // Two buttons are made from one frame, so they look alike but are pressed separately. The
        // click procedure of the first adds to a script variable, which lets a test count its
        // runs.
        const std::string up = std::to_string(Picture(30, 10)), down = std::to_string(Picture(30, 10));
        Run("/a 0 0 30 10 xywh def /frame " + up + " " + down + " a a a a buttonframe def "
            "/held frame button def /other frame button def /count 0 def "
            "/d 2 dialog def d -1 0 0 {} {} {} {} dialoginfo "
            "d held 0 0 {} { /count count 1 add def } {} additem pop "
            "d other 0 20 {} { \"other\" print } {} additem pop "
            "d 0 setbuttonrepeat d opendialog");
        ui_.dialogs.RedrawDialogs(true);  // the full redraw that follows an open
    }
    int32_t Count() { return std::stoi(Run("count")); }
    // The delay and interval of a held button are counted in these redraw passes, not in clock
    // time.
    void Passes(int n) {
        for (int i = 0; i < n; ++i) ui_.dialogs.RedrawDialogs(false);
    }
};

TEST_F(ButtonTest, AHeldRepeatButtonFiresAtThePressAfterTheDelayAndThenEveryInterval) {
    Mouse(WM_LBUTTONDOWN, 5, 5);
    EXPECT_EQ(Count(), 1) << "at the press";
    Passes(9);
    EXPECT_EQ(Count(), 1);
    Passes(1);
    EXPECT_EQ(Count(), 2) << "at the 10th pass";
    Passes(5);
    EXPECT_EQ(Count(), 3);
    Passes(5);
    EXPECT_EQ(Count(), 4);
    Mouse(WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(Count(), 4) << "the release does not run it again";
    Passes(20);
    EXPECT_EQ(Count(), 4);
}

TEST_F(ButtonTest, MovingOntoAnotherItemOrRedrawingOnDemandDoesNotRepeat) {
    Mouse(WM_LBUTTONDOWN, 5, 5);
    // If these nine redraws counted, the nine passes below would go beyond the delay of ten and
    // the button would fire.
    Run("9 { refreshdirty } repeat");
    EXPECT_EQ(Count(), 1) << "refreshdirty's redraws are not passes of the held button";
    Passes(9);
    EXPECT_EQ(Count(), 1);
    // The left button is still down while the pointer moves to the second button, which covers y
    // 20 to 29. That ends the repeat for good, and a later click there works normally.
    Mouse(WM_MOUSEMOVE, 5, 25);
    Passes(20);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(ui_.dialogs.repeating_handle, -1);
    EXPECT_EQ(Click(5, 25), "other");
}

TEST_F(ButtonTest, APlainButtonRunsItsClickOnTheReleaseAndNoFeedbackKeepsItDown) {
    Run("d 0 held 0 0 {} { /count count 1 add def } {} setitem held 1 setbuttonnofeedback");
    ui_.dialogs.GetDialog(kDialogIdBase);
    Button* b = display_.graphic_pool.GetButton(std::stoi(Run("held")));
    // The setup made this button a repeating one, which would run its procedure at the press;
    // without the bit the click waits for the release.
    b->flags &= ~kButtonRepeatBit;
    Mouse(WM_LBUTTONDOWN, 5, 5);
    EXPECT_EQ(Count(), 0);
    Mouse(WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(b->flags & kButtonPressedBit) << "no feedback: the button still shows down";
}

}  // namespace
}  // namespace qorse::testing
