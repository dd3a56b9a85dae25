// Exploration and the fog of war.
//
// Two kinds of knowledge share one pass. Exploration is every player's and permanent: bit p
// of a location's flag word says that a map object of player p has seen it. It is replicated
// state, so it is computed in integers and IEEE square roots only. The shades are the local
// player's fog: 0 where one of its map objects sees now, the unseen darkness where it has
// explored but does not see, the unknown darkness where it has never been, and a ramp over
// `fringe` cells between them. They exist on this computer only and never feed a rule.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/app.h"
#include "world/map.h"
#include "world/sprite.h"
#include "world/sprite_list.h"
#include "world/world.h"

namespace qorse {

namespace {

// The rounded length of an offset: trunc(sqrt(dx^2 + dy^2) + 0.5). The argument is an exact
// integer and sqrt is correctly rounded, so every computer gets the same distance.
int32_t RoundedDistance(int64_t dx, int64_t dy) {
    return static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.5);
}

// Sight radii come from scripts and unit types. A radius is held where it already sees the
// whole map, and a scan to where it already covers the map, so that no radius makes a pass
// run over the map many times. Below those limits the values are the given ones; beyond them
// the result is the same as with any larger value.
struct SightReach {
    int32_t radius;
    int32_t fringe;
    int32_t scan;  // the scanned square reaches this far from its centre
};

SightReach ReachOf(const Map& map, int64_t radius, int64_t fringe) {
    const int64_t side = std::max(map.Width(), map.Height());
    SightReach reach;
    reach.radius = static_cast<int32_t>(std::min(radius, 8 * side));
    reach.fringe = static_cast<int32_t>(std::clamp<int64_t>(fringe, 0, 8 * side));
    reach.scan = static_cast<int32_t>(std::min<int64_t>(reach.radius + int64_t{reach.fringe}, 2 * side + 2));
    return reach;
}

// The shade at rounded distance d from a sight of radius r: 0 inside, then the ramp up to the
// unknown darkness over the fringe, and never below `minimum`. A fringe of 0 has no ramp: the
// caller says what lies outside the radius.
int32_t RampShade(int32_t d, int32_t r, int32_t fringe, int32_t unknown, int32_t minimum,
                  int32_t outside_without_fringe) {
    int32_t shade;
    if (d <= r)
        shade = 0;
    else if (fringe > 0)
        shade = static_cast<int32_t>(std::min<int64_t>(unknown, int64_t{d - r} * unknown / fringe));
    else
        shade = outside_without_fringe;
    return std::max(shade, minimum);
}

int32_t ClampStep(int32_t d) {
    // A step of more than one cell is a step across the wrap seam, the other way round.
    if (d < -1) return 1;
    if (d > 1) return -1;
    return d;
}

// The explored bits of a sight: every cell at a rounded distance of at most `radius` from
// the location, at offsets of at most `scan` in either direction (the square that the sight
// passes walk). Those cells make a disc, each row of it a run of cells that shortens away
// from the centre, so a row costs its run and not a distance per cell; a run wider than the
// map goes round it again, which marks nothing new.
void ExploreAround(Map& map, int32_t location, int32_t radius, int32_t scan, int32_t player) {
    if (player < 0 || player > 7 || radius < 0) return;
    const uint32_t bit = 1u << player;
    const int32_t width = map.Width();
    const int32_t cx = location % width;
    const int32_t cy = location / width;
    const int32_t rows = std::min(radius, scan);
    int32_t half = rows;
    for (int32_t j = 0; j <= rows; ++j) {
        while (half >= 0 && RoundedDistance(half, j) > radius) --half;
        if (half < 0) break;
        for (int32_t side = 0; side < (j == 0 ? 1 : 2); ++side) {
            const int32_t first = map.LocationIndex(cx - half, cy + (side ? -j : j));
            const int32_t row = first - first % width;
            int32_t x = first - row;
            for (int32_t k = 0; k <= 2 * half; ++k) {
                // Most of a moving sight is explored already: the word is written only when
                // it changes.
                LocationFlags& f = map.Flags(row + x);
                if (!(f & bit)) f |= bit;
                if (++x == width) x = 0;
            }
        }
    }
}

}  // namespace

