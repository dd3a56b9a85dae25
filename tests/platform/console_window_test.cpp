// The console window without a screen: its font, which lines a scroll position shows and a
// click hits, the edit field, the layout, the input a listener hears, and the pump's hand-over
// of an extra window's events.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/console_font.h"
#include "platform/console_window.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace qorse::platform {
namespace {

// ---------------------------------------------------------------- font

TEST(ConsoleFont, EveryPrintableCharacterHasItsOwnGlyph) {
    // Bitmaps met so far; a failed insert means that two characters look the same.
    std::set<std::vector<uint8_t>> seen;
    for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
        const std::span<const uint8_t> rows = GlyphRows(static_cast<unsigned char>(c));
        ASSERT_EQ(rows.size(), static_cast<size_t>(kGlyphHeight)) << c;
        bool ink = false;
        for (uint8_t r : rows) ink = ink || r != 0;
        // Only the space may have a blank glyph, and it must have one.
        EXPECT_EQ(ink, c != ' ') << "character " << c;
        EXPECT_TRUE(seen.insert({rows.begin(), rows.end()}).second) << "glyph of " << c
                                                                    << " drawn twice";
    }
    // 31 and 127 lie just outside the printable ASCII range. Characters without a glyph give an
    // empty span, so a caller has to check before reading rows.
    for (int c : {0, 9, 31, 127, 160, 255})
        EXPECT_TRUE(GlyphRows(static_cast<unsigned char>(c)).empty()) << c;
}

// ---------------------------------------------------------------- list view

TEST(ConsoleListView, ScrollingStaysWithinTheList) {
    struct Case {
        size_t count;
        int rows;
        long long scroll;  // ScrollBy from the top
        size_t top;
        size_t end;
    };
    // The top can go no further than count minus rows: with 30 lines and 10 rows, scrolling by 25
    // stops at 20 and shows 20 to 29. The end is one past the last line shown. The huge steps
    // check that limiting the position does not overflow.
    const Case cases[] = {
        {0, 10, 5, 0, 0},      // empty
        {5, 10, 3, 0, 5},      // shorter than the view: never scrolls
        {30, 10, 0, 0, 10},
        {30, 10, 7, 7, 17},
        {30, 10, 25, 20, 30},  // stops with the last line at the bottom
        {30, 10, -4, 0, 10},
        {30, 0, 4, 4, 4},      // no room for a row
        {30, 10, (1LL << 62), 20, 30},
        {30, 10, -(1LL << 62), 0, 10},
    };
    for (const Case& c : cases) {
        ConsoleListView v;
        // Rows and count come before the scrolling, since together they set how far it may go.
        v.SetRows(c.rows);
        v.SetCount(c.count);
        v.ScrollBy(c.scroll);
        EXPECT_EQ(v.top(), c.top) << c.count << " " << c.rows << " " << c.scroll;
        EXPECT_EQ(v.end(), c.end) << c.count << " " << c.rows << " " << c.scroll;
    }
}

TEST(ConsoleListView, ShrinkingListOrViewPullsTheTopBack) {
    ConsoleListView v;
    v.SetRows(10);
    v.SetCount(100);
    v.ScrollTo(90);
    // 90 was the furthest top for 100 lines; with 40 lines it is 40 - 10 = 30.
    v.SetCount(40);
    EXPECT_EQ(v.top(), 30u);
    // A taller view lowers the limit too: 40 - 25 = 15.
    v.SetRows(25);
    EXPECT_EQ(v.top(), 15u);
    v.SetCount(0);
    EXPECT_EQ(v.top(), 0u);
}

TEST(ConsoleListView, EnsureVisibleScrollsTheLeast) {
    ConsoleListView v;
    v.SetRows(10);
    v.SetCount(100);
    v.ScrollTo(40);
    v.EnsureVisible(45);  // already shown
    EXPECT_EQ(v.top(), 40u);
    v.EnsureVisible(60);  // below: becomes the bottom row
    EXPECT_EQ(v.top(), 51u);
    v.EnsureVisible(3);   // above: becomes the top row
    EXPECT_EQ(v.top(), 3u);
    v.EnsureVisible(100);  // no such line
    EXPECT_EQ(v.top(), 3u);
}

