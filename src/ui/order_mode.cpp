// The order mode: the pending command that the next map click completes, and the pointer
// shape that goes with it. Every change goes through ChangeOrderMode, which first runs the
// script's end-order-mode procedure for the mode that is left.

#include "app/app.h"
#include "script/operand_pop.h"
#include "ui/interface.h"

namespace qorse {

int32_t Interface::SpellCursorFaith() {
    // The spell being cast comes with the spell layer; until then the local player's faith.
    if (!app_) return -1;
    const Player* p = app_->game.GetPlayer(app_->LocalSelection().player);
    return p ? p->faith : -1;
}

int Interface::ChangeOrderMode(int32_t mode) {
    if (app_ && order_mode_ != 0 && app_->interpreter && end_order_mode_proc.is_proc())
        app_->interpreter->Execute(end_order_mode_proc);
    int32_t shape = -1;
    switch (mode) {
        case 0: shape = kCursorPointer; break;
        case 1: case 6: break;
        case 2: case 3: case 4: case 15: case 16: case 28: case 29: shape = SpellCursorFor(SpellCursorFaith(), 0); break;
        case 5: case 11: case 23: case 24: shape = 0; break;
        case 7: case 22: shape = 3; break;
        case 8: case 9: shape = 4; break;
        case 13: shape = 16; break;
        case 17: case 21: shape = 13; break;
        case 18: shape = 10; break;
        case 26: shape = 7; break;
        case 27: shape = kCursorMagnify; break;
        default: return 0;
    }
    if (shape >= 0) cursor.SetCursorType(shape);
    order_mode_ = mode;
    return 1;
}

namespace {

void op_isinspellcastmode(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    in.PushBool(ui && ui->order_mode() >= 2 && ui->order_mode() <= 4);
}

// message location sprite unit ->
void op_specifyspelltarget(Interpreter& in) {
    int32_t message, location, sprite, unit;
    if (!PopInts(in, message, location, sprite, unit)) return;
    // Spell targeting needs the spell being cast; a click ends the mode as it would.
    Interface* ui = InterfaceOf(in);
    if (ui && message == 514 && ui->order_mode() >= 2 && ui->order_mode() <= 4) ui->ChangeOrderMode(0);
}

void op_setendordermodeproc(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (Interface* ui = InterfaceOf(in)) ui->end_order_mode_proc = proc;
}

void op_getendordermodeproc(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    in.Push(ui ? ui->end_order_mode_proc : ScriptObject{});
}

void op_setpathindicators(Interpreter& in) {
    int32_t flag;
    if (!in.PopInt(&flag)) return;
    if (Interface* ui = InterfaceOf(in)) ui->path_indicators_on = flag;
}

constexpr OperatorEntry kOrderModeOperators[] = {
    {"isinspellcastmode?", op_isinspellcastmode},
    {"specifyspelltarget", op_specifyspelltarget},
    {"setendordermodeproc", op_setendordermodeproc},
    {"getendordermodeproc", op_getendordermodeproc},
    {"setpathindicators", op_setpathindicators},
};

}  // namespace

std::span<const OperatorEntry> OrderModeOperators() { return kOrderModeOperators; }

}  // namespace qorse
