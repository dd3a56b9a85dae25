// The map edits that the game-core messages replicate (SET_TERRAIN, PAINT_ELEVATION,
// PAINT_TERRAIN). Terrain goes through the map's tile fitting; the elevation paint is the
// least form, four corners without smoothing, until the painting brushes exist.

#include <cmath>

#include "world/world.h"

namespace qorse {

namespace {

// The corners a paint lowers to sea level go to 0 exactly.
constexpr float kSeaLevel = 0.01f;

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

// The tile that fits the type among the neighbours (the map's terrain editing).
int World::SetTerrain(int32_t x, int32_t y, int32_t type) {
    if (map_.CellCount() <= 0 || type < 0) return 0;
    return map_.SetTerrain(x, y, type);
}

int World::PaintTerrain(int32_t location, int32_t type) {
    int32_t x, y;
    if (location < 0 || type < 0 || !LocationCell(location, &x, &y)) return 0;
    return SetTerrain(x, y, type);
}

// The four corners of the cell move by the change, without smoothing the surroundings.
int World::PaintElevation(int32_t location, int32_t type, float change) {
    int32_t x, y;
    if (location < 0 || !LocationCell(location, &x, &y)) return 0;
    map_.paint_terrain = type;
    const auto edit = map_.LockForEdit();
    for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
            MapCell& corner = map_.Cells()[static_cast<size_t>(map_.LocationIndex(x + dx, y + dy))];
            const float raised = corner.elevation + change;
            // A change that is no number leaves the corner as it was.
            if (std::isnan(raised)) continue;
            corner.elevation = raised < kSeaLevel ? 0.0f : raised;
        }
    return 1;
}

}  // namespace qorse
