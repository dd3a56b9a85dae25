/*
 * Divides the map into continents, oceans and regions and keeps what is known of each region.
 * Continents and oceans are flood fills over the steps the map allows; Ready refills them when
 * they are out of date and returns the lock under which their ids may be read. Regions come either
 * from border lines drawn with MarkBorder and filled by FindRegions, or from city and village
 * seeds in AutoRegions. Both work on copies and swap them in at the end, so a failed allocation
 * changes nothing. RecountRegions then gathers the strengths and city points from which
 * Region::ComputeOwner picks an owner. The lock is recursive, as the locking methods call one
 * another.
 */
#include "world/geography.h"

#include <algorithm>
#include <new>

#include "platform/debug_output.h"
#include "world/map.h"

namespace qorse {

namespace {

bool ValidPlayer(int32_t p) { return p >= 0 && p < kRegionPlayers; }

// The player holding the strictly highest positive value, or -1 when no one does.
int32_t SoleLeader(const std::array<int32_t, kRegionPlayers>& values) {
    // Starting from 0 keeps zero and negative values from leading. A tie lasts only until a higher
    // value comes: 5, 5, 7 gives the third player, while 3, 5, 5 gives -1.
    int32_t best = 0, leader = -1;
    bool tied = false;
    for (int32_t p = 0; p < kRegionPlayers; ++p) {
        const int32_t v = values[static_cast<size_t>(p)];
        if (v > best) {
            best = v;
            leader = p;
            tied = false;
        } else if (v == best && leader >= 0) {
            tied = true;
        }
    }
    return tied ? -1 : leader;
}

// Added as unsigned because signed overflow is undefined behaviour; a sum too large wraps around
// instead.
int32_t AddWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// ---------------------------------------------------------------- regions

void Region::SetName(std::string_view text) {
    // The saved record ends the name at its first zero byte and counts its length in a byte.
    text = text.substr(0, std::min(text.find('\0'), kMaxRegionName));
    // An empty text counts as a name too: has_name_ is set whatever the text holds.
    name_.assign(text);
    has_name_ = true;
}

// Only the counted values go; owner, name, races and borders stay, and ComputeOwner relies on the
// old owner still being there.
void Region::ClearStrengths() {
    strength.fill(0);
    land_strength.fill(0);
    water_strength.fill(0);
    air_strength.fill(0);
    city_points.fill(0);
}

void Region::AddArmyStrength(int32_t player, int32_t rating, uint32_t movement) {
    if (!ValidPlayer(player)) return;
    const auto p = static_cast<size_t>(player);
    strength[p] = AddWrapping(strength[p], rating);
    // Each army goes into exactly one part, air before water before land, so an army with both
    // land and water classes counts as water. Thus the three parts add up to the total.
    auto& part = (movement & kMoveAir) ? air_strength : (movement & kMoveWater) ? water_strength : land_strength;
    part[p] = AddWrapping(part[p], rating);
}

void Region::AddCityPoint(int32_t player) {
    if (ValidPlayer(player)) city_points[static_cast<size_t>(player)] += 1;
}

// All three pointers are written in every case and must not be null. An invalid player gets zeros
// rather than an error.
int32_t Region::GetPlayerStrength(int32_t player, int32_t* land, int32_t* water, int32_t* air) const {
    if (!ValidPlayer(player)) {
        *land = *water = *air = 0;
        return 0;
    }
    const auto p = static_cast<size_t>(player);
    *land = land_strength[p];
    *water = water_strength[p];
    *air = air_strength[p];
    return AddWrapping(AddWrapping(*land, *water), *air);
}

// City points decide first, then army strength. If neither has a sole leader the present owner
// keeps the region, and only a region without an owner goes to the first player whose race lives
// there.
int32_t Region::ComputeOwner(std::span<const int32_t, kRegionPlayers> player_races) const {
    if (const int32_t p = SoleLeader(city_points); p >= 0) return p;
    if (const int32_t p = SoleLeader(strength); p >= 0) return p;
    if (owner != -1) return owner;
    for (int32_t p = 0; p < kRegionPlayers; ++p)
        if (HasRace(player_races[static_cast<size_t>(p)])) return p;
    return -1;
}

// Does not look for a location entered before; the caller must rule that out or use AddBorder.
// This keeps DescribeRegions from searching the list for each cell.
void Region::AppendBorder(int32_t location, int32_t neighbour) {
    // Groups are kept in the order they were made and entries in the order they came; the
    // list reads both backwards, so a new group and a new entry each come first.
    for (Group& g : groups_) {
        if (g.neighbour == neighbour) {
            g.locations.push_back(location);
            return;
        }
    }
    groups_.push_back(Group{neighbour, {location}});
}

// Entering the same pair twice has no effect. The search runs through the neighbour's whole list,
// so this suits single additions rather than a pass over the map.
void Region::AddBorder(int32_t location, int32_t neighbour) {
    for (const Group& g : groups_)
        if (g.neighbour == neighbour && std::find(g.locations.begin(), g.locations.end(), location) != g.locations.end())
            return;
    AppendBorder(location, neighbour);
}

std::vector<int32_t> Region::AdjacentRegions() const {
    std::vector<int32_t> out;
    for (auto g = groups_.rbegin(); g != groups_.rend(); ++g) out.push_back(g->neighbour);
    return out;
}

// Copied backwards, newest entry first; a region that is no neighbour gives an empty list.
std::vector<int32_t> Region::BorderLocations(int32_t neighbour) const {
    for (const Group& g : groups_)
        if (g.neighbour == neighbour) return {g.locations.rbegin(), g.locations.rend()};
    return {};
}

// Takes the most recently added border location that admits one of the classes, or -1 when there
// is none.
int32_t Region::FirstBorderLocation(const Map& map, int32_t neighbour, uint32_t class_mask) const {
    for (int32_t location : BorderLocations(neighbour))
        if (map.MovementClasses(location) & class_mask) return location;
    return -1;
}

// The order agrees with calling BorderLocations for each of the AdjacentRegions in turn.
std::vector<RegionBorder> Region::Borders() const {
    std::vector<RegionBorder> out;
    for (auto g = groups_.rbegin(); g != groups_.rend(); ++g)
        for (auto l = g->locations.rbegin(); l != g->locations.rend(); ++l) out.push_back({*l, g->neighbour});
    return out;
}

// ---------------------------------------------------------------- life cycle

void Geography::Clear() {
    std::lock_guard lock(lock_);
    // clear alone would keep the capacity; shrink_to_fit asks for the memory back as well.
    cells_.clear();
    cells_.shrink_to_fit();
    regions_.clear();
    work_.clear();
    work_.shrink_to_fit();
    width_ = height_ = 0;
    default_region_ = Region{};
    computed_ = false;
}

int Geography::Create(int32_t width, int32_t height) {
    std::lock_guard lock(lock_);
    // Cleared before the size is checked, so a refused size or a failed allocation leaves an empty
    // geography of size 0 by 0, not the old one.
    Clear();
    if (width < 1 || height < 1 || width > kMaxMapSide || height > kMaxMapSide ||
        int64_t{width} * height > kMaxMapLocations)
        return 0;
    try {
        cells_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), GeographyCell{});
    } catch (const std::bad_alloc&) {
        Clear();
        return 0;
    }
    // Set only once the cells exist, so the size never promises cells that are not there.
    width_ = width;
    height_ = height;
    return 1;
}

