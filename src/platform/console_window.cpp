// The console window's state, input and drawing; the screen behind it is in
// console_window_sdl.cpp.

#include "platform/console_window.h"

#include <algorithm>

#include "platform/console_font.h"

namespace qorse::platform {

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 6;
// The two one-pixel edges that Sunken draws; whatever lies inside a field starts this far in.
constexpr int kFrame = 2;
constexpr int kBar = 14;
constexpr int kRowHeight = 22;
constexpr int kCommandHeight = 20;
constexpr int kButtonWidth = 64;
constexpr int kStackFieldWidth = 60;
// Drawing, clicking and dragging must all pass this same minimum to ComputeScrollThumb, or a click
// would be judged against a different thumb from the one on screen.
constexpr int kMinThumb = 8;
constexpr int kTextInset = 3;     // from a field's frame to its first character
constexpr int kWheelLines = 3;    // list lines per wheel notch
constexpr const char* kClearText = "Clear";
constexpr const char* kStackText = "Stack Entries";

constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kDarkShadow = 0x404040;
constexpr uint32_t kLight = 0xDFDFDF;
constexpr uint32_t kTrack = 0xE0E0E0;
constexpr uint32_t kHighlight = 0x000080;

int TextWidth(std::string_view text) { return static_cast<int>(text.size()) * kCellWidth; }

// The common part; an empty one is all zero.
ConsoleRect Intersect(const ConsoleRect& a, const ConsoleRect& b) {
    // A negative width or height counts as 0, so such a rectangle ends up as the all-zero result.
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + std::max(a.width, 0), b.x + std::max(b.width, 0));
    const int y1 = std::min(a.y + std::max(a.height, 0), b.y + std::max(b.height, 0));
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

ConsoleRect Inside(const ConsoleRect& r, int width, int height) {
    return Intersect(r, {0, 0, width, height});
}

// Rectangles that only touch do not overlap: one that ends at x = 78 is clear of one that starts
// there.
bool Overlaps(const ConsoleRect& a, const ConsoleRect& b) {
    return !a.empty() && !b.empty() && a.x < b.x + b.width && b.x < a.x + a.width &&
           a.y < b.y + b.height && b.y < a.y + a.height;
}

// Pixels of the window being drawn; every operation clips to the window and to `clip`.
class Canvas {
public:
    // The vector is borrowed and must already hold width * height pixels, stored row by row, as
    // Relayout sizes it.
    Canvas(std::vector<uint32_t>* pixels, int width, int height)
        : pixels_(pixels), width_(width), height_(height) {}

    void Fill(ConsoleRect r, uint32_t color) {
        // Clipping first keeps the row pointers within the vector; a rectangle wholly outside
        // becomes all zero and the loop does not run.
        r = Inside(r, width_, height_);
        for (int y = r.y; y < r.y + r.height; ++y) {
            uint32_t* row = pixels_->data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
            std::fill(row + r.x, row + r.x + r.width, color);
        }
    }

    void Pixel(int x, int y, uint32_t color, const ConsoleRect& clip) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || !clip.Contains(x, y)) return;
        (*pixels_)[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] =
            color;
    }

    // Two-tone edges: `top_left` on the top and left, `bottom_right` on the others.
    void Edge(const ConsoleRect& r, uint32_t top_left, uint32_t bottom_right) {
        if (r.empty()) return;
        // The bottom and right edges are drawn last, so the bottom-left and top-right corners take
        // the bottom_right colour.
        Fill({r.x, r.y, r.width, 1}, top_left);
        Fill({r.x, r.y, 1, r.height}, top_left);
        Fill({r.x, r.y + r.height - 1, r.width, 1}, bottom_right);
        Fill({r.x + r.width - 1, r.y, 1, r.height}, bottom_right);
    }

    void Sunken(const ConsoleRect& r) {
        Edge(r, kShadow, kWhite);
        // The second edge lies one pixel further in; Edge skips it when the rectangle is too small
        // to have an inside.
        Edge({r.x + 1, r.y + 1, r.width - 2, r.height - 2}, kDarkShadow, kLight);
    }

    void Raised(const ConsoleRect& r) {
        Edge(r, kWhite, kDarkShadow);
        Edge({r.x + 1, r.y + 1, r.width - 2, r.height - 2}, kLight, kShadow);
    }

    // Characters without a glyph show as a hollow box, so that they are seen to be there.
    void Text(int x, int y, std::string_view text, uint32_t color, const ConsoleRect& clip) {
        for (char ch : text) {
            // Cells wholly to the right of the clip end the loop and those wholly to the left are
            // skipped, so a long scrolled line costs little. A cell that is partly inside is cut
            // pixel by pixel in Pixel.
            if (x >= clip.x + clip.width) return;
            if (x + kCellWidth > clip.x) Glyph(x, y, static_cast<unsigned char>(ch), color, clip);
            x += kCellWidth;
        }
    }

