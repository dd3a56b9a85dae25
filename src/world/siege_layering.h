#pragma once
// How a city siege is drawn: each sortable sprite by the rank of its cell's part of the city
// (the two bands outside, the corner, vertical and horizontal walls, the inside) first, then
// by its depth, with the ranks chosen for the view's rotation and the corner wall's
// direction. The battle turns it on for a siege and off after, and tells it the corner's
// direction and the flags that mark the gate's army and its parts; the sprite list reads it
// as it sorts.

#include <array>
#include <cstdint>

namespace qorse {

class Map;
class Sprite;

// The location flags of a siege map (one word per cell).
inline constexpr uint32_t kLocCityArea = 0x1000;
inline constexpr uint32_t kLocOutsideCityVer = 0x2000;
inline constexpr uint32_t kLocOutsideCityHor = 0x4000;
inline constexpr uint32_t kLocCityWallVer = 0x8000;
inline constexpr uint32_t kLocCityWallHor = 0x10000;
inline constexpr uint32_t kLocCityWallCorner = 0x20000;
inline constexpr uint32_t kLocWallWalk = 0x200000;
inline constexpr uint32_t kLocCityGate = 0x400000;
inline constexpr uint32_t kLocWallLadder = 0x800000;
inline constexpr uint32_t kLocCityFlags = kLocCityArea | kLocOutsideCityVer | kLocOutsideCityHor | kLocCityWallVer |
                                          kLocCityWallHor | kLocCityWallCorner | kLocWallWalk | kLocWallLadder;

struct SiegeLayering {
    // Set while the battle on the map is a city siege.
    bool on = false;
    // The corner wall's direction 0..7 (255 unset): only 1, 3, 5 and 7 choose ranks.
    int32_t corner_direction = 255;
    // An army with one of these flags is the city's gate, a follower with one of these a part
    // of it: they rank as the wall they stand in.
    uint32_t gate_army_flags = 0;
    uint32_t gate_part_flags = 0;
    // r1..r6: the outside-vertical band, the outside-horizontal band, corner pieces, vertical
    // pieces, horizontal pieces, the inside. A view without a rank pattern keeps the last.
    std::array<int32_t, 6> ranks{1, 2, 3, 4, 5, 6};

    // The ranks for the corner's direction seen at the rotation (0, 2, 4 or 6); any other
    // corner or rotation keeps them.
    void SetOrderForView(int32_t rotation_index);
    // The rank of the sprite's cell on the map; 99 for a cell outside it (or no map).
    int32_t LayerOf(const Map* map, const Sprite& sprite) const;
};

}  // namespace qorse
