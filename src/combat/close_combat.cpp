// Closing in, striking and the hit hooks. The hooks run on every computer with the same
// arguments, so every computer takes the same blow; the game's `Random` is the only chance
// (the evasion roll and the built-in subdue). A hook may remove armies, so after each one the
// armies are looked up again by id.

#include "combat/close_combat.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/app.h"
#include "armies/army_kinds.h"
#include "combat/combat_state.h"
#include "combat/order_replication.h"
#include "game/game.h"
#include "script/operand_pop.h"
#include "world/geography.h"
#include "world/map.h"

namespace qorse {

namespace {

// The kRule values index the application's RuleProcTable. An empty slot means that rule has no
// script procedure, and the callers below differ in what they then do.
constexpr int kRuleCombatHit = 4;
constexpr int kRuleMissileHit = 5;
constexpr int kRuleSubdue = 6;
constexpr int kRuleGeneric = 11;
// Third argument of the generic hook. The base plus a facing combination of 0 to 3 gives 4 to 7,
// so the acknowledgement value 8 can't collide with a question.
constexpr int32_t kGenericReactionBase = 4;
constexpr int32_t kGenericReactionAcknowledged = 8;
constexpr int32_t kCodeCr5 = 22;
constexpr int32_t kFaithChaos = 3;
constexpr int32_t kChampionWizard = 0;
constexpr int kMaxRetinue = 30;
constexpr int32_t kUnitTypeDexterity = 3;
constexpr int32_t kUnitTypeRangedAttack = 1;
constexpr int32_t kUnitTypeDefense = 2;
constexpr int32_t kMaxHitPoints = 47;  // UNITTYPE_MAX_HIT_POINTS

}  // namespace

// Runs a rule hook with integer arguments and reads its one result as an integer: a
// non-number raises error 14 and counts as 0, a missing result error 6. An empty slot runs
// nothing: `ran` is false then. The stack is put back to its depth before the arguments.
int32_t AskHook(App& app, ScriptObject hook, std::initializer_list<int32_t> arguments, bool* ran) {
    *ran = false;
    // Without an interpreter the result is the same as for an empty slot: 0, with `ran` left
    // false. Callers must read `ran` to tell this from a hook that answered 0.
    Interpreter* in = app.interpreter.get();
    if (!in || hook.is_null()) return 0;
    *ran = true;
    // The depth is taken before the arguments go on, so everything above it afterwards belongs to
    // this call.
    const int base = in->Count();
    for (int32_t a : arguments) in->Push(MakeInt(a));
    // The second argument is the net change in stack depth: one result comes and the arguments go.
    // Two arguments give 1 - 2 = -1.
    in->ExecuteChecked(hook, 1 - static_cast<int>(arguments.size()));
    int32_t value = 0;
    // At or below the starting depth the hook left no result, and popping now would take a value
    // that belongs to the caller.
    if (in->Count() <= base) {
        in->RaiseCode(kErrStackUnderflow);
    } else {
        const ScriptObject r = in->Pop();
        if (!CoerceNumber(r, &value, nullptr, nullptr)) {
            in->RaiseCode(kErrInvalidType);
            value = 0;
        }
    }
    // A hook that left more than its one result would otherwise raise the caller's stack a little
    // with each blow.
    if (in->Count() > base) in->Drop(in->Count() - base);
    return value;
}

// The generic hook is run even without a procedure: the interpreter then reports the
// missing result as it would for any empty slot.
int32_t AskGeneric(App& app, std::initializer_list<int32_t> arguments) {
    // `ran` is also false when there is no interpreter, so the interpreter is tested again before
    // the error is raised on it.
    bool ran = false;
    const int32_t v = AskHook(app, app.RuleProcTable[kRuleGeneric], arguments, &ran);
    if (!ran && app.interpreter) app.interpreter->RaiseCode(kErrStackUnderflow);
    return v;
}

namespace {

// The current unit speaks for the whole army in the value, champion and reaction checks below. It
// can be null, which the helpers turn into 0 or -1.
const Unit* Lead(const Army& a) { return a.UnitAt(a.CurrentUnit()); }

int32_t LeadValue(const Army& a, int32_t data_id) {
    const Unit* u = Lead(a);
    return u ? EffectiveValueOr(*u, a.Types(), data_id, 0) : 0;
}

// Callers read a negative answer as "not led by a champion", and an army without a lead unit falls
// in the same group.
int32_t ChampionType(const Army& a) {
    const Unit* u = Lead(a);
    return u ? u->GetChampionType(a.Types()) : -1;
}

// Sight is tested from `army` towards `other`, so the order of the arguments matters.
bool InPlayEnemy(const Army& army, const Army& other) {
    return !other.IsOutOfPlay() && other.owner != army.owner && CanSeeArmy(army, other);
}

// The C++ remainder keeps the sign of the dividend: -1 % 8 is -1, and adding 8 before the second
// remainder makes it 7.
int32_t Wrap8(int32_t d) { return ((d % 8) + 8) % 8; }

// How many steps of 45 degrees between two facings (0..4).
int32_t TurnSteps(int32_t a, int32_t b) {
    // Going round the short way: facings 7 and 1 differ by 6, which is more than 4, so the answer
    // is 8 - 6 = 2.
    const int32_t d = Wrap8(a - b);
    return d > 4 ? 8 - d : d;
}

// The record is how the script operators and the search for a killer learn who is striking whom.
// Outside a city or field battle state there is nowhere to keep it and the call does nothing.
void SetHit(Game& game, int32_t attacker, int32_t victim, int32_t missile, bool aimed) {
    if (CloseCombatState* s = CloseCombatOf(game)) s->hit = {attacker, victim, missile, aimed};
}

void ClearHit(Game& game) { SetHit(game, -1, -1, -1, false); }

// Every computer requests a computer army's path, and this computer its own player's.
bool ControlledHere(Game& game, const Army& army) {
    return game.IsSimulatedHere(army.owner) || game.IsAiPlayer(army.owner);
}

// Callers set their waiting flags on the army whether or not a request goes out here, so army
// state doesn't depend on which computer controls it. An `enemy` of -1 asks for a path to the cell
// alone.
void QueuePath(Game& game, Army& army, int32_t cell, int32_t enemy, uint32_t mode) {
    if (!ControlledHere(game, army)) return;
    PathRequestHead head;
    head.army = army.id;
    head.target_army = enemy;
    head.start = army.location;
    head.target = cell;
    game.QueueFindMove(&head, mode);
}

// `Army::TakeHit`: GET_HIT, or DIE when the first unit has no hit points left.
void TakeHit(Army& army) {
    // The count is tested first because units[0] means nothing in an empty army, which therefore
    // dies.
    const bool alive = army.unit_count > 0 && army.units[0].hit_points > 0;
    army.StartAction(alive ? kArmyActionGetHit : kArmyActionDie);
}

// The outcome of a decided hit: the victim takes it, or defends.
void ResolveHit(Army& striker, Army& victim, bool hit) {
    // The damage mark goes on the striker's order, not on the victim: it records that this order
    // has drawn blood.
    if (hit) {
        TakeHit(victim);
        striker.order.marks |= kMarkDamaged;
    } else {
        victim.StartAction(6);  // DEFEND
    }
}

}  // namespace

CloseCombatState* CloseCombatOf(Game& game) {
    // A dynamic_cast of a null pointer or of another kind of combat gives null, so callers must
    // expect null here.
    auto* combat = dynamic_cast<CombatState*>(game.combat());
    return combat ? &combat->close_combat : nullptr;
}

// ---------------------------------------------------------------- searches

Army* NearestEnemyInRadius(Army& army, int32_t centre, int32_t radius) {
    const Battlefield f(army);
    // The search is centred on `centre`, but the nearest enemy is judged by its distance from the
    // army itself, so the two may differ.
    if (!f.ok()) return nullptr;
    Army* best = nullptr;
    int32_t best_distance = 0;
    f.map->ForEachArmyNear(centre, radius, [&](Sprite& s) {
        Army& a = static_cast<Army&>(s);
        if (&a == &army || !InPlayEnemy(army, a)) return 1;
        const int32_t d = f.map->Distance(a.location, army.location);
        if (!best || d < best_distance) {
            best = &a;
            best_distance = d;
        }
        // Within one cell nothing nearer is worth looking for. The initial best_distance of 0
        // can't end the walk early, because this line is reached only after an enemy has been
        // stored.
        return best_distance <= 1 ? 0 : 1;
    });
    return best;
}

// The preferred id wins as soon as it is met, whatever the facing. Otherwise the enemy that needs
// the smallest turn is chosen, and a tie keeps the lower direction. Pass -1 for no preference.
Army* AdjacentEnemy(Army& army, int32_t preferred) {
    const Battlefield f(army);
    if (!f.ok()) return nullptr;
    Army* best = nullptr;
    // Larger than the greatest turn of 4, so the first enemy found is accepted.
    int32_t best_turn = 99;
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t cell = f.map->Neighbour(army.location, d);
        if (cell < 0 || cell == army.location) continue;
        Army* a = f.map->ArmyAt(cell);
        if (!a || !InPlayEnemy(army, *a)) continue;
        if (a->id == preferred) return a;
        const int32_t turn = TurnSteps(d, army.facing);
        if (turn < best_turn) {
            best = a;
            best_turn = turn;
        }
    }
    return best;
}

