#pragma once
// What the computer players weigh their plans with: whether an army is free for new orders,
// how strong it is, and whether the player's treaties protect a city or close a region.

#include <cstdint>

namespace qorse {

class Army;
class Game;
class TurnAI;

// Treaty bits that protect the other player.
inline constexpr int32_t kTreatyNoAttackInYourRegions = 2;
inline constexpr int32_t kTreatyNoAttackInNeutralRegions = 8;
inline constexpr int32_t kTreatyNoAttackAnywhere = 32;
inline constexpr int32_t kTreatyNoEntry = 64;

// The army belongs to the player whose turn it is, follows no path, is neither thinking,
// confused, done moving, waiting for a decision nor waiting to attack when merged, and its
// champion brain (if any) lets it be used.
bool IsAvailableForAI(Game& game, Army& army);
// The sum of the AI ratings of all its units (stale ones computed again).
int32_t ArmyStrength(Army& army);
// The region is the AI's own, or its owner has not been promised that the AI stays out.
bool IsRegionOpen(TurnAI& ai, int32_t region);
bool IsCityUnderTreaty(TurnAI& ai, int32_t city);

}  // namespace qorse
