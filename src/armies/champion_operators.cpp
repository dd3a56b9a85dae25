// The operators of champions and of the units' own rules: names, mana and the lookups of
// champions; infection and polymorph; the unit order within an army (posted, so that every
// computer reorders alike); healing and the indicator images drawn over armies.

#include "armies/champion_operators.h"

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/view_mode.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/army_messages.h"
#include "armies/polymorph.h"
#include "combat/combat_session.h"
#include "game/game.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "script/operand_pop.h"
#include "world/world.h"

namespace qorse {

namespace {

// Script operators take their operands from the interpreter's stack, find the army or unit meant,
// and then read it, change it in place or hand the request to Game to send. The last operand in
// each stack note lies on top and is popped first, and an operator whose checked pop fails returns
// without pushing a result. The lookups by name and by unique id share one walk over the armies,
// which stops at the first match. Army::RestoreHealth and Army::Revive do the work behind
// restorehealth and cpr, and the table of entries binds the script names to the functions.
constexpr int kNewLocationSlot = 4;
constexpr int kResetUnitModifiersSlot = 38;

// Reads the screen this computer is showing, not whether a battle exists; an interpreter without a
// host counts as not in combat.
bool CombatView(Interpreter& in) {
    const App* app = in.host();
    return app && app->LocalSelection().view_mode == kCombatScreen;
}

// Pops a string operand; error 14 for anything else.
bool PopText(Interpreter& in, std::string* text) {
    const ScriptObject o = in.Pop();
    // Pop hands back an object rather than a success flag, so the error code is looked at before
    // the object's type is judged.
    if (in.error_code) return false;
    if (o.type() != kString) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    *text = std::string(in.StringText(o));
    return true;
}

// Every army the game holds, in list order (those inside cities, buildings and terrain
// sprites under their holders' ids), until `visit` returns true.
template <class Visit>
void ForEachArmy(World& world, Visit visit) {
    // The walk starts from -1 and a negative id ends it; an id that FindArmy does not answer is
    // skipped. The next id is asked for from the current one after the visit, so a visitor must
    // not remove the army it is given.
    for (int32_t id = world.NextArmyId(-1); id >= 0; id = world.NextArmyId(id))
        if (Army* a = world.FindArmy(id, kFindWriteScope | kFindLookOnly))
            if (visit(id, *a)) return;
}

// ---- champions ----

// army unit -> name
void op_getchampionname(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    // The unit index is not checked again here: the operators on a unit rely on PopArmyUnit to
    // answer an army only together with an index that lies in it.
    in.Push(in.NewStringFrom(army->units[static_cast<size_t>(unit)].OwnName()));
}

// army unit name ->
void op_setchampionname(Interpreter& in) {
    std::string name;
    // The name is on top of the stack, so it must come off before the unit and the army.
    if (!PopText(in, &name)) return;
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    if (army) army->units[static_cast<size_t>(unit)].SetName(name.c_str());
}

// unique id -> army unit
void op_locatechampion(Interpreter& in) {
    int32_t unique_id;
    if (!in.PopInt(&unique_id)) return;
    // Preset to -1 so that two values are pushed even without a world or a match; a script can
    // count on the stack depth.
    int32_t army_id = -1, unit = -1;
    if (World* world = WorldOf(in)) FindUnitByUniqueId(*world, unique_id, &army_id, &unit);
    in.PushInt(army_id);
    in.PushInt(unit);
}

// name -> army unit
void op_findunitwithname(Interpreter& in) {
    std::string name;
    if (!PopText(in, &name)) return;
    int32_t army_id = -1, unit = -1;
    if (World* world = WorldOf(in))
        ForEachArmy(*world, [&](int32_t id, Army& a) {
            for (int32_t i = 0; i < a.unit_count; ++i) {
                const Unit& u = a.units[static_cast<size_t>(i)];
                // Units without an extension are passed over before their name is read, so such a
                // unit is never the answer, even to an empty name.
                if (u.extension && u.OwnName() == name) {
                    army_id = id;
                    unit = i;
                    return true;
                }
            }
            return false;
        });
    in.PushInt(army_id);
    in.PushInt(unit);
}

// army unit -> mana
void op_getunitmana(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    const Unit& u = army->units[static_cast<size_t>(unit)];
    // The extension may be read as a WizardExtension only when the unit's champion type says so.
    // Other units answer -1, which a script can tell from a wizard whose mana is 0.
    const bool wizard = u.GetChampionType(army->Types()) == kExtensionWizard;
    in.PushInt(wizard ? static_cast<const WizardExtension*>(u.extension)->mana : -1);
}

// ---- infection and polymorph ----

// procedure ->
void op_setinfectproc(Interpreter& in) {
    // The object is kept as popped, with no check of its type, and it leaves the stack even when
    // there is no FixedArmies to keep it.
    const ScriptObject o = in.Pop();
    if (FixedArmies* armies = FixedArmiesOf(in)) armies->infect_proc = o;
}

// -> procedure
void op_getinfectproc(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    in.Push(armies ? armies->infect_proc : kNullObject);
}

// army unit newtype -> flag
void op_canpolymorph(Interpreter& in) {
    int32_t new_type, unit;
    if (!in.PopInt(&new_type)) return;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    // The answer of CanPolymorphTo is a number, and any nonzero one counts as yes. Whether this
    // computer shows the combat screen is part of the question.
    in.PushBool(CanPolymorphTo(army, unit, new_type, CombatView(in)) != 0);
}

// army unit -> flag
void op_ispolymorphed(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    in.PushBool(IsUnitPolymorphed(army->MakeUnitContext(kArmyWrittenVersion), army->units[static_cast<size_t>(unit)]));
}

// army unit -> type
void op_originalunittype(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    in.PushInt(OriginalUnitType(army->MakeUnitContext(kArmyWrittenVersion), army->units[static_cast<size_t>(unit)]));
}

// army unit -> flag
void op_unpolymorph(Interpreter& in) {
    int32_t unit, id;
    Army* army = PopArmyUnit(in, &unit, &id);
    if (!army) return;
    // Pushed before the message goes out, so the flag tells the state the unit had when the script
    // asked, not the outcome of the request.
    in.PushBool(IsUnitPolymorphed(army->MakeUnitContext(kArmyWrittenVersion), army->units[static_cast<size_t>(unit)]));
    // Posted in either case: the handler finds nothing to undo on a unit that was never changed.
    if (Game* game = GameOf(in)) SendUnpolymorph(*game, id, unit);
}

// army unit newtype ->
void op_permanentpolymorph(Interpreter& in) {
    int32_t new_type, unit;
    if (!in.PopInt(&new_type)) return;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    if (!PermanentPolymorphUnit(army->MakeUnitContext(kArmyWrittenVersion), army->units[static_cast<size_t>(unit)],
                                new_type))
        in.RaiseError("failed");
    // Reached after a failure as well, so the army's graphics are refreshed whether or not the
    // unit took the new type.
    army->UpdateGraphics();
}

// ---- unit order ----

template <int (Game::*Send)(int32_t, int32_t, int32_t)>
void op_postunitorder(Interpreter& in) {
    int32_t army, first, second;
    if (!PopInts(in, army, first, second)) return;
    // The Game method is a template argument, so the three unit-order names share this body. The
    // numbers are passed on as popped; neither the army nor the unit indexes are looked up here.
    if (Game* game = GameOf(in)) (game->*Send)(army, first, second);
}

// ---- healing ----

// army mask points ->
void op_restorehealth(Interpreter& in) {
    int32_t mask, points;
    if (!PopInts(in, mask, points)) return;
    int32_t id;
    Army* army = PopArmy(in, &id);
    if (!army) return;
    army->RestoreHealth(points, static_cast<uint32_t>(mask));
    // Healing can run a script hook after a point, and that script may change or remove the army.
    // The pointer from before is therefore dropped and the army is found again by its id.
    World* world = WorldOf(in);
    army = world ? world->FindArmy(id, kFindReadScope | kFindLookOnly) : nullptr;
    App* app = in.host();
    if (!army || !app || !army->IsOnStrategicMap() || !(army->flags & kArmySelected) ||
        army->owner != app->LocalSelection().player || app->LocalSelection().FirstSlotId() != id)
        return;
    // Only the army that is first in the local player's selection on the strategic map gets here.
    // The hook takes no operands, hence the 0 where RestoreHealth passes 2.
    const ScriptObject proc = app->UserProcTable[kNewLocationSlot];
    if (!proc.is_null()) app->RunHookChecked(proc, 0, 0);
}

// army unit percent -> flag
void op_needhealing(Interpreter& in) {
    int32_t percent, unit;
    if (!in.PopInt(&percent)) return;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) return;
    int32_t hp, most;
    // The test that follows divides in whole numbers and compares strictly: 7 of 15 hit points
    // give 700 / 15 = 46, so the unit needs healing at 47 percent but not at 46. The 64-bit
    // product keeps hp * 100 from overflowing once hp is above 21474836.
    army->units[static_cast<size_t>(unit)].GetHitPointsAndMax(army->Types(), &hp, &most);
    // A unit that can have no hit points needs none.
    in.PushBool(most > 0 && int64_t{hp} * 100 / most < percent);
}

// ---- indicator images ----

// The doodad handle itself when it names one, else none.
int32_t DoodadOrNone(Interpreter& in, int32_t handle) {
    // Without a pool no handle can be confirmed, so the answer is -1 then too.
    GraphicPool* pool = PoolOrNull(in);
    return pool && pool->GetDoodad(handle) ? handle : -1;
}

// Image picks the member to set and kOffsets whether the script also gives x and y. Without
// offsets only the doodad is popped and 0, 0 is stored. A handle that names no doodad replaces the
// old image with -1 instead of leaving it.
template <FixedArmies::IndicatorImage FixedArmies::*Image, bool kOffsets>
void op_setindicatorimage(Interpreter& in) {
    int32_t doodad, x = 0, y = 0;
    if constexpr (kOffsets) {
        if (!PopInts(in, doodad, x, y)) return;
    } else {
        if (!PopInts(in, doodad)) return;
    }
    if (FixedArmies* armies = FixedArmiesOf(in)) armies->*Image = {DoodadOrNone(in, doodad), x, y};
}

// ---- army actions over the network ----

// army action ->
void op_armyanim(Interpreter& in) {
    int32_t army, action;
    if (!PopInts(in, army, action)) return;
    if (Game* game = GameOf(in)) SendArmyAnim(*game, army, action);
}

// army ->
void op_killunit(Interpreter& in) {
    int32_t army;
    if (!in.PopInt(&army)) return;
    if (Game* game = GameOf(in)) SendArmyKillUnit(*game, army);
}

// army ->
void op_cpr(Interpreter& in) {
    // Acts directly on the army found here, whereas armyanim and killunit hand the army's number
    // to Game to be sent.
    if (Army* army = PopArmy(in)) army->Revive();
}

// army ->
void op_stoparmy(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    World* world = WorldOf(in);
    Game* game = GameOf(in);
    // The army is looked up only to learn whether it exists; the stop itself is sent by id. A
    // missing world, a missing game and a refused send raise the same error as an unknown army.
    const bool found = world && world->FindArmy(id, kFindWriteScope | kFindLookOnly);
    if (!found || !game || !game->SendStopArmy(id)) in.RaiseError("stoparmy failed -- no such army");
}

// One function may stand under several names: getchampionname and getunitname run the same code,
// and the templated entries differ only in the member they are given.
constexpr OperatorEntry kChampionOperators[] = {
    {"armyanim", op_armyanim},
    {"killunit", op_killunit},
    {"cpr", op_cpr},
    {"stoparmy", op_stoparmy},
    {"getchampionname", op_getchampionname},
    {"getunitname", op_getchampionname},
    {"setchampionname", op_setchampionname},
    {"locatechampion", op_locatechampion},
    {"findunitwithname", op_findunitwithname},
    {"getunitmana", op_getunitmana},
    {"setinfectproc", op_setinfectproc},
    {"getinfectproc", op_getinfectproc},
    {"canpolymorph?", op_canpolymorph},
    {"ispolymorphed?", op_ispolymorphed},
    {"originalunittype", op_originalunittype},
    {"unpolymorph", op_unpolymorph},
    {"permanentpolymorph", op_permanentpolymorph},
    {"switchunits", op_postunitorder<&Game::SendSwitchUnits>},
    {"switchcommanders", op_postunitorder<&Game::SendSwitchCommanders>},
    {"setunitcommander", op_postunitorder<&Game::SendSetUnitCommander>},
    {"restorehealth", op_restorehealth},
    {"needhealing?", op_needhealing},
    {"setthinkingimage", op_setindicatorimage<&FixedArmies::thinking_image, true>},
    {"setconfusedimage", op_setindicatorimage<&FixedArmies::confused_image, true>},
    {"setconfusedimage", op_setindicatorimage<&FixedArmies::confused_image, true>},
    {"setstealthseenimage", op_setindicatorimage<&FixedArmies::stealth_seen_image, false>},
    {"setdetectthiefimage", op_setindicatorimage<&FixedArmies::detect_thief_image, false>},
};

}  // namespace

