#pragma once
// What the computer players weigh their plans with: whether an army is free for new orders,
// how strong it is, how many turns it needs to get somewhere, how strong the players of a
// relationship are in a region, and whether the player's treaties protect a city or close a
// region. None of it finds a path: each estimate is cheap enough for every army and every
// city within one brain step.

#include <cstdint>

#include "script/object.h"

namespace qorse {

class Army;
class Game;
class Interpreter;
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

// Whether the army's movement classes can take it to the location at all: an air army, or
// one that moves on land and water, always; a land army within its continent, a water army
// within its ocean.
bool CanReach(Army& army, int32_t location);
// The turns the army needs to the location: along its path when the location is its
// destination, else along the straight line, one turn more when the line crosses a cell
// that it may not enter. 0 on the location, 1 next to it.
int32_t TurnsToReach(Army& army, int32_t location);

// The region's army strengths of every player whose relationship to the AI has a bit of the
// mask: the total, and the land, water and air parts.
struct RegionStrength {
    int32_t total = 0;
    int32_t land = 0;
    int32_t water = 0;
    int32_t air = 0;
};
RegionStrength StrengthInRegion(TurnAI& ai, int32_t region, int32_t mask);

// Runs the procedure with the id of every army of the AI's player on the map (not those in
// cities, buildings and terrain sprites) that is available and can reach a city of the
// region; the procedure's exit ends the walk.
void EnumInvaders(TurnAI& ai, Interpreter& in, int32_t region, ScriptObject procedure);

}  // namespace qorse