TEST(ConsoleListView, PointHitsTheLineOfItsRow) {
    ConsoleListView v;
    v.SetRows(4);
    v.SetCount(6);
    v.ScrollTo(1);  // shows 1..4
    struct Case {
        int y;
        int line;
    };
    const Case cases[] = {{-1, -1}, {0, 1}, {11, 1}, {12, 2}, {47, 4}, {48, -1}, {1000, -1}};
    for (const Case& c : cases) EXPECT_EQ(v.LineAt(c.y, 12), c.line) << c.y;
    v.ScrollTo(2);  // shows 2..5; the fourth row is the last line
    EXPECT_EQ(v.LineAt(36, 12), 5);
    v.SetCount(3);  // rows past the end hold no line
    EXPECT_EQ(v.LineAt(24, 12), 2);
    EXPECT_EQ(v.LineAt(36, 12), -1);
    // A row height of 0 hits nothing and must not be used as a divisor.
    EXPECT_EQ(v.LineAt(5, 0), -1);
}

TEST(ConsoleScrollBar, ThumbShowsTheShownPart) {
    struct Case {
        int track;
        long long total, visible, position;
        int start, length;
    };
    // The length is the shown share of the track, 25 of 100 lines giving 25 of 100 pixels. In the
    // long list that share would be below a pixel, so the minimum of 8 applies and the last start
    // is 100 - 8 = 92.
    const Case cases[] = {
        {100, 10, 20, 0, 0, 100},    // everything shown: the thumb fills the track
        {100, 100, 25, 0, 0, 25},
        {100, 100, 25, 75, 75, 25},  // at the end
        {100, 100, 25, 500, 75, 25}, // past the end counts as the end
        {100, 10000, 10, 0, 0, 8},   // never shorter than the minimum
        {100, 10000, 10, 9990, 92, 8},
        {0, 100, 10, 5, 0, 0},
    };
    for (const Case& c : cases) {
        const ScrollThumb t = ComputeScrollThumb(c.track, c.total, c.visible, c.position, 8);
        EXPECT_EQ(t.start, c.start) << c.track << " " << c.total << " " << c.position;
        EXPECT_EQ(t.length, c.length) << c.track << " " << c.total << " " << c.position;
    }
    // Dragging the thumb to where a position puts it gives that position back.
    for (long long p = 0; p <= 75; ++p) {
        const ScrollThumb t = ComputeScrollThumb(100, 100, 25, p, 8);
        EXPECT_EQ(ScrollPositionForThumb(100, 100, 25, t.start, t.length), p);
    }
    // A thumb dragged beyond either end of the track gives the last or the first position.
    EXPECT_EQ(ScrollPositionForThumb(100, 100, 25, 1000, 25), 75);
    EXPECT_EQ(ScrollPositionForThumb(100, 100, 25, -5, 25), 0);
}

// ---------------------------------------------------------------- edit field

// Plays keys on a field: letters insert, '<' '>' move the caret, '^' '$' go home and to the
// end, '#' is Backspace and '~' Delete.
std::string Play(ConsoleEditField* f, std::string_view keys) {
    for (char k : keys) {
        switch (k) {
            case '<': f->Left(); break;
            case '>': f->Right(); break;
            case '^': f->Home(); break;
            case '$': f->End(); break;
            case '#': f->Backspace(); break;
            case '~': f->Delete(); break;
            // The result of Insert is ignored on purpose: a character refused at the limit simply
            // leaves the field as it was.
            default: f->Insert(k); break;
        }
    }
    // Text and caret in one string, so one comparison covers both. The caret is the number of
    // characters before it: "abc" gives "abc|3".
    return f->text() + "|" + std::to_string(f->caret());
}

