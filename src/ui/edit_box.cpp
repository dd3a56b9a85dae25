/*
 * Lays out, edits, scrolls and draws a script string inside a fixed rectangle. Nothing is cached:
 * Text looks the string up for each operation, and the edits rewrite its bytes in place. SetFocus
 * must come before typing, because it fills the saved text that OnKey puts back on Esc. OnKey asks
 * Capacity for the room, tries an insertion and keeps it only if Fits agrees. Typing, the scroll
 * keys and the ticker in Draw share starting_line, the first line shown.
 */
#include "ui/edit_box.h"

#include <algorithm>
#include <cstring>

#include "graphics/font.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "script/store.h"
#include "ui/widget_host.h"

namespace qorse {

namespace {

// Codes 37 to 40 are also the characters % & ' and (, so OnKey compares these five with key-downs
// only, and the two below with characters only.
constexpr uint32_t kKeyBackspace = 8;
constexpr uint32_t kKeyLeft = 37;
constexpr uint32_t kKeyUp = 38;
constexpr uint32_t kKeyRight = 39;
constexpr uint32_t kKeyDown = 40;
constexpr uint32_t kCharEsc = 27;
constexpr uint32_t kCharEnter = 13;

// The view points into the string's own bytes, so it must be taken again after an edit changes the
// length.
std::string_view TextOf(const StringRec* s) {
    return s && s->data ? std::string_view(s->data, static_cast<size_t>(s->length())) : std::string_view();
}

}  // namespace

EditBox::EditBox(uint32_t flags_in, int32_t width_in, int32_t height_in, ScriptObject text_in,
                 int32_t max_length_in, int32_t font_in, int32_t alignment_in, const Font* f)
    : width(width_in), height(height_in), text(text_in), max_length(max_length_in), font(font_in),
      alignment(alignment_in), flags(flags_in) {
    const int32_t line = f ? f->line_height : 0;
    line_pixel_counter = line - 1;
    // Where a ticker's text starts, in pixels below its place: height 100 and 12-pixel lines give
    // 100 + 6 - 36 = 70. At 0 or less there is no rise.
    scroll_in_offset = height + 6 - 3 * line;
}

StringRec* EditBox::Text(Interpreter& in) const {
    if (text.tag == 0) return nullptr;
    StringRec* s = in.GetString(text);
    return s && s->data ? s : nullptr;
}

int32_t EditBox::Capacity(Interpreter& in) const {
    const StringRec* s = Text(in);
    if (!s || s->read_only || max_length <= 0) return 0;
    // A maximum of 20 over a string of capacity 15 gives 16: 15 characters and the terminator.
    return std::min({max_length, s->capacity + 1, kEditUndoBuffer});
}

void EditBox::SetFocus(Interpreter& in, std::string& saved, bool on) {
    if (!on) {
        // Only the caret goes; what was typed stays in the string.
        caret = -1;
        return;
    }
    const StringRec* s = Text(in);
    if (!s || max_length <= 0) return;
    caret = s->length();
    saved.assign(TextOf(s));
}

int32_t EditBox::CountLines(Interpreter& in, const GraphicPool& pool) const {
    const Font* f = pool.GetFont(font);
    const std::string_view t = TextOf(Text(in));
    if (!f) return 0;
    int32_t lines = 0;
    size_t pos = 0;
    while (pos < t.size()) {
        const int n = f->FitChars(t.substr(pos), width);
        pos += static_cast<size_t>(std::max(n, 0));
        // A line that takes no character still steps over one, or the loop would never end.
        // Otherwise the blank or newline at the break is swallowed, so it does not begin the next
        // line.
        if (n <= 0 || (pos < t.size() && (t[pos] == ' ' || t[pos] == '\n'))) ++pos;
        ++lines;
    }
    return lines;
}

int32_t EditBox::VisibleLines(const GraphicPool& pool) const {
    const Font* f = pool.GetFont(font);
    return f && f->line_height > 0 ? height / f->line_height : 0;
}

void EditBox::SetStartingLine(Interpreter& in, const GraphicPool& pool, int32_t line) {
    const int32_t total = CountLines(in, pool);
    // A line outside the text is ignored, not clamped.
    if (line < 0 || line >= total) return;
    starting_line = std::min(line, total - VisibleLines(pool));
}

int32_t EditBox::IncrementStartingLine(Interpreter& in, const GraphicPool& pool) {
    // Stops when the last line of the text is the top one shown.
    if ((flags & kEditMultiLine) && starting_line + 1 < CountLines(in, pool)) ++starting_line;
    return starting_line;
}

int32_t EditBox::DecrementStartingLine() {
    if ((flags & kEditMultiLine) && starting_line - 1 >= 0) --starting_line;
    return starting_line;
}

// Judges the text with the new character already in it. A multi-line box that is too full scrolls
// down a line and accepts without measuring again; a single-line box refuses.
bool EditBox::Fits(Interpreter& in, const GraphicPool& pool) {
    const Font* f = pool.GetFont(font);
    if (!f) {
        platform::DebugOutput("TooBig - m_font==NULL\r\n");
        return false;
    }
    if (f->TextFits(TextOf(Text(in)), width, height, starting_line)) return true;
    if (!(flags & kEditMultiLine)) return false;
    ++starting_line;
    return true;
}

int EditBox::OnKey(Interpreter& in, const GraphicPool& pool, const std::string& saved, uint32_t key,
                   bool is_character) {
    // Cleared before the early return below, so that it speaks of this key alone.
    editing_ended = false;
    StringRec* s = Text(in);
    const int32_t cap = Capacity(in);
    if (!s || cap <= 0) return 0;
    int32_t len = s->length();
    if (caret < 0) caret = 0;
    // The script may have shortened the string since the last key; a caret past the end would make
    // the sizes moved below negative.
    caret = std::min(caret, len);
    char* data = s->data;
    if (is_character) {
        if (key >= 32 && key <= 255) {
            // One byte stays for the terminator: with a capacity of 16, a text of 15 characters
            // takes no more. This also keeps the copy below within its buffer.
            if (len >= cap - 1) return 0;
            char before[kEditUndoBuffer];
            std::memcpy(before, data, static_cast<size_t>(len) + 1);
            const int32_t kept_line = starting_line;
            // The tail moves with its terminator: in "abc" with the caret at 1, the three bytes of
            // "bc" and the zero shift right.
            std::memmove(data + caret + 1, data + caret, static_cast<size_t>(len - caret) + 1);
            data[caret] = static_cast<char>(key);
            if (Fits(in, pool)) {
                ++caret;
            } else {
                std::memcpy(data, before, static_cast<size_t>(len) + 1);
                starting_line = kept_line;
            }
            // The key counts as used even when the character did not fit and was taken back.
            return 1;
        }
        if (key == kCharEsc) {
            // The string may have less room now than when the text was saved, so the copy is cut
            // to what it holds.
            const size_t n = std::min(saved.size(), static_cast<size_t>(cap - 1));
            std::memcpy(data, saved.data(), n);
            data[n] = 0;
        }
        if (key == kCharEsc || key == kCharEnter) {
            caret = -1;
            editing_ended = true;
            return 1;
        }
        return 0;
    }
    switch (key) {
        case kKeyBackspace:
            if (caret >= 1) {
                std::memmove(data + caret - 1, data + caret, static_cast<size_t>(len - caret) + 1);
                --caret;
            }
            // Used even at the start of the text, where there is nothing to delete.
            return 1;
        case kKeyLeft:
            if (!(flags & kEditCaretKeys)) return 0;
            if (caret > 0) --caret;
            return 1;
        case kKeyRight:
            if (!(flags & kEditCaretKeys)) return 0;
            if (caret < len) ++caret;
            return 1;
        case kKeyUp:
            if (!(flags & kEditMultiLine)) return 0;
            DecrementStartingLine();
            return 1;
        case kKeyDown:
            if (!(flags & kEditMultiLine)) return 0;
            IncrementStartingLine(in, pool);
            return 1;
        default:
            return 0;
    }
}

int EditBox::Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) {
    Interpreter* in = WidgetInterpreter(pool);
    const StringRec* s = in ? Text(*in) : nullptr;
    const Font* f = pool.GetFont(font);
    if (!s) return 1;
    if (!f) return 1;
    const int32_t line = f->line_height;
    const int32_t total = CountLines(*in, pool);
    int32_t top = y;
    if (flags & kEditCentred) {
        const int32_t shift = (VisibleLines(pool) - total) * line / 2;
        // Text taller than the box starts at its top edge. Three 12-pixel lines in room for five
        // move down (5 - 3) * 12 / 2 = 12 pixels.
        if (shift > 0) top += shift;
    }
    // The ticker advances by calls of Draw, not by time: first the delay runs out, then the text
    // rises, then it rolls. A pixel step comes when tick_counter is 0, so a scroll_tick of 3 moves
    // the text on every fourth call.
    if ((flags & kEditTicker) && starting_line < total) {
        if (scroll_delay > 0) {
            --scroll_delay;
        } else if (scroll_in_offset >= 1) {
            if (tick_counter == 0) {
                --scroll_in_offset;
                tick_counter = scroll_tick;
            } else {
                --tick_counter;
            }
            top += scroll_in_offset;
        } else {
            // With 12-pixel lines the shift runs from -1 to -12 as the counter falls from 11 to 0.
            int32_t shift = line_pixel_counter - line;
            if (tick_counter == 0) {
                --line_pixel_counter;
                tick_counter = scroll_tick;
            } else {
                --tick_counter;
            }
            if (line_pixel_counter < 0) {
                line_pixel_counter = line - 1;
                ++starting_line;
                // The next line is now the first one drawn, so it needs no shift to stand where
                // -12 had put it.
                shift = 0;
            }
            top += shift;
        }
    }
    f->DrawText(page, TextOf(s), x, top, width, height, alignment, caret, starting_line);
    return 1;
}

}  // namespace qorse
