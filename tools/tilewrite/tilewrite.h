#pragma once
// The demo's tile set: its texture picture (an 8-bit picture 512 pixels wide cut into 16 x 16
// tiles of 32 x 32) drawn procedurally, and its text file of terrain types and transition
// rules.
//
// Six terrain types ordered from low to high ground: water, sand, grass, forest, hills and
// snow. Each land type has sixteen edge tiles, one for each choice of which of its four sides
// (north, east, south, west) borders lower ground; such a side fades into the type's
// partner below it (sand into water, grass into sand, forest and hills into grass, snow into
// hills). The rule of each edge tile asks of the side neighbours exactly that choice and
// takes any corner neighbour, so every surrounding finds exactly one edge tile. The tile
// with no lower side comes in five variants, and water has four tiles that take any
// neighbours.
//
// Tiles of type t start at tile 32 t: the sixteen edge tiles (tile 32 t + the four side bits,
// north 1, east 2, south 4, west 8), then the four further variants of the plain tile. Tiles
// beyond them are black and named in no rule.
//
// Everything here is a pure function: the same call always gives the same bytes.

#include <cstdint>
#include <string>

#include "picwrite.h"

namespace qorse::tilewrite {

inline constexpr int32_t kColumns = 16;
inline constexpr int32_t kRows = 16;
inline constexpr int32_t kTileSize = 32;
inline constexpr int32_t kTextureWidth = kColumns * kTileSize;  // 512
inline constexpr int32_t kTextureHeight = kRows * kTileSize;    // 512

enum TerrainType : int32_t {
    kWater = 0,
    kSand = 1,
    kGrass = 2,
    kForest = 3,
    kHills = 4,
    kSnow = 5,
    kTypeCount = 6,
};

// Side bits of an edge tile: the sides that border lower ground.
inline constexpr int32_t kLowerNorth = 1;
inline constexpr int32_t kLowerEast = 2;
inline constexpr int32_t kLowerSouth = 4;
inline constexpr int32_t kLowerWest = 8;
inline constexpr int32_t kPlainVariants = 4;  // beside the edge tile with no lower side

// The tile of a land type with the given lower sides, and a plain variant 0..3 (water's
// tiles are its variants 0..3).
constexpr int32_t EdgeTile(int32_t type, int32_t lower_sides) { return 32 * type + lower_sides; }
constexpr int32_t PlainVariant(int32_t type, int32_t variant) {
    return type == kWater ? variant : 32 * type + 16 + variant;
}

// The texture picture and the tile-set text (lines ended by CR LF) that names it as
// `texture_name`.
picwrite::IndexedImage Texture();
std::string TileSetText(const std::string& texture_name);

// The submap pictures of the location view, laid out like the texture with one pixel for
// each of the 16 x 16 finer cells of a tile: the terrain types (an edge tile's lower sides
// are its partner type in their outer four rows or columns) and the heights (in steps of
// 0.09375, higher for higher ground, with a little roughness). Tiles named in no rule read
// no rule give water at sea level.
inline constexpr int32_t kSubmapBlock = 16;
inline constexpr int32_t kSubmapWidth = kColumns * kSubmapBlock;   // 256
inline constexpr int32_t kSubmapHeight = kRows * kSubmapBlock;     // 256
// The type a submap cell of a tile shows; -1 for a tile of no rule.
int32_t SubmapType(int32_t tile, int32_t column, int32_t row);
picwrite::IndexedImage SubmapTypes();
picwrite::IndexedImage SubmapHeights();

}  // namespace qorse::tilewrite
