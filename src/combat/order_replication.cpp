// The order setters, the once-a-tick collection of pending orders into BATCH_ORDERS, the
// orders posted at once as ORDERS, and `ApplyOrder`, which every computer runs for every
// order that arrives. The setters only store; nothing here but `ApplyOrder` changes an
// army's order record.

#include "combat/order_replication.h"

#include <algorithm>
#include <limits>
#include <string>

#include "app/app.h"
#include "app/order_mode.h"
#include "armies/army_data.h"
#include "armies/army_kinds.h"
#include "combat/city_walls.h"
#include "combat/close_combat.h"
#include "combat/order_messages.h"
#include "game/game.h"
#include "platform/debug_output.h"
#include "script/operand_pop.h"
#include "world/map.h"

namespace qorse {

namespace {

// The same bit that SpendAbility in order_handlers.cpp sets for a breath or a web, so one flag
// marks all three actions; clearing it for one clears it for the others.
constexpr uint32_t kArmyRallyCastBreathSpitWeb = kArmySpecialAction;  // ARMY_FLAG_BIT_RALLY_CAST_BREATH_SPIT_WEB_FLAG
// Index into the app's UserProcTable of the script hook that ApplyOrder runs on a rally.
constexpr int kUserProcRally = 19;
// Seven pairs of two 32-bit integers after a 4-byte head take 4 + 7 * 8 = 60 bytes, the whole
// payload. The handlers keep a constant of the same name and value, and the two must change
// together.
constexpr int kWaypointCapacity = 7;

// Sprites of other types share these ids, so the type is checked before the cast. Null for a
// missing map, a negative id or a sprite that is no army.
Army* MapArmy(Game& game, int32_t id) {
    Map* map = game.GetMap();
    Sprite* s = map && id >= 0 ? map->sprites.GetSprite(id) : nullptr;
    return s && s->type == kSpriteArmy ? static_cast<Army*>(s) : nullptr;
}

// Map armies first; a garrison is found under its container's id.
Army* AnyArmy(Game& game, int32_t id) {
    if (Army* a = MapArmy(game, id)) return a;
    return id >= 0 ? game.FindArmy(id, kFindWriteScope | kFindLookOnly) : nullptr;
}

bool IsDead(const Army& a) { return (a.flags & kArmyDeath) != 0; }

// An order for an army held by a city, building or place brings it out first, under a new
// id, which the request and a cast's data then name in place of the holder's.
Army* BringOutGarrison(Game& game, OrderRequest* req) {
    Army* held = req->army >= 0 ? game.FindArmy(req->army, kFindWriteScope | kFindLookOnly) : nullptr;
    if (!held || !(held->flags & kArmyContainerBits)) return nullptr;
    // Kept before LeaveContainer gives the army its new id; the cast data is compared with this
    // old one.
    const int32_t old_id = req->army;
    if (!held->LeaveContainer()) return nullptr;
    if (req->code == kOrderSpellCast) {
        // The cast data's target army (3) and casting army (9).
        for (size_t field : {size_t{3}, size_t{9}}) {
            RecordReader r(std::span<const uint8_t>(req->payload.data() + 4 * field, 4));
            int32_t v = -1;
            r.ReadI32(&v);
            // Only a field that named the holder is rewritten. A garrison that casts on itself has
            // both fields changed; one that casts on another army keeps its target and changes
            // only the caster.
            if (v != old_id) continue;
            RecordWriter w;
            w.WriteI32(held->id);
            std::copy(w.bytes().begin(), w.bytes().end(), req->payload.begin() + static_cast<std::ptrdiff_t>(4 * field));
        }
    }
    req->army = held->id;
    return MapArmy(game, req->army);
}

// True for -32768..32767, the range of both values in a batch entry.
bool FitsInt16(int32_t v) {
    return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

// Stores the pending order. An id or cell beyond the 16 bits of a batch entry goes at once
// as ORDERS instead, which carries 32 bits.
int StorePending(Game& game, Army& army, int32_t code, int32_t target, uint8_t sub = 0) {
    // Returns 1 when the order is stored or posted, which does not mean that it has been applied:
    // that waits for ApplyOrder. A cell such as 40000 would wrap to a negative number in 16 bits,
    // hence the detour.
    if (!FitsInt16(army.id) || !FitsInt16(target)) {
        OrderRequest r;
        r.army = army.id;
        r.code = code;
        r.sub = sub;
        // The class tells what the single target value means: an army id for class 0, a cell for
        // class 1. For the others both fields go out as -1.
        const int cls = GetOrderClass(code);
        r.target_army = cls == 0 ? target : -1;
        r.target_cell = cls == 1 ? target : -1;
        return SendOrders(game, r) ? 1 : 0;
    }
    // An army has one pending slot, so a later order overwrites one that has not been collected
    // yet.
    SetPendingOrder(army, PendingOrder{static_cast<uint8_t>(code), sub, static_cast<int16_t>(target)});
    return 1;
}

// A computer army that this computer shows in battle and that already has the attack.
bool RepeatsComputerAttack(Game& game, const Army& army, const Army& enemy, int32_t code) {
    // Compares with the order in force, not with a pending one. A change of code against the same
    // enemy, say from a normal to an aimed attack, is no repeat and goes through.
    return game.IsAiPlayer(army.owner) && game.ViewMode == kCombatScreen && army.order.code == code &&
           army.order.target_army == enemy.id;
}

// Sets all 16 bits of hidden_from and restarts the tick count, so calling it on an army that is
// already stealthy begins its stealth anew. The stealth order in ApplyOrder undoes it by clearing
// the flag and the mask.
void StartStealth(Army& army) {
    army.flags |= kArmyMovingStealthily;
    army.hidden_from = 0xffff;
    army.stealth_ticks = 0;
    // Detection around a stealthy army comes with the thieves.
}

// A waypoint list rebuilt from a payload: the count (at most seven) from byte 1, the pairs
// from byte 4, the current index 0.
void RebuildWaypoints(std::array<uint8_t, kOrderPayloadSize>& out, const std::array<uint8_t, kOrderPayloadSize>& in) {
    std::array<uint8_t, kOrderPayloadSize> w{};
    // The count comes from a message and may be as high as 255. Cut to seven, the copy ends at
    // byte 60 at the latest; a count of 9 copies bytes 4 to 59. Slots past the count stay zero.
    const uint8_t count = std::min<uint8_t>(in[1], kWaypointCapacity);
    w[0] = 0;
    w[1] = count;
    std::copy(in.begin() + 4, in.begin() + 4 + 8 * count, w.begin() + 4);
    out = w;
}

// Reads the first pair without moving the index, so NextWaypoint still hands out this same pair
// first. Gives -1 for an empty list or a point off the map.
int32_t FirstWaypointCell(const Map& map, const std::array<uint8_t, kOrderPayloadSize>& w) {
    if (w[1] == 0) return -1;
    RecordReader r(std::span<const uint8_t>(w.data() + 4, 8));
    int32_t x = -1, y = -1;
    r.ReadI32(&x);
    r.ReadI32(&y);
    return x >= 0 && y >= 0 && x < map.Width() && y < map.Height() ? map.LocationIndex(x, y) : -1;
}

void WaypointPayload(std::array<uint8_t, kOrderPayloadSize>& out, std::span<const int32_t> pairs, int32_t count) {
    out.fill(0);
    // The count is held to the pairs really present as well as to seven, and a negative one
    // becomes 0. With 7 integers and a count of 5, 7 / 2 = 3 pairs are written and the odd integer
    // is dropped.
    const int32_t n = std::clamp<int32_t>(count, 0, std::min<int32_t>(kWaypointCapacity, static_cast<int32_t>(pairs.size() / 2)));
    out[1] = static_cast<uint8_t>(n);
    RecordWriter w;
    for (int32_t i = 0; i < 2 * n; ++i) w.WriteI32(pairs[static_cast<size_t>(i)]);
    std::copy(w.bytes().begin(), w.bytes().end(), out.begin() + 4);
}

// `Game::FindUnwebbedTarget`.
Army* FindUnwebbedTarget(Game& game, const Army& army, const Army& target) {
    // Looks for a replacement among the armies of the target's owner that the army's own player
    // can see and that no web has been marked for. Null when none is left, and the caller then
    // keeps the first target.
    Map* map = game.GetMap();
    if (!map) return nullptr;
    Army* best = nullptr;
    int32_t best_value = 0, best_distance = 0;
    for (int32_t id = map->sprites.NextIdOfType(-1, kSpriteArmy); id >= 0;
         id = map->sprites.NextIdOfType(id, kSpriteArmy)) {
        Army* a = MapArmy(game, id);
        if (!a || a->owner != target.owner || a->IsOutOfPlay() || !IsVisibleToPlayer(*a, army.owner) ||
            (a->order.marks & kMarkSpellTarget))
            continue;
        const int32_t value = a->SumBarterValues();
        const int32_t d = map->DistanceSquared(a->location, army.location);
        // The highest barter value wins and distance only breaks ties: 300 at squared distance 9
        // beats 300 at 25, but 450 at 100 beats both. On a full tie the army visited first stays.
        if (!best || value > best_value || (value == best_value && d < best_distance)) {
            best = a;
            best_value = value;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace

// Class 0 aims at an army, class 1 at a cell, class 2 at nothing. A code in one of these travels
// in batches, with a single 16-bit target and no payload; -1 sends it as ORDERS. A code that needs
// a payload or two separate targets must therefore stay out of the three lists.
int GetOrderClass(int32_t code) {
    switch (code) {
    case kOrderNormalAttack: case kOrderSafeAttack: case kOrderSubdueAttack: case kOrderDefend:
    case kOrderAimedAttack: case kOrderBerserk: case kOrderCastBreath: case kOrderSpitWeb: case kOrderMeleeAttack:
        return 0;
    case kOrderMoveTo: case kOrderFindMoveTo: case kOrderMoveToGuardLocation: case kOrderFlee:
        return 1;
    case kOrderParry: case kOrderSurrender: case kOrderStealth:
        return 2;
    default:
        return -1;
    }
}

// Byte 0 is the code, where 0 means that nothing is pending, byte 1 the sub, and bytes 2 and 3 the
// target, low byte first. The cast back to 16 bits restores the sign: 0xff, 0xff is 65535 and
// becomes -1.
PendingOrder GetPendingOrder(const Army& army) {
    const auto& p = army.pending_order;
    return {p[0], p[1], static_cast<int16_t>(p[2] | (p[3] << 8))};
}

// The counterpart of GetPendingOrder; both must agree on the byte order. A target of 300 is stored
// as 0x2c, 0x01.
void SetPendingOrder(Army& army, const PendingOrder& pending) {
    army.pending_order = {pending.code, pending.sub, static_cast<uint8_t>(pending.target & 0xff),
                          static_cast<uint8_t>((pending.target >> 8) & 0xff)};
}

// ---------------------------------------------------------------- the setters

int OrderMoveTo(Game& game, int32_t army_id, int32_t cell) {
    Army* a = AnyArmy(game, army_id);
    Map* map = game.GetMap();
    if (!a || !map) return 0;
    // The search uses the army's movement classes. When it finds nothing the cell asked for is
    // sent all the same, and the MoveTo handler makes the army guard once it is within 2 of a cell
    // it cannot stand on.
    const int32_t free = map->FindEmptyLocation(cell, a->movement_classes);
    return StorePending(game, *a, kOrderMoveTo, free >= 0 ? free : cell);
}

int OrderFindMoveTo(Game& game, int32_t army_id, int32_t cell) {
    Army* a = AnyArmy(game, army_id);
    Map* map = game.GetMap();
    if (!a || !map) return 0;
    int32_t free = map->FindEmptyLocation(cell, a->movement_classes);
    if (free < 0) free = cell;
    uint32_t at = 0, there = 0;
    map->GetLocationFlags(a->location, &at);
    map->GetLocationFlags(free, &there);
    // A wall walk at either end of the move calls for the path request that the FindMoveTo handler
    // queues; otherwise the plain step-by-step approach is ordered.
    const int32_t code = ((at | there) & kLocWallWalk) ? kOrderFindMoveTo : kOrderMoveTo;
    return StorePending(game, *a, code, free);
}

// Takes the cell as given, without the search for an empty one that OrderMoveTo makes.
int OrderMoveToCell(Game& game, Army& army, int32_t cell) { return StorePending(game, army, kOrderMoveTo, cell); }

int OrderMoveToGuardLocation(Game& game, Army& army, int32_t cell) {
    return StorePending(game, army, kOrderMoveToGuardLocation, cell);
}

int OrderDefend(Game& game, Army& army, Army& friend_army) {
    if (IsDead(army) || IsDead(friend_army) || army.owner != friend_army.owner) return 0;
    return StorePending(game, army, kOrderDefend, friend_army.id);
}

// A melee attack counts here, though ApplyOrder does not protect it: there only a breath, a flight
// and a sidestep hold out against a new order.
bool KeepsCurrentOrder(Game& game, const Army& army) {
    const int32_t code = army.order.code;
    return game.IsAiPlayer(army.owner) && game.ViewMode == kCombatScreen &&
           (code == kOrderFlee || code == kOrderMeleeAttack || code == kOrderSidestep);
}

int OrderAttack(Game& game, Army& army, Army& enemy) {
    if (IsDead(army) || IsDead(enemy) || army.owner == enemy.owner) return 0;
    // A repeat returns 0, just like a refusal, so a caller cannot tell the two apart. Without this
    // check the same attack would be sent again, and applying it would clear the army's
    // destination.
    if (RepeatsComputerAttack(game, army, enemy, kOrderNormalAttack)) return 0;
    return StorePending(game, army, kOrderNormalAttack, enemy.id);
}

int OrderAimedAttack(Game& game, Army& army, Army& enemy) {
    if (IsDead(army) || IsDead(enemy) || army.owner == enemy.owner) return 0;
    if (RepeatsComputerAttack(game, army, enemy, kOrderAimedAttack)) return 0;
    return StorePending(game, army, kOrderAimedAttack, enemy.id);
}

namespace {
// The shared checks for attacks that are stored even when the army already has the same order:
// both armies alive and of different owners.
int OrderAgainstEnemy(Game& game, Army& army, Army& enemy, int32_t code) {
    if (IsDead(army) || IsDead(enemy) || army.owner == enemy.owner) return 0;
    return StorePending(game, army, code, enemy.id);
}
}  // namespace

int OrderMeleeAttack(Game& game, Army& army, Army& enemy) {
    return OrderAgainstEnemy(game, army, enemy, kOrderMeleeAttack);
}
int OrderBerserk(Game& game, Army& army, Army& enemy) { return OrderAgainstEnemy(game, army, enemy, kOrderBerserk); }
int OrderCastBreath(Game& game, Army& army, Army& enemy) {
    return OrderAgainstEnemy(game, army, enemy, kOrderCastBreath);
}
int OrderSpitWeb(Game& game, Army& army, Army& enemy) { return OrderAgainstEnemy(game, army, enemy, kOrderSpitWeb); }

int OrderSubdue(Game& game, Army& army, Army& enemy) {
    if (IsDead(army) || IsDead(enemy) || army.owner == enemy.owner || CountThieves(army) == 0) return 0;
    // Besides a thief in the army, subduing needs a champion as the enemy's current unit; a
    // negative champion type refuses the order.
    const Unit* lead = enemy.UnitAt(enemy.CurrentUnit());
    if (!lead || lead->GetChampionType(enemy.Types()) < 0) return 0;
    return StorePending(game, army, kOrderSubdueAttack, enemy.id);
}

int OrderSafeAttack(Game& game, int32_t army_id, int32_t enemy_id) {
    Army* a = AnyArmy(game, army_id);
    Army* e = AnyArmy(game, enemy_id);
    if (!a || !e) return 0;
    return StorePending(game, *a, kOrderSafeAttack, enemy_id);
}

int OrderFlee(Game& game, int32_t army_id) {
    Army* a = AnyArmy(game, army_id);
    if (!a || a->IsOutOfPlay()) return 0;
    // The retreat cell is chosen here and travels with the order, so the receiving computers start
    // from the same cell. Should it be blocked later, the Flee handler looks for another.
    const int32_t cell = NearestRetreatCell(game, *a);
    if (cell < 0) return 0;
    return StorePending(game, *a, kOrderFlee, cell);
}

int OrderParry(Game& game, Army& army) { return StorePending(game, army, kOrderParry, -1); }

int OrderSurrender(Game& game, int32_t army_id) {
    Army* a = AnyArmy(game, army_id);
    return a ? StorePending(game, *a, kOrderSurrender, -1) : 0;
}

int OrderStealth(Game& game, int32_t army_id) {
    Army* a = AnyArmy(game, army_id);
    // Whether the army may move stealthily comes with the thieves: a thief can.
    if (!a || CountThieves(*a) == 0) return 0;
    // The order is a toggle: applied to an army that already moves stealthily, it ends the
    // stealth.
    return StorePending(game, *a, kOrderStealth, -1);
}

// ---------------------------------------------------------------- posted at once

int SendOrders(Game& game, const OrderRequest& request) {
    App* app = game.app();
    if (!app) return 0;
    GameMessage msg = Encode(request);
    return app->PostGameMessage(msg) != 0 ? 1 : 0;
}

int SendSpellCastOrder(Game& game, std::span<const uint8_t> context) {
    // The cast data's integers: its location 1, its target army 3, its casting army 9.
    if (context.size() < static_cast<size_t>(kOrderPayloadSize)) return 0;
    RecordReader r(context);
    OrderRequest req;
    req.code = kOrderSpellCast;
    // The fields lie at bytes 36, 12 and 4. The size check above guarantees 60 bytes, so these
    // reads and the copy of the payload stay inside the context.
    r.Sub(4 * 9, 4).ReadI32(&req.army);
    r.Sub(4 * 3, 4).ReadI32(&req.target_army);
    r.Sub(4 * 1, 4).ReadI32(&req.target_cell);
    std::copy_n(context.begin(), kOrderPayloadSize, req.payload.begin());
    return SendOrders(game, req);
}

int SendMagicAttackOrder(Game& game, int32_t army_id, int32_t enemy_id, std::span<const uint8_t> context) {
    OrderRequest req;
    req.army = army_id;
    req.code = kOrderMagicAttack;
    req.target_army = enemy_id;
    req.target_cell = -1;
    // A shorter context fills only the front of the payload, a longer one is cut at its size. The
    // target is not final: the MagicAttack handler may choose another enemy and then rewrites the
    // target fields of the cast data.
    std::copy_n(context.begin(), std::min<size_t>(context.size(), kOrderPayloadSize), req.payload.begin());
    return SendOrders(game, req);
}

int SendRallyOrder(Game& game, int32_t army_id) {
    if (!AnyArmy(game, army_id)) return 0;
    OrderRequest req;
    req.army = army_id;
    req.code = kOrderRally;
    req.target_army = 0;
    req.target_cell = 0;
    return SendOrders(game, req);
}

int SendDistractOrder(Game& game, int32_t army_id, int32_t cell) {
    Army* a = AnyArmy(game, army_id);
    Map* map = game.GetMap();
    if (!a || !map) return 0;
    const int32_t open = a->FindOpenCellAround(cell);
    if (open < 0) return 0;
    OrderRequest req;
    req.army = army_id;
    req.code = kOrderDistract;
    req.target_army = 0;
    req.target_cell = open;
    // The army's present cell becomes the only waypoint, so the Distract handler sends it back to
    // where it started once an enemy engages it at the target cell. On a map 40 wide, cell 83
    // gives x = 83 % 40 = 3 and y = 83 / 40 = 2.
    const int32_t own[2] = {a->location % map->Width(), a->location / map->Width()};
    WaypointPayload(req.payload, own, 1);
    return SendOrders(game, req);
}

int SendDistractArmyOrder(Game& game, int32_t army_id, int32_t enemy_id, int32_t cell) {
    Army* a = AnyArmy(game, army_id);
    Army* e = AnyArmy(game, enemy_id);
    if (!a || !e) return 0;
    const int32_t open = e->FindOpenCellAround(cell);
    if (open < 0) return 0;
    OrderRequest req;
    req.army = army_id;
    req.code = kOrderDistractArmy;
    req.target_army = enemy_id;
    req.target_cell = open;
    return SendOrders(game, req);
}

int SendDistractArmyToXY(Game& game, int32_t army_id, int32_t enemy_id, int32_t x, int32_t y) {
    Map* map = game.GetMap();
    // Checked as x and y, because a single index hides an overrun: on a map 40 wide, (41, 2) would
    // become cell 121, which is (1, 3).
    if (!map || x < 0 || y < 0 || x >= map->Width() || y >= map->Height()) return 0;
    return SendDistractArmyOrder(game, army_id, enemy_id, map->LocationIndex(x, y));
}

int SendWaypointsAttackOrder(Game& game, int32_t army_id, int32_t enemy_id, std::span<const int32_t> pairs,
                             int32_t count) {
    if (!AnyArmy(game, army_id) || !AnyArmy(game, enemy_id)) return 0;
    OrderRequest req;
    req.army = army_id;
    req.code = kOrderWaypointsAttack;
    req.target_army = enemy_id;
    // Left open here; ApplyOrder fills it with the cell of the first waypoint.
    req.target_cell = -1;
    WaypointPayload(req.payload, pairs, count);
    return SendOrders(game, req);
}

int IssueOrder(Game& game, int32_t army_id, int32_t code, int32_t target_army, int32_t target_cell, int32_t sub) {
    if (code == kOrderFlee) {
        Army* a = AnyArmy(game, army_id);
        if (!a || a->IsOutOfPlay()) return 0;
        // A flight ignores the caller's target cell and takes the nearest retreat cell; without
        // one no order is given.
        target_cell = NearestRetreatCell(game, *a);
        if (target_cell < 0) return 0;
    }
    const int cls = GetOrderClass(code);
    // Codes outside the classes are posted at once with both targets, and the army is looked up
    // only when the order is applied.
    if (cls < 0) {
        OrderRequest req;
        req.army = army_id;
        req.code = code;
        req.target_army = target_army;
        req.target_cell = target_cell;
        req.sub = static_cast<uint8_t>(sub);
        return SendOrders(game, req);
    }
    Army* a = AnyArmy(game, army_id);
    if (!a) return 0;
    // Only the target that belongs to the class is kept; the caller's other one is dropped.
    const int32_t target = cls == 0 ? target_army : cls == 1 ? target_cell : -1;
    return StorePending(game, *a, code, target, static_cast<uint8_t>(sub));
}

// ---------------------------------------------------------------- the tick's batches

int SendBatchOrders(Game& game, const BatchOrders& batch) {
    App* app = game.app();
    if (!app) return 0;
    GameMessage msg = Encode(batch);
    return app->PostGameMessage(msg) != 0 ? 1 : 0;
}

void SendPendingOrders(Game& game) {
    WorldPart* world = game.world();
    if (!world) return;
    bool again = true;
    // Each pass gathers the orders that share the code and sub of the first one it meets, and
    // leaves the rest pending for the next pass. Armies 1 and 3 moving and army 2 attacking give a
    // batch for 1 and 3, then one for 2.
    while (again) {
        again = false;
        BatchOrders batch;
        for (int32_t id = world->NextArmyId(-1); id >= 0; id = world->NextArmyId(id)) {
            Army* a = AnyArmy(game, id);
            if (!a || a->pending_order[0] == 0) continue;
            const PendingOrder p = GetPendingOrder(*a);
            if (batch.count > 0 && (p.code != batch.code || p.sub != batch.sub)) {
                again = true;  // another run
                continue;
            }
            batch.code = p.code;
            batch.sub = p.sub;
            batch.entries[static_cast<size_t>(batch.count)] = {static_cast<int16_t>(a->id), p.target};
            ++batch.count;
            // Clearing the code takes the order out of the following passes; without it the loop
            // would never end.
            a->pending_order[0] = 0;
            if (batch.count == kBatchEntries) {
                // A full batch of 30 always asks for another pass, since more may wait. If exactly
                // 30 were pending, that pass finds none and sends nothing.
                again = true;
                break;
            }
        }
        if (batch.count > 0) SendBatchOrders(game, batch);
    }
}

int ApplyBatchOrders(Game& game, const BatchOrders& batch) {
    // A code that is never batched drops the whole batch before any army is touched.
    if (GetOrderClass(batch.code) < 0) return 0;
    // The message handler already refuses a bad count; the clamp bounds the loop for a direct
    // caller too.
    const int16_t n = std::clamp<int16_t>(batch.count, 0, kBatchEntries);
    for (int16_t i = 0; i < n; ++i) {
        const BatchOrders::Entry& e = batch.entries[static_cast<size_t>(i)];
        OrderRequest req;
        req.army = e.army;
        req.code = batch.code;
        req.sub = batch.sub;
        req.target_army = e.target;
        req.target_cell = e.target;
        // One order that cannot be applied does not hold up the rest, and the batch still counts
        // as applied.
        if (!ApplyOrder(game, req))
            platform::DebugOutput("BATCH_ORDERS - order " + std::to_string(req.code) + " for army " +
                                  std::to_string(req.army) + " dropped\r\n");
    }
    return 1;
}

// ---------------------------------------------------------------- applying

int ApplyOrder(Game& game, OrderRequest req) {
    // The request is taken by value because it is rewritten on the way: a garrison brought out
    // gets a new id, and a web may get another target.
    Army* army = MapArmy(game, req.army);
    if (!army) army = BringOutGarrison(game, &req);
    if (!army) return 0;
    if (army->IsInCombat()) {
        if (game.IsAiPlayer(army->owner) && game.ViewMode == kCombatScreen) {
            if (req.code == kOrderFlee && CountThieves(*army) > 0) StartStealth(*army);
            const int32_t now = army->order.code;
            // For a computer army in battle a breath gives way to no other order, and a flight or
            // sidestep only to a breath. These returns come before ClearDestination, so the
            // refused order leaves the army's course alone.
            if (now == kOrderCastBreath) return 0;
            if ((now == kOrderFlee || now == kOrderSidestep) && req.code != kOrderCastBreath) return 0;
        }
        army->ClearDestination();
        if (req.target_cell >= 0) army->destination = req.target_cell;
    } else {
        army->Stop();
    }
    army->flags &= ~(kArmyThinking | kArmyConfused);

    switch (req.code) {
    case kOrderSubdueAttack:
        // An army that is already stealthy keeps its state, since StartStealth would restart its
        // tick count.
        if (!(army->flags & kArmyMovingStealthily)) StartStealth(*army);
        break;
    case kOrderSurrender:
        army->flags |= kArmyPrisoner;
        army->Stop();
        // A surrender ends here: the army is a prisoner, and the request is not stored in its
        // order record.
        return 1;
    case kOrderRally: {
        Unit* first = army->UnitAt(0);
        if (first && (first->flags & kUnitMayRally)) {
            // The first unit's flag is used up, so a second rally does nothing until something
            // sets it again. Such an order still returns 1 and is not reported as failed.
            first->flags &= ~kUnitMayRally;
            army->flags |= kArmyRallyCastBreathSpitWeb;
            army->StartAction(kArmyActionRally);
            App* app = game.app();
            const ScriptObject hook = app ? app->UserProcTable[kUserProcRally] : ScriptObject{};
            if (app && app->interpreter && !hook.is_null()) {
                // The hook finds the army's id on the stack. It is the id from the request, which
                // for a garrison is already the new one.
                app->interpreter->Push(MakeInt(req.army));
                app->interpreter->ExecuteChecked(hook, -1);
            }
        }
        return 1;
    }
    case kOrderSpitWeb:
        if (game.IsAiPlayer(army->owner)) {
            Army* target = MapArmy(game, req.target_army);
            // Webs of computer players are spread out. If two webbers are sent at army 7, the
            // first order marks it and the second finds the mark and turns to another army of the
            // same owner; if none is free, both keep army 7.
            if (target && (target->order.marks & kMarkSpellTarget)) {
                if (Army* other = FindUnwebbedTarget(game, *army, *target)) {
                    req.target_army = other->id;
                    req.target_cell = other->location;
                    target = other;
                }
            }
            // Marked as the order is applied, not when the web is cast, so that the next order of
            // the same batch already sees it.
            if (target) target->order.marks |= kMarkSpellTarget;
        }
        break;
    case kOrderStealth:
        if (army->flags & kArmyMovingStealthily) {
            army->hidden_from = 0;
            army->flags &= ~kArmyMovingStealthily;
        } else {
            StartStealth(*army);
        }
        // Stealth is a state beside the order, so the request is not stored as the army's order.
        return 1;
    default:
        break;
    }

    // The army may be gone by now (the rally hook), so it is looked up again.
    army = MapArmy(game, req.army);
    if (!army) return 0;
    army->flags &= ~(kArmyStayInRegion | kArmyDecisionPending);
    Order& o = army->order;
    o.code = req.code;
    o.target_army = req.target_army;
    o.target_cell = req.target_cell;
    // Kept apart from target_army because other handlers read it: Parry, IsEngaged and
    // DistractArmy use it to find who is after an army, and WaypointsAttack finds its enemy there
    // while it walks the list.
    o.second_target = req.target_army;
    o.flags = req.sub;
    // Only the struck and damaged marks go. The spell target mark must outlive a new order, or an
    // army already picked for a web would look free again.
    o.marks &= static_cast<uint8_t>(~(kMarkStruck | kMarkDamaged));
    switch (req.code) {
    // A batch puts the enemy's id into the cell field as well, so the cell is cleared for this
    // attack.
    case kOrderSafeAttack: o.target_cell = -1; break;
    case kOrderMagicAttack: o.payload = req.payload; break;
    case kOrderSpellCast:
        o.payload = req.payload;
        // On the world map the cast starts as the order is applied; in a battle when the
        // order executes.
        if (army->IsOnStrategicMap())
            if (MagicPart* magic = game.magic()) magic->BeginCastOrder(*army, o.payload);
        break;
    case kOrderSubdueAttack: o.spotted = 0; break;
    case kOrderWaypointsAttack:
        // The list is rebuilt first, because the first cell is read from the rebuilt copy. An
        // empty list leaves the target cell at -1.
        RebuildWaypoints(o.payload, req.payload);
        if (Map* map = game.GetMap()) o.target_cell = FirstWaypointCell(*map, o.payload);
        break;
    // The target cell stays as sent; the list comes into use only once an enemy engages the army
    // there.
    case kOrderDistract: RebuildWaypoints(o.payload, req.payload); break;
    default: break;
    }
    return 1;
}

// ---------------------------------------------------------------- queries the orders need

int32_t NearestRetreatCell(Game& game, const Army& army) {
    Map* map = game.GetMap();
    ArmiesPart* armies = game.armies();
    if (!map || !armies) return -1;
    const Army* attacker = armies->FixedArmy(0);
    // The side is told by the owner of fixed army 0. Everyone else, and everyone when that army is
    // missing, gets the defender's zone.
    const uint32_t side = attacker && attacker->owner == army.owner ? kLocRetreatAttacker : kLocRetreatDefender;
    int32_t best = -1, best_distance = 0;
    for (int32_t l = 0; l < map->LocationCount(); ++l) {
        uint32_t f = 0;
        if (!map->GetLocationFlags(l, &f) || !(f & side)) continue;
        const int32_t d = map->DistanceSquared(l, army.location);
        // Squared distances are enough for a comparison. The strict test keeps the lowest cell
        // index among equals, so the result does not depend on anything but the map and the army's
        // place.
        if (best < 0 || d < best_distance) {
            best = l;
            best_distance = d;
        }
    }
    return best;
}

int32_t NearestEnemyOfPlayer(const Battlefield& field, const Army& army) {
    int32_t best = -1, best_distance = 0;
    for (int32_t id = field.NextArmy(-1); id >= 0; id = field.NextArmy(id)) {
        const Army* a = field.Find(id);
        // Visibility is that of the army's player, which can be wider than the army's own sight;
        // MagicAttack therefore tests CanSeeArmy on the result.
        if (!a || a->owner == army.owner || a->IsOutOfPlay() || !IsVisibleToPlayer(*a, army.owner)) continue;
        const int32_t d = field.map->DistanceSquared(a->location, army.location);
        if (best < 0 || d < best_distance) {
            best = id;
            best_distance = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------- operators

namespace {

// army targetarmy cell code sub ->
void op_specialorder(Interpreter& in) {
    int32_t army = 0, target = 0, cell = 0, code = 0, sub = 0;
    if (!PopInts(in, army, target, cell, code, sub)) return;
    Game* game = GameOf(in);
    // The army is looked up first because IssueOrder posts codes outside the classes without
    // checking that it exists.
    if (game && AnyArmy(*game, army)) IssueOrder(*game, army, code, target, cell, sub);
}

bool CanDo(const Army& army, uint32_t unit_flag) {
    // Asks the current unit, the same one whose flag SpendAbility clears when the ability is used.
    const Unit* u = army.UnitAt(army.CurrentUnit());
    return u && (u->flags & unit_flag);
}

// army target -> bool
void op_castbreath(Interpreter& in) {
    // The operands come off in reverse: the target is on top, and the army is popped only once a
    // target was found. Without both, or without a game, no result is pushed.
    Army* target = PopArmy(in);
    Army* army = target ? PopArmy(in) : nullptr;
    Game* game = GameOf(in);
    if (!army || !game) return;
    const bool given = CanDo(*army, kUnitMayCastBreath) && OrderCastBreath(*game, *army, *target);
    // Scripts get true as -1, all bits set, and false as 0.
    in.Push(MakeInt(given ? -1 : 0));
}

void op_spitweb(Interpreter& in) {
    Army* target = PopArmy(in);
    Army* army = target ? PopArmy(in) : nullptr;
    Game* game = GameOf(in);
    if (!army || !game) return;
    bool given = CanDo(*army, kUnitMaySpitWeb);
    // Applies to computer players only; a person may web a marked army again. The mark is set when
    // an order is applied, so webs given in the same tick pass here and are sorted out in
    // ApplyOrder.
    if (given && game->IsAiPlayer(army->owner) && (target->order.marks & kMarkSpellTarget)) given = false;
    given = given && OrderSpitWeb(*game, *army, *target);
    in.Push(MakeInt(given ? -1 : 0));
}

// The order mode (or the selection command) that each code selects.
struct OrderModeRow {
    int32_t code;
    int32_t mode;  // -1: a selection command
};
// A mode of 0 or more is handed to the interface, -1 runs a command on the selection, and -2
// passes the code to the rules as a spell command. A code that is not listed does nothing.
constexpr OrderModeRow kOrderModes[] = {
    {1, kOrderModeMoveTo},
    {2, kOrderModeMeleeAttack},
    {6, kOrderModeSubdue},
    {7, kOrderModeDefend},
    {10, kOrderModeGuardLocation},
    {18, kOrderModeAimedAttack},
    {21, kOrderModeBerserk},
    {24, kOrderModeBreath},
    {25, kOrderModeWeb},
    {30, kOrderModeGroupSubdue},
    {31, kOrderModeGroupDefend},
    {32, kOrderModeGroupAttack},
    {33, kOrderModeAllOutAttack},
    {35, kOrderModeGroupMissile},
    {36, kOrderModeZoomInTile},
    {47, kOrderModeTeleport},
    {49, kOrderModeTeleportArtifacts},
    {8, -1},
    {20, -1},
    {23, -1},
    {26, -1},
    {27, -1},
    {34, -1},
    {37, -1},
    {38, -1},
    {39, -1},
    {40, -1},
    {41, -1},
    {46, -1},
    {28, -2},
    {29, -2},
    {42, -2},
    {43, -2},
    {44, -2},
    {45, -2},
};

// The selection commands of this computer's selection that the orders provide; the others
// (prisoners, thieves, the building view, and the artifact and spell commands, which keep
// the order mode that their targeting set) are the interface's.
void RunSelectionCommand(App& app, int32_t code) {
    // Goes through the orders' own setters for each selected army, so each is checked separately
    // and one refusal does not stop the others.
    Selection& sel = app.LocalSelection();
    for (const SelectionSlot& slot : sel.slots) {
        // A slot may hold a city, a building or nothing: only the armies take orders.
        const int32_t id = slot.sprite_id;
        if (id < 0 || !app.game.FindArmy(id, kFindSpriteArmy)) continue;
        switch (code) {
        case kOrderSurrender: OrderSurrender(app.game, id); break;
        case kOrderRally: SendRallyOrder(app.game, id); break;
        case kOrderStealth: OrderStealth(app.game, id); break;
        case 34: OrderFlee(app.game, id); break;  // ORDER_GROUP_FLEE
        default: break;
        }
    }
}

void op_startordermode(Interpreter& in) {
    int32_t code = 0;
    if (!in.PopInt(&code)) return;
    App* app = HostOf(in);
    if (!app) return;
    // May be null; the commands still run then, and only the changes of mode are left out.
    InterfaceService* ui = app->services.ui;
    for (const OrderModeRow& row : kOrderModes) {
        if (row.code != code) continue;
        if (row.mode >= 0) {
            if (ui) ui->SetOrderMode(row.mode);
        } else if (row.mode == -1) {
            // The busy mode lasts only while the command runs and is then reset to none. The spell
            // commands below leave the mode alone.
            if (ui) ui->SetOrderMode(kOrderModeBusy);
            RunSelectionCommand(*app, code);
            if (ui) ui->SetOrderMode(kOrderModeNone);
        } else {
            app->Rules().RunSpellCommand(*app, app->LocalSelection(), code);
        }
        return;
    }
}

constexpr OperatorEntry kOrderOperators[] = {
    {"specialorder", op_specialorder},
    {"castbreath", op_castbreath},
    {"spitweb", op_spitweb},
    {"startordermode", op_startordermode},
};

}  // namespace

std::span<const OperatorEntry> OrderOperators() { return kOrderOperators; }

}  // namespace qorse
