/*
 * Turns the part of a siege map that a cell belongs to into a drawing rank. SetOrderForView copies
 * one of four rank patterns into ranks, and LayerOf picks from it by the cell's location flags, so
 * its answers depend on the last view set.
 */
#include "world/siege_layering.h"

#include "world/map.h"
#include "world/sprite.h"

namespace qorse {

namespace {

// Rank patterns P, Q, R, S.
constexpr std::array<std::array<int32_t, 6>, 4> kPatterns{{
    {6, 1, 3, 5, 2, 4},
    {3, 3, 2, 2, 2, 1},
    {1, 6, 3, 2, 5, 4},
    {1, 1, 2, 2, 2, 3},
}};
// By corner (1, 3, 5, 7) and rotation (0, 2, 4, 6): the pattern.
constexpr int kPatternOf[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};

}  // namespace

void SiegeLayering::SetOrderForView(int32_t rotation_index) {
    const int32_t c = corner_direction;
    if (c != 1 && c != 3 && c != 5 && c != 7) return;
    if (rotation_index != 0 && rotation_index != 2 && rotation_index != 4 && rotation_index != 6) return;
    // Integer halving maps corners and rotations alike to 0..3: corner 3 at rotation 4 reads
    // kPatternOf[1][2], which is 3, pattern S.
    ranks = kPatterns[static_cast<size_t>(kPatternOf[c / 2][rotation_index / 2])];
}

int32_t SiegeLayering::LayerOf(const Map* map, const Sprite& sprite) const {
    uint32_t f = 0;
    if (!map || !map->ValidLocation(sprite.location) || !map->GetLocationFlags(sprite.location, &f)) return 99;
    const bool terrain = sprite.type == kSpriteTree;
    const bool gate = (sprite.type == kSpriteArmy && (sprite.flags & gate_army_flags)) ||
                      (sprite.type == kSpriteFollower && (sprite.flags & gate_part_flags));
    // The first match wins: a cell flagged both corner and vertical wall ranks as a corner.
    if (f & kLocOutsideCityVer) return ranks[0];
    if (f & kLocOutsideCityHor) return ranks[1];
    if (f & kLocCityWallCorner) return terrain ? ranks[2] : ranks[1];
    if (f & kLocCityWallVer) return terrain || gate ? ranks[3] : ranks[0];
    if (!(f & kLocCityWallHor)) return ranks[5];
    return terrain || gate ? ranks[4] : ranks[1];
}

}  // namespace qorse
