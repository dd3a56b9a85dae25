#pragma once
// Scenario maps: a world map, its terrain sprites and the scenario property bits in one file,
// which the scenarios save, load and swap while they build their world (the special maps of
// combat use the same layout). Little-endian: the writer's save-format version, the map block,
// the terrain sprites as a sprite file (their occupants left out), and from version 100 on
// the property bits.

#include <span>
#include <string>

#include "script/interpreter.h"

namespace qorse {

class World;
class RecordWriter;
class SpriteList;

// A count, then every terrain sprite as the sprite file writes it (its type code and its
// record), each with no occupant.
int SaveTerrainSprites(SpriteList& sprites, RecordWriter& out);

// The whole file, written beside the old one and renamed over it: 1, 0 when there is no map
// or the file cannot be written (or there is no world).
int SaveScenarioMap(World* world, const std::string& name);
// Replaces the map and every sprite with the file's; the state's Version becomes the file's, so
// that each reader applies that version's format. 0 when the file is not found or its version
// or map block does not read (nothing changed); 0 too for a sprite block that is refused,
// which leaves the new map without sprites, as far as the file went, with the sprite list's
// debug line.
int LoadScenarioMap(World* world, const std::string& name);
// The same keeping the armies: every other sprite leaves, the file's sprites are added to the
// armies; the property bits are not read. A sprite block that does not read is refused before
// anything changes.
int ChangeScenarioMap(World* world, const std::string& name);

// savescenariomap, loadscenariomap, changescenariomap.
std::span<const OperatorEntry> ScenarioMapOperators();

}  // namespace qorse
