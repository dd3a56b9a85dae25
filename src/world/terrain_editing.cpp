// The map editor's changes of elevation and terrain. Every cell shows a tile that the tile
// set's transition rules allow beside its eight neighbours, and an elevation edit smooths
// the ground around it and refits the terrain of the cells it changed to their elevation.
//
// Every random choice here uses the game's shared generator, the pick among fitting tiles
// too: the edits run on every computer from the same messages, and a tile's side types decide
// the coasts and so where armies may go.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/debug_output.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

namespace {

constexpr int32_t kValueFlags = 0;
constexpr int32_t kValueLowest = 1;
constexpr int32_t kValueHighest = 2;

}  // namespace

int32_t Map::SharedRandom(int32_t lo, int32_t hi) {
    return world_ ? world_->state().Random(lo, hi) : lo;
}

void Map::ElevationChanged(int32_t x, int32_t y) {
    const int32_t location = LocationIndex(x, y);
    if (hooks.view) hooks.view->UpdateVertex(location % width_, location / width_);
    RefitTextureForElevation(x, y);
    RefitTextureForElevation(x - 1, y);
    RefitTextureForElevation(x, y - 1);
    RefitTextureForElevation(x - 1, y - 1);
}

int Map::SetElevation(int32_t x, int32_t y, float elevation) {
    if (cells_.empty()) return 1;
    MapCell& corner = cells_[static_cast<size_t>(CellIndex(x, y))];
    const bool raising = corner.elevation < elevation;
    {
        const auto edit = LockForEdit();
        corner.elevation = elevation;
    }
    ElevationChanged(x, y);

    const float half = static_cast<float>(std::max(width_, height_)) * 0.5f;
    if (half <= 1.0f) return 1;
    const double two_pi = 2.0 * std::numbers::pi;
    const double step = (two_pi / static_cast<double>(width_ + height_)) * 0.25;
    for (float r = 1.0f; r < half; r += 0.5f) {
        const float fall = (r - 0.5f) * max_slope;
        const float target = raising ? elevation - fall : elevation + fall;
        if (raising && target < 0.0f) break;
        bool changed = false;
        for (double a = 0.0; a < two_pi; a += step) {
            const int32_t px = x + static_cast<int32_t>(static_cast<double>(r) * std::cos(a));
            const int32_t py = y + static_cast<int32_t>(static_cast<double>(r) * std::sin(a));
            MapCell& point = cells_[static_cast<size_t>(CellIndex(px, py))];
            const bool move = raising ? point.elevation < target - 0.001f : point.elevation > target + 0.001f;
            if (!move) continue;
            {
                const auto edit = LockForEdit();
                point.elevation = target;
            }
            ElevationChanged(px, py);
            changed = true;
        }
        if (!changed) break;
    }
    return 1;
}

bool Map::TypeHasRules(int32_t type) {
    if (type < 0 || type >= tile_set.TypeCount()) return false;
    if (!tile_set.Indexed()) tile_set.BuildIndex();
    for (const TileRule& rule : tile_set.Rules())
        if (rule.type == type) return true;
    return false;
}

int Map::RefitTextureForElevation(int32_t x, int32_t y) {
    if (cells_.empty()) return 0;
    const float corners[4] = {ElevationAt(x, y), ElevationAt(x + 1, y), ElevationAt(x, y + 1),
                              ElevationAt(x + 1, y + 1)};
    const int32_t low = static_cast<int32_t>(*std::min_element(corners, corners + 4) * 1000.0f);
    const int32_t high = static_cast<int32_t>(*std::max_element(corners, corners + 4) * 1000.0f);
    const int32_t before = TerrainTypeAt(LocationIndex(x, y));
    auto overlaps = [&](int32_t type) {
        return tile_set.GetTypeValue(type, kValueHighest) >= low && tile_set.GetTypeValue(type, kValueLowest) <= high;
    };
    auto is_water = [&](int32_t type) { return (tile_set.GetTypeValue(type, kValueFlags) & 1) != 0; };

    std::vector<int32_t> candidates;
    if (high > 0) {
        if (TypeHasRules(paint_terrain) && overlaps(paint_terrain)) {
            SetTerrain(x, y, paint_terrain);
            return TerrainTypeAt(LocationIndex(x, y)) != before ? 1 : 0;
        }
        if (before >= 0 && overlaps(before) && !is_water(before)) return 0;
        for (int32_t t = 0; t < tile_set.TypeCount(); ++t)
            if (TypeHasRules(t) && overlaps(t) && !is_water(t)) candidates.push_back(t);
        if (candidates.empty()) {
            platform::DebugOutput("No terrains possible for elevation\r\n");
            return 0;
        }
    } else {
        for (int32_t t = 0; t < tile_set.TypeCount(); ++t)
            if (TypeHasRules(t) && is_water(t)) candidates.push_back(t);
        if (candidates.empty()) return 0;
    }

    // The candidate most common among the eight neighbours, the first on ties; with none
    // among them, one at random.
    int32_t chosen = -1, best = 0;
    for (int32_t t : candidates) {
        int32_t count = 0;
        for (int32_t d = 0; d < 8; ++d)
            count += TerrainTypeAt(LocationIndex(x + kDirectionDx[d], y + kDirectionDy[d])) == t;
        if (count > best) {
            best = count;
            chosen = t;
        }
    }
    if (chosen < 0)
        chosen = candidates[static_cast<size_t>(SharedRandom(0, static_cast<int32_t>(candidates.size()) - 1))];
    SetTerrain(x, y, chosen);
    return TerrainTypeAt(LocationIndex(x, y)) != before ? 1 : 0;
}

