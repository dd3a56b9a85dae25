#pragma once
// The logic of the console window's controls, apart from any screen: which list lines a
// scroll position shows, which line a point hits, where a scroll bar's thumb sits, and the
// one-line edit field with its caret.

#include <cstddef>
#include <string>
#include <string_view>

namespace qorse::platform {

struct ConsoleRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Contains(int px, int py) const {
        return px >= x && py >= y && px - x < width && py - y < height;
    }
    bool empty() const { return width <= 0 || height <= 0; }
};

// A list of `count` lines seen through a window of `rows` whole rows, the first shown being
// `top`. Every change keeps top within 0..MaxTop, so a shrinking list never leaves the view
// past its end.
class ConsoleListView {
public:
    void SetCount(size_t count);
    void SetRows(int rows);
    size_t count() const { return count_; }
    int rows() const { return rows_; }
    size_t top() const { return top_; }
    // One past the last line shown.
    size_t end() const;
    size_t MaxTop() const;

    void ScrollTo(size_t top);
    void ScrollBy(long long delta);
    // Scrolls the least that shows the line.
    void EnsureVisible(size_t index);
    // The line shown `y` pixels below the top of the list's text area, -1 for none (above
    // it, below the last line, or in a row past the end of the list).
    int LineAt(int y, int line_height) const;

private:
    size_t count_ = 0;
    int rows_ = 0;
    size_t top_ = 0;
};

// Where a scroll bar's thumb sits in its track, in pixels from the track's start.
struct ScrollThumb {
    int start = 0;
    int length = 0;
};
// `total` units of which `visible` are shown from `position` on, in a track `track` pixels
// long. The thumb fills the track when everything is shown, and is never shorter than
// `min_length` (nor longer than the track).
ScrollThumb ComputeScrollThumb(int track, long long total, long long visible, long long position,
                               int min_length);
// The position that puts the thumb's start `start` pixels into the track.
long long ScrollPositionForThumb(int track, long long total, long long visible, int start,
                                 int thumb_length);

// A one-line edit field. The limit holds for what is typed; text the program sets is taken
// whole, as an edit control's own text is.
class ConsoleEditField {
public:
    explicit ConsoleEditField(size_t limit) : limit_(limit) {}

    const std::string& text() const { return text_; }
    size_t caret() const { return caret_; }
    size_t limit() const { return limit_; }
    bool caret_at_end() const { return caret_ == text_.size(); }

    // Replaces the text; the caret goes to its end.
    void SetText(std::string_view text);
    // Inserts at the caret; false when the field is full.
    bool Insert(char c);
    // Remove the character before or after the caret; false when there is none.
    bool Backspace();
    bool Delete();
    void Left();
    void Right();
    void Home() { caret_ = 0; }
    void End() { caret_ = text_.size(); }
    void SetCaret(size_t column);

    // The first column shown in a field `columns` wide: scrolled the least that keeps the
    // caret (which needs a column of its own at the end) in view.
    size_t FirstColumn(size_t columns);

private:
    size_t limit_;
    std::string text_;
    size_t caret_ = 0;
    size_t first_column_ = 0;
};

}  // namespace qorse::platform
