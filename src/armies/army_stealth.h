#pragma once
// Thieves and stealth: an army with a thief may move hidden from the other players (its
// hidden-from mask), and every army that moves, every order and every turn start gives the
// other players' armies a chance to see it again. The rolls draw on the game's replicated
// generator, in sprite-list order, so that every computer detects the same armies.

#include <cstdint>

namespace qorse {

class Army;
class Game;
class Interpreter;

inline constexpr int32_t kChampionKindThief = 2;
inline constexpr int32_t kDefaultStealthTicks = 200;
inline constexpr uint32_t kHiddenFromAll = 0xffff;
inline constexpr int32_t kCanDetectThiefFlag = 16384;

bool IsMovingStealthily(const Army& army);
// Hidden only from the players whose bit is set, never from the owner.
bool IsVisibleToPlayer(const Army& army, int32_t player);
bool CanSeeArmy(const Army& observer, const Army& other);
int32_t CountThieves(const Army& army);
// At most three units with a thief among them, the prisoner in tow counted; not in combat
// while the stealth ticks of an attack run.
bool CanMoveStealthily(Game& game, Army& army);
// An attack in combat: the army shows itself for its stealth ticks.
void DropStealth(Interpreter* in, Army& army);
int32_t GetStealthTicks(Interpreter* in, Army& army);
// Mode 0 the sum of the thieves' levels, 1 the highest (at least 1), 2 the lowest (at most
// 12); any other mode 1.
int32_t GetThiefLevel(Interpreter* in, Army& army, int32_t mode);
int32_t GetStealthFactor(Interpreter* in, Army& army, int32_t mode);
bool CanDetectThief(const Army& army);
// The lowest UNITTYPE_MAX_MPS of the units' types, 99999 without units.
int32_t GetSlowestTypeMaxMps(const Army& army);
int32_t SumArmyLevels(Interpreter* in, Army& army);

// One detection roll of the observer against the stealthy army: 1 when seen.
int TryDetect(Game& game, Army& observer, Army& stealthy, bool doubled);
// After the observer moved: the stealthy armies of the others it sees lose its owner's bit.
void DetectStealthyArmies(Game& game, Army& observer);
// The stealthy army rolled against by every other player's armies, each player seen once.
void Redetect(Game& game, Army& stealthy, bool doubled);
void UpdateStealthAfterStep(Game& game, Army& army);
void RedetectStealth(Game& game, Army& army);
// At the player's turn start: its stealthy armies hide from everyone again.
void HideStealthedArmiesOf(Game& game, int32_t player);

// DETECT_THIEF's sender: 0 and nothing posted without thieves or, outside a battle, without
// half of the slowest type's movement points left.
int SendDetectThief(Game& game, int32_t army_id);
int SendThiefMessage(Game& game, int32_t thief, int32_t target, int32_t value, int32_t mission, int32_t result);
int SendThiefStoleResource(Game& game, int32_t player, int32_t other, int32_t value, int32_t entry);
// Player::AddStolenResource: 1 when stored.
int AddStolenResource(Game& game, int32_t player, int32_t other, int32_t value, int32_t entry);
bool HasStolenResources(Game& game, int32_t player);
bool HasStolenFrom(Game& game, int32_t player, int32_t other);

int msg_DetectThief(Game& game, int32_t army_id);
int msg_ThiefMessage(Game& game, int32_t thief, int32_t target, int32_t value, int32_t mission, int32_t result);
int msg_ThiefStolenResource(Game& game, int32_t player, int32_t other, int32_t value, int32_t entry);

}  // namespace qorse
