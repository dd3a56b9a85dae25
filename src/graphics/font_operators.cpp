/*
 * Lets scripts make and adjust fonts that live in the graphic pool. An operator pops its operands,
 * topmost first, finds the pool through the interpreter, calls one of the pool functions above it
 * and pushes the result or raises an error. Fonts travel as integer handles, with -1 for a
 * creation that failed. The forwarding functions answer 0 both for a handle without a font and for
 * arguments the font refuses, so the script sees one error for either.
 */
#include "graphics/font_operators.h"

#include <memory>
#include <string>

#include "graphics/font.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"

namespace qorse {

int32_t CreateFont(GraphicPool& pool, int32_t page, int32_t cell_width, int32_t line_height,
                   int32_t spacing) {
    GraphicPage* p = pool.GetPage(page);
    // Without this test the font would be built on a null page and still take up a slot.
    if (!p) return -1;
    return pool.Insert(Type_Font, std::make_unique<Font>(p, cell_width, line_height, spacing));
}

int32_t LoadFont(GraphicPool& pool, const char* file_name, int32_t cell_width,
                 int32_t line_height, int32_t spacing) {
    // A full pool is known before the picture is read.
    if (pool.FirstFree() < 0) return -1;
    return pool.Insert(Type_Font,
                       std::make_unique<Font>(file_name, cell_width, line_height, spacing, pool.display));
}

int CollectLetters(GraphicPool& pool, int32_t font, int32_t x, int32_t y, std::string_view text) {
    Font* f = pool.GetFont(font);
    return f ? f->CollectLetters(x, y, text) : 0;
}

int SetCharacterWidth(GraphicPool& pool, int32_t font, int32_t character, int32_t width) {
    Font* f = pool.GetFont(font);
    return f ? f->SetCharacterWidth(character, width) : 0;
}

namespace {


// page-or-file cell-width line-height spacing -> font
void op_font(Interpreter& in) {
    int32_t cell_width, line_height, spacing;
    if (!PopInts(in, cell_width, line_height, spacing)) return;
    if (in.Count() == 0) {
        in.Pop();  // reports the underflow
        return;
    }
    // The first operand is only peeked at, because its type decides between a page handle and a
    // file name.
    const ScriptObject first = in.Peek();
    if (first.is_null()) {
        in.Pop();
        return;
    }
    if (first.is_number()) {
        int32_t page;
        in.PopInt(&page);
        in.PushInt(CreateFont(PoolOf(in), page, cell_width, line_height, spacing));
        return;
    }
    if (first.type() == kString) {
        in.Pop();
        // The text is copied into a std::string because the font's constructor takes a C string,
        // and a string view promises no closing NUL.
        const std::string name(in.StringText(first));
        in.PushInt(LoadFont(PoolOf(in), name.c_str(), cell_width, line_height, spacing));
        return;
    }
    in.Pop();
    in.RaiseError("invalid parameters");
    // The script still gets a value after the error, the same -1 that a failed creation gives.
    in.PushInt(-1);
}

// font -> line height
void op_getfontheight(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    Font* font = FoundOrRaise(in, PoolOf(in).GetFont(handle), "no font");
    if (!font) return;
    in.PushInt(font->line_height);
}

// font x y letters ->
void op_collectletters(Interpreter& in) {
    ScriptObject letters;
    if (!PopString(in, &letters)) return;
    int32_t font, x, y;
    if (!PopInts(in, font, x, y)) return;
    if (!CollectLetters(PoolOf(in), font, x, y, in.StringText(letters)))
        in.RaiseError("collectletters failed");
}

// font character width ->
void op_characterwidth(Interpreter& in) {
    int32_t font, character, width;
    if (!PopInts(in, font, character, width)) return;
    if (!SetCharacterWidth(PoolOf(in), font, character, width)) in.RaiseError("characterwidth failed");
}

// font -> bool
void op_fontallocatedpage(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    Font* font = FoundOrRaise(in, PoolOf(in).GetFont(handle), "no such font");
    // After the error for a bad handle this still pushes false, while getfontheight pushes
    // nothing.
    in.PushBool(font && font->owns_page);
}

constexpr OperatorEntry kFontOperators[] = {
    {"font", op_font},
    {"getfontheight", op_getfontheight},
    {"collectletters", op_collectletters},
    {"characterwidth", op_characterwidth},
    {"fontallocatedpage?", op_fontallocatedpage},
};

}  // namespace

std::span<const OperatorEntry> FontOperators() { return kFontOperators; }

}  // namespace qorse