// Returns 1 as soon as there is an enemy to deal with, even if the army has merely turned or
// waited this time. Callers then do nothing else with the army, and the blow follows on a later
// call.
int AttackAdjacent(Army& army) {
    Army* enemy = AdjacentEnemy(army, army.order.target_army);
    if (!enemy || (enemy->IsGate() && IsOpenGate(*enemy))) return 0;
    const Battlefield f(army);
    if (FaceForBlow(army, *enemy, DirectionTo(f, army, enemy->location))) AttackWith(army, kArmyActionMeleeAttack, false);
    return 1;
}

// Counts around any cell, not just the army's own, so a step can be judged before it is taken. The
// army itself is left out, or it would count as its own friend when a neighbouring cell is
// examined.
NeighbourCounts CountNeighbours(Army& army, int32_t cell) {
    NeighbourCounts n;
    const Battlefield f(army);
    if (!f.ok()) return n;
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t next = f.map->Neighbour(cell, d);
        if (next < 0 || next == cell || f.map->StepIfPassable(cell, d, army.movement_classes) == cell) {
            ++n.blocked;
            // An impassable cell on the map still goes on to the army check, so an army standing
            // there counts as friend or enemy as well as blocked. Off the map there is nothing to
            // look up.
            if (next < 0 || next == cell) continue;
        }
        Army* a = f.map->ArmyAt(next);
        if (!a || a == &army || a->IsOutOfPlay() || !CanSeeArmy(army, *a)) continue;
        if (a->owner == army.owner)
            ++n.friends;
        else
            ++n.enemies;
    }
    return n;
}

