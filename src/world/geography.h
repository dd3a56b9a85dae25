#pragma once
// The geography of the map: for every location its region, continent and ocean, and the list
// of regions with their names, peoples, owners, strengths and borders.
//
// Regions are the political areas. Scripts draw border lines and find the areas they enclose
// (`FindRegions`), or the regions grow around the cities and villages (`AutoRegions`); their
// owners are recomputed each turn from what stands inside them. Continents and oceans are the
// connected areas of land and of water movement, numbered on first use, which the path finder
// and the free-location searches compare.
//
// Threads: the main thread owns the geography. The path-finding worker reads continent and
// ocean ids, numbering them on demand (`Ready`); the lock, re-entrant because the locked
// operations call each other, serialises that against the finders, loads and resets.
// Single-cell reads of region ids are taken without it, on the main thread only.
//
// Sizes: the geography follows the map's grid (the map re-creates it whenever its size
// changes), so location indices of the map are cell indices here.

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record_io.h"

namespace qorse {

class Map;

inline constexpr int kRegionPlayers = 16;
// Region ids are bytes, and 255 marks a cell without a region while regions are found: at
// most 255 regions can be told apart.
inline constexpr int32_t kNoRegion = 255;
inline constexpr int32_t kMaxRegions = 255;
// A region record keeps its name length in one byte that counts the terminating zero.
inline constexpr size_t kMaxRegionName = 254;
// Continent and ocean ids as the saved cells hold them: 16-bit, 1..0x7fff.
inline constexpr int32_t kMaxSavedAreaId = 0x7fff;
// The seeds that `AutoRegions` grows regions from.
inline constexpr int kMaxCitySeeds = 20;
inline constexpr int kMaxVillageSeeds = 20;

// Cell flag bits.
inline constexpr uint8_t kCellBorder = 0x1;
inline constexpr uint8_t kCellVisited = 0x2;  // work bits of the floods
inline constexpr uint8_t kCellQueued = 0x4;

struct GeographyCell {
    uint8_t region = 0;
    uint8_t flags = 0;
    // Numbered without wrapping (see FindGeography); saved in 16 bits.
    int32_t continent = 0;
    int32_t ocean = 0;
};

// A border cell of a region and the neighbouring region it faces.
struct RegionBorder {
    int32_t location = 0;
    int32_t neighbour = 0;
};

// A city or village that a region grows around: its location and the bits of the races and
// faiths that live there.
struct RegionSeed {
    int32_t location = 0;
    uint8_t races = 0;
    uint8_t faiths = 0;
};

// What counts for a region's owner: an army's rating, or a city's or village's points.
struct RegionHolding {
    enum Kind { kArmy, kVillage, kCity };
    Kind kind = kArmy;
    int32_t location = -1;
    int32_t owner = -1;
    int32_t rating = 0;     // an army's: the sum of its units' AI ratings
    uint32_t movement = 0;  // an army's movement classes (air 0x100000, water 0x80000)
};

class Region {
public:
    int32_t centre = 0;
    int32_t size = 0;
    uint8_t races = 0;
    uint8_t faiths = 0;
    int32_t owner = -1;
    int32_t index = -1;
    std::array<int32_t, kRegionPlayers> standing{};
    std::array<int32_t, kRegionPlayers> strength{};
    std::array<int32_t, kRegionPlayers> land_strength{};
    std::array<int32_t, kRegionPlayers> water_strength{};
    std::array<int32_t, kRegionPlayers> air_strength{};
    std::array<int32_t, kRegionPlayers> city_points{};

    // A region without a name reads as "", but keeps apart from one named "": the saved
    // record tells them apart (length 0 or 1).
    void SetName(std::string_view text);
    std::string_view GetName() const { return name_; }
    bool HasName() const { return has_name_; }
    void ClearName() {
        name_.clear();
        has_name_ = false;
    }

    // Races and faiths 0..7; others have no bit.
    bool HasRace(int32_t r) const { return Bit(races, r); }
    bool HasFaith(int32_t f) const { return Bit(faiths, f); }
    void SetRace(int32_t r, bool on) { SetBit(races, r, on); }
    void SetFaith(int32_t f, bool on) { SetBit(faiths, f, on); }

