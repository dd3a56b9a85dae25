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

void VisitMap::Release() {
    distances_.clear();
    distances_.shrink_to_fit();
    costs_.clear();
    costs_.shrink_to_fit();
    next_.clear();
    next_.shrink_to_fit();
    location_count_ = 0;
    queued_ = 0;
    neighbours_ = nullptr;
}

int VisitMap::Allocate(int32_t n) {
    queued_ = 0;
    bucket_head_.clear();
    if (n <= 0 || fail_next_allocation) {
        fail_next_allocation = false;
        Release();
        return 0;
    }
    try {
        distances_.assign(static_cast<size_t>(n), kVisitUnvisited);
        costs_.assign(static_cast<size_t>(n), 1);
        next_.assign(static_cast<size_t>(n), -1);
    } catch (const std::bad_alloc&) {
        Release();
        return 0;
    }
    location_count_ = n;
    return 1;
}

void VisitMap::ClearKey() { key_ = FloodKey{}; }

void VisitMap::FitToMap(const Map& map) {
    width_ = map.Width();
    neighbours_ = map.NeighbourTable();
    if (location_count_ == map.LocationCount()) return;
    if (!Allocate(map.LocationCount())) return;
    ClearKey();
    std::fill(costs_.begin(), costs_.end(), 1);
    Flood(map.Width() * (map.Height() / 2) + map.Width() / 2);
}

bool VisitMap::Prepare(const Map& map) {
    width_ = map.Width();
    neighbours_ = map.NeighbourTable();
    if (map.LocationCount() <= 0) return false;
    if (location_count_ != map.LocationCount()) {
        ClearKey();
        if (!Allocate(map.LocationCount())) return false;
    }
    // A new grid of the same size keeps the arrays but not the flood.
    if (key_.map_generation != map.Generation()) ClearKey();
    return true;
}

// ---------------------------------------------------------------- the flood

void VisitMap::StartFlood(int32_t origin) {
    int32_t highest = 1;
    for (int32_t i = 0; i < location_count_; ++i) {
        const int32_t c = costs_[static_cast<size_t>(i)];
        if (c == kVisitBlocked) {
            distances_[static_cast<size_t>(i)] = kVisitBlocked;
        } else {
            distances_[static_cast<size_t>(i)] = kVisitUnvisited;
            highest = std::max(highest, c);
        }
    }
    // The ring must hold every distance from the cheapest queued one to it plus the dearest
    // step, so that no two queued distances share a bucket.
    const uint32_t ring = std::max<uint32_t>(64, std::bit_ceil(static_cast<uint32_t>(std::min(highest, kMaxStepCost)) + 1));
    if (bucket_head_.size() != ring) {
        bucket_head_.assign(ring, -1);
        bucket_bits_.assign(ring / 64, 0);
    } else {
        std::fill(bucket_head_.begin(), bucket_head_.end(), -1);
        std::fill(bucket_bits_.begin(), bucket_bits_.end(), 0);
    }
    ring_mask_ = ring - 1;
    queued_ = 0;
    current_ = 0;
    settled_to_ = -1;
    if (origin < 0 || origin >= location_count_) return;
    distances_[static_cast<size_t>(origin)] = 0;
    Queue(origin, 0);
}

void VisitMap::Queue(int32_t location, int32_t distance) {
    const uint32_t b = static_cast<uint32_t>(distance) & ring_mask_;
    next_[static_cast<size_t>(location)] = bucket_head_[b];
    bucket_head_[b] = location;
    bucket_bits_[b >> 6] |= uint64_t{1} << (b & 63);
    ++queued_;
}

// The location queued last at the cheapest distance; current_ becomes that distance.
int32_t VisitMap::PopCheapest() {
    const uint32_t start = static_cast<uint32_t>(current_) & ring_mask_;
    const size_t words = bucket_bits_.size();
    size_t w = start >> 6;
    uint64_t bits = bucket_bits_[w] & (~uint64_t{0} << (start & 63));
    // Round the ring from the current distance; the low bits of the first word, the dearest
    // distances, come last. Only called with something queued.
    for (size_t scanned = 0; !bits && scanned < words; ++scanned) {
        w = (w + 1) % words;
        bits = bucket_bits_[w];
    }
    const uint32_t b = static_cast<uint32_t>(w * 64) + static_cast<uint32_t>(std::countr_zero(bits));
    current_ += static_cast<int32_t>((b - start) & ring_mask_);
    const int32_t location = bucket_head_[b];
    bucket_head_[b] = next_[static_cast<size_t>(location)];
    if (bucket_head_[b] < 0) bucket_bits_[b >> 6] &= ~(uint64_t{1} << (b & 63));
    --queued_;
    return location;
}

