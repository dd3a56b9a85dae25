#pragma once
// A small map for the terrain view's tests and benchmark: W x H cells with elevations at the
// vertices, one shade and one tile per cell, tiles laid out as squares along the texture
// picture, and a record of what the view asked the map to do with its sprites.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/terrain_map.h"
#include "graphics/terrain_view.h"

namespace qorse::testing {

class FakeTerrainMap final : public TerrainMap {
public:
    // Tiles are tile_size x tile_size squares, side by side along rows of the texture.
    FakeTerrainMap(int32_t width, int32_t height, int32_t tile_size = 16, int32_t tiles = 8)
        : width_(width), height_(height), tile_size_(tile_size), tiles_(tiles),
          elevation_(static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1), 0.0f),
          shade_(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
          tile_(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}

    void SetElevation(int32_t column, int32_t row, float z) { elevation_[Vertex(column, row)] = z; }
    void SetShade(int32_t column, int32_t row, int32_t shade) { shade_[Cell(column, row)] = shade; }
    void SetTile(int32_t column, int32_t row, int32_t tile) { tile_[Cell(column, row)] = tile; }
    void FillShade(int32_t shade) { shade_.assign(shade_.size(), shade); }
    void FillTile(int32_t tile) { tile_.assign(tile_.size(), tile); }
    // Flat normals (straight up) unless a test gives one for every vertex.
    void SetNormal(float nx, float ny, float nz) { normal_[0] = nx, normal_[1] = ny, normal_[2] = nz; }

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    void GetVertex(int32_t column, int32_t row, TerrainVertex* out) const override {
        out->x = static_cast<float>(column - width_ / 2);
        out->y = static_cast<float>(row - height_ / 2);
        out->z = elevation_[Vertex(column, row)];
        out->nx = normal_[0];
        out->ny = normal_[1];
        out->nz = normal_[2];
    }
    int32_t CellShade(int32_t column, int32_t row) const override { return shade_[Cell(column, row)]; }
    int32_t CellTile(int32_t column, int32_t row) const override {
        tiles_asked.push_back({column, row});
        return tile_[Cell(column, row)];
    }
    int32_t TileCount() const override { return tiles_; }
    bool TileRectangle(int32_t tile, TileRect* out) const override {
        if (tile < 0 || tile >= tiles_) return false;
        const int32_t per_row = 512 / tile_size_;
        *out = TileRect{tile % per_row * tile_size_, tile / per_row * tile_size_, tile_size_, tile_size_};
        return true;
    }
    bool ReadingFile() const override { return reading_file; }
    void UpdateSpriteScreenPositions() override { calls += "positions "; }
    void ShiftSprites(int32_t dx, int32_t dy) override {
        shifted_x += dx;
        shifted_y += dy;
    }
    void InvalidateSprites() override { calls += "invalidate "; }
    void DrawSprites(bool full) override { calls += full ? "sprites-full " : "sprites "; }
    void RotateMap(float degrees) override {
        const int32_t d = static_cast<int32_t>(rotation + degrees) % 360;
        rotation = static_cast<float>(d < 0 ? d + 360 : d);
        if (view) view->SetRotation(static_cast<int32_t>(rotation / 45) - 1);
    }
    float MapRotation() const override { return rotation; }
    void UpdateAllSpriteGraphics() override { calls += "graphics "; }
    void RefreshSpritePositions() override { calls += "refresh "; }
    void SetMapZoom(float z) override { zoom = z; }

    bool reading_file = false;
    float rotation = 45.0f;
    float zoom = 0.0f;
    TerrainView* view = nullptr;
    std::string calls;
    // The cells whose tile the view looked up (to draw them), in order.
    mutable std::vector<std::pair<int32_t, int32_t>> tiles_asked;
    int32_t shifted_x = 0;
    int32_t shifted_y = 0;

private:
    size_t Vertex(int32_t column, int32_t row) const {
        return static_cast<size_t>(row) * static_cast<size_t>(width_ + 1) + static_cast<size_t>(column);
    }
    size_t Cell(int32_t column, int32_t row) const {
        const int32_t c = ((column % width_) + width_) % width_, r = ((row % height_) + height_) % height_;
        return static_cast<size_t>(r) * static_cast<size_t>(width_) + static_cast<size_t>(c);
    }

    int32_t width_, height_, tile_size_, tiles_;
    std::vector<float> elevation_;
    std::vector<int32_t> shade_;
    std::vector<int32_t> tile_;
    float normal_[3] = {0.0f, 0.0f, 1.0f};
};

// A texture picture of the tiles: tile t's texels are all t + 1, and colour i is (i, i, i)
// in 6-bit steps, so a drawn pixel names its tile and level.
inline void FillTestTexture(TerrainView& view, int32_t height = 64) {
    view.texture_page.Create(512, height, false);
    const int32_t size = 16;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < 512; ++x)
            view.texture_page.Row(y)[x] = static_cast<uint8_t>((y / size) * (512 / size) + x / size + 1);
    for (size_t i = 0; i < 256; ++i)
        view.texture_colours[i * 3] = view.texture_colours[i * 3 + 1] = view.texture_colours[i * 3 + 2] =
            static_cast<uint8_t>(i % 64);
    view.LinearLightTables();
}

// A camera that looks straight down on the map with north up: map y grows down the screen,
// a cell 320 x zoom pixels wide and 192 x zoom tall (20 x 12 at the default zoom), map
// position (0, 0) at the view's centre (320, 192).
inline void LookStraightDown(View3D& camera, float zoom = 0.0625f) {
    camera.RotateX(180.0f);
    camera.SetZoom(zoom);
}

}  // namespace qorse::testing