private:
    void Glyph(int x, int y, unsigned char c, uint32_t color, const ConsoleRect& clip) {
        const std::span<const uint8_t> rows = GlyphRows(c);
        if (rows.empty()) {
            for (int i = 0; i < kGlyphWidth; ++i) {
                Pixel(x + i, y + 1, color, clip);
                Pixel(x + i, y + 6, color, clip);
            }
            for (int j = 1; j < 7; ++j) {
                Pixel(x, y + j, color, clip);
                Pixel(x + kGlyphWidth - 1, y + j, color, clip);
            }
            return;
        }
        for (int j = 0; j < kGlyphHeight; ++j) {
            for (int i = 0; i < kGlyphWidth; ++i) {
                if (rows[static_cast<size_t>(j)] & (0x10 >> i)) Pixel(x + i, y + j, color, clip);
            }
        }
    }

    std::vector<uint32_t>* pixels_;
    int width_;
    int height_;
};

// The three quantities share one unit, list lines for the vertical bar and pixels for the
// horizontal one, since only their proportions shape the thumb.
void DrawBar(Canvas& canvas, const ConsoleRect& bar, bool vertical, long long total,
             long long visible, long long position) {
    if (bar.empty()) return;
    canvas.Fill(bar, kTrack);
    if (total <= visible) return;  // nothing to scroll: a bar without a thumb
    const ScrollThumb t = ComputeScrollThumb(vertical ? bar.height : bar.width, total, visible,
                                             position, kMinThumb);
    const ConsoleRect thumb = vertical ? ConsoleRect{bar.x, bar.y + t.start, bar.width, t.length}
                                       : ConsoleRect{bar.x + t.start, bar.y, t.length, bar.height};
    canvas.Fill(thumb, kFace);
    canvas.Raised(thumb);
}

// How many whole cells fit between the insets: a width of 306 gives 300 / 6 = 50. Render and
// MouseDown both count with it, so a click is measured against the columns that were drawn.
int CommandColumns(const ConsoleLayout& layout) {
    return std::max(0, (layout.command.width - 2 * kTextInset) / kCellWidth);
}

// Centres a text cell in the rectangle and moves it one pixel down: a height of 22 puts it 7 below
// the top, a height of 20 puts it 6 below.
int TextTop(const ConsoleRect& r) { return r.y + (r.height - kCellHeight) / 2 + 1; }

}  // namespace

