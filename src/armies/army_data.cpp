// getarmydata setarmydata nsetarmydata getunitdata setunitdata nsetunitdata, the operand
// routines of every army operator, and the workers that the operators and the handlers of
// SET_ARMY_DATA and SET_UNIT_DATA share. A plain set writes this computer's state at once;
// an `n` set posts a message that every computer runs at the same tick, so only the handler
// changes what all of them share.

#include "armies/army_data.h"

#include <array>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "armies/army_messages.h"
#include "script/operand_pop.h"
#include "game/game.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

// The slot of `UserProcTable` that `SetUnitData` looks up after a write to a unit's hit points has
// added members to its squad.
constexpr int kResetUnitModifiersSlot = 38;

using enum ArmyFieldWrite;
// `IsArmyField` and so `SetData` go by this table, but `GetData` goes by its own switch. A new
// field therefore needs a row here and a case in both switches.
constexpr ArmyDataField kArmyDataFields[] = {
    {kArmyNumUnits, "ARMY_NUM_UNITS", kStored},
    {kArmyLocation, "ARMY_LOCATION", kStored},
    {kArmyOwner, "ARMY_OWNER", kStored},
    {3, "ARMY_FOOD", kInvalid},
    {4, "ARMY_GOLD", kInvalid},
    {5, "ARMY_MAGIC_CRYSTALS", kInvalid},
    {6, "", kInvalid},
    {kArmyDrawnUnit, "ARMY_DRAWN_UNIT", kStored},
    {kArmyMps, "ARMY_MPS", kRefused},
    {kChampionName, "CHAMPION_NAME", kStored},
    {kCombatOrders, "COMBAT_ORDERS", kRefused},
    {kArmyDestination, "ARMY_DESTINATION", kRefused},
    {kArmyDestinationArmy, "ARMY_DESTINATION_ARMY", kRefused},
    {kArmyDestinationEvent, "ARMY_DESTINATION_EVENT", kRefused},
    {kArmyFlags, "ARMY_FLAGS", kStored},
    {kArmyFacing, "ARMY_FACING", kStored},
};

// True for refused rows as well as stored ones, so a read-only id gets past this check and reaches
// its own refusal text in `SetData`. Ids 3 to 6 have rows but fail, just like an id with no row.
bool IsArmyField(int32_t id) {
    for (const ArmyDataField& f : kArmyDataFields)
        if (f.id == id) return f.write != kInvalid;
    return false;
}

// The fixed records whose data no script may set: the two sides of a battle and their dead.
bool IsGuardedFixedId(int32_t id) { return id <= kAttackerArmyId && id >= kKilledDefenderId; }

// The army's own game comes first and the interpreter's is the fallback. The result can still be
// null, so callers test it.
Game* GameOfArmy(Interpreter& in, const Army* army) {
    Game* game = army ? army->GetGame() : nullptr;
    return game ? game : GameOf(in);
}

}  // namespace

std::span<const ArmyDataField> ArmyDataFields() { return kArmyDataFields; }

// A script type not listed here counts as a plain value, so a new type backed by the store must be
// added.
bool IsPointerObject(ScriptObject o) {
    switch (o.type()) {
        case kArray:
        case kDict:
        case kString:
        case kOperator:
        case kFile:
            return true;
        default:
            return false;
    }
}

Army* PopArmy(Interpreter& in, int32_t* id) {
    int32_t n;
    // Set before the pop, so the caller reads a defined id even when no number was on the stack.
    if (id) *id = -1;
    if (!in.PopInt(&n)) return nullptr;
    if (id) *id = n;
    World* world = WorldOf(in);
    return FoundOrRaise(in, world ? world->FindArmy(n, kFindReadScope) : nullptr, "no army");
}

// The unit index lies above the army, so it is popped first. `id` keeps the number popped even
// when the unit index is refused and the result is null.
Army* PopArmyUnit(Interpreter& in, int32_t* unit, int32_t* id) {
    if (id) *id = -1;
    if (!in.PopInt(unit)) return nullptr;
    Army* army = PopArmy(in, id);
    if (army && !army->UnitAt(*unit)) {
        in.RaiseError("bad unit number");
        return nullptr;
    }
    return army;
}

// ---- the army's fields ----

