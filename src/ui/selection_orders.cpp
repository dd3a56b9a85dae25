/*
 * Turns a target or a place into orders for the armies in a selection's slots and counts how many
 * were taken. Most functions look up the target, gather the player's armies afresh through
 * OwnArmies and hand each to an Order function through EachOwn. The special attacks share
 * AttackUnlessGate, while the group orders first split the armies into roles. The two teleports
 * instead walk the slots themselves and stop at the first army in range. Nothing is remembered
 * here between calls; the Selection holds the slots.
 */
#include "ui/selection_orders.h"

#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "armies/army_messages.h"
#include "armies/unit_rules.h"
#include "combat/order_replication.h"
#include "cities/faith_building.h"
#include "combat/orders.h"
#include "ui/selection.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse::selection {

namespace {

constexpr int32_t kChampionThief = 2;
constexpr int32_t kAcknowledgeAttack = 25;

// The lookups of the game's world, which an App without one answers with nothing.
Army* FindArmyIn(App& app, int32_t id, int32_t flags) {
    World* world = WorldOf(app.game);
    return world ? world->FindArmy(id, flags) : nullptr;
}
const Map* MapIn(App& app) {
    World* world = WorldOf(app.game);
    return world ? &world->map() : nullptr;
}

// The slots' army sprites of the selection's player, each once, in slot order.
std::vector<Army*> OwnArmies(App& app, const Selection& s) {
    std::vector<Army*> out;
    for (int i = 0; i < kSelectionListSize; ++i) {
        const int32_t id = s.SlotId(i);
        Army* a = id < 0 ? nullptr : FindArmyIn(app, id, kFindSpriteArmy);
        if (!a || a->owner != s.player) continue;
        // Several slots can resolve to the same army, so armies are compared by address: slots
        // leading to A, B, A give A, B. Without this A would get its order twice and be counted
        // twice.
        bool seen = false;
        for (Army* o : out) seen = seen || o == a;
        if (!seen) out.push_back(a);
    }
    return out;
}

// The target of an attack: an army of another player than the selection's.
Army* EnemyTarget(App& app, const Selection& s, int32_t target) {
    // Null stands for both an army that is not found and one of the player's own, so callers need
    // a single test.
    Army* t = AnyArmy(app, target);
    return t && t->owner != s.player ? t : nullptr;
}

void AcknowledgeAttack(App& app, const Selection& s) {
    if (Army* primary = GetPrimaryArmy(app, s)) PlayAcknowledgeSound(app, *primary, kAcknowledgeAttack);
}

// Calls give once for each own army and returns how many calls answered true. A refusal does not
// stop the walk.
template <typename Give>
int EachOwn(App& app, const Selection& s, Give give) {
    int n = 0;
    for (Army* a : OwnArmies(app, s)) n += give(*a) ? 1 : 0;
    return n;
}

// The special attacks: every own army, unless the target is a gate; some are acknowledged
// by the primary army.
template <typename Give>
int AttackUnlessGate(App& app, Selection& s, int32_t target, Give give, bool acknowledged = false) {
    Army* t = EnemyTarget(app, s, target);
    if (!t || t->IsGate()) return 0;
    const int n = EachOwn(app, s, [&](Army& a) { return give(app.game, a, *t); });
    // The sound follows the orders but does not depend on n: the primary army answers even when no
    // order was taken.
    if (acknowledged) AcknowledgeAttack(app, s);
    return n;
}

// The count is tested first, so an army without units never has its first unit read.
bool FirstUnitHas(const Army& a, uint32_t flag) {
    return a.unit_count > 0 && (a.units[0].flags & flag) != 0;
}

}  // namespace

