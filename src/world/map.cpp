/*
 * Holds the map's grid and all that hangs on it: cells with tile, shade and height, a flag word
 * and a chain of sprites per location, a neighbour table, grid geometry and the saved form. Create
 * builds new arrays and swaps them in under location_lock_, and Load reads its cells apart and
 * then goes through Create. Neither works out movement classes; InitMovementFlags derives them
 * from the terrain and the sprites, or LoadLocationFlags restores them. Chains and the occupied_
 * index change together under the lock, because a worker walks the chains. StepIfPassable combines
 * the flag words with the neighbour table.
 */
#include "world/map.h"

#include "world/geography.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "app/app.h"
#include "graphics/display.h"
#include "platform/paths.h"
#include "platform/debug_output.h"
#include "world/sprite.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

// The language's remainder keeps the sign of v, so -1 % 10 is -1; adding size turns it into 9, the
// last column of a map ten wide.
int32_t FloorMod(int32_t v, int32_t size) {
    const int32_t r = v % size;
    return r < 0 ? r + size : r;
}

bool IsStructure(int32_t type) {
    return type == kSpriteTree || type == kSpriteBuilding || type == kSpriteCity;
}

}  // namespace

Map::Map() {
    sprites.Init(0, 0, this);
    hooks.terrain = &tile_set;
}

Map::~Map() {
    Release(true);
    sprites.Free();
    sprites.FreeRetired();
}

// ---------------------------------------------------------------- life cycle

int Map::Create(int32_t width, int32_t height, bool new_sprite_list) {
    // The old grid goes before the new size is checked, so a refused size leaves an empty map and
    // not the former one.
    Release(new_sprite_list);
    // Each new grid starts as an ordinary map; BuildLocationMap sets tactical_map again after its
    // call, before the movement flags are worked out.
    tactical_map = 0;
    if (width < 1 || height < 1 || width > kMaxMapSide || height > kMaxMapSide ||
        int64_t{width} * height > kMaxMapLocations)
        return 0;
    const int32_t n = width * height;
    std::vector<MapCell> cells;
    std::vector<MapLocation> locations;
    std::vector<int32_t> neighbours;
    std::vector<int32_t> occupied_slot;
    // All arrays are allocated as locals first, so running out of memory cannot leave members of
    // different sizes behind.
    try {
        occupied_slot.assign(static_cast<size_t>(n), -1);
        cells.assign(static_cast<size_t>(n), MapCell{0, static_cast<int16_t>(unknown_darkness), 0.0f});
        locations.assign(static_cast<size_t>(n), MapLocation{});
        neighbours.resize(static_cast<size_t>(n) * 8);
    } catch (const std::bad_alloc&) {
        Release(true);
        return 0;
    }
    // The table always wraps, whatever the wrap setting says: maps that must not wrap block
    // their edges instead.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int d = 0; d < 8; ++d)
                neighbours[static_cast<size_t>(x + width * y) * 8 + static_cast<size_t>(d)] =
                    FloorMod(x + kDirectionDx[d], width) +
                    width * FloorMod(y + kDirectionDy[d], height);
    {
        std::lock_guard lock(location_lock_);
        cells_ = std::move(cells);
        locations_ = std::move(locations);
        neighbours_ = std::move(neighbours);
        occupied_slot_ = std::move(occupied_slot);
        occupied_.clear();
        width_ = width;
        height_ = height;
        cell_count_ = location_count_ = n;
    }
    // A flood or numbering of the last grid is not one of this grid, even when the sizes
    // agree (combat and location maps often share theirs).
    InvalidatePaths();
    // The geography's cells are the map's locations: a grid of another size has new ones.
    if (Geography* g = geography()) g->FollowMapSize(width, height);
    if (new_sprite_list) {
        if (!sprites.Init(n / 4 + kPathBallCount, kPathBallCount, this)) {
            Release(true);
            return 0;
        }
    } else {
        // The new locations start with empty chains, so sprites that are kept have to be entered
        // in them again.
        sprites.RelinkAll();
    }
    if (hooks.view) hooks.view->BuildGrid();
    return 1;
}