// An unchanged size keeps everything; any change goes through Create and so loses the regions too.
void Geography::FollowMapSize(int32_t width, int32_t height) {
    std::lock_guard lock(lock_);
    if (width != width_ || height != height_) Create(width, height);
}

// The region records stay, but the cells lose their regions, borders and area ids.
void Geography::ResetCells() {
    std::lock_guard lock(lock_);
    std::fill(cells_.begin(), cells_.end(), GeographyCell{});
    computed_ = false;
}

// Only marks the area ids as out of date; they stay readable until the next Ready fills them
// again.
void Geography::Reset() {
    std::lock_guard lock(lock_);
    computed_ = false;
}

int32_t Geography::WrappedNeighbour(int32_t location, int direction) const {
    const int32_t x = location % width_, y = location / width_;
    // Adding the width before the remainder keeps it from going negative: in a map 10 wide, x = 0
    // with a step of -1 gives 9. The size must not be 0.
    const int32_t nx = (x + kDirectionDx[direction] + width_) % width_;
    const int32_t ny = (y + kDirectionDy[direction] + height_) % height_;
    return nx + width_ * ny;
}

// ---------------------------------------------------------------- continents and oceans

std::unique_lock<std::recursive_mutex> Geography::Ready(const Map& map) {
    std::unique_lock lock(lock_);
    // The map keeps the geography at its size; a geography that is not attached to the map
    // takes the map's size here.
    if (CellCount() != map.LocationCount()) Create(map.Width(), map.Height());
    // The ids are filled again when the map's generation has moved on since the last fill, so
    // repeated calls on an unchanged map cost only the lock.
    if (!computed_ || map_generation_ != map.Generation()) FindGeography(map);
    // The ids hold only while the caller keeps this lock; a caller that ignores the return value
    // gives it up at once.
    return lock;
}

