#pragma once
// The one map of the game: a width x height grid that wraps around in both directions, with
// one cell (terrain tile, shade, elevation) and one location (sprite chain, flag word) per
// grid position. The same object serves the world map and the tactical maps of combats and
// locations: switching maps re-creates its grid. It owns the world's sprite list.
//
// Threads: the main thread owns the map. The path-finding worker reads cells, flags and
// chains; the location lock guards every change of a sprite chain and the worker's walk of a
// chain (`IsBlockedForPath`), so a chain is never seen half-changed.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graphics/terrain_view.h"
#include "script/object.h"
#include "platform/record_io.h"
#include "world/move_map.h"
#include "world/sprite_animation.h"
#include "world/visit_map.h"
#include "world/sprite_list.h"
#include "world/terrain_types.h"
#include "world/tile_set.h"

namespace qorse {

class Army;
class Display;
class Geography;
class Sprite;
class World;

// Directions 0..7 clockwise from north; 8 means none.
inline constexpr int32_t kNoDirection = 8;
inline constexpr int32_t kDirectionDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr int32_t kDirectionDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// The location flag word.
inline constexpr uint32_t kLocExploredMask = 0xff;  // bit p: explored by player p (0..7)
inline constexpr uint32_t kLocBlocked = 0x200;      // outside the round combat area
inline constexpr uint32_t kLocRetreatAttacker = 0x400;
inline constexpr uint32_t kLocRetreatDefender = 0x800;
inline constexpr uint32_t kLocCityWallBits = 0x7000;
inline constexpr uint32_t kLocWallSections = 0x38000;
inline constexpr uint32_t kMoveLand = 0x40000;
inline constexpr uint32_t kMoveWater = 0x80000;
inline constexpr uint32_t kMoveAir = 0x100000;
inline constexpr uint32_t kMoveClasses = 0x1c0000;
// The mask that keeps of a flag word only the movement classes given (and every other bit).
constexpr uint32_t KeptMovementClasses(uint32_t classes) { return classes | ~kMoveClasses; }
inline constexpr uint32_t kLocInsideWalls = 0x200000;
inline constexpr uint32_t kLocGate = 0x400000;
inline constexpr uint32_t kLocGatePassage = 0x800000;
inline constexpr uint32_t kLocCoastBits = 0xff000000;  // bit 24 + d: non-water on side d
inline constexpr int kLocCoastShift = 24;

// The largest grid the map accepts: every size a script or a file gives is checked against
// it before anything is allocated.
inline constexpr int32_t kMaxMapSide = 4096;
inline constexpr int32_t kMaxMapLocations = 1 << 20;
inline constexpr int32_t kMapCellRecordSize = 8;
inline constexpr int32_t kPathBallCount = 200;

// 8 bytes in the map block: int16 tile, int16 shade, float32 elevation of the north-west
// corner (the four corners of cell (x, y) are the elevations of (x, y), (x+1, y), (x, y+1)
// and (x+1, y+1)).
struct MapCell {
    int16_t tile = 0;
    int16_t shade = 0;  // 0 fully lit .. 128 unknown: the local player's fog of war
    float elevation = 0.0f;
};

// A location's flag word. The path-finding worker reads flag words (movement classes,
// blocked locations) while the main thread changes them (exploration on every move, movement
// classes, edits), so every access is a relaxed atomic one: a reader sees the old word or the
// new one, never a torn one. The main thread is the only writer, so a change is a load and a
// store, not a locked read-modify-write.
class LocationFlags {
public:
    LocationFlags() = default;
    LocationFlags(uint32_t value) : value_(value) {}  // NOLINT: reads as the word it holds
    LocationFlags(const LocationFlags& other) : value_(other.load()) {}
    LocationFlags& operator=(const LocationFlags& other) {
        store(other.load());
        return *this;
    }
    LocationFlags& operator=(uint32_t value) {
        store(value);
        return *this;
    }
    operator uint32_t() const { return load(); }  // NOLINT
    LocationFlags& operator|=(uint32_t bits) {
        store(load() | bits);
        return *this;
    }
    LocationFlags& operator&=(uint32_t bits) {
        store(load() & bits);
        return *this;
    }
    LocationFlags& operator^=(uint32_t bits) {
        store(load() ^ bits);
        return *this;
    }

private:
    uint32_t load() const {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(value_)).load(std::memory_order_relaxed);
    }
    void store(uint32_t value) {
        std::atomic_ref<uint32_t>(value_).store(value, std::memory_order_relaxed);
    }
    alignas(std::atomic_ref<uint32_t>::required_alignment) uint32_t value_ = 0;
};