void Map::Release(bool free_sprites) {
    {
        // The worker may be walking a chain; no walk may outlive the arrays.
        std::lock_guard lock(location_lock_);
        cells_.clear();
        cells_.shrink_to_fit();
        locations_.clear();
        locations_.shrink_to_fit();
        neighbours_.clear();
        neighbours_.shrink_to_fit();
        occupied_.clear();
        occupied_.shrink_to_fit();
        occupied_slot_.clear();
        occupied_slot_.shrink_to_fit();
        // The zero sizes mark the map as empty: LocationIndex then answers -1 and Distance 0
        // without dividing by a width of zero.
        width_ = height_ = cell_count_ = location_count_ = 0;
    }
    InvalidatePaths();
    // The chain heads point at the sprites, so the arrays are dropped before the sprites are
    // freed.
    if (free_sprites) sprites.Free();
}

int Map::LoadTileSet(const char* file_name) {
    if (!file_name) return 0;
    // Through the App's loader (the picture archive, as the textures) when there is one; a
    // bare map (tools, tests) reads the loose file.
    App* app = world_ ? world_->app() : nullptr;
    int result = 0;
    if (app) {
        auto buffer = std::make_unique<char[]>(kTileSetFileBuffer);
        LoadedFile file = app->LoadFile(file_name, 0, buffer.get(), kTileSetFileBuffer, kArchivePictures);
        if (file.Status != kLoaded || !file.Buffer) return 0;
        // The text is parsed while file.Buffer still holds it; Free has to come after.
        result = tile_set.LoadText({reinterpret_cast<const uint8_t*>(file.Buffer),
                                    static_cast<size_t>(file.Size)},
                                   file_name);
        file.Free();
    } else {
        std::string text;
        if (!platform::ReadWholeFile(platform::ResolvePath(file_name), &text)) return 0;
        result = tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                   file_name);
    }
    // The view's texture follows only a tile set that was parsed, and the palette is made from the
    // view's texture page, so it comes after the texture change.
    if (result && hooks.view) {
        hooks.view->ChangeTexture(tile_set.texture_path().c_str(), 0);
        if (Display* display = hooks.view->display())
            display->CreatePrimaryPalette(hooks.view->texture_page);
    }
    return result;
}

// ---------------------------------------------------------------- grid access

int32_t Map::LocationIndex(int32_t x, int32_t y) const {
    // An empty map has no index and would divide by zero below. Otherwise any coordinate is folded
    // onto the grid: (-1, 3) on a map of 10 by 8 gives 9 + 30 = 39.
    if (width_ <= 0 || height_ <= 0) return -1;
    return FloorMod(x, width_) + width_ * FloorMod(y, height_);
}

float Map::ElevationAt(int32_t x, int32_t y) const {
    if (cells_.empty()) return 0.0f;
    return cells_[static_cast<size_t>(CellIndex(x, y))].elevation;
}

int32_t Map::TextureAt(int32_t x, int32_t y) const {
    if (cells_.empty()) return 0;
    return cells_[static_cast<size_t>(CellIndex(x, y))].tile;
}

int32_t Map::TerrainTypeAt(int32_t location) const {
    // The -1 for no type is passed on by CellMovementFlags and RefreshCellMovementFlags as it is,
    // so TypeValue has to take it.
    if (!ValidLocation(location) || !hooks.terrain) return -1;
    return hooks.terrain->TypeOfTile(cells_[static_cast<size_t>(location)].tile);
}

bool Map::CellShade(int32_t location, int32_t* shade) const {
    if (!ValidLocation(location)) return false;
    *shade = cells_[static_cast<size_t>(location)].shade;
    return true;
}

bool Map::GetLocationFlags(int32_t location, uint32_t* flags) const {
    // On failure *flags keeps its old value; callers that ignore the result, such as Traverse, set
    // their word to 0 first.
    if (!ValidLocation(location)) return false;
    *flags = locations_[static_cast<size_t>(location)].flags;
    return true;
}

bool Map::GetLocationFlagsAt(int32_t x, int32_t y, uint32_t* flags) const {
    // Unlike LocationIndex, this does not wrap: column -1 fails here and does not become the last
    // column.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    *flags = locations_[static_cast<size_t>(x + width_ * y)].flags;
    return true;
}

uint32_t Map::MovementClasses(int32_t location) const {
    uint32_t f = 0;
    return GetLocationFlags(location, &f) ? (f & kMoveClasses) : 0;
}