// Returns 1 when the blow may start now. On 0 the army has been told to turn or stand, or there
// was no direction, and the caller must not attack yet.
int FaceForBlow(Army& army, Army& enemy, int32_t direction) {
    if (direction > 7) return 0;
    if (army.facing != direction) {
        army.TurnToward(direction);
        return 0;
    }
    // An enemy that stands still, or has finished its step, is where the map says it is and can be
    // struck.
    if (!(enemy.flags & kArmyMoving) || enemy.step_progress >= enemy.step_length) return 1;
    // A moving enemy is waited for unless its step is about to end or it heads roughly the same
    // way as the army. With the army facing 0, an enemy facing 4 at progress 3 of 10 makes it
    // stand; at progress 9 of 10, or facing 1, the blow goes ahead.
    if (TurnSteps(enemy.facing, army.facing) > 1 && enemy.step_progress + 1 < enemy.step_length) {
        army.StartAction(kArmyActionStand);
        return 0;
    }
    return 1;
}

bool IsReachable(const Battlefield& f, const Army& army, const Army& target) {
    const uint32_t c = army.movement_classes & kMoveClasses;
    // Flyers, and armies that can use both land and water, aren't held back by coasts, so the
    // geography is not consulted.
    if ((c & kMoveAir) || (c & (kMoveLand | kMoveWater)) == (kMoveLand | kMoveWater)) return true;
    Geography* geo = f.map->geography();
    if (!geo) return true;
    // The returned lock lives to the end of the function and so covers both queries below.
    auto lock = geo->Ready(*f.map);
    if (c == kMoveLand) return geo->SameContinent(army.location, target.location);
    if (c == kMoveWater) return geo->SameOcean(army.location, target.location);
    // Neither land, water nor air is left in the classes, so the army can reach nothing.
    return false;
}

// Value comes before distance: an army worth 300 at squared distance 50 beats one worth 200 at
// squared distance 2. Distance decides between equal values, and the squared form is enough
// because it is used just for comparing.
Army* FindReachableTarget(Army& army) {
    const Battlefield f(army);
    if (!f.ok()) return nullptr;
    Army* best = nullptr;
    int32_t best_value = 0, best_distance = 0;
    for (int32_t id = f.NextArmy(-1); id >= 0; id = f.NextArmy(id)) {
        Army* a = f.Find(id);
        if (!a || !InPlayEnemy(army, *a) || !IsReachable(f, army, *a)) continue;
        const int32_t value = a->SumBarterValues();
        const int32_t d = f.map->DistanceSquared(a->location, army.location);
        if (!best || value > best_value || (value == best_value && d < best_distance)) {
            best = a;
            best_value = value;
            best_distance = d;
        }
    }
    return best;
}

// Returns 1 when the army can already shoot from where it stands. Otherwise it asks for a path to
// a firing position, stands and returns 0, so the caller must wait rather than shoot.
int SeekFiringPosition(Army& army, Army& target) {
    const Battlefield f(army);
    if (!f.ok()) return 0;
    if (f.map->HasLineOfSight(army.location, army.altitude, target.location, target.altitude, 0.5f)) return 1;
    // Clearing the can't-go-around flag lets the new search start fresh, while the thinking flag
    // and the retry count mark the army as waiting for its path.
    army.flags = (army.flags & ~kArmyCantGoAround) | kArmyThinking;
    army.blocked_move_retries = kPathRetryTicks;
    QueuePath(*f.game, army, target.location, target.id, kPathModeFiringPosition);
    army.StandStill();
    return 0;
}

// Returns 1 if the order was changed. An army already on an aimed attack gives 0, so repeated
// calls don't make it stand still again and again.
int PreferAimedAttack(Army& army, Army& target) {
    if (!IsComputerArmy(army) || army.order.code == kOrderAimedAttack) return 0;
    // Equality is enough to switch: defense 5 against ranged attack 5 changes the order, defense 4
    // against 5 does not.
    if (LeadValue(target, kUnitTypeDefense) < LeadValue(army, kUnitTypeRangedAttack)) return 0;
    army.StandStill();
    army.order.code = kOrderAimedAttack;
    return 1;
}

// An army led by a champion calls nobody. Returns 1 if at least one guard took over this army's
// target.
int CallGuardsToAttack(Army& army) {
    if (!IsComputerArmy(army) || ChampionType(army) >= 0) return 0;
    const Battlefield f(army);
    if (!f.ok()) return 0;
    int called = 0;
    for (int32_t id = f.NextArmy(-1); id >= 0; id = f.NextArmy(id)) {
        Army* a = f.Find(id);
        // The guards must share the caller's combat slot, so guards of another group on the same
        // side keep their posts.
        if (!a || a == &army || a->owner != army.owner || a->IsOutOfPlay() || a->IsGate() ||
            a->combat_slot != army.combat_slot || a->order.code != kOrderGuard)
            continue;
        if (f.map->EuclideanDistance(a->location, army.location) > 4.0f) continue;
        a->order.code = kOrderNormalAttack;
        a->order.target_army = army.order.target_army;
        a->order.target_cell = army.order.target_cell;
        a->order.second_target = army.order.second_target;
        // Marks left from the guard order would otherwise read as blows already struck under the
        // new one.
        a->order.marks &= static_cast<uint8_t>(~(kMarkStruck | kMarkDamaged));
        a->order.flags = 0;
        called = 1;
    }
    return called;
}

