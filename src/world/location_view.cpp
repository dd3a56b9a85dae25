// The location map: the ground around an army in close-up. Each world location of the 3 x 3
// sub-area becomes 16 x 16 finer cells whose terrain types and heights come from two submap
// pictures laid out like the tile set's picture: the block of a world tile lies at the tile's
// place there, one submap pixel for every finer cell.
//
// The location map is this computer's view only, so its tiles are picked with the local
// generator (as every tile pick is).

#include <algorithm>
#include <cstring>
#include <new>

#include "app/app.h"
#include "graphics/graphic_page.h"
#include "graphics/terrain_view.h"
#include "platform/debug_output.h"
#include "script/interpreter.h"
#include "state/scenario_properties.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/scenario_map.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {

namespace {

// The page's pixels as values: bytes, or signed 16-bit words.
bool ReadPage(const char* file_name, Display* display, SubmapPage* out) {
    GraphicPage page;
    if (!page.Load(file_name, display) || page.width <= 0 || page.height <= 0) return false;
    SubmapPage read;
    read.width = page.width;
    read.height = page.height;
    read.values.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    for (int32_t y = 0; y < page.height; ++y) {
        const uint8_t* row = page.Row(y);
        for (int32_t x = 0; x < page.width; ++x) {
            int32_t v;
            if (page.sixteen()) {
                int16_t word;
                std::memcpy(&word, row + static_cast<size_t>(x) * 2, sizeof word);
                v = word;
            } else {
                v = row[x];
            }
            read.values[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)] = v;
        }
    }
    *out = std::move(read);
    return true;
}

}  // namespace

void Map::SetSubArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t w = x1 + 1 - x0, h = y1 + 1 - y0;
    if (w < 0) w += width_;
    if (h < 0) h += height_;
    if (x0 < 0) x0 += width_;
    if (y0 < 0) y0 += height_;
    sub_area_x = x0;
    sub_area_y = y0;
    sub_area_width = w;
    sub_area_height = h;
}

int Map::LoadSubmapPages(const char* type_picture, const char* height_picture, Display* display) {
    SubmapPage types, heights;
    if (!ReadPage(type_picture, display, &types) || !ReadPage(height_picture, display, &heights)) return 0;
    submap_types = std::move(types);
    submap_heights = std::move(heights);
    return 1;
}

int Map::ReadSubmapBlock(const TileAtlasRect* tile, int16_t types[kSubmapBlockCells],
                         float heights[kSubmapBlockCells]) const {
    if (!tile || tile->width <= 0 || tile->height <= 0) return 0;
    const int32_t ox = tile->x * kSubmapBlockSide / tile->width;
    const int32_t oy = tile->y * kSubmapBlockSide / tile->height;
    for (int32_t r = 0; r < kSubmapBlockSide; ++r)
        for (int32_t c = 0; c < kSubmapBlockSide; ++c) {
            const size_t i = static_cast<size_t>(r * kSubmapBlockSide + c);
            int32_t v = -1;
            types[i] = submap_types.At(ox + c, oy + r, &v) ? static_cast<int16_t>(v) : int16_t{-1};
            int32_t h = 0;
            if (!submap_heights.At(ox + c, oy + r, &h) || h < 0) h = 0;
            heights[i] = elevation_per_submap_value * static_cast<float>(h);
        }
    return 1;
}