// Works upwards from the bottom edge, and the list gets what is left. With a height of 300, the
// button row starts at 270, the command field at 244, and the list is 244 - 6 - 8 = 230 high.
// Sizes may go negative on the way; the clipping at the end settles them.
ConsoleLayout ComputeConsoleLayout(int width, int height, int extent) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    ConsoleLayout l;
    const int inner = width - 2 * kMargin;
    const int row_y = height - kMargin - kRowHeight;
    l.clear_button = {kMargin, row_y, std::min(kButtonWidth, inner), kRowHeight};
    l.stack_field = {width - kMargin - kStackFieldWidth, row_y, kStackFieldWidth, kRowHeight};
    const int label_width = TextWidth(kStackText);
    l.stack_label = {l.stack_field.x - kGap - label_width, row_y, label_width, kRowHeight};
    // A narrow window keeps the button and drops what would cover it.
    const ConsoleRect button_zone = {l.clear_button.x, row_y, l.clear_button.width + kGap,
                                     kRowHeight};
    // A window 229 wide would start the label at 77, inside the zone that ends at 78, so the label
    // goes; at 145 the field would start at 77 and goes too.
    if (Overlaps(l.stack_label, button_zone)) l.stack_label = {};
    if (Overlaps(l.stack_field, button_zone)) l.stack_field = {};
    l.command = {kMargin, row_y - kGap - kCommandHeight, inner, kCommandHeight};
    l.list = {kMargin, kMargin, inner, l.command.y - kGap - kMargin};

    const int tx = l.list.x + kFrame;
    const int ty = l.list.y + kFrame;
    // The vertical bar's width comes off whether or not the list can scroll, so the layout does
    // not depend on the number of lines and SetLines needs no Relayout.
    const int tw = l.list.width - 2 * kFrame - kBar;
    int th = l.list.height - 2 * kFrame;
    // The horizontal bar appears only when the widest line does not fit, and it takes its height
    // from both the text area and the vertical bar.
    if (tw < extent) {
        l.horizontal_bar = {tx, ty + th - kBar, tw, kBar};
        th -= kBar;
    }
    l.vertical_bar = {tx + tw, ty, kBar, th};
    l.list_text = {tx, ty, tw, th};

    // In a small window, negative sizes become all-zero rectangles here, which contain no point
    // and draw nothing. The rows are counted afterwards, so they cannot be negative, and a line
    // that only partly fits is not counted.
    for (ConsoleRect* r : {&l.list, &l.list_text, &l.vertical_bar, &l.horizontal_bar, &l.command,
                           &l.clear_button, &l.stack_label, &l.stack_field})
        *r = Inside(*r, width, height);
    l.rows = l.list_text.height / kConsoleLineHeight;
    return l;
}

// Every input call runs in one: what it changed is drawn once, when the outermost call ends.
class ConsoleWindow::InputScope {
public:
    explicit InputScope(ConsoleWindow* w) : w_(w) { ++w_->busy_; }
    // A listener may call setters such as SetLines during an input call: Redraw then only marks
    // dirty_, and the drawing waits until the count is back at 0. Since the window is used here
    // after the callback, a listener must not destroy it from inside one.
    ~InputScope() {
        if (--w_->busy_ == 0 && w_->dirty_) w_->Present();
    }
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

private:
    ConsoleWindow* w_;
};

ConsoleWindow::ConsoleWindow(ConsoleWindowListener* listener, size_t command_limit)
    : listener_(listener), command_(command_limit) {
    Relayout(kConsoleWidth, kConsoleHeight);
}

ConsoleWindow::~ConsoleWindow() = default;

// ---------------------------------------------------------------- what it shows

void ConsoleWindow::SetLines(const std::vector<std::string>& lines, size_t first_changed,
                             int selected) {
    // Lines before first_changed are taken to equal the ones already held and are not copied, so
    // too high an index would leave old text on show. With 5 held, 8 given and first_changed 5,
    // only the last 3 are copied.
    const size_t keep = std::min({first_changed, lines_.size(), lines.size()});
    lines_.resize(keep);
    lines_.insert(lines_.end(), lines.begin() + static_cast<std::ptrdiff_t>(keep), lines.end());
    selected_ = selected >= 0 && static_cast<size_t>(selected) < lines_.size() ? selected : -1;
    // The count must be set before EnsureVisible, which ignores an index that is not below it.
    // Unlike Select, this does not report the selection to the listener.
    list_.SetCount(lines_.size());
    if (selected_ >= 0) list_.EnsureVisible(static_cast<size_t>(selected_));
    Redraw();
}