// First tries to copy the order of the first suitable friend. If there is none but the side is
// attacking somewhere, the army attacks the nearest enemy. Returns 0 with the order untouched when
// neither applies.
int JoinFriendlyOrder(Army& army) {
    if (ChampionType(army) == kChampionWizard) return 0;
    const Battlefield f(army);
    if (!f.ok()) return 0;
    bool some_attack = false;
    for (int32_t id = f.NextArmy(-1); id >= 0; id = f.NextArmy(id)) {
        Army* a = f.Find(id);
        if (!a || a == &army || a->owner != army.owner) continue;
        // Noted before the filters below, so an attacking friend from another combat slot, whose
        // order isn't copied, still lets this army join the attack.
        some_attack = some_attack || a->order.code == kOrderNormalAttack;
        if (a->IsOutOfPlay() || a->IsGate() || a->combat_slot != army.combat_slot || a->order.code == kOrderSidestep ||
            a->order.code == kOrderGuard)
            continue;
        army.order.code = a->order.code;
        army.order.target_army = a->order.target_army;
        army.order.target_cell = a->order.target_cell;
        army.order.second_target = a->order.second_target;
        army.order.flags = 0;
        return 1;
    }
    if (!some_attack) return 0;
    Army* nearest = nullptr;
    int32_t best = 0;
    for (int32_t id = f.NextArmy(-1); id >= 0; id = f.NextArmy(id)) {
        Army* a = f.Find(id);
        // Sight is not asked for here, unlike in the other searches: a side already on the attack
        // sends the army towards an enemy it may not see yet.
        if (!a || a->owner == army.owner || a->IsOutOfPlay() || a->IsGate()) continue;
        const int32_t d = f.map->DistanceSquared(a->location, army.location);
        if (!nearest || d < best) {
            nearest = a;
            best = d;
        }
    }
    if (!nearest) return 0;
    army.order.code = kOrderNormalAttack;
    army.order.target_army = nearest->id;
    army.order.target_cell = -1;
    army.order.flags = 0;
    return 1;
}

// ---------------------------------------------------------------- the approach

int ApproachTarget(Army& army, Army* enemy, int32_t distance, int32_t direction, int32_t target_cell) {
    // Returns 1 when the army has acted, be it a blow, a turn, a step or a path request, and 0
    // when the caller must decide what to do. Blows on contact come first, then a step, then a
    // blow at whoever bars the way, and last a path search.
    const Battlefield f(army);
    if (!f.ok()) return 0;
    Map& map = *f.map;
    const NeighbourCounts here = CountNeighbours(army, army.location);
    const int32_t flags = army.order.flags;

    // A crowded target: aim at its least crowded neighbour instead.
    if (enemy && target_cell == enemy->location) {
        const NeighbourCounts around = CountNeighbours(army, target_cell);
        // The approaching army is not in these counts, so two others beside the target are enough
        // to make it crowded.
        if (around.friends + around.enemies > 1) {
            int32_t best = -1, best_count = 0, best_distance = 0;
            for (int32_t d = 0; d < 8; ++d) {
                // StepIfPassable gives back the starting cell when the step is barred, which is
                // what the next line tests.
                const int32_t n = map.StepIfPassable(target_cell, d, army.movement_classes);
                if (n == target_cell) continue;
                const NeighbourCounts c = CountNeighbours(army, n);
                const int32_t count = c.friends + c.enemies;
                const int32_t dist = map.Distance(n, army.location);
                if (best < 0 || count < best_count || (count == best_count && dist < best_distance)) {
                    best = n;
                    best_count = count;
                    best_distance = dist;
                }
            }
            if (best >= 0) {
                target_cell = best;
                // Direction and distance must follow the new cell, since the candidate steps and
                // their scores below are measured against it.
                direction = map.DirectionTo(army.location, target_cell);
                distance = map.Distance(army.location, target_cell);
            }
        }
    }

    if (here.enemies > 0) {
        if ((flags & kOrderFlagAttackOnContact) && AttackAdjacent(army)) return 1;
        if (flags & kOrderFlagAttackInRange) {
            if (AttackInReach(army)) return 1;
        } else if (IsComputerArmy(army)) {
            // Without the attack-in-range flag a computer's army still stops to batter a closed
            // gate beside it. The check is just whether one is there; the blow goes to whichever
            // enemy AttackAdjacent picks.
            Army* gate = AdjacentEnemy(army, -1);
            if (gate && gate->IsGate() && !IsOpenGate(*gate) && AttackAdjacent(army)) return 1;
        }
    }

    if (direction > 7) return 0;
    // Straight ahead, then one step to either side. Direction 0 gives 0, 7 and 1, which is why the
    // sums are wrapped.
    const int32_t candidates[3] = {direction, Wrap8(direction - 1), Wrap8(direction + 1)};
    int32_t winner = -1, best_score = 0;
    // Read now because the flag is cleared further down, before the path mode that depends on it
    // is chosen.
    const bool cant_go_around = (army.flags & kArmyCantGoAround) != 0;
    if (!cant_go_around) {
        for (int32_t d : candidates) {
            if (!army.CanStep(army.location, d)) continue;
            const int32_t cell = map.Neighbour(army.location, d);
            if (map.ArmyAt(cell)) continue;
            const NeighbourCounts c = CountNeighbours(army, cell);
            const int32_t dist = map.Distance(cell, target_cell);
            // One cell nearer is worth 256, while the crowd terms are small, so they just settle
            // steps of equal progress. From distance 5 to 4, with 2 armies around here and 1
            // around the new cell, the score is 256 + 2 - 1 = 257.
            int32_t score = (distance - dist) * 256 + here.enemies + here.friends - c.friends - c.enemies;
            if ((flags & kOrderFlagStayWithAllies) && here.friends > 0 && c.friends == 0) score = 0;
            // The shift takes away nearly all the value of an advance: 257 becomes 1, so any
            // unpenalised step that gains a cell wins over it.
            if ((flags & kOrderFlagStayAwayFromEnemies) && here.enemies < c.enemies) score >>= 8;
            if ((flags & kOrderFlagStayInTheOpen) && here.blocked < c.blocked) score >>= 8;
            if ((flags & kOrderFlagStayOutOfTheOpen) && here.blocked > 0 && c.blocked == 0) score >>= 8;
            // The first open candidate is accepted whatever its score, so an army with room to
            // move does move. Later ones must score strictly higher, which keeps it going straight
            // on a tie.
            if (winner < 0 || score > best_score) {
                winner = d;
                best_score = score;
            }
        }
    }
    if (winner >= 0) {
        army.blocked_move_retries = 0;
        // A turn uses up this call. The step follows on a later one, when the choice is made again
        // from the situation at that time.
        if (army.facing == winner)
            army.StepToNextCell(0);
        else
            army.TurnToward(winner);
        return 1;
    }

    // Hemmed in: strike an enemy ahead, left or right.
    bool any_open = false;
    // This time cells holding an army are looked at too. `any_open` means that the ground itself
    // lets the army pass, so what stops it there is an army and not the terrain.
    for (int32_t d : candidates) {
        const int32_t cell = map.StepIfPassable(army.location, d, army.movement_classes);
        if (cell == army.location) continue;
        any_open = true;
        Army* a = map.ArmyAt(cell);
        if (a && a->owner != army.owner) {
            if (FaceForBlow(army, *a, d)) AttackWith(army, kArmyActionMeleeAttack, false);
            return 1;
        }
    }

    army.StandStill();
    if (army.flags & kArmyConfused) {
        // The old value is tested, the count falls either way. From 3 the army gives up the call
        // twice, leaving 2 and then 1, and on the third call it goes on to attack or look for a
        // path.
        const int32_t before = army.blocked_move_retries--;
        if (before >= 2) return 0;
    }
    if (here.enemies > 0 && AttackAdjacent(army)) return 1;
    // Searching for a way round would take the army from the friends beside it, so it stays put.
    if ((flags & kOrderFlagStayWithAllies) && here.friends > 0) return 0;
    army.flags = (army.flags & ~kArmyCantGoAround) | kArmyThinking;
    army.blocked_move_retries = kPathRetryTicks;
    // The enemy is named just when the path leads to its own cell. After the switch to a less
    // crowded neighbour the request is for that cell alone.
    const int32_t named = enemy && target_cell == enemy->location ? enemy->id : -1;
    QueuePath(*f.game, army, target_cell, named, cant_go_around || any_open ? kPathModeBlocked : kPathModeAround);
    return 1;
}

