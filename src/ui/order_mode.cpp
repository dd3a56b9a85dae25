// The order mode: the pending command that the next map click completes, and the pointer
// shape that goes with it. Every change goes through ChangeOrderMode, which first runs the
// script's end-order-mode procedure for the mode that is left.

#include "app/app.h"
#include "armies/army.h"
#include "magic/magic.h"
#include "platform/window.h"
#include "script/operand_pop.h"
#include "ui/interface.h"
#include "ui/selection.h"

namespace qorse {

int32_t Interface::SpellCursorFaith() {
    if (!app_) return -1;
    // While a spell is targeted, its own faith; otherwise the local player's.
    if (IsSpellTargetingMode(order_mode_))
        if (Magic* m = MagicOf(&app_->game))
            if (const SpellDef* d = m->Spell(m->cast_context[SpellContext::kSpell])) return d->faith;
    const Player* p = app_->game.GetPlayer(app_->LocalSelection().player);
    return p ? p->faith : -1;
}

// The target under the pointer completes the cast data of the spell being targeted: a
// location (order mode 2), a unit or army (3), or what the script's targeting takes (4).
// The spell's target check decides; a valid target is cast (the cast travels as the
// caster's order) and the mode ends, an invalid one leaves the mode as it is.
int Interface::TargetSpell(int32_t location, int32_t sprite, int32_t unit) {
    Magic* m = app_ ? MagicOf(&app_->game) : nullptr;
    if (!m || !IsSpellTargetingMode(order_mode_)) return 0;
    SpellContext c = m->cast_context;
    int32_t army_id = -1;
    Army* army = sprite >= 0 ? selection::ArmyUnder(*app_, sprite, &army_id) : nullptr;
    if (order_mode_ == kOrderModeSpellAtTarget && !army) return 0;
    if (const SpellDef* d = m->Spell(c[SpellContext::kSpell])) c[SpellContext::kFaith] = d->faith;
    c[SpellContext::kLocation] = army && location < 0 ? army->location : location;
    if (army) {
        c[SpellContext::kArmy] = army_id;
        c[SpellContext::kSprite] = army_id;
        c[SpellContext::kUnit] = unit >= 0 ? unit : 0;
    } else {
        c[SpellContext::kSprite] = sprite;
    }
    if (!m->IsValidTarget(c, c[SpellContext::kLocation], army ? army_id : -1, c[SpellContext::kUnit])) return 0;
    m->cast_context = c;
    m->CastSpell(c);
    ChangeOrderMode(kOrderModeNone);
    return 1;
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
    Interface* ui = InterfaceOf(in);
    if (ui && message == platform::kMessageLeftUp) ui->TargetSpell(location, sprite, unit);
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
    if (Interface* ui = InterfaceOf(in)) ui->path_display.SetIndicatorsOn(flag);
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
