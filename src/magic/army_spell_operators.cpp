// The operators of an army's spells: which spells a unit may cast and of which kind, its
// current spell of each kind, what a cast costs and whether the unit can pay, and the spells
// offered for casting.

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/unit_extension.h"
#include "magic/magic.h"
#include "magic/magic_units.h"
#include "script/interpreter.h"
#include "state/game_state.h"
#include "state/player.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// Spell knowledge belongs to the owning player, so armies with the same owner share one record.
// The result is null without a game state or a matching player, and callers have to test for that.
const SpellKnowledge* KnowledgeOf(Magic& m, const Army& army) {
    GameState* state = m.state();
    const Player* p = state ? state->GetPlayer(army.owner) : nullptr;
    return p ? &p->spells : nullptr;
}

// The range test comes first so that a stored -1, or an id past the end of the record, never
// reaches Test.
bool Knows(const SpellKnowledge& k, int32_t spell) { return spell >= 0 && spell < k.Count() && k.Test(spell); }

// Covers the definition, the kind and the caster, but neither knowledge nor cost. Callers that
// need a known spell pair it with Knows. An id without a definition gives false.
bool Eligible(Magic& m, const Army& army, const Unit& unit, int32_t spell, SpellKind kind) {
    const SpellDef* d = m.Spell(spell);
    return d && IsSpellOfKind(*d, kind) && MayCast(army, unit, *d);
}

// `Unit::GetCurrent...Spell`: the stored spell while known and eligible, else the lowest known
// eligible spell, which is stored; -1 without an owner or a wizard record.
int32_t CurrentSpell(Magic& m, Army& army, int32_t unit_index, SpellKind kind) {
    const SpellKnowledge* k = KnowledgeOf(m, army);
    Unit* unit = army.UnitAt(unit_index);
    WizardExtension* w = unit ? WizardOf(*unit) : nullptr;
    if (!k || !w) return -1;
    // This is a reference into the unit's wizard record, so the assignment in the loop below
    // changes the unit itself and the next call finds the new choice.
    int32_t& stored = w->current_spells[static_cast<size_t>(kind)];
    if (Knows(*k, stored) && Eligible(m, army, *unit, stored, kind)) return stored;
    // Ids are tried in ascending order and the first match wins. If 7 is stored but no longer
    // known, while 3 and 5 are known and eligible, the result is 3 and 3 becomes the stored spell.
    // When nothing matches, the stored value stays as it was.
    for (int32_t s = 0; s < m.spells.Count(); ++s)
        if (Knows(*k, s) && Eligible(m, army, *unit, s, kind)) return stored = s;
    return -1;
}

// The local interface's current army and its one selected unit.
Army* SelectedUnit(Interpreter& in, int32_t* unit) {
    World* world = WorldOf(in);
    App* app = HostOf(in);
    if (!world || !app) return nullptr;
    // The selection is that of the local interface, so the answer depends on what is selected on
    // this computer and not on an operand of the script.
    Selection& s = app->LocalSelection();
    Army* army = world->FindArmy(s.CurrentArmyId(world), kFindReadScope);
    *unit = army ? SingleSelectedUnit(*army, s) : -1;
    // A non-null result guarantees that the army has a unit at the returned index.
    // op_setcurrentspell relies on this when it dereferences UnitAt without a test.
    return army && army->UnitAt(*unit) ? army : nullptr;
}

// Runs the popped procedure once for each known spell of the kind that the selected unit may cast,
// with the spell id pushed just before each run. A null procedure is ignored, and any other object
// that is not a procedure raises an error.
template <SpellKind kKind>
void op_enumspells(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (proc.is_null()) return;
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    Magic* m = MagicOf(in);
    int32_t unit = -1;
    Army* army = SelectedUnit(in, &unit);
    if (!m || !army) return;
    // The id is kept instead of the pointer because the procedure may remove the army. The unit
    // index is also fixed here, so a selection changed by the procedure does not redirect the
    // loop.
    const int32_t id = army->id;
    for (int32_t s = 0; s < m->spells.Count(); ++s) {
        // The procedure may change the army or the table: both are looked up each time.
        World* world = m->world();
        army = world ? world->FindArmy(id, kFindReadScope) : nullptr;
        const SpellKnowledge* k = army ? KnowledgeOf(*m, *army) : nullptr;
        const Unit* u = army ? army->UnitAt(unit) : nullptr;
        // Ends the whole enumeration, not just this pass: once the owner's knowledge, the army or
        // the unit is gone, no later spell could qualify either.
        if (!k || !u) return;
        if (!Knows(*k, s) || !Eligible(*m, *army, *u, s, kKind)) continue;
        in.PushInt(s);
        in.Execute(proc);
    }
}