int Map::BuildLocationMap(const char* tile_set_file) {
    if (cells_.empty() || sub_area_width <= 0 || sub_area_height <= 0) return 0;
    const int32_t sw = sub_area_width, sh = sub_area_height;
    if (int64_t{sw} * kSubmapBlockSide > kMaxMapSide || int64_t{sh} * kSubmapBlockSide > kMaxMapSide) return 0;
    const size_t n = static_cast<size_t>(sw) * static_cast<size_t>(sh);
    try {
        std::vector<MapCell> copy(n);
        std::vector<std::optional<TileAtlasRect>> rects(n);
        std::vector<int32_t> types(n);
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x) {
                const size_t i = static_cast<size_t>(y * sw + x);
                copy[i] = cells_[static_cast<size_t>(LocationIndex(sub_area_x + x, sub_area_y + y))];
                TileAtlasRect rect;
                if (tile_set.TileRect(copy[i].tile, &rect)) rects[i] = rect;
                types[i] = tile_set.GetType(copy[i].tile);
            }
        sub_area_copy = std::move(copy);
        sub_area_tiles = std::move(rects);
        sub_area_types = std::move(types);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    if (tile_set_file && *tile_set_file) LoadTileSet(tile_set_file);
    // No search may run on the world's grid while it goes.
    if (world_) world_->FlushFindMove();
    if (!Create(sw * kSubmapBlockSide, sh * kSubmapBlockSide, true)) return 0;
    tactical_map = 1;

    std::array<int16_t, kSubmapBlockCells> block_types{};
    std::array<float, kSubmapBlockCells> block_heights{};
    for (int32_t by = 0; by < sh; ++by)
        for (int32_t bx = 0; bx < sw; ++bx) {
            const size_t i = static_cast<size_t>(by * sw + bx);
            const MapCell& world_cell = sub_area_copy[i];
            const std::optional<TileAtlasRect>& rect = sub_area_tiles[i];
            if (!rect || !ReadSubmapBlock(&*rect, block_types.data(), block_heights.data())) {
                // A tile the set does not know has no block: the world cell's own type and
                // height fill its finer cells.
                block_types.fill(static_cast<int16_t>(sub_area_types[i]));
                block_heights.fill(world_cell.elevation);
            }
            for (int32_t r = 0; r < kSubmapBlockSide; ++r)
                for (int32_t c = 0; c < kSubmapBlockSide; ++c) {
                    const size_t k = static_cast<size_t>(r * kSubmapBlockSide + c);
                    MapCell& cell = cells_[static_cast<size_t>(LocationIndex(bx * kSubmapBlockSide + c,
                                                                             by * kSubmapBlockSide + r))];
                    // A cell of no type (beyond the page, or of an unknown tile) shows the
                    // set's default tile.
                    const int32_t type = block_types[k];
                    cell.tile = static_cast<int16_t>(type < 0 ? tile_set.default_tile
                                                              : tile_set.PickTile(tile_set.SelfMatch(type)));
                    cell.shade = world_cell.shade;
                    cell.elevation = block_heights[k];
                }
        }

    // In row order, each cell fitted to its neighbours as they stand now; one outside the
    // interior counts as the cell itself.
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            MapCell& cell = cells_[static_cast<size_t>(x + width_ * y)];
            const int32_t type = tile_set.GetType(cell.tile);
            if (type < 0) continue;
            std::array<int32_t, 8> neighbours{};
            for (int32_t d = 0; d < 8; ++d) {
                const int32_t nx = x + kDirectionDx[d], ny = y + kDirectionDy[d];
                const bool inside = nx >= 1 && nx <= width_ - 2 && ny >= 1 && ny <= height_ - 2;
                neighbours[static_cast<size_t>(d)] = inside ? cells_[static_cast<size_t>(nx + width_ * ny)].tile : cell.tile;
            }
            const std::vector<int32_t>* fits = tile_set.CalculateMatches(type, neighbours);
            if (!fits || fits->empty()) fits = tile_set.SelfMatch(type);
            cell.tile = static_cast<int16_t>(tile_set.PickTile(fits));
        }

    for (int32_t l = 0; l < location_count_; ++l)
        for (int32_t p = 0; p < 8; ++p) SetExplored(l, p, true);
    DarkenOutsideRadius(true);
    wrap = 0;
    if (hooks.view) hooks.view->BuildGrid();
    InitMovementFlags(true);
    if (Geography* g = geography()) g->Create(width_, height_);
    return 1;
}

int World::BuildCombatSiteMap(const char* map_file, const char* tile_set_file) {
    if (tile_set_file && !map_.LoadTileSet(tile_set_file)) platform::DebugOutput("combat site: its tile set did not load\r\n");
    // The site's file is read in its own format; the battle that follows (its snapshot, its
    // result file) is this program's.
    const int32_t version = state_.Version;
    const int loaded = LoadScenarioMap(this, map_file);
    state_.Version = version;
    if (!loaded) {
        platform::DebugOutput("combat site: its map did not load\r\n");
        return 0;
    }
    TerrainView* view = map_.hooks.view;
    // A varied rotation turns the map towards the side the attack came from.
    if (state_.ScenarioProperties & (1 << kScenarioPropertyVariedRotation)) {
        const int32_t g = (location_view_column_ + 2 * location_view_row_) % 4;
        if (g != 0) {
            const float degrees = 90.0f * static_cast<float>(g) + 45.0f;
            if (view) view->RotateZ(degrees);
            map_.Rotate(degrees - map_.GetRotation());
        }
    }
    // The doorway's status procedure, then the level of the site's first doorway recorded as
    // one of the battle's levels (unexplored) unless the table holds it.
    Interpreter* in = app_ ? app_->interpreter.get() : nullptr;
    if (in && !state_.Doorway.status_proc.is_null()) in->Execute(state_.Doorway.status_proc);
    const int32_t level = FirstDoorwayLevel();
    if (level >= 0 && std::find(state_.LevelIds.begin(), state_.LevelIds.end(), static_cast<int16_t>(level)) ==
                          state_.LevelIds.end())
        state_.SetLevelExplored(level, 0);
    CombatPart* combat = this->combat();
    if (combat && combat->CombatKind() == kCombatDungeon) map_.DarkenOutsideRadius(true);
    if (view) view->BuildGrid();
    return 1;
}

int32_t World::FirstDoorwayLevel() {
    SpriteList& list = map_.sprites;
    for (int32_t id = list.NextIdOfType(-1, kSpriteTree); id >= 0; id = list.NextIdOfType(id, kSpriteTree)) {
        const Tree* t = static_cast<const Tree*>(list.GetSprite(id));
        if (t && (t->flags & kTreeDoorwayBits) != kNotDoorway && t->procedure_id >= 0) return t->procedure_id;
    }
    return -1;
}

int World::BeginLocationView(int32_t column, int32_t row) {
    location_view_column_ = column;
    location_view_row_ = row;
    if (map_.CellCount() <= 0) return 0;
    map_.SetSubArea(column - 1, row - 1, column + 1, row + 1);
    return map_.SaveCombatSnapshot();
}

}  // namespace qorse
