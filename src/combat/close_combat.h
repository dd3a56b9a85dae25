#pragma once
// Close combat on a tactical map: how an army closes in on a cell or an enemy (a local step
// chosen by a score, else a computed path), whom it strikes, the blows at the end of attack
// animations, and the script hooks that decide a hit. The rules of combat (hit chances,
// damage) are the scripts': the engine asks a hook and acts on its answer. Also the side
// reactions: sidesteps from missiles, reaction auras, friends pulled into a fight, a
// champion's retinue going berserk, and pursuit giving up.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "combat/orders.h"
#include "script/interpreter.h"

namespace qorse {

class Sprite;

// The current hit (who strikes whom, with which missile) while a blow or missile hit is
// decided; ids, -1 outside a hit. Read by `attackfacingvalue` and `missilewasaimed?`.
struct HitContext {
    int32_t attacker = -1;
    int32_t victim = -1;
    int32_t missile = -1;
    bool missile_aimed = false;
};

// What close combat keeps per game: the hit context and the aura type last chosen for each
// of the four facing combinations of a reaction (99999: none yet).
struct CloseCombatState {
    static constexpr int32_t kNoReaction = 99999;
    HitContext hit;
    std::array<int32_t, 4> reaction_types{kNoReaction, kNoReaction, kNoReaction, kNoReaction};
    // A new battle starts with no remembered reactions, on every computer alike.
    void ResetReactions() { reaction_types.fill(kNoReaction); }
};

// The close-combat state of the army's game; null without a combat part.
CloseCombatState* CloseCombatOf(Game& game);

// What `Order::CountNeighbours` counts around a cell.
struct NeighbourCounts {
    int32_t friends = 0;
    int32_t enemies = 0;
    int32_t blocked = 0;
};

// `Order::ApproachTarget`: 1 when it stepped, turned, attacked or requested a path.
class App;
// Runs a rule hook with integer arguments and reads its one result as an integer: a
// non-number raises error 14 and counts as 0, a missing result error 6. An empty slot runs
// nothing (`ran` false). The operand stack is put back to its depth before the arguments.
int32_t AskHook(App& app, ScriptObject hook, std::initializer_list<int32_t> arguments, bool* ran);
// The generic rule hook (its slot 11) with the arguments.
int32_t AskGeneric(App& app, std::initializer_list<int32_t> arguments);

int ApproachTarget(Army& army, Army* enemy, int32_t distance, int32_t direction, int32_t target_cell);
Army* NearestEnemyInRadius(Army& army, int32_t centre, int32_t radius);
Army* AdjacentEnemy(Army& army, int32_t preferred);
int AttackAdjacent(Army& army);
NeighbourCounts CountNeighbours(Army& army, int32_t cell);
// `Army::FaceForBlow`: 1 when a melee blow may start now.
int FaceForBlow(Army& army, Army& enemy, int32_t direction);
Army* FindReachableTarget(Army& army);
bool IsReachable(const Battlefield& field, const Army& army, const Army& target);
int SeekFiringPosition(Army& army, Army& target);
int PreferAimedAttack(Army& army, Army& target);
int CallGuardsToAttack(Army& army);
int JoinFriendlyOrder(Army& army);

// The blows (from `StrikeTarget`).
void StrikeMelee(Army& army);
void StrikeRanged(Army& army);
// A missile reaching an army; the missile's fields as the hit reads them.
struct MissileHit {
    int32_t id = -1;
    int32_t source_army = -1;
    int32_t aura_type = -1;
    int32_t aura_channel = 0;
    bool aimed = false;
};
void OnMissileHit(Army& victim, const MissileHit& missile);
void EvadeMissile(Army& shooter, Army& victim);
int TrySubdue(Army& subduer, Army& victim);
void ReactToHit(Army& victim, Army& attacker);
bool HasReactionAura(const Army& army);
void RetinueBerserkOnKiller(Army& army);
void CheckPursuit(Army& army);

// `attackfacingvalue` and `missilewasaimed?`.
std::span<const OperatorEntry> CloseCombatOperators();

}  // namespace qorse