int32_t Map::LocalPlayer() const {
    const App* app = world_ ? world_->app() : nullptr;
    return app ? app->LocalSelection().player : -1;
}

void Map::SetShade(int32_t location, int32_t shade) {
    cells_[static_cast<size_t>(location)].shade = static_cast<int16_t>(shade);
    if (hooks.shade_listener && !resetting_shades_) hooks.shade_listener->VertexChanged(location % width_, location / width_);
}

void Map::LowerShadeTo(int32_t location, int32_t shade) {
    if (shade < cells_[static_cast<size_t>(location)].shade) SetShade(location, shade);
}

void Map::RevealArea(int32_t location, int32_t radius, int32_t minimum_shade, int32_t player) {
    if (!fog || !ValidLocation(location)) return;
    const SightReach reach = ReachOf(*this, radius, fringe);
    const bool local = player >= 0 && player == LocalPlayer();
    if (!local) {
        ExploreAround(*this, location, reach.radius, reach.scan, player);
        return;
    }
    const int32_t cx = location % width_;
    const int32_t cy = location / width_;
    for (int32_t i = -reach.scan; i <= reach.scan; ++i) {
        for (int32_t j = -reach.scan; j <= reach.scan; ++j) {
            const int32_t loc = LocationIndex(cx + i, cy + j);
            const int32_t d = RoundedDistance(i, j);
            if (d <= reach.radius) SetExplored(loc, player, true);
            // Without a fringe the whole square outside the radius takes the minimum, but is
            // not explored by it.
            int32_t shade = RampShade(d, reach.radius, reach.fringe, unknown_darkness,
                                      minimum_shade, minimum_shade);
            if (IsExplored(loc, player)) shade = std::min(shade, unseen_darkness);
            LowerShadeTo(loc, shade);
        }
    }
}

void Map::ResetVisibility(int32_t player) {
    if (cells_.empty()) return;
    if (fog) {
        if (player < 0 || player > 7) return;
        for (MapCell& c : cells_) c.shade = static_cast<int16_t>(unknown_darkness);
    }
    resetting_shades_ = true;
    if (fog) {
        // What the player has explored shows dimmed, with a ramp into the unknown around it.
        for (int32_t loc = 0; loc < location_count_; ++loc)
            if (IsExplored(loc, player)) RevealArea(loc, 0, unseen_darkness, player);
    } else {
        for (int32_t loc = 0; loc < location_count_; ++loc)
            if (!(Flags(loc) & kLocBlocked)) cells_[static_cast<size_t>(loc)].shade = 0;
    }
    if (tactical_map) {
        // A tactical map does not wrap: its outermost cells stay dark.
        for (int32_t x = 0; x < width_; ++x) {
            cells_[static_cast<size_t>(x)].shade = 128;
            cells_[static_cast<size_t>(x + width_ * (height_ - 1))].shade = 128;
        }
        for (int32_t y = 0; y < height_; ++y) {
            cells_[static_cast<size_t>(width_ * y)].shade = 128;
            cells_[static_cast<size_t>(width_ - 1 + width_ * y)].shade = 128;
        }
    }
    sprites.RevealSight(-1);
    resetting_shades_ = false;
    if (hooks.shade_listener) hooks.shade_listener->ShadesChanged();
}

void Map::ZeroVisibility() {
    for (MapLocation& l : locations_) l.flags &= ~kLocExploredMask;
    ResetVisibility(LocalPlayer());
}