void ConsoleWindow::SetStackCount(std::string_view text) {
    stack_count_.assign(text);
    Redraw();
}

void ConsoleWindow::SetCommandLine(std::string_view text) {
    command_.SetText(text);
    Redraw();
}

void ConsoleWindow::SetHorizontalExtent(int pixels) {
    extent_ = std::max(pixels, 0);
    // The extent decides whether there is a horizontal bar, and with it the number of rows; the
    // layout pass also pulls the horizontal scroll back into the new range.
    Relayout(width_, height_);
    Redraw();
}

void ConsoleWindow::Show() {
    // Must be set before Redraw, since Present draws nothing while the window is not visible.
    visible_ = true;
    ScreenShow();
    Redraw();
}

void ConsoleWindow::Hide() {
    visible_ = false;
    // A press or drag cut short by hiding is forgotten, so a button release after the next Show
    // does not count as pressing Clear.
    clear_pressed_ = false;
    drag_ = Drag::kNone;
    ScreenHide();
}

void ConsoleWindow::Close() {
    screen_.reset();
    visible_ = false;
    // Cleared without a call to OnFocusChanged; a later Focus(true) then counts as a change again.
    focused_ = false;
}

void ConsoleWindow::Redraw() {
    if (busy_ > 0)
        dirty_ = true;
    else
        Present();
}

void ConsoleWindow::Present() {
    if (!visible_) {
        // Changes made while hidden can be dropped, because Show asks for a full redraw.
        dirty_ = false;
        return;
    }
    FitScreen();
    dirty_ = false;
    Render();
    ScreenPresent();
}

// ---------------------------------------------------------------- input

void ConsoleWindow::MouseDown(int x, int y) {
    InputScope scope(this);
    const ConsoleLayout& l = layout_;
    // A bar with nothing to scroll has no thumb, and a click on it does nothing.
    if (l.vertical_bar.Contains(x, y) && list_.count() > static_cast<size_t>(list_.rows())) {
        const ScrollThumb t =
            ComputeScrollThumb(l.vertical_bar.height, static_cast<long long>(list_.count()),
                               list_.rows(), static_cast<long long>(list_.top()), kMinThumb);
        const int along = y - l.vertical_bar.y;
        if (along < t.start) {
            PageList(-1);
        } else if (along >= t.start + t.length) {
            PageList(1);
        } else {
            drag_ = Drag::kVertical;
            // Where the thumb was taken hold of, so that it does not jump to put its start under
            // the pointer: a thumb at 40 pressed at 47 keeps an offset of 7.
            drag_offset_ = along - t.start;
        }
    } else if (l.horizontal_bar.Contains(x, y)) {
        const ScrollThumb t = ComputeScrollThumb(l.horizontal_bar.width, extent_,
                                                 l.list_text.width, horizontal_scroll_, kMinThumb);
        const int along = x - l.horizontal_bar.x;
        if (along < t.start) {
            ScrollHorizontally(-l.list_text.width);
        } else if (along >= t.start + t.length) {
            ScrollHorizontally(l.list_text.width);
        } else {
            drag_ = Drag::kHorizontal;
            drag_offset_ = along - t.start;
        }
    } else if (l.list_text.Contains(x, y)) {
        const int index = list_.LineAt(y - l.list_text.y, kConsoleLineHeight);
        if (index >= 0) Select(index);
    } else if (l.clear_button.Contains(x, y)) {
        clear_pressed_ = true;
        clear_inside_ = true;
        dirty_ = true;
    } else if (l.command.Contains(x, y)) {
        const int text_x = l.command.x + kTextInset;
        const size_t first = command_.FirstColumn(static_cast<size_t>(CommandColumns(l)));
        // Adding half a cell picks the nearer gap between characters: 2 pixels into a cell puts
        // the caret before it, 3 pixels after it. SetCaret stops a click beyond the text at its
        // end.
        const int column = std::max(0, (x - text_x + kCellWidth / 2) / kCellWidth);
        command_.SetCaret(first + static_cast<size_t>(column));
        dirty_ = true;
    }
}