void VisitMap::Expand(int32_t limit) {
    const int32_t* table = neighbours_;
    int32_t* dist = distances_.data();
    const int32_t* cost = costs_.data();
    while (queued_ > 0) {
        // Peek: the cheapest bucket, without taking from it past the limit.
        const int32_t g = PopCheapest();
        const int32_t dg = dist[g];
        if (dg > limit) {
            // Put it back on top of its stack: the order among equals is unchanged.
            Queue(g, dg);
            break;
        }
        const int32_t* n8 = table + static_cast<size_t>(g) * 8;
        for (int d = 0; d < 8; ++d) {
            const int32_t n = n8[d];
            if (n == g || dist[n] != kVisitUnvisited) continue;
            int64_t sum = int64_t{dg} + cost[n];
            if (sum >= kVisitUnvisited) sum = kVisitUnvisited - 1;
            dist[n] = static_cast<int32_t>(sum);
            Queue(n, dist[n]);
        }
    }
    settled_to_ = queued_ > 0 ? limit : kVisitBlocked;
}

void VisitMap::Flood(int32_t origin) {
    StartFlood(origin);
    FloodToEnd();
}

void VisitMap::FloodToEnd() {
    if (queued_ > 0) Expand(kVisitBlocked - 1);
    settled_to_ = kVisitBlocked;
}

bool VisitMap::Settled(int32_t target) const {
    if (settled_to_ == kVisitBlocked) return true;
    const int32_t d = distances_[static_cast<size_t>(target)];
    return d < kVisitUnvisited && settled_to_ >= d;
}

// Every step costs at least 1 here. Once every location up to distance D has been expanded,
// every location of distance D + 1 or less is set, so the walk back from a target of
// distance D, which only looks for neighbours cheaper than where it stands, reads the same
// distances as after the whole flood.
void VisitMap::ContinueToward(int32_t target) {
    if (target < 0 || target >= location_count_) {
        FloodToEnd();
        return;
    }
    while (!Settled(target)) {
        if (queued_ == 0) {
            settled_to_ = kVisitBlocked;
            return;
        }
        const int32_t d = distances_[static_cast<size_t>(target)];
        if (d < kVisitUnvisited) {
            Expand(d);
        } else {
            // One distance at a time until the target is reached.
            const int32_t g = PopCheapest();
            const int32_t dg = distances_[static_cast<size_t>(g)];
            Queue(g, dg);
            Expand(dg);
        }
    }
}

void VisitMap::FloodToward(int32_t origin, int32_t target) {
    StartFlood(origin);
    ContinueToward(target);
}

// ---------------------------------------------------------------- the walk back

int32_t VisitMap::SquaredDistance(int32_t a, int32_t b) const {
    if (width_ <= 0) return 0;
    const int32_t dx = a % width_ - b % width_;
    const int32_t dy = a / width_ - b / width_;
    return dx * dx + dy * dy;
}

