// Whether a viewer sees a target over the map's elevations and a siege's walls, and from
// where around a target a missile unit could shoot at it.
#include <algorithm>
#include <cstdlib>

#include "world/map.h"
#include "world/visit_map.h"

namespace qorse {

namespace {

float FeatureHeight(const Map& map, uint32_t flags) {
    // The order decides: a location carrying several of these flags gets the height of the first
    // test that matches, so a gate outweighs a wall section.
    if (flags & kLocGate) return map.gate_height;
    if (flags & kLocWallSections) return map.wall_height;
    if (flags & kLocInsideWalls) return map.walk_height;
    if (flags & kLocGatePassage) return map.walk_height * 0.5f;
    return 0.0f;
}

// One traversal along the major axis (x when `along_x`), sampling every cell from the
// viewer's to the target's, both included.
bool Traverse(const Map& map, int32_t fx, int32_t fy, int32_t tx, int32_t ty, bool along_x,
              float from_height, float to_height, float eye_height) {
    const int32_t major_from = along_x ? fx : fy;
    const int32_t major_diff = along_x ? tx - fx : ty - fy;
    const int32_t minor_from = along_x ? fy : fx;
    const int32_t minor_diff = along_x ? ty - fy : tx - fx;
    const int32_t n = std::abs(major_diff);
    // Guards the divisions by n below. strict_sight also counts on this result when dy is 0.
    if (n == 0) return true;
    const float h = std::max(map.ElevationAt(fx, fy), from_height);
    const float e = std::max(map.ElevationAt(tx, ty), to_height);
    // Sight starts eye_height above the viewer's level and gains an equal share per cell, ending
    // eye_height above the target's. With h 0, e 4, n 4 and eye_height 1 the limits are 1, 2, 3, 4
    // and 5.
    float sight = h + eye_height;
    const float rise = (e - h) / static_cast<float>(n);
    const int32_t sign = major_diff < 0 ? -1 : 1;
    // 16.16 fixed point; the cell is its floor.
    int64_t minor = int64_t{minor_from} * 65536;
    // With minor_diff 1 and n 2 the step is 32768, so k = 1 still lies in the starting row or
    // column; with minor_diff -1 the floor has already moved on at k = 1.
    const int64_t minor_step = int64_t{minor_diff} * 65536 / n;
    for (int32_t k = 0; k <= n; ++k) {
        const int32_t major = major_from + k * sign;
        const auto cell_minor = static_cast<int32_t>(minor >> 16);
        const int32_t location = along_x ? map.LocationIndex(major, cell_minor) : map.LocationIndex(cell_minor, major);
        uint32_t flags = 0;
        map.GetLocationFlags(location, &flags);
        const float sampled = map.Cells()[static_cast<size_t>(location)].elevation + FeatureHeight(map, flags);
        if (sampled > sight) return false;
        sight += rise;
        minor += minor_step;
    }
    return true;
}

}  // namespace

int Map::HasLineOfSight(int32_t from, float from_height, int32_t to, float to_height, float eye_height) const {
    if (from == to || !ValidLocation(from) || !ValidLocation(to)) return 0;
    uint32_t from_flags = 0, to_flags = 0;
    GetLocationFlags(from, &from_flags);
    GetLocationFlags(to, &to_flags);
    if ((from_flags | to_flags) & kLocInsideWalls) return 1;
    const int32_t fx = from % width_, fy = from / width_;
    const int32_t tx = to % width_, ty = to / width_;
    const int32_t dx = tx - fx, dy = ty - fy;
    // Strict sight needs both traversals to pass; otherwise only the longer axis is sampled, and a
    // tie goes to y.
    if (strict_sight) {
        if (dx != 0 && !Traverse(*this, fx, fy, tx, ty, true, from_height, to_height, eye_height)) return 0;
        return Traverse(*this, fx, fy, tx, ty, false, from_height, to_height, eye_height) ? 1 : 0;
    }
    const bool along_x = std::abs(dx) > std::abs(dy);
    return Traverse(*this, fx, fy, tx, ty, along_x, from_height, to_height, eye_height) ? 1 : 0;
}

int32_t Map::FindFiringPosition(const VisitMap& visit, int32_t range, int32_t target, float eye_height) const {
    if (!ValidLocation(target) || visit.LocationCount() != location_count_) return -1;
    const int32_t x = target % width_, y = target / width_;
    int32_t best = -1;
    // Only a strictly smaller distance replaces the best, so a location at kVisitUnvisited is not
    // chosen and the first of equals wins.
    int32_t best_distance = kVisitUnvisited;
    // Rings wider than the map wrap onto locations already tried, so the tries are capped. Running
    // out gives -1 even when best is set.
    int64_t budget = location_count_;
    // False when the budget ran out.
    auto take = [&](int32_t cx, int32_t cy) {
        if (budget-- <= 0) return false;
        const int32_t c = LocationIndex(cx, cy);
        if (HasLineOfSight(c, 0.0f, target, 0.0f, eye_height) && visit.Distance(c) < best_distance) {
            best = c;
            best_distance = visit.Distance(c);
        }
        return true;
    };
    if (!take(x, y)) return -1;
    for (int32_t k = 1;; ++k) {
        if (k > range) return best;
        // Each side starts one past the corner where the last one ended, so ring k takes 8k tries
        // without repeating a corner: for k = 1, two on each of the four sides.
        for (int32_t cy = y - k + 1; cy <= y + k; ++cy)
            if (!take(x + k, cy)) return -1;
        for (int32_t cx = x + k - 1; cx >= x - k; --cx)
            if (!take(cx, y + k)) return -1;
        for (int32_t cy = y + k - 1; cy >= y - k; --cy)
            if (!take(x - k, cy)) return -1;
        for (int32_t cx = x - k + 1; cx <= x + k; ++cx)
            if (!take(cx, y - k)) return -1;
    }
}

}  // namespace qorse