void ConsoleWindow::MouseUp(int x, int y) {
    InputScope scope(this);
    drag_ = Drag::kNone;
    if (!clear_pressed_) return;
    // Cleared before the listener is called, so that input arriving from within the callback finds
    // the button already up.
    clear_pressed_ = false;
    dirty_ = true;
    // As a push button does: only a release on the button presses it.
    if (layout_.clear_button.Contains(x, y)) listener_->OnClearPressed();
}

void ConsoleWindow::MouseMove(int x, int y) {
    InputScope scope(this);
    // The drag goes on wherever the pointer is, even off the bar, until MouseUp or Hide ends it.
    if (drag_ != Drag::kNone) DragThumb(x, y);
    if (clear_pressed_) {
        const bool inside = layout_.clear_button.Contains(x, y);
        // While the button is held, only crossing its border needs a redraw.
        if (inside != clear_inside_) dirty_ = true;
        clear_inside_ = inside;
    }
    listener_->OnMouseMoved();
}

void ConsoleWindow::Wheel(int dx, int dy) {
    InputScope scope(this);
    if (dy != 0) {
        // A positive dy goes towards earlier lines, so 2 notches move back 6. Widening before the
        // negation keeps the lowest int from overflowing.
        list_.ScrollBy(-static_cast<long long>(dy) * kWheelLines);
        dirty_ = true;
    }
    // One notch is three character cells, 18 pixels.
    if (dx != 0) ScrollHorizontally(dx * kWheelLines * kCellWidth);
}

void ConsoleWindow::Key(ConsoleKey key) {
    InputScope scope(this);
    dirty_ = true;
    // Copied before the switch, because an edit is reported with the text as it was before. Enter
    // passes the copy too, so a listener that calls SetCommandLine does not alter the string it
    // was handed.
    std::string before = command_.text();
    switch (key) {
        case ConsoleKey::kEnter: listener_->OnCommandEnter(before); break;
        case ConsoleKey::kBackspace:
            if (command_.Backspace()) CommandEdited(std::move(before), false, 0);
            break;
        case ConsoleKey::kDelete:
            if (command_.Delete()) CommandEdited(std::move(before), false, 0);
            break;
        case ConsoleKey::kLeft: command_.Left(); break;
        case ConsoleKey::kRight: command_.Right(); break;
        case ConsoleKey::kHome: command_.Home(); break;
        case ConsoleKey::kEnd: command_.End(); break;
        case ConsoleKey::kUp:
            if (lines_.empty()) break;
            // With nothing selected, Up starts at the last line. On the first line it selects that
            // line again, and the listener is told again. Down does nothing in either matching
            // case.
            Select(selected_ < 0 ? static_cast<int>(lines_.size()) - 1 : std::max(selected_ - 1, 0));
            break;
        case ConsoleKey::kDown:
            if (selected_ >= 0 && static_cast<size_t>(selected_) + 1 < lines_.size())
                Select(selected_ + 1);
            break;
        case ConsoleKey::kPageUp: PageList(-1); break;
        case ConsoleKey::kPageDown: PageList(1); break;
    }
}

void ConsoleWindow::Text(std::string_view characters) {
    InputScope scope(this);
    for (char c : characters) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters never enter the field as text; bytes above 127 do, one at a time.
        if (u < 32 || u == 127) continue;
        std::string before = command_.text();
        // Must be read before Insert moves the caret. Text and caret are read afresh for each
        // character, so a listener that changes the field between two of them is taken into
        // account.
        const bool at_end = command_.caret_at_end();
        if (command_.Insert(c)) CommandEdited(std::move(before), at_end, c);
    }
}

void ConsoleWindow::Resize(int width, int height) {
    InputScope scope(this);
    Relayout(width, height);
}