int32_t VisitMap::StepTowardOrigin(int32_t location) const {
    if (location < 0 || location >= location_count_ || !neighbours_) return -1;
    if (distances_[static_cast<size_t>(location)] >= kVisitUnvisited) return -1;
    const int32_t* n8 = neighbours_ + static_cast<size_t>(location) * 8;
    int32_t kept = -1;
    int32_t kept_distance = kVisitUnvisited;
    for (int d = 0; d < 8; ++d) {
        const int32_t n = n8[d];
        if (n == location) continue;
        const int32_t dn = distances_[static_cast<size_t>(n)];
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
    while (at != key_.origin) {
        at = StepTowardOrigin(at);
        if (at < 0) return 0;
        list.push_back(at);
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
    for (int32_t t = 0; t < kTerrainTypeCount; ++t) {
        int32_t v = army.lead_costs[static_cast<size_t>(t)];
        if (estimate) v = std::max(v, 0) + 1;
        step_costs_[static_cast<size_t>(t)] = std::clamp(v, 1, kMaxStepCost);
    }
}

// A terrain type outside the table (a tile the tile set does not know) costs what a unit
// type without a cost field costs.
int32_t VisitMap::StepCost(const Map& map, int32_t location) const {
    const int32_t t = map.TerrainTypeAt(location);
    return t >= 0 && t < kTerrainTypeCount ? step_costs_[static_cast<size_t>(t)] : 1;
}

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

template <class CostOf>
void VisitMap::FillCosts(const Map& map, const PathMover& army, int32_t origin, CostOf cost_of) {
    Geography* geo = map.geography();
    std::unique_lock<std::recursive_mutex> ids;
    bool land = army.movement == kMoveLand;
    bool water = army.movement == kMoveWater;
    int32_t home = 0;
    if (geo && (land || water)) {
        ids = geo->Ready(map);
        home = land ? geo->ContinentAt(origin) : geo->OceanAt(origin);
    } else {
        land = water = false;
    }
    // One hold of the location lock for the whole pass over the chains.
    std::lock_guard chains(map.location_lock());
    for (int32_t i = 0; i < location_count_; ++i) {
        if ((land && geo->ContinentAt(i) != home) || (water && geo->OceanAt(i) != home))
            costs_[static_cast<size_t>(i)] = kVisitBlocked;
        else
            costs_[static_cast<size_t>(i)] = cost_of(i);
    }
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
    if (KeyMatches(map, start, army, mode)) {
        ContinueToward(target);
    } else {
        FillCosts(map, army, start, [&](int32_t i) {
            if (i != start && i != target && map.IsBlockedForPathLocked(i)) return kVisitBlocked;
            return StepCost(map, i);
        });
        SetKey(map, start, target, army, mode);
        FloodToward(start, target);
    }
    return ExtractPath(target, moves, count, capacity, true);
}

int VisitMap::FindPathOwnArmiesBlock(const Map& map, const PathMover& army, int32_t start, int32_t target,
                                     int32_t* moves, int32_t* count, int32_t capacity, uint32_t mode) {
    *count = 0;
    if (!army.movement || !map.ValidLocation(start) || !map.ValidLocation(target)) return 0;
    if (!Prepare(map)) return 0;
    BuildStepCosts(army, false);
    if (KeyMatches(map, start, army, mode)) {
        ContinueToward(target);
    } else {
        FillCosts(map, army, start, [&](int32_t i) {
            if (i != target) {
                const Sprite* a = map.SpriteAt(i, kSpriteArmy);
                if (a && const_cast<Sprite*>(a)->GetOwner() == army.owner) return kVisitBlocked;
            }
            return StepCost(map, i);
        });
        SetKey(map, start, target, army, mode);
        FloodToward(start, target);
    }
    return ExtractPath(target, moves, count, capacity, false);
}

int VisitMap::FindFiringPath(const Map& map, const PathMover& army, int32_t start, int32_t* target,
                             int32_t* moves, int32_t* count, int32_t capacity, uint32_t mode) {
    *count = 0;
    if (!map.ValidLocation(start) || !map.ValidLocation(*target)) return 0;
    if (!Prepare(map)) return 0;
    BuildStepCosts(army, false);
    if (!KeyMatches(map, start, army, mode)) {
        FillCosts(map, army, start, [&](int32_t i) { return StepCost(map, i); });
        SetKey(map, start, *target, army, mode);
        StartFlood(start);
    }
    // The search around the target compares distances that may lie beyond it.
    FloodToEnd();
    const int32_t firing = map.FindFiringPosition(*this, army.missile_range, *target, 0.5f);
    if (firing < 0) return 0;
    *target = firing;
    return ExtractPath(firing, moves, count, capacity, false);
}

void VisitMap::FloodForEstimate(const Map& map, const PathMover& army, FindMoveRequest& request) {
    const int32_t origin = request.target;
    if (!map.ValidLocation(origin) || !Prepare(map)) {
        if (request.callback) request.callback(request.callback_data, nullptr);
        return;
    }
    BuildStepCosts(army, true);
    if (!KeyMatches(map, origin, army, request.mode)) {
        FillCosts(map, army, origin, [&](int32_t i) { return StepCost(map, i); });
        SetKey(map, origin, -1, army, request.mode);
        StartFlood(origin);
    }
    FloodToEnd();
    if (request.callback) request.callback(request.callback_data, this);
}

int VisitMap::FindPathOverCosts(const Map& map, int32_t start, int32_t target, int32_t* moves,
                                const uint8_t* cost_bytes, int32_t* count, int32_t capacity, uint32_t mode) {
    *count = 0;
    if (!map.ValidLocation(start) || !map.ValidLocation(target) || !Prepare(map)) return 0;
    for (int32_t i = 0; i < location_count_; ++i)
        costs_[static_cast<size_t>(i)] = std::max<int32_t>(cost_bytes[i], 1);
    key_.origin = start;
    key_.target = target;
    key_.mode = mode;
    FloodToward(start, target);
    const int ok = ExtractPath(target, moves, count, capacity, false);
    // The threat costs belong to this request alone.
    ClearKey();
    return ok;
}

}  // namespace qorse