int32_t Geography::FillArea(const AreaSteps& steps, int32_t GeographyCell::*field, int32_t start, int32_t id) {
    // Which cells a fill reaches depends only on the steps the map allows, not on the order
    // in which it visits them.
    std::vector<GeographyCell>& cells = *steps.cells;
    std::vector<int32_t>& work = *steps.work;
    work.clear();
    // A cell gets its id when it is put on the work list, not when it is taken off, so it is never
    // listed twice. The id must not be 0, which means not yet filled.
    cells[static_cast<size_t>(start)].*field = id;
    work.push_back(start);
    int32_t filled = 1;
    while (!work.empty()) {
        const int32_t at = work.back();
        work.pop_back();
        for (int d = 0; d < 8; ++d) {
            // Without a flag span the map's own flags decide the step; otherwise the given ones
            // do.
            const int32_t n = steps.flags.empty() ? steps.map->StepIfPassable(at, d, steps.movement_class)
                                                  : steps.map->StepIfPassable(steps.flags, at, d, steps.movement_class);
            // A step that stays in place or gives a negative location was refused. A cell with an
            // id belongs to this fill or an earlier one, and neither is entered again.
            if (n == at || n < 0 || cells[static_cast<size_t>(n)].*field != 0) continue;
            cells[static_cast<size_t>(n)].*field = id;
            work.push_back(n);
            ++filled;
        }
    }
    return filled;
}

void Geography::NumberAreas(const AreaSteps& steps, int32_t GeographyCell::*field, const char* overflow) {
    std::vector<GeographyCell>& cells = *steps.cells;
    // Old ids must go first, since FillArea takes any value but 0 for a filled cell.
    for (GeographyCell& c : cells) c.*field = 0;
    int32_t next = 1;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].*field != 0) continue;
        // Ids go on past the 16 bits of the saved cells: every land cell is an ocean of its
        // own (and every water cell a continent), so a large map has more areas than 0x7fff,
        // and a reused id would join a sea to a land cell. The save writes them in 16 bits.
        if (next == kMaxSavedAreaId + 1 && overflow) platform::DebugOutput(overflow);
        // A cell from which no step is possible still gets an id, as an area of size 1. After the
        // loop no cell is left at 0.
        FillArea(steps, field, static_cast<int32_t>(i), next++);
    }
}

// Takes the geography's lock first and the map's location lock second; code that needs both should
// keep that order to avoid a deadlock.
void Geography::FindGeography(const Map& map) {
    std::lock_guard lock(lock_);
    if (CellCount() != map.LocationCount()) return;
    // The flag words change under the location lock (explored bits as armies move).
    std::lock_guard chains(map.location_lock());
    // Drops only the two marks of a search. The border flag stays, because FindRegions needs it
    // later.
    for (GeographyCell& c : cells_) c.flags &= static_cast<uint8_t>(~(kCellVisited | kCellQueued));
    NumberAreas({&map, {}, &cells_, &work_, kMoveLand}, &GeographyCell::continent, "too many continents!\r\n");
    NumberAreas({&map, {}, &cells_, &work_, kMoveWater}, &GeographyCell::ocean, "too many oceans!\r\n");
    work_.clear();
    work_.shrink_to_fit();
    // Set after both fills, together with the generation they were made for; Ready compares the
    // two to decide whether to fill again.
    computed_ = true;
    map_generation_ = map.Generation();
}

// Counts over all cells on every call, as no sizes are stored. A location outside the cells gives
// 0, which also covers a geography that Ready could not create.
int32_t Geography::ContinentSize(const Map& map, int32_t location) {
    auto lock = Ready(map);
    if (!InCells(location)) return 0;
    const int32_t id = ContinentAt(location);
    return static_cast<int32_t>(std::count_if(cells_.begin(), cells_.end(), [id](const GeographyCell& c) { return c.continent == id; }));
}