// ---------------------------------------------------------------- blows

void StrikeMelee(Army& army) {
    const Battlefield f(army);
    if (!f.ok()) return;
    // The blow lands on whoever stands in the faced cell at this moment, which need not be the
    // army named in the order.
    Army* victim = f.map->ArmyAt(f.map->Neighbour(army.location, army.facing));
    if (!victim || victim == &army) return;
    Game& game = *f.game;
    const int32_t striker_id = army.id, victim_id = victim->id;
    // Must be set before the hook runs, since the script can ask for the facing of this attack
    // while deciding it. The returns above come before this line, so a recorded hit is cleared at
    // the end.
    SetHit(game, striker_id, victim_id, -1, false);
    switch (army.order.code) {
    case kOrderGuard: case kOrderNormalAttack: case kOrderSafeAttack: case kOrderDefend: case kOrderMoveTo:
    case kOrderFindMoveTo: case kOrderStayPut: case kOrderMoveToGuardLocation: case kOrderMoveToFormation:
    case kOrderGuardLocation: case kOrderWaypointsAttack: case kOrderDistract: case kOrderDistractArmy:
    case kOrderFlee: case kOrderBerserk: case kOrderMeleeAttack: {
        App* app = game.app();
        if (!app) break;
        bool ran = false;
        const int32_t answer = AskHook(*app, app->RuleProcTable[kRuleCombatHit], {striker_id, victim_id}, &ran);
        // With no hook there is no outcome at all: no damage, no defence and no marks.
        if (!ran) break;
        Army* striker = f.Find(striker_id);
        victim = f.Find(victim_id);
        // From here on the looked-up pointers must be used. The `army` reference may point at a
        // removed army, and `striker` is null in that case.
        if (!victim) break;
        if (striker)
            ResolveHit(*striker, *victim, answer != 0);
        else if (answer != 0)
            TakeHit(*victim);
        if (striker) striker->order.marks |= kMarkStruck;
        victim->order.marks |= kMarkAttacked;
        // Comes after the outcome, so a victim that the blow has killed doesn't react.
        if (!(victim->flags & kArmyDeath) && HasReactionAura(*victim) && striker) ReactToHit(*victim, *striker);
        break;
    }
    case kOrderSubdueAttack:
        // A subdued victim is laid down as a corpse and flagged as a prisoner at once, without
        // asking the hit hook.
        victim->pending_action = kArmyActionCorpse;
        victim->draw_flags |= kDrawDirty;
        victim->StartAction(kArmyActionCorpse);
        victim->flags |= kArmyPrisoner;
        break;
    default:
        army.StandStill();
        break;
    }
    ClearHit(game);
}

