// The operators of casting and of spell effects: the cast data, casting it, the pointer's
// spell mode, spell requests, a spell's hit on an army, and the effects a spell leaves.

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "combat/order_replication.h"
#include "magic/magic.h"
#include "magic/spell_effect.h"
#include "script/interpreter.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Resets every field of the one context that the cast data operators, castspell, magicattackorder
// and addspelleffect share. Without this call, values left from an earlier cast carry over into
// the next one.
void op_initcastdata(Interpreter& in) {
    if (Magic* m = MagicOf(in)) m->spell_context = SpellContext{};
}

void op_getcastdata(Interpreter& in) {
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    Magic* m = MagicOf(in);
    if (!m) return;
    m->cast_data_ids.Get(in, id, &m->spell_context);
}

void op_setcastdata(Interpreter& in) {
    // The value lies above the id, so it has to be taken off to reach the id and is then pushed
    // back for Set to consume.
    const ScriptObject value = in.Pop();
    int32_t id = 0;
    if (!in.PopInt(&id)) return;
    Magic* m = MagicOf(in);
    if (!m) return;
    in.Push(value);
    m->cast_data_ids.Set(in, id, &m->spell_context);
}

// An ORDERS message at once that the caster attack the target with the current cast data.
void op_magicattackorder(Interpreter& in) {
    int32_t caster_id = 0, target_id = 0;
    if (!in.PopInt(&target_id) || !in.PopInt(&caster_id)) return;
    Magic* m = MagicOf(in);
    World* world = m ? m->world() : nullptr;
    if (!world) return;
    Army* caster = world->FindArmy(caster_id, kFindReadScope);
    Army* target = world->FindArmy(target_id, kFindReadScope);
    if (!caster || !target) {
        in.RaiseError("no army");
        return;
    }
    // A caster that has to keep its present order is left alone without an error, so the script
    // cannot tell from the stack whether an order went out.
    if (KeepsCurrentOrder(m->game(), *caster)) return;
    // The whole context travels with the order, so the script has to fill in the cast data before
    // calling this operator.
    SendMagicAttackOrder(m->game(), caster_id, target_id, m->spell_context.Bytes());
}

void op_castspell(Interpreter& in) {
    if (Magic* m = MagicOf(in)) m->CastSpell(m->spell_context);
}

void op_startspellmode(Interpreter& in) {
    int32_t spell = 0;
    if (!in.PopInt(&spell)) return;
    Magic* m = MagicOf(in);
    // The id is checked before the mode starts, so the pointer never enters spell mode for a spell
    // without a definition.
    if (!m || !m->Spell(spell)) {
        in.RaiseError("startspellmode - no such spell");
        return;
    }
    m->StartSpellMode(spell);
}

// The procedure is handed to the queue of Magic and not run here, so the script carries on before
// it has had any effect.
void op_spellrequest(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (proc.is_null()) return;
    if (Magic* m = MagicOf(in)) m->QueueRequest(proc);
}

void op_spellhit(Interpreter& in) {
    int32_t frame = 0, channel = 0, aura = 0, action = 0, unit = 0;
    if (!in.PopInt(&frame) || !in.PopInt(&channel) || !in.PopInt(&aura) || !in.PopInt(&action)) return;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    // An army with any one of these flags is skipped without an error, after its operands have
    // been taken.
    if (army->flags & (kArmyFromCity | kArmyBuildingArmy | kArmySpriteArmy)) return;
    // A negative action or aura means leave that part alone. Action -1 with aura 5 changes only
    // the aura.
    if (action >= 0) army->StartAction(action);
    if (aura >= 0) {
        army->SetAura(aura, channel, frame);
        army->ShowAura(true);
    }
}

