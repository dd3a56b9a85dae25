#pragma once
// The levels of a multi-level dungeon: the level files that describe them, the walk of their
// chain that arms every level, and the armies the levels and the place hold.
//
// A level file is a version word, a map block and a sprite file. The map is never used: the
// levels are fought on the tactical maps of their battles. What matters is the file's first
// terrain sprite with a procedure id, which stands for the level and whose map-file procedure
// names the next level's file.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/record_io.h"

namespace qorse {

class World;
class Map;
class Sprite;
class SpriteList;
class Tree;

// The most levels a dungeon's chain is walked for.
inline constexpr int kMaxDungeonLevels = 10;

// Frees an army that the place held. It may be the army whose begin-turn or script hook is
// running now, so it is freed at the sprite list's next fixed point, not here.
void DiscardArmy(Tree& holder, std::unique_ptr<Sprite> army);
void DiscardArmy(Map* map, std::unique_ptr<Sprite> army);

// The level file written whole beside the old one and renamed over it: the version this
// program writes, the map's block and the sprites given. 0 when it could not be written.
int SaveDungeonLevelFile(const std::string& path, const Map& map, std::span<Sprite* const> sprites);
void WriteDungeonLevelRecords(RecordWriter& out, const Map& map, std::span<Sprite* const> sprites);

// Reads a level file into the game's sprite list: the first terrain sprite with a procedure
// id (in the file's order) stays and is given back in *level (null when there is none),
// every other object read is removed. The game's version word holds the file's version. 0
// for a file that does not read whole: then nothing was added and the version is as it was.
int ReadDungeonLevelFile(World* world, std::span<const uint8_t> bytes, Tree** level);

// Rebuilds the place's level table from the chain of its level files (see the .cpp); 1 when
// it was rebuilt.
int LoadDungeonLevels(World* world, Tree* dungeon, int force);

}  // namespace qorse
