/*
 * Pops operands from the script interpreter, asks or changes the army they name and pushes the
 * answer. Operands come off the top, so a number is popped before the army beneath it, and many
 * operators push nothing when no army is found. Two longer calculations, the turns a path takes
 * and whether some units could step, are plain functions that other code can call too. The table
 * at the end ties script names to the operators.
 */
#include "armies/army_predicate_operators.h"

#include <cmath>
#include <memory>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "armies/army_stealth.h"
#include "script/operand_pop.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

// Adds up the step costs along the path from the army's cell, takes off the points left now and
// divides the rest by what the slowest type gets in a turn.
int32_t CountTurnsToDestination(Army& army) {
    const std::vector<uint8_t> steps = army.PathSteps();
    if (steps.empty()) return -1;
    Map* map = army.GetMap();
    if (!map) return -1;
    int64_t cost = 0;
    int32_t at = army.location;
    for (uint8_t d : steps) {
        at = map->Neighbour(at, d & 7);
        // A step that leads off the map ends the sum, and the cost gathered so far still counts.
        if (at < 0) break;
        cost += army.StepCost(at);
    }
    cost -= army.GetMovePointsLeft();
    // This is tested before the rate per turn, so an army that can already arrive gets 0 even when
    // that rate is 0.
    if (cost <= 0) return 0;
    const int32_t per_turn = GetSlowestTypeMaxMps(army);
    if (per_turn <= 0) return -1;
    // The division rounds up: 25 points still owed at 10 a turn give (25 + 9) / 10 = 3.
    return static_cast<int32_t>((cost + per_turn - 1) / per_turn);
}

bool CanUnitsMove(Army& army, uint32_t mask) {
    auto copy = std::make_unique<Army>();
    army.CopyUnitsTo(*copy, mask);
    // The classes are worked out from the copied units alone, so units outside the mask have no
    // say in the answer.
    copy->movement_classes = copy->MovementMaskOfUnits(0xffffffffu);
    copy->AdoptGameOf(army);
    // The copy stands on the army's cell without being on it: the steps are judged from there.
    copy->location = army.location;
    copy->list = army.list;
    const bool can = copy->CanMoveAtAll();
    // The list was borrowed for the check only and is dropped before the copy is destroyed.
    copy->list = nullptr;
    copy->DetachUnits(0);
    return can;
}