int32_t Geography::OceanSize(const Map& map, int32_t location) {
    auto lock = Ready(map);
    if (!InCells(location)) return 0;
    const int32_t id = OceanAt(location);
    return static_cast<int32_t>(std::count_if(cells_.begin(), cells_.end(), [id](const GeographyCell& c) { return c.ocean == id; }));
}

void Geography::LargestContinentAndOcean(const Map& map, int32_t* continent_size, int32_t* ocean_size) {
    auto lock = Ready(map);
    // Ids start at 1 and can reach the number of cells when each cell is its own area, hence the
    // one extra slot.
    std::vector<int32_t> continents(cells_.size() + 1), oceans(cells_.size() + 1);
    for (const GeographyCell& c : cells_) {
        // Ids are below the cell count; a loaded cell that was never numbered counts as 0.
        if (c.continent >= 0 && static_cast<size_t>(c.continent) < continents.size()) ++continents[static_cast<size_t>(c.continent)];
        if (c.ocean >= 0 && static_cast<size_t>(c.ocean) < oceans.size()) ++oceans[static_cast<size_t>(c.ocean)];
    }
    *continent_size = continents.empty() ? 0 : *std::max_element(continents.begin(), continents.end());
    *ocean_size = oceans.empty() ? 0 : *std::max_element(oceans.begin(), oceans.end());
}

// ---------------------------------------------------------------- regions of the cells

int32_t Geography::RegionAtXY(const Map& map, int32_t x, int32_t y) const {
    return RegionAt(map.LocationIndex(x, y));
}

int32_t Geography::RegionAtScreen(const Map& map, int32_t x, int32_t y, int32_t fallback) const {
    const int32_t location = map.LocationAtScreen(x, y);
    int32_t shade = 0;
    // A cell as dark as unseen ground gives the fallback, so the pointer does not reveal the
    // region of a place the player cannot see.
    if (location < 0 || !map.CellShade(location, &shade) || shade >= map.unseen_darkness) return fallback;
    return RegionAt(location);
}

int Geography::MarkBorder(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::lock_guard lock(lock_);
    auto inside = [this](int32_t x, int32_t y) { return x >= 0 && x < width_ && y >= 0 && y < height_; };
    // Both ends are checked before the first cell is marked, so a refused line leaves no part of
    // itself behind.
    if (!inside(x1, y1) || !inside(x2, y2)) return 0;
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // 16.16 steps along the longer axis, the other coordinate rounded from the middle of
    // its cell.
    const bool along_x = ady < adx;
    const int64_t steps = along_x ? adx : ady;
    // A line from a point to itself has no steps; the slope is then 0, which avoids the division,
    // and the loop marks that one cell.
    const int64_t slope = steps == 0 ? 0 : (along_x ? dy : dx) * 65536 / steps;
    const int64_t major_step = (along_x ? dx : dy) < 0 ? -1 : 1;
    for (int64_t k = 0; k <= steps; ++k) {
        const int64_t major = (along_x ? x1 : y1) + k * major_step;
        // From (0,0) to (4,2) the slope is 2 * 65536 / 4 = 32768. With the half cell 0x8000 added,
        // x = 0 to 4 gives y = 0, 1, 1, 2, 2.
        const int64_t minor = ((along_x ? y1 : x1) * int64_t{65536} + 0x8000 + k * slope) >> 16;
        const int64_t x = along_x ? major : minor, y = along_x ? minor : major;
        cells_[static_cast<size_t>(x + int64_t{width_} * y)].flags |= kCellBorder;
    }
    return 1;
}