bool Map::IsExplored(int32_t location, int32_t player) const {
    uint32_t f = 0;
    if (player < 0 || player > 7 || !GetLocationFlags(location, &f)) return false;
    // Bit p of the word belongs to player p, so a low byte of 5 means explored by players 0 and 2.
    return (f >> player) & 1;
}

void Map::SetExplored(int32_t location, int32_t player, bool on) {
    // Players 8..15 have no bits: the bits above the low byte mean other things.
    if (player < 0 || player > 7 || !ValidLocation(location)) return;
    LocationFlags& f = Flags(location);
    const uint32_t bit = 1u << player;
    f = on ? (f | bit) : (f & ~bit);
}

// ---------------------------------------------------------------- sprite chains

int Map::LinkLocked(Sprite* sprite, int32_t location) {
    if (!ValidLocation(location)) return 0;
    MapLocation& loc = locations_[static_cast<size_t>(location)];
    // A sprite already in this chain counts as linked. Entering it a second time could make the
    // chain run in a circle, and every walk over it would never end.
    for (Sprite* s = loc.head; s; s = s->next)
        if (s == sprite) return 1;
    // Only the step from an empty to a filled chain adds the location to occupied_, and its slot
    // records the place so that UnlinkLocked can remove it without a search.
    if (!loc.head) {
        occupied_slot_[static_cast<size_t>(location)] = static_cast<int32_t>(occupied_.size());
        occupied_.push_back(location);
    }
    // New sprites go in at the head, so lookups such as SpriteAt meet the one linked last first.
    sprite->next = loc.head;
    loc.head = sprite;
    return 1;
}

int Map::UnlinkLocked(Sprite* sprite, int32_t location) {
    if (!ValidLocation(location)) return 0;
    // Walking the links and not the sprites lets the head and a later sprite be removed by the
    // same assignment.
    Sprite** link = &locations_[static_cast<size_t>(location)].head;
    while (*link && *link != sprite) link = &(*link)->next;
    if (!*link) return 0;
    *link = sprite->next;
    sprite->next = nullptr;
    if (!locations_[static_cast<size_t>(location)].head) {
        // Swap the last entry into the freed place.
        const int32_t slot = occupied_slot_[static_cast<size_t>(location)];
        // With occupied_ holding 4, 9, 7, emptying location 4 puts 7 in place 0 and leaves 7, 9.
        // If the location is itself the last entry it is written over itself, which is why its
        // slot is set to -1 only at the end.
        const int32_t last = occupied_.back();
        occupied_[static_cast<size_t>(slot)] = last;
        occupied_slot_[static_cast<size_t>(last)] = slot;
        occupied_.pop_back();
        occupied_slot_[static_cast<size_t>(location)] = -1;
    }
    return 1;
}

// Every chain change takes the location lock, not only moves: the worker walks chains at
// any time, and a chain half-changed by a plain link would be as unsafe as a move.
int Map::LinkSpriteAt(Sprite* sprite, int32_t location) {
    std::lock_guard lock(location_lock_);
    return LinkLocked(sprite, location);
}

int Map::UnlinkSpriteAt(Sprite* sprite, int32_t location) {
    std::lock_guard lock(location_lock_);
    return UnlinkLocked(sprite, location);
}

void Map::ExploreForArmy(Sprite* sprite, int32_t location) {
    // SetExplored ignores owners outside 0 to 7, so no check is needed here.
    if (sprite->type == kSpriteArmy) SetExplored(location, sprite->GetOwner(), true);
}

int Map::MoveSprite(Sprite* sprite, int32_t from, int32_t to) {
    if (!sprite || !ValidLocation(to)) return 0;
    int ok;
    {
        std::lock_guard lock(location_lock_);
        ExploreForArmy(sprite, to);
        // The sprite has a single next pointer, so it must leave the old chain before it joins the
        // new one; linking first would overwrite the pointer the old chain runs on. If it was not
        // in that chain the result is 0, yet it is still placed at the new location.
        ok = UnlinkLocked(sprite, from);
        // Set under the same lock as both chain changes, so nobody holding the lock sees the
        // sprite in one chain with the location of another.
        sprite->location = to;
        ok &= LinkLocked(sprite, to);
    }
    // Outside the lock: the sight update reads other sprites' locations and runs no chain
    // operation.
    if (fog) UpdateSightOnMove(from, to, sprite);
    return ok;
}