namespace {

void op_armyturnstodestination(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushInt(CountTurnsToDestination(*army));
}

void op_armycanmove(Interpreter& in) {
    int32_t mask;
    if (!PopInts(in, mask)) return;
    if (Army* army = PopArmy(in)) in.PushBool(CanUnitsMove(*army, static_cast<uint32_t>(mask)));
}

void op_isairunit(Interpreter& in) {
    int32_t unit;
    if (Army* army = PopArmyUnit(in, &unit)) in.PushBool(army->units[static_cast<size_t>(unit)].IsAirUnit(army->Types()));
}

void op_iscitygate(Interpreter& in) {
    Army* army = PopArmy(in);
    if (!army) return;
    // The first unit alone decides; a missing unit or one without a type gives false.
    const Unit* u = army->UnitAt(0);
    const UnitType* t = u ? u->GetType(army->Types()) : nullptr;
    in.PushBool(t && (t->flags & kUnitTypeGate));
}

// One body serves both the doorway and the show-detect question, which differ only in the bit
// tested.
template <uint32_t Bit>
void op_armyflag(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushBool((army->flags & Bit) != 0);
}

void op_armybatervalue(Interpreter& in) {
    if (Army* army = PopArmy(in)) in.PushInt(army->SumBarterValues());
}

void op_isseen(Interpreter& in) {
    int32_t player;
    if (!PopInts(in, player)) return;
    if (Army* army = PopArmy(in)) in.PushBool(IsVisibleToPlayer(*army, player));
}

void op_militaryunitsremaining(Interpreter& in) {
    int32_t unit;
    if (Army* army = PopArmyUnit(in, &unit)) in.PushInt(army->units[static_cast<size_t>(unit)].GetFigureCount());
}

void op_setarmydetectflag(Interpreter& in) {
    int32_t value;
    if (!PopInts(in, value)) return;
    Army* army = PopArmy(in);
    if (!army) return;
    if (value) army->flags |= kArmyShowDetect;
    else army->flags &= ~kArmyShowDetect;
}

void op_getarmycombatdisplayoptions(Interpreter& in) {
    const FixedArmies* home = FixedArmiesOf(in);
    // Without fixed armies the script still gets a value, 0.
    in.PushInt(home ? static_cast<int32_t>(home->display_options) : 0);
}

void op_setarmycombatdisplayoptions(Interpreter& in) {
    int32_t options;
    if (!PopInts(in, options)) return;
    if (FixedArmies* home = FixedArmiesOf(in)) home->display_options = static_cast<uint32_t>(options);
}

void op_hasspecialeffect(Interpreter& in) {
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    // A result is pushed on both paths, so a missing unit answers false.
    bool has = false;
    if (army) {
        const Unit& u = army->units[static_cast<size_t>(unit)];
        int32_t faith = -1;
        if (const UnitType* t = u.GetType(army->Types())) faith = t->faith;
        has = u.TestFlagBit(faith);
    }
    in.PushBool(has);
}

template <bool On>
void op_specialeffectflag(Interpreter& in) {
    int32_t bit;
    if (!PopInts(in, bit)) return;
    int32_t unit;
    Army* army = PopArmyUnit(in, &unit);
    if (!army) {
        in.PushInt(0);
        return;
    }
    army->units[static_cast<size_t>(unit)].SetFlagBit(bit, On);
}

// x0 y0 ... x(n-1) y(n-1) n: each pair becomes an angle and a distance, the last pair first.
void op_setformation(Interpreter& in) {
    int32_t n;
    if (!PopInts(in, n)) return;
    // The count is checked before the pairs are popped, since it drives the loop and selects the
    // formation slot.
    if (n < 1 || n > kMaxUnits) {
        in.RaiseError("setform - invalid # units");
        return;
    }
    FixedArmies* home = FixedArmiesOf(in);
    for (int32_t position = n - 1; position >= 0; --position) {
        float x = 0, y = 0;
        if (!PopFloats(in, x, y)) return;
        // The pair is already popped when there is no slot, so the stack ends up the same either
        // way. A pair 3 4 is stored as angle 0.927 and distance 5.
        if (FormationSlot* slot = home ? home->formations.GetSlot(n, position) : nullptr) {
            slot->angle = std::atan2(y, x);
            slot->distance = std::sqrt(x * x + y * y);
        }
    }
}

constexpr OperatorEntry kArmyPredicateOperators[] = {
    {"armyturnstodestination", op_armyturnstodestination},
    {"armycanmove?", op_armycanmove},
    {"isairunit?", op_isairunit},
    {"iscitygate?", op_iscitygate},
    {"isthroughdoorway?", op_armyflag<kArmyThroughDoorway>},
    {"armybatervalue", op_armybatervalue},
    {"isseen?", op_isseen},
    {"militaryunitsremaining", op_militaryunitsremaining},
    {"setarmydetectflag", op_setarmydetectflag},
    {"getarmydetectflag", op_armyflag<kArmyShowDetect>},
    {"getarmycombatdisplayoptions", op_getarmycombatdisplayoptions},
    {"setarmycombatdisplayoptions", op_setarmycombatdisplayoptions},
    {"hasspecialeffect?", op_hasspecialeffect},
    {"setspecialeffectflag", op_specialeffectflag<true>},
    {"resetspecialeffectflag", op_specialeffectflag<false>},
    {"setformation", op_setformation},
};

}  // namespace

std::span<const OperatorEntry> ArmyPredicateOperators() { return kArmyPredicateOperators; }

}  // namespace qorse
