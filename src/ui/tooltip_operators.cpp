// The tooltip's operators: showing it (after the delay, or at once), stopping and resetting
// it, and its font, times, colours and sprite procedures.

#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"
#include "ui/interface.h"

namespace qorse {

namespace {

// Null without an interface. The operators ask for it after popping their operands, so the stack
// is consumed even when nothing is set.
CursorManager* CursorOf(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    return ui ? &ui->cursor : nullptr;
}

// word1 word2 text; false when an operand was wrong (its error raised).
bool PopTooltip(Interpreter& in, int32_t* word1, int32_t* word2, ScriptObject* text) {
    // The text is the last operand and so on top of the stack; it has to be popped before the two
    // words.
    if (!PopString(in, text)) return false;
    return PopInts(in, *word1, *word2);
}

template <bool kQuick, bool kCentred>
void op_tooltip(Interpreter& in) {
    int32_t word1, word2;
    ScriptObject text;
    if (!PopTooltip(in, &word1, &word2, &text)) return;
    CursorManager* c = CursorOf(in);
    if (!c) return;
    // Takes a shown tooltip down first, so the old box does not linger if ShowTooltip gives up for
    // want of a font.
    if (kQuick) c->StopTooltip();
    c->ShowTooltip(word1, word2, in.StringText(text), kQuick, kCentred);
}

void op_stoptooltip(Interpreter& in) {
    if (CursorManager* c = CursorOf(in)) c->StopTooltip();
}

void op_resettooltip(Interpreter& in) {
    if (CursorManager* c = CursorOf(in)) c->ResetTooltip();
}

void op_settooltipfont(Interpreter& in) {
    int32_t handle;
    if (!in.PopInt(&handle)) return;
    if (CursorManager* c = CursorOf(in)) {
        // The pool is kept with the handle because ShowTooltip looks the font up in it later. A
        // handle without a font is stored as -1.
        c->tooltip_pool = PoolOrNull(in);
        c->tooltip_font_handle = PoolOf(in).GetFont(handle) ? handle : -1;
    }
}

// One body serves the delay and the remain time. A negative operand wraps to a huge unsigned wait:
// -1 becomes 4294967295 ms, about 49 days.
template <uint32_t CursorManager::*kField>
void op_settooltiptime(Interpreter& in) {
    int32_t ms;
    if (!in.PopInt(&ms)) return;
    if (CursorManager* c = CursorOf(in)) c->*kField = static_cast<uint32_t>(ms);
}

void op_resettooltiptimer(Interpreter& in) {
    // Only the remain time returns to its default; the delay keeps what the script set.
    if (CursorManager* c = CursorOf(in)) c->tooltip_remain = kTooltipDefaultRemain;
}

template <std::array<int32_t, 3> CursorManager::*kField>
void op_settooltiprgb(Interpreter& in) {
    int32_t r, g, b;
    if (!PopInts(in, r, g, b)) return;
    // Only the components are stored. ShowTooltip matches them to a palette colour when it
    // renders, so a change appears with the next tooltip.
    if (CursorManager* c = CursorOf(in)) c->*kField = {r, g, b};
}

void op_settooltipborders(Interpreter& in) {
    std::array<int32_t, 4> v{};
    if (!PopInts(in, std::span<int32_t>(v))) return;
    if (CursorManager* c = CursorOf(in)) c->tooltip_borders = v;
}

template <int32_t kOn>
void op_tooltiptrans(Interpreter& in) {
    // Read both when the box is rendered and when it is drawn, so set it before showing the
    // tooltip.
    if (CursorManager* c = CursorOf(in)) c->tooltip_translucent = kOn;
}

template <ScriptObject CursorManager::*kField>
void op_settooltipspriteproc(Interpreter& in) {
    // Takes an object of any type. HoverSprite tests both fields, so a non-procedure in either one
    // turns sprite tooltips off in both modes.
    const ScriptObject proc = in.Pop();
    if (CursorManager* c = CursorOf(in)) c->*kField = proc;
}

// settooltipremain and settooltiptimer set the same field.
constexpr OperatorEntry kTooltipOperators[] = {
    {"tooltip", op_tooltip<false, false>},
    {"tooltip_quick", op_tooltip<true, false>},
    {"center_toolip_quick", op_tooltip<true, true>},
    {"stoptooltip", op_stoptooltip},
    {"resettooltip", op_resettooltip},
    {"settooltipfont", op_settooltipfont},
    {"settooltipdelay", op_settooltiptime<&CursorManager::tooltip_delay>},
    {"settooltipremain", op_settooltiptime<&CursorManager::tooltip_remain>},
    {"settooltiptimer", op_settooltiptime<&CursorManager::tooltip_remain>},
    {"resettooltiptimer", op_resettooltiptimer},
    {"settooltipcolor", op_settooltiprgb<&CursorManager::tooltip_background>},
    {"settooltipborder", op_settooltiprgb<&CursorManager::tooltip_border>},
    {"settooltipborders", op_settooltipborders},
    {"tooltiptranson", op_tooltiptrans<1>},
    {"tooltiptransoff", op_tooltiptrans<0>},
    {"settooltipspriteproc", op_settooltipspriteproc<&CursorManager::tooltip_sprite_proc>},
    {"settooltipspriteproc_editmode", op_settooltipspriteproc<&CursorManager::tooltip_sprite_proc_edit>},
};

}  // namespace

// The span points at a constant table that lasts as long as the program.
std::span<const OperatorEntry> TooltipOperators() { return kTooltipOperators; }

}  // namespace qorse