// Both results are set to -1 before the walk, so they are defined even when no army is visited.
// The visitor's true ends the walk at once, which is why the first match in list order wins.
bool FindUnitByUniqueId(World& world, int32_t unique_id, int32_t* army_id, int32_t* unit) {
    *army_id = *unit = -1;
    ForEachArmy(world, [&](int32_t id, Army& a) {
        for (int32_t i = 0; i < a.unit_count; ++i)
            if (a.units[static_cast<size_t>(i)].unique_id == unique_id) {
                *army_id = id;
                *unit = i;
                return true;
            }
        return false;
    });
    // The walk hands out no negative ids, so -1 here can only mean that nothing matched.
    return *army_id != -1;
}

// Points are dealt singly in unit order, so the wounded share them evenly. Where each Heal
// restores one point, 4 points for units 0 and 2, lacking 4 and 1, go as follows: the first pass
// gives one to each, the next two passes give one to unit 0, which ends 1 short. Zero or negative
// points do nothing.
void Army::RestoreHealth(int32_t points, uint32_t mask) {
    if (points <= 0) return;
    const UnitTypeTable* types = Types();
    Game* game = GetGame();
    App* app = game ? game->app() : nullptr;
    const int32_t self = ScriptId();
    // One point at a time, round-robin over the wounded units of the mask.
    while (points > 0) {
        bool still_wounded = false, healed_any = false;
        // The mask has 32 bits, so units from index 32 on are not healed, and a larger shift would
        // be undefined. The points are tested for each unit, so they may run out in the middle of
        // a pass.
        for (int32_t i = 0; i < unit_count && i < 32 && points > 0; ++i) {
            // Bit i stands for unit i: a mask of 5 picks units 0 and 2.
            if (!(mask & (1u << i))) continue;
            Unit& u = units[static_cast<size_t>(i)];
            int32_t hp, most;
            u.GetHitPointsAndMax(types, &hp, &most);
            if (hp >= most) continue;
            healed_any = true;
            // Paid before Heal answers, so every pass that finds a wounded unit uses up points and
            // the outer loop is bound to end.
            --points;
            if (u.Heal(types, 1) && app && app->interpreter) {
                const ScriptObject proc = app->UserProcTable[kResetUnitModifiersSlot];
                if (!proc.is_null()) {
                    // The army's id goes below the unit's index, and the 2 given to the hook call
                    // counts these two operands.
                    app->interpreter->PushInt(self);
                    app->interpreter->PushInt(i);
                    app->RunHookChecked(proc, 2, 0);
                }
            }
            // The hook may have changed the army's units, so the index is checked again and the
            // unit is fetched anew instead of through u.
            if (i < unit_count) {
                units[static_cast<size_t>(i)].GetHitPointsAndMax(types, &hp, &most);
                if (hp < most) still_wounded = true;
            }
        }
        // Leftover points are dropped once nobody in the mask is wounded. Without the healed_any
        // test, a pass that heals no one would repeat for ever, since the points would not fall.
        if (!healed_any || !still_wounded) return;
    }
}