struct MapLocation {
    Sprite* head = nullptr;  // first sprite of the chain (guarded by the location lock)
    LocationFlags flags;
};

// The terrain view's side of the fog of war: it lights each vertex by its cell's shade, so it
// must hear when shades change.
class ShadeListener {
public:
    virtual ~ShadeListener() = default;
    // The shade of cell (column, row) changed: its vertex is lit and drawn again.
    virtual void VertexChanged(int32_t column, int32_t row) = 0;
    // Every shade may have changed: the whole grid is projected and lit again.
    virtual void ShadesChanged() = 0;
};

// The layers the map draws through or reads from, built apart from it. Each may be null: the
// map then behaves as with nothing to show (no projection, no kels, no terrain types).
// The program gives the map the display's terrain view (which projects through its camera and
// holds the dirty lists and wrap offsets) and a projection and kel players over it
// (world/map_view.h); the terrain types are the map's own tile set unless a test gives others.
struct MapHooks {
    MapProjection* projection = nullptr;
    SpriteGraphics* graphics = nullptr;
    DirtyRectSink* terrain_dirty = nullptr;
    TerrainTypes* terrain = nullptr;
    ShadeListener* shade_listener = nullptr;
    TerrainView* view = nullptr;
};

// The order in which the nine wrap copies of a sprite are tried, by rotation index div 2: the
// copies behind the centre copy first, so that the one in front is drawn last.
inline constexpr int32_t kWrapCopyOrder[4][9] = {
    {7, 6, 0, 5, 8, 1, 4, 2, 3},
    {4, 5, 7, 2, 8, 6, 3, 1, 0},
    {3, 2, 4, 1, 8, 5, 0, 6, 7},
    {0, 1, 3, 6, 8, 2, 7, 5, 4},
};
inline constexpr int32_t kUnshiftedCopy = 8;
// The map view, inclusive.
inline constexpr ScreenRect kMapViewRect{0, 0, 639, 383};

// A submap picture's pixels as values: bytes of an 8-bit picture, signed 16-bit words of a
// 16-bit one.
struct SubmapPage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> values;
    // The value at (x, y); false outside the page.
    bool At(int32_t x, int32_t y, int32_t* out) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        *out = values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        return true;
    }
};
// The finer cells of one world location on a location map, per side and in all.
inline constexpr int32_t kSubmapBlockSide = 16;
inline constexpr int32_t kSubmapBlockCells = kSubmapBlockSide * kSubmapBlockSide;

class Map {
public:
    Map();
    ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    // ---- life cycle ----
    // 1, or 0 for a size outside 1..kMaxMapSide per side and kMaxMapLocations in all, or when
    // the grid cannot be had (then the map is released). With a new sprite list every sprite
    // is freed; otherwise each is re-threaded onto the chain of its location (location 0 when
    // it lies outside the new grid).
    int Create(int32_t width, int32_t height, bool new_sprite_list);
    void Release(bool free_sprites);

    // Loads the tile set's text file; on success the terrain view takes its texture. 1 or 0
    // (the tile set as it was).
    int LoadTileSet(const char* file_name);

