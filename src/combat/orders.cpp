// What each order code does per tick on a tactical map: the thinking step while a path is
// awaited, guard and guard location, the attacks (normal, aimed, melee, berserk, subdue,
// safe), defend, and the least of the moves. Distances are Chebyshev cells; a handler looks
// its armies up by id every tick, so a target that vanished, died or hid is noticed at once.

#include "combat/orders.h"

#include <cstdlib>

#include "app/app.h"
#include "armies/army_kinds.h"
#include "combat/close_combat.h"
#include "combat/combat_state.h"
#include "combat/order_handlers.h"
#include "combat/order_replication.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "world/geography.h"
#include "world/map.h"

namespace qorse {

namespace {


// DetectionRadius compares army owners with this number; an army of another owner gets no bonus
// cells.
constexpr int32_t kNeutralPlayerNumber = 15;
constexpr int32_t kFaithDeath = 1;

// Unit codes of the neutral player's detection bonus.
constexpr int32_t kCodeWiz = 3, kCodeFit = 4, kCodeThf = 5, kCodeLdw = 10, kCodeLdf = 11, kCodeLdt = 12;
constexpr int32_t kCodeFt2 = 20, kCodeTf1 = 21, kCodeCr5 = 22, kCodeLd1 = 24, kCodeLd2 = 25, kCodeLd3 = 26;
constexpr int32_t kCodeWmf = 31, kCodeWmt = 34, kCodeWmw = 35, kCodeWz2 = 36;

const Unit* LeadUnit(const Army& a) { return a.UnitAt(a.CurrentUnit()); }

// Gives -1 when the lead unit or its type is missing. No case in DetectionRadius matches -1, so
// such an army of the neutral player takes the default bonus.
int32_t LeadCode(const Army& a) {
    const Unit* u = LeadUnit(a);
    const UnitType* t = u ? u->GetType(a.Types()) : nullptr;
    return t ? t->code : -1;
}

// Two armies 3 columns and 5 rows apart are at distance 5, and diagonal neighbours are at 1, so a
// reach of 1 covers all eight surrounding cells. The field must have a map.
int32_t Distance(const Battlefield& f, const Army& a, const Army& b) { return f.map->Distance(a.location, b.location); }

// Turns one step toward the army and ends the tick.
void TurnTo(const Battlefield& f, Army& army, const Army& target) {
    const int32_t d = DirectionTo(f, army, target.location);
    // Directions run from 0 to 7; 8 means there is no direction to turn to, as with a target in
    // the same cell.
    if (d < 8) army.TurnToward(d);
}

// The nearest enemy within the retarget radius of the order's target cell becomes the
// target; unchanged when there is none.
void RetargetNearOrderCell(const Battlefield& f, Army& army) {
    // A missile army whose range exceeds kRetargetRadius searches its full range; a shorter range
    // is raised to the constant, and a melee army uses the constant alone.
    const int32_t radius =
        IsMissileArmy(army) ? std::max(army.GetLeadMissileRange(), kRetargetRadius) : kRetargetRadius;
    // The order may carry no cell (-1), in which case the search is centred on the army itself.
    const int32_t centre = f.map->ValidLocation(army.order.target_cell) ? army.order.target_cell : army.location;
    if (Army* near = NearestEnemyInRadius(army, centre, radius)) {
        // Both ids change together: the attack handlers pursue target_army, while KeepOrFindEnemy
        // and FaceOrderTarget look at second_target first. Leaving the old second_target would
        // keep the army turned to its former enemy.
        army.order.target_army = near->id;
        army.order.second_target = near->id;
    }
}

// The way out for an attack whose target is lost: the order becomes a guard of the current cell,
// so the next tick runs Guard instead of the attack handler.
void ResetAndStand(Army& army) {
    OrderReset(army);
    army.StandStill();
}

// Keeps the engaged enemy while it is a valid target within the radius; else the nearest
// enemy within it around the army's cell. Null when there is none.
Army* KeepOrFindEnemy(const Battlefield& f, Army& army, int32_t radius) {
    // Find gives null for -1, so an army with no engaged enemy goes straight to the search. Trying
    // the engaged one first keeps the army from switching whenever another enemy comes a little
    // nearer.
    Army* kept = f.Find(army.order.second_target);
    if (kept && IsValidEnemyTarget(army, kept) && Distance(f, army, *kept) <= radius) return kept;
    return NearestEnemyInRadius(army, army.location, radius);
}

// ---------------------------------------------------------------- the handlers

void ThinkingStep(const Battlefield& f, Army& army) {
    // The search radius is the reach and not the detection radius: an army waiting for its path
    // strikes what it can already hit but does not walk toward anything. The order's targets and
    // the thinking flag are left as they are, so the awaited path still applies.
    const int32_t reach = Reach(army);
    Army* target = KeepOrFindEnemy(f, army, reach);
    if (!target) {
        army.StandStill();
        return;
    }
    const int32_t distance = Distance(f, army, *target);
    if (distance > reach) return;  // the path is still awaited
    if (!IsMissileArmy(army)) {
        MeleeAttackStart(army, *target, false);
        return;
    }
    const int32_t d = DirectionTo(f, army, target->location);
    // A direction of 8 skips the turn, and the distance test below then leads to a melee blow.
    if (d < 8 && army.facing != d) {
        army.TurnToward(d);
        return;
    }
    if (distance <= 1) {
        AttackWith(army, kArmyActionMeleeAttack, false);
        return;
    }
    // Only a computer player's army is held back by a blocked line of sight here; it keeps waiting
    // for its path without shooting.
    if (IsComputerArmy(army) && !f.map->HasLineOfSight(army.location, army.altitude, target->location,
                                                        target->altitude, 0.5f))
        return;
    AttackWith(army, kArmyActionRangedAttack, false);
}

void Guard(const Battlefield& f, Army& army) {
    // Gates and armies moving stealthily leave before anything is written, so neither their order
    // nor their action changes here.
    if (army.IsGate() || (army.flags & kArmyMovingStealthily)) return;
    // The guarded cell follows the army: it is overwritten with the current cell every tick, so an
    // army that went after an enemy does not return to where it started. GuardLocation leaves
    // target_cell alone.
    army.order.target_cell = army.location;
    const int32_t radius = DetectionRadius(army);
    Army* target = KeepOrFindEnemy(f, army, radius);
    // A kept enemy has already passed IsValidEnemyTarget; repeating the gate and visibility terms
    // here also covers an enemy that came from the search.
    if (!target || IsOpenGate(*target) || !IsVisibleToPlayer(*target, army.owner)) {
        army.StandStill();
        return;
    }
    army.order.second_target = target->id;
    const int32_t distance = Distance(f, army, *target);
    const int32_t d = DirectionTo(f, army, target->location);
    // The detection radius can exceed the reach, and this is where the difference matters. A melee
    // army detects at 2 and reaches 1: an enemy 2 cells away is approached, one at 1 cell is
    // struck.
    if (distance > Reach(army)) {
        ApproachTarget(army, target, distance, d, target->location);
        return;
    }
    if (!IsMissileArmy(army)) {
        MeleeAttackStart(army, *target, true);
        return;
    }
    if (distance >= 2) {
        const bool sight =
            f.map->HasLineOfSight(army.location, army.altitude, target->location, target->altitude, 0.5f) != 0;
        // Without a clear shot, a computer player's army moves to find one only if its order
        // carries the flag; otherwise it holds its place. Either way the tick ends before the
        // shot.
        if (IsComputerArmy(army) && !sight) {
            if (army.order.flags & kOrderFlagGuardGetInMissileAttackPos)
                SeekFiringPosition(army, *target);
            else
                army.StandStill();
            return;
        }
        // A person's archers behind a city's walls wait for a clear shot; the walls come
        // with the siege.
    }
    RangedAttackStart(army, *target, true, true);
}

// Guards like Guard but never leaves the cell: nothing here calls ApproachTarget or
// SeekFiringPosition. An enemy that is detected but out of reach, such as one 2 cells from a melee
// army, makes it stand still.
void GuardLocation(const Battlefield& f, Army& army) {
    const int32_t radius = DetectionRadius(army);
    Army* target = KeepOrFindEnemy(f, army, radius);
    if (!target || IsOpenGate(*target) || !IsVisibleToPlayer(*target, army.owner)) {
        army.StandStill();
        return;
    }
    // Stored even when the enemy turns out to be beyond reach, so the next tick tries the same
    // enemy first.
    army.order.second_target = target->id;
    const int32_t distance = Distance(f, army, *target);
    const int32_t d = DirectionTo(f, army, target->location);
    if (distance > Reach(army) || d == 8) {
        army.StandStill();
        return;
    }
    if (!IsMissileArmy(army)) {
        MeleeAttackStart(army, *target, true);
        return;
    }
    if (army.facing != d) {
        army.TurnToward(d);
        return;
    }
    if (distance == 1) {
        AttackWith(army, kArmyActionMeleeAttack, true);
        return;
    }
    if (IsComputerArmy(army)) {
        // Where Guard may look for a firing position, this order stands still, since a better
        // position would mean leaving the cell.
        if (!f.map->HasLineOfSight(army.location, army.altitude, target->location, target->altitude, 0.5f)) {
            army.StandStill();
            return;
        }
        if (PreferAimedAttack(army, *target)) return;
    }
    AttackWith(army, kArmyActionRangedAttack, true);
}

// `Order::RetargetAfterKill`: 1 when a new target was taken.
bool RetargetAfterKill(const Battlefield& f, Army& army, const Army& dead) {
    // The order cell moves to where the army stands now, so that a later RetargetNearOrderCell
    // searches around this place and not around the old destination.
    army.order.target_cell = army.location;
    Army* near = NearestEnemyInRadius(army, army.location, DetectionRadius(army));
    // The first choice is an enemy within the detection radius. Failing that, the scan below takes
    // the nearest visible army in play of the dead army's owner and combat slot, at whatever
    // distance, leaving out gates.
    if (!near || !IsValidEnemyTarget(army, near)) {
        near = nullptr;
        int32_t best = 0;
        for (int32_t id = f.NextArmy(-1); id >= 0; id = f.NextArmy(id)) {
            Army* a = f.Find(id);
            if (!a || a->owner != dead.owner || a->combat_slot != dead.combat_slot || a->IsOutOfPlay() || a->IsGate() ||
                !IsVisibleToPlayer(*a, army.owner))
                continue;
            const int32_t d = f.map->DistanceSquared(a->location, army.location);
            // The first candidate is taken without looking at best, whose starting 0 is no real
            // distance. On a tie the earlier army in NextArmy order stays, which makes the choice
            // depend only on the state of the field.
            if (!near || d < best) {
                near = a;
                best = d;
            }
        }
    }
    if (!near) return false;
    army.order.target_army = near->id;
    army.order.second_target = near->id;
    return true;
}

void NormalAttack(const Battlefield& f, Army& army) {
    const bool missile = IsMissileArmy(army);
    Army* target = f.Find(army.order.target_army);
    // Must come before the validity test, which could otherwise end the order on a dying target.
    // Only a person's melee army picks a successor by itself; missile armies and computer players'
    // armies go on to the ordinary test.
    if (target && (target->flags & kArmyDeath) && army.IsOwnerHuman() && !missile) {
        if (!RetargetAfterKill(f, army, *target)) {
            ResetAndStand(army);
            return;
        }
        // RetargetAfterKill changes only the ids in the order, so the pointer still refers to the
        // dead army until it is looked up again.
        target = f.Find(army.order.target_army);
    }
    if (!IsValidEnemyTarget(army, target)) {
        ResetAndStand(army);
        return;
    }
    // A computer player's melee army swaps an unreachable target for a reachable one and uses up
    // the tick doing so; pursuit starts on the next. If there is no other, it carries on with the
    // original target.
    if (IsComputerArmy(army) && !missile && !IsReachable(f, army, *target)) {
        if (Army* other = FindReachableTarget(army)) {
            army.order.target_army = other->id;
            army.order.second_target = other->id;
            return;
        }
    }
    const int32_t distance = Distance(f, army, *target);
    const int32_t d = DirectionTo(f, army, target->location);
    if (d == 8) {
        army.StandStill();
        return;
    }
    if (distance > Reach(army)) {
        // When no approach is possible, an enemy near the order's cell replaces the target; if
        // none is there, the same target is tried again next tick.
        if (!ApproachTarget(army, target, distance, d, target->location)) RetargetNearOrderCell(f, army);
        return;
    }
    // Set only once the target is in reach. Defend recognises an army's attackers by this id, so
    // writing it is also what lets defenders respond.
    army.order.second_target = target->id;
    if (missile)
        RangedAttackStart(army, *target, true, true);
    else
        MeleeAttackStart(army, *target, true);
}

// Here second_target leads: it is copied into target_army, and NormalAttack then does the
// approach, turning and shot. An army whose lead unit is not a missile unit cannot hold this order
// and falls back to guard.
void AimedAttack(const Battlefield& f, Army& army) {
    Army* second = f.Find(army.order.second_target);
    if (!IsMissileArmy(army) || !second || second->IsOutOfPlay() || second->owner == army.owner ||
        !IsVisibleToPlayer(*second, army.owner)) {
        ResetAndStand(army);
        return;
    }
    // While turning steps remain the handler does nothing, neither attacking nor dropping the
    // order.
    if (army.turn_steps > 0) return;
    army.order.target_army = second->id;
    NormalAttack(f, army);
}

// Missile armies also try to close to 1 cell under this order. They shoot only when ApproachTarget
// fails and the target is in range: with a range of 8, a target at 5 is shot at, while one at 9
// leads to the search for another near the order's cell.
void MeleeAttack(const Battlefield& f, Army& army) {
    Army* target = f.Find(army.order.target_army);
    if (!IsValidEnemyTarget(army, target)) {
        ResetAndStand(army);
        return;
    }
    const int32_t distance = Distance(f, army, *target);
    const int32_t d = DirectionTo(f, army, target->location);
    if (d == 8) {
        army.StandStill();
        return;
    }
    if (distance > 1) {
        if (ApproachTarget(army, target, distance, d, target->location)) return;
        const bool missile = IsMissileArmy(army);
        if (missile) {
            if (army.facing != d) {
                army.TurnToward(d);
                return;
            }
            if (distance <= army.GetLeadMissileRange()) {
                AttackWith(army, distance > 1 ? kArmyActionRangedAttack : kArmyActionMeleeAttack, false);
                return;
            }
        }
        RetargetNearOrderCell(f, army);
        return;
    }
    army.order.second_target = target->id;
    // The blow starts only when FaceForBlow returns true; otherwise the tick ends here and the
    // order is tried again next time.
    if (FaceForBlow(army, *target, d)) AttackWith(army, kArmyActionMeleeAttack, true);
}

void Berserk(const Battlefield& f, Army& army) {
    Army* target = f.Find(army.order.target_army);
    // The same terms as IsValidEnemyTarget except the one about open gates, so a gate that is open
    // does not end the attack.
    if (target && !target->IsOutOfPlay() && target->owner != army.owner && IsVisibleToPlayer(*target, army.owner)) {
        const int32_t distance = Distance(f, army, *target);
        const int32_t d = DirectionTo(f, army, target->location);
        if (d == 8) {
            army.StandStill();
            return;
        }
        // The result of the approach is ignored: unlike the normal attack, this order does not
        // look for another target when the way is blocked.
        if (distance > Reach(army)) {
            ApproachTarget(army, target, distance, d, target->location);
            return;
        }
        army.order.second_target = target->id;
        if (IsMissileArmy(army)) {
            if (army.facing != d) {
                army.TurnToward(d);
                return;
            }
        } else if (!FaceForBlow(army, *target, d)) {
            return;
        }
        army.StartAction(kArmyActionBerserk);
        return;
    }
    // With no usable target the nearest visible enemy on the whole field is chosen, to be acted on
    // next tick. A result of -1 leaves the order in force, and the search repeats every tick.
    army.order.target_army = NearestEnemyOfPlayer(f, army);
}

void SubdueAttack(const Battlefield& f, Army& army) {
    Army* target = f.Find(army.order.target_army);
    if (!target || target->IsOutOfPlay() || target->owner == army.owner || !IsVisibleToPlayer(*target, army.owner)) {
        ResetAndStand(army);
        return;
    }
    const int32_t distance = Distance(f, army, *target);
    int32_t d = DirectionTo(f, army, target->location);
    if (d == 8) {
        platform::DebugOutput("two armies in same location!!\r\n");
        // With both armies in one cell there is no direction, so the one opposite to the target's
        // facing is used: facing 6 gives (6 + 4) & 7 = 2.
        d = (target->facing + 4) & 7;
    }
    // The check is made at exactly 4 cells, and nothing in this handler clears the mark, so being
    // seen there still counts when the army arrives.
    if (distance == 4 && IsVisibleToPlayer(army, target->owner)) army.order.spotted = 1;
    // The attempt is made from an adjacent cell even by a missile army, so the limit is 1 and not
    // Reach.
    if (distance > 1) {
        ApproachTarget(army, target, distance, d, target->location);
        return;
    }
    if (army.facing != d) {
        army.TurnToward(d);
        return;
    }
    // Hiding ends before the outcome is known, so the army is revealed whether the attempt
    // succeeds or turns into a normal attack.
    army.hidden_from = 0;
    army.flags &= ~kArmyMovingStealthily;
    // A spotted army does not get to try, since the first term skips TrySubdue. OrderAttack only
    // stores a pending order, so the normal attack begins once the order has come back through the
    // batches.
    if (army.order.spotted || !TrySubdue(army, *target)) {
        if (f.game) OrderAttack(*f.game, army, *target);
        return;
    }
    army.StartAction(kArmyActionSubdueAttack);
}

// Works in two states told apart by second_target. At -1 the army looks for an attacker of its
// friend and otherwise stays close to the friend; with an id set it fights that enemy until the
// enemy stops qualifying.
void Defend(const Battlefield& f, Army& army) {
    Army* friend_army = f.Find(army.order.target_army);
    if (!friend_army || friend_army->IsOutOfPlay()) {
        GuardHere(army);
        return;
    }
    if (army.order.second_target < 0) {
        // `Order::FindAttackerOf`: the friend's nearest attacker.
        Army* attacker = nullptr;
        int32_t best = 0;
        for (int32_t id = f.NextArmy(-1); id >= 0; id = f.NextArmy(id)) {
            // An attacker is an army in play whose second_target is the friend and which the
            // friend can see. Armies of the friend's owner are left out.
            Army* a = f.Find(id);
            if (!a || a->IsOutOfPlay() || a->owner == friend_army->owner || a->order.second_target != friend_army->id ||
                !CanSeeArmy(*friend_army, *a))
                continue;
            const int32_t d = f.map->DistanceSquared(a->location, friend_army->location);
            if (!attacker || d < best) {
                attacker = a;
                best = d;
            }
        }
        if (attacker) {
            // Only the choice is made this tick; the fight starts on the next one, through the
            // lower half of the handler.
            army.order.second_target = attacker->id;
            return;
        }
        const int32_t distance = Distance(f, army, *friend_army);
        // Two cells is near enough: the defender walks only when the friend is 3 or more away,
        // which saves it from following every small step.
        if (friend_army->location != army.location && distance > 2) {
            ApproachTarget(army, nullptr, distance, DirectionTo(f, army, friend_army->location), friend_army->location);
            return;
        }
        if (friend_army->location != army.location) army.StandStill();
        // With nobody attacking the friend, the army may still strike an enemy near itself. This
        // call can set second_target, and the next tick clears it again unless that enemy is
        // engaged with the friend.
        AttackInReach(army);
        return;
    }
    Army* second = f.Find(army.order.second_target);
    // Visibility is now asked of the defender, while the search asked it of the friend. An
    // attacker that only the friend sees is therefore chosen and dropped again. Dropping also
    // happens as soon as the enemy turns to someone else.
    if (!second || second->IsOutOfPlay() || !CanSeeArmy(army, *second) ||
        second->order.second_target != friend_army->id) {
        army.order.second_target = -1;
        return;
    }
    if ((second->flags & kArmyDeath) || second->owner == army.owner) {
        army.order.second_target = -1;
        return;
    }
    const int32_t distance = Distance(f, army, *second);
    const int32_t d = DirectionTo(f, army, second->location);
    if (d == 8) {
        army.StandStill();
        return;
    }
    if (distance > Reach(army)) {
        ApproachTarget(army, second, distance, d, second->location);
        return;
    }
    if (IsMissileArmy(army))
        RangedAttackStart(army, *second, false, false);
    else
        MeleeAttackStart(army, *second, false);
}

// Path request for the army from its cell to the cell on the computer that controls it.
bool RequestPath(const Battlefield& f, Army& army, int32_t cell, int32_t enemy, uint32_t mode) {
    // Elsewhere the answer is true with nothing queued, so that the caller does not take it for a
    // refusal and keeps the army in the thinking state.
    if (!f.game->IsSimulatedHere(army.owner) && !f.game->IsAiPlayer(army.owner)) return true;
    PathRequestHead head;
    head.army = army.id;
    head.target_army = enemy;
    head.start = army.location;
    head.target = cell;
    return f.game->QueueFindMove(&head, mode) != 0;
}

// Runs in steps kept in the order itself: target_cell -1 means no path has been asked for, and a
// valid cell is where the target stood when the path was requested.
void SafeAttack(const Battlefield& f, Army& army) {
    Army* target = f.Find(army.order.target_army);
    if (!target || target->IsOutOfPlay() || !CanSeeArmy(army, *target)) {
        GuardHere(army);
        return;
    }
    if (army.order.target_cell < 0) {
        army.order.target_cell = target->location;
        // Raised before the request, so that from the next tick ExecuteOrder runs ThinkingStep
        // instead of this handler. A refused request must lower it again, or the army would wait
        // for a path that is not coming; it then gets a normal attack instead.
        army.flags |= kArmyThinking;
        if (!RequestPath(f, army, target->location, target->id, kPathModeAttack)) {
            army.flags &= ~kArmyThinking;
            OrderAttack(*f.game, army, *target);
        }
        return;
    }
    // The target has left the cell the path leads to. Within 3 cells of that cell a normal attack
    // finishes the chase; farther away the cell is cleared, and the next tick requests a new path
    // to the target's present cell. The reach test below still runs in both cases.
    if (target->location != army.order.target_cell) {
        if (f.map->Distance(army.location, army.order.target_cell) <= 3)
            OrderAttack(*f.game, army, *target);
        else
            army.order.target_cell = -1;
    }
    const int32_t distance = Distance(f, army, *target);
    if (distance > Reach(army)) return;
    if (IsMissileArmy(army))
        RangedAttackStart(army, *target, false, false);
    else
        MeleeAttackStart(army, *target, false);
}

}  // namespace

// ---------------------------------------------------------------- the field and the terms

Battlefield::Battlefield(const Army& army)
    : game(army.GetGame()), world(army.GetWorld()), map(army.GetMap()), types(army.Types()) {}

// Sprite ids are shared with other kinds of sprites, so the type must be checked before the cast.
// Negative ids, the usual mark for no target, give null, which lets callers pass order fields
// unchecked.
Army* Battlefield::Find(int32_t id) const {
    if (id < 0 || !map) return nullptr;
    Sprite* s = map->sprites.GetSprite(id);
    return s && s->type == kSpriteArmy ? static_cast<Army*>(s) : nullptr;
}

// Starting at -1 yields the first army, and a negative result ends the walk.
int32_t Battlefield::NextArmy(int32_t after) const { return map ? map->sprites.NextIdOfType(after, kSpriteArmy) : -1; }

bool IsMissileArmy(const Army& army) { return army.IsLeadUnitMissile(); }

int32_t Reach(const Army& army) { return IsMissileArmy(army) ? army.GetLeadMissileRange() : 1; }

// The base is the missile range, or 2 for a melee army, and only the neutral player's armies add
// to it. A neutral melee army sees 2 + 4 = 6 cells by default, and a neutral missile army with
// range 8 and a bonus of 6 sees 14.
int32_t DetectionRadius(const Army& army) {
    int32_t r = IsMissileArmy(army) ? army.GetLeadMissileRange() : 2;
    if (army.owner != kNeutralPlayerNumber) return r;
    switch (LeadCode(army)) {
    case kCodeWiz: case kCodeFit: case kCodeLdw: case kCodeLdf: case kCodeFt2: case kCodeCr5:
    case kCodeLd1: case kCodeLd2: case kCodeLd3: case kCodeWmf: case kCodeWmw: case kCodeWz2:
        return r + 6;
    case kCodeThf: case kCodeLdt: case kCodeTf1: case kCodeWmt:
        return r + 8;
    default:
        return r + 4;
    }
}

bool IsComputerArmy(const Army& army) {
    Game* game = army.GetGame();
    return game && game->IsAiPlayer(army.owner);
}

// Looks at the unit in slot 0 and not at the current lead unit, so the answer does not follow
// changes of the lead.
bool IsDeathLeader(const Army& army) {
    const Unit* u = army.UnitAt(0);
    return u && u->IsLeader() && u->GetFaith(army.Types()) == kFaithDeath;
}

// Gate state belongs to the walls as a whole, so it is the same for every gate army. Without a
// game, or when the combat is not a CombatState, the answer is false and a gate counts as an
// ordinary target.
bool IsOpenGate(const Army& army) {
    Game* game = army.GetGame();
    const CombatState* c = game ? dynamic_cast<const CombatState*>(game->combat()) : nullptr;
    return c && army.IsGate() && c->walls.IsCityGateNotClosed();
}

// Accepts null and answers false, so the result of Find can be passed directly. An open gate is no
// target because there is nothing left to break through.
bool IsValidEnemyTarget(const Army& army, const Army* target) {
    return target && !target->IsOutOfPlay() && target->owner != army.owner && IsVisibleToPlayer(*target, army.owner) &&
           !(target->IsGate() && IsOpenGate(*target));
}

// Without a map the answer is 8, which callers already handle as having no direction.
int32_t DirectionTo(const Battlefield& field, const Army& from, int32_t cell) {
    return field.map ? field.map->DirectionTo(from.location, cell) : 8;
}

void OrderReset(Army& army) {
    Order& o = army.order;
    o.code = kOrderGuard;
    o.target_army = -1;
    o.target_cell = army.location;
    o.second_target = -1;
    // Only these two marks are cleared; the other bits of the field survive the reset.
    o.marks &= static_cast<uint8_t>(~(kMarkStruck | kMarkDamaged));
    o.flags = 0;
}

// Lighter than OrderReset: the target ids, marks and flags stay. An enemy left in second_target is
// therefore the first one Guard considers on the next tick.
void GuardHere(Army& army) {
    army.order.code = kOrderGuard;
    army.order.target_cell = army.location;
    army.StartAction(kArmyActionStand);
}

// ---------------------------------------------------------------- attack starts

void AttackWith(Army& army, int32_t action, bool call_guards) {
    army.StartAction(action);
    if (call_guards) CallGuardsToAttack(army);
}

// Spends the tick on the first thing that is not yet right: direction, then distance, then, for
// computer players, position and manner of shooting. Called again each tick, it reaches the shot
// once all of them hold.
void RangedAttackStart(Army& army, Army& target, bool call_guards, bool death_leader_switch) {
    const Battlefield f(army);
    const int32_t d = DirectionTo(f, army, target.location);
    if (d == 8) {
        army.StandStill();
        return;
    }
    if (army.facing != d) {
        army.TurnToward(d);
        return;
    }
    const int32_t distance = Distance(f, army, target);
    // An adjacent enemy is fought hand to hand even by a missile army.
    if (distance <= 1) {
        AttackWith(army, kArmyActionMeleeAttack, call_guards);
        return;
    }
    if (IsComputerArmy(army)) {
        // Adjacent targets were handled above, so this means a distance of 2 or 3. Only the order
        // code changes now; MeleeAttack takes over on the next tick and closes in.
        if (death_leader_switch && IsDeathLeader(army) && distance < 4) {
            army.order.code = kOrderMeleeAttack;
            return;
        }
        // The shot goes ahead only on true; on false the tick ends here.
        if (!SeekFiringPosition(army, target)) return;
        if (PreferAimedAttack(army, target)) return;
    }
    AttackWith(army, kArmyActionRangedAttack, call_guards);
}

void MeleeAttackStart(Army& army, Army& target, bool call_guards) {
    const Battlefield f(army);
    const int32_t d = DirectionTo(f, army, target.location);
    if (d == 8) {
        army.StandStill();
        return;
    }
    if (FaceForBlow(army, target, d)) AttackWith(army, kArmyActionMeleeAttack, call_guards);
}

// Returns 1 when a blow, a shot or a turn toward the shot used the tick, and 0 when no attack was
// started.
int AttackInReach(Army& army) {
    const Battlefield f(army);
    Army* target = NearestEnemyInRadius(army, army.location, DetectionRadius(army));
    if (!target || IsOpenGate(*target) || !IsVisibleToPlayer(*target, army.owner)) return 0;
    // Recorded before the reach test, so second_target may name an enemy that is too far away to
    // strike.
    army.order.second_target = target->id;
    const int32_t distance = Distance(f, army, *target);
    if (distance > Reach(army)) return 0;
    const int32_t d = DirectionTo(f, army, target->location);
    if (d == 8) return 0;
    if (IsMissileArmy(army)) {
        if (distance <= 1) {
            AttackWith(army, kArmyActionMeleeAttack, false);
            return 1;
        }
        if (army.facing != d) {
            army.TurnToward(d);
            return 1;
        }
        if (IsComputerArmy(army) && (!SeekFiringPosition(army, *target) || PreferAimedAttack(army, *target))) return 0;
        AttackWith(army, kArmyActionRangedAttack, false);
        return 1;
    }
    if (!FaceForBlow(army, *target, d)) return 0;
    AttackWith(army, kArmyActionMeleeAttack, false);
    return 1;
}

// ---------------------------------------------------------------- each tick

void ExecuteOrder(Army& army) {
    if (army.IsOutOfPlay()) return;
    const Battlefield f(army);
    if (!f.ok()) return;
    // The thinking flag outranks the order code: until it is cleared, no order handler below runs,
    // whichever order the army holds.
    if (army.flags & kArmyThinking) {
        ThinkingStep(f, army);
        return;
    }
    switch (army.order.code) {
    case kOrderGuard: Guard(f, army); break;
    case kOrderGuardLocation: GuardLocation(f, army); break;
    case kOrderNormalAttack: NormalAttack(f, army); break;
    case kOrderAimedAttack: AimedAttack(f, army); break;
    case kOrderMeleeAttack: MeleeAttack(f, army); break;
    case kOrderBerserk: Berserk(f, army); break;
    case kOrderSubdueAttack: SubdueAttack(f, army); break;
    case kOrderDefend: Defend(f, army); break;
    case kOrderSafeAttack: SafeAttack(f, army); break;
    default:
        // Codes without a case here are offered to the move and special handlers; if those do not
        // take the code either, the army stands still.
        if (!ExecuteMoveAndSpecialOrder(army)) army.StandStill();
        break;
    }
}

void StrikeTarget(Army& army) {
    // Both the action and the order decide: a subdue order resolves as melee even if the action is
    // a ranged attack.
    if (army.action == kArmyActionRangedAttack && army.order.code != kOrderSubdueAttack)
        StrikeRanged(army);
    else
        StrikeMelee(army);
    // The striker may have gone with a hook: it is looked up again.
    const Battlefield f(army);
    const int32_t id = army.id;
    if (f.Find(id) == &army) army.recovery_countdown = army.GetAttackRecoveryTicks();
}

void FaceOrderTarget(Army& army) {
    const Battlefield f(army);
    // The engaged enemy comes first, as it may differ from the ordered target; target_army serves
    // only when the former cannot be found.
    Army* target = f.Find(army.order.second_target);
    if (!target) target = f.Find(army.order.target_army);
    if (target) TurnTo(f, army, *target);
}

}  // namespace qorse