void ConsoleWindow::Relayout(int width, int height) {
    // At least one pixel each way, so pixels_ is never empty.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    layout_ = ComputeConsoleLayout(width_, height_, extent_);
    list_.SetRows(layout_.rows);
    // Moves by nothing, but clamps the old scroll to the new text width, so it has to follow the
    // layout.
    ScrollHorizontally(0);
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kFace);
    dirty_ = true;
}

void ConsoleWindow::Focus(bool focused) {
    InputScope scope(this);
    // A repeated state is ignored, so the listener hears only of changes.
    if (focused == focused_) return;
    focused_ = focused;
    dirty_ = true;
    listener_->OnFocusChanged(focused);
}

void ConsoleWindow::CloseButton() {
    InputScope scope(this);
    // Nothing is hidden or closed here; that is left to the listener.
    listener_->OnCloseRequested();
}

void ConsoleWindow::Moved() {
    InputScope scope(this);
    listener_->OnMoved();
}

void ConsoleWindow::Exposed() {
    InputScope scope(this);
    dirty_ = true;
    listener_->OnExposed();
}

// The index must be that of an existing line, which the callers see to. The listener is called
// last, so a selection it sets through SetLines is not overwritten.
void ConsoleWindow::Select(int index) {
    selected_ = index;
    list_.EnsureVisible(static_cast<size_t>(index));
    dirty_ = true;
    listener_->OnLineSelected(index);
}

void ConsoleWindow::ScrollHorizontally(int pixels) {
    // An extent of 500 over a text width of 360 allows 0 to 140. The sum is made in long long so
    // that a large step cannot overflow before it is clamped.
    const int most = std::max(0, extent_ - layout_.list_text.width);
    const long long to = static_cast<long long>(horizontal_scroll_) + pixels;
    horizontal_scroll_ = static_cast<int>(std::clamp<long long>(to, 0, most));
    dirty_ = true;
}

void ConsoleWindow::PageList(int direction) {
    // Moves the view and leaves the selection alone. When no whole row fits, a page is still one
    // line.
    list_.ScrollBy(static_cast<long long>(direction) * std::max(list_.rows(), 1));
    dirty_ = true;
}

void ConsoleWindow::DragThumb(int x, int y) {
    const ConsoleLayout& l = layout_;
    if (drag_ == Drag::kVertical) {
        const long long total = static_cast<long long>(list_.count());
        const ScrollThumb t = ComputeScrollThumb(l.vertical_bar.height, total, list_.rows(),
                                                 static_cast<long long>(list_.top()), kMinThumb);
        // Only the thumb's length is needed from t, and it does not depend on the scroll position,
        // so it stays the same throughout the drag. A pointer beyond the track's ends gives the
        // first or last position.
        const long long top = ScrollPositionForThumb(
            l.vertical_bar.height, total, list_.rows(), y - l.vertical_bar.y - drag_offset_,
            t.length);
        list_.ScrollTo(static_cast<size_t>(top));
    } else {
        const ScrollThumb t = ComputeScrollThumb(l.horizontal_bar.width, extent_,
                                                 l.list_text.width, horizontal_scroll_, kMinThumb);
        const long long left = ScrollPositionForThumb(l.horizontal_bar.width, extent_,
                                                      l.list_text.width,
                                                      x - l.horizontal_bar.x - drag_offset_,
                                                      t.length);
        // ScrollHorizontally takes a distance, so the current scroll is subtracted from the wanted
        // position.
        ScrollHorizontally(static_cast<int>(left) - horizontal_scroll_);
    }
    dirty_ = true;
}

// The character is passed on only when it was typed at the end of the text; a deletion or an
// insertion further left reports 0.
void ConsoleWindow::CommandEdited(const std::string& before, bool was_at_end, char c) {
    dirty_ = true;
    listener_->OnCommandEdited(before, was_at_end ? c : 0);
}

// ---------------------------------------------------------------- drawing

