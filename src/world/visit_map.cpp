/*
 * Finds cheapest routes over a map's grid by flooding distances out from an origin and then
 * walking back down them. A request first fits the arrays to the map with Prepare, then StartFlood
 * records the cost source, the blockers and the origin, unless the key shows that the last flood
 * still answers. Distances come either from the whole flood, FloodToEnd, or from SearchToward,
 * which aims at one target and stops early. ExtractPath follows the distances back to the origin
 * held in the key, so the key must be set before it runs. Marks carrying flood and snapshot ids
 * tell current array entries from stale ones without clearing.
 */
#include "world/visit_map.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>

#include "platform/debug_output.h"
#include "world/find_move_request.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/sprite.h"

namespace qorse {

namespace {

// A step cost above this would let a sum of steps overflow; no terrain costs that much.
constexpr int32_t kMaxStepCost = 65535;

}  // namespace

VisitMap::~VisitMap() { Release(); }

// Gives up the per-location arrays and forgets the map. With location_count_ at 0, the range tests
// in the flood, the search and the walk back reject every location, so the empty arrays are not
// indexed.
void VisitMap::Release() {
    for (auto* v : {&distances_, &costs_, &next_}) {
        v->clear();
        v->shrink_to_fit();
    }
    touched_.clear();
    touched_.shrink_to_fit();
    blockers_.clear();
    blockers_.shrink_to_fit();
    location_count_ = 0;
    ClearOpenList();
    neighbours_ = nullptr;
    map_ = nullptr;
}

// Returns 1 with all five arrays sized to n, or 0 with all of them released, never a partial set.
// The fail_next_allocation switch forces one failure and resets itself.
int VisitMap::Allocate(int32_t n) {
    ClearOpenList();
    if (n <= 0 || fail_next_allocation) {
        fail_next_allocation = false;
        Release();
        return 0;
    }
    try {
        distances_.assign(static_cast<size_t>(n), kVisitUnvisited);
        costs_.assign(static_cast<size_t>(n), 1);
        next_.assign(static_cast<size_t>(n), -1);
        // Mark 0 means untouched, since NewFloodId never leaves flood_id_ at 0.
        touched_.assign(static_cast<size_t>(n), 0);
        blockers_.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        Release();
        return 0;
    }
    location_count_ = n;
    return 1;
}

void VisitMap::ClearKey() { key_ = FloodKey{}; }

// Floods only when the number of locations changes; otherwise just the width and the neighbour
// table are refreshed. The flood starts at the middle of the grid: 10 wide and 6 high gives 10 * 3
// + 5 = 35, which is column 5 of row 3.
void VisitMap::FitToMap(const Map& map) {
    width_ = map.Width();
    neighbours_ = map.NeighbourTable();
    if (location_count_ == map.LocationCount()) return;
    if (!Allocate(map.LocationCount())) return;
    ClearKey();
    std::fill(costs_.begin(), costs_.end(), 1);
    Flood(map.Width() * (map.Height() / 2) + map.Width() / 2);
}

// Must succeed before a request starts a flood or trusts the key. On false the request has to give
// up, because the arrays may be gone.
bool VisitMap::Prepare(const Map& map) {
    width_ = map.Width();
    neighbours_ = map.NeighbourTable();
    if (map.LocationCount() <= 0) return false;
    if (location_count_ != map.LocationCount()) {
        ClearKey();
        if (!Allocate(map.LocationCount())) return false;
    }
    // The location count alone does not fix the shape: 20 by 10 and 10 by 20 both hold 200
    // locations but need different columns and rows. For a width of 10, location 23 becomes column
    // 3, row 2.
    if (height_ != map.Height() || columns_.size() != static_cast<size_t>(location_count_)) {
        try {
            columns_.resize(static_cast<size_t>(location_count_));
            rows_.resize(static_cast<size_t>(location_count_));
        } catch (const std::bad_alloc&) {
            Release();
            return false;
        }
        height_ = map.Height();
        for (int32_t i = 0; i < location_count_; ++i) {
            columns_[static_cast<size_t>(i)] = static_cast<int16_t>(i % width_);
            rows_[static_cast<size_t>(i)] = static_cast<int16_t>(i / width_);
        }
    }
    // A new grid of the same size keeps the arrays but not the flood.
    if (key_.map_generation != map.Generation()) ClearKey();
    return true;
}

// ---------------------------------------------------------------- the flood

void VisitMap::NewFloodId() {
    // Raising the id makes all marks in touched_ stale at once, so a new flood costs no clearing.
    if (++flood_id_ == 0) {
        // After 2^32 floods the marks start again from clean arrays; the current snapshot
        // keeps its blockers as mark 1.
        std::fill(touched_.begin(), touched_.end(), 0);
        std::fill(tile_mark_.begin(), tile_mark_.end(), 0);
        for (uint32_t& b : blockers_) b = (snapshot_id_ != 0 && b == snapshot_id_) ? 1 : 0;
        snapshot_id_ = snapshot_id_ != 0 ? 1 : 0;
        // The id 2 keeps the new flood apart from a snapshot renumbered to 1.
        flood_id_ = 2;
    }
}

// Sets up a flood but expands nothing: afterwards only the origin is queued, at distance 0.
// Terrain sources need step_costs_ built beforehand, and kOwnArmies needs a non-null army, whose
// owner is compared below.
void VisitMap::StartFlood(const Map* map, CostSource source, const PathMover* army, int32_t origin, int32_t target) {
    NewFloodId();
    // The snapshot id marks blockers and cached tile costs. It stays put when a search takes a new
    // flood id, so those survive while the distances start afresh.
    snapshot_id_ = flood_id_;
    source_ = source;
    map_ = map;
    flood_origin_ = origin;
    exempt_start_ = origin;
    exempt_target_ = target;
    // With no army the movement is 0, which turns off the continent and ocean test in WithCost.
    flood_movement_ = army ? army->movement : 0;
    int32_t highest = 1;
    switch (source) {
        case CostSource::kArray:
            for (int32_t c : costs_)
                if (c != kVisitBlocked) highest = std::max(highest, c);
            break;
        case CostSource::kBytes:
            highest = 255;
            break;
        default:
            for (int32_t c : step_costs_) highest = std::max(highest, c);
            if (tile_cost_.empty()) {
                // One slot for each value of a 16-bit tile number, so the lookup by tile needs no
                // range check.
                tile_cost_.assign(0x10000, 1);
                tile_mark_.assign(0x10000, 0);
            }
            break;
    }
    // What stands in the way is read now, whole: a flood that later requests go on with
    // must see the blockers of its start, as if every cost had been set then.
    if (map && (source == CostSource::kPath || source == CostSource::kOwnArmies)) {
        // The lock is held across the whole loop, so the blockers form one consistent picture of
        // the map.
        std::lock_guard chains(map->location_lock());
        for (int32_t l : map->OccupiedLocationsLocked()) {
            bool blocks;
            if (source == CostSource::kPath) {
                blocks = map->IsBlockedForPathLocked(l);
            } else {
                Sprite* a = map->SpriteAt(l, kSpriteArmy);
                blocks = a && a->GetOwner() == army->owner;
            }
            if (blocks) blockers_[static_cast<size_t>(l)] = snapshot_id_;
        }
    }
    // The ring must hold every distance from the cheapest queued one to it plus the dearest
    // step, so that no two queued distances share a bucket.
    const uint32_t ring = std::max<uint32_t>(64, std::bit_ceil(static_cast<uint32_t>(std::min(highest, kMaxStepCost)) + 1));
    // A dearest step of 100 gives bit_ceil(101) = 128 buckets, and a dearest of 1 gives the
    // minimum of 64, one full word of bits. The size is a power of two so that a mask can replace
    // the modulo.
    if (bucket_head_.size() != ring) {
        bucket_head_.assign(ring, -1);
        bucket_bits_.assign(ring / 64, 0);
        queued_ = 0;
    }
    ClearOpenList();
    ring_mask_ = ring - 1;
    current_ = 0;
    // An origin off the grid leaves the queue empty; FloodToEnd then reports every location as
    // unvisited or blocked.
    if (origin < 0 || origin >= location_count_) return;
    touched_[static_cast<size_t>(origin)] = flood_id_;
    distances_[static_cast<size_t>(origin)] = 0;
    next_[static_cast<size_t>(origin)] = -1;
    bucket_head_[0] = origin;
    bucket_bits_[0] |= 1;
    queued_ = 1;
}

// The fills are skipped when nothing is queued, because ExpandWith resets a bucket's head and bit
// as it empties. Code that changes queued_ must keep that true.
void VisitMap::ClearOpenList() {
    if (queued_ > 0) {
        std::fill(bucket_head_.begin(), bucket_head_.end(), -1);
        std::fill(bucket_bits_.begin(), bucket_bits_.end(), 0);
    }
    queued_ = 0;
}

// Calls `use` with the cost function of the current flood: what entering a location costs,
// or kVisitBlocked.
template <class Use>
void VisitMap::WithCost(Use use) {
    // The source is chosen once and `use` is instantiated for each cost function, so the inner
    // loops do not test the source for every location.
    switch (source_) {
        case CostSource::kArray:
            use([costs = costs_.data()](int32_t i) { return costs[i]; });
            return;
        case CostSource::kBytes:
            // A byte of 0 is raised to 1, because the search's bound relies on every step costing
            // at least 1.
            use([bytes = cost_bytes_](int32_t i) { return std::max<int32_t>(bytes[i], 1); });
            return;
        default:
            break;
    }
    const Map& map = *map_;
    // The movement-class test: a land flood stays on its origin's continent, a water flood
    // in its ocean. The ids are read under the geography's lock.
    Geography* geo = map.geography();
    // Declared at this level so that the lock, once taken, lasts until `use` has returned; the
    // cost functions read area ids throughout the flood.
    std::unique_lock<std::recursive_mutex> ids;
    const bool land = geo && flood_movement_ == kMoveLand;
    const bool water = geo && flood_movement_ == kMoveWater;
    int32_t home = 0;
    if (land || water) {
        ids = geo->Ready(map);
        home = land ? geo->ContinentAt(flood_origin_) : geo->OceanAt(flood_origin_);
    }
    const MapCell* cells = map.Cells().data();
    const uint32_t id = snapshot_id_;
    auto other_area = [&](int32_t i) {
        return (land && geo->ContinentAt(i) != home) || (water && geo->OceanAt(i) != home);
    };
    // A terrain type outside the table (a tile the tile set does not know) costs what a
    // unit type without a cost field costs.
    auto terrain = [&](int32_t i) {
        const auto tile = static_cast<uint16_t>(cells[i].tile);
        // The cost of a tile is worked out once per snapshot and then reused, so changed step
        // costs show only after the next StartFlood.
        if (tile_mark_[tile] != id) {
            tile_mark_[tile] = id;
            const int32_t t = map.TerrainTypeAt(i);
            tile_cost_[tile] = t >= 0 && t < kTerrainTypeCount ? step_costs_[static_cast<size_t>(t)] : 1;
        }
        return tile_cost_[tile];
    };
    const uint32_t* blockers = blockers_.data();
    const int32_t start = exempt_start_, target = exempt_target_;
    switch (source_) {
        case CostSource::kPath:
            // Both ends are exempt: the moving army may itself occupy the start, and the target
            // may be occupied too.
            use([&](int32_t i) {
                if (other_area(i)) return kVisitBlocked;
                if (blockers[i] == id && i != start && i != target) return kVisitBlocked;
                return terrain(i);
            });
            return;
        case CostSource::kOwnArmies:
            // The start needs no exemption here, since the search marks its origin as touched and
            // never asks what entering it costs.
            use([&](int32_t i) {
                if (other_area(i)) return kVisitBlocked;
                if (blockers[i] == id && i != target) return kVisitBlocked;
                return terrain(i);
            });
            return;
        default:
            // Terrain floods ignore the blockers altogether; only the area test can close a
            // location.
            use([&](int32_t i) { return other_area(i) ? kVisitBlocked : terrain(i); });
            return;
    }
}

int32_t VisitMap::NextQueuedDistance() {
    const uint32_t b = static_cast<uint32_t>(current_) & ring_mask_;
    if (queued_ == 0 || bucket_head_[b] >= 0) return current_;
    // Round the ring from the current distance to the next bucket that holds any; the low
    // bits of the first word, the dearest distances, come last.
    const size_t words = bucket_bits_.size();
    size_t w = b >> 6;
    uint64_t word = bucket_bits_[w] & (~uint64_t{0} << (b & 63));
    for (size_t scanned = 0; !word && scanned < words; ++scanned) {
        w = (w + 1) % words;
        word = bucket_bits_[w];
    }
    const uint32_t found = static_cast<uint32_t>(w * 64) + static_cast<uint32_t>(std::countr_zero(word));
    // The mask handles the wrap. In a ring of 64 with current_ at 60 and the next filled bucket at
    // 3, (3 - 60) & 63 is 7, so current_ becomes 67, which again falls in bucket 3.
    current_ += static_cast<int32_t>((found - b) & ring_mask_);
    return current_;
}

// Empties the buckets in order of distance. A cost belongs to the location entered, not to the
// direction, so the first and cheapest neighbour to touch a location already gives its final
// distance. Each location is therefore queued at most once, and a single link per location in
// next_ is enough to chain a bucket.
template <class CostOf>
void VisitMap::ExpandWith(CostOf cost_of, int32_t limit) {
    const int32_t* table = neighbours_;
    int32_t* dist = distances_.data();
    uint32_t* touched = touched_.data();
    int32_t* next = next_.data();
    int32_t* heads = bucket_head_.data();
    uint64_t* bits = bucket_bits_.data();
    const uint32_t mask = ring_mask_;
    const uint32_t id = flood_id_;
    while (queued_ > 0) {
        uint32_t b = static_cast<uint32_t>(current_) & mask;
        if (heads[b] < 0) {
            NextQueuedDistance();
            b = static_cast<uint32_t>(current_) & mask;
        }
        // The limit is inclusive, and what lies beyond it stays queued, so a later call can go on
        // from here.
        if (current_ > limit) break;
        // The location queued last at the cheapest distance.
        const int32_t g = heads[b];
        heads[b] = next[g];
        if (heads[b] < 0) bits[b >> 6] &= ~(uint64_t{1} << (b & 63));
        --queued_;
        const int32_t dg = dist[g];
        const int32_t* n8 = table + static_cast<size_t>(g) * 8;
        for (int d = 0; d < 8; ++d) {
            const int32_t n = n8[d];
            // A table entry that names the location itself is no neighbour and is passed over.
            if (n == g || touched[n] == id) continue;
            touched[n] = id;
            const int32_t c = cost_of(n);
            if (c == kVisitBlocked) {
                // Blocked locations are marked but not queued, so the flood does not pass through
                // them.
                dist[n] = kVisitBlocked;
                continue;
            }
            int64_t sum = int64_t{dg} + c;
            // The sum is formed in 64 bits and capped one below kVisitUnvisited, so a reached
            // location cannot read as unvisited.
            if (sum >= kVisitUnvisited) sum = kVisitUnvisited - 1;
            dist[n] = static_cast<int32_t>(sum);
            const uint32_t bn = static_cast<uint32_t>(sum) & mask;
            next[n] = heads[bn];
            heads[bn] = n;
            bits[bn >> 6] |= uint64_t{1} << (bn & 63);
            ++queued_;
        }
    }
}

void VisitMap::Expand(int32_t limit) {
    WithCost([&](auto cost_of) { ExpandWith(cost_of, limit); });
}

void VisitMap::Flood(int32_t origin) {
    // Over the caller's costs: the flood no longer answers to the key.
    ClearKey();
    // No map and no army: no blockers are read and costs_ alone decides.
    StartFlood(nullptr, CostSource::kArray, nullptr, origin, -1);
    FloodToEnd();
}

// Finishes the current flood so that every location has a valid distance. Calling it again on a
// finished flood changes nothing, since all marks are already current.
void VisitMap::FloodToEnd() {
    if (location_count_ <= 0) return;
    WithCost([&](auto cost_of) {
        if (queued_ > 0) ExpandWith(cost_of, kVisitBlocked - 1);
        // What the flood never reached is unvisited, or blocked as its cost says.
        for (int32_t i = 0; i < location_count_; ++i) {
            if (touched_[static_cast<size_t>(i)] == flood_id_) continue;
            touched_[static_cast<size_t>(i)] = flood_id_;
            distances_[static_cast<size_t>(i)] = cost_of(i) == kVisitBlocked ? kVisitBlocked : kVisitUnvisited;
        }
    });
}

// A best-first search that orders locations by distance so far plus a lower bound on the rest.
// Unlike the full flood it may lower a distance after queuing it, so a location can have several
// entries, and outdated ones are dropped when popped. It uses its own buckets but writes the
// shared distances, costs and marks.
template <class CostOf>
void VisitMap::SearchWith(CostOf cost_of, int32_t origin, int32_t target) {
    NewFloodId();
    // The origin that StartFlood queued is not wanted here, and its distance is about to be
    // overwritten.
    ClearOpenList();
    const uint32_t id = flood_id_;
    int32_t* dist = distances_.data();
    int32_t* cost = costs_.data();
    uint32_t* touched = touched_.data();
    const int32_t* table = neighbours_;
    const int16_t* cols = columns_.data();
    const int16_t* rows = rows_.data();
    const int32_t w = width_, h = height_;
    const int32_t tx = cols[target], ty = rows[target];
    // The neighbour table always wraps, so the bound does too.
    auto bound = [&](int32_t l) {
        int32_t dx = std::abs(cols[l] - tx), dy = std::abs(rows[l] - ty);
        // Distances wrap at the edges: on a width of 100, columns 2 and 97 are 95 apart directly
        // but 5 around the edge. A diagonal step covers both axes, so the larger difference is the
        // fewest steps possible and, at a cost of 1 or more each, never more than the true cost.
        dx = std::min(dx, w - dx);
        dy = std::min(dy, h - dy);
        return std::max(dx, dy);
    };
    int32_t dearest = 1;
    if (source_ == CostSource::kBytes) {
        dearest = 255;
    } else {
        for (int32_t c : step_costs_) dearest = std::max(dearest, c);
    }
    // A step raises the bound by at most its cost plus 1 over the cheapest queued bound.
    const uint32_t ring = std::max<uint32_t>(64, std::bit_ceil(static_cast<uint32_t>(dearest) + 2));
    // For byte costs the dearest is 255, so the ring is bit_ceil(257) = 512 buckets.
    if (search_buckets_.size() != ring) {
        search_buckets_.assign(ring, {});
        search_bits_.assign(ring / 64, 0);
    } else {
        // A search that stops early leaves entries behind. Only buckets whose bit is set are
        // cleared, and b &= b - 1 drops the lowest set bit each round.
        for (size_t w64 = 0; w64 < search_bits_.size(); ++w64)
            for (uint64_t b = search_bits_[w64]; b; b &= b - 1)
                search_buckets_[w64 * 64 + static_cast<size_t>(std::countr_zero(b))].clear();
        std::fill(search_bits_.begin(), search_bits_.end(), 0);
    }
    const uint32_t mask = ring - 1;
    uint64_t* bits = search_bits_.data();
    auto push = [&](int32_t l, int32_t d, int32_t f) {
        const uint32_t b = static_cast<uint32_t>(f) & mask;
        search_buckets_[b].push_back({l, d});
        bits[b >> 6] |= uint64_t{1} << (b & 63);
    };
    touched[origin] = id;
    dist[origin] = 0;
    cost[origin] = 0;
    int32_t f = bound(origin);
    push(origin, 0, f);
    int64_t open = 1;
    int32_t reached = -1;  // the target's distance once it is final
    while (open > 0) {
        uint32_t b = static_cast<uint32_t>(f) & mask;
        if (!(bits[b >> 6] & (uint64_t{1} << (b & 63)))) {
            size_t wi = b >> 6;
            uint64_t word = bits[wi] & (~uint64_t{0} << (b & 63));
            for (size_t scanned = 0; !word && scanned < search_bits_.size(); ++scanned) {
                wi = (wi + 1) % search_bits_.size();
                word = bits[wi];
            }
            const uint32_t found = static_cast<uint32_t>(wi * 64) + static_cast<uint32_t>(std::countr_zero(word));
            f += static_cast<int32_t>((found - b) & mask);
            b = found;
        }
        // Entries whose estimate equals the target's distance are still processed, so that equally
        // cheap routes are final too when the walk back chooses between them.
        if (reached >= 0 && f > reached) break;
        std::vector<SearchEntry>& bucket = search_buckets_[b];
        // Copied out before the pushes below, which may grow this same bucket and move its
        // contents.
        const SearchEntry e = bucket.back();
        bucket.pop_back();
        if (bucket.empty()) bits[b >> 6] &= ~(uint64_t{1} << (b & 63));
        --open;
        const int32_t g = e.location;
        if (e.distance != dist[g]) continue;  // reached more cheaply since
        if (g == target && reached < 0) reached = e.distance;
        const int32_t* n8 = table + static_cast<size_t>(g) * 8;
        for (int d = 0; d < 8; ++d) {
            const int32_t n = n8[d];
            if (n == g) continue;
            if (touched[n] != id) {
                touched[n] = id;
                // The cost is asked once and kept, since several neighbours may look at the same
                // location.
                cost[n] = cost_of(n);
                dist[n] = cost[n] == kVisitBlocked ? kVisitBlocked : kVisitUnvisited;
            }
            const int32_t c = cost[n];
            if (c == kVisitBlocked) continue;
            int64_t sum = int64_t{e.distance} + c;
            if (sum >= kVisitUnvisited) sum = kVisitUnvisited - 1;
            if (sum >= dist[n]) continue;
            dist[n] = static_cast<int32_t>(sum);
            // The estimate is held at f or above; a smaller one would land in a bucket behind the
            // current one and be read as nearly a full ring ahead.
            push(n, dist[n], std::max(f, dist[n] + bound(n)));
            ++open;
        }
    }
    if (reached >= 0) return;
    // Unreachable: everything reachable is final, and the rest gets its distance as the
    // whole flood gives it. (When the target was reached, what the search did not reach
    // reads as unreached: the walk back never looks there.)
    for (int32_t i = 0; i < location_count_; ++i) {
        if (touched[i] == id) continue;
        touched[i] = id;
        dist[i] = cost_of(i) == kVisitBlocked ? kVisitBlocked : kVisitUnvisited;
    }
}

// Needs a flood set up by StartFlood, whether new or kept under a matching key, because the cost
// function comes from its snapshot. Ends off the grid are ignored.
void VisitMap::SearchToward(int32_t origin, int32_t target) {
    if (origin < 0 || origin >= location_count_ || target < 0 || target >= location_count_) return;
    WithCost([&](auto cost_of) { SearchWith(cost_of, origin, target); });
}

// ---------------------------------------------------------------- the walk back

int32_t VisitMap::SquaredDistance(int32_t a, int32_t b) const {
    if (width_ <= 0) return 0;
    // Measured on the flat grid without wrapping, as it serves only to break ties. With a width of
    // 10, locations 23 and 45 differ by 2 columns and 2 rows, giving 8.
    const int32_t dx = a % width_ - b % width_;
    const int32_t dy = a / width_ - b / width_;
    return dx * dx + dy * dy;
}

// Returns the neighbour with the smallest distance, or -1 if the location was not reached or no
// neighbour was. Among equals the one nearer the key's origin in a straight line wins, and after
// that the earlier direction, so the same distances give the same route.
int32_t VisitMap::StepTowardOrigin(int32_t location) const {
    if (location < 0 || location >= location_count_ || !neighbours_) return -1;
    if (Distance(location) >= kVisitUnvisited) return -1;
    const int32_t* n8 = neighbours_ + static_cast<size_t>(location) * 8;
    int32_t kept = -1;
    int32_t kept_distance = kVisitUnvisited;
    for (int d = 0; d < 8; ++d) {
        const int32_t n = n8[d];
        if (n == location) continue;
        const int32_t dn = Distance(n);
        // Distance 0 is the origin itself, so nothing better can follow.
        if (dn == 0) return n;
        if (dn < kept_distance) {
            kept = n;
            kept_distance = dn;
        } else if (dn == kept_distance && kept >= 0 &&
                   SquaredDistance(n, key_.origin) < SquaredDistance(kept, key_.origin)) {
            kept = n;
        }
    }
    return kept;
}

// Writes the route with the origin first and the target last, and returns 1, or 0 if the walk
// fails. The count is the number of steps, not of entries: a walk back over 7, 5, 3 yields moves
// 3, 5, 7 and a count of 2.
int VisitMap::ExtractPath(int32_t target, int32_t* moves, int32_t* count, int32_t capacity, bool report) {
    *count = 0;
    if (capacity <= 0 || target < 0 || target >= location_count_) return 0;
    // The walk runs from the target back; the move list wants the origin first, so the
    // entries are written from the end of a list of capacity + 1.
    std::vector<int32_t> list;
    try {
        list.reserve(static_cast<size_t>(capacity) + 1);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    list.push_back(target);
    int32_t at = target;
    // When target and origin are the same the loop is skipped, which succeeds with one entry and a
    // count of 0.
    while (at != key_.origin) {
        at = StepTowardOrigin(at);
        if (at < 0) return 0;
        list.push_back(at);
        // Tested before the capacity, so with a capacity of 4 a walk of target, two locations and
        // origin succeeds, while a fourth entry that is not the origin fails.
        if (at == key_.origin) break;
        if (static_cast<int32_t>(list.size()) >= capacity) {
            if (report) platform::DebugOutput("max moves exceeded!\r\n");
            return 0;
        }
    }
    const auto entries = static_cast<int32_t>(list.size());
    for (int32_t i = 0; i < entries; ++i) moves[i] = list[static_cast<size_t>(entries - 1 - i)];
    *count = entries - 1;
    return 1;
}

// ---------------------------------------------------------------- costs and the key

void VisitMap::BuildStepCosts(const PathMover& army, bool estimate) {
    // A plain cost of 3 stays 3 and an estimate makes it 4; costs of 0 or -1 end up as 1 either
    // way. The floor of 1 is what keeps the search's bound valid.
    for (int32_t t = 0; t < kTerrainTypeCount; ++t) {
        int32_t v = army.lead_costs[static_cast<size_t>(t)];
        if (estimate) v = std::max(v, 0) + 1;
        step_costs_[static_cast<size_t>(t)] = std::clamp(v, 1, kMaxStepCost);
    }
}

// Tells whether the last flood can serve this request. A key with movement 0 matches nothing. The
// target is not compared, so a caller for whom it matters must check it.
bool VisitMap::KeyMatches(const Map& map, int32_t origin, const PathMover& army, uint32_t mode) const {
    return key_.movement != 0 && key_.origin == origin && key_.movement == army.movement &&
           key_.unit_type == army.lead_unit_type && key_.mode == mode &&
           key_.map_generation == map.Generation();
}

void VisitMap::SetKey(const Map& map, int32_t origin, int32_t target, const PathMover& army, uint32_t mode) {
    key_.origin = origin;
    key_.target = target;
    key_.movement = army.movement;
    key_.unit_type = army.lead_unit_type;
    key_.mode = mode;
    key_.map_generation = map.Generation();
}

// ---------------------------------------------------------------- the variants

int VisitMap::FindPath(const Map& map, const PathMover& army, int32_t start, int32_t target, int32_t* moves,
                       int32_t* count, int32_t capacity, uint32_t mode) {
    *count = 0;
    if (!army.movement || !map.ValidLocation(start) || !map.ValidLocation(target)) return 0;
    if (!Prepare(map)) return 0;
    BuildStepCosts(army, false);
    // The flood exempted its own start and target from blocking; a blocked new or old
    // target makes it stale.
    if (target != key_.target &&
        (map.IsBlockedForPath(target) || (key_.target >= 0 && map.IsBlockedForPath(key_.target))))
        key_.origin = -1;
    // An origin of -1, set just above, cannot equal a valid start and so forces a new flood.
    if (!KeyMatches(map, start, army, mode)) {
        StartFlood(&map, CostSource::kPath, &army, start, target);
        SetKey(map, start, target, army, mode);
    }
    // The search runs even when the key matches; what is reused is the snapshot of blockers and
    // tile costs, not the distances.
    SearchToward(start, target);
    return ExtractPath(target, moves, count, capacity, true);
}

int VisitMap::FindPathOwnArmiesBlock(const Map& map, const PathMover& army, int32_t start, int32_t target,
                                     int32_t* moves, int32_t* count, int32_t capacity, uint32_t mode) {
    *count = 0;
    if (!army.movement || !map.ValidLocation(start) || !map.ValidLocation(target)) return 0;
    if (!Prepare(map)) return 0;
    BuildStepCosts(army, false);
    if (!KeyMatches(map, start, army, mode)) {
        // Only armies of the mover's own owner block here; other occupants do not.
        StartFlood(&map, CostSource::kOwnArmies, &army, start, target);
        SetKey(map, start, target, army, mode);
    }
    SearchToward(start, target);
    return ExtractPath(target, moves, count, capacity, false);
}

int VisitMap::FindFiringPath(const Map& map, const PathMover& army, int32_t start, int32_t* target,
                             int32_t* moves, int32_t* count, int32_t capacity, uint32_t mode) {
    *count = 0;
    if (!map.ValidLocation(start) || !map.ValidLocation(*target)) return 0;
    if (!Prepare(map)) return 0;
    BuildStepCosts(army, false);
    if (!KeyMatches(map, start, army, mode)) {
        // Blockers are left out, so the distances reflect terrain and area alone.
        StartFlood(&map, CostSource::kTerrain, &army, start, *target);
        SetKey(map, start, *target, army, mode);
    }
    // The search around the target compares distances that may lie beyond it.
    FloodToEnd();
    const int32_t firing = map.FindFiringPosition(*this, army.missile_range, *target, 0.5f);
    // If no firing position is found, the caller's target stays as it was. Once one is found the
    // target is replaced, even if extracting the path then fails.
    if (firing < 0) return 0;
    *target = firing;
    return ExtractPath(firing, moves, count, capacity, false);
}

// Floods outward from the request's target, so the callback can read the distance between it and
// any location. The callback, if set, runs once on either path: with null when the flood could not
// be made, otherwise with this map, completely flooded.
void VisitMap::FloodForEstimate(const Map& map, const PathMover& army, FindMoveRequest& request) {
    const int32_t origin = request.target;
    if (!map.ValidLocation(origin) || !Prepare(map)) {
        if (request.callback) request.callback(request.callback_data, nullptr);
        return;
    }
    BuildStepCosts(army, true);
    if (!KeyMatches(map, origin, army, request.mode)) {
        StartFlood(&map, CostSource::kTerrain, &army, origin, -1);
        SetKey(map, origin, -1, army, request.mode);
    }
    FloodToEnd();
    if (request.callback) request.callback(request.callback_data, this);
}

int VisitMap::FindPathOverCosts(const Map& map, int32_t start, int32_t target, int32_t* moves,
                                const uint8_t* cost_bytes, int32_t* count, int32_t capacity, uint32_t mode) {
    *count = 0;
    if (!map.ValidLocation(start) || !map.ValidLocation(target) || !Prepare(map)) return 0;
    // The bytes are borrowed from the caller and read during the search, so they must outlive this
    // call.
    cost_bytes_ = cost_bytes;
    StartFlood(&map, CostSource::kBytes, nullptr, start, target);
    // Set by hand because the walk back stops at key_.origin.
    key_.origin = start;
    key_.target = target;
    key_.mode = mode;
    SearchToward(start, target);
    // The path has to be extracted before the key is cleared below, as the walk reads its origin.
    const int ok = ExtractPath(target, moves, count, capacity, false);
    // The threat costs belong to this request alone: neither the key nor the bytes outlive it.
    // The rest of the flood is dropped.
    ClearKey();
    ClearOpenList();
    cost_bytes_ = nullptr;
    // Leaves the cost source on the map's own array, so that a later expansion does not reach for
    // the dropped bytes.
    source_ = CostSource::kArray;
    return ok;
}

}  // namespace qorse