TEST(ConsoleEditField, EditsAtTheCaret) {
    struct Case {
        const char* keys;
        const char* result;  // text|caret
    };
    // In "abc<<X" the caret goes from 3 back to 1, X is inserted there and the caret moves behind
    // it to 2. In "abc<<<<<>" it stops at 0, so one step right gives 1.
    const Case cases[] = {
        {"abc", "abc|3"},
        {"abc<<X", "aXbc|2"},
        {"abc#", "ab|2"},
        {"abc^#", "abc|0"},     // nothing before the caret
        {"abc^~", "bc|0"},
        {"abc~", "abc|3"},      // nothing after it
        {"abc<<<<<>", "abc|1"}, // the caret stops at the ends
        {"abc^$d", "abcd|4"},
        {"abcdefgh", "abcdef|6"},  // the limit holds for typing
        {"abcdef^<X", "abcdef|0"},
    };
    for (const Case& c : cases) {
        ConsoleEditField f(6);
        EXPECT_EQ(Play(&f, c.keys), c.result) << c.keys;
    }
}

TEST(ConsoleEditField, ProgramTextIsTakenWholeWithTheCaretAtItsEnd) {
    // The limit of 4 holds for typed characters only; SetText may exceed it.
    ConsoleEditField f(4);
    Play(&f, "ab<");
    f.SetText("longer than four");
    EXPECT_EQ(f.text(), "longer than four");
    EXPECT_EQ(f.caret(), 16u);
    // Already beyond the limit, the field takes no more typing but can still be shortened.
    EXPECT_FALSE(f.Insert('x'));
    EXPECT_TRUE(f.Backspace());
}

TEST(ConsoleEditField, ScrollsToKeepTheCaretInView) {
    ConsoleEditField f(100);
    f.SetText("0123456789abcdefghij");  // 20 characters, caret at 20
    // Ten columns with the caret at 20 in the last of them start at 20 - 9 = 11.
    EXPECT_EQ(f.FirstColumn(10), 11u);   // the caret takes the last column
    f.Home();
    EXPECT_EQ(f.FirstColumn(10), 0u);
    for (int i = 0; i < 12; ++i) f.Right();
    // The caret at 12 leaves the first ten columns, so the text scrolls only as far as needed, to
    // 12 - 9 = 3.
    EXPECT_EQ(f.FirstColumn(10), 3u);
    // Moves the caret to 7, inside the shown columns 3 to 12. The first column is remembered
    // between calls, so the view stays put.
    for (int i = 0; i < 5; ++i) f.Left();
    EXPECT_EQ(f.FirstColumn(10), 3u);    // still in view: no scrolling
    f.SetText("abc");                    // short text shows from its start
    EXPECT_EQ(f.FirstColumn(10), 0u);
    // With no columns to show, the result is the caret's own position.
    EXPECT_EQ(f.FirstColumn(0), 3u);
}

// ---------------------------------------------------------------- layout

void ExpectInside(const ConsoleRect& r, int width, int height, const char* name) {
    // An empty rectangle stands for a control that found no room, so its position means nothing.
    if (r.empty()) return;
    EXPECT_GE(r.x, 0) << name;
    EXPECT_GE(r.y, 0) << name;
    EXPECT_LE(r.x + r.width, width) << name;
    EXPECT_LE(r.y + r.height, height) << name;
}

