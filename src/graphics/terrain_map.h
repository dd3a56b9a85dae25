#pragma once
// What the terrain view and the camera operators ask of the map they show. The world library
// implements it over its Map (graphics sits below the world and cannot name it); a test can
// give a small map of its own.
//
// Columns and rows of vertices run 0..width and 0..height: vertex (c, r) is the north-west
// corner of cell (c, r), and the last row and column stand for the first ones one map size
// further on.

#include <cstdint>

namespace qorse {

// A map vertex as the view projects and lights it: the map-centred position (x, y, elevation)
// and the unit surface normal.
struct TerrainVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 0.0f;
};

// A tile's rectangle in the tile set's texture picture.
struct TileRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class TerrainMap {
public:
    virtual ~TerrainMap() = default;

    // 0 and 0 while the map has no cells.
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Vertex (column 0..width, row 0..height).
    virtual void GetVertex(int32_t column, int32_t row, TerrainVertex* out) const = 0;
    // Cell (column, row), wrapped into the map: its shade (0 lit .. 128 unknown) and its tile.
    virtual int32_t CellShade(int32_t column, int32_t row) const = 0;
    virtual int32_t CellTile(int32_t column, int32_t row) const = 0;
    // The tile set's tiles: how many, and where tile t lies in the texture picture (false for
    // a tile the set does not have).
    virtual int32_t TileCount() const = 0;
    virtual bool TileRectangle(int32_t tile, TileRect* out) const = 0;
    // The sprite list is reading a file: the view is not drawn meanwhile.
    virtual bool ReadingFile() const = 0;

    // The map's sprites follow the view: their screen positions from the camera again, or
    // all moved by a scroll step.
    virtual void UpdateSpriteScreenPositions() = 0;
    virtual void ShiftSprites(int32_t dx, int32_t dy) = 0;
    // The per-tick sprite pass around a terrain refresh: what must be redrawn before, the
    // sprites over the terrain after.
    virtual void InvalidateSprites() = 0;
    virtual void DrawSprites(bool full) = 0;

    // The map's side of the camera operators.
    // Turns the map's rotation by the degrees (kept in 0..359); the view takes the new
    // rotation index.
    virtual void RotateMap(float degrees) = 0;
    virtual float MapRotation() const = 0;
    // Every sprite's graphics for the new rotation (and the siege walls' images during a
    // city-siege combat), with their screen positions.
    virtual void UpdateAllSpriteGraphics() = 0;
    // Screen positions again, then the draw order.
    virtual void RefreshSpritePositions() = 0;
    // The map keeps the camera's zoom as its own.
    virtual void SetMapZoom(float zoom) = 0;
};

}  // namespace qorse
