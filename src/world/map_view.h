#pragma once
// The world's map on a display: what the display's terrain view asks of the map it shows
// (TerrainMap), the cell projection that places the map's sprites (through the view's camera),
// the fog's shade changes that relight the view, and the kel players that draw the sprites'
// kels on the display's back buffer.
//
// The program makes one for its map and its display; attaching it points the terrain view at
// the map and gives the map the view and these layers in its hooks; the destructor takes them
// back. Main thread only.

#include <cstdint>
#include <memory>

#include "app/services.h"
#include "graphics/terrain_map.h"
#include "world/map.h"
#include "world/sprite_animation.h"

namespace qorse {

class Display;
class KelPlayer;

class MapView final : public TerrainMap,
                      public MapProjection,
                      public SpriteGraphics,
                      public ShadeListener,
                      public MapViewService {
public:
    MapView(Map& map, Display& display);
    ~MapView() override;
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    Map& map() const { return map_; }
    Display& display() const { return display_; }

    // ---- TerrainMap ----
    int32_t Width() const override;
    int32_t Height() const override;
    void GetVertex(int32_t column, int32_t row, TerrainVertex* out) const override;
    int32_t CellShade(int32_t column, int32_t row) const override;
    int32_t CellTile(int32_t column, int32_t row) const override;
    int32_t TileCount() const override;
    bool TileRectangle(int32_t tile, TileRect* out) const override;
    bool ReadingFile() const override;
    void UpdateSpriteScreenPositions() override;
    void ShiftSprites(int32_t dx, int32_t dy) override;
    void InvalidateSprites() override;
    void DrawSprites(bool full) override;
    void RotateMap(float degrees) override;
    float MapRotation() const override;
    void UpdateAllSpriteGraphics() override;
    void RefreshSpritePositions() override;
    void SetMapZoom(float zoom) override;

    // ---- MapProjection ----
    bool ProjectCellCenter(int32_t column, int32_t row, float* x, float* y, float* depth) override;

    // ---- ShadeListener: the fog lights the view's vertices ----
    void VertexChanged(int32_t column, int32_t row) override;
    void ShadesChanged() override;

    // ---- MapViewService: what the kel players drawing over the map ask ----
    int32_t RotationIndex() override;
    void InvalidateScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;

    // ---- SpriteGraphics: the display's pool's kels ----
    const Kel* KelOfHandle(int32_t handle) override;
    std::unique_ptr<SpriteAnimation> NewAnimation(const Kel* kel) override;

private:
    Map& map_;
    Display& display_;
};

// A sprite's animation played by a kel player onto the display's back buffer; for tests and
// for the map view.
std::unique_ptr<SpriteAnimation> NewKelAnimation(Display& display, const Kel* kel);
// The kel player behind an animation that NewKelAnimation made; null for any other.
KelPlayer* KelPlayerOfAnimation(SpriteAnimation* animation);

}  // namespace qorse