void Map::UpdateSightOnMove(int32_t from, int32_t to, Sprite* sprite) {
    if (!sprite || !ValidLocation(from) || !ValidLocation(to)) return;
    const int32_t r0 = sprite->GetSightRadius();
    if (r0 <= 0) return;
    const SightReach reach = ReachOf(*this, r0, fringe);
    const int32_t r = reach.radius;
    const int32_t owner = sprite->GetOwner();
    const int32_t ddx = ClampStep(from % width_ - to % width_);
    const int32_t ddy = ClampStep(from / width_ - to / width_);
    if (ddx == 0 && ddy == 0) return;
    const bool local = owner >= 0 && owner == LocalPlayer();
    if (!local) {
        // Another player's sight changes no shade here: only what it explores counts.
        ExploreAround(*this, to, r, reach.scan, owner);
        return;
    }
    // Outside the radius with no fringe there is no ramp: what the sprite no longer sees goes
    // dark at once (dimmed where explored).
    const int32_t outside = unknown_darkness;
    const int32_t tx = to % width_;
    const int32_t ty = to / width_;
    // The square around the destination, one row and column wider toward where the sprite
    // came from, so that the cells it stopped seeing are covered too.
    const int32_t i_first = ddx < 0 ? -reach.scan - 1 : -reach.scan;
    const int32_t i_last = ddx < 0 ? reach.scan : reach.scan + 1;
    const int32_t j_first = ddy < 0 ? -reach.scan - 1 : -reach.scan;
    const int32_t j_last = ddy < 0 ? reach.scan : reach.scan + 1;
    for (int32_t i = i_first; i <= i_last; ++i) {
        for (int32_t j = j_first; j <= j_last; ++j) {
            const int32_t loc = LocationIndex(tx + i, ty + j);
            const int32_t d = RoundedDistance(i, j);
            if (d <= r) SetExplored(loc, owner, true);
            int32_t shade = RampShade(d, r, reach.fringe, unknown_darkness, 0, outside);
            const int32_t old_shade = RampShade(RoundedDistance(i - ddx, j - ddy), r, reach.fringe,
                                                unknown_darkness, 0, outside);
            if (IsExplored(loc, owner)) shade = std::min(shade, unseen_darkness);
            if (old_shade < shade) {
                // The move took sight away from the cell; another of the player's objects may
                // still see it.
                for (int32_t id = sprites.Reserved(); id <= sprites.HighestId() && shade > 0; ++id) {
                    Sprite* other = sprites.GetSprite(id);
                    if (!other || other == sprite || other->GetOwner() != owner) continue;
                    if (!ValidLocation(other->location)) continue;
                    const int32_t rp = other->GetSightRadius();
                    if (rp <= 0 || Distance(other->location, loc) > rp) continue;
                    const int32_t dp = RoundedDistance(other->location % width_ - loc % width_,
                                                       other->location / width_ - loc / width_);
                    const SightReach other_reach = ReachOf(*this, rp, fringe);
                    shade = std::min(shade, RampShade(dp, other_reach.radius, other_reach.fringe,
                                                      unknown_darkness, 0, outside));
                }
                if (shade != cells_[static_cast<size_t>(loc)].shade) SetShade(loc, shade);
            } else {
                LowerShadeTo(loc, shade);
            }
        }
    }
}

bool Map::IsSeenByPlayer(int32_t location, int32_t player) {
    if (!ValidLocation(location)) return false;
    for (int32_t id = sprites.Reserved(); id <= sprites.HighestId(); ++id) {
        Sprite* s = sprites.GetSprite(id);
        if (!s || s->GetOwner() != player || !ValidLocation(s->location)) continue;
        const int32_t r = s->GetSightRadius();
        if (r <= 0 || r < Distance(s->location, location)) continue;
        // The map's own (float) Euclidean distance, rounded as the sight rule rounds it.
        if (r >= static_cast<int32_t>(EuclideanDistance(s->location, location) + 0.5f)) return true;
    }
    return false;
}

void SpriteList::RevealSight(int32_t player) {
    if (player > 7 || !map_) return;
    for (int32_t id = reserved_; id <= highest_id_ && id < capacity_; ++id) {
        Sprite* s = GetSprite(id);
        if (!s) continue;
        const int32_t r = s->GetSightRadius();
        if (r <= 0) continue;
        const int32_t owner = s->GetOwner();
        if (player >= 0 ? owner != player : (owner < 0 || owner > 7)) continue;
        map_->RevealArea(s->location, r, 0, owner);
    }
}

}  // namespace qorse
