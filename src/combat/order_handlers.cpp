// The handlers of the magic orders (a magic attack, a spell's cast), the move orders (with
// the internal sidestep), flight, waypoint walks, distraction, parry, and the breath and web
// abilities. They run once per tick for each army in play on a tactical map, on every
// computer alike: they read replicated state only, and the one per-computer act (a path
// request) is made only where the army is controlled.

#include "combat/order_handlers.h"

#include <algorithm>
#include <array>

#include "app/app.h"
#include "armies/army.h"
#include "combat/battlefield_queries.h"
#include "combat/combat_ai.h"
#include "combat/close_combat.h"
#include "combat/order_replication.h"
#include "combat/orders.h"
#include "armies/army_stealth.h"
#include "game/game.h"
#include "platform/record_io.h"
#include "world/map.h"

namespace qorse {

namespace {

constexpr int kWaypointCapacity = 7;
constexpr int32_t kGenericBreath = 1;
constexpr int32_t kGenericWeb = 2;
constexpr float kBreathDistance = 6.0f;
// A computer's death leader under a magic order strikes an enemy this close instead.
constexpr int32_t kDeathLeaderReach = 4;
// The integers of the cast data that the orders fill and read, by their place.
constexpr int kCastSpell = 0;
constexpr int kCastLocation = 1;
constexpr int kCastArmy = 3;
constexpr int kCastSprite = 4;
constexpr int kCastUnit = 5;
constexpr int kCastPlayer = 8;
constexpr int kCastCastingArmy = 9;
constexpr int kCastCastingUnit = 10;
constexpr int kCastFields = 15;
// The parry's search order: ahead, right 1, left 1, right 2, left 2, right 3, left 3, behind.
constexpr int32_t kParryOffsets[8] = {0, 1, 7, 2, 6, 3, 5, 4};

int32_t CellDistance(const Battlefield& f, int32_t a, int32_t b) { return f.map->Distance(a, b); }

bool CanStand(const Battlefield& f, const Army& army, int32_t cell) {
    return f.map->CanStandAt(cell, army.movement_classes);
}

// Approaches the target cell (no enemy); 0 when the step did nothing.
int ApproachCell(const Battlefield& f, Army& army, int32_t cell) {
    return ApproachTarget(army, nullptr, CellDistance(f, army.location, cell), DirectionTo(f, army, cell), cell);
}

// The waypoint at the list's index, the index moved on; false after the last one.
bool NextWaypoint(const Battlefield& f, Army& army, int32_t* cell) {
    std::array<uint8_t, 60>& w = army.order.payload;
    const int count = std::min<int>(w[1], kWaypointCapacity);
    if (w[0] >= count) return false;
    RecordReader r(std::span<const uint8_t>(w.data() + 4 + 8 * w[0], 8));
    int32_t x = -1, y = -1;
    r.ReadI32(&x);
    r.ReadI32(&y);
    ++w[0];
    *cell = x >= 0 && y >= 0 && x < f.map->Width() && y < f.map->Height() ? x + f.map->Width() * y : -1;
    return true;
}

// Some enemy in play, seen by the army, has the army as its second target.
bool IsEngaged(const Battlefield& f, const Army& army) {
    for (const Army* a : ArmiesInPlay(*f.map))
        if (a->owner != army.owner && a->order.second_target == army.id && CanSeeArmy(army, *a)) return true;
    return false;
}

// ORDER_MOVE_TO and the sidestep.
void MoveTo(const Battlefield& f, Army& army) {
    const int32_t cell = army.order.target_cell;
    if (!f.map->ValidLocation(cell)) {
        GuardHere(army);
        return;
    }
    if (army.location != cell) {
        if (CanStand(f, army, cell) || CellDistance(f, army.location, cell) > 2) {
            if (ApproachCell(f, army, cell)) return;
        }
        if (CellDistance(f, army.location, cell) <= 2 && !CanStand(f, army, cell)) GuardHere(army);
        return;
    }
    if (army.order.code == kOrderSidestep && IsComputerArmy(army) && JoinFriendlyOrder(army)) return;
    GuardHere(army);
}

void FindMoveTo(const Battlefield& f, Army& army) {
    army.order.code = kOrderGuard;
    army.flags |= kArmyThinking;
    if (!f.game->IsSimulatedHere(army.owner) && !f.game->IsAiPlayer(army.owner)) return;
    army.StandStill();
    PathRequestHead head;
    head.army = army.id;
    head.target_army = -1;
    head.start = army.location;
    head.target = army.order.target_cell;
    f.game->QueueFindMove(&head, 0);
}

void MoveToGuardLocation(const Battlefield& f, Army& army) {
    const int32_t cell = army.order.target_cell;
    if (army.location == cell) {
        army.order.code = kOrderGuardLocation;
        return;
    }
    if (f.map->ValidLocation(cell) && (CanStand(f, army, cell) || CellDistance(f, army.location, cell) > 2)) {
        ApproachCell(f, army, cell);
        return;
    }
    army.order.code = kOrderGuardLocation;
    army.order.target_cell = army.location;
}

// The group's facing is the tactical computer player's; a group without one (the armies of
// a person) makes the army guard where it arrives.
void MoveToFormation(const Battlefield& f, Army& army) {
    const int32_t cell = army.order.target_cell;
    if (f.map->ValidLocation(cell) && army.location != cell &&
        (CanStand(f, army, cell) || CellDistance(f, army.location, cell) > 2)) {
        if (ApproachCell(f, army, cell)) return;
    }
    // There, or as near as its cell lets it: it turns a step a tick to its group's facing and
    // guards once it faces that way (at once for a group that faces nowhere).
    int32_t group = -1, position = -1, formation = 255, facing = 255;
    if (f.world) FindArmyGroupOfOwner(*f.world, army, &group, &position, &formation, &facing);
    if (facing >= 0 && facing <= 7 && army.facing != facing) {
        army.TurnToward(facing);
        if (army.facing != facing) return;
    }
    GuardHere(army);
}

void Flee(const Battlefield& f, Army& army) {
    uint32_t here = 0;
    f.map->GetLocationFlags(army.location, &here);
    if (f.world && (here & SideZoneBit(*f.world, army.owner))) {
        // It has left the battle: no longer on any cell, and out of play.
        OrderReset(army);
        army.StandStill();
        army.flags |= kArmyRetreated;
        f.map->UnlinkSpriteAt(&army, army.location);
        return;
    }
    const int32_t cell = army.order.target_cell;
    if (f.map->ValidLocation(cell) && army.location != cell && CanStand(f, army, cell) && ApproachCell(f, army, cell))
        return;
    const int32_t other = f.world ? NearestRetreatCell(*f.world, *f.map, army, cell) : -1;
    if (other >= 0) {
        army.order.target_cell = other;
        return;
    }
    AttackInReach(army);
}

void WaypointsAttack(const Battlefield& f, Army& army) {
    Army* enemy = f.Find(army.order.second_target);
    if (!enemy || (enemy->flags & (kArmyDeath | kArmyRetreated | kArmyPrisoner))) {
        GuardHere(army);
        army.order.second_target = -1;
        return;
    }
    const int32_t reach = IsMissileArmy(army) ? army.GetLeadMissileRange() : 2;
    if (CellDistance(f, army.location, enemy->location) <= reach) {
        army.order.target_army = enemy->id;
        army.order.target_cell = -1;
        army.order.code = kOrderNormalAttack;
        return;
    }
    // The next waypoint, or after the last one the enemy itself; false when the order ended.
    auto take_next = [&]() {
        int32_t cell = -1;
        if (!NextWaypoint(f, army, &cell)) {
            if (!enemy->IsOutOfPlay() && CanSeeArmy(army, *enemy)) {
                army.order.target_army = enemy->id;
                army.order.target_cell = -1;
                army.order.code = kOrderNormalAttack;
            } else {
                GuardHere(army);
                army.order.second_target = -1;
            }
            return false;
        }
        const int32_t open = f.map->ValidLocation(cell) ? army.FindOpenCellAround(cell) : -1;
        if (!f.map->ValidLocation(open)) {
            GuardHere(army);
            army.order.second_target = -1;
            return false;
        }
        army.order.target_cell = open;
        return true;
    };
    if (army.location == army.order.target_cell) {
        if (!take_next() || army.location == army.order.target_cell) return;
    }
    const int32_t cell = army.order.target_cell;
    if (f.map->ValidLocation(cell) && (CanStand(f, army, cell) || CellDistance(f, army.location, cell) > 2))
        ApproachCell(f, army, cell);
    else
        take_next();
}

void Distract(const Battlefield& f, Army& army) {
    const int32_t cell = army.order.target_cell;
    const bool reachable = f.map->ValidLocation(cell) && (CanStand(f, army, cell) || CellDistance(f, army.location, cell) > 2);
    if (army.location != cell && reachable) {
        ApproachCell(f, army, cell);
        return;
    }
    if (!IsEngaged(f, army)) return;
    int32_t next = -1;
    // Engaged at the last waypoint: the list gives no cell, and the army stays where it is.
    if (!NextWaypoint(f, army, &next) || next < 0) {
        GuardHere(army);
        return;
    }
    army.order.target_cell = next;
    army.order.code = kOrderMoveTo;
    if (army.location != cell) army.StandStill();
}

void DistractArmy(const Battlefield& f, Army& army) {
    Army* enemy = f.Find(army.order.target_army);
    if (!enemy || enemy->IsOutOfPlay() || !CanSeeArmy(army, *enemy)) {
        GuardHere(army);
        return;
    }
    const int32_t detection = IsMissileArmy(*enemy) ? enemy->GetLeadMissileRange() : 2;
    const int32_t distance = CellDistance(f, army.location, enemy->location);
    auto attack_if_in_reach = [&]() {
        if (distance > Reach(army)) return;
        if (IsMissileArmy(army))
            RangedAttackStart(army, *enemy, false, false);
        else
            MeleeAttackStart(army, *enemy, false);
    };
    const int32_t cell = army.order.target_cell;
    if (enemy->order.second_target == army.id) {
        if (f.map->ValidLocation(cell) && (CanStand(f, army, cell) || CellDistance(f, army.location, cell) > 1)) {
            if (army.location != cell) ApproachCell(f, army, cell);
        } else {
            attack_if_in_reach();
        }
        return;
    }
    if (distance < detection) {
        attack_if_in_reach();
        return;
    }
    if ((f.map->ValidLocation(cell) && CanStand(f, army, cell)) || distance > 1) {
        if (ApproachTarget(army, enemy, distance, DirectionTo(f, army, enemy->location), enemy->location)) return;
    }
    attack_if_in_reach();
}

void Parry(const Battlefield& f, Army& army) {
    std::array<bool, 8> marked{};
    bool any = false;
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t n = f.map->Neighbour(army.location, d);
        for (const Sprite* s = f.map->ChainHead(n); s; s = s->next) {
            if (s->type != kSpriteArmy) continue;
            const Army& a = static_cast<const Army&>(*s);
            if (a.owner != army.owner && a.order.second_target == army.id) {
                marked[static_cast<size_t>(d)] = true;
                any = true;
            }
        }
    }
    if (!any) return;
    for (int32_t o : kParryOffsets) {
        const int32_t d = (army.facing + o) % 8;
        if (!marked[static_cast<size_t>(d)]) continue;
        if (d != army.facing) army.TurnToward(d);
        return;
    }
}

// The payload of a breath or a web: every integer -1, then the hook's spell, the target's
// cell and id, this army as the caster and its owner at byte 32.
void FillAbilityPayload(Army& army, const Army& target, int32_t spell) {
    std::array<int32_t, kCastFields> values;
    values.fill(-1);
    values[kCastSpell] = spell;
    values[kCastLocation] = target.location;
    values[kCastArmy] = target.id;
    values[kCastSprite] = target.id;
    values[kCastUnit] = 0;
    values[kCastCastingArmy] = army.id;
    values[kCastCastingUnit] = 0;
    values[kCastPlayer] = army.owner;
    RecordWriter w;
    for (int32_t v : values) w.WriteI32(v);
    std::copy(w.bytes().begin(), w.bytes().end(), army.order.payload.begin());
}

void PutCastField(Army& army, int field, int32_t value) {
    RecordWriter w;
    w.WriteI32(value);
    std::copy(w.bytes().begin(), w.bytes().end(), army.order.payload.begin() + 4 * field);
}

int32_t CastField(const Army& army, int field) {
    RecordReader r(std::span<const uint8_t>(army.order.payload.data() + 4 * field, 4));
    int32_t v = -1;
    r.ReadI32(&v);
    return v;
}

// The ability is spent and the mark set; the generic hook, when set, names the spell, whose
// cast then begins without cost.
void SpendAbility(const Battlefield& f, Army& army, const Army& target, uint32_t unit_flag, int32_t selector) {
    if (Unit* lead = army.UnitAt(army.CurrentUnit())) lead->flags &= ~unit_flag;
    army.flags |= kArmySpecialAction;
    App* app = f.game->app();
    constexpr int kRuleGeneric = 11;
    if (!app || app->RuleProcTable[kRuleGeneric].is_null()) return;
    bool ran = false;
    const int32_t spell = AskHook(*app, app->RuleProcTable[kRuleGeneric], {army.id, target.id, selector}, &ran);
    FillAbilityPayload(army, target, spell);
    if (MagicPart* magic = f.game->magic(); magic && spell >= 0) magic->BeginBattleCast(army.order.payload, true);
}

// The cast data's target is the army the cast is aimed at now, where it stands.
void AimPayload(Army& army, const Army& target) {
    PutCastField(army, kCastLocation, target.location);
    PutCastField(army, kCastArmy, target.id);
    PutCastField(army, kCastSprite, target.id);
}

// Turns one step toward the target; false when the army faces it already (or stands on
// its cell).
bool TurnTowardTarget(const Battlefield& f, Army& army, const Army& target) {
    const int32_t d = DirectionTo(f, army, target.location);
    if (d < 0 || d >= 8 || d == army.facing) return false;
    army.TurnToward(d);
    return true;
}

// ORDER_MAGIC_ATTACK: the cast is aimed at the target army, or at the nearest enemy the
// army sees; out of the spell's range the army closes in first.
void MagicAttack(const Battlefield& f, Army& army) {
    if (IsComputerArmy(army) && IsDeathLeader(army)) {
        Army* near = NearestEnemyInRadius(army, army.location, kDeathLeaderReach);
        if (IsValidEnemyTarget(army, near)) {
            const int32_t id = near->id;
            OrderReset(army);
            army.order.code = kOrderMeleeAttack;
            army.order.target_army = id;
            return;
        }
    }
    MagicPart* magic = f.game->magic();
    int32_t range = 0;
    if (!magic || !magic->MayCastInBattle(army, army.order.payload, &range)) {
        OrderReset(army);
        return;
    }
    Army* target = f.Find(army.order.target_army);
    if (!IsValidEnemyTarget(army, target)) {
        target = f.Find(NearestEnemyOfPlayer(f, army));
        if (target && !CanSeeArmy(army, *target)) target = nullptr;
        army.order.target_army = target ? target->id : -1;
    }
    if (!target) {
        OrderReset(army);
        army.StandStill();
        return;
    }
    const int32_t distance = CellDistance(f, army.location, target->location);
    if (range > 0 && range < distance) {
        ApproachTarget(army, target, distance, DirectionTo(f, army, target->location), target->location);
        return;
    }
    if (TurnTowardTarget(f, army, *target)) return;
    AimPayload(army, *target);
    if (!magic->MayCastInBattle(army, army.order.payload, &range) || !magic->BeginBattleCast(army.order.payload, false))
        OrderReset(army);
}

// ORDER_SPELL_CAST: the cast data names its target army; the caster faces it, then casts.
void SpellCast(const Battlefield& f, Army& army) {
    Army* target = f.Find(CastField(army, kCastArmy));
    if (!target) {
        OrderReset(army);
        return;
    }
    if (target != &army && CanSeeArmy(army, *target) && TurnTowardTarget(f, army, *target)) return;
    MagicPart* magic = f.game->magic();
    int32_t range = 0;
    const bool seen = target == &army || CanSeeArmy(army, *target);
    if (!seen || !magic || !magic->MayCastInBattle(army, army.order.payload, &range) ||
        !magic->BeginBattleCast(army.order.payload, false))
        OrderReset(army);
}

void SpitWeb(const Battlefield& f, Army& army) {
    Army* target = f.Find(army.order.target_army);
    if (!IsValidEnemyTarget(army, target)) {
        OrderReset(army);
        army.StandStill();
        return;
    }
    const int32_t d = DirectionTo(f, army, target->location);
    if (d >= 0 && d < 8 && d != army.facing) {
        army.TurnToward(d);
        return;
    }
    SpendAbility(f, army, *target, kUnitMaySpitWeb, kGenericWeb);
}

void CastBreath(const Battlefield& f, Army& army) {
    Army* target = f.Find(army.order.target_army);
    if (!IsValidEnemyTarget(army, target)) {
        OrderReset(army);
        army.StandStill();
        return;
    }
    const int32_t distance = CellDistance(f, army.location, target->location);
    if (!(f.map->EuclideanDistance(army.location, target->location) <= kBreathDistance)) {
        if (ApproachTarget(army, target, distance, DirectionTo(f, army, target->location), target->location)) return;
        const int32_t reach = IsMissileArmy(army) ? army.GetLeadMissileRange() : 2;
        const int32_t centre = f.map->ValidLocation(army.order.target_cell) ? army.order.target_cell : army.location;
        if (Army* near = NearestEnemyInRadius(army, centre, reach)) {
            army.order.target_army = near->id;
            army.order.second_target = near->id;
            army.order.target_cell = -1;
            army.order.code = kOrderNormalAttack;
        }
        return;
    }
    if (!TargetInCone(*f.map, army, *target, army.facing)) {
        const int32_t facing = FacingForCone(*f.map, army, *target, DirectionTo(f, army, target->location));
        if (facing >= 0)
            army.TurnToward(facing);
        else
            ApproachTarget(army, target, distance, DirectionTo(f, army, target->location), target->location);
        return;
    }
    SpendAbility(f, army, *target, kUnitMayCastBreath, kGenericBreath);
}

}  // namespace

bool ExecuteMoveAndSpecialOrder(Army& army) {
    const Battlefield f(army);
    if (!f.ok()) return false;
    switch (army.order.code) {
    case kOrderMoveTo:
    case kOrderSidestep: MoveTo(f, army); return true;
    case kOrderFindMoveTo: FindMoveTo(f, army); return true;
    case kOrderMoveToGuardLocation: MoveToGuardLocation(f, army); return true;
    case kOrderMoveToFormation: MoveToFormation(f, army); return true;
    case kOrderFlee: Flee(f, army); return true;
    case kOrderWaypointsAttack: WaypointsAttack(f, army); return true;
    case kOrderDistract: Distract(f, army); return true;
    case kOrderDistractArmy: DistractArmy(f, army); return true;
    case kOrderParry: Parry(f, army); return true;
    case kOrderMagicAttack: MagicAttack(f, army); return true;
    case kOrderSpellCast: SpellCast(f, army); return true;
    case kOrderSpitWeb: SpitWeb(f, army); return true;
    case kOrderCastBreath: CastBreath(f, army); return true;
    default: return false;
    }
}

}  // namespace qorse