int32_t Map::AddSprite(Sprite* sprite, int32_t location) {
    if (!sprite || !ValidLocation(location)) return -1;
    // The list comes first because it can refuse the sprite; at that point neither its location
    // nor any chain has been changed.
    const int32_t id = sprites.Link(sprite);
    if (id < 0) return -1;
    sprite->location = location;
    ExploreForArmy(sprite, location);
    // The screen position is worked out from the new location, hence after it is set; while a list
    // is loading it is left alone.
    if (!sprites.Loading()) sprite->UpdateScreenPosition();
    LinkSpriteAt(sprite, location);
    return id;
}

int32_t Map::SpriteIdAt(int32_t location, int32_t type) const {
    const Sprite* s = SpriteAt(location, type);
    return s ? s->id : -1;
}

Sprite* Map::SpriteAt(int32_t location, int32_t type) const {
    for (Sprite* s = ChainHead(location); s; s = s->next)
        if (s->type == type) return s;
    return nullptr;
}

Army* Map::ArmyAt(int32_t location) const {
    if (!world_) return nullptr;
    // The chain supplies only ids; the world's lookup decides which of them is an army. Without a
    // world there is no answer but null.
    for (Sprite* s = ChainHead(location); s; s = s->next)
        if (Army* a = world_->FindArmy(s->id, kFindWriteScope)) return a;
    return nullptr;
}

bool Map::IsOccupied(int32_t location) const { return ChainHead(location) != nullptr; }

bool Map::HasStructureAt(int32_t location) const {
    for (Sprite* s = ChainHead(location); s; s = s->next)
        if (IsStructure(s->type)) return true;
    return false;
}

bool Map::IsBlockedForPath(int32_t location) const {
    std::lock_guard lock(location_lock_);
    return IsBlockedForPathLocked(location);
}

// The caller must hold location_lock_, since the chain is walked directly. Followers do not block,
// a terrain sprite is judged by its kind, and one sprite of any other type is enough to block. A
// location off the map counts as free.
bool Map::IsBlockedForPathLocked(int32_t location) const {
    if (!ValidLocation(location)) return false;
    const SpriteKind* terrain = world_ ? world_->kinds().Of(kSpriteTree) : nullptr;
    for (const Sprite* s = locations_[static_cast<size_t>(location)].head; s; s = s->next) {
        if (s->type == kSpriteFollower) continue;
        // A terrain sprite without a type record of its own blocks.
        if (s->type == kSpriteTree && terrain && !terrain->BlocksPath(*s)) continue;
        return true;
    }
    return false;
}

void Map::ForEachArmyNear(int32_t location, int32_t radius,
                          const std::function<int(Sprite& army)>& callback) const {
    if (!ValidLocation(location)) return;
    // The cap keeps a huge radius from looping without end, and a negative one counts as positive.
    // On a wrapping map the square can still overlap itself: with width 10 and r 6 it spans 13
    // columns, so three are visited twice and the callback may get an army again.
    const int32_t r = std::min(std::abs(radius), std::max(width_, height_));
    const int32_t cx = location % width_;
    const int32_t cy = location / width_;
    for (int32_t x = cx - r; x <= cx + r; ++x) {
        if (!wrap && (x < 0 || x >= width_)) continue;
        for (int32_t y = cy - r; y <= cy + r; ++y) {
            if (!wrap && (y < 0 || y >= height_)) continue;
            // Only the first army of a chain is reported, and a callback that returns 0 ends the
            // whole search.
            Sprite* army = SpriteAt(LocationIndex(x, y), kSpriteArmy);
            if (!army) continue;
            // The chain's army must still be the list's sprite of that id.
            if (world_ && world_->FindSprite(army->id, kSpriteArmy) != army) continue;
            if (!callback(*army)) return;
        }
    }
}

// ---------------------------------------------------------------- movement classes

uint32_t Map::CoastBits(int32_t location) const {
    uint32_t bits = 0;
    if (!hooks.terrain) return 0;
    // The cell is read without a check, so callers pass a valid location.
    const int32_t tile = cells_[static_cast<size_t>(location)].tile;
    for (int d = 0; d < 8; ++d) {
        const int32_t side = hooks.terrain->TileSideType(tile, d);
        // A set bit marks a side that is not water, at kLocCoastShift plus the direction; MayLeave
        // reads the same bits.
        if (!(hooks.terrain->TypeValue(side) & 1)) bits |= 1u << (kLocCoastShift + d);
    }
    return bits;
}