    // ---- grid access ----
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t LocationCount() const { return location_count_; }
    int32_t CellCount() const { return cell_count_; }
    bool ValidLocation(int32_t location) const {
        return location >= 0 && location < location_count_;
    }
    // Both wrap x and y into the grid by floor modulo (-1 gives the last column or row).
    int32_t LocationIndex(int32_t x, int32_t y) const;
    int32_t CellIndex(int32_t x, int32_t y) const { return LocationIndex(x, y); }
    // The neighbour in direction 0..7, across every edge; -1 for a location or direction
    // outside the map or 0..7.
    // Worked out rather than read from the table, which is large enough that a read of it
    // mostly misses the cache; both wrap the same way.
    int32_t Neighbour(int32_t location, int32_t direction) const {
        if (!ValidLocation(location) || static_cast<uint32_t>(direction) > 7) return -1;
        int32_t x = location % width_ + kDirectionDx[direction];
        int32_t y = location / width_ + kDirectionDy[direction];
        if (x < 0) x += width_;
        else if (x >= width_) x -= width_;
        if (y < 0) y += height_;
        else if (y >= height_) y -= height_;
        return x + width_ * y;
    }
    float ElevationAt(int32_t x, int32_t y) const;
    int32_t TextureAt(int32_t x, int32_t y) const;
    int32_t TerrainTypeAt(int32_t location) const;
    bool CellShade(int32_t location, int32_t* shade) const;
    std::span<MapCell> Cells() { return cells_; }
    std::span<const MapCell> Cells() const { return cells_; }
    bool GetLocationFlags(int32_t location, uint32_t* flags) const;
    bool GetLocationFlagsAt(int32_t x, int32_t y, uint32_t* flags) const;  // no wrap
    // Location flags by index; callers check the index.
    LocationFlags& Flags(int32_t location) { return locations_[static_cast<size_t>(location)].flags; }
    uint32_t MovementClasses(int32_t location) const;
    bool IsExplored(int32_t location, int32_t player) const;
    // Only players 0..7 have explored bits; others change nothing.
    void SetExplored(int32_t location, int32_t player, bool on);

    // ---- sprite chains ----
    int LinkSpriteAt(Sprite* sprite, int32_t location);
    int UnlinkSpriteAt(Sprite* sprite, int32_t location);
    // Under the location lock. A destination outside the map changes nothing (0).
    int MoveSprite(Sprite* sprite, int32_t from, int32_t to);
    // Links into the sprite list and onto the location; -1 (nothing changed) when the list
    // has no free id or the location lies outside the map.
    int32_t AddSprite(Sprite* sprite, int32_t location);
    int32_t SpriteIdAt(int32_t location, int32_t type) const;
    Sprite* SpriteAt(int32_t location, int32_t type) const;
    Army* ArmyAt(int32_t location) const;
    bool IsOccupied(int32_t location) const;
    bool HasStructureAt(int32_t location) const;
    // Also called from the path-finding worker.
    bool IsBlockedForPath(int32_t location) const;
    // The same for a caller that holds the location lock across many locations.
    bool IsBlockedForPathLocked(int32_t location) const;
    // Every location whose chain holds a sprite, in no particular order; the caller holds
    // the location lock. A flood reads blockers from it instead of from every chain.
    const std::vector<int32_t>& OccupiedLocationsLocked() const { return occupied_; }
    // The first army sprite of each location of the square of side 2 |radius| + 1 around the
    // location, column by column; stops when the callback returns 0.
    void ForEachArmyNear(int32_t location, int32_t radius,
                         const std::function<int(Sprite& army)>& callback) const;
    // The first sprite of a chain, for walks on the main thread.
    Sprite* ChainHead(int32_t location) const {
        return ValidLocation(location) ? locations_[static_cast<size_t>(location)].head : nullptr;
    }

    // ---- movement classes ----
    void UpdateCellMovementFlags(int32_t location);
    // The word UpdateCellMovementFlags makes of the location's word `flags`.
    uint32_t CellMovementFlags(int32_t location, uint32_t flags) const;
    bool RefreshCellMovementFlags(int32_t location);
    void InitMovementFlags(bool reset);
    // Every location's flag word as InitMovementFlags would leave it, the map unchanged. A
    // loaded game's flags are these (the load recomputes them), so a save writes them.
    std::vector<uint32_t> InitialMovementFlags(bool reset) const;
    void ClearEdgeMovement();
    void KeepMovementClasses(int32_t location, uint32_t classes);
    int32_t StepIfPassable(int32_t location, int32_t direction, uint32_t movement_class) const;
    // The same over `flags`, one word per location, in place of the map's own words.
    int32_t StepIfPassable(std::span<const uint32_t> flags, int32_t location, int32_t direction,
                           uint32_t movement_class) const;