// Pushes exactly one value, -1 when there is no usable selection. Asking can also write, since
// CurrentSpell replaces a stored spell that no longer fits.
template <SpellKind kKind>
void op_getcurrentspell(Interpreter& in) {
    Magic* m = MagicOf(in);
    int32_t unit = -1;
    Army* army = SelectedUnit(in, &unit);
    in.PushInt(m && army ? CurrentSpell(*m, *army, unit, kKind) : -1);
}

// The id is stored without checking it. CurrentSpell tests it on the next read and moves to
// another spell if the unit cannot use it. Nothing happens when the selected unit has no wizard
// record.
template <SpellKind kKind>
void op_setcurrentspell(Interpreter& in) {
    int32_t spell = 0;
    if (!in.PopInt(&spell)) return;
    int32_t unit = -1;
    Army* army = SelectedUnit(in, &unit);
    if (WizardExtension* w = army ? WizardOf(*army->UnitAt(unit)) : nullptr)
        w->current_spells[static_cast<size_t>(kKind)] = spell;
}

// Pops army, unit and spell; null after an error.
Army* PopArmyUnitSpell(Interpreter& in, int32_t* unit, int32_t* spell) {
    // The spell lies on top of the stack, so it has to come off before PopArmyUnit reads the
    // operands beneath it.
    if (!in.PopInt(spell)) return nullptr;
    return PopArmyUnit(in, unit);
}

// Answers for the given army and unit, not for the selection. Knowledge is not consulted, so a
// spell the owner has yet to learn can still give true. When the operands name no army, no result
// is pushed.
template <SpellKind kKind>
void op_isspellofkind(Interpreter& in) {
    int32_t unit = 0, spell = 0;
    Army* army = PopArmyUnitSpell(in, &unit, &spell);
    if (!army) return;
    Magic* m = MagicOf(in);
    in.PushBool(m && Eligible(*m, *army, *army->UnitAt(unit), spell, kKind));
}

// Builds a fresh context, which leaves the shared cast data of Magic untouched. The checks of
// whether a cast is possible and what it costs both start from this request, so they judge the
// same cast.
SpellContext RequestFor(const Army& army, int32_t unit, int32_t spell) {
    SpellContext r;
    r[SpellContext::kSpell] = spell;
    r[SpellContext::kCastingArmy] = army.id;
    r[SpellContext::kCastingUnit] = unit;
    return r;
}

void op_cancastspell(Interpreter& in) {
    int32_t unit = 0, spell = 0;
    Army* army = PopArmyUnitSpell(in, &unit, &spell);
    if (!army) return;
    Magic* m = MagicOf(in);
    in.PushBool(m && CanCastSpell(*m, *army, RequestFor(*army, unit, spell)));
}

void op_cost2castspell(Interpreter& in) {
    int32_t unit = 0, spell = 0;
    Army* army = PopArmyUnitSpell(in, &unit, &spell);
    if (!army) return;
    Magic* m = MagicOf(in);
    in.PushInt(m ? GetSpellCost(*m, *army, RequestFor(*army, unit, spell)) : 0);
}

// Counts known spells of every kind that the unit may cast. The price plays no part, so the count
// can include spells that cancastspell? refuses.
void op_numspellsunitcancast(Interpreter& in) {
    int32_t unit = 0;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    Magic* m = MagicOf(in);
    const SpellKnowledge* k = m ? KnowledgeOf(*m, *army) : nullptr;
    int32_t n = 0;
    if (k)
        for (int32_t s = 0; s < m->spells.Count(); ++s)
            if (Knows(*k, s) && MayCast(*army, *army->UnitAt(unit), *m->Spell(s))) ++n;
    in.PushInt(n);
}