void Map::UpdateCellMovementFlags(int32_t location) {
    if (!ValidLocation(location)) return;
    // Worked out in a local word and stored once: the path finder never sees a half-made one.
    Flags(location) = CellMovementFlags(location, Flags(location));
}

uint32_t Map::CellMovementFlags(int32_t location, uint32_t f) const {
    // Only the classes and coast bits are worked out anew; the explored bits and other marks pass
    // through.
    f &= ~(kMoveClasses | kLocCoastBits);
    const int32_t type = TerrainTypeAt(location);
    const int32_t value = hooks.terrain ? hooks.terrain->TypeValue(type) : 0;
    if (value & 2) return f;  // impassable: not even air
    if (value & 1) {
        f |= kMoveWater;
        // On a tactical map water stays plain water, with neither coast bits nor a way in for land
        // movers.
        if (!tactical_map) {
            f |= CoastBits(location);
            // Water with at least one land side is a coast and admits both land and water movers.
            if (f & kLocCoastBits) {
                f |= kMoveLand;
                // A structure on a coast shuts out water movers while the coast bits stay.
                // MayLeave then finds only the land class and skips its side test. The sprite
                // chains must be in place before this runs.
                if (HasStructureAt(location)) f &= ~kMoveWater;
            }
        }
    } else {
        f |= kMoveLand;
    }
    return f | kMoveAir;
}

bool Map::RefreshCellMovementFlags(int32_t location) {
    if (!ValidLocation(location)) return false;
    uint32_t f = Flags(location);
    f &= ~kMoveClasses;
    const int32_t type = TerrainTypeAt(location);
    const int32_t value = hooks.terrain ? hooks.terrain->TypeValue(type) : 0;
    // Only the water bit counts here: unlike CellMovementFlags, this asks neither for structures
    // nor for tactical_map, and it always adds the air class.
    if (value & 1) {
        f |= kMoveWater | CoastBits(location);
        if (f & kLocCoastBits) f |= kMoveLand;
    } else {
        f |= kMoveLand;
    }
    f |= kMoveAir;
    Flags(location) = f;
    return true;
}

void Map::InitMovementFlags(bool reset) {
    // The whole set is worked out before any word is stored, so the calculation reads one
    // consistent state of the flags.
    const std::vector<uint32_t> flags = InitialMovementFlags(reset);
    for (int32_t i = 0; i < location_count_; ++i) Flags(i) = flags[static_cast<size_t>(i)];
}

std::vector<uint32_t> Map::InitialMovementFlags(bool reset) const {
    std::vector<uint32_t> flags(static_cast<size_t>(location_count_));
    for (int32_t i = 0; i < location_count_; ++i) {
        uint32_t f = locations_[static_cast<size_t>(i)].flags;
        // The mask keeps the low twelve bits, so what each player has explored survives a reset.
        if (reset) f &= 0xff5c0fffu;
        flags[static_cast<size_t>(i)] = CellMovementFlags(i, f);
    }
    const SpriteKind* terrain = world_ ? world_->kinds().Of(kSpriteTree) : nullptr;
    if (!terrain) return flags;
    // Footprints come after the pass over the cells: they may change any word of the set, and the
    // pass would overwrite what they did.
    for (int32_t id = sprites.NextIdOfType(-1, kSpriteTree); id >= 0; id = sprites.NextIdOfType(id, kSpriteTree))
        if (const Sprite* s = sprites.GetSprite(id)) terrain->ApplyFootprint(*s, *this, flags);
    return flags;
}

void Map::ClearEdgeMovement() {
    // The neighbour table wraps even on maps that must not, so the border gives up its classes:
    // StepIfPassable needs the class at both ends of a step, and nothing can cross the edge.
    // Corners are cleared twice, which changes nothing.
    for (int32_t x = 0; x < width_; ++x) {
        Flags(x) &= ~kMoveClasses;
        Flags(x + width_ * (height_ - 1)) &= ~kMoveClasses;
    }
    for (int32_t y = 0; y < height_; ++y) {
        Flags(width_ * y) &= ~kMoveClasses;
        Flags(width_ - 1 + width_ * y) &= ~kMoveClasses;
    }
}