    // ---- terrain editing (terrain_editing.cpp) ----
    // Sets the elevation of the corner (x, y) and smooths the ground around it, at most one
    // max slope per half location; every cell whose corner changed is refitted to its
    // elevation. 1.
    int SetElevation(int32_t x, int32_t y, float elevation);
    // Gives the cell a tile of the type that fits its neighbours, and the neighbours tiles
    // that fit it when its type changed. 1, or 0 without cells.
    int SetTerrain(int32_t x, int32_t y, int32_t type);
    // Puts the tile on the cell without fitting. 1, or 0 without cells.
    int ForceTexture(int32_t x, int32_t y, int32_t tile);
    // SetTerrain at the location's cell; 0 for a negative location or type.
    int PaintTerrain(int32_t location, int32_t type);
    // The editor's elevation brush: the cell's four corners move by the change (each set
    // with its smoothing, corners below 0.01 going to 0), the type becomes the paint terrain
    // that refits prefer, a cell sunk to sea level turns to water and a raised one refits
    // its neighbourhood; then the whole view is projected again. 0 for a negative location.
    int PaintElevation(int32_t location, int32_t type, float change);
    // Chooses a terrain type allowed at the cell's elevations: 1 when the type changed.
    int RefitTextureForElevation(int32_t x, int32_t y);
    // A type of the tile set that some rule gives tiles to (the rule index built first).
    bool TypeHasRules(int32_t type);

    // ---- geometry (wrapped only while `wrap` is set) ----
    int32_t Distance(int32_t a, int32_t b) const;
    int32_t DistanceSquared(int32_t a, int32_t b) const;
    float EuclideanDistance(int32_t a, int32_t b) const;
    int32_t DistanceWithWrap(int32_t a, int32_t b, bool* wraps_x, bool* wraps_y) const;
    int32_t DirectionTo(int32_t a, int32_t b) const;
    bool IsAdjacent(int32_t a, int32_t b) const;
    int32_t Midpoint(int32_t a, int32_t b) const;

    // ---- visibility and exploration (visibility.cpp) ----
    // Exploration (the explored bits of players 0..7) is replicated; the shades are the fog
    // of the local player only, drawn by this computer's terrain view. The sight passes run
    // only while fog is on (the line of sight of the view mode), and then mark exploration
    // as well.
    // The player's sight of `radius` around the location: explored bits within the radius,
    // and for the local player shades lowered, but not below `minimum_shade`. Nothing with
    // fog off.
    void RevealArea(int32_t location, int32_t radius, int32_t minimum_shade, int32_t player);
    // Every shade again for a player, from its explored bits and every sight on the map.
    void ResetVisibility(int32_t player);
    // Forgets every player's exploration, then resets the local player's fog.
    void ZeroVisibility();
    // The sight of a sprite that stepped from one location to the next (fog on).
    void UpdateSightOnMove(int32_t from, int32_t to, Sprite* sprite);
    // A map object of the player sees the location.
    bool IsSeenByPlayer(int32_t location, int32_t player);
    // The player of the local interface; -1 for none (also for a map outside a game).
    int32_t LocalPlayer() const;
    // ---- path finding (visit_map.cpp, line_of_sight.cpp, free_locations.cpp) ----
    // The army's cost of entering the location: `EffectiveValue` of its first unit (of its
    // first ship for a water army) on the location's terrain; 0 when not positive.
    int32_t MoveCost(int32_t location, Army& army) const;
    // 1 when a viewer at `from` sees `to` over the elevations and the siege features: the
    // heights are the least heights of the ends, the eye height is added at the viewer's.
    int HasLineOfSight(int32_t from, float from_height, int32_t to, float to_height, float eye_height) const;
    // The cheapest location of the visit map's last flood within `range` rings of the target
    // that sees it; -1 when none.
    int32_t FindFiringPosition(const VisitMap& visit, int32_t range, int32_t target, float eye_height) const;
    // The free-location searches: -1 when nothing is found (the deploy search answers the
    // location itself), and for a location outside the map.
    int32_t FindEmptyLocation(int32_t location, uint32_t classes) const;
    int32_t FindEmptyConnected(int32_t location, uint32_t classes, int32_t reference) const;
    int32_t FindEmptyConnectedNear(int32_t location, uint32_t classes, int32_t reference) const;
    int32_t FindDeployLocation(int32_t location, uint32_t classes) const;
    // A figure's cell on a tactical map: the location itself when it admits the classes,
    // holds no active army and no sprite (or only a passable one, location flags 0x200000
    // or 0x800000); else the nearest empty admitting cell of the first ring around it that
    // has one whose continent (land) or ocean (water) counts at least `minimum_size`
    // locations. The location itself when there is none.
    int32_t FindFreeCellInWaters(int32_t location, uint32_t classes, bool land, int32_t minimum_size) const;
    // An army stands there that is not dead, retreated, aboard a ship or a prisoner.
    bool HasActiveArmyAt(int32_t location) const;
    // An army of the movement mask may stand on the location: its classes meet the mask, no
    // active army stands there, and it holds no sprite, or only ones that let armies stand
    // (flags 0x200000 or 0x800000, or a first terrain sprite with sprite flag 0x40).
    bool CanStandAt(int32_t location, uint32_t mask) const;
    // The location itself when an army may stand there; else the nearest empty admitting
    // location of the first ring around it that has one (squared distance, the earlier on
    // ties); the location itself when there is none.
    int32_t FindNearestFreeCell(int32_t location, uint32_t mask) const;
    int32_t FindEmptyLocationBetween(int32_t a, int32_t b, uint32_t classes_a, uint32_t classes_b) const;
    int32_t FindLeastWatchedLocation(int32_t player, int32_t reference, uint32_t classes);
    // The continents and oceans of the world this map belongs to; null for a bare map, whose
    // locations are then all connected.
    Geography* geography() const;
    // Changes with every new grid and with every change that makes an earlier flood or
    // numbering of the map stale; the flood cache and the geography compare it.
    uint32_t Generation() const { return generation_.load(std::memory_order_relaxed); }
    void InvalidatePaths() { generation_.fetch_add(1, std::memory_order_relaxed); }
    // 8 neighbours per location, direction order; always wrapping.
    const int32_t* NeighbourTable() const { return neighbours_.data(); }