void ConsoleWindow::Render() {
    const ConsoleLayout& l = layout_;
    Canvas canvas(&pixels_, width_, height_);
    canvas.Fill({0, 0, width_, height_}, kFace);

    canvas.Fill(l.list, kWhite);
    canvas.Sunken(l.list);
    const ConsoleRect& text = l.list_text;
    for (size_t i = list_.top(); i < list_.end(); ++i) {
        const int y = text.y + static_cast<int>(i - list_.top()) * kConsoleLineHeight;
        const bool selected = static_cast<int>(i) == selected_;
        // The highlight spans the whole text width and does not move with the horizontal scroll,
        // while the text on it does.
        if (selected) canvas.Fill({text.x, y, text.width, kConsoleLineHeight}, kHighlight);
        canvas.Text(text.x + 2 - horizontal_scroll_, y + 1, lines_[i], selected ? kWhite : kBlack,
                    text);
    }
    DrawBar(canvas, l.vertical_bar, true, static_cast<long long>(list_.count()), list_.rows(),
            static_cast<long long>(list_.top()));
    DrawBar(canvas, l.horizontal_bar, false, extent_, text.width, horizontal_scroll_);
    // With both bars present, the square where they would meet belongs to neither and is painted
    // over the list's white.
    if (!l.horizontal_bar.empty() && !l.vertical_bar.empty())
        canvas.Fill({l.vertical_bar.x, l.horizontal_bar.y, l.vertical_bar.width,
                     l.horizontal_bar.height},
                    kFace);

    canvas.Fill(l.command, kWhite);
    canvas.Sunken(l.command);
    const ConsoleRect inside = {l.command.x + kFrame, l.command.y + kFrame,
                                l.command.width - 2 * kFrame, l.command.height - 2 * kFrame};
    // The result is never past the caret, and so never past the text's end, which substr requires.
    const size_t first = command_.FirstColumn(static_cast<size_t>(CommandColumns(l)));
    const int text_x = l.command.x + kTextInset;
    canvas.Text(text_x, TextTop(l.command), std::string_view(command_.text()).substr(first),
                kBlack, inside);
    if (focused_) {
        // Glyphs are 5 wide in cells of 6, so the caret stands in the blank column before its
        // character: 4 characters in, it is at text_x + 23. At column 0 it takes the first pixel
        // inside the frame.
        const int caret_x = text_x + static_cast<int>(command_.caret() - first) * kCellWidth - 1;
        canvas.Fill(Intersect({caret_x, l.command.y + 3, 1, l.command.height - 6}, inside),
                    kBlack);
    }

    const bool pressed = clear_pressed();
    if (pressed) {
        canvas.Edge(l.clear_button, kBlack, kBlack);
        canvas.Edge({l.clear_button.x + 1, l.clear_button.y + 1, l.clear_button.width - 2,
                     l.clear_button.height - 2},
                    kShadow, kShadow);
    } else {
        canvas.Raised(l.clear_button);
    }
    const int shift = pressed ? 1 : 0;
    canvas.Text(l.clear_button.x + (l.clear_button.width - TextWidth(kClearText)) / 2 + shift,
                TextTop(l.clear_button) + shift, kClearText, kBlack, l.clear_button);

    // Aligned to the right edge, so a label cut off at the window's left keeps its place. A label
    // or field that the layout dropped is all zero, and everything drawn for it is clipped away.
    canvas.Text(l.stack_label.x + l.stack_label.width - TextWidth(kStackText),
                TextTop(l.stack_label), kStackText, kBlack, l.stack_label);
    canvas.Fill(l.stack_field, kWhite);
    canvas.Sunken(l.stack_field);
    canvas.Text(l.stack_field.x + kTextInset, TextTop(l.stack_field), stack_count_, kBlack,
                {l.stack_field.x + kFrame, l.stack_field.y + kFrame, l.stack_field.width - 2 * kFrame,
                 l.stack_field.height - 2 * kFrame});
}

}  // namespace qorse::platform