void Map::KeepMovementClasses(int32_t location, uint32_t classes) {
    // The AND can only take bits away; a class removed earlier does not come back through this
    // call.
    if (ValidLocation(location)) Flags(location) &= KeptMovementClasses(classes);
}

namespace {

// Whether a mover of the class may leave a location of flag word `f` in the direction: the
// location admits the class, and a coast lets water movers out only through its water sides
// and land movers only through its land sides.
bool MayLeave(uint32_t f, int32_t direction, uint32_t movement_class) {
    if (!(f & movement_class)) return false;
    // Only a location with both classes is a coast whose sides matter. If side 2 is land, a land
    // mover may leave in direction 2 and a water mover may not; an air mover meets neither test.
    if ((f & kMoveLand) && (f & kMoveWater)) {
        const bool coast = (f >> (kLocCoastShift + direction)) & 1;
        if ((movement_class & kMoveWater) && coast) return false;
        if ((movement_class & kMoveLand) && !coast) return false;
    }
    return true;
}

}  // namespace

int32_t Map::StepIfPassable(int32_t location, int32_t direction, uint32_t movement_class) const {
    uint32_t f = 0;
    // A step that cannot be made returns the start itself, so callers compare the result with the
    // location they passed.
    if (!GetLocationFlags(location, &f) || direction < 0 || direction > 7) return location;
    if (!MayLeave(f, direction, movement_class)) return location;
    const int32_t n = Neighbour(location, direction);
    // The side test applies to leaving only; to enter, the neighbour just has to admit the class.
    return (MovementClasses(n) & movement_class) ? n : location;
}

int32_t Map::StepIfPassable(std::span<const uint32_t> flags, int32_t location, int32_t direction,
                            uint32_t movement_class) const {
    // This form works on a set of flags kept apart from the map, such as InitialMovementFlags
    // returns, so both ends are also checked against the size of that set.
    if (!ValidLocation(location) || static_cast<size_t>(location) >= flags.size() || direction < 0 || direction > 7)
        return location;
    if (!MayLeave(flags[static_cast<size_t>(location)], direction, movement_class)) return location;
    const int32_t n = Neighbour(location, direction);
    const bool enters = n >= 0 && static_cast<size_t>(n) < flags.size() && (flags[static_cast<size_t>(n)] & movement_class);
    return enters ? n : location;
}

// ---------------------------------------------------------------- geometry

int32_t Map::WrappedDelta(int32_t d, int32_t size) const {
    d = std::abs(d);
    // On a wrapping map of size 10, a difference of 8 is 2 the other way round.
    return wrap ? std::min(d, size - d) : d;
}

int32_t Map::Distance(int32_t a, int32_t b) const {
    if (width_ <= 0) return 0;
    const int32_t dx = WrappedDelta(b % width_ - a % width_, width_);
    const int32_t dy = WrappedDelta(b / width_ - a / width_, height_);
    // The larger difference counts, since a diagonal step covers a column and a row at once: 3
    // columns and 2 rows are a distance of 3.
    return std::max(dx, dy);
}

int32_t Map::DistanceSquared(int32_t a, int32_t b) const {
    if (width_ <= 0) return 0;
    const int32_t dx = WrappedDelta(b % width_ - a % width_, width_);
    const int32_t dy = WrappedDelta(b / width_ - a / width_, height_);
    return dx * dx + dy * dy;
}

float Map::EuclideanDistance(int32_t a, int32_t b) const {
    return std::sqrt(static_cast<float>(DistanceSquared(a, b)));
}

int32_t Map::DistanceWithWrap(int32_t a, int32_t b, bool* wraps_x, bool* wraps_y) const {
    *wraps_x = *wraps_y = false;
    if (width_ <= 0) return 0;
    const int32_t dx = std::abs(b % width_ - a % width_);
    const int32_t dy = std::abs(b / width_ - a / width_);
    // Wrapping is reported only when strictly shorter: with width 10, a difference of 5 stays
    // direct and 6 wraps.
    if (wrap) {
        *wraps_x = width_ - dx < dx;
        *wraps_y = height_ - dy < dy;
    }
    return std::max(WrappedDelta(dx, width_), WrappedDelta(dy, height_));
}