TEST(ConsoleLayout, ControlsFitTheWindowAndDoNotOverlap) {
    // From the usual size down to nothing and even a negative width, as the layout must cope with
    // any size it is given.
    const std::pair<int, int> sizes[] = {{540, 300}, {kConsoleMinWidth, kConsoleMinHeight},
                                         {1600, 900}, {50, 40}, {1, 1}, {0, 0}, {-5, 7}};
    for (const auto& [w, h] : sizes) {
        const ConsoleLayout l = ComputeConsoleLayout(w, h, 640);
        const std::pair<const ConsoleRect*, const char*> rects[] = {
            {&l.list, "list"},           {&l.list_text, "list text"},
            {&l.vertical_bar, "bar"},    {&l.horizontal_bar, "horizontal bar"},
            {&l.command, "command"},     {&l.clear_button, "clear"},
            {&l.stack_label, "label"},   {&l.stack_field, "stack"}};
        for (const auto& [r, name] : rects) ExpectInside(*r, std::max(w, 0), std::max(h, 0), name);
        // Only the separate controls are compared with each other; the list's text area and the
        // bars are checked against the window alone.
        const ConsoleRect* apart[] = {&l.list, &l.command, &l.clear_button, &l.stack_label,
                                      &l.stack_field};
        for (const ConsoleRect* a : apart) {
            for (const ConsoleRect* b : apart) {
                if (a == b || a->empty() || b->empty()) continue;
                // Right and bottom edges are exclusive, so controls that merely touch do not
                // overlap.
                const bool overlap = a->x < b->x + b->width && b->x < a->x + a->width &&
                                     a->y < b->y + b->height && b->y < a->y + a->height;
                EXPECT_FALSE(overlap) << w << "x" << h;
            }
        }
        // Only whole rows count; height left over below the last one holds no line.
        EXPECT_EQ(l.rows, l.list_text.height / kConsoleLineHeight);
        EXPECT_GE(l.rows, 0);
    }
    const ConsoleLayout normal = ComputeConsoleLayout(kConsoleWidth, kConsoleHeight, 640);
    EXPECT_GE(normal.rows, 10);
    EXPECT_FALSE(normal.stack_field.empty());
    EXPECT_FALSE(normal.stack_label.empty());
    // The strict comparison demands a gap of at least one pixel between the controls stacked on
    // each other.
    EXPECT_LT(normal.list.y + normal.list.height, normal.command.y);
    EXPECT_LT(normal.command.y + normal.command.height, normal.clear_button.y);
}

TEST(ConsoleLayout, SidewaysBarOnlyWhenTheExtentIsWiderThanTheRows) {
    // The extent of 640 does not fit into a window of 540, but does fit into the 900 used below.
    const ConsoleLayout narrow = ComputeConsoleLayout(540, 300, 640);
    EXPECT_FALSE(narrow.horizontal_bar.empty());
    EXPECT_EQ(narrow.horizontal_bar.width, narrow.list_text.width);
    const ConsoleLayout wide = ComputeConsoleLayout(900, 300, 640);
    EXPECT_TRUE(wide.horizontal_bar.empty());
    // Both windows are 300 high, so without the sideways bar the text area grows by exactly the
    // bar's height.
    EXPECT_EQ(wide.list_text.height, narrow.list_text.height + narrow.horizontal_bar.height);
}

// ---------------------------------------------------------------- input

struct Heard : ConsoleWindowListener {
    // before is the text ahead of the change. appended is the character added at the end, or zero
    // for any other change: "edit a+b" is b typed after a, while "edit ab" only says that ab was
    // changed somehow.
    void OnCommandEdited(std::string_view before, char appended) override {
        events.push_back("edit " + std::string(before) + (appended ? "+" + std::string(1, appended) : ""));
    }
    void OnCommandEnter(std::string_view text) override {
        // Copied before the command line is cleared, since the view may refer to the very text
        // that SetCommandLine replaces.
        events.push_back("enter " + std::string(text));
        if (clear_on_enter) window->SetCommandLine("");
    }
    void OnLineSelected(int index) override { events.push_back("select " + std::to_string(index)); }
    void OnClearPressed() override { events.push_back("clear"); }
    void OnCloseRequested() override { events.push_back("close"); }
    void OnMoved() override { events.push_back("moved"); }
    void OnFocusChanged(bool focused) override { events.push_back(focused ? "focus" : "blur"); }
    // Counted apart from events, so pointer movement does not disturb the event lists the tests
    // compare.
    void OnMouseMoved() override { ++moves; }
    void OnExposed() override { events.push_back("exposed"); }