// The effect an id names: the current one, a temporary one built from the cast data, or a
// spell-effect sprite. Null (and `temp` unused) when none.
SpellEffectData* EffectOf(Magic& m, int32_t id, SpellEffectData* temp) {
    // The result points at the caller's `temp`, so it is valid only as long as that local lives.
    if (id == -2) {
        *temp = SpellEffectData::FromContext(m.spell_context);
        return temp;
    }
    // The current effect is itself an id, so from here it takes the same sprite lookup as an
    // explicit one.
    if (id == -1) id = m.current_spell_effect;
    World* world = m.world();
    auto* e = world ? static_cast<SpellEffect*>(world->FindSprite(id, kSpriteSpellEffect)) : nullptr;
    if (!e) return nullptr;
    // Both fields are copied from the sprite on each lookup, so a reader gets its present location
    // even if it has moved since the last call.
    e->data.location = e->location;
    e->data.self = e->id;
    return &e->data;
}

void op_addspelleffect(Interpreter& in) {
    int32_t action = 0, spell = 0, y = 0, x = 0;
    if (!in.PopInt(&action) || !in.PopInt(&spell) || !in.PopInt(&y) || !in.PopInt(&x)) return;
    Magic* m = MagicOf(in);
    World* world = m ? m->world() : nullptr;
    Map* map = world ? &world->map() : nullptr;
    // A map without cells is refused here because the wrapping below divides by both sizes.
    if (!m || !map || map->Width() <= 0 || map->Height() <= 0) return;
    const int32_t w = map->Width(), h = map->Height();
    // The remainder of a negative number is negative in C++, hence the added width and second
    // remainder. With a width of 64, x = -3 gives -3, then 61, and stays 61, while x = 70 gives 6.
    x = ((x % w) + w) % w;
    y = ((y % h) + h) % h;
    // Works on a copy, so the spell, location and action set here do not leak into the shared cast
    // data. The remaining fields are taken from it.
    SpellContext c = m->spell_context;
    c[SpellContext::kSpell] = spell;
    // Cells are numbered row by row: with a width of 64, x = 61 and y = 2 give 189.
    c[SpellContext::kLocation] = y * w + x;
    c[SpellContext::kAction] = action;
    SendAddSpell(m->game(), c);
}

void op_getspellinfo(Interpreter& in) {
    int32_t id = 0, effect = 0;
    if (!in.PopInt(&id) || !in.PopInt(&effect)) return;
    Magic* m = MagicOf(in);
    SpellEffectData temp;
    SpellEffectData* e = m ? EffectOf(*m, effect, &temp) : nullptr;
    // A 0 is pushed along with the error so that the operator still leaves a result. setspellinfo
    // has no result and pushes nothing.
    if (!e) {
        in.RaiseError("no such spell");
        in.PushInt(0);
        return;
    }
    m->spell_info_ids.Get(in, id, e);
}

void op_setspellinfo(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id = 0, effect = 0;
    if (!in.PopInt(&id) || !in.PopInt(&effect)) return;
    Magic* m = MagicOf(in);
    SpellEffectData temp;
    SpellEffectData* e = m ? EffectOf(*m, effect, &temp) : nullptr;
    if (!e) {
        in.RaiseError("no such spell");
        return;
    }
    in.Push(value);
    // The location and the id are the sprite's own: a write to them changes the copy only.
    m->spell_info_ids.Set(in, id, e);
}

constexpr OperatorEntry kCastOperators[] = {
    {"initcastdata", op_initcastdata},
    {"getcastdata", op_getcastdata},
    {"setcastdata", op_setcastdata},
    {"castspell", op_castspell},
    {"magicattackorder", op_magicattackorder},
    {"startspellmode", op_startspellmode},
    {"spellrequest", op_spellrequest},
    {"spellhit", op_spellhit},
};

constexpr OperatorEntry kSpellEffectOperators[] = {
    {"addspelleffect", op_addspelleffect},
    {"getspellinfo", op_getspellinfo},
    {"setspellinfo", op_setspellinfo},
};

}  // namespace

std::span<const OperatorEntry> CastOperators() { return kCastOperators; }
std::span<const OperatorEntry> SpellEffectOperators() { return kSpellEffectOperators; }

}  // namespace qorse