void StrikeRanged(Army& army) {
    // The target is the order's second_target, not target_army.
    const Battlefield f(army);
    Army* target = f.Find(army.order.second_target);
    if (!target) return;
    // The shot flies as a missile, which hits when it reaches the target's cell. A computer's
    // army may step aside from it first.
    const int32_t target_id = target->id;
    const int32_t self = army.id;
    if (IsComputerArmy(*target)) EvadeMissile(army, *target);
    target = f.Find(target_id);
    // Evading can change the victim's order, so both armies are confirmed by id again before the
    // shot is fired with these references.
    if (!target || f.Find(self) != &army) return;
    if (MagicPart* magic = f.game->magic()) magic->FireMissile(army, *target);
}

void OnMissileHit(Army& victim, const MissileHit& missile) {
    const Battlefield f(victim);
    if (!f.ok()) return;
    Game& game = *f.game;
    App* app = game.app();
    // The missile's hit aura plays once on the victim, hook or none.
    if (missile.aura_type >= 0) {
        victim.SetAura(missile.aura_type, missile.aura_channel, -1);
        victim.ShowAura(true);
    }
    if (!app || app->RuleProcTable[kRuleMissileHit].is_null()) return;
    const int32_t victim_id = victim.id;
    SetHit(game, missile.source_army, victim_id, missile.id, missile.aimed);
    bool hit = false;
    // Prisoners, retreated armies and armies aboard ship can't be hurt by a missile: the hook
    // isn't asked and `hit` stays false.
    if (!(victim.flags & (kArmyPrisoner | kArmyRetreated | kArmyAboardShip))) {
        bool ran = false;
        hit = AskHook(*app, app->RuleProcTable[kRuleMissileHit], {missile.source_army, victim_id}, &ran) != 0;
    }
    // The source army may be gone by the time its missile lands, even before the hook runs. The
    // victim still takes the hit, and just the marks and the reaction are skipped.
    Army* v = f.Find(victim_id);
    Army* attacker = f.Find(missile.source_army);
    if (v) {
        if (hit) {
            TakeHit(*v);
            if (attacker) attacker->order.marks |= kMarkDamaged;
        } else {
            v->StartAction(6);  // DEFEND
        }
        if (attacker) attacker->order.marks |= kMarkStruck;
        v->order.marks |= kMarkAttacked;
        if (!(v->flags & kArmyDeath) && HasReactionAura(*v) && attacker) ReactToHit(*v, *attacker);
    }
    ClearHit(game);
}

// Changes the victim's order to a sidestep when it may and can evade. The caller has already made
// sure that the victim is a computer's army.
void EvadeMissile(Army& shooter, Army& victim) {
    const Battlefield f(victim);
    if (!f.ok()) return;
    // Marked before the roll, so the shot counts as struck whether or not the victim steps aside.
    shooter.order.marks |= kMarkStruck;
    // Rolls up to 50 go on. The roll comes before the conditions below, so it is drawn even for a
    // victim that then may not evade.
    if (f.game->Random(0, 100) > 50) return;
    victim.order.marks |= kMarkAttacked;
    const int32_t champion = ChampionType(victim);
    const int32_t code = victim.order.code;
    bool may = false;
    // Without a champion an army evades when idle or on guard, and otherwise carries on with its
    // order.
    if (champion < 0) {
        may = code == kOrderNone || code == kOrderGuard;
    } else if (code != kOrderFlee) {
        if (code == kOrderNone || code == kOrderGuard || champion == kChampionWizard) {
            may = true;
        } else {
            // Alone here means that no neighbouring army belongs to anyone but the shooter's
            // owner. Enemies from the shooter's side don't count against it.
            bool alone = true;
            for (int32_t d = 0; d < 8 && alone; ++d) {
                Army* a = f.map->ArmyAt(f.map->Neighbour(victim.location, d));
                if (a && a != &victim && a->owner != shooter.owner) alone = false;
            }
            const Unit* lead = Lead(victim);
            // Low means under a fifth of the maximum: 9 of 50 is 18 percent and low, 10 of 50 is
            // 20 and not. The product is taken in 64 bits so that it can't overflow.
            const int32_t max_hp = lead ? EffectiveValueOr(*lead, victim.Types(), kMaxHitPoints, 0) : 0;
            // A maximum of 0 counts as low: there is nothing to divide by.
            const bool low = !lead || max_hp <= 0 || int64_t{lead->hit_points} * 100 / max_hp < 20;
            may = (code == kOrderNormalAttack && IsMissileArmy(victim) && alone) || low;
        }
    }
    if (!may) return;
    const int32_t n = f.map->DirectionTo(victim.location, shooter.location);
    if (n > 7) return;
    int32_t side;
    // The mark makes the army alternate. With the shooter in direction 0 it tries 2 one time and 6
    // the next, instead of drifting off to one side. It flips even if the chosen side then proves
    // blocked.
    if (victim.order.marks & kMarkSidestepSide) {
        side = Wrap8(n + 2);
        victim.order.marks &= static_cast<uint8_t>(~kMarkSidestepSide);
    } else {
        side = Wrap8(n - 2);
        victim.order.marks |= kMarkSidestepSide;
    }
    auto can_stand = [&](int32_t d) {
        const int32_t cell = f.map->Neighbour(victim.location, d);
        return cell >= 0 && cell != victim.location && (f.map->MovementClasses(cell) & victim.movement_classes) &&
               !f.map->HasActiveArmyAt(cell) && !f.map->IsOccupied(cell);
    };
    // If the preferred side is taken, the first free direction by number serves, except the one
    // straight towards the shooter.
    if (!can_stand(side)) {
        side = -1;
        for (int32_t d = 0; d < 8; ++d)
            if (d != n && can_stand(d)) {
                side = d;
                break;
            }
        if (side < 0) return;
    }
    const int32_t cell = f.map->Neighbour(victim.location, side);
    if (cell == victim.location) return;
    // Set last, so every earlier return leaves the victim's code and target cell as they were.
    victim.order.code = kOrderSidestep;
    victim.order.target_cell = cell;
}

