#pragma once
// Orders reach every computer at the same tick: no setter writes an army's order. Most
// store a small pending order in the army, which the game tick collects into BATCH_ORDERS
// messages (one per run of equal code and flags byte, at most 30 armies each); the rest are
// posted at once as ORDERS. Every computer, the sender included, applies what arrives with
// the same rules (`ApplyOrder`).

#include <array>
#include <cstdint>
#include <span>

#include "combat/orders.h"
#include "script/interpreter.h"

namespace qorse {

class Game;

inline constexpr int kOrderPayloadSize = 60;
inline constexpr int kBatchEntries = 30;

// What ORDERS carries and `ApplyOrder` applies.
struct OrderRequest {
    int32_t army = -1;
    int32_t code = 0;
    int32_t target_army = -1;
    int32_t target_cell = -1;
    uint8_t sub = 0;
    std::array<uint8_t, kOrderPayloadSize> payload{};
    bool operator==(const OrderRequest&) const = default;
};

// What BATCH_ORDERS carries: one code and flags byte for up to 30 (army id, target) pairs.
struct BatchOrders {
    struct Entry {
        int16_t army = 0;
        int16_t target = 0;
        bool operator==(const Entry&) const = default;
    };
    uint8_t code = 0;
    uint8_t sub = 0;
    int16_t count = 0;
    std::array<Entry, kBatchEntries> entries{};
    bool operator==(const BatchOrders&) const = default;
};

// The replication class of a code: 0 pending with an army target, 1 with a cell target,
// 2 without target, -1 posted at once.
int GetOrderClass(int32_t code);

// The army's pending order (not saved; code 0: none).
struct PendingOrder {
    uint8_t code = 0;
    uint8_t sub = 0;
    int16_t target = -1;
};
PendingOrder GetPendingOrder(const Army& army);
void SetPendingOrder(Army& army, const PendingOrder& pending);

// A computer player's army keeps a flight, a melee or a side-step on the combat screen: the
// battle scripts' attack orders pass it by, so that a play may repeat them every tick.
bool KeepsCurrentOrder(Game& game, const Army& army);

// The setters: 1 when a pending order was stored, 0 (nothing stored) when refused.
int OrderMoveTo(Game& game, int32_t army_id, int32_t cell);
int OrderFindMoveTo(Game& game, int32_t army_id, int32_t cell);
int OrderMoveToCell(Game& game, Army& army, int32_t cell);
int OrderMoveToGuardLocation(Game& game, Army& army, int32_t cell);
int OrderDefend(Game& game, Army& army, Army& friend_army);
int OrderAttack(Game& game, Army& army, Army& enemy);
int OrderAimedAttack(Game& game, Army& army, Army& enemy);
int OrderMeleeAttack(Game& game, Army& army, Army& enemy);
int OrderBerserk(Game& game, Army& army, Army& enemy);
int OrderCastBreath(Game& game, Army& army, Army& enemy);
int OrderSpitWeb(Game& game, Army& army, Army& enemy);
int OrderSubdue(Game& game, Army& army, Army& enemy);
int OrderSafeAttack(Game& game, int32_t army_id, int32_t enemy_id);
int OrderFlee(Game& game, int32_t army_id);
int OrderParry(Game& game, Army& army);
int OrderSurrender(Game& game, int32_t army_id);
int OrderStealth(Game& game, int32_t army_id);

// The senders that post ORDERS at once: the posting result, 0 when refused.
int SendOrders(Game& game, const OrderRequest& request);
int SendSpellCastOrder(Game& game, std::span<const uint8_t> context);
int SendMagicAttackOrder(Game& game, int32_t army_id, int32_t enemy_id, std::span<const uint8_t> context);
int SendRallyOrder(Game& game, int32_t army_id);
int SendDistractOrder(Game& game, int32_t army_id, int32_t cell);
int SendDistractArmyOrder(Game& game, int32_t army_id, int32_t enemy_id, int32_t cell);
int SendDistractArmyToXY(Game& game, int32_t army_id, int32_t enemy_id, int32_t x, int32_t y);
int SendWaypointsAttackOrder(Game& game, int32_t army_id, int32_t enemy_id, std::span<const int32_t> pairs,
                             int32_t count);

// The general entry (`specialorder`).
int IssueOrder(Game& game, int32_t army_id, int32_t code, int32_t target_army, int32_t target_cell, int32_t sub);

// Once per game tick: the pending orders of every army, in sprite-id order, into batches.
void SendPendingOrders(Game& game);
int SendBatchOrders(Game& game, const BatchOrders& batch);

// On every computer: 1 applied, 0 refused or no army.
int ApplyOrder(Game& game, OrderRequest request);
// 0 for a code posted at once (never batched), else 1.
int ApplyBatchOrders(Game& game, const BatchOrders& batch);

// `Map::NearestRetreatCell`: the nearest cell of the retreat area of the army's side; -1
// when there is none.
int32_t NearestRetreatCell(Game& game, const Army& army);
// `Game::NearestEnemyOfPlayer`: the enemy army in play and visible to the army's owner
// nearest to its cell; -1 when none.
int32_t NearestEnemyOfPlayer(const Battlefield& field, const Army& army);

// specialorder, castbreath, spitweb, startordermode.
std::span<const OperatorEntry> OrderOperators();

}  // namespace qorse
