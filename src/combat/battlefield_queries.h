#pragma once
// Questions about the armies on a battle map that the order handlers, the battle scripts and
// the tactical computer players share: the sides' strength and speed, where a side retreats,
// who is densest, and the cone of cells a breath covers in front of an army. They only read,
// walking the sprite list in id order, so that ties go to the lowest id on every computer.

#include <cstdint>
#include <vector>

namespace qorse {

class Army;
class Map;
class World;

inline constexpr int kConeCells = 25;
inline constexpr int kConeAimingPoints = 7;

// The map cell of cone entry `index` (0..24, far end first) in front of the cell under the
// facing; -1 for an index outside 0..24 or a cell off the map (no wrap-around).
int32_t ConeCell(const Map& map, int32_t cell, int32_t facing, int32_t index);
// The cone entry of the aiming point i (0..6) of the facing.
int32_t ConeAimingIndex(int32_t facing, int32_t i);

// Every army of the map in play (not dead, retreated, a prisoner, through a doorway or
// aboard), in sprite-id order.
std::vector<Army*> ArmiesInPlay(Map& map);

// 1 when one of the facing's cone cells from the army holds the target.
int TargetInCone(Map& map, const Army& army, const Army& target, int32_t facing);
// The preferred facing when its cone holds the target, else the first of 0..7 that does,
// else -1.
int32_t FacingForCone(Map& map, const Army& army, const Army& target, int32_t preferred);
// The enemy worth a breath: the one in the direction whose cone holds the most armies of its
// owner; -1 when none, or when that is less than 15 in 100 of all the enemies.
int32_t BestConeTarget(Map& map, const Army& army);

// The retreat cell of the army's side nearest to it that admits its movement classes, other
// than the excluded cell; -1 when none.
int32_t NearestRetreatCell(World& world, Map& map, const Army& army, int32_t excluded);
// The cell of the player's side zone nearest to the map's middle cell; -1 when none.
int32_t RetreatCellNearCentre(World& world, Map& map, int32_t player);
// The mean missile range of the player's missile armies in play; 0 when none.
int32_t PlayerAverageMissileRange(Map& map, int32_t player);
// The player's army in play with the most of the player's others closer than the radius;
// -1 when none has such a neighbour.
int32_t DensestArmyOfPlayer(Map& map, int32_t radius, int32_t player);
// The armies of the same owner that follow the army in id order up to the next champion's
// army: at most 100.
std::vector<int32_t> CollectRetinue(Map& map, const Army& army);
// The side zone bit of a player: the attacking player's or the defending player's.
uint32_t SideZoneBit(World& world, int32_t player);

}  // namespace qorse
