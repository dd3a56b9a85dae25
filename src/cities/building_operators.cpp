// The building record's operators (data ids, the networked set, the hooks, the barter value)
// and those of the description and cost tables. Without a game an operator takes its
// operands, finds nothing and changes nothing.

#include "cities/building_operators.h"

#include <algorithm>
#include <array>

#include "cities/building_messages.h"
#include "cities/building_operator_support.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/sprite_kinds.h"
#include "world/terrain_sprite.h"

namespace qorse {

namespace {

using namespace building_operators;

// building data_id -> value
void op_getbuildingdata(Interpreter& in) {
    int32_t id, data_id;
    // PopInts names the operands in the order the script wrote them, although the last one written
    // is on top of the stack.
    if (!PopInts(in, id, data_id)) return;
    Building* b = FoundOrRaise(in, FindAny(in, id), "building doesn't exist");
    // On success GetBuildingData leaves the value on the stack. A missing building has already
    // raised its own error, so the test on `b` prevents a second one.
    if (b && !GetBuildingData(in, *b, data_id)) in.RaiseError("Invalid data_id");
}

// building data_id value ->
void op_setbuildingdata(Interpreter& in) {
    // The value may be of various types, so it is popped as an object before the integers below
    // it.
    const ScriptObject value = in.Pop();
    int32_t id, data_id;
    if (!PopInts(in, id, data_id) || value.is_null()) return;
    Building* b = FoundOrRaise(in, FindAny(in, id), "building doesn't exist");
    if (!b) return;
    // SetBuildingData reads the value from the stack, so it goes back on, but only once the
    // building is known to exist.
    in.Push(value);
    if (!SetBuildingData(in, *b, data_id)) in.RaiseError("Invalid data_id");
}

// building data_id value ->
void op_nsetbuildingdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t id, data_id;
    if (!PopInts(in, id, data_id) || value.is_null()) return;
    const uint32_t t = value.type();
    // Dropped without an error, after the operands have been taken. ApplySetBuildingData could not
    // use such a value on another computer.
    if (t >= kArray && t <= kOperator) return;  // a handle of this process only
    Building* b = FoundOrRaise(in, FindAny(in, id), "building doesn't exist");
    // Sends the id of the building that was found, not the operand, which may be TURN_BUILDING.
    // The handler looks up real sprite ids only. The local building changes when the message is
    // handled, not here.
    if (b) SendSetBuildingData(HostOf(in), b->id, data_id, value);
}

// -> id
void op_currentbuilding(Interpreter& in) {
    App* app = HostOf(in);
    int32_t found = -1;
    if (app) {
        const Selection& s = app->LocalSelection();
        // Stops at the first selected sprite that is a building; empty slots and other sprites are
        // passed over. One number is pushed in every case, -1 when there is no app or no such
        // sprite.
        for (int32_t i = 0; i < kSelectionListSize && found < 0; ++i) {
            const int32_t id = s.SlotId(i);
            if (id != -1 && SpriteBuilding(in, id)) found = id;
        }
    }
    in.PushInt(found);
}

// One body serves both hook operators, with the field to set chosen at compile time. The operand
// is popped even without rules, so the stack comes out the same.
template <ScriptObject BuildingRules::*Slot>
void SetBuildingProc(Interpreter& in) {
    const ScriptObject o = in.Pop();
    if (BuildingRules* rules = RulesOf(in)) rules->*Slot = o;
}

// building -> value
void op_buildingbartervalue(Interpreter& in) {
    int32_t id;
    if (!PopInts(in, id)) return;
    if (Building* b = FoundOrRaise(in, FindAny(in, id), "building doesn't exist")) {
        const int32_t value = b->GetBarterValue();
        in.PushInt(value);
    }
}


// n ->
void op_createbuildinginfolist(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    BuildingRules* rules = RulesOf(in);
    // The count comes from a script, so its memory need is tested before Create gets to allocate
    // anything.
    if (!rules || !FitsMemoryBound(in, n, sizeof(BuildingInfo)) || !rules->infos.Create(n)) {
        in.RaiseError("failed to create building info list");
        return;
    }
    // Reached only after the list was created. The field table set up here is the one that
    // getbuildinginfodata and setbuildinginfodata go through.
    rules->data_ids_valid = true;
    rules->info_fields.Init(BuildingInfoFields());
}

// faith ignored type level name beginturnproc proc icon kelfileproc pos1 pos2 pos3 pos4
// value76 value48 ->
void op_addbuildinginfo(Interpreter& in) {
    BuildingInfo r;
    int32_t value48, value76, pos[4], icon, level, type_, ignored, faith;
    // Operands come off from last to first, so the reads run backwards through the list above.
    // Changing the order of two reads would put values into the wrong fields without any error.
    if (!PopInts(in, value48) || !PopInts(in, value76) || !PopInts(in, std::span<int32_t>(pos))) return;
    r.kel_file_proc = in.Pop();
    if (!PopInts(in, icon)) return;
    r.extra_proc = in.Pop();
    r.begin_turn_proc = in.Pop();
    const ScriptObject name = in.Pop();
    // A name that is not a string raises an error, but the remaining operands are still popped and
    // the row is still added, without that name.
    if (in.GetString(name)) {
        r.name = name.value;
    } else {
        in.RaiseCode(kErrInvalidType);
    }
    // The ignored operand is popped only to reach the faith beneath it.
    if (!PopInts(in, level) || !PopInts(in, type_) || !PopInts(in, ignored) || !PopInts(in, faith)) return;
    r.faith = static_cast<int16_t>(faith);
    r.type = type_;
    r.level = level;
    r.icon = icon;
    r.extra_value = value48;
    r.last_value = value76;
    std::copy(std::begin(pos), std::end(pos), std::begin(r.positions));
    BuildingRules* rules = RulesOf(in);
    // Missing rules and a negative result from Add end in the same error.
    if (!rules || rules->infos.Add(r) < 0) in.RaiseError("addbuildinginfo failed");
}

// ignored faith type level pos1 pos2 pos3 pos4 ->
void op_setbuildingposition(Interpreter& in) {
    int32_t ignored, faith, type_, level;
    std::array<int32_t, 4> pos;
    if (!PopInts(in, std::span<int32_t>(pos)) || !PopInts(in, ignored, faith, type_, level)) return;
    BuildingRules* rules = RulesOf(in);
    // The row must already exist; this operator replaces its four positions and never adds a row.
    BuildingInfo* r = rules ? rules->infos.FindRecord(faith, type_, level) : nullptr;
    if (!r) {
        in.RaiseError("setbuildingposition failed");
        return;
    }
    std::copy(pos.begin(), pos.end(), std::begin(r->positions));
}

// FindRecord takes faith before type, while the requirements' Find takes type before faith. All of
// them are integers, so a swapped pair would compile and quietly look up the wrong row.
BuildingInfo* InfoOf(Interpreter& in, int32_t type_, int32_t faith, int32_t level) {
    BuildingRules* rules = RulesOf(in);
    return FoundOrRaise(in, rules ? rules->infos.FindRecord(faith, type_, level) : nullptr, "buildinginfo not found");
}

// type faith level data_id -> value
void op_getbuildinginfodata(Interpreter& in) {
    int32_t type_, faith, level, data_id;
    if (!PopInts(in, type_, faith, level, data_id)) return;
    // A row can only come from existing rules, so RulesOf needs no null test here.
    if (BuildingInfo* r = InfoOf(in, type_, faith, level)) RulesOf(in)->info_fields.Get(in, data_id, r);
}

// type faith level data_id value ->
void op_setbuildinginfodata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t type_, faith, level, data_id;
    if (!PopInts(in, type_, faith, level, data_id) || value.is_null()) return;
    BuildingInfo* r = InfoOf(in, type_, faith, level);
    if (!r) return;
    const DataIdTable& fields = RulesOf(in)->info_fields;
    // Checked before the value is pushed back, so a refused id leaves nothing on the stack.
    if (data_id < 0 || data_id >= fields.count) {
        in.RaiseError("invalid data_id");
        return;
    }
    in.Push(value);
    fields.Set(in, data_id, r);
}