int AttackTarget(App& app, Selection& s, int32_t target) {
    Army* t = AnyArmy(app, target);
    if (!t) return 0;
    // Selecting is not an order, so the answer is 0 even though the selection may change. An own
    // army with kArmyDeath set is not selected.
    if (t->owner == s.player) {
        if (!(t->flags & kArmyDeath)) app.Rules().SelectArmy(app, s, target, kSelectFromAttackMode);
        return 0;
    }
    // Leaves before the acknowledgement, so no sound is played when there is nobody to send or the
    // target is an open gate.
    if (OwnArmies(app, s).empty() || IsOpenGate(*t)) return 0;
    // An own gate in the selection is passed over and not counted.
    const int n = EachOwn(app, s, [&](Army& a) { return !a.IsGate() && OrderAttack(app.game, a, *t); });
    AcknowledgeAttack(app, s);
    return n;
}

int MeleeAttackTarget(App& app, Selection& s, int32_t target) {
    return AttackUnlessGate(app, s, target, OrderMeleeAttack);
}

int SubdueTarget(App& app, Selection& s, int32_t target) { return AttackUnlessGate(app, s, target, OrderSubdue); }

int AimedAttackTarget(App& app, Selection& s, int32_t target) {
    return AttackUnlessGate(app, s, target, OrderAimedAttack, true);
}

int BerserkTarget(App& app, Selection& s, int32_t target) {
    return AttackUnlessGate(app, s, target, OrderBerserk, true);
}

// The choice is made for each army by its own flag, so one click can send some armies berserk and
// give the others a plain attack.
int AllOutAttackTarget(App& app, Selection& s, int32_t target) {
    return AttackUnlessGate(app, s, target, [](Game& g, Army& a, Army& t) {
        return (a.flags & kArmyShowDetect) ? OrderBerserk(g, a, t) : OrderAttack(g, a, t);
    });
}

// BestThiefArmy picks one army for the subdue order and the rest distract. Without a thief nobody
// is ordered. A thief and three others that all accept give 4; against a gate only the thief is
// sent, so the answer is at most 1.
int GroupSubdueTarget(App& app, Selection& s, int32_t target) {
    Army* t = EnemyTarget(app, s, target);
    const int32_t thief_id = BestThiefArmy(app, s);
    Army* thief = AnyArmy(app, thief_id);
    if (!t || !thief) return 0;
    int n = OrderSubdue(app.game, *thief, *t) ? 1 : 0;
    if (t->IsGate()) return n;
    // The others keep the victim busy while the thief works.
    for (Army* a : OwnArmies(app, s))
        if (a != thief) n += SendDistractArmyOrder(app.game, a->id, t->id, t->location) ? 1 : 0;
    return n;
}

int GroupMissileTarget(App& app, Selection& s, int32_t target) {
    Army* t = EnemyTarget(app, s, target);
    if (!t || t->IsGate()) return 0;
    std::vector<Army*> shooters, others;
    for (Army* a : OwnArmies(app, s)) (a->IsLeadUnitMissile() ? shooters : others).push_back(a);
    // Without a shooter there is nobody to aim or to shield, so the others get no order either.
    // This also keeps the modulo below from dividing by zero.
    if (shooters.empty()) return 0;
    int n = 0;
    for (Army* a : shooters) n += OrderAimedAttack(app.game, *a, *t) ? 1 : 0;
    // The rest shield the archers, one archer each in turn.
    size_t next = 0;
    // With two shooters and three others the shields go to shooters 0, 1 and 0. The turn moves on
    // even when an order is refused.
    for (Army* a : others) {
        n += OrderDefend(app.game, *a, *shooters[next]) ? 1 : 0;
        next = (next + 1) % shooters.size();
    }
    return n;
}

int CastBreathAt(App& app, Selection& s, int32_t target) {
    Army* t = AnyArmy(app, target);
    if (!t) return 0;
    // The flag of the first unit is tested before the order, so armies that lack the ability are
    // neither ordered nor counted.
    return EachOwn(app, s, [&](Army& a) { return FirstUnitHas(a, kUnitMayCastBreath) && OrderCastBreath(app.game, a, *t); });
}

