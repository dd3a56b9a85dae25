#pragma once
// The scan of a scenario map's terrain sprites for placeholders: each terrain sprite of the
// file is made, attached to the world's sprite list for the length of one run of the
// script's procedure (which receives the sprite's procedure id), and removed again. Nothing
// of the file stays in the world.

#include <span>
#include <string>

#include "script/interpreter.h"
#include "script/object.h"

namespace qorse {

class World;

// `scanforplaceholders`: 1 when all the file's sprite records were scanned; 0 when the
// file cannot be opened (or there is no world), its map block or a record does not read, or a record is of another
// type than a terrain sprite (an unknown type code also writes "Unrecognized sprite type" to
// the debug output). The file's version becomes the game's version word, as for every file
// whose records are read.
// The procedure runs on `in` (null: nothing runs).
int ScanPlaceholders(World* world, Interpreter* in, const std::string& file_name, ScriptObject proc);

// `scanforplaceholders`.
std::span<const OperatorEntry> PlaceholderScanOperators();

}  // namespace qorse
