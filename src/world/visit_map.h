#pragma once
// The flood of movement costs outward from one origin over the whole map, and the walk back
// from a target downhill in the accumulated cost. The map owns one, used only under the
// find-move service's busy lock (on the worker and on the main thread alike).
//
// The open list pops the cheapest location first and, among equal distances, the one queued
// last: the order of a list sorted by distance in which a new entry goes before those of its
// own distance. It is kept as one stack per distance in a ring of buckets, with the links in
// an array indexed by location (a location is queued at most once per flood), so a flood
// allocates nothing once the arrays have their size.
//
// A path needs only the distances that the walk back from its target reads. A path request
// therefore searches toward its target, bounded below by the distance left, until every
// location that could lie on a cheapest way there is final; the walk back then finds the
// path that the whole flood would give. Costs are read as locations are reached, except the
// sprites in the way, which are noted whole when a flood starts: a later request that reuses
// the flood searches over the same costs as the flood of its key would have had. Whole floods
// (estimates, the firing search, the resize) run to the end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/path_mover.h"

namespace qorse {

class Army;
class Map;
struct FindMoveRequest;

inline constexpr int32_t kVisitBlocked = 0x7fffffff;
inline constexpr int32_t kVisitUnvisited = 0x7ffffffe;

// What the last flood was made for; a request that matches it reuses the flood.
struct FloodKey {
    int32_t origin = -1;
    int32_t target = -1;
    uint32_t movement = 0;  // 0: no valid flood
    int32_t unit_type = -1;
    uint32_t mode = 0;
    uint32_t map_generation = 0;
};

class VisitMap {
public:
    VisitMap() = default;
    ~VisitMap();
    VisitMap(const VisitMap&) = delete;
    VisitMap& operator=(const VisitMap&) = delete;

    void Release();
    // 1, or 0 (everything released) when the arrays cannot be had.
    int Allocate(int32_t n);
    // Fits the arrays to the map's size (the resize request); nothing when it already fits.
    void FitToMap(const Map& map);
    int32_t LocationCount() const { return location_count_; }
    // The accumulated cost from the origin of the last flood; kVisitUnvisited or more is
    // unreachable. Callers check the location. After a path query a flood may have stopped
    // early, and a location it did not reach reads kVisitUnvisited; `FloodToEnd` completes
    // it (estimates and the firing search do).
    int32_t Distance(int32_t location) const {
        const auto i = static_cast<size_t>(location);
        return touched_[i] == flood_id_ ? distances_[i] : kVisitUnvisited;
    }
    // The cost of entering each location, for `Flood` (path searches keep theirs here too).
    std::vector<int32_t>& Costs() { return costs_; }

    // The whole flood from the origin over `Costs`.
    void Flood(int32_t origin);
    // Completes a flood that stopped early: every location gets its distance.
    void FloodToEnd();

    int32_t SquaredDistance(int32_t a, int32_t b) const;
    // The next location on the way back to the origin of the flood key, or -1.
    int32_t StepTowardOrigin(int32_t location) const;

    // The path variants: the path from start to target into the move list (origin first),
    // at most capacity - 1 steps. 1 with the count set, or 0 with count 0.
    int FindPath(const Map& map, const PathMover& army, int32_t start, int32_t target, int32_t* moves,
                 int32_t* count, int32_t capacity, uint32_t mode);
    int FindPathOwnArmiesBlock(const Map& map, const PathMover& army, int32_t start, int32_t target,
                               int32_t* moves, int32_t* count, int32_t capacity, uint32_t mode);
    int FindFiringPath(const Map& map, const PathMover& army, int32_t start, int32_t* target,
                       int32_t* moves, int32_t* count, int32_t capacity, uint32_t mode);
    // Floods from the request's target and calls its callback with this visit map (null when
    // the arrays cannot be had).
    void FloodForEstimate(const Map& map, const PathMover& army, FindMoveRequest& request);
    int FindPathOverCosts(const Map& map, int32_t start, int32_t target, int32_t* moves,
                          const uint8_t* cost_bytes, int32_t* count, int32_t capacity, uint32_t mode);

    const FloodKey& key() const { return key_; }
    void ClearKey();