int SpitWebAt(App& app, Selection& s, int32_t target) {
    Army* t = AnyArmy(app, target);
    if (!t) return 0;
    return EachOwn(app, s, [&](Army& a) { return FirstUnitHas(a, kUnitMaySpitWeb) && OrderSpitWeb(app.game, a, *t); });
}

// The friend need not be in the selection: when it is not, no army parries and all of them are
// told to defend it.
int DefendArmy(App& app, Selection& s, int32_t friend_id) {
    Army* f = AnyArmy(app, friend_id);
    if (!f) return 0;
    return EachOwn(app, s, [&](Army& a) { return &a == f ? OrderParry(app.game, a) : OrderDefend(app.game, a, *f); });
}

int GuardLocation(App& app, Selection& s, int32_t location) {
    return EachOwn(app, s, [&](Army& a) { return OrderMoveToGuardLocation(app.game, a, location); });
}

int MoveToCell(App& app, Selection& s, int32_t location) {
    return EachOwn(app, s, [&](Army& a) { return OrderMoveToCell(app.game, a, location); });
}

// The slots are searched with kFindWriteScope and not through OwnArmies, whose lookup asks for
// army sprites. A distance of exactly 10 still counts as in range.
int TeleportTo(App& app, Selection& s, int32_t location, bool act) {
    constexpr float kReach = 10.0f;
    const Map* map = MapIn(app);
    if (!map || !map->ValidLocation(location)) return 0;
    for (int i = 0; i < kSelectionListSize; ++i) {
        const int32_t id = s.SlotId(i);
        const Army* a = id < 0 ? nullptr : FindArmyIn(app, id, kFindWriteScope | kFindLookOnly);
        if (!a || a->owner != s.player || map->EuclideanDistance(a->location, location) > kReach) continue;
        // The slot's id is sent, not the id of the army it resolved to. Both values of act pass
        // the same checks, so the pointer agrees with the click.
        if (act) SendSpecialBuildingAction(app.game, id, location);
        return 1;
    }
    return 0;
}

int TeleportArtifactsTo(App& app, Selection& s, int32_t clicked_army, bool act) {
    constexpr float kReach = 3.0f;
    const Map* map = MapIn(app);
    const Army* target = clicked_army < 0 ? nullptr : FindArmyIn(app, clicked_army, kFindSpriteArmy | kFindLookOnly);
    if (!map || !target || target->owner != s.player) return 0;
    for (int i = 0; i < kSelectionListSize; ++i) {
        const int32_t id = s.SlotId(i);
        // The clicked army is excluded by id here and by address below, because another slot's id
        // may resolve to the same army.
        const Army* a = id < 0 || id == clicked_army ? nullptr : FindArmyIn(app, id, kFindWriteScope | kFindLookOnly);
        if (!a || a == target || a->owner != s.player ||
            map->EuclideanDistance(a->location, target->location) > kReach)
            continue;
        if (act) SendTeleportArtifacts(app.game, id, clicked_army);
        return 1;
    }
    return 0;
}

int32_t BestThiefArmy(App& app, const Selection& s) {
    int32_t best = -1, best_level = 0;
    Interpreter* in = app.interpreter.get();
    for (Army* a : OwnArmies(app, s)) {
        // Only the first unit counts; an empty army is skipped before that unit is read.
        if (a->unit_count == 0 || a->units[0].GetChampionType(a->Types()) != kChampionThief) continue;
        // Without an interpreter to work out the level, the unit's cached level is used.
        const int32_t level = in ? GetUnitLevel(*in, *a, a->id, 0) : a->units[0].cached_level;
        // The strict comparison keeps the earlier army on a tie: levels 3, 5, 5 choose the second
        // army, and a level of 0 never beats the starting value.
        if (level > best_level) best = a->id, best_level = level;
    }
    return best;
}

}  // namespace qorse::selection