std::string Army::GetChampionName(Interpreter* in) const {
    // The champion is whichever unit `CurrentUnit` picks at this moment; with no such unit the
    // name is empty.
    const Unit* u = UnitAt(CurrentUnit());
    return u ? u->GetName(Types(), in) : std::string();
}

int Army::SetChampionName(std::string_view name) {
    Unit* u = UnitAt(CurrentUnit());
    if (!u) return 0;
    // Cut to leave room for the terminator, so a name of exactly `kUnitNameSize` characters loses
    // its last one. The copy is needed because a `string_view` need not end in a zero, while
    // `SetName` is given a C string.
    const std::string text(name.substr(0, kUnitNameSize - 1));
    return u->SetName(text.c_str());
}

int32_t Army::ScriptId() const {
    World* world = GetWorld();
    return world ? world->GetSpriteId(this) : id;
}

// Each path pushes exactly one value, with 0 standing in after an error, so the stack depth is the
// same whether or not the read succeeds.
void Army::GetData(Interpreter& in, Army* army, int32_t data_id) {
    if (!army) {
        in.RaiseError("getarmydata - no army");
        in.PushInt(0);
        return;
    }
    switch (data_id) {
        case kArmyNumUnits: in.PushInt(army->unit_count); return;
        case kArmyLocation: in.PushInt(army->location); return;
        case kArmyOwner: in.PushInt(army->owner); return;
        case kArmyDrawnUnit: in.PushInt(army->drawn_unit); return;
        case kArmyMps: in.PushInt(army->GetMovePointsLeft()); return;
        // A copy: the name field moves with its unit.
        case kChampionName: in.Push(in.NewStringFrom(army->GetChampionName(&in))); return;
        case kCombatOrders: in.PushInt(army->order.code); return;
        case kArmyDestination: in.PushInt(army->destination); return;
        case kArmyDestinationArmy: in.PushInt(army->destination_army); return;
        case kArmyDestinationEvent: in.PushInt(army->destination_event); return;
        // With bit 31 set the script sees a negative number: 0x80000000 reads as -2147483648.
        // `SetData` casts back to unsigned, so the bits survive a round trip.
        case kArmyFlags: in.PushInt(static_cast<int32_t>(army->flags)); return;
        case kArmyFacing: in.PushInt(army->facing); return;
        default:
            in.RaiseError("getarmydata - invalid data_id");
            in.PushInt(0);
            return;
    }
}

