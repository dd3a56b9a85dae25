// The order mode: the pending command that the next map click completes, and the pointer
// shape that goes with it. Every change goes through ChangeOrderMode, which first runs the
// script's end-order-mode procedure for the mode that is left.

#include "app/app.h"
#include "platform/window.h"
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
    if (app_ && order_mode_ != kOrderModeNone && app_->interpreter && end_order_mode_proc.is_proc())
        app_->interpreter->Execute(end_order_mode_proc);
    int32_t shape = -1;
    switch (mode) {
        case kOrderModeNone: shape = kCursorPointer; break;
        case kOrderModeBusy:
        case kOrderModeDragBox: break;
        case kOrderModeSpellAtLocation:
        case kOrderModeSpellAtTarget:
        case kOrderModeSpellByProc:
        case kOrderModeBreath:
        case kOrderModeWeb:
        case kOrderModeTeleport:
        case kOrderModeTeleportArtifacts: shape = SpellCursorFor(SpellCursorFaith(), 0); break;
        case kOrderModeAttack:
        case kOrderModeMeleeAttack:
        case kOrderModeGroupAttack:
        case kOrderModeAllOutAttack: shape = 0; break;
        case kOrderModeDefend:
        case kOrderModeGroupDefend: shape = 3; break;
        case kOrderModeGuardLocation:
        case kOrderModeMoveTo: shape = 4; break;
        case kOrderModeBerserk: shape = 16; break;
        case kOrderModeSubdue:
        case kOrderModeGroupSubdue: shape = 13; break;
        case kOrderModeAimedAttack: shape = 10; break;
        case kOrderModeGroupMissile: shape = 7; break;
        case kOrderModeZoomInTile: shape = kCursorMagnify; break;
        default: return 0;
    }
    if (shape >= 0) cursor.SetCursorType(shape);
    order_mode_ = mode;
    return 1;
}

namespace {

void op_isinspellcastmode(Interpreter& in) {
    Interface* ui = InterfaceOf(in);
    in.PushBool(ui && IsSpellTargetingMode(ui->order_mode()));
}

// message location sprite unit ->
void op_specifyspelltarget(Interpreter& in) {
    int32_t message, location, sprite, unit;
    if (!PopInts(in, message, location, sprite, unit)) return;
    // Spell targeting needs the spell being cast; a click ends the mode as it would.
    Interface* ui = InterfaceOf(in);
    if (ui && message == platform::kMessageLeftUp && IsSpellTargetingMode(ui->order_mode()))
        ui->ChangeOrderMode(kOrderModeNone);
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