    void ClearStrengths();
    // Players outside 0..15 add nothing.
    void AddArmyStrength(int32_t owner, int32_t rating, uint32_t movement);
    void AddCityPoint(int32_t player);
    int32_t GetOwner() const { return owner; }
    // The sum; all 0 for a player outside 0..15.
    int32_t GetPlayerStrength(int32_t player, int32_t* land, int32_t* water, int32_t* air) const;
    // The owner that the points and strengths give (the current one when they decide
    // nothing); `player_races` is each player's race.
    int32_t ComputeOwner(std::span<const int32_t, kRegionPlayers> player_races) const;

    // Entries facing one neighbouring region stand together, newest first, and a new
    // neighbouring region's group goes first. An equal entry is not added again.
    void AddBorder(int32_t location, int32_t neighbour);
    void ClearBorders() { groups_.clear(); }
    // The neighbouring regions in list order, one per group.
    std::vector<int32_t> AdjacentRegions() const;
    // The border cells facing the neighbouring region, in list order.
    std::vector<int32_t> BorderLocations(int32_t neighbour) const;
    // The first of them whose location admits one of the classes of the mask, in list order;
    // -1 when none does (the classes are the map's).
    int32_t FirstBorderLocation(const Map& map, int32_t neighbour, uint32_t class_mask) const;
    // Every entry in list order.
    std::vector<RegionBorder> Borders() const;

private:
    static bool Bit(uint8_t bits, int32_t n) { return n >= 0 && n < 8 && ((bits >> n) & 1u); }
    static void SetBit(uint8_t& bits, int32_t n, bool on) {
        if (n < 0 || n >= 8) return;
        bits = static_cast<uint8_t>(on ? bits | (1u << n) : bits & ~(1u << n));
    }
    struct Group {
        int32_t neighbour = 0;
        std::vector<int32_t> locations;  // oldest first; the list reads them newest first
    };
    // Adds without looking for an equal entry (the finders know there is none).
    void AppendBorder(int32_t location, int32_t neighbour);
    friend class Geography;

    std::string name_;
    bool has_name_ = false;
    std::vector<Group> groups_;  // list order
};

class Geography {
public:
    Geography() = default;
    Geography(const Geography&) = delete;
    Geography& operator=(const Geography&) = delete;

    // ---- life cycle ----
    // No cells, no regions, the default region unnamed, nothing computed.
    void Clear();
    // Zeroed cells of the size (regions 0, no borders, no continents or oceans) and no
    // regions; 1, or 0 (and cleared) for a size the map would refuse.
    int Create(int32_t width, int32_t height);
    // Create, when the size is not the geography's already (the map's grid changed size).
    void FollowMapSize(int32_t width, int32_t height);
    // Every cell zeroed; the regions stay.
    void ResetCells();
    // Continents and oceans are computed again on next use.
    void Reset();

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t CellCount() const { return static_cast<int32_t>(cells_.size()); }
    std::span<const GeographyCell> Cells() const { return cells_; }

    // ---- continents and oceans ----
    // Numbers continents and oceans when they are not current for the map (never computed,
    // reset since, or the map's grid changed since), and returns with the lock held: the ids
    // read under it are those of one numbering.
    std::unique_lock<std::recursive_mutex> Ready(const Map& map);
    // Numbers them now.
    void FindGeography(const Map& map);

    // Read under the lock that `Ready` returned. 0 (no id) for a location outside the cells.
    int32_t ContinentAt(int32_t location) const {
        return InCells(location) ? cells_[static_cast<size_t>(location)].continent : 0;
    }
    int32_t OceanAt(int32_t location) const {
        return InCells(location) ? cells_[static_cast<size_t>(location)].ocean : 0;
    }
    // False when either location lies outside the cells.
    bool SameContinent(int32_t a, int32_t b) const {
        return InCells(a) && InCells(b) && ContinentAt(a) == ContinentAt(b);
    }
    bool SameOcean(int32_t a, int32_t b) const {
        return InCells(a) && InCells(b) && OceanAt(a) == OceanAt(b);
    }
    // The number of cells with the location's continent (ocean); 0 outside the cells.
    int32_t ContinentSize(const Map& map, int32_t location);
    int32_t OceanSize(const Map& map, int32_t location);
    void LargestContinentAndOcean(const Map& map, int32_t* continent_size, int32_t* ocean_size);