// Expects the value on top of the stack and pops it before any check, so a refused write consumes
// it too.
void Army::SetData(Interpreter& in, Army* army, int32_t data_id) {
    const ScriptObject value = in.Pop();
    if (!army) {
        in.RaiseError("setarmydata - no army");
        return;
    }
    if (!IsArmyField(data_id)) {
        in.RaiseError("setarmydata - invalid data_id");
        return;
    }
    // Handled ahead of the numeric conversion below, which would reject a string.
    if (data_id == kChampionName) {
        if (value.type() != kString || !in.GetString(value)) {
            in.RaiseCode(kErrInvalidType);
            return;
        }
        army->SetChampionName(in.StringText(value));
        return;
    }
    int32_t v;
    // This runs before the read-only ids are refused, so setting ARMY_MPS to something that is not
    // a number raises the type error and not its refusal text.
    if (!CoerceNumber(value, &v, nullptr, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    switch (data_id) {
        case kArmyNumUnits:
            // Only the count: no unit is made or freed (a later add frees what a hidden slot
            // still owns).
            if (v < 1 || v > kMaxUnits) {
                in.RaiseError("setarmydata - invalid value for num_units");
                return;
            }
            army->unit_count = v;
            return;
        case kArmyLocation: {
            // The check below also compares the sprite list's entry with this very pointer, so a
            // record that merely carries an id, without being the sprite listed under it, cannot
            // be moved.
            Map* map = army->GetMap();
            // A garrison is on no cell's chain: its container is.
            if (!map || !map->ValidLocation(v) || (army->flags & kArmyContainerBits) ||
                map->sprites.GetSprite(army->id) != army) {
                in.RaiseError("setarmydata - invalid value for location");
                return;
            }
            // The old cell is passed along with the new one, so `location` must not be overwritten
            // before this call. The screen position is refreshed once the move is done.
            map->MoveSprite(army, army->location, v);
            army->UpdateScreenPosition();
            return;
        }
        case kArmyOwner:
            // Owner -1 is accepted along with the sixteen numbers 0 to 15.
            if (v < -1 || v > 15) {
                in.RaiseError("setarmydata - invalid value for owner");
                return;
            }
            // With a game at hand the change goes through `ChangeArmyOwner`; with none, just the
            // field is written.
            if (Game* game = GameOfArmy(in, army))
                ChangeArmyOwner(*game, *army, v);
            else
                army->owner = v;
            return;
        case kArmyDrawnUnit:
            // The index must name a counted unit: with three units, 0 to 2 pass and 3 is refused.
            if (v < 0 || v >= army->unit_count) {
                in.RaiseError("setarmydata - invalid value for drawn_unit");
                return;
            }
            army->drawn_unit = v;
            return;
        case kArmyMps: in.RaiseError("setarmydata - cannot set army mps directly"); return;
        case kCombatOrders:
        case kArmyDestination:
        case kArmyDestinationArmy:
        case kArmyDestinationEvent: in.RaiseError("cannot set this value with this operator"); return;
        // The whole word is replaced, so a script that wants to change one bit must read the
        // flags, alter them and write them all back.
        case kArmyFlags: army->flags = static_cast<uint32_t>(v); return;
        // The mask wraps any number into 0 to 7: 9 becomes 1 and -1 becomes 7.
        case kArmyFacing: army->SetArmyFacing(v & 7); return;
        // No id gets here now, but a field added to the table without a case above would be
        // ignored without an error.
        default: return;
    }
}

// ---- the units' fields ----

void Army::GetUnitData(Interpreter& in, Army* army, int32_t unit, int32_t data_id) {
    if (!army) {
        in.RaiseError("getunitdata - no army");
        in.PushInt(0);
        return;
    }
    const Unit* u = army->UnitAt(unit);
    if (!u) {
        in.RaiseError("getunitdata - invalid unit_num");
        in.PushInt(0);
        return;
    }
    int32_t v;
    // The integer fields are tried first, then the fixed-point ones, so the data id decides which
    // kind of number the script receives.
    if (u->GetData(army->Types(), data_id, &v)) {
        in.PushInt(v);
    } else if (u->GetFixedData(data_id, &v)) {
        in.Push(MakeFixed(v));
    } else {
        in.PushInt(0);
        in.RaiseError("invalid data_id");
    }
}

void Army::SetUnitData(Interpreter& in, Army* army, int32_t unit, int32_t data_id) {
    const ScriptObject value = in.Pop();
    if (!army) {
        in.RaiseError("setunitdata - no army");
        return;
    }
    Unit* u = army->UnitAt(unit);
    if (!u) {
        in.RaiseError("setunitdata - invalid unit_num");
        return;
    }
    int32_t integer, fixed;
    // One conversion yields both forms, because which of them is needed depends on the setter that
    // accepts the id.
    if (!CoerceNumber(value, &integer, &fixed, nullptr)) {
        in.RaiseError("invalid value");
        return;
    }
    // Taken before the write, which can change the squad's size; -1 marks a unit that is no squad.
    const int32_t members_before = u->Squad() ? u->Squad()->member_count : -1;
    const UnitContext context = army->MakeUnitContext(kArmyWrittenVersion);
    // The integer setter runs only if the fixed-point one turns the id down. The error is raised
    // when both do.
    if (!u->SetFixedData(context, data_id, fixed) && !u->SetData(context, data_id, integer)) {
        in.RaiseError("invalid data_id");
        return;
    }
    // A new unit type can change how the army looks, but there is something to redraw only on a
    // map.
    if (data_id == kUnitDataType && army->GetMap()) army->UpdateGraphics();
    if (data_id != kUnitDataHitPoints || members_before <= 0) return;
    // Fetched again after the write instead of reusing the old pointer. A unit or squad that is
    // gone counts as -1, which ends the work below.
    u = army->UnitAt(unit);
    const int32_t members_after = u && u->Squad() ? u->Squad()->member_count : -1;
    Game* game = GameOfArmy(in, army);
    App* app = game ? game->app() : nullptr;
    // Only growth goes on to the hook: a squad going from 3 members to 5 runs it, one that stays
    // at 3 or drops to 2 does not.
    if (members_after <= members_before || !app) return;
    const ScriptObject proc = app->UserProcTable[kResetUnitModifiersSlot];
    if (proc.is_null()) return;
    // The hook's two arguments, army below and unit on top, in the order `PopArmyUnit` takes them.
    in.PushInt(army->ScriptId());
    in.PushInt(unit);
    app->RunHookChecked(proc, 2, 0);
}

namespace {

// army data_id -> value
void op_getarmydata(Interpreter& in) {
    int32_t data_id;
    if (!in.PopInt(&data_id)) return;
    // A null army is passed on, so `GetData` still leaves a value on the stack.
    Army* army = PopArmy(in);
    Army::GetData(in, army, data_id);
}

// army data_id value ->
void op_setarmydata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id, data_id;
    // The names follow stack order, so `data_id`, the last, is the topmost operand.
    if (!PopInts(in, id, data_id)) return;
    if (IsGuardedFixedId(id)) {
        in.RaiseError("Can't set this army's data");
        return;
    }
    Game* game = GameOf(in);
    World* world = WorldOf(in);
    // The turn object's id means the game's current army and is not looked up in the world. A null
    // result is left for `SetData` to report.
    Army* army = !game                 ? nullptr
                 : id == kTurnObjectId ? game->CurrentArmy
                 : world               ? world->FindArmy(id, kFindWriteScope)
                                       : nullptr;
    // Put back because `SetData` takes the value from the stack itself.
    in.Push(value);
    Army::SetData(in, army, data_id);
}

// army data_id value ->
void op_nsetarmydata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    if (value.is_null()) return;
    int32_t id, data_id;
    if (!PopInts(in, id, data_id)) return;
    // This range begins at `kTurnObjectId`, so the turn army is refused here although
    // `setarmydata` accepts it.
    if (id <= kTurnObjectId && id >= kKilledDefenderId) {
        in.RaiseError("Can't nset this army's data");
        return;
    }
    Game* game = GameOf(in);
    World* world = WorldOf(in);
    // The army is looked up only to prove that it exists; the message carries its id, not the
    // pointer.
    if (!FoundOrRaise(in, world ? world->FindArmy(id, kFindWriteScope | kFindLookOnly) : nullptr, "no army")) return;
    SendSetArmyData(*game, id, data_id, value);
}

// army unit data_id -> value
void op_getunitdata(Interpreter& in) {
    int32_t data_id, unit;
    if (!in.PopInt(&data_id)) return;
    Army* army = PopArmyUnit(in, &unit);
    Army::GetUnitData(in, army, unit, data_id);
}

// army unit data_id value ->
void op_setunitdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    if (value.is_null()) return;
    int32_t data_id, unit, id;
    if (!in.PopInt(&data_id)) return;
    Army* army = PopArmyUnit(in, &unit, &id);
    // Tested after the pop, which supplies `id`. A missing army falls through, so that
    // `SetUnitData` consumes the value.
    if (army && IsGuardedFixedId(id)) {
        in.RaiseError("cannot modify this army!!");
        return;
    }
    in.Push(value);
    Army::SetUnitData(in, army, unit, data_id);
}