    // ---- other lookups ----
    void AddFlagWhere(uint32_t test_bits, uint32_t add_bits);
    bool InSubArea(int32_t location) const;
    // The retreat bit of a side in a flag word: the attacking side's when the player is the
    // game's first combatant.
    bool InRetreatArea(int32_t side_player, uint32_t flags) const;

    // ---- the map block and the location-flag block ----
    // Nothing is changed by a refused block: it is read and checked whole first.
    int Save(RecordWriter& out) const;
    int Load(RecordReader& in, bool new_sprite_list);
    int SkipMapData(RecordReader& in) const;
    int SaveLocationFlags(RecordWriter& out) const;
    // The block of the given words, one per location (0 for another count).
    int SaveLocationFlags(RecordWriter& out, std::span<const uint32_t> flags) const;
    int LoadLocationFlags(RecordReader& in);
    // A map file holds one map block (map_file.cpp). Saving replaces the file whole or leaves
    // it as it was (0); loading frees every sprite, recomputes the movement flags and takes
    // the map only when the whole block reads (0: not found or refused, the map as it was).
    int SaveMapFile(const std::string& name) const;
    int LoadMapFile(const std::string& name);
    static constexpr size_t kMapProgressChunk = 64;
    static constexpr size_t kFlagProgressStep = 256;

    // ---- tactical and level maps (tactical_files.cpp) ----
    // The files live in the temporary folder; each is written whole beside the old one and
    // renamed over it, so a failure leaves no half file (0). Readers refuse a damaged file
    // whole (0, the sprite list as it was) and give 0 for a missing one.
    // The combat snapshot: the sprites of the world that take part in the battle.
    int SaveCombatSnapshot();
    // Onto the tactical map just made; without append the location chains are emptied
    // first.
    int LoadCombatSnapshot(bool append);
    // The survivors of a battle, to carry them back to the world.
    int WriteCombatResultFile();
    // The whole result file, read before the world lets go of the battle's armies; false
    // when there is none. Removing it keeps one battle from reading another's.
    bool ReadCombatResultFile(std::string* bytes) const;
    void RemoveCombatResultFile() const;
    // The file of a dungeon level: the defender that holds it after the battle. It travels
    // to the other computers.
    int SaveLevel(int32_t level);
    // Adds the level file's records to the tactical map.
    int LoadLevel(int32_t level);
    // Before a battle in a dungeon: the level files of the place and of each level below it
    // that is held or was conquered; the files of every other level are removed. Nothing
    // happens when the id names no terrain sprite.
    void WriteDungeonLevelFiles(int32_t terrain_sprite_id);
    // Takes every sprite off the location chains; the sprite list keeps them.
    void EmptyLocationChains();