int TrySubdue(Army& subduer, Army& victim) {
    const Battlefield f(subduer);
    if (!f.ok()) return 0;
    App* app = f.game->app();
    // A script procedure replaces the built-in roll entirely, so no random number is drawn here in
    // that case.
    if (app && !app->RuleProcTable[kRuleSubdue].is_null()) {
        bool ran = false;
        return AskHook(*app, app->RuleProcTable[kRuleSubdue], {subduer.id, victim.id}, &ran) != 0 ? 1 : 0;
    }
    // The built-in roll: six of twenty entries fail, one succeeds, and the thirteen between
    // weigh the thief's levels and the two leads' dexterity. A score of 2 or more succeeds.
    constexpr int kEntries[20] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3};
    const int entry = kEntries[f.game->Random(0, 19)];
    if (entry == 0) return 0;
    if (entry == 3) return 1;
    int32_t score = entry;
    // Levels weigh on entry 1 alone. Entry 2 skips them and goes straight to the dexterity
    // comparison.
    if (entry == 1) {
        // The best single thief is set against the levels of all the victim's units added
        // together, so a large army is hard to subdue.
        int32_t thief_level = 0, victim_levels = 0;
        for (int32_t i = 0; i < subduer.unit_count; ++i)
            if (subduer.units[static_cast<size_t>(i)].GetChampionType(subduer.Types()) == 2)
                thief_level = std::max(thief_level, subduer.units[static_cast<size_t>(i)].cached_level);
        for (int32_t i = 0; i < victim.unit_count; ++i)
            victim_levels += std::max(victim.units[static_cast<size_t>(i)].cached_level, 0);
        const int32_t d = thief_level - victim_levels;
        // A shortfall counts double: thief level 3 against a total of 5 gives -4, while 5 against
        // 3 gives just +2.
        score += d < 0 ? 2 * d : d;
    }
    // The subduer needs a clear lead. With entry 2 and dexterity 7 against 3 the score is 2 + 7 -
    // 3 - 4 = 2 and succeeds; with dexterity 6 it is 1 and fails.
    score += LeadValue(subduer, kUnitTypeDexterity) - LeadValue(victim, kUnitTypeDexterity) - 4;
    score = std::clamp(score, 0, 3);
    return score >= 2 ? 1 : 0;
}

// Judged by the lead unit's type alone, so the same unit elsewhere in the army gives no reaction.
bool HasReactionAura(const Army& army) {
    const Unit* u = Lead(army);
    const UnitType* t = u ? u->GetType(army.Types()) : nullptr;
    return t && t->code == kCodeCr5 && t->faith == kFaithChaos;
}

void ReactToHit(Army& victim, Army& attacker) {
    const Battlefield f(victim);
    // A reaction needs the attacker in a neighbouring cell, so a missile from farther away doesn't
    // cause one.
    if (!f.ok() || (attacker.flags & kArmyDeath) || !f.map->IsAdjacent(victim.location, attacker.location)) return;
    App* app = f.game->app();
    CloseCombatState* state = CloseCombatOf(*f.game);
    if (!app || !state) return;
    // Facings 1 to 5 form one half of the circle, and 0, 6 and 7 the other.
    const bool v = victim.facing >= 1 && victim.facing <= 5;
    const bool a = attacker.facing >= 1 && attacker.facing <= 5;
    // Victim alone in the first half gives 0, attacker alone 1, neither 2, both 3. A victim facing
    // 2 and an attacker facing 6 give 0, so the hook is sent 4.
    const int32_t combination = v && a ? 3 : v ? 0 : a ? 1 : 2;
    const int32_t victim_id = victim.id, attacker_id = attacker.id;
    const int32_t type = AskGeneric(*app, {victim_id, 0, kGenericReactionBase + combination});
    ArmiesPart* armies = f.game->armies();
    // The hook's answer is an aura type chosen by a script, so a value outside the known types
    // means no reaction.
    if (!armies || type < 0 || type >= armies->AuraTypeCount()) return;
    // The hook may have removed either army.
    Army* reacting = f.Find(victim_id);
    Army* striker = f.Find(attacker_id);
    if (!reacting) return;
    // A reaction already playing is not started again.
    const std::array<int32_t, 4>& remembered = state->reaction_types;
    if (reacting->aura.IsShowing() &&
        std::find(remembered.begin(), remembered.end(), reacting->aura.type) != remembered.end())
        return;
    // Kept per combination, so that the check above recognises a reaction started under a
    // different pair of facings too.
    state->reaction_types[static_cast<size_t>(combination)] = type;
    reacting->SetAura(type, 0, -1);
    reacting->ShowAura(true);
    // The aura is turned towards the striker. Two armies in one cell have no direction between
    // them, and a striker that was removed leaves the facing alone.
    if (striker && striker->location != reacting->location)
        reacting->aura.SetFacing(f.map->DirectionTo(reacting->location, striker->location));
    // Tells the script that the reaction really started. The attacker's id is passed even if that
    // army is gone by now.
    AskGeneric(*app, {victim_id, attacker_id, kGenericReactionAcknowledged});
}