// Fills in borders, sizes and centres from the cells' regions. Borders are appended, so the caller
// must have cleared them. With mark_higher the cells on region edges get the border flag as well.
void Geography::DescribeRegions(std::vector<Region>& regions, std::vector<GeographyCell>& cells, bool mark_higher) const {
    const size_t n = regions.size();
    std::vector<int64_t> rows(n), columns(n);
    std::vector<int32_t> counts(n);
    // The last cell entered per (region, neighbour): a cell's eight neighbours are looked at
    // together, so an equal entry can only be one just made.
    std::vector<int32_t> last(n * 256, -1);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int32_t r = cells[i].region;
        // Cells whose region has no record are left out of the counts and get no border entries.
        if (static_cast<size_t>(r) >= n) continue;
        const auto location = static_cast<int32_t>(i);
        ++counts[static_cast<size_t>(r)];
        rows[static_cast<size_t>(r)] += location / width_;
        columns[static_cast<size_t>(r)] += location % width_;
        for (int d = 0; d < 8; ++d) {
            // Neighbours wrap around, so regions on opposite edges of the map border on each
            // other.
            const int32_t other = cells[static_cast<size_t>(WrappedNeighbour(location, d))].region;
            if (other == r || other == kNoRegion) continue;
            int32_t& seen = last[static_cast<size_t>(r) * 256 + static_cast<size_t>(other)];
            if (seen != location) {
                regions[static_cast<size_t>(r)].AppendBorder(location, other);
                seen = location;
            }
            // Only the side with the lower number is marked, which keeps the line one region wide:
            // where 2 meets 5, the cells of 2 get the flag.
            if (mark_higher && other > r) cells[i].flags |= kCellBorder;
        }
    }
    for (size_t r = 0; r < n; ++r) {
        regions[r].size = counts[r];
        // The centre is the mean row and mean column, each rounded down: rows 2, 3, 3 give 8 / 3 =
        // 2. It may fall outside a bent region. A region without cells keeps the centre it had,
        // and the division by 0 is avoided.
        if (counts[r] > 0)
            regions[r].centre = static_cast<int32_t>(rows[r] / counts[r]) * width_ + static_cast<int32_t>(columns[r] / counts[r]);
    }
}