    // Hands over the events and empties the list, so each check sees only what happened since the
    // last one.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;
    int moves = 0;
    bool clear_on_enter = false;
    // Needed only for clear_on_enter, and set by the fixture.
    ConsoleWindow* window = nullptr;
};

std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(std::to_string(i) + ">line");
    return lines;
}

class ConsoleWindowInput : public ::testing::Test {
protected:
    // The listener gets its pointer to the window here, because window_ is constructed after
    // heard_.
    void SetUp() override {
        heard_.window = &window_;
        window_.SetHorizontalExtent(640);
        window_.Show();
    }
    // The middle of row r of the list.
    int RowY(int r) const {
        // Aims at the middle of the row, so a click does not depend on how a row's edges are
        // counted.
        return window_.layout().list_text.y + r * kConsoleLineHeight + kConsoleLineHeight / 2;
    }
    int ListX() const { return window_.layout().list_text.x + 20; }
    // Press and release at the same point, the centre of the control.
    void Click(const ConsoleRect& r) {
        window_.MouseDown(r.x + r.width / 2, r.y + r.height / 2);
        window_.MouseUp(r.x + r.width / 2, r.y + r.height / 2);
    }

    // Declared before the window that reports to it, so the listener is still there when the
    // window is destroyed.
    Heard heard_;
    // 98 is the most characters that typing can put into the command line.
    ConsoleWindow window_{&heard_, 98};
};

TEST_F(ConsoleWindowInput, ClickSelectsTheLineShownInItsRow) {
    window_.SetLines(Numbered(100), 0, 99);  // the selection is scrolled into view
    const size_t top = window_.list().top();
    EXPECT_EQ(window_.list().end(), 100u);
    // Two presses without a release between them: the line is selected as the button goes down.
    window_.MouseDown(ListX(), RowY(0));
    window_.MouseDown(ListX(), RowY(2));
    EXPECT_EQ(heard_.Take(), (std::vector<std::string>{"select " + std::to_string(top),
                                                        "select " + std::to_string(top + 2)}));
    EXPECT_EQ(window_.selected(), static_cast<int>(top + 2));

    // Below the last line, and in the list's frame, nothing is hit.
    window_.SetLines(Numbered(3), 0, -1);
    window_.MouseDown(ListX(), RowY(5));
    // The frame starts at list.y, above the text area where the rows begin.
    window_.MouseDown(ListX(), window_.layout().list.y);
    EXPECT_TRUE(heard_.Take().empty());
    EXPECT_EQ(window_.selected(), -1);
}

TEST_F(ConsoleWindowInput, WheelKeysAndBarScrollTheList) {
    window_.SetLines(Numbered(100), 0, 99);
    const size_t bottom = window_.list().top();
    const int rows = window_.list().rows();
    window_.Wheel(0, 1);
    // One step of the wheel scrolls three lines.
    EXPECT_EQ(window_.list().top(), bottom - 3);
    window_.Key(ConsoleKey::kPageUp);
    EXPECT_EQ(window_.list().top(), bottom - 3 - static_cast<size_t>(rows));
    window_.Wheel(0, -1000);
    EXPECT_EQ(window_.list().top(), bottom);

    // The track above the thumb pages up; the thumb dragged to the top goes to the first line.
    const ConsoleRect bar = window_.layout().vertical_bar;
    // The list is at its end, so the first pixels of the bar are track above the thumb.
    window_.MouseDown(bar.x + 2, bar.y + 1);
    EXPECT_EQ(window_.list().top(), bottom - static_cast<size_t>(rows));
    window_.MouseUp(bar.x + 2, bar.y + 1);
    // Back to the end, so that the thumb lies at the bottom of the bar, where the next press
    // expects it.
    window_.Key(ConsoleKey::kPageDown);
    const int thumb_y = bar.y + bar.height - 3;
    window_.MouseDown(bar.x + 2, thumb_y);
    // The drag goes on although the pointer has left the bar, and stops at the first line.
    window_.MouseMove(bar.x + 2, thumb_y - 1000);
    window_.MouseUp(bar.x + 2, thumb_y - 1000);
    EXPECT_EQ(window_.list().top(), 0u);
    window_.MouseMove(bar.x + 2, bar.y + bar.height);  // no longer dragging
    EXPECT_EQ(window_.list().top(), 0u);
    EXPECT_TRUE(heard_.Take().empty());  // scrolling selects nothing

    // Sideways over the extent, never past it.
    window_.Wheel(1000, 0);
    // The furthest sideways position is the extent less the width shown.
    EXPECT_EQ(window_.horizontal_scroll(), 640 - window_.layout().list_text.width);
    window_.Wheel(-1, 0);
    // One sideways step is 18 pixels.
    EXPECT_EQ(window_.horizontal_scroll(), 640 - window_.layout().list_text.width - 18);
}