// army unit data_id value ->
void op_nsetunitdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id, unit, data_id;
    if (!PopInts(in, id, unit, data_id)) return;
    Game* game = GameOf(in);
    if (IsGuardedFixedId(id)) {
        in.RaiseError("Cannot set this army");
        // With no army given, the worker pops the value, raises its own error and writes nothing.
        in.Push(value);
        Army::SetUnitData(in, nullptr, unit, data_id);
        return;
    }
    if (id == kTurnObjectId) {
        // Written at once: the turn army's hooks run on every computer alike.
        in.Push(value);
        Army::SetUnitData(in, game ? game->CurrentArmy : nullptr, unit, data_id);
        return;
    }
    // Neither the army nor the index is checked here: a computer that finds no army on the
    // map under the id when the message runs does nothing.
    if (game) SendSetUnitData(*game, id, unit, data_id, value);
}

constexpr OperatorEntry kArmyDataOperators[] = {
    {"getarmydata", op_getarmydata},   {"setarmydata", op_setarmydata},   {"nsetarmydata", op_nsetarmydata},
    {"getunitdata", op_getunitdata},   {"setunitdata", op_setunitdata},   {"nsetunitdata", op_nsetunitdata},
};

}  // namespace

// The span views a table that lasts as long as the program, so a caller may keep it.
std::span<const OperatorEntry> ArmyDataOperators() { return kArmyDataOperators; }

}  // namespace qorse