int Geography::FindRegions() {
    std::lock_guard lock(lock_);
    try {
        std::vector<GeographyCell> cells = cells_;
        // Keeps nothing but the border flag. The continent and ocean ids are zeroed too, which is
        // why computed_ is dropped at the end.
        for (GeographyCell& c : cells) c = GeographyCell{kNoRegion, static_cast<uint8_t>(c.flags & kCellBorder), 0, 0};
        std::vector<int32_t> work;
        int32_t found = 0;
        bool logged = false;
        for (size_t start = 0; start < cells.size(); ++start) {
            if (cells[start].region != kNoRegion || (cells[start].flags & kCellBorder)) continue;
            if (found == kMaxRegions) {
                // Ids are bytes and 255 is "none": the further areas join their neighbours
                // below.
                if (!logged) platform::DebugOutput("Geography::FindRegions - more than 255 regions\r\n");
                logged = true;
                continue;
            }
            // Four neighbours, no wrap-around, never into a border cell.
            const auto id = static_cast<uint8_t>(found++);
            cells[start].region = id;
            work.assign(1, static_cast<int32_t>(start));
            while (!work.empty()) {
                const int32_t at = work.back();
                work.pop_back();
                const int32_t x = at % width_, y = at / width_;
                // Diagonals are left out on purpose: a line from MarkBorder may step diagonally,
                // as from (0,0) to (1,1), and a fill over eight neighbours would slip through
                // between the two cells.
                const int32_t next[4] = {y > 0 ? at - width_ : -1, x + 1 < width_ ? at + 1 : -1,
                                         y + 1 < height_ ? at + width_ : -1, x > 0 ? at - 1 : -1};
                for (int32_t l : next) {
                    if (l < 0) continue;
                    GeographyCell& c = cells[static_cast<size_t>(l)];
                    if (c.region != kNoRegion || (c.flags & kCellBorder)) continue;
                    c.region = id;
                    work.push_back(l);
                }
            }
        }
        // Border cells and cells no fill reached take the region of their first neighbour
        // (wrapped, direction order) that has one; a cell given its region in a pass already
        // counts for the cells after it in that pass.
        for (;;) {
            int32_t given = 0, left = 0;
            for (size_t i = 0; i < cells.size(); ++i) {
                if (cells[i].region != kNoRegion) continue;
                for (int d = 0; d < 8; ++d) {
                    const uint8_t other = cells[static_cast<size_t>(WrappedNeighbour(static_cast<int32_t>(i), d))].region;
                    if (other != kNoRegion) {
                        cells[i].region = other;
                        ++given;
                        break;
                    }
                }
                if (cells[i].region == kNoRegion) ++left;
            }
            // Stops when every cell has a region, or when a pass gave none, as on a map of nothing
            // but border cells; without the second test that map would loop for ever.
            if (left == 0 || given == 0) break;
        }
        std::vector<Region> regions = regions_;
        // With the same number of regions the old records stay, with their names and owners,
        // matched by number alone. Any other number starts them all afresh.
        if (static_cast<int32_t>(regions.size()) != found) regions.assign(static_cast<size_t>(found), Region{});
        for (int32_t i = 0; i < found; ++i) {
            regions[static_cast<size_t>(i)].index = i;
            regions[static_cast<size_t>(i)].ClearBorders();
        }
        DescribeRegions(regions, cells, false);
        // Nothing after this point can run out of memory, so cells and regions change together or
        // not at all.
        cells_ = std::move(cells);
        regions_ = std::move(regions);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    computed_ = false;
    return 1;
}

int Geography::AutoRegions(const Map& map, std::span<const RegionSeed> cities, std::span<const RegionSeed> villages) {
    if (cities.size() > kMaxCitySeeds) {
        platform::DebugOutput("Too many capitol cities!\r\n");
        return 0;
    }
    if (villages.size() > kMaxVillageSeeds) {
        platform::DebugOutput("Too many satellite villages!\r\n");
        return 0;
    }
    std::lock_guard lock(lock_);
    if (CellCount() != map.LocationCount()) return 0;
    // Cities come first, then villages; the position in this list becomes the region's number.
    std::vector<RegionSeed> seeds(cities.begin(), cities.end());
    seeds.insert(seeds.end(), villages.begin(), villages.end());
    try {
        std::vector<GeographyCell> cells = cells_;
        for (size_t i = 0; i < cells.size(); ++i) {
            // The old borders go, as DescribeRegions draws new ones between the seeds' areas.
            cells[i].flags = 0;
            int32_t best = 99999, seed = 0;
            for (size_t s = 0; s < seeds.size(); ++s) {
                // A village's distance counts three times, so its area stays small: a cell 2 away
                // from a village counts as 6 and goes to a city 5 away. On a tie the earlier seed
                // wins, and so a city before a village.
                const int32_t d = map.Distance(static_cast<int32_t>(i), seeds[s].location) * (s < cities.size() ? 1 : 3);
                if (d < best) {
                    best = d;
                    seed = static_cast<int32_t>(s);
                }
            }
            cells[i].region = static_cast<uint8_t>(seed);
        }
        std::vector<Region> regions = regions_;
        if (regions.size() != seeds.size()) regions.assign(seeds.size(), Region{});
        for (size_t s = 0; s < seeds.size(); ++s) {
            Region& r = regions[s];
            r.index = static_cast<int32_t>(s);
            r.ClearBorders();
            // A seed that wins no cell (a village beside a city) keeps its own location as
            // its centre.
            r.centre = seeds[s].location;
        }
        DescribeRegions(regions, cells, true);
        // Races and faiths are always taken from the seeds, also for records kept from before.
        for (size_t s = 0; s < seeds.size(); ++s) {
            regions[s].races = seeds[s].races;
            regions[s].faiths = seeds[s].faiths;
        }
        cells_ = std::move(cells);
        regions_ = std::move(regions);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // computed_ is left alone: the copied cells still carry their continent and ocean ids, which
    // do not depend on regions.
    return 1;
}

// Starts from zero each time, so the holdings must be the full list and not just the changes.
// Owners are not touched here.
void Geography::RecountRegions(std::span<const RegionHolding> holdings) {
    std::lock_guard lock(lock_);
    for (Region& r : regions_) r.ClearStrengths();
    default_region_.ClearStrengths();
    for (const RegionHolding& h : holdings) {
        Region& r = GetRegion(RegionAt(h.location));
        switch (h.kind) {
        case RegionHolding::kArmy: r.AddArmyStrength(h.owner, h.rating, h.movement); break;
        case RegionHolding::kVillage: r.AddCityPoint(h.owner); break;
        case RegionHolding::kCity:
            // A city is worth four points against one for a village, so it outweighs three
            // villages of another player and ties with four, where ComputeOwner turns to army
            // strength.
            for (int i = 0; i < 4; ++i) r.AddCityPoint(h.owner);
            break;
        }
    }
}

}  // namespace qorse
