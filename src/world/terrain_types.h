#pragma once
// The tile set's side of the map's movement classes, as an interface so that a test can give
// a few types of its own.

#include <cstdint>

namespace qorse {

// The tile set's side of the movement classes.
class TerrainTypes {
public:
    virtual ~TerrainTypes() = default;
    virtual int32_t TypeOfTile(int32_t tile) const = 0;  // -1 for a tile the set does not know
    // Value 0 of a terrain type: bit 0 water, bit 1 impassable; 0 for an unknown type.
    virtual int32_t TypeValue(int32_t type) const = 0;
    // The terrain type that the tile shows on its side in direction d.
    virtual int32_t TileSideType(int32_t tile, int32_t direction) const = 0;
};

}  // namespace qorse