TEST_F(ConsoleWindowInput, UpAndDownMoveTheSelection) {
    window_.SetLines(Numbered(3), 0, -1);
    window_.Key(ConsoleKey::kDown);  // nothing selected: nowhere to go down from
    window_.Key(ConsoleKey::kUp);    // from nothing: the last line
    window_.Key(ConsoleKey::kUp);
    window_.Key(ConsoleKey::kUp);
    window_.Key(ConsoleKey::kUp);    // stays on the first
    window_.Key(ConsoleKey::kDown);
    // Five reports for six keys: the first Down did nothing, while Up on the first line reports
    // that line again.
    EXPECT_EQ(heard_.Take(), (std::vector<std::string>{"select 2", "select 1", "select 0",
                                                        "select 0", "select 1"}));
}

TEST_F(ConsoleWindowInput, ClearPressesOnlyWhenReleasedOnTheButton) {
    const ConsoleRect b = window_.layout().clear_button;
    // This full click gives the single "clear" expected at the end; the press released off the
    // button must add none.
    Click(b);
    window_.MouseDown(b.x + 2, b.y + 2);
    EXPECT_TRUE(window_.clear_pressed());
    window_.MouseMove(b.x - 20, b.y + 2);
    EXPECT_FALSE(window_.clear_pressed());  // drawn raised while the pointer is off it
    window_.MouseUp(b.x - 20, b.y + 2);
    EXPECT_EQ(heard_.Take(), std::vector<std::string>{"clear"});
}

TEST_F(ConsoleWindowInput, TypingReportsEachChangeOfTheCommandLine) {
    window_.Text("ab");
    window_.Text("\t\x7f");  // control characters type nothing
    // Puts the caret between a and b, so X is an insertion, not an append.
    window_.Key(ConsoleKey::kLeft);
    window_.Text("X");
    window_.Key(ConsoleKey::kBackspace);
    // Delete would remove b unless the caret is first moved behind it.
    window_.Key(ConsoleKey::kEnd);
    window_.Key(ConsoleKey::kDelete);  // nothing after the caret: no change
    window_.Key(ConsoleKey::kEnter);
    // Only a character added at the end is an append.
    EXPECT_EQ(heard_.Take(), (std::vector<std::string>{"edit +a", "edit a+b", "edit ab",
                                                        "edit aXb", "enter ab"}));
    EXPECT_EQ(window_.command().text(), "ab");

    // A listener may change the command line while Enter is being handled.
    heard_.clear_on_enter = true;
    window_.Key(ConsoleKey::kEnter);
    // The listener emptied the line from within OnCommandEnter, while Key was still running; the
    // new text must survive the rest of Key.
    EXPECT_EQ(window_.command().text(), "");
}