int32_t Map::DirectionTo(int32_t a, int32_t b) const {
    if (a == b || width_ <= 0) return kNoDirection;
    int32_t dx = b % width_ - a % width_;
    int32_t dy = b / width_ - a / width_;
    // Folds each difference to the shorter way round. From column 1 to column 9 on a width of 10,
    // dx is 8, more than 5, and becomes -2, so the direction is to the left.
    if (wrap) {
        if (dx < -(width_ / 2)) dx += width_;
        if (dx > width_ / 2) dx -= width_;
        if (dy < -(height_ / 2)) dy += height_;
        if (dy > height_ / 2) dy -= height_;
    }
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    // A direction is straight when half the longer difference, rounded down, reaches the shorter
    // one. dx 1, dy 2 gives 1 >= 1 and so 4; dx 2, dy 3 gives 1 against 2 and falls through to the
    // diagonal 3.
    if (ay / 2 >= ax) return dy >= 0 ? 4 : 0;
    if (ax / 2 >= ay) return dx < 0 ? 6 : 2;
    if (dx < 0) return dy < 0 ? 7 : 5;
    return dy < 0 ? 1 : 3;
}

bool Map::IsAdjacent(int32_t a, int32_t b) const {
    if (width_ <= 0) return false;
    // Plain differences, without regard to wrap. A location counts as adjacent to itself.
    return std::abs(b % width_ - a % width_) <= 1 && std::abs(b / width_ - a / width_) <= 1;
}

int32_t Map::Midpoint(int32_t a, int32_t b) const {
    if (width_ <= 0) return -1;
    auto mid = [this](int32_t p, int32_t q, int32_t size) {
        const int32_t low = std::min(p, q);
        const int32_t high = std::max(p, q);
        // When the way round the edge is shorter, the middle lies on that way: 1 and 9 on a size
        // of 10 give (1 + 9 + 10) / 2 = 10, which folds to 0 and not to 5.
        if (wrap && size - (high - low) < high - low) {
            int32_t m = (low + high + size) / 2;
            if (m >= size) m -= size;
            return m;
        }
        return (low + high) / 2;
    };
    return mid(a % width_, b % width_, width_) + width_ * mid(a / width_, b / width_, height_);
}

// ---------------------------------------------------------------- other lookups

Geography* Map::geography() const { return world_ ? &world_->geography() : nullptr; }

void Map::AddFlagWhere(uint32_t test_bits, uint32_t add_bits) {
    // One of the test bits is enough; they need not all be set.
    for (MapLocation& l : locations_)
        if (l.flags & test_bits) l.flags |= add_bits;
}

bool Map::InSubArea(int32_t location) const {
    if (!ValidLocation(location) || sub_area_width <= 0 || sub_area_height <= 0) return false;
    const int32_t x = location % width_;
    const int32_t y = location / width_;
    // Folding the offset lets the area run over the edge. With width 10, sub_area_x 9 and a width
    // of 3, column 0 has offset 1 and is inside.
    return FloorMod(x - sub_area_x, width_) < sub_area_width &&
           FloorMod(y - sub_area_y, height_) < sub_area_height;
}

bool Map::InRetreatArea(int32_t side_player, uint32_t flags) const {
    // Anyone who is not the first combatant is treated as the defender, and so is everyone when
    // there is no world.
    const bool attacker = world_ && world_->state().CombatantPlayers[0] == side_player;
    return (flags & (attacker ? kLocRetreatAttacker : kLocRetreatDefender)) != 0;
}

// ---------------------------------------------------------------- the map block

int Map::Save(RecordWriter& out) const {
    const size_t start = out.size();
    out.WriteI32(width_);
    out.WriteI32(height_);
    out.WriteI32(kMapCellRecordSize);
    for (const MapCell& c : cells_) {
        out.WriteI16(c.tile);
        out.WriteI16(c.shade);
        out.WriteF32(c.elevation);
    }
    // The file-progress display advances after every chunk of 64 records. It runs a script,
    // so it is told only once the cells are written, at the positions the chunks ended at.
    for (size_t done = 0; done < cells_.size();) {
        // The last chunk may be short: 200 cells in chunks of 64 are reported at 64, 128, 192 and
        // 200. The 12 added below is the header of three 32-bit values.
        done = std::min(done + kMapProgressChunk, cells_.size());
        ReportFileProgress(start + 12 + done * kMapCellRecordSize);
    }
    return 1;
}

void Map::ReportFileProgress(size_t position) const {
    if (world_) world_->state().UpdateFileProgress(position);
}

