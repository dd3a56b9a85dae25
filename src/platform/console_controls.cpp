/*
 * Works out scrolling, thumb geometry and caret movement as plain arithmetic. The list view clamps
 * its top again whenever the line or row count changes, so the other methods can build on a valid
 * one. The two thumb functions run in opposite directions, position to pixels and pixels to
 * position. The edit field remembers its first shown column between calls, so the view moves only
 * when it must.
 */
#include "platform/console_controls.h"

#include <algorithm>

namespace qorse::platform {

// ---------------------------------------------------------------- list view

void ConsoleListView::SetCount(size_t count) {
    count_ = count;
    top_ = std::min(top_, MaxTop());
}

void ConsoleListView::SetRows(int rows) {
    rows_ = std::max(rows, 0);
    top_ = std::min(top_, MaxTop());
}

size_t ConsoleListView::end() const {
    return std::min(count_, top_ + static_cast<size_t>(rows_));
}

size_t ConsoleListView::MaxTop() const {
    const size_t rows = static_cast<size_t>(rows_);
    return count_ > rows ? count_ - rows : 0;
}

void ConsoleListView::ScrollTo(size_t top) { top_ = std::min(top, MaxTop()); }

void ConsoleListView::ScrollBy(long long delta) {
    if (delta < 0) {
        // Adding 1 before the negation and again after the cast avoids overflow for the lowest
        // long long: -3 gives 2 + 1 = 3.
        const size_t up = static_cast<size_t>(-(delta + 1)) + 1;
        top_ = up >= top_ ? 0 : top_ - up;
    } else {
        // The cap at count_ keeps a huge delta from wrapping the sum.
        ScrollTo(top_ + std::min(static_cast<size_t>(delta), count_));
    }
}

void ConsoleListView::EnsureVisible(size_t index) {
    if (index >= count_ || rows_ == 0) return;
    if (index < top_)
        top_ = index;
    else if (index >= top_ + static_cast<size_t>(rows_))
        top_ = index + 1 - static_cast<size_t>(rows_);
}

int ConsoleListView::LineAt(int y, int line_height) const {
    if (y < 0 || line_height <= 0) return -1;
    const int row = y / line_height;
    if (row >= rows_) return -1;
    const size_t index = top_ + static_cast<size_t>(row);
    if (index >= count_ || index > static_cast<size_t>(0x7FFFFFFF)) return -1;
    return static_cast<int>(index);
}

// ---------------------------------------------------------------- scroll bars

ScrollThumb ComputeScrollThumb(int track, long long total, long long visible, long long position,
                               int min_length) {
    if (track <= 0) return {};
    if (total <= visible || visible <= 0) return {0, track};
    const long long length =
        std::clamp<long long>(static_cast<long long>(track) * visible / total, min_length, track);
    // A track of 100 showing 10 of 50 units has a thumb of 20 and room 80; position 20 in the
    // range of 40 starts it at 40.
    const long long room = track - length;
    const long long range = total - visible;
    const long long p = std::clamp<long long>(position, 0, range);
    return {static_cast<int>(room * p / range), static_cast<int>(length)};
}

long long ScrollPositionForThumb(int track, long long total, long long visible, int start,
                                 int thumb_length) {
    const long long room = track - thumb_length;
    const long long range = total - visible;
    if (room <= 0 || range <= 0) return 0;
    const long long s = std::clamp<long long>(start, 0, room);
    // Rounded, so that dragging back to a pixel gives back the position it showed.
    return (s * range + room / 2) / room;
}

// ---------------------------------------------------------------- edit field

void ConsoleEditField::SetText(std::string_view text) {
    text_.assign(text);
    caret_ = text_.size();
}

bool ConsoleEditField::Insert(char c) {
    if (text_.size() >= limit_) return false;
    text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(caret_), c);
    ++caret_;
    return true;
}

bool ConsoleEditField::Backspace() {
    if (caret_ == 0) return false;
    --caret_;
    text_.erase(caret_, 1);
    return true;
}

bool ConsoleEditField::Delete() {
    if (caret_ >= text_.size()) return false;
    text_.erase(caret_, 1);
    return true;
}

void ConsoleEditField::Left() {
    if (caret_ > 0) --caret_;
}

void ConsoleEditField::Right() {
    if (caret_ < text_.size()) ++caret_;
}

void ConsoleEditField::SetCaret(size_t column) { caret_ = std::min(column, text_.size()); }

size_t ConsoleEditField::FirstColumn(size_t columns) {
    if (columns == 0) return first_column_ = caret_;
    // As much text as fits, once the end is in view.
    const size_t fill = text_.size() + 1 > columns ? text_.size() + 1 - columns : 0;
    // A caret left of the view or a shortened text pulls the first column back; the next step
    // moves it right only when the caret is past the last column. With 10 columns, a first column
    // of 0 and the caret after 12 characters, it becomes 12 + 1 - 10 = 3.
    first_column_ = std::min({first_column_, caret_, fill});
    if (caret_ - first_column_ >= columns) first_column_ = caret_ + 1 - columns;
    return first_column_;
}

}  // namespace qorse::platform
