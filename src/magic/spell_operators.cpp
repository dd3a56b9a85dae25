// The operators of the spell definitions: the table's size and contents, a definition's
// fields by data id, and disabling.

#include <array>

#include "app/app.h"
#include "magic/magic.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

// Script operators that take their operands from the interpreter's stack and work on the spell
// table of the Magic object that MagicOf finds. Operands come off last-pushed first, so each body
// reads them in the reverse of script order. A null Magic is treated like a missing spell or an
// empty table. The entry table near the end binds script names to these functions, and
// SpellOperators hands it out.
void op_setmaxspells(Interpreter& in) {
    int32_t n = 0;
    if (!in.PopInt(&n)) return;
    if (Magic* m = MagicOf(in)) m->SetMaxSpells(n);
}

void op_addspelldef(Interpreter& in) {
    // Deepest first: target type, faith, name, icon, mana, level, research cost,
    // maintenance, spell type, range, then the seven procedures.
    SpellDef d;
    std::array<ScriptObject, 7> procs;
    // Counts down from 6 to 0: the top of the stack lands in procs[6] and the deepest procedure in
    // procs[0]. Testing before decrementing keeps the unsigned index from wrapping.
    for (size_t i = procs.size(); i-- > 0;) procs[i] = in.Pop();
    int32_t numbers[6];  // range, spell type, maintenance, research cost, level, mana
    for (int32_t& v : numbers)
        if (!in.PopInt(&v)) return;
    int32_t icon = 0;
    if (!in.PopInt(&icon)) return;
    ScriptObject name = in.Pop();
    // Checked before storing because the definition keeps only the value word, without the tag;
    // op_getspellname later rebuilds the object as a kString.
    if (!in.GetString(name)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    int32_t faith = 0, target = 0;
    if (!in.PopInt(&faith) || !in.PopInt(&target)) return;
    d.target_type = target;
    d.faith = faith;
    d.name = name.value;
    d.icon_doodad = icon;
    d.mana = numbers[5];
    d.level = numbers[4];
    d.research_cost = numbers[3];
    d.maintenance = numbers[2];
    // The disabled flag is a bit of this number, so a type passed with kSpellDisabled set adds a
    // spell that starts out disabled.
    d.spell_type = numbers[1];
    d.range = numbers[0];
    d.invoke_proc = procs[0];
    d.dispell_proc = procs[1];
    d.begin_turn_proc = procs[2];
    d.sprite_enter_proc = procs[3];
    d.end_turn_proc = procs[4];
    d.kelfile_proc = procs[5];
    d.barter_proc = procs[6];
    Magic* m = MagicOf(in);
    in.PushInt(m ? m->spells.Add(d) : -1);
}

void op_getnumspells(Interpreter& in) {
    Magic* m = MagicOf(in);
    in.PushInt(m ? m->spells.Count() : 0);
}

void op_getmaxspells(Interpreter& in) {
    Magic* m = MagicOf(in);
    in.PushInt(m ? m->spells.Capacity() : 0);
}

void op_getspellname(Interpreter& in) {
    int32_t index = 0;
    if (!in.PopInt(&index)) return;
    Magic* m = MagicOf(in);
    const SpellDef* d = m ? m->Spell(index) : nullptr;
    if (!d) {
        in.RaiseError("No such spell");
        if (const ScriptObject s = in.NewString(0); !s.is_null()) in.Push(s);
        return;
    }
    ScriptObject s{kString, d->name};
    // Testing for 0 first skips the lookup for an unnamed spell; a name that no longer resolves
    // also becomes a zero-length string.
    if (d->name == 0 || !in.GetString(s)) s = in.NewString(0);
    if (!s.is_null()) in.Push(s);
}

void op_getspelldefdata(Interpreter& in) {
    int32_t index = 0, id = 0;
    if (!in.PopInt(&id) || !in.PopInt(&index)) return;
    Magic* m = MagicOf(in);
    const SpellDef* d = m ? m->Spell(index) : nullptr;
    if (!d) {
        in.RaiseError("no such spell definition");
        return;
    }
    m->spell_def_ids.Get(in, id, d);
}

void op_setspelldefdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t index = 0, id = 0;
    if (!in.PopInt(&id) || !in.PopInt(&index)) return;
    Magic* m = MagicOf(in);
    SpellDef* d = m ? m->Spell(index) : nullptr;
    if (!d) {
        in.RaiseError("no such spell definition");
        return;
    }
    // The value had to come off to reach the id and index beneath it; Set gets no value argument,
    // so it goes back on the stack.
    in.Push(value);
    m->spell_def_ids.Set(in, id, d);
}

// One body serves both operators: true sets the flag, false clears it, and the other type bits
// stay. An unknown index is ignored without an error.
template <bool kDisable>
void op_enablespell(Interpreter& in) {
    int32_t index = 0;
    if (!in.PopInt(&index)) return;
    Magic* m = MagicOf(in);
    SpellDef* d = m ? m->Spell(index) : nullptr;
    if (!d) return;
    if (kDisable)
        d->spell_type |= kSpellDisabled;
    else
        d->spell_type &= ~kSpellDisabled;
}

void op_enableallspells(Interpreter& in) {
    if (Magic* m = MagicOf(in))
        for (SpellDef& d : m->spells.Slots()) d.spell_type &= ~kSpellDisabled;
}

void op_isdisabledspell(Interpreter& in) {
    int32_t index = 0;
    if (!in.PopInt(&index)) return;
    Magic* m = MagicOf(in);
    const SpellDef* d = m ? m->Spell(index) : nullptr;
    // An unknown index also gives false, so false does not prove that the spell exists.
    in.PushBool(d && (d->spell_type & kSpellDisabled));
}

constexpr OperatorEntry kSpellOperators[] = {
    {"setmaxspells", op_setmaxspells},
    {"addspelldef", op_addspelldef},
    {"getnumspells", op_getnumspells},
    {"getmaxspells", op_getmaxspells},
    {"getspellname", op_getspellname},
    {"getspelldefdata", op_getspelldefdata},
    {"setspelldefdata", op_setspelldefdata},
    {"disablespell", op_enablespell<true>},
    {"enablespell", op_enablespell<false>},
    {"enableallspells", op_enableallspells},
    {"isdisabledspell?", op_isdisabledspell},
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const OperatorEntry> SpellOperators() { return kSpellOperators; }

}  // namespace qorse
