// The map edits that the game-core messages replicate (SET_ELEVATION, SET_TERRAIN,
// PAINT_ELEVATION, PAINT_TERRAIN). They come from peers, so what the map's editing would take
// on trust is checked here first, alike on every computer: a location outside the grid, a
// terrain type the tile set does not have and an elevation that is no finite number change
// nothing.

#include <cmath>

#include "world/world.h"

namespace qorse {

namespace {

bool KnownType(Map& map, int32_t type) { return type >= 0 && type < map.tile_set.TypeCount(); }

}  // namespace

bool World::LocationCell(int32_t location, int32_t* x, int32_t* y) {
    if (!map_.ValidLocation(location) || map_.Width() <= 0) return false;
    *x = location % map_.Width();
    *y = location / map_.Width();
    return true;
}

int32_t World::CellLocation(int32_t x, int32_t y) {
    return map_.LocationCount() > 0 ? map_.LocationIndex(x, y) : -1;
}

int World::SetElevation(int32_t x, int32_t y, float elevation) {
    if (map_.CellCount() <= 0 || !std::isfinite(elevation)) return 0;
    return map_.SetElevation(x, y, elevation);
}

// The tile that fits the type among the neighbours (the map's terrain editing).
int World::SetTerrain(int32_t x, int32_t y, int32_t type) {
    if (map_.CellCount() <= 0 || !KnownType(map_, type)) return 0;
    return map_.SetTerrain(x, y, type);
}

int World::PaintTerrain(int32_t location, int32_t type) {
    if (!map_.ValidLocation(location) || !KnownType(map_, type)) return 0;
    return map_.PaintTerrain(location, type);
}

// The paint's type is only remembered for later refits, so any number is taken; refits
// look it up before they use it.
int World::PaintElevation(int32_t location, int32_t type, float change) {
    if (!map_.ValidLocation(location) || !std::isfinite(change)) return 0;
    return map_.PaintElevation(location, type, change);
}

}  // namespace qorse
