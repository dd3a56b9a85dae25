// Free locations near a point: for placing an army, deploying on a tactical map, landing from
// the sea or hiding something away from the players. Free means an empty sprite chain;
// a location admits classes when its movement classes share a bit with them.
#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/rand15.h"
#include "world/geography.h"
#include "world/map.h"
#include "world/sprite.h"
#include "world/sprite_kinds.h"
#include "world/world.h"

namespace qorse {

namespace {

// Whether a candidate lies in the reference's connected area for the classes, with the
// geography's ids held still for the whole search.
class Connectivity {
public:
    // The geography is locked and its ids brought up to date only when the classes are land alone
    // or water alone. The lock is a member, so it lasts as long as this object; build the object
    // before the search and keep it until the search ends.
    Connectivity(const Map& map, uint32_t classes) : classes_(classes & kMoveClasses) {
        geo_ = map.geography();
        if (geo_ && NeedsIds()) lock_ = geo_->Ready(map);
    }
    // Air, or land and water together, reaches everything, and no class at all reaches nothing.
    // Only what remains compares ids: the continent for land alone, otherwise the ocean.
    bool Connected(int32_t candidate, int32_t reference) const {
        if ((classes_ & kMoveAir) || (classes_ & (kMoveLand | kMoveWater)) == (kMoveLand | kMoveWater)) return true;
        if (!classes_) return false;
        if (!geo_) return true;  // a bare map is one area
        return classes_ == kMoveLand ? geo_->SameContinent(candidate, reference) : geo_->SameOcean(candidate, reference);
    }

private:
    // Must stay true for the cases in which Connected reads ids; otherwise they would be compared
    // without the lock and possibly stale.
    bool NeedsIds() const { return !(classes_ & kMoveAir) && (classes_ == kMoveLand || classes_ == kMoveWater); }
    uint32_t classes_;
    Geography* geo_ = nullptr;
    std::unique_lock<std::recursive_mutex> lock_;
};

bool Admits(const Map& map, int32_t location, uint32_t classes) {
    return (map.MovementClasses(location) & classes) != 0;
}


// The ring search around the location: rings clamped to the grid (no wrap), the candidate
// nearest by squared distance of the first ring that has one.
template <class Test>
int32_t RingSearch(const Map& map, int32_t location, Test test) {
    // The location itself is not tested, since the rings start at k = 1. Callers that would accept
    // it must test it first.
    const int32_t w = map.Width(), h = map.Height();
    const int32_t x = location % w, y = location / w;
    for (int32_t k = 1;; ++k) {
        // With x = 2 and k = 5 the left side stays at column 0. A clamped side goes over cells
        // that an earlier ring already refused, which costs time but does not change the result.
        const int32_t left = std::max(0, x - k), right = std::min(w - 1, x + k);
        const int32_t top = std::max(0, y - k), bottom = std::min(h - 1, y + k);
        int32_t best = -1;
        int32_t best_distance = 99999;
        auto consider = [&](int32_t cx, int32_t cy) {
            const int32_t c = cx + w * cy;
            if (!test(c)) return;
            const int32_t d = map.DistanceSquared(c, location);
            // The strict comparison lets the first cell visited win a tie, and makes the second
            // visit of a ring's corners harmless.
            if (d < best_distance) {
                best = c;
                best_distance = d;
            }
        };
        for (int32_t cx = left; cx <= right; ++cx) {
            consider(cx, top);
            consider(cx, bottom);
        }
        for (int32_t cy = top; cy <= bottom; ++cy) {
            consider(left, cy);
            consider(right, cy);
        }
        // A ring with a hit ends the search, even if a later ring holds a cell nearer by squared
        // distance: a corner of ring 3 is 9 + 9 = 18 away, a cell straight out on ring 4 only 16.
        if (best >= 0) return best;
        // Once the ring spans the whole grid nothing is left to look at. This is the only way out
        // when no cell passes the test.
        if (left == 0 && top == 0 && right == w - 1 && bottom == h - 1) return -1;
    }
}

// The nearest (Chebyshev, wrapping) location that passes the test, the first in index
// order on ties.
template <class Test>
int32_t NearestInIndexOrder(const Map& map, int32_t location, Test test) {
    int32_t best = -1;
    int32_t best_distance = 0;
    // Goes through the whole map whatever it finds, so callers try the location itself first to
    // save the scan.
    for (int32_t i = 0; i < map.LocationCount(); ++i) {
        if (!test(i)) continue;
        const int32_t d = map.Distance(i, location);
        // best < 0 takes the first match at any distance; after that only a strictly nearer one
        // replaces it, so the lowest index wins a tie.
        if (best < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace

// An army with any one of the kInactive bits is passed over, and the walk goes on down the chain,
// as an active army may stand below it.
bool Map::HasActiveArmyAt(int32_t location) const {
    constexpr uint32_t kInactive = 0x100 | 0x400 | 0x800 | 0x10000000;
    for (const Sprite* s = ChainHead(location); s; s = s->next)
        if (s->type == kSpriteArmy && !(s->flags & kInactive)) return true;
    return false;
}

// Less strict than an empty chain: an occupied location still does when its flags or its tree
// allow it. The class and army tests come first, so those exceptions never let in an active army
// or a wrong movement class.
bool Map::CanStandAt(int32_t location, uint32_t mask) const {
    if (!ValidLocation(location)) return false;
    if (!(MovementClasses(location) & mask & kMoveClasses) || HasActiveArmyAt(location)) return false;
    const Sprite* head = ChainHead(location);
    if (!head) return true;
    uint32_t flags = 0;
    GetLocationFlags(location, &flags);
    if (flags & (0x200000 | 0x800000)) return true;
    const Sprite* tree = SpriteAt(location, kSpriteTree);
    return tree && (tree->flags & 0x40);
}

// Returns the location unchanged when it is invalid, when it already does, and when the whole map
// has nothing better. A caller that must know whether the result is usable has to test it again.
int32_t Map::FindNearestFreeCell(int32_t location, uint32_t mask) const {
    if (!ValidLocation(location)) return location;
    if (CanStandAt(location, mask)) return location;
    const int32_t c = location % width_, r = location / width_;
    int32_t best = -1, best_d = 99999;
    auto consider = [&](int32_t x, int32_t y) {
        const int32_t l = x + width_ * y;
        // Stricter than the test of the start: a candidate needs an empty chain, so the exceptions
        // CanStandAt makes for occupied locations do not hold here.
        if (ChainHead(l) || !(MovementClasses(l) & mask & kMoveClasses) || HasActiveArmyAt(l)) return;
        const int32_t d = DistanceSquared(location, l);
        if (d < best_d) {
            best_d = d;
            best = l;
        }
    };
    for (int32_t k = 1;; ++k) {
        const int32_t x0 = std::max(c - k, 0), x1 = std::min(c + k, width_ - 1);
        const int32_t y0 = std::max(r - k, 0), y1 = std::min(r + k, height_ - 1);
        for (int32_t x = x0; x <= x1; ++x) {
            consider(x, y0);
            consider(x, y1);
        }
        for (int32_t y = y0; y <= y1; ++y) {
            consider(x0, y);
            consider(x1, y);
        }
        if (best >= 0) return best;
        if (x0 == 0 && y0 == 0 && x1 == width_ - 1 && y1 == height_ - 1) return location;
    }
}

// The start is taken on its own merits, without regard to minimum_size; the size of the continent
// or ocean counts only for the cells of the ring search. The start also comes back when nothing is
// found.
int32_t Map::FindFreeCellInWaters(int32_t location, uint32_t classes, bool land, int32_t minimum_size) const {
    if (!ValidLocation(location)) return location;
    constexpr uint32_t kPassable = 0x200000 | 0x800000;
    uint32_t here = 0;
    GetLocationFlags(location, &here);
    if (Admits(*this, location, classes) && !HasActiveArmyAt(location) && (!IsOccupied(location) || (here & kPassable)))
        return location;
    Geography* geo = geography();
    std::unique_lock<std::recursive_mutex> ids;
    // Held over the whole search so that the ids stay the same from one candidate to the next. The
    // size calls below lock again, which the recursive mutex allows.
    if (geo) ids = geo->Ready(*this);
    auto big_enough = [&](int32_t c) {
        if (!geo) return true;
        return (land ? geo->ContinentSize(*this, c) : geo->OceanSize(*this, c)) >= minimum_size;
    };
    const int32_t found = RingSearch(*this, location, [&](int32_t c) {
        // The size test comes last because it counts over all cells of the map each time; the
        // cheap tests should refuse a candidate before it.
        return !IsOccupied(c) && Admits(*this, c, classes) && !HasActiveArmyAt(c) && big_enough(c);
    });
    return found >= 0 ? found : location;
}

// Unlike the searches that fall back to the start, this one answers -1 when no location will do.
int32_t Map::FindEmptyLocation(int32_t location, uint32_t classes) const {
    if (!ValidLocation(location)) return -1;
    auto test = [&](int32_t c) { return !IsOccupied(c) && Admits(*this, c, classes); };
    if (test(location)) return location;
    return NearestInIndexOrder(*this, location, test);
}

// Distance is measured from location but connection from reference, so the two may differ: the
// result is the nearest fitting place to the one that can be reached from the other.
int32_t Map::FindEmptyConnected(int32_t location, uint32_t classes, int32_t reference) const {
    if (!ValidLocation(location) || !ValidLocation(reference)) return -1;
    const Connectivity area(*this, classes);
    auto test = [&](int32_t c) {
        return !IsOccupied(c) && Admits(*this, c, classes) && area.Connected(c, reference);
    };
    if (test(location)) return location;
    return NearestInIndexOrder(*this, location, test);
}

// The same test as in FindEmptyConnected, but searched in rings: the sides stop at the map's edge
// and ties go by squared distance, so the two can give different places.
int32_t Map::FindEmptyConnectedNear(int32_t location, uint32_t classes, int32_t reference) const {
    if (!ValidLocation(location) || !ValidLocation(reference)) return -1;
    const Connectivity area(*this, classes);
    auto test = [&](int32_t c) {
        return !IsOccupied(c) && Admits(*this, c, classes) && area.Connected(c, reference);
    };
    if (test(location)) return location;
    return RingSearch(*this, location, test);
}

int32_t Map::FindDeployLocation(int32_t location, uint32_t classes) const {
    if (!ValidLocation(location)) return -1;
    auto test = [&](int32_t c) {
        uint32_t f = 0;
        GetLocationFlags(c, &f);
        // The classes are read from the same flag word as kLocBlocked, so one fetch per candidate
        // serves both tests.
        return (f & classes & kMoveClasses) != 0 && !HasActiveArmyAt(c) && !IsOccupied(c) &&
               !(f & kLocBlocked);
    };
    if (test(location)) return location;
    const int32_t found = RingSearch(*this, location, test);
    // With no free place the start comes back although it failed the test.
    return found >= 0 ? found : location;
}

// Walks a square spiral out from the midpoint and takes the first empty location that is connected
// to a for the first classes and to b for the second.
int32_t Map::FindEmptyLocationBetween(int32_t a, int32_t b, uint32_t classes_a, uint32_t classes_b) const {
    if (!ValidLocation(a) || !ValidLocation(b)) return -1;
    const int32_t mid = Midpoint(a, b);
    const int32_t mx = mid % width_, my = mid / width_;
    // Both areas are read under one hold of the geography's lock (it is re-entrant).
    const Connectivity area_a(*this, classes_a);
    const Connectivity area_b(*this, classes_b);
    int64_t budget = location_count_;
    std::optional<int32_t> found;
    // False once the search is over (found, or the budget spent).
    auto visit = [&](int32_t dx, int32_t dy) {
        // Counts looks, not distinct locations, and ends the otherwise endless spiral after
        // location_count_ of them.
        if (budget-- <= 0) return false;
        const int32_t c = LocationIndex(mx + dx, my + dy);
        if (!IsOccupied(c) && area_a.Connected(c, a) && area_b.Connected(c, b)) {
            found = c;
            return false;
        }
        return true;
    };
    if (!visit(0, 0)) return found.value_or(-1);
    // Each ring has four sides of 2k steps. For k = 1 the offsets are (1,0), (1,1), (0,1), (-1,1),
    // (-1,0), (-1,-1), (0,-1), (1,-1), so every corner is visited once.
    for (int32_t k = 1;; ++k) {
        for (int32_t dy = -(k - 1); dy <= k; ++dy)
            if (!visit(k, dy)) return found.value_or(-1);
        for (int32_t dx = k - 1; dx >= -k; --dx)
            if (!visit(dx, k)) return found.value_or(-1);
        for (int32_t dy = k - 1; dy >= -k; --dy)
            if (!visit(-k, dy)) return found.value_or(-1);
        for (int32_t dx = -k + 1; dx <= k; ++dx)
            if (!visit(dx, -k)) return found.value_or(-1);
    }
}

// Gives each empty, connected location a score for how well the watching players know it, and
// looks for the lowest. The result is -1 when no location qualifies.
int32_t Map::FindLeastWatchedLocation(int32_t player, int32_t reference, uint32_t classes) {
    if (!ValidLocation(reference)) return -1;
    const Connectivity area(*this, classes);
    GameState* state = world_ ? &world_->state() : nullptr;
    // The human players who are in the game; a map without a game has none to hide from.
    bool watching[kPlayerCount] = {};
    for (int32_t k = 0; k < kPlayerCount && state; ++k) {
        const Player* p = state->GetPlayer(k);
        watching[k] = p && (p->flags & kPlayerActive) && !(p->flags & kPlayerComputer);
    }
    int32_t best = -1;
    int32_t best_score = 99999;
    int32_t ties = 0;
    for (int32_t c = 0; c < location_count_; ++c) {
        if (IsOccupied(c) || !area.Connected(c, reference)) continue;
        int32_t score = 0;
        for (int32_t k = 0; k < kPlayerCount && score <= best_score; ++k) {
            if (!watching[k] || !IsExplored(c, k)) continue;
            // Explored weighs far more than seen at the moment, and the given player counts
            // double. Explored by two others and seen by one of them makes 256 + 256 + 1 = 513,
            // worse than explored by the given player alone, 512.
            score += k == player ? 512 : 256;
            // The score can only grow, so a location already worse than the best needs no further
            // players.
            if (score > best_score) break;
            if (IsSeenByPlayer(c, k)) score += k == player ? 2 : 1;
        }
        if (score < best_score) {
            best = c;
            best_score = score;
            ties = 1;
        } else if (score == best_score && best >= 0) {
            // The local generator: where a thing is hidden need not agree between computers.
            if (platform::Rand15() % ties == 0) best = c;
            ++ties;
        }
    }
    return best;
}

}  // namespace qorse
