// The edit boxes' operators: making a box over a script string, reading and replacing its
// settings and text, and the starting line that scrolls a multi-line box.

#include <memory>

#include "graphics/font.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"
#include "script/store.h"
#include "ui/edit_box.h"

namespace qorse {

namespace {

// Takes the handle from the top of the stack, so operators with a value pop that first. With a
// null error a handle that names no box passes silently; callers must test the result either way.
EditBox* PopEditBox(Interpreter& in, const char* error) {
    int32_t handle;
    if (!in.PopInt(&handle)) return nullptr;
    EditBox* box = PoolOf(in).GetEditBox(handle);
    if (!box && error) in.RaiseError(error);
    return box;
}

// Pops its operands in three groups from the top down, since the text lies between the integers.
// The box is made only when the font exists, as its scroll counters are worked out from the line
// height; otherwise the result is -1 and no error.
void op_editbox(Interpreter& in) {
    int32_t max_length, font, alignment;
    if (!PopInts(in, max_length, font, alignment)) return;
    ScriptObject text{};
    // Without a string the box is still made, but with a null text it draws nothing and takes no
    // keys.
    if (!PopString(in, &text)) text = ScriptObject{};
    int32_t flags, width, height;
    if (!PopInts(in, flags, width, height)) return;
    GraphicPool& pool = PoolOf(in);
    const Font* f = pool.GetFont(font);
    if (!f) {
        in.PushInt(-1);
        return;
    }
    in.PushInt(pool.InsertWidget(Type_EditBox, std::make_unique<EditBox>(static_cast<uint32_t>(flags), width, height,
                                                                         text, max_length, font, alignment, f)));
}

// Pushes the settings in the order of the constructor's parameters. A text that is gone reads as a
// new empty string, and a font that is gone as -1.
void op_geteditboxdata(Interpreter& in) {
    EditBox* b = PopEditBox(in, "no edit box");
    if (!b) return;
    const GraphicPool& pool = PoolOf(in);
    in.PushInt(static_cast<int32_t>(b->flags));
    in.PushInt(b->width);
    in.PushInt(b->height);
    in.Push(b->Text(in) ? b->text : in.NewStringFrom(""));
    in.PushInt(b->max_length);
    in.PushInt(pool.GetFont(b->font) ? b->font : -1);
    in.PushInt(b->alignment);
}

void op_seteditboxfont(Interpreter& in) {
    int32_t font;
    if (!in.PopInt(&font)) return;
    EditBox* b = PopEditBox(in, "seteditboxfont - no edit box");
    if (!b) return;
    // Checked after both operands are popped, so a missing box is reported before a missing font,
    // and the old font stays on refusal.
    if (!PoolOf(in).GetFont(font)) {
        in.RaiseError("seteditboxfont - no font");
        return;
    }
    b->font = font;
}

void op_geteditboxtext(Interpreter& in) {
    EditBox* b = PopEditBox(in, "geteditboxtext - no edit box");
    if (!b) return;
    // The box's own string is handed out, so changes the script makes to it show in the box. The
    // empty substitute is not tied to the box.
    in.Push(b->Text(in) ? b->text : in.NewStringFrom(""));
}

void op_seteditboxtext(Interpreter& in) {
    ScriptObject text{};
    const bool is_string = PopString(in, &text) != nullptr;
    EditBox* b = PopEditBox(in, "geteditboxtext - no edit box");
    if (!b) return;
    // Anything but a string detaches the text and leaves the box inert. The caret is not touched
    // here; OnKey brings it back within the new text.
    b->text = is_string ? text : ScriptObject{};
}

// One setter for several fields, chosen by the member pointer. The value is stored unchecked: a
// maximum length of 0 or less makes the box read-only.
template <int32_t EditBox::*kField>
void op_seteditfield(Interpreter& in) {
    int32_t value;
    if (!in.PopInt(&value)) return;
    if (EditBox* b = PopEditBox(in, nullptr)) b->*kField = value;
}

void op_setstartingline(Interpreter& in) {
    int32_t line;
    if (!in.PopInt(&line)) return;
    if (EditBox* b = PopEditBox(in, "no editbox")) b->SetStartingLine(in, PoolOf(in), line);
}

void op_getstartingline(Interpreter& in) {
    // When there is no box the error is raised and nothing is pushed.
    if (EditBox* b = PopEditBox(in, "no editbox")) in.PushInt(b->starting_line);
}

void op_incrementstartingline(Interpreter& in) {
    // Pushes the line after the step, which is the old one at the end of the text or in a
    // single-line box.
    if (EditBox* b = PopEditBox(in, "no editbox")) in.PushInt(b->IncrementStartingLine(in, PoolOf(in)));
}

void op_decrementstartingline(Interpreter& in) {
    if (EditBox* b = PopEditBox(in, "no editbox")) in.PushInt(b->DecrementStartingLine());
}

void op_gettotallines(Interpreter& in) {
    // Wraps the whole text anew on each call, so the count follows the current text and font.
    if (EditBox* b = PopEditBox(in, "no editbox")) in.PushInt(b->CountLines(in, PoolOf(in)));
}

void op_getvisiblelines(Interpreter& in) {
    // Whole lines only: height 100 with 12-pixel lines gives 8.
    if (EditBox* b = PopEditBox(in, "no editbox")) in.PushInt(b->VisibleLines(PoolOf(in)));
}

// The names on the left are what scripts call. A further plain integer field needs only a row here
// with its member pointer.
constexpr OperatorEntry kEditBoxOperators[] = {
    {"editbox", op_editbox},
    {"geteditboxdata", op_geteditboxdata},
    {"seteditboxfont", op_seteditboxfont},
    {"geteditboxtext", op_geteditboxtext},
    {"seteditboxtext", op_seteditboxtext},
    {"seteditlength", op_seteditfield<&EditBox::max_length>},
    {"seteditscrolldelay", op_seteditfield<&EditBox::scroll_delay>},
    {"seteditscrolltick", op_seteditfield<&EditBox::scroll_tick>},
    {"setstartingline", op_setstartingline},
    {"getstartingline", op_getstartingline},
    {"incrementstartingline", op_incrementstartingline},
    {"decrementstartingline", op_decrementstartingline},
    {"gettotallines", op_gettotallines},
    {"getvisiblelines", op_getvisiblelines},
};

}  // namespace

// The span refers to the static table above, so it stays valid for the life of the program.
std::span<const OperatorEntry> EditBoxOperators() { return kEditBoxOperators; }

}  // namespace qorse
