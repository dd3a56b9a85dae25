// maxunittypes, unittype, numunittypes, setunittypedata, getunittypedata. The table is the
// game's (its armies part); without a game the operators see a table with no room.

#include "armies/unit_type_operators.h"

#include "app/app.h"
#include "armies/army_kinds.h"
#include "script/data_id.h"
#include "script/operand_pop.h"

namespace qorse {

namespace {

// n ->
void op_maxunittypes(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    // A count of 0 or less also ends in this error, with the old table kept. After "3
    // maxunittypes" the table has room for 3 but a count of 0, so index 0 is valid only once
    // unittype has run.
    if (!armies || !armies->unit_types.Allocate(n)) {
        in.RaiseError("maxunittypes failed");
        return;
    }
    armies->unit_type_fields.Init(UnitTypeFields());
}

// -> index
void op_unittype(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    const int32_t index = armies ? armies->unit_types.Append(UnitType{}) : -1;
    // The index is pushed before the error is raised, so a failed call still leaves -1 on the
    // stack.
    in.PushInt(index);
    if (index < 0) in.RaiseError("unittype failed");
}

// -> count
void op_numunittypes(Interpreter& in) {
    FixedArmies* armies = FixedArmiesOf(in);
    in.PushInt(armies ? armies->unit_types.count() : 0);
}

// type data_id value ->
void op_setunittypedata(Interpreter& in) {
    // Taken as a whole object because its kind depends on the data id, which lies beneath it.
    const ScriptObject value = in.Pop();
    int32_t type, data_id;
    if (!PopInts(in, type, data_id)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    UnitType* t = armies ? armies->unit_types.Get(type) : nullptr;
    if (!t) {
        in.RaiseError("setunittypedata - no unit type");
        return;
    }
    // The field setter is handed only the interpreter, the id and the record, so the value has to
    // be back on the stack for it.
    in.Push(value);
    armies->unit_type_fields.Set(in, data_id, t);
}

// type data_id -> value
void op_getunittypedata(Interpreter& in) {
    int32_t type, data_id;
    if (!PopInts(in, type, data_id)) return;
    FixedArmies* armies = FixedArmiesOf(in);
    // Null for an index at or above the count, even if the table has room there.
    const UnitType* t = armies ? armies->unit_types.Get(type) : nullptr;
    if (!t) {
        in.RaiseError("no such unittype");
        return;
    }
    armies->unit_type_fields.Get(in, data_id, t);
}

constexpr OperatorEntry kUnitTypeOperators[] = {
    {"maxunittypes", op_maxunittypes},
    {"unittype", op_unittype},
    {"numunittypes", op_numunittypes},
    {"setunittypedata", op_setunittypedata},
    {"getunittypedata", op_getunittypedata},
};

}  // namespace

std::span<const OperatorEntry> UnitTypeOperators() { return kUnitTypeOperators; }

}  // namespace qorse