TEST_F(ConsoleWindowInput, TypingStopsAtTheLimitAndAClickMovesTheCaret) {
    window_.Text(std::string(120, 'x'));
    EXPECT_EQ(window_.command().text().size(), 98u);
    // One report for each character taken; the 22 beyond the limit are not reported.
    EXPECT_EQ(heard_.Take().size(), 98u);
    window_.SetCommandLine("abcdef");
    const ConsoleRect c = window_.layout().command;
    // The text starts 3 pixels inside the field, so this is the second pixel of the third cell,
    // and the caret goes before that character.
    window_.MouseDown(c.x + 3 + 2 * kCellWidth + 1, c.y + c.height / 2);
    EXPECT_EQ(window_.command().caret(), 2u);
    // Right of the text the caret goes to its end.
    window_.MouseDown(c.x + c.width - 4, c.y + c.height / 2);
    EXPECT_EQ(window_.command().caret(), 6u);
}

TEST_F(ConsoleWindowInput, WindowEventsReachTheListener) {
    window_.Focus(true);
    window_.Focus(true);  // no change, no report
    window_.Moved();
    window_.Exposed();
    window_.CloseButton();
    window_.Focus(false);
    window_.MouseMove(10, 10);
    EXPECT_EQ(heard_.Take(),
              (std::vector<std::string>{"focus", "moved", "exposed", "close", "blur"}));
    EXPECT_EQ(heard_.moves, 1);
    EXPECT_TRUE(window_.visible());  // closing is the listener's to do
}

TEST_F(ConsoleWindowInput, DrawsTheSelectionAndTheTypedText) {
    window_.SetLines(Numbered(5), 0, 1);
    const ConsoleRect c = window_.layout().command;
    // The pixels are stored row by row, so a pixel's index is y * width + x.
    auto at = [this](int x, int y) {
        return window_.pixels()[static_cast<size_t>(y) * static_cast<size_t>(window_.width()) +
                                static_cast<size_t>(x)];
    };
    // Counts black pixels, leaving out two at each edge so that the field's frame does not count
    // as text.
    auto dark_in = [&](const ConsoleRect& r) {
        int n = 0;
        for (int y = r.y + 2; y < r.y + r.height - 2; ++y)
            for (int x = r.x + 2; x < r.x + r.width - 2; ++x) n += at(x, y) == 0 ? 1 : 0;
        return n;
    };
    // Nothing black before typing, so what is counted afterwards comes from the text.
    EXPECT_EQ(dark_in(c), 0);
    window_.Text("1 2 add");
    EXPECT_GT(dark_in(c), 20);
    // The selected row is highlighted across the list; the others are not.
    const int right = window_.layout().list_text.x + window_.layout().list_text.width - 1;
    // Looks at the last pixel column, far beyond the short text, so only a highlight drawn across
    // the whole row passes.
    EXPECT_EQ(at(right, RowY(1)), 0x000080u);
    EXPECT_EQ(at(right, RowY(0)), 0xFFFFFFu);
    window_.Resize(300, 200);
    // The buffer must follow the new size, since its index depends on the width.
    EXPECT_EQ(window_.pixels().size(), 300u * 200u);
    EXPECT_EQ(window_.selected(), 1);
}

// ---------------------------------------------------------------- the pump

class ExtraWindows : public ::testing::Test {
protected:
    // The dummy driver lets SDL run without a screen and makes IsHeadless true; it has to be
    // chosen before a test starts the window system.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    // Shut down before each test as well, so a window system started earlier with another driver
    // is not reused.
    void SetUp() override { ShutdownWindowSystem(); }
    void TearDown() override { ShutdownWindowSystem(); }

    // A press of the A key addressed to one window; the id alone decides who gets it.
    static SDL_Event KeyFor(uint32_t window_id) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window_id;
        e.key.keysym.sym = SDLK_a;
        e.key.keysym.scancode = SDL_SCANCODE_A;
        return e;
    }
};

intptr_t Ignore(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return DefWindowProc(window, message, wparam, lparam);
}