    // ---- the location view (location_view.cpp) ----
    // The sub-area x0..x1 by y0..y1 inclusive, in world locations, wrapped into the grid.
    void SetSubArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Both submap pictures (terrain types, heights) read into their pages; 0 when either
    // fails (the pages as they were).
    int LoadSubmapPages(const char* type_picture, const char* height_picture, Display* display);
    // The 16 x 16 block of a world tile: types from the type page (-1 outside it) and
    // heights from the height page (0 outside it or for a negative value), both at the
    // tile's place in the tile set's picture. 0 for no rectangle or one of no size.
    int ReadSubmapBlock(const TileAtlasRect* tile, int16_t types[kSubmapBlockCells], float heights[kSubmapBlockCells]) const;
    // The sub-area's world cells become a location map of 16 x 16 finer cells each, on the
    // tile set of the file named (kept as it is for none): the grid made anew, tiles fitted,
    // explored by everyone, darkened outside the battle's radius, not wrapping. 0 when it
    // could not be had (a grid that could not be made leaves no grid).
    int BuildLocationMap(const char* tile_set_file);

    // ---- the two sides on a tactical map (tactical_map.cpp) ----
    // The retreat areas of the attacking (0x400) and the defending side (0x800), by the
    // battle's kind; nothing when both are marked already.
    void SetUpRetreatAreas();
    // Marks the side's retreat flag (side 0 attacker, 1 defender) on the rectangle's
    // locations (ends inclusive, cut to the grid), row by row. With movement classes each
    // location's mark goes to the nearest location that fits them instead: the nearest free
    // one, or with a `reference` (-1 none) the nearest empty one connected to it; a location
    // without such a neighbour keeps its own mark.
    void MarkRetreatArea(int side, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t movement_class,
                         int32_t reference);
    // The side's retreat flag on every location outside the round area of the radius that
    // lies in the quarter behind an army looking the facing's way; nothing for a facing
    // outside 0..7.
    void MarkRetreatAreaBehind(int side, int32_t facing, int32_t radius);
    // The facing of the player's first army sprite; -1 when the player has none.
    int32_t FirstArmyFacing(int32_t player) const;
    // The location of the player's first army sprite whose first unit moves in the class
    // (land, water or air); -1 when there is none.
    int32_t FirstArmyLocationOfClass(int32_t player, uint32_t movement_class) const;
    // A flee mark at the centre of each side's retreat area, in the sprite list but on no
    // location chain; the defender's one location east when both centres meet.
    void AddFleeMarks();
    // Every location outside the battle's round area gets the unseen shade and, with block,
    // the blocked flag. Not on a city-siege map.
    void DarkenOutsideRadius(bool block);

    // ---- projection, picking and drawing (map_projection.cpp, map_draw.cpp) ----
    // Vertex (x 0..width, y 0..height) of the terrain grid: map-centred position, elevation
    // and the unit normal.
    void GetVertex(TerrainVertex* out, int32_t x, int32_t y) const;
    float InterpolatedElevation(float x, float y) const;
    // Both false without a view to project through.
    bool ProjectCellCenter(ProjectedPoint* out, int32_t x, int32_t y) const;
    // The siege map's feature heights raise a sprite by its location; `movement` is the
    // sprite's movement mask (only fliers are raised on a gate).
    bool ProjectSpritePosition(ProjectedPoint* out, int32_t x, int32_t y, uint32_t movement) const;
    int32_t LocationAtScreen(int32_t x, int32_t y) const;
    // The cell under the point, and the place inside it as two 8.8 fractions; -1 for none.
    int32_t ScreenToMapPoint(int32_t x, int32_t y, int32_t fractions[2]) const;
    void Rotate(float degrees);
    float GetRotation() const { return rotation; }
    void RefreshSpritePositions();
    int32_t SpriteIdAtScreen(int32_t x, int32_t y) { return sprites.SpriteIdAtScreen(x, y); }
    int32_t SpriteIdAtScreenOfType(int32_t x, int32_t y, int32_t type) {
        return sprites.SpriteIdAtScreenOfType(x, y, type);
    }
    // The per-tick sprite pass around a terrain refresh, through the view's display lists;
    // nothing without a view on a display.
    void InvalidateSprites();
    void DrawSprites(bool full);
    void DrawTileOutline(int32_t x, int32_t y, int32_t colour_index);
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
    // The wrap copies tried for the view's rotation: all nine while the view wraps, else
    // only the unshifted one.
    std::span<const int32_t> WrapCopies() const;

