#pragma once
// The map on its own in a file (the map block, `savemap` and `loadmap`), and the map's section
// of a save game: the map block, from format 50 on the location-flag block, from format 100
// on the scenario property bits. The save-game file writes and reads the section under its
// tag; the Game's Version is the format of the file being read.

#include <span>

#include "script/interpreter.h"

namespace qorse {

class World;
class RecordReader;
class RecordWriter;

// 1; 0 when the Game has no map.
int SaveMapSection(World& world, RecordWriter& out);
// Checked whole before the map changes: a map block that does not read gives "error loading
// map", a flag block for a grid of another size or cut short "error loading LoadFlags", in the
// debug output; 0, the map and the reader's position as they were. The scenario properties of
// an older format are their defaults.
int LoadMapSection(World& world, RecordReader& in);

std::span<const OperatorEntry> MapFileOperators();

}  // namespace qorse