void RetinueBerserkOnKiller(Army& army) {
    const Battlefield f(army);
    if (!f.ok()) return;
    std::vector<Army*> retinue;
    // The walk starts after the army's own id, so the retinue is the run of same-owner armies that
    // follow it in the map's list.
    for (int32_t id = f.NextArmy(army.id); id >= 0 && static_cast<int>(retinue.size()) < kMaxRetinue;
         id = f.NextArmy(id)) {
        Army* a = f.Find(id);
        if (!a || a->owner != army.owner || (a->flags & (kArmyDeath | kArmyRetreated | kArmyPrisoner))) continue;
        if (a->IsGate()) continue;
        // The next army with a champion starts a retinue of its own, so the gathering ends there.
        if (a->FirstChampionRecord()) break;
        retinue.push_back(a);
    }
    Army* killer = nullptr;
    if (CloseCombatState* s = CloseCombatOf(*f.game)) {
        Army* current = f.Find(s->hit.attacker);
        // The current attacker is believed only if its order names this army and carries marks,
        // meaning that a fight has taken place under that order.
        if (current && current->order.second_target == army.id && current->order.marks != 0) killer = current;
    }
    // Runs when the recorded hit gave no killer, and takes the first army in play whose order
    // names this one and carries marks.
    for (int32_t id = f.NextArmy(-1); !killer && id >= 0; id = f.NextArmy(id)) {
        Army* a = f.Find(id);
        if (a && !a->IsOutOfPlay() && !a->IsGate() && a->order.second_target == army.id && a->order.marks != 0)
            killer = a;
    }
    if (!killer) return;
    for (Army* a : retinue) {
        a->order.code = kOrderBerserk;
        a->order.target_army = killer->id;
        // No cell is named, so the order rests on the killer's id alone.
        a->order.target_cell = -1;
        a->order.marks &= static_cast<uint8_t>(~(kMarkStruck | kMarkDamaged));
        a->order.flags = 0;
    }
}

void CheckPursuit(Army& army) {
    const Battlefield f(army);
    Army* pursued = f.Find(army.destination_army);
    if (!pursued) return;
    if (pursued->IsOutOfPlay() || (pursued->IsGate() && IsOpenGate(*pursued)) || !CanSeeArmy(army, *pursued)) {
        army.Stop();
        return;
    }
    // The target still stands where the path leads, so there is nothing to correct.
    if (pursued->location == army.destination) return;
    const int32_t c = f.map->Distance(pursued->location, army.destination);
    const int32_t s = static_cast<int32_t>(army.PathSteps().size());
    // The farther away the target, the more drift is tolerated. With a path of 10 steps a target 5
    // cells off the destination is still followed, and at 6 the army stops. With 1 step left, half
    // rounds down to 0 and any drift stops it.
    if (s / 2 < c) army.Stop();
}

// ---------------------------------------------------------------- operators

namespace {

// -> n
void op_attackfacingvalue(Interpreter& in) {
    Game* game = GameOf(in);
    CloseCombatState* s = game ? CloseCombatOf(*game) : nullptr;
    // Stays 0, the same as a blow from straight ahead, when there is no battle, no map or no
    // usable pair of armies.
    int32_t value = 0;
    if (s && game->GetMap()) {
        Map& map = *game->GetMap();
        Sprite* va = map.sprites.GetSprite(s->hit.victim);
        Sprite* aa = map.sprites.GetSprite(s->hit.attacker);
        // The ids may name sprites of another kind, so the type is checked before the cast to
        // Army.
        if (va && aa && va->type == kSpriteArmy && aa->type == kSpriteArmy) {
            const Army& victim = static_cast<const Army&>(*va);
            const int32_t d = map.DirectionTo(victim.location, aa->location);
            if (d <= 7) {
                // Gives 0 for an attacker in front and 4 for one behind. With the victim facing 6
                // and the attacker in direction 1, Wrap8(-5) is 3, and 3 is the answer.
                value = Wrap8(d - victim.facing);
                if (value > 4) value = 8 - value;
            }
        }
    }
    in.Push(MakeInt(value));
}

// -> bool
void op_missilewasaimed(Interpreter& in) {
    Game* game = GameOf(in);
    CloseCombatState* s = game ? CloseCombatOf(*game) : nullptr;
    // True is pushed as -1. The attacker test makes the answer false once the hit has been
    // cleared, or when no army is known as the source.
    in.Push(MakeInt(s && s->hit.missile_aimed && s->hit.attacker >= 0 ? -1 : 0));
}

constexpr OperatorEntry kCloseCombatOperators[] = {
    {"attackfacingvalue", op_attackfacingvalue},
    {"missilewasaimed?", op_missilewasaimed},
};

}  // namespace

// The span points into a table of static storage, so it stays valid for as long as the program
// runs.
std::span<const OperatorEntry> CloseCombatOperators() { return kCloseCombatOperators; }

}  // namespace qorse