// n ->
void op_createbuildingrequirementslist(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    BuildingRules* rules = RulesOf(in);
    if (!rules || !FitsMemoryBound(in, n, sizeof(BuildingRequirements)) || !rules->requirements.Create(n))
        in.RaiseError("failed to create building requirements list");
}

// The requirement field of a resource data id; null for FAME and anything else.
int32_t* RequirementField(BuildingRequirements& r, int32_t data_id) {
    // Returning a pointer into the row lets the get and set operators share one mapping of ids to
    // fields. Both raise an error on null.
    switch (data_id) {
        case 0: return &r.food;
        case 2: return &r.gold;
        case 3: return &r.crystals;
        case 4: return &r.initiates;
        default: return nullptr;
    }
}

// Raises nothing itself. Missing rules and a missing row both give null, and each operator decides
// whether that is an error or a plain answer.
BuildingRequirements* RequirementsOf(Interpreter& in, int32_t type_, int32_t faith, int32_t level) {
    BuildingRules* rules = RulesOf(in);
    return rules ? rules->requirements.Find(type_, faith, level) : nullptr;
}

// type faith level data_id -> value
void op_getbuildingrequirementdata(Interpreter& in) {
    int32_t type_, faith, level, data_id;
    if (!PopInts(in, type_, faith, level, data_id)) return;
    BuildingRequirements* r = FoundOrRaise(in, RequirementsOf(in, type_, faith, level), "buildingrequirements not found");
    if (!r) return;
    if (int32_t* f = RequirementField(*r, data_id)) {
        // The field is already in 24.8, so it is pushed unshifted as a fixed number: 640 reads as
        // 2.5.
        in.Push(MakeFixed(*f));
    } else {
        in.RaiseError("invalid data_id");
        // An invalid id still yields a number, so a script that carries on after the error finds
        // an operand where it expects one.
        in.PushInt(-1);
    }
}

