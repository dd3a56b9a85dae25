#pragma once
// The orders of armies on a tactical map: the ORDER_ codes and flags, the terms the order
// rules share (reach, detection radius, a valid enemy target, ...) and each tick's advance of
// an army's order. Every computer runs the same rules on the same replicated records in the
// same sprite order, so they read only replicated state and the game's `Random`; the one
// per-computer decision is a path request, which only the computer that controls the army
// makes, and whose result reaches every computer as a move.

#include <cstdint>

#include "armies/army.h"
#include "armies/army_stealth.h"

namespace qorse {

class Game;
class Map;
class World;

// Order codes (script constants ORDER_...; 9 and 50 have none).
inline constexpr int32_t kOrderNone = 0;
inline constexpr int32_t kOrderNormalAttack = 2;
inline constexpr int32_t kOrderSafeAttack = 3;
inline constexpr int32_t kOrderMagicAttack = 4;
inline constexpr int32_t kOrderEndMove = 5;
inline constexpr int32_t kOrderSubdueAttack = 6;
inline constexpr int32_t kOrderDefend = 7;
inline constexpr int32_t kOrderMoveTo = 8;
inline constexpr int32_t kOrderFindMoveTo = 9;
inline constexpr int32_t kOrderStayPut = 10;
inline constexpr int32_t kOrderMoveToGuardLocation = 11;
inline constexpr int32_t kOrderMoveToFormation = 12;
inline constexpr int32_t kOrderGuardLocation = 13;
inline constexpr int32_t kOrderWaypointsAttack = 14;
inline constexpr int32_t kOrderDistract = 15;
inline constexpr int32_t kOrderDistractArmy = 16;
inline constexpr int32_t kOrderFlee = 17;
inline constexpr int32_t kOrderAimedAttack = 18;
inline constexpr int32_t kOrderParry = 19;
inline constexpr int32_t kOrderSurrender = 20;
inline constexpr int32_t kOrderBerserk = 21;
inline constexpr int32_t kOrderSpellCast = 22;
inline constexpr int32_t kOrderRally = 23;
inline constexpr int32_t kOrderCastBreath = 24;
inline constexpr int32_t kOrderSpitWeb = 25;
inline constexpr int32_t kOrderStealth = 26;
inline constexpr int32_t kOrderMeleeAttack = 48;
inline constexpr int32_t kOrderSidestep = 50;

// Order flags (ORDER_FLAG_...).
inline constexpr int32_t kOrderFlagAttackOnContact = 1;
inline constexpr int32_t kOrderFlagStayWithAllies = 4;
inline constexpr int32_t kOrderFlagStayAwayFromEnemies = 8;
inline constexpr int32_t kOrderFlagStayInTheOpen = 16;
inline constexpr int32_t kOrderFlagStayOutOfTheOpen = 32;
inline constexpr int32_t kOrderFlagGuardGetInMissileAttackPos = 256;
inline constexpr int32_t kOrderFlagAttackInRange = 1024;

// Order marks.
inline constexpr uint8_t kMarkStruck = 0x1;
inline constexpr uint8_t kMarkDamaged = 0x2;
inline constexpr uint8_t kMarkAttacked = 0x4;
inline constexpr uint8_t kMarkSidestepSide = 0x8;
inline constexpr uint8_t kMarkSpellTarget = 0x10;

// Path modes of the approach's requests.
inline constexpr uint32_t kPathModeAttack = 2;
inline constexpr uint32_t kPathModeAround = 4;
inline constexpr uint32_t kPathModeBlocked = 12;
inline constexpr uint32_t kPathModeFiringPosition = 20;

inline constexpr int32_t kPathRetryTicks = 30;
inline constexpr int32_t kRetargetRadius = 25;

// What the order rules read around an army: its game, the map it stands on and the unit
// types. Armies are looked up by id each time; only map armies take part in a battle.
struct Battlefield {
    explicit Battlefield(const Army& army);
    Game* game = nullptr;
    // The world the army's map belongs to; null for a map outside one.
    World* world = nullptr;
    Map* map = nullptr;
    const UnitTypeTable* types = nullptr;

    bool ok() const { return game && map; }
    Army* Find(int32_t id) const;
    // The next army of the map in sprite-id order; -1 after the last.
    int32_t NextArmy(int32_t after) const;
};

// ---- terms ----
bool IsMissileArmy(const Army& army);
int32_t Reach(const Army& army);
int32_t DetectionRadius(const Army& army);
bool IsComputerArmy(const Army& army);
bool IsDeathLeader(const Army& army);
// IsVisibleToPlayer and CanSeeArmy are the thieves' rules (armies/army_stealth.h).
// A city gate that is open, broken or missing: no target.
bool IsOpenGate(const Army& army);
// Exists, in play, of another owner, visible to the army's owner and no open gate.
bool IsValidEnemyTarget(const Army& army, const Army* target);
int32_t DirectionTo(const Battlefield& field, const Army& from, int32_t cell);

// ---- the order record ----
// Code guard, no targets, the target cell the army's own.
void OrderReset(Army& army);
// Code guard on the own cell, standing whatever the army does; targets kept.
void GuardHere(Army& army);

// ---- each tick ----
// `Army::ExecuteOrder`: nothing for an army out of play; the thinking step while a path
// request of the army is outstanding, else the handler of its code.
void ExecuteOrder(Army& army);
// `Army::StrikeTarget`: the blow at the end of an attack's strike timing.
void StrikeTarget(Army& army);
// `Army::FaceOrderTarget`: one turn step toward the engaged enemy, or the target army.
void FaceOrderTarget(Army& army);

// Attack starts, as the handlers and the approach step use them (each ends the tick).
// An attack with the action, friends called to it.
void AttackWith(Army& army, int32_t action, bool call_guards);
// A missile army whose target is in reach: turn first, MELEE_ATTACK next to it, else the
// computer army's firing checks and RANGED_ATTACK.
void RangedAttackStart(Army& army, Army& target, bool call_guards, bool death_leader_switch);
// Any other army: the blow check, then MELEE_ATTACK.
void MeleeAttackStart(Army& army, Army& target, bool call_guards);
// `Order::AttackInReach`: 1 when it started an attack or turned a missile army.
int AttackInReach(Army& army);

}  // namespace qorse