    // Allocation failures, for tests of the failure paths: the next Allocate fails.
    bool fail_next_allocation = false;

private:
    // Where the cost of entering a location comes from. Costs are read when the flood first
    // reaches a location; what can change between two requests that share a flood (the
    // sprites standing in the way) is read whole when the flood starts.
    enum class CostSource { kArray, kPath, kOwnArmies, kTerrain, kBytes };

    // Sizes the arrays for the map (clearing the key when they change); false when they
    // cannot be had.
    bool Prepare(const Map& map);
    bool KeyMatches(const Map& map, int32_t origin, const PathMover& army, uint32_t mode) const;
    void SetKey(const Map& map, int32_t origin, int32_t target, const PathMover& army, uint32_t mode);
    // The 32 step costs of the lead unit, clamped as a path flood (at least 1) or as an
    // estimate (the value plus 1, negatives as 0).
    void BuildStepCosts(const PathMover& army, bool estimate);
    // Starts a flood from the origin whose costs come from the source; the blockers of the
    // path variants are noted now.
    void StartFlood(const Map* map, CostSource source, const PathMover* army, int32_t origin, int32_t target);
    // Pops and expands until the open list is empty or its cheapest distance exceeds `limit`.
    void Expand(int32_t limit);
    // The cheapest distance queued (current_ moves up to it); current_ when nothing is.
    int32_t NextQueuedDistance();
    template <class Use>
    void WithCost(Use use);
    template <class CostOf>
    void ExpandWith(CostOf cost_of, int32_t limit);
    // The search for one target over the costs of the current flood: cheapest first by the
    // distance so far plus the wrapped Chebyshev distance left (no step costs less than 1).
    // It runs on until every location whose bound does not exceed the target's distance is
    // final, so that each location of the walk back and every cheapest neighbour of it has
    // the distance the whole flood would give; the others read as dear or unreached, never
    // cheaper. The path found is therefore the whole flood's.
    void SearchToward(int32_t origin, int32_t target);
    template <class CostOf>
    void SearchWith(CostOf cost_of, int32_t origin, int32_t target);
    int ExtractPath(int32_t target, int32_t* moves, int32_t* count, int32_t capacity, bool report);
    void NewFloodId();
    void ClearOpenList();

    std::vector<int32_t> distances_;
    std::vector<int32_t> costs_;
    // A location's distance is this flood's when its mark is the flood's id; a blocker's
    // mark says that a sprite stood in the way when the flood started.
    std::vector<uint32_t> touched_;
    std::vector<uint32_t> blockers_;
    uint32_t flood_id_ = 1;     // of the distances
    uint32_t snapshot_id_ = 0;  // of the blockers and the step costs by tile
    // The search's open list: a stack of (location, distance) per bound, in a ring.
    struct SearchEntry {
        int32_t location;
        int32_t distance;
    };
    std::vector<std::vector<SearchEntry>> search_buckets_;
    std::vector<uint64_t> search_bits_;
    std::vector<int16_t> columns_, rows_;  // of each location, for the bound
    int32_t height_ = 0;
    int32_t location_count_ = 0;
    int32_t width_ = 0;
    const int32_t* neighbours_ = nullptr;  // the map's table, for the flood and the walk back

    // The open list: bucket (distance mod ring size) heads, links by location, a bit per
    // non-empty bucket.
    std::vector<int32_t> next_;
    std::vector<int32_t> bucket_head_;
    std::vector<uint64_t> bucket_bits_;
    uint32_t ring_mask_ = 0;
    int32_t current_ = 0;   // no queued distance is below it
    int32_t queued_ = 0;

    // What the current flood reads its costs from.
    CostSource source_ = CostSource::kArray;
    const Map* map_ = nullptr;
    const uint8_t* cost_bytes_ = nullptr;  // valid during FindPathOverCosts only
    int32_t flood_origin_ = -1;
    int32_t exempt_start_ = -1;
    int32_t exempt_target_ = -1;
    uint32_t flood_movement_ = 0;
    std::array<int32_t, kTerrainTypeCount> step_costs_{};
    // Step cost by tile, for the current flood (tiles are int16).
    std::vector<int32_t> tile_cost_;
    std::vector<uint32_t> tile_mark_;
    FloodKey key_;
};

}  // namespace qorse
