// The artifact operators: the type table the start script fills; creating, destroying,
// reading and enumerating the artifacts units carry, at once on this computer; the current
// artifact an artifact procedure runs for; wielding and using; moving artifacts and wielding
// them through messages that every computer runs at the same tick; the spoils list.

#include "armies/artifact_operators.h"

#include <bit>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/army_messages.h"
#include "armies/artifact_rules.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/world.h"

namespace qorse {

namespace {

// Pops the procedure an enumeration will run. A failed pop leaves its own error standing, while an
// object that is not a procedure raises kErrInvalidOperand; on false the callers return before
// touching the current artifact.
bool PopProc(Interpreter& in, ScriptObject* proc) {
    *proc = in.Pop();
    if (in.error_code) return false;
    if (!proc->is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        return false;
    }
    return true;
}

// "army, unit" with the unit a plain number checked against the army ("no such unit").
Army* PopArmyAndUnitNumber(Interpreter& in, int32_t unit, int32_t* id) {
    // The unit number lies above the army on the stack, so the caller has popped it already and
    // only the army is popped here. After a null return the callers have nothing left to report.
    Army* army = PopArmy(in, id);
    if (army && !army->UnitAt(unit)) {
        in.RaiseError("no such unit");
        return nullptr;
    }
    return army;
}

// The artifact a current-artifact operator reads: a spoil by its index, else the context's
// unit's artifact of its unique id, looked up afresh.
Artifact* CurrentNode(Interpreter& in, FixedArmies* armies) {
    // has_node gates both ways of finding the artifact: until an enumeration or
    // specifycurrentartifact has set it, there is no current artifact.
    if (!armies || !armies->current_artifact.has_node) return nullptr;
    const CurrentArtifact& c = armies->current_artifact;
    // The index is checked against the present spoil_count at each read, so an index kept from an
    // earlier walk cannot reach past the list: with spoil_count 2, index 1 gives the second spoil
    // and index 2 gives null. The pointer is to the entry in the list itself, so a write through
    // it changes the spoil.
    if (c.spoil >= 0) return c.spoil < armies->spoil_count ? &armies->spoils[static_cast<size_t>(c.spoil)] : nullptr;
    World* world = WorldOf(in);
    Army* army = world ? world->FindArmy(c.army, kFindReadScope | kFindLookOnly) : nullptr;
    const Unit* u = army ? army->UnitAt(c.unit) : nullptr;
    return u ? FindArtifact(*u, c.unique_id) : nullptr;
}

// Reads by data id: the artifact's own fields from 21, its type's below.
void GetArtifactData(Interpreter& in, FixedArmies& armies, const Artifact& a, int32_t data_id) {
    // Id 20 is still read from the type's table and id 21 from the artifact's own. Ids from
    // artifact_fields.count upward are refused before the table is asked.
    if (data_id > 20) {
        if (data_id >= armies.artifact_fields.count) {
            in.RaiseError("invalid data_id");
            return;
        }
        armies.artifact_fields.Get(in, data_id, &a);
        return;
    }
    // The type is looked up only for the low ids, so an artifact whose type is not in the table
    // can still have its own fields read.
    const ArtifactType* t = armies.artifact_types.Get(a.type);
    if (!t) {
        in.RaiseError("no such artifact type");
        return;
    }
    armies.artifact_type_fields.Get(in, data_id, t);
}

// Writes the artifact's own fields; the type's fields are not written through an artifact.
// The value was pushed back by the caller; a null value is ignored.
void SetArtifactData(Interpreter& in, FixedArmies& armies, Artifact& a, int32_t data_id, ScriptObject value) {
    // Tested before the id, so a null value with an id out of range raises no error.
    if (value.is_null()) return;
    // Ids 0 to 20 belong to the type and are dropped without an error; a negative id or one past
    // the table goes on to "invalid data_id". So 20 does nothing, 21 is written and -1 raises.
    if (data_id <= 20 && data_id >= 0) return;
    if (data_id < 0 || data_id >= armies.artifact_fields.count) {
        in.RaiseError("invalid data_id");
        return;
    }
    // Set is handed no value argument, so the value goes back on the stack for it. This comes
    // after all the checks, so a refused write leaves nothing extra on the stack.
    in.Push(value);
    armies.artifact_fields.Set(in, data_id, &a);
}

// ---- types ----

// n ->
void op_setmaxartifacttypes(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    if (!armies) return;
    // Both field tables are set up before the count is judged, so they are ready even when the
    // maximum is refused below.
    armies->artifact_type_fields.Init(ArtifactTypeFields());
    armies->artifact_fields.Init(ArtifactFields());
    // The bound is tested first and the || stops there, so SetMax is never called with a count
    // that does not fit.
    if (!FitsMemoryBound(in, n, kArtifactTypeRecordSize) || !armies->artifact_types.SetMax(n))
        in.RaiseError("setmaxartifacts failed");
}

// -> index
void op_artifacttype(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    in.PushInt(armies ? armies->artifact_types.Append() : -1);
}

// type dataid value ->
void op_setartifacttypedata(Interpreter& in) {
    // The value may be of various kinds, so it is popped as a plain object and its kind is left to
    // the field table.
    const ScriptObject value = in.Pop();
    if (in.error_code) return;
    int32_t type, data_id;
    if (!PopInts(in, type, data_id)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    ArtifactType* t = armies ? armies->artifact_types.Get(type) : nullptr;
    if (!t) {
        in.RaiseError("no such artifact type");
        return;
    }
    if (data_id < 0 || data_id >= armies->artifact_type_fields.count) {
        in.RaiseError("invalid data_id");
        return;
    }
    // A null value leaves the field as it was. Here it is tested after the type and the id, so a
    // wrong type or data id still raises an error even when the value is null.
    if (value.is_null()) return;
    in.Push(value);
    armies->artifact_type_fields.Set(in, data_id, t);
}

// type dataid -> value
void op_getartifacttypedata(Interpreter& in) {
    int32_t type, data_id;
    if (!PopInts(in, type, data_id)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    const ArtifactType* t = armies ? armies->artifact_types.Get(type) : nullptr;
    if (!t) {
        in.RaiseError("no such artifact type");
        return;
    }
    if (data_id < 0 || data_id >= armies->artifact_type_fields.count) {
        in.RaiseError("invalid data_id");
        return;
    }
    armies->artifact_type_fields.Get(in, data_id, t);
}

// procedure ->
void op_enumartifacttypes(Interpreter& in) {
    ScriptObject proc;
    if (!PopProc(in, &proc)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    // The count is read afresh each pass; the walk does not stop on exit.
    for (int32_t i = 0; armies && i < armies->artifact_types.count(); ++i) {
        in.PushInt(i);
        in.Execute(proc);
        in.LoopShouldEnd();
    }
}

// type -> flag
void op_isartifacttypeinvisible(Interpreter& in) {
    int32_t type;
    if (!in.PopInt(&type)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    const ArtifactType* t = armies ? armies->artifact_types.Get(type) : nullptr;
    // An index with no type behind it answers false and raises no error, unlike the data operators
    // above.
    in.PushBool(t && t->IsInvisible());
}

// ---- artifacts ----

// army unit uniqueid dataid -> value
void op_getartifactdata(Interpreter& in) {
    int32_t unique_id, data_id, unit;
    if (!PopInts(in, unique_id, data_id)) return;
    Army* army = PopArmyUnit(in, &unit);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    const Artifact* a = FindArtifact(army->units[static_cast<size_t>(unit)], unique_id);
    if (!a) {
        in.RaiseError("artifact not found");
        return;
    }
    GetArtifactData(in, *armies, *a, data_id);
}

// army unit uniqueid dataid value ->
void op_setartifactdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    if (in.error_code) return;
    int32_t unique_id, data_id, unit;
    if (!PopInts(in, unique_id, data_id)) return;
    Army* army = PopArmyUnit(in, &unit);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    Unit& u = army->units[static_cast<size_t>(unit)];
    Artifact* a = FindArtifact(u, unique_id);
    if (!a) {
        in.RaiseError("artifact not found");
        return;
    }
    SetArtifactData(in, *armies, *a, data_id, value);
    // The unit's rating and level may depend on its artifacts, so both are marked out of date.
    // This runs whatever SetArtifactData did with the value, since it reports nothing back; a null
    // value marks them too.
    u.flags |= kUnitRatingStale;
    u.cached_level = -1;
}

// The shared steps of createartifact and createartifactnow; the new unique id, or -1 when
// nothing was made.
int32_t Create(Interpreter& in) {
    // Takes its operands from the stack itself, the type on top, then the unit, then the army. A
    // result of -1 does not always come with an error: a type whose spell is disabled is turned
    // down silently.
    int32_t unit, type, id;
    if (!PopInts(in, unit, type)) return -1;
    Army* army = PopArmyAndUnitNumber(in, unit, &id);
    FixedArmies* armies = FixedArmiesOf(in);
    Game* game = GameOf(in);
    if (!army || !armies || !game) return -1;
    if (const ArtifactType* t = armies->artifact_types.Get(type)) {
        ArtifactSpellFacts spell;
        // The order of the tests matters: the spell facts may be absent altogether, and spell is
        // read only after GetSpellFacts has returned true. A type without spell facts is therefore
        // not held back.
        if (armies->spells && armies->spells->GetSpellFacts(t->spell_id, &spell) && (spell.spell_type & kSpellTypeDisabled))
            return -1;
    }
    Artifact* a = CreateArtifact(*game, *armies, army->units[static_cast<size_t>(unit)], type);
    if (!a) {
        in.RaiseError("failed to create artifact");
        return -1;
    }
    // The owner of the army knows the new artifact from the start; iscurrentartifactknowntoplayer?
    // tests this same bit.
    a->flags |= KnowledgeBit(army->owner);
    // Copied out before the wielding below, so that the node is not read again after WieldArtifact
    // has run.
    const int32_t unique_id = a->unique_id;
    // Invisible artifacts are wielded as soon as they are made, with no test for room. The last
    // argument of WieldArtifact is 1 to wield and 0 to unwield, as DestroyOne uses it.
    if (const ArtifactType* t = armies->artifact_types.Get(type); t && t->IsInvisible())
        WieldArtifact(*army, unit, unique_id, 1);
    return unique_id;
}

// army unit type ->
void op_createartifact(Interpreter& in) { Create(in); }

// army unit type -> uniqueid
void op_createartifactnow(Interpreter& in) {
    // An id is pushed only on success. After a refusal, the silent one for a disabled spell
    // included, the script finds no result on the stack.
    const int32_t id = Create(in);
    if (id >= 0) in.PushInt(id);
}

// Unwields (its UNMOD procedure runs) and destroys the artifact of the unit.
void DestroyOne(Interpreter& in, Army& army, int32_t id, int32_t unit, const Artifact* a) {
    // Both callers pass on the result of their search unchecked, so the missing artifact is
    // reported here for both.
    if (!a) {
        in.RaiseError("no such artifact");
        return;
    }
    // Kept because the pointer may no longer hold once the unwielding procedure has run; from here
    // on the artifact is known by its unique id only.
    const int32_t unique_id = a->unique_id;
    if (a->flags & kWieldBits) WieldArtifact(army, unit, unique_id, 0);
    World* world = WorldOf(in);
    // The procedure may have changed the army or its units, so the army is found again by id and
    // the unit number checked again. If either is gone, nothing is destroyed and no error is
    // raised.
    Army* again = world ? world->FindArmy(id, kFindReadScope | kFindLookOnly) : nullptr;
    if (Unit* u = again ? again->UnitAt(unit) : nullptr) DestroyArtifact(*u, unique_id);
}

// army unit uniqueid ->
void op_destroyartifact(Interpreter& in) {
    int32_t unit, unique_id, id;
    if (!PopInts(in, unit, unique_id)) return;
    Army* army = PopArmyAndUnitNumber(in, unit, &id);
    if (army) DestroyOne(in, *army, id, unit, FindArtifact(army->units[static_cast<size_t>(unit)], unique_id));
}

// army unit type ->
void op_destroyartifacttype(Interpreter& in) {
    int32_t unit, type, id;
    if (!PopInts(in, unit, type)) return;
    Army* army = PopArmyAndUnitNumber(in, unit, &id);
    // The type only chooses the artifact. DestroyOne goes on by its unique id, so one call
    // destroys one artifact even if the unit carries more of that type.
    if (army) DestroyOne(in, *army, id, unit, FindArtifactOfType(army->units[static_cast<size_t>(unit)], type));
}

// army unit type -> uniqueid
void op_artifacttypegetuniqueid(Interpreter& in) {
    int32_t unit, type, id;
    if (!PopInts(in, unit, type)) return;
    Army* army = PopArmy(in, &id);
    if (!army) return;
    // The unit number is checked here instead of through PopArmyAndUnitNumber, so a number outside
    // the army gives -1, the same as a unit without such an artifact, and raises no error.
    const Unit* u = army->UnitAt(unit);
    const Artifact* a = u ? FindArtifactOfType(*u, type) : nullptr;
    in.PushInt(a ? a->unique_id : -1);
}

// Wielded artifacts that are invisible fall outside kWieldedVisible. The distinction matters
// because Create wields the invisible ones by itself.
enum class Filter { kVisible, kAll, kInvisible, kWieldedVisible };

// One walk serves the four enumeration operators, with the filter fixed at compile time. The
// artifact in hand is made the current one before each run, so the procedure takes no operands and
// reads it through the current-artifact operators.
template <Filter F>
void op_enumartifacts(Interpreter& in) {
    ScriptObject proc;
    if (!PopProc(in, &proc)) return;
    int32_t unit, id;
    if (!in.PopInt(&unit)) return;
    Army* army = PopArmyAndUnitNumber(in, unit, &id);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    // Set before the list is looked at, so artifactarmy and artifactunit name this unit even when
    // it carries nothing or the filter lets nothing through.
    armies->current_artifact.army = id;
    armies->current_artifact.unit = unit;
    std::vector<int32_t> ids;
    // The ids are collected first because the list itself may change under the walk. Artifacts the
    // unit gains while the procedures run are not visited.
    for (const Artifact* a = army->units[static_cast<size_t>(unit)].artifacts; a; a = a->next) ids.push_back(a->unique_id);
    World* world = WorldOf(in);
    // The procedure may destroy or move the artifacts: each is looked up again before its run.
    for (int32_t unique_id : ids) {
        Army* again = world ? world->FindArmy(id, kFindReadScope | kFindLookOnly) : nullptr;
        const Unit* u = again ? again->UnitAt(unit) : nullptr;
        const Artifact* a = u ? FindArtifact(*u, unique_id) : nullptr;
        // An artifact destroyed or moved off this unit by an earlier run is passed over, and the
        // walk goes on with the next id.
        if (!a) continue;
        const ArtifactType* t = armies->artifact_types.Get(a->type);
        // An artifact whose type is not in the table counts as visible, so only kInvisible leaves
        // it out for that reason.
        const bool invisible = t && t->IsInvisible();
        bool pass = true;
        if constexpr (F == Filter::kVisible) pass = !invisible;
        if constexpr (F == Filter::kInvisible) pass = invisible;
        if constexpr (F == Filter::kWieldedVisible) pass = !invisible && (a->flags & kWieldBits);
        if (!pass) continue;
        // Written whole on every pass, since the procedure may have run an enumeration of its own
        // and left another artifact current. The -1 is the spoil index and sends CurrentNode to
        // the unit instead of the spoils list. The last artifact visited stays current after the
        // walk.
        armies->current_artifact = {id, unit, unique_id, -1, true};
        in.Execute(proc);
        if (in.LoopShouldEnd()) break;
    }
}

// army unit uniqueid ->
void op_specifycurrentartifact(Interpreter& in) {
    int32_t unique_id, unit, id;
    if (!in.PopInt(&unique_id)) return;
    Army* army = PopArmyUnit(in, &unit, &id);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    // Checked before the context is written, so a wrong unique id leaves the earlier current
    // artifact in place.
    if (!FindArtifact(army->units[static_cast<size_t>(unit)], unique_id)) {
        in.RaiseError("artifact not found");
        return;
    }
    armies->current_artifact = {id, unit, unique_id, -1, true};
}

// -> flag
void op_validcurrentartifact(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    World* world = WorldOf(in);
    bool valid = false;
    if (armies && world) {
        const CurrentArtifact& c = armies->current_artifact;
        Army* army = world->FindArmy(c.army, kFindReadScope | kFindLookOnly);
        const Unit* u = army ? army->UnitAt(c.unit) : nullptr;
        // The search is made afresh at each call, so the answer turns false once the artifact has
        // been destroyed or has left the unit. Nothing is raised in that case, which lets a script
        // ask before using the operators that do raise.
        valid = u && FindArtifact(*u, c.unique_id);
    }
    in.PushBool(valid);
}

// The member pointer picks the field, so artifactarmy, artifactunit and artifactself share this
// body. The stored number is pushed as it stands, without looking whether the artifact still
// exists.
template <int32_t CurrentArtifact::*Field>
void op_currentartifactfield(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    in.PushInt(armies ? armies->current_artifact.*Field : -1);
}

// dataid -> value
void op_getcurrentartifactdata(Interpreter& in) {
    int32_t data_id;
    if (!in.PopInt(&data_id)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    const Artifact* a = CurrentNode(in, armies);
    // CurrentNode returns null when there are no armies, so this one test also covers the use of
    // armies below.
    if (!a) {
        in.RaiseError("no current artifact");
        return;
    }
    GetArtifactData(in, *armies, *a, data_id);
}

// dataid value ->
void op_setcurrentartifactdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    if (in.error_code) return;
    int32_t data_id;
    if (!in.PopInt(&data_id)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    // For a spoil this is the entry in the spoils list, so the write changes that entry and not an
    // artifact on a unit.
    Artifact* a = CurrentNode(in, armies);
    if (!a) {
        in.RaiseError("no current artifact");
        return;
    }
    SetArtifactData(in, *armies, *a, data_id, value);
}

// player -> flag
void op_iscurrentartifactknowntoplayer(Interpreter& in) {
    int32_t player;
    if (!in.PopInt(&player)) return;
    const Artifact* a = CurrentNode(in, FixedArmiesOf(in));
    if (!a) {
        in.RaiseError("no current artifact");
        return;
    }
    in.PushBool((a->flags & KnowledgeBit(player)) != 0);
}

// -> flag
void op_iscurrentartifactwielded(Interpreter& in) {
    const Artifact* a = CurrentNode(in, FixedArmiesOf(in));
    // Does not return after the error: the flag is pushed in either case, false when there is no
    // current artifact.
    if (!a) in.RaiseError("no current artifact");
    in.PushBool(a && (a->flags & kWieldBits));
}

// -> value
void op_getcurrentartifactvalue(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    const Artifact* a = CurrentNode(in, armies);
    if (!a) {
        in.RaiseError("no current artifact");
        return;
    }
    const ArtifactType* t = armies->artifact_types.Get(a->type);
    // The value is 1 for a type without a barter procedure and for an artifact whose type is not
    // in the table.
    int32_t value = 1;
    if (t && !t->barter_proc.is_null()) {
        in.ExecuteChecked(t->barter_proc, 1);
        // The procedure leaves its result on the stack: 40 left there gives 40. If no integer can
        // be popped, the value falls back to 1, so a number is pushed in every case.
        if (!in.PopInt(&value)) value = 1;
    }
    in.PushInt(value);
}

// ---- wielding and using ----

// army unit uniqueid ->
void op_wieldartifactifroom(Interpreter& in) {
    int32_t unit, unique_id, id;
    if (!PopInts(in, unit, unique_id)) return;
    Army* army = PopArmyAndUnitNumber(in, unit, &id);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    const Unit& u = army->units[static_cast<size_t>(unit)];
    const Artifact* a = FindArtifact(u, unique_id);
    if (!a) {
        in.RaiseError("no such artifact");
        return;
    }
    // Without room nothing happens and no error is raised. The wielding is done here at once,
    // while wieldartifact goes through a message.
    if (HasRoomToWield(u, armies->artifact_types, *a)) WieldArtifact(*army, unit, unique_id, 1);
}

// The artifact in the army, else anywhere in the world; "artifact not found" (and 0) else.
const Artifact* LookUpArtifact(Interpreter& in, Army& army, int32_t unique_id) {
    // The given army is searched first and the whole world only when that fails, so a script can
    // ask about an artifact that another army still holds. On a null return the 0 is already on
    // the stack as the operator's flag, and callers must not push another.
    for (int32_t i = 0; i < army.unit_count; ++i)
        if (const Artifact* a = FindArtifact(army.units[static_cast<size_t>(i)], unique_id)) return a;
    int32_t holder, unit;
    World* world = WorldOf(in);
    const Artifact* a = world ? FindArtifactHolder(*world, unique_id, &holder, &unit) : nullptr;
    if (!a) {
        in.RaiseError("artifact not found");
        in.PushInt(0);
    }
    return a;
}

// army unit uniqueid -> flag
template <bool kUse>
void op_canwieldoruse(Interpreter& in) {
    int32_t unique_id, unit, id;
    if (!in.PopInt(&unique_id)) return;
    Army* army = PopArmyUnit(in, &unit, &id);
    Game* game = GameOf(in);
    if (!army || !game) return;
    const Artifact* a = LookUpArtifact(in, *army, unique_id);
    // LookUpArtifact has already pushed the 0 that answers for a missing artifact.
    if (!a) return;
    in.PushBool(kUse ? CanUse(*game, *a, id, unit, false) != 0 : CanWield(*game, *a, id, unit) != 0);
}

// army unit uniqueid handbits -> flag
void op_canwieldartifactwithhand(Interpreter& in) {
    int32_t unique_id, hands, unit, id;
    if (!PopInts(in, unique_id, hands)) return;
    Army* army = PopArmyUnit(in, &unit, &id);
    Game* game = GameOf(in);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !game || !armies) return;
    const Artifact* a = LookUpArtifact(in, *army, unique_id);
    if (!a) return;
    const ArtifactType* t = armies->artifact_types.Get(a->type);
    // One shared bit is enough: wield bits 1 with hands 3 pass on to CanWield, while wield bits 1
    // with hands 2 answer false without asking it. A missing type answers false too.
    in.PushBool(t && (t->WieldBits() & static_cast<uint32_t>(hands)) && CanWield(*game, *a, id, unit));
}

// The local interface's army and its single selected unit; null when none.
Army* SelectedUnit(Interpreter& in, int32_t* id, int32_t* unit) {
    App* app = in.host();
    World* world = WorldOf(in);
    if (!app || !world) return nullptr;
    const Selection& sel = app->LocalSelection();
    for (const SelectionSlot& s : sel.slots) {
        // A negative sprite id marks an empty slot. The first filled slot decides alone, since
        // every path below returns, so later slots are not looked at.
        if (s.sprite_id < 0) continue;
        Army* army = world->FindArmy(s.sprite_id, kFindReadScope | kFindLookOnly);
        const uint32_t bits = static_cast<uint32_t>(s.unit_bits);
        // Each bit of unit_bits stands for one unit of the army. With 8 a single bit is set and
        // countr_zero gives unit 3; with 10 two units are selected and the answer is null.
        if (!army || bits == 0 || std::popcount(bits) != 1) return nullptr;
        *id = s.sprite_id;
        *unit = std::countr_zero(bits);
        // The selection may name a unit the army no longer has, so the number is checked before
        // callers index the units with it.
        return army->UnitAt(*unit) ? army : nullptr;
    }
    return nullptr;
}

// Works on the local selection and takes nothing from the stack. Without a single selected unit it
// raises the error and still pushes 0; an empty hand gives false with no error.
template <bool kLeft>
void op_canusehandartifact(Interpreter& in) {
    int32_t id, unit;
    Army* army = SelectedUnit(in, &id, &unit);
    Game* game = GameOf(in);
    if (!army || !game) {
        in.RaiseError("no current unit");
        in.PushInt(0);
        return;
    }
    const Unit& u = army->units[static_cast<size_t>(unit)];
    const Artifact* a = kLeft ? GetLeftHandArtifact(u) : GetRightHandArtifact(u);
    in.PushBool(a && CanUse(*game, *a, id, unit, true));
}

// Both an empty hand and a missing selection give -1; only the missing selection also raises an
// error.
template <bool kLeft>
void op_gethandartifact(Interpreter& in) {
    int32_t id, unit;
    Army* army = SelectedUnit(in, &id, &unit);
    if (!army) {
        in.RaiseError("no current unit");
        in.PushInt(-1);
        return;
    }
    const Unit& u = army->units[static_cast<size_t>(unit)];
    const Artifact* a = kLeft ? GetLeftHandArtifact(u) : GetRightHandArtifact(u);
    in.PushInt(a ? a->unique_id : -1);
}

// Takes the army and unit from the stack instead of the selection. When they do not resolve,
// nothing is pushed.
template <bool kLeft>
void op_getunithandartifact(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    const Unit& u = army->units[static_cast<size_t>(unit)];
    const Artifact* a = kLeft ? GetLeftHandArtifact(u) : GetRightHandArtifact(u);
    in.PushInt(a ? a->unique_id : -1);
}

// army unit spell -> uniqueid
void op_getartifactwithcastablespell(Interpreter& in) {
    int32_t spell, unit, id;
    if (!in.PopInt(&spell)) return;
    Army* army = PopArmyUnit(in, &unit, &id);
    Game* game = GameOf(in);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !game || !armies) return;
    int32_t found = -1;
    // The walk ends at the first artifact, in list order, that has the spell and can be used now;
    // one with the right spell that cannot be used is passed over. When none fits, -1 is pushed
    // without an error.
    for (const Artifact* a = army->units[static_cast<size_t>(unit)].artifacts; a && found < 0; a = a->next) {
        const ArtifactType* t = armies->artifact_types.Get(a->type);
        if (t && t->spell_id == spell && CanUse(*game, *a, id, unit, true)) found = a->unique_id;
    }
    in.PushInt(found);
}

// The kind of run is fixed at compile time, so the attack and the defend operator differ only in
// the template argument given in the table.
template <ArtifactRun Run>
void op_artifactmodifications(Interpreter& in) {
    Army* army = PopArmy(in);
    if (army) RunArmyArtifactProcs(*army, Run);
}

// ---- transfer, the wielding messages and the spoils ----

template <int32_t kWield>
void op_transferartifact(Interpreter& in) {
    // The stack holds the source army and unit, then the destination army and unit, then the
    // unique id on top. The operands are popped from the top, so the destination is resolved
    // before the source, s and d being the two unit numbers.
    int32_t s, d, unique_id, from_id, to_id;
    if (!in.PopInt(&unique_id) || !in.PopInt(&d)) return;
    Army* to = PopArmyAndUnitNumber(in, d, &to_id);
    if (!to) return;
    if (!in.PopInt(&s)) return;
    Army* from = PopArmyAndUnitNumber(in, s, &from_id);
    if (!from) return;
    if (!FindArtifact(from->units[static_cast<size_t>(s)], unique_id)) {
        in.RaiseError("no such artifact");
        return;
    }
    // The message carries ids and unit numbers, not pointers, because the armies may have changed
    // by the time it runs. Nothing has moved when the operator returns, and kWield tells the
    // receiver whether to wield the artifact after the move.
    if (Game* game = GameOf(in)) SendTransferArtifact(*game, {from_id, s, to_id, d, unique_id, kWield});
}

// One body posts both wishes, 1 to wield and 0 to unwield. The artifact is looked for now only to
// report a wrong id to the script; the change itself waits for the message.
template <int32_t kWield>
void op_wieldartifact(Interpreter& in) {
    int32_t unit, unique_id, id;
    if (!PopInts(in, unit, unique_id)) return;
    Army* army = PopArmyAndUnitNumber(in, unit, &id);
    if (!army) return;
    if (!FindArtifact(army->units[static_cast<size_t>(unit)], unique_id)) {
        in.RaiseError("no such artifact");
        return;
    }
    if (Game* game = GameOf(in)) SendWieldArtifact(*game, {id, unit, unique_id, kWield});
}

// uniqueid -> holder unit
void op_findartifact(Interpreter& in) {
    int32_t unique_id;
    if (!in.PopInt(&unique_id)) return;
    // Both start at -1, which is what the script gets when there is no world. An artifact that
    // cannot be found raises no error here, unlike in LookUpArtifact.
    int32_t holder = -1, unit = -1;
    if (World* world = WorldOf(in)) FindArtifactHolder(*world, unique_id, &holder, &unit);
    in.PushInt(holder);
    in.PushInt(unit);
}

// army unit uniqueid ->
void op_addartifacttowonlist(Interpreter& in) {
    int32_t unique_id, unit;
    if (!in.PopInt(&unique_id)) return;
    Army* army = PopArmyUnit(in, &unit);
    FixedArmies* armies = FixedArmiesOf(in);
    if (!army || !armies) return;
    const Artifact* a = FindArtifact(army->units[static_cast<size_t>(unit)], unique_id);
    if (!a) {
        in.RaiseError("no such artifact");
        return;
    }
    // A false return from AddSpoil is reported as a full list.
    if (!AddSpoil(*armies, *a)) in.RaiseError("no more room in list of artifacts won");
}

// procedure ->
void op_enumartifactswon(Interpreter& in) {
    ScriptObject proc;
    if (!PopProc(in, &proc)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    if (!armies) return;
    // The spoils belong to no unit, so the context names the army they are kept for and unit 0.
    // These two are set once, before the walk, while the spoil's own fields are set on every pass.
    armies->current_artifact.army = armies->spoils_army;
    armies->current_artifact.unit = 0;
    for (int32_t i = 0; i < armies->spoil_count; ++i) {
        // A spoil index of 0 or more makes CurrentNode read the spoils list. It keeps its last
        // value after the walk; the unit enumerations and specifycurrentartifact set it back to
        // -1.
        armies->current_artifact.spoil = i;
        armies->current_artifact.unique_id = armies->spoils[static_cast<size_t>(i)].unique_id;
        armies->current_artifact.has_node = true;
        in.Execute(proc);
        if (in.LoopShouldEnd()) break;
    }
}

// ->
void op_gatherartifactsincombat(Interpreter& in) {
    if (Game* game = GameOf(in)) GatherArtifactsInCombat(*game);
}

// spy target ->
void op_armyspyarmyartifacts(Interpreter& in) {
    int32_t target;
    if (!in.PopInt(&target)) return;
    Army* spy = PopArmy(in);
    World* world = WorldOf(in);
    if (!spy || !world) return;
    // Looked up only to refuse an army that does not exist; SpyArmyArtifacts is given the id, not
    // the army found here.
    if (!world->FindArmy(target, kFindReadScope | kFindLookOnly)) {
        in.RaiseError("no army");
        return;
    }
    SpyArmyArtifacts(*world, *spy, target);
}

// Ties each script name to its handler. Where several names share a template, the argument here is
// what sets them apart, so swapping two of them would, for example, turn unwieldartifact into
// wieldartifact.
constexpr OperatorEntry kArtifactOperators[] = {
    {"setmaxartifacttypes", op_setmaxartifacttypes},
    {"artifacttype", op_artifacttype},
    {"setartifacttypedata", op_setartifacttypedata},
    {"getartifacttypedata", op_getartifacttypedata},
    {"enumartifacttypes", op_enumartifacttypes},
    {"isartifacttypeinvisible?", op_isartifacttypeinvisible},
    {"getartifactdata", op_getartifactdata},
    {"setartifactdata", op_setartifactdata},
    {"createartifact", op_createartifact},
    {"createartifactnow", op_createartifactnow},
    {"destroyartifact", op_destroyartifact},
    {"destroyartifacttype", op_destroyartifacttype},
    {"artifacttypegetuniqueid", op_artifacttypegetuniqueid},
    {"enumunitartifacts", op_enumartifacts<Filter::kVisible>},
    {"enumallartifacts", op_enumartifacts<Filter::kAll>},
    {"enuminvisibleartifacts", op_enumartifacts<Filter::kInvisible>},
    {"enumwieldedartifacts", op_enumartifacts<Filter::kWieldedVisible>},
    {"specifycurrentartifact", op_specifycurrentartifact},
    {"validcurrentartifact?", op_validcurrentartifact},
    {"artifactarmy", op_currentartifactfield<&CurrentArtifact::army>},
    {"artifactunit", op_currentartifactfield<&CurrentArtifact::unit>},
    {"artifactself", op_currentartifactfield<&CurrentArtifact::unique_id>},
    {"getcurrentartifactdata", op_getcurrentartifactdata},
    {"setcurrentartifactdata", op_setcurrentartifactdata},
    {"iscurrentartifactknowntoplayer?", op_iscurrentartifactknowntoplayer},
    {"iscurrentartifactwielded?", op_iscurrentartifactwielded},
    {"getcurrentartifactvalue", op_getcurrentartifactvalue},
    {"wieldartifactifroom", op_wieldartifactifroom},
    {"canwieldartifact", op_canwieldoruse<false>},
    {"canuseartifact", op_canwieldoruse<true>},
    {"canwieldartifactwithhand", op_canwieldartifactwithhand},
    {"canuseleftartifact", op_canusehandartifact<true>},
    {"canuserightartifact", op_canusehandartifact<false>},
    {"getleftartifact", op_gethandartifact<true>},
    {"getrightartifact", op_gethandartifact<false>},
    {"getunitleftartifact", op_getunithandartifact<true>},
    {"getunitrightartifact", op_getunithandartifact<false>},
    {"getartifactwithcastablespell", op_getartifactwithcastablespell},
    {"artifactattackmodifications", op_artifactmodifications<ArtifactRun::kAttackMod>},
    {"artifactdefendmodifications", op_artifactmodifications<ArtifactRun::kDefendMod>},
    {"transferartifact", op_transferartifact<0>},
    {"transferartifactandwield", op_transferartifact<1>},
    {"wieldartifact", op_wieldartifact<1>},
    {"unwieldartifact", op_wieldartifact<0>},
    {"findartifact", op_findartifact},
    {"addartifacttowonlist", op_addartifacttowonlist},
    {"enumartifactswon", op_enumartifactswon},
    {"gatherartifactsincombat", op_gatherartifactsincombat},
    {"armyspyarmyartifacts", op_armyspyarmyartifacts},
};

}  // namespace

// The span points at a table that lasts as long as the program, so callers may keep it.
std::span<const OperatorEntry> ArtifactOperators() { return kArtifactOperators; }

}  // namespace qorse