void Map::PutTile(int32_t x, int32_t y, int32_t tile) {
    const int32_t location = LocationIndex(x, y);
    {
        const auto edit = LockForEdit();
        cells_[static_cast<size_t>(location)].tile = static_cast<int16_t>(tile);
        // The cached flood and the continents were made with the old terrain.
        InvalidatePaths();
    }
    if (hooks.view) hooks.view->DrawCellWrapped(location % width_, location / width_);
    RefreshCellMovementFlags(location);
}

int Map::SetTerrain(int32_t x, int32_t y, int32_t type) {
    if (cells_.empty()) return 0;
    const int32_t location = LocationIndex(x, y);
    const int32_t current = cells_[static_cast<size_t>(location)].tile;
    const bool type_changed = type != tile_set.GetType(current);

    // The neighbours' tiles; one outside the map (when it does not wrap) shows a tile of the
    // cell's own type, the same one for every such side.
    std::array<int32_t, 8> neighbours{};
    int32_t own_tile = -1;
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t nx = x + kDirectionDx[d], ny = y + kDirectionDy[d];
        const bool present = wrap || (nx >= 1 && nx <= width_ - 2 && ny >= 1 && ny <= height_ - 2);
        if (present) {
            neighbours[static_cast<size_t>(d)] = TextureAt(nx, ny);
            continue;
        }
        if (own_tile < 0) {
            const std::vector<int32_t>* own = tile_set.SelfMatch(type);
            own_tile = own && !own->empty()
                           ? (*own)[static_cast<size_t>(SharedRandom(0, static_cast<int32_t>(own->size()) - 1))]
                           : tile_set.default_tile;
        }
        neighbours[static_cast<size_t>(d)] = own_tile;
    }

    const std::vector<int32_t>* fits = tile_set.CalculateMatches(type, neighbours);
    if (!fits || fits->empty()) fits = tile_set.SelfMatch(type);
    if (fits && std::find(fits->begin(), fits->end(), current) != fits->end()) return 1;
    const int32_t tile = fits && !fits->empty()
                             ? (*fits)[static_cast<size_t>(SharedRandom(0, static_cast<int32_t>(fits->size()) - 1))]
                             : tile_set.default_tile;
    if (tile != current) PutTile(x, y, tile);

    // The neighbours pick tiles that match the new type; their own types stay, so this goes
    // no further.
    if (type_changed) {
        for (int32_t d = 0; d < 8; ++d) {
            const int32_t nx = x + kDirectionDx[d], ny = y + kDirectionDy[d];
            SetTerrain(nx, ny, tile_set.GetType(TextureAt(nx, ny)));
        }
    }
    return 1;
}

int Map::ForceTexture(int32_t x, int32_t y, int32_t tile) {
    if (cells_.empty()) return 0;
    if (TextureAt(x, y) != tile) PutTile(x, y, tile);
    return 1;
}

int Map::PaintTerrain(int32_t location, int32_t type) {
    if (location < 0 || type < 0 || width_ <= 0) return 0;
    return SetTerrain(location % width_, location / width_, type);
}

int Map::PaintElevation(int32_t location, int32_t type, float change) {
    if (location < 0 || width_ <= 0) return 0;
    const int32_t x = location % width_, y = location / width_;
    paint_terrain = type;
    constexpr float kSeaLevel = 0.01f;
    constexpr int32_t kCorners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Each corner moves from where it stood before the paint: the smoothing of one corner
    // must not add to the next.
    float before[4];
    for (size_t i = 0; i < 4; ++i) before[i] = ElevationAt(x + kCorners[i][0], y + kCorners[i][1]);
    float highest = 0.0f;
    for (size_t i = 0; i < 4; ++i) {
        const float raised = before[i] + change;
        const float e = raised < kSeaLevel ? 0.0f : raised;
        SetElevation(x + kCorners[i][0], y + kCorners[i][1], e);
        if (i == 0 || e > highest) highest = e;
    }
    if (change < 0.0f && highest < kSeaLevel) {
        // The cell sank to sea level: its corners lie flat at 0 and it takes a water type.
        for (const auto& c : kCorners) {
            {
                const auto edit = LockForEdit();
                cells_[static_cast<size_t>(CellIndex(x + c[0], y + c[1]))].elevation = 0.0f;
            }
            if (hooks.view) {
                const int32_t corner = LocationIndex(x + c[0], y + c[1]);
                hooks.view->UpdateVertex(corner % width_, corner / width_);
            }
        }
        RefitTextureForElevation(x, y);
    } else if (change > 0.0f && highest >= kSeaLevel) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) RefitTextureForElevation(x + dx, y + dy);
    }
    if (hooks.view) hooks.view->ProjectGrid(0);
    RefreshSpritePositions();
    return 1;
}

}  // namespace qorse
