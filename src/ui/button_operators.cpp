// The operators of the simplest pool objects that dialogs are built from: button frames,
// buttons (plain, with a sticker or with a text), rectangles, and the page translucency
// switch. Creating operators push the new handle, or -1 when the pool refuses.

#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"
#include "ui/dialog_stack.h"
#include "ui/interface.h"

namespace qorse {

namespace {

// The four area numbers lie on top of the two handles, so they are popped first.
void op_buttonframe(Interpreter& in) {
    int32_t up, down, areas[4];
    if (!PopInts(in, std::span<int32_t>(areas)) || !PopInts(in, up, down)) return;
    in.PushInt(PoolOf(in).CreateButtonFrame(up, down, areas));
}

// Takes two page handles besides the two picture handles; as above, the areas come off the stack
// first.
void op_buttonframeautofree(Interpreter& in) {
    int32_t up_page, down_page, up, down, areas[4];
    if (!PopInts(in, std::span<int32_t>(areas)) || !PopInts(in, up_page, down_page, up, down)) return;
    in.PushInt(PoolOf(in).CreateButtonFrameAutoFree(up_page, down_page, up, down, areas));
}

// Pushes width, height and name of the page behind a picture. A missing picture or page gives 0, 0
// and an empty string, so the script finds three values in either case.
void PushPictureInfo(Interpreter& in, const Doodad* picture) {
    const GraphicPage* page = picture ? picture->page : nullptr;
    in.PushInt(page ? page->width : 0);
    in.PushInt(page ? page->height : 0);
    in.Push(in.NewStringFrom(page && page->name ? std::string_view(*page->name) : std::string_view("")));
}

// Leaves seven values: three for the up picture, three for the down picture, and the auto-free
// flag on top. An unknown handle raises the error and pushes none.
void op_getbuttonframepageinfo(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    const ButtonFrame* f = PoolOf(in).GetButtonFrame(handle);
    if (!f) {
        in.RaiseError("no such buttonframe");
        return;
    }
    PushPictureInfo(in, f->up);
    PushPictureInfo(in, f->down);
    in.PushBool(f->auto_free != 0);
}

// The form follows the kind of the top operand: a frame (plain), a doodad (a sticker on the
// frame below it) or a font (the string below it on the frame below that).
void op_button(Interpreter& in) {
    int32_t top;
    if (!in.PopInt(&top)) return;
    GraphicPool& pool = PoolOf(in);
    // The pool tells what a handle names, so one operator serves three operand lists; further
    // operands are popped only once the kind of the first is known.
    switch (pool.KindOf(top)) {
        case Type_ButtonFrame:
            in.PushInt(pool.CreateButton(top));
            return;
        case Type_Doodad: {
            int32_t frame;
            if (!in.PopInt(&frame)) return;
            in.PushInt(pool.CreateStickerButton(frame, top));
            return;
        }
        case Type_Font: {
            ScriptObject text;
            if (!PopString(in, &text)) return;
            int32_t frame;
            if (!in.PopInt(&frame)) return;
            in.PushInt(pool.CreateTextButton(frame, text, top));
            return;
        }
        // Only the top operand has been taken from the stack at this point.
        default:
            in.RaiseError("bad arguments");
            return;
    }
}

// Pops a button handle and finds its button; raises `error` when there is none.
Button* PopButton(Interpreter& in, const char* error) {
    int32_t handle;
    if (!in.PopInt(&handle)) return nullptr;
    Button* b = PoolOf(in).GetButton(handle);
    if (!b) in.RaiseError(error);
    return b;
}

// The doodad handle is on top, the button below it. A handle that names no doodad stores null,
// which leaves the button without a sticker.
void op_setbuttonsticker(Interpreter& in) {
    int32_t doodad;
    if (!in.PopInt(&doodad)) return;
    Button* b = PopButton(in, "setbuttonsticker: no button");
    if (!b) return;
    b->sticker = PoolOf(in).GetDoodad(doodad);
    // A button shows a sticker or a text, so setting the one clears the other.
    b->text = ScriptObject{};
}

// One body for both flag operators, with the bit fixed at compile time. The on/off number is on
// top of the button handle; nonzero sets the bit, zero clears it, and the other flags keep their
// values.
template <int32_t kBit>
void op_setbuttonflag(Interpreter& in) {
    int32_t on;
    if (!in.PopInt(&on)) return;
    Button* b = PopButton(in, "no button");
    if (!b) return;
    if (on) b->flags |= kBit;
    else b->flags &= ~kBit;
}

// Pushes nothing when the button is not found, since PopButton has then raised the error or failed
// to get a handle.
void op_getbuttonstaydown(Interpreter& in) {
    if (Button* b = PopButton(in, "no button")) in.PushBool((b->flags & kButtonStayDownBit) != 0);
}

void op_xywh(Interpreter& in) {
    int32_t x, y, w, h;
    if (!PopInts(in, x, y, w, h)) return;
    in.PushInt(PoolOf(in).CreateXYWH(x, y, w, h));
}

// Pushes four numbers once a handle has been popped: an unknown rectangle raises the error and
// zeros take the place of its values.
void op_getxywhdata(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    const XYWH* r = PoolOf(in).GetXYWH(handle);
    if (!r) in.RaiseError("no xywh");
    in.PushInt(r ? r->x : 0);
    in.PushInt(r ? r->y : 0);
    in.PushInt(r ? r->width : 0);
    in.PushInt(r ? r->height : 0);
}

// A handle without a page is passed over silently here, while unsettranslucency raises an error
// for it.
void op_settranslucency(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    if (GraphicPage* page = PoolOf(in).GetPage(handle)) page->flags |= kPageTranslucent;
}

void op_unsettranslucency(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    GraphicPage* page = PoolOf(in).GetPage(handle);
    if (!page) {
        in.RaiseError("no graphicpage");
        return;
    }
    page->flags &= ~kPageTranslucent;
}

// The names scripts call these operators by. The two button flag setters are instances of the same
// template.
constexpr OperatorEntry kButtonOperators[] = {
    {"buttonframe", op_buttonframe},
    {"buttonframeautofree", op_buttonframeautofree},
    {"getbuttonframepageinfo", op_getbuttonframepageinfo},
    {"button", op_button},
    {"setbuttonsticker", op_setbuttonsticker},
    {"setbuttonstaydown", op_setbuttonflag<kButtonStayDownBit>},
    {"setbuttonnofeedback", op_setbuttonflag<kButtonNoFeedbackBit>},
    {"getbuttonstaydown", op_getbuttonstaydown},
    {"xywh", op_xywh},
    {"getxywhdata", op_getxywhdata},
    {"settranslucency", op_settranslucency},
    {"unsettranslucency", op_unsettranslucency},
};

}  // namespace

std::span<const OperatorEntry> ButtonOperators() { return kButtonOperators; }

}  // namespace qorse