// The mask is on top and the army id beneath it. The lookup is restricted to army sprites, which
// is what makes the static_cast valid.
Army* PopMapArmyAndMask(Interpreter& in, int32_t* mask) {
    int32_t id = 0;
    if (!in.PopInt(mask) || !in.PopInt(&id)) return nullptr;
    World* world = WorldOf(in);
    Sprite* s = world ? world->FindSprite(id, kSpriteArmy) : nullptr;
    return s ? static_cast<Army*>(s) : nullptr;
}

// Leaves a spell id and its icon for each match, then the number of pairs on top. Matches 2 and 5
// leave 2, icon, 5, icon, 2. The count is pushed even when nothing was found, so a script can
// always read it first.
void op_getarmyspells(Interpreter& in) {
    int32_t mask = 0;
    Army* army = PopMapArmyAndMask(in, &mask);
    Magic* m = MagicOf(in);
    App* app = HostOf(in);
    const int32_t unit = army ? UnitOfMask(*army, mask) : -1;
    const SpellKnowledge* k = army && m ? KnowledgeOf(*m, *army) : nullptr;
    const int32_t view = app ? app->LocalSelection().view_mode : 0;
    // Only these two screens offer spells. Any other view gives 0, which skips the loop and yields
    // a count of 0.
    const int32_t wanted = view == kCombatScreen ? kCombatSpell : view == kScrollingMapScreen ? kScrollingSpell : 0;
    int32_t pairs = 0;
    if (k && army->UnitAt(unit) && wanted)
        for (int32_t s = 0; s < m->spells.Count(); ++s) {
            const SpellDef* d = m->Spell(s);
            if (!Knows(*k, s) || !(d->spell_type & wanted) || !MayCast(*army, *army->UnitAt(unit), *d)) continue;
            in.PushInt(s);
            in.PushInt(d->icon_doodad);
            ++pairs;
        }
    in.PushInt(pairs);
}

void op_unitbits2unitnum(Interpreter& in) {
    int32_t mask = 0;
    Army* army = PopMapArmyAndMask(in, &mask);
    in.PushInt(army ? UnitOfMask(*army, mask) : -1);
}

// The kind is a template argument, so one function body serves four script names. A new kind needs
// its own entry in each of the four groups.
constexpr OperatorEntry kArmySpellOperators[] = {
    {"enumcombatattackspells", op_enumspells<SpellKind::kCombatAttack>},
    {"enumcombatdefendspells", op_enumspells<SpellKind::kCombatDefend>},
    {"enumterraspells", op_enumspells<SpellKind::kTerraform>},
    {"enumgeneralspells", op_enumspells<SpellKind::kGeneral>},
    {"getcurrentcombatattackspell", op_getcurrentspell<SpellKind::kCombatAttack>},
    {"getcurrentcombatdefendspell", op_getcurrentspell<SpellKind::kCombatDefend>},
    {"getcurrentterraspell", op_getcurrentspell<SpellKind::kTerraform>},
    {"getcurrentgeneralspell", op_getcurrentspell<SpellKind::kGeneral>},
    {"setcurrentcombatattackspell", op_setcurrentspell<SpellKind::kCombatAttack>},
    {"setcurrentcombatdefendspell", op_setcurrentspell<SpellKind::kCombatDefend>},
    {"setcurrentterraspell", op_setcurrentspell<SpellKind::kTerraform>},
    {"setcurrentgeneralspell", op_setcurrentspell<SpellKind::kGeneral>},
    {"isattackspell?", op_isspellofkind<SpellKind::kCombatAttack>},
    {"isdefendspell?", op_isspellofkind<SpellKind::kCombatDefend>},
    {"isterraspell?", op_isspellofkind<SpellKind::kTerraform>},
    {"isgeneralspell?", op_isspellofkind<SpellKind::kGeneral>},
    {"cancastspell?", op_cancastspell},
    {"cost2castspell", op_cost2castspell},
    {"numspellsunitcancast", op_numspellsunitcancast},
    {"getarmyspells", op_getarmyspells},
    {"unitbits2unitnum", op_unitbits2unitnum},
};

}  // namespace

std::span<const OperatorEntry> ArmySpellOperators() { return kArmySpellOperators; }

}  // namespace qorse