namespace {

// Reads and checks the header of a map block; the cells must all be there.
bool ReadMapHeader(RecordReader& in, int32_t* w, int32_t* h) {
    int32_t record_size = 0;
    if (!in.ReadI32(w) || !in.ReadI32(h) || !in.ReadI32(&record_size)) return false;
    // The limits are those of Create, checked in 64 bits before anything is allocated from sizes a
    // damaged file could hold.
    if (*w < 1 || *h < 1 || *w > kMaxMapSide || *h > kMaxMapSide ||
        int64_t{*w} * *h > kMaxMapLocations)
        return false;
    // The program never writes another record size; a file that has one is not ours.
    if (record_size != kMapCellRecordSize) return false;
    return in.Holds(static_cast<uint64_t>(*w) * static_cast<uint64_t>(*h), kMapCellRecordSize);
}

}  // namespace

int Map::Load(RecordReader& in, bool new_sprite_list) {
    const size_t start = in.position();
    int32_t w = 0, h = 0;
    if (!ReadMapHeader(in, &w, &h)) {
        platform::DebugOutput("Map::Load - bad or truncated map block\r\n");
        // A bad header puts the reader back at the start of the block, so the caller can go on
        // from there.
        in.Rewind(start);
        return 0;
    }
    // Read into cells of its own: the progress display after each chunk runs a script,
    // which must see the map as it was.
    std::vector<MapCell> cells(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < cells.size(); ++i) {
        MapCell& c = cells[i];
        // The results of the reads are not tested because ReadMapHeader has already made sure that
        // every record is there.
        in.ReadI16(&c.tile);
        in.ReadI16(&c.shade);
        in.ReadF32(&c.elevation);
        if ((i + 1) % kMapProgressChunk == 0 || i + 1 == cells.size()) ReportFileProgress(in.position());
    }
    if (!Create(w, h, new_sprite_list)) return 0;
    {
        std::lock_guard lock(location_lock_);
        // Create made blank cells of the same count, so the exchange keeps the sizes in step with
        // the other arrays.
        cells_ = std::move(cells);
    }
    // Create projected the view's grid over cells that were not read yet: the grid is the
    // file's ground only once they are in.
    if (hooks.view) hooks.view->BuildGrid();
    return 1;
}

int Map::SkipMapData(RecordReader& in) const {
    int32_t w = 0, h = 0;
    if (!ReadMapHeader(in, &w, &h)) return 0;
    return in.Skip(static_cast<size_t>(w) * static_cast<size_t>(h) * kMapCellRecordSize) ? 1 : 0;
}

int Map::SaveLocationFlags(RecordWriter& out) const {
    std::vector<uint32_t> flags(locations_.size());
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = locations_[i].flags;
    return SaveLocationFlags(out, flags);
}

int Map::SaveLocationFlags(RecordWriter& out, std::span<const uint32_t> flags) const {
    // The set may have been worked out apart from the map, but it must have one word for each
    // location.
    if (flags.size() != locations_.size()) return 0;
    const size_t start = out.size();
    out.WriteI32(location_count_);
    for (uint32_t f : flags) out.WriteU32(f);
    // Only full steps are reported, so a shorter rest at the end passes silently, as in
    // LoadLocationFlags. The 4 added is the count written first.
    for (size_t i = kFlagProgressStep; i <= locations_.size(); i += kFlagProgressStep)
        ReportFileProgress(start + 4 + i * 4);
    return 1;
}

int Map::LoadLocationFlags(RecordReader& in) {
    int32_t count = 0;
    // The count must match the present grid, so the map itself has to be loaded before its flags.
    if (!in.ReadI32(&count) || count != location_count_ || !in.Holds(static_cast<uint64_t>(count), 4)) return 0;
    std::vector<uint32_t> flags(static_cast<size_t>(count));
    for (size_t i = 0; i < flags.size(); ++i) {
        in.ReadU32(&flags[i]);
        if ((i + 1) % kFlagProgressStep == 0) ReportFileProgress(in.position());
    }
    // The progress display may have made another map meanwhile: its flags are not these.
    if (count != location_count_) return 0;
    // Whole words are replaced, explored bits and movement classes alike, and only once all of
    // them have been read.
    for (size_t i = 0; i < flags.size(); ++i) locations_[i].flags = flags[i];
    return 1;
}

}  // namespace qorse
