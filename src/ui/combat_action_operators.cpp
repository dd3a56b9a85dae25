// The combat actions the local selection offers: those its current army's lead unit type can
// take, and the group actions for all the armies selected.

#include <array>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/unit_type.h"
#include "combat/orders.h"
#include "script/interpreter.h"
#include "ui/selection.h"
#include "world/map.h"

namespace qorse {

namespace {

constexpr int32_t kOrderGroupSubdue = 30, kOrderGroupDefend = 31, kOrderGroupAttack = 32;
constexpr int32_t kOrderGroupAllOutAttack = 33, kOrderGroupMissile = 35;
constexpr int32_t kChampionThiefType = 2;

struct Action {
    int32_t can;
    int32_t order;
};
// In the order they are offered. The artifacts in the lead unit's hands are offered only
// when they can be used now, which no artifact rule decides yet: they are not offered.
constexpr std::array<Action, 10> kArmyActions{{
    {64, kOrderNormalAttack},     // CAN_ATTACK
    {128, kOrderDefend},          // CAN_DEFEND
    {512, kOrderBerserk},         // CAN_BERSERK
    {1024, kOrderRally},          // CAN_RALLY
    {2048, kOrderSubdueAttack},   // CAN_SUBDUE
    {4096, kOrderAimedAttack},    // CAN_AIMED
    {8192, kOrderStealth},        // CAN_STEALTH
    {16384, 27},                  // CAN_DETECT_THIEF: ORDER_DETECT_THIEF
    {4194304, kOrderCastBreath},  // CAN_CAST_BREATH
    {8388608, kOrderSpitWeb},     // CAN_SPIT_WEB
}};

void Offer(Interpreter& in, const std::vector<int32_t>& orders, ScriptObject proc) {
    for (const int32_t order : orders) {
        in.PushInt(order);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) return;
    }
}

bool PopProc(Interpreter& in, ScriptObject* proc) {
    if (in.Count() < 1) {
        in.Pop();
        return false;
    }
    *proc = in.Pop();
    return true;
}

void op_enumselectarmyactions(Interpreter& in) {
    ScriptObject proc;
    if (!PopProc(in, &proc)) return;
    App* app = HostOf(in);
    Army* army = app ? selection::CurrentArmy(*app, app->LocalSelection()) : nullptr;
    const Unit* lead = army ? army->UnitAt(army->CurrentUnit()) : nullptr;
    const UnitType* type = lead ? lead->GetType(army->Types()) : nullptr;
    if (!type) return;
    std::vector<int32_t> orders;
    for (const Action& a : kArmyActions)
        if (type->flags & a.can) orders.push_back(a.order);
    Offer(in, orders, proc);
}

void op_enumselectgroupactions(Interpreter& in) {
    ScriptObject proc;
    if (!PopProc(in, &proc)) return;
    App* app = HostOf(in);
    if (!app) return;
    int32_t thieves = 0, others = 0, missiles = 0;
    for (const SelectionSlot& slot : app->LocalSelection().slots) {
        Army* a = selection::AnyArmy(*app, slot.sprite_id);
        if (!a) continue;
        const Unit* lead = a->UnitAt(a->CurrentUnit());
        if (lead && lead->GetChampionType(a->Types()) == kChampionThiefType)
            ++thieves;
        else
            ++others;
        missiles += a->IsLeadUnitMissile();
    }
    std::vector<int32_t> orders;
    if (thieves > 0 && others > 0) orders.push_back(kOrderGroupSubdue);
    orders.insert(orders.end(), {kOrderGroupDefend, kOrderGroupAttack, kOrderGroupAllOutAttack});
    if (missiles > 0) orders.push_back(kOrderGroupMissile);
    Offer(in, orders, proc);
}

constexpr OperatorEntry kCombatActionOperators[] = {
    {"enumselectarmyactions", op_enumselectarmyactions},
    {"enumselectgroupactions", op_enumselectgroupactions},
};

}  // namespace

std::span<const OperatorEntry> CombatActionOperators() { return kCombatActionOperators; }

}  // namespace qorse
