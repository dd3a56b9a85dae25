#pragma once
// EditBox: word-wrapped text in a rectangle of a dialog, which the player types into while it
// has the focus. The text is a script string that the box edits in place, up to its maximum
// length, so the script reads what was typed from its own string. The same box serves as a
// read-only multi-line view that the script or the arrow keys scroll, and as a ticker whose
// text rises into view and then rolls up line by line by itself.
//
// The box holds the string's handle, not its characters: a string the script has freed makes
// the box inert. The usable length is the smallest of the maximum length, the string's
// capacity plus its terminator, and the 1000 bytes that an insertion is undone from.

#include <cstdint>
#include <span>
#include <string>

#include "graphics/graphic_pool.h"
#include "script/object.h"

namespace qorse {

class Font;
class Interpreter;
struct OperatorEntry;
struct StringRec;

inline constexpr uint32_t kEditMultiLine = 1;
inline constexpr uint32_t kEditCaretKeys = 2;
inline constexpr uint32_t kEditCentred = 4;
inline constexpr uint32_t kEditTicker = 8;
inline constexpr int32_t kEditUndoBuffer = 1000;

class EditBox final : public PoolWidget {
public:
    EditBox(uint32_t flags, int32_t width, int32_t height, ScriptObject text, int32_t max_length,
            int32_t font, int32_t alignment, const Font* font_record);

    int32_t GetWidth(const GraphicPool&) const override { return width; }
    int32_t GetHeight(const GraphicPool&) const override { return height; }
    int32_t GetState(const GraphicPool&) override { return static_cast<int32_t>(flags & kEditTicker); }
    int Draw(const GraphicPool& pool, GraphicPage& page, int32_t x, int32_t y) override;

    // The string's record while it exists; null makes the box inert.
    StringRec* Text(Interpreter& in) const;
    // The bytes the text may take, terminator included (0: read-only).
    int32_t Capacity(Interpreter& in) const;
    // On: the caret goes to the end and the text is kept in `saved` for Esc.
    void SetFocus(Interpreter& in, std::string& saved, bool on);
    // 1 when the key was used.
    int OnKey(Interpreter& in, const GraphicPool& pool, const std::string& saved, uint32_t key,
              bool is_character);
    int32_t CountLines(Interpreter& in, const GraphicPool& pool) const;
    int32_t VisibleLines(const GraphicPool& pool) const;
    void SetStartingLine(Interpreter& in, const GraphicPool& pool, int32_t line);
    int32_t IncrementStartingLine(Interpreter& in, const GraphicPool& pool);
    int32_t DecrementStartingLine();

    int32_t width = 0;
    int32_t height = 0;
    ScriptObject text{};
    int32_t caret = -1;
    int32_t max_length = 0;
    int32_t font = -1;  // pool handle
    int32_t alignment = 1;
    uint32_t flags = 0;
    int32_t starting_line = 0;
    int32_t scroll_delay = 250;
    int32_t scroll_tick = 3;
    int32_t tick_counter = 3;
    int32_t line_pixel_counter = 0;
    int32_t scroll_in_offset = 0;
    // Whether editing ended with this key (Enter or Esc): the dialog layer then lets go of
    // the focus.
    bool editing_ended = false;

private:
    bool Fits(Interpreter& in, const GraphicPool& pool);
};

std::span<const OperatorEntry> EditBoxOperators();

}  // namespace qorse