    World* world() const { return world_; }
    void SetWorld(World* world) { world_ = world; }
    std::mutex& location_lock() const { return location_lock_; }
    // The lock that keeps the path worker off the cells while they change: the find-move
    // service's busy lock once it exists. Edits of tiles and elevations on the main thread
    // hold it (`LockForEdit`); without a worker it locks nothing.
    void SetEditLock(std::mutex* lock) { edit_lock_ = lock; }
    std::unique_lock<std::mutex> LockForEdit() const {
        return edit_lock_ ? std::unique_lock<std::mutex>(*edit_lock_) : std::unique_lock<std::mutex>();
    }

    // Settings, in the order the game keeps them.
    int32_t city_scroll = 1;
    int32_t fog = 1;
    int32_t tactical_map = 0;
    float max_slope = 1.0f;
    int32_t view_zoom = 0;
    int32_t wrap = 1;
    SpriteList sprites;
    int32_t paint_terrain = 0;
    int32_t unknown_darkness = 128;
    int32_t unseen_darkness = 63;
    int32_t fringe = 3;
    int32_t sub_area_x = 0;
    int32_t sub_area_y = 0;
    int32_t sub_area_width = 0;
    int32_t sub_area_height = 0;
    float elevation_per_submap_value = 0.09375f;
    // What the location map is made from: the world cells of the sub-area (row by row),
    // each one's tile rectangle in the tile set's picture (none for a tile the set does not
    // know) and terrain type, kept while the location map exists; and the two submap pages.
    std::vector<MapCell> sub_area_copy;
    std::vector<std::optional<TileAtlasRect>> sub_area_tiles;
    std::vector<int32_t> sub_area_types;
    SubmapPage submap_types;
    SubmapPage submap_heights;
    int32_t current_terrain_sprite = -1;
    // The start procedures that a siege (0) and a battle in the open or at a building (1) run
    // as their combat map stands.
    std::array<ScriptObject, 2> siege_procs{};
    float rotation = 45.0f;
    int32_t rotation_index = 0;
    // A siege map's feature heights (the combat's `setgateheight`, `setwallheight`,
    // `setwalkheight`).
    float gate_height = 0.0f;
    float wall_height = 0.0f;
    float walk_height = 0.0f;
    TileSet tile_set;
    // Whether line of sight must pass both traversals (a siege of a city whose walls have
    // level 2 or more); the combat sets it for its battles, with the feature heights above.
    bool strict_sight = false;
    // Set by the map view while it redraws only what changed.
    bool incremental_drawing = false;
    MapHooks hooks;
    // The path planning's state, used only under the find-move service's busy lock.
    VisitMap visit_map;
    MoveMap move_map{*this};

private:
    int32_t SharedRandom(int32_t lo, int32_t hi);
    void ElevationChanged(int32_t x, int32_t y);
    void PutTile(int32_t x, int32_t y, int32_t tile);
    int LinkLocked(Sprite* sprite, int32_t location);
    int UnlinkLocked(Sprite* sprite, int32_t location);
    void ExploreForArmy(Sprite* sprite, int32_t location);
    int32_t WrappedDelta(int32_t d, int32_t size) const;
    void ReportFileProgress(size_t position) const;
    uint32_t CoastBits(int32_t location) const;
    void LowerShadeTo(int32_t location, int32_t shade);
    void SetShade(int32_t location, int32_t shade);

    World* world_ = nullptr;
    std::vector<int32_t> neighbours_;  // 8 per location
    std::vector<MapCell> cells_;
    int32_t cell_count_ = 0;
    std::vector<MapLocation> locations_;
    // The locations with a non-empty chain, and each location's place in that list (-1).
    std::vector<int32_t> occupied_;
    std::vector<int32_t> occupied_slot_;
    int32_t location_count_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::atomic<uint32_t> generation_{1};
    mutable std::mutex location_lock_;
    std::mutex* edit_lock_ = nullptr;
    // Set while a full reset recomputes the shades: it re-lights the whole view once at its
    // end instead of vertex by vertex.
    bool resetting_shades_ = false;
};

}  // namespace qorse