// type faith level data_id value ->
void op_setbuildingrequirementdata(Interpreter& in) {
    const ScriptObject value = in.Pop();
    int32_t type_, faith, level, data_id;
    if (!PopInts(in, type_, faith, level, data_id)) return;
    BuildingRequirements* r = FoundOrRaise(in, RequirementsOf(in, type_, faith, level), "buildingrequirements not found");
    if (!r) return;
    int32_t* f = RequirementField(*r, data_id);
    if (!f) {
        in.RaiseError("invalid data_id");
        return;
    }
    int32_t fixed = 0;
    // The field is written only after the conversion succeeds, so a value of the wrong type leaves
    // the old cost in place.
    if (!CoerceNumber(value, nullptr, &fixed, nullptr)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    *f = fixed;
}

// type faith level -> bool
void op_canbuildbuilding(Interpreter& in) {
    int32_t type_, faith, level;
    if (!PopInts(in, type_, faith, level)) {
        in.RaiseError("invalid data");
        return;
    }
    // Answers only whether a requirements row exists. No city, stock or keep level is looked at,
    // so true does not mean that a player can pay.
    in.PushBool(RequirementsOf(in, type_, faith, level) != nullptr);
}

// type faith level -> food gold crystals initiates
void op_costbuildbuilding(Interpreter& in) {
    int32_t type_, faith, level;
    if (!PopInts(in, type_, faith, level)) return;
    const BuildingRequirements* r = RequirementsOf(in, type_, faith, level);
    if (!r) {
        in.RaiseErrorF("building type %d level %d faith %d requirements not defined", type_, level, faith);
        // Four zeros keep the stack as deep as after a successful call.
        for (int i = 0; i < 4; ++i) in.PushInt(0);
        return;
    }
    // The shift drops the fraction: a cost of 640 is pushed as 2, where getbuildingrequirementdata
    // gives 2.5. Food is pushed first, so initiates end on top.
    for (int32_t v : {r->food, r->gold, r->crystals, r->initiates}) in.PushInt(v >> 8);
}

// type faith proc ->
void op_enumbuildbuilding(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    // The procedure is checked before the integers are popped, so on this error the type and faith
    // stay on the stack.
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        in.RaiseError("invalid data");
        return;
    }
    int32_t type_, faith;
    if (!PopInts(in, type_, faith)) {
        in.RaiseError("invalid data");
        return;
    }
    // Levels without a row are skipped and do not end the loop: with rows for 1 and 3 the
    // procedure runs twice. Each row is looked up just before its turn, so changes the procedure
    // makes to the table count for later levels.
    for (int32_t level = 1; level <= 3; ++level) {
        if (!RequirementsOf(in, type_, faith, level)) continue;
        in.PushInt(level);
        in.Execute(proc);
        // Tested after each run, so an exit or a stopped interpreter prevents any further call.
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

// Ties each script name to its function. The two hook operators are instances of SetBuildingProc
// that differ only in the rules field they write.
constexpr OperatorEntry kBuildingOperators[] = {
    {"getbuildingdata", op_getbuildingdata},
    {"setbuildingdata", op_setbuildingdata},
    {"nsetbuildingdata", op_nsetbuildingdata},
    {"currentbuilding", op_currentbuilding},
    {"setbuildingdeltaproc", SetBuildingProc<&BuildingRules::delta_proc>},
    {"setbuildingbartervalueproc", SetBuildingProc<&BuildingRules::barter_proc>},
    {"buildingbartervalue", op_buildingbartervalue},
    {"createbuildinginfolist", op_createbuildinginfolist},
    {"addbuildinginfo", op_addbuildinginfo},
    {"setbuildingposition", op_setbuildingposition},
    {"getbuildinginfodata", op_getbuildinginfodata},
    {"setbuildinginfodata", op_setbuildinginfodata},
    {"createbuildingrequirementslist", op_createbuildingrequirementslist},
    {"getbuildingrequirementdata", op_getbuildingrequirementdata},
    {"setbuildingrequirementdata", op_setbuildingrequirementdata},
    {"canbuildbuilding?", op_canbuildbuilding},
    {"costbuildbuilding", op_costbuildbuilding},
    {"enumbuildbuilding", op_enumbuildbuilding},
};

}  // namespace

std::span<const OperatorEntry> BuildingOperators() { return kBuildingOperators; }

}  // namespace qorse