    // ---- regions ----
    // -1 outside the cells, else the cell's region id 0..255.
    int32_t RegionAt(int32_t location) const {
        return InCells(location) ? cells_[static_cast<size_t>(location)].region : -1;
    }
    int32_t RegionAtXY(const Map& map, int32_t x, int32_t y) const;
    // The region under a screen point; `fallback` (the last recorded screen-centre region)
    // when the point hits no location or one the local player cannot see.
    int32_t RegionAtScreen(const Map& map, int32_t x, int32_t y, int32_t fallback) const;
    int32_t RegionCount() const { return static_cast<int32_t>(regions_.size()); }
    // The region for 0 <= id < count, else the default region.
    Region& GetRegion(int32_t id) {
        return id >= 0 && id < RegionCount() ? regions_[static_cast<size_t>(id)] : default_region_;
    }
    const Region& GetRegion(int32_t id) const { return const_cast<Geography*>(this)->GetRegion(id); }
    Region& DefaultRegion() { return default_region_; }

    // Sets the border bit on the cells of the line; 0 (nothing set) when an end lies outside
    // the cells.
    int MarkBorder(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Regions as the border lines enclose them: 1, or 0 when the work space cannot be had
    // (nothing changed).
    int FindRegions();
    // Regions around the seeds, cities first: each cell goes to the nearest seed by the
    // map's distance, a village's counted three times. More than 20 of either kind logs and
    // changes nothing (0).
    int AutoRegions(const Map& map, std::span<const RegionSeed> cities, std::span<const RegionSeed> villages);
    // Every region's strengths and city points again from what stands in it; holdings on
    // locations without a region count for the default region.
    void RecountRegions(std::span<const RegionHolding> holdings);

    // ---- the saved game's region section ----
    // The cells as held.
    int Save(RecordWriter& out) const;
    // The cells with the continents and oceans that `flags` (every location's flag word of
    // the map, as a load of the game will leave them) give: a loaded geography numbers them
    // again over its own flags, and a save of it writes the same ids, whether or not this
    // one had numbered them (or numbered them before the flags last changed).
    int Save(RecordWriter& out, const Map& map, std::span<const uint32_t> flags) const;
    // All or nothing: a section that does not read whole changes nothing (0). The version of
    // the file being read is the game's (0 there: this program's own). A section whose cells
    // are not of the size of the map (when the map has cells) is refused.
    int Load(RecordReader& in);
    int Load(RecordReader& in, int32_t version);
    // The map whose grid the geography follows and the game's version of the file being
    // read; either may be null (a bare geography).
    void Attach(const Map* map, const int32_t* version) {
        map_ = map;
        version_source_ = version;
    }

    std::recursive_mutex& lock() { return lock_; }

private:
    bool InCells(int32_t location) const {
        return location >= 0 && static_cast<size_t>(location) < cells_.size();
    }
    // Wrapped neighbour of a cell by this geography's own size.
    int32_t WrappedNeighbour(int32_t location, int direction) const;
    // What a numbering fills: the cells, by the map's steps for the movement class over the
    // map's flag words, or over `flags` (one per location) when they are given.
    struct AreaSteps {
        const Map* map;
        std::span<const uint32_t> flags;
        std::vector<GeographyCell>* cells;
        std::vector<int32_t>* work;
        uint32_t movement_class;
    };
    // Gives every cell reachable from `start` through unnumbered cells the id and returns
    // their number.
    static int32_t FillArea(const AreaSteps& steps, int32_t GeographyCell::*field, int32_t start, int32_t id);
    // Numbers every cell's area from 1; `overflow` (when given) is logged where the ids pass
    // the saved 16 bits.
    static void NumberAreas(const AreaSteps& steps, int32_t GeographyCell::*field, const char* overflow);
    // Count, centre and border list of every region from the cells; with `mark_higher` a
    // cell facing a region of a higher id becomes a border cell.
    void DescribeRegions(std::vector<Region>& regions, std::vector<GeographyCell>& cells, bool mark_higher) const;

    void WriteSection(RecordWriter& out, std::span<const GeographyCell> cells) const;

    mutable std::recursive_mutex lock_;
    std::vector<GeographyCell> cells_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    Region default_region_;
    std::vector<Region> regions_;
    std::vector<int32_t> work_;  // the floods' work list, held only during a flood
    bool computed_ = false;
    uint32_t map_generation_ = 0;  // of the grid the ids were computed for
    const Map* map_ = nullptr;
    const int32_t* version_source_ = nullptr;
};

}  // namespace qorse