// Takes back the army's death: the flag is cleared, units below 1 hit point are raised to exactly
// 1 while others keep theirs, and the army is put into its standing action.
void Army::Revive() {
    flags &= ~kArmyDeath;
    Game* game = GetGame();
    const App* app = game ? game->app() : nullptr;
    // May stay null outside a battle; the units are revived all the same and only the leader
    // bookkeeping is skipped.
    CombatSession* session = game && game->combat() ? game->combat()->Session() : nullptr;
    const bool battle = app && app->LocalSelection().view_mode == kCombatScreen;
    const Army* attacker = game ? game->FixedArmy(kAttackerArmyId) : nullptr;
    const Army* defender = game ? game->FixedArmy(kDefenderArmyId) : nullptr;
    for (int32_t i = 0; i < unit_count; ++i) {
        Unit& unit = units[static_cast<size_t>(i)];
        if (unit.hit_points < 1) unit.hit_points = 1;
        // A leader back on its feet no longer costs its side the battle.
        if (!unit.IsLeader() || !battle || !session) continue;
        // The side is told by the owner and not by the army itself, so another army of the
        // attacker's owner clears entry 0 as well; the defender's side is entry 1.
        if (attacker && owner == attacker->owner) session->lost_leader[0] = 0;
        else if (defender && owner == defender->owner) session->lost_leader[1] = 0;
    }
    // The pending action is replaced together with the current one, so that nothing queued before
    // the revival is left to follow.
    pending_action = kArmyActionStand;
    StartAction(kArmyActionStand);
}

std::span<const OperatorEntry> ChampionOperators() { return kChampionOperators; }

}  // namespace qorse