TEST_F(ExtraWindows, TheirEventsGoToTheirHandlerNotTheQueue) {
    ASSERT_TRUE(IsHeadless());
    ASSERT_TRUE(RegisterClass({"VXCLASS", 0, &Ignore}));
    const WindowHandle game = CreateWindow("VXCLASS", "Crown of Ashes", WS_POPUP | WS_VISIBLE, 0,
                                           0, kGameWidth, kGameHeight);
    ASSERT_NE(game, WindowHandle::kNone);
    // Leaves nothing to paint, so no paint message turns up when the queue is expected to be
    // empty.
    ValidateRect(game);
    // Any id other than the game window's own will do; no real SDL window needs to exist for it.
    const uint32_t extra = EventWindowIdOf(game) + 100;
    std::vector<uint32_t> got;
    ASSERT_TRUE(AddExtraWindow(extra, {[&](const SDL_Event& e) { got.push_back(e.type); }, {}}));
    // An id already taken is refused, and so is 0, which EventWindowId gives for events that name
    // no window.
    EXPECT_FALSE(AddExtraWindow(extra, {}));
    EXPECT_FALSE(AddExtraWindow(0, {}));

    InjectEvent(KeyFor(extra));
    Message m;
    // The extra window's handler took the key, so nothing of it may reach the game's queue.
    EXPECT_FALSE(PeekMessage(&m, PM_REMOVE));
    EXPECT_EQ(got, std::vector<uint32_t>{SDL_KEYDOWN});

    // The game's window is untouched by the hook.
    InjectEvent(KeyFor(EventWindowIdOf(game)));
    ASSERT_TRUE(PeekMessage(&m, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.window, game);

    RemoveExtraWindow(extra);
    // After the removal the event is dropped: the handler's count stays at one, and the queue
    // stays empty as well.
    InjectEvent(KeyFor(extra));
    EXPECT_EQ(got.size(), 1u);
    EXPECT_FALSE(PeekMessage(&m, PM_REMOVE));
}

TEST_F(ExtraWindows, HandlerMayRemoveItselfAndShutdownLosesThem) {
    int calls = 0;
    int lost = 0;
    // The first event removes 7 while its handler is still running and adds 8 in its place; the
    // second finds no handler for 7. The pump must therefore not rely on the entry it called still
    // being there when the handler returns.
    ASSERT_TRUE(AddExtraWindow(7, {[&](const SDL_Event&) {
                                       ++calls;
                                       RemoveExtraWindow(7);
                                       AddExtraWindow(8, {{}, [&] { ++lost; }});
                                   },
                                   [&] { ++lost; }}));
    InjectEvent(KeyFor(7));
    InjectEvent(KeyFor(7));
    EXPECT_EQ(calls, 1);
    // Shutting down calls the second function of each window still registered. Window 7 was
    // removed by its owner, so its own is not called.
    ShutdownWindowSystem();
    EXPECT_EQ(lost, 1);  // only 8 was left
    EXPECT_TRUE(AddExtraWindow(8, {}));  // and forgotten
}

TEST_F(ExtraWindows, NoConsoleWindowHeadless) {
    ASSERT_TRUE(IsHeadless());
    Heard heard;
    // Without a screen the caller gets null and must be ready to go on without a console.
    EXPECT_EQ(CreateConsoleWindow(&heard, 98), nullptr);
}

// SDL keeps the window id in a different member for each kind of event, so it has to be looked up
// by type.
TEST(ExtraWindowEvents, NameTheirWindow) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = 5;
    EXPECT_EQ(EventWindowId(e), 5u);
    // Clears the whole union, so the id set for the wheel event cannot be mistaken for that of the
    // next one.
    e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = 6;
    EXPECT_EQ(EventWindowId(e), 6u);
    e = {};
    e.type = SDL_QUIT;
    // A quit event belongs to no window, which is reported as 0.
    EXPECT_EQ(EventWindowId(e), 0u);
}

}  // namespace
}  // namespace qorse::platform
