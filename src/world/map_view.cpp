#include "world/map_view.h"

#include <cmath>

#include "graphics/display.h"
#include "graphics/kel_player.h"
#include "world/map.h"

namespace qorse {

namespace {

// A sprite's animation over a kel player of the display. Drawing to the screen goes through
// the display's kel screen; a clipped drawing (an unchanged sprite during incremental
// drawing) is cut to the sprite clip list for its length.
class KelAnimation final : public SpriteAnimation {
public:
    KelAnimation(Display& display, const Kel* kel) : display_(display), player_(kel) {}

    KelPlayer& player() { return player_; }

    const Kel* GetKel() const override { return player_.kel(); }
    void SetKel(const Kel* kel) override { player_.SetKel(kel); }
    int SetAction(int32_t action) override { return player_.SetAction(action); }
    int SetFacing(int32_t direction) override {
        return player_.SetFacing(direction, display_.kel_screen.RotationIndex());
    }
    void ShowFrame(int32_t n) override { player_.ShowFrame(n); }
    void Animate() override { player_.Animate(); }
    int32_t SequenceFrameCount() const override { return player_.GetFrameCount(); }
    int32_t CurrentFrame() const override { return player_.frame(); }
    void SetFrame(int32_t n) override { player_.SetFrame(n); }
    bool Hotspot(int32_t id, int32_t* x, int32_t* y) const override {
        *x = *y = 0;
        if (id == 0) return true;
        return player_.GetHotspot(x, y, id, -1) != 0;
    }
    void Refresh() override { player_.Refresh(); }

    bool PixelOpaqueAt(int32_t x, int32_t y, int32_t at_x, int32_t at_y) const override {
        return player_.HitTest(x, y, at_x, at_y) != 0;
    }
    ScreenRect FrameRect(int32_t at_x, int32_t at_y) const override {
        DirtyRect r;
        player_.GetRect(&r, at_x, at_y);
        // The player's right and bottom lie one past the frame.
        return {r.left, r.top, r.right - 1, r.bottom - 1};
    }

    void DrawOnPage(GraphicPage* page, int32_t x, int32_t y) override {
        if (page) player_.Draw(*page, x, y, -1, 0);
    }
    void DrawToScreen(int32_t x, int32_t y, int32_t outline, int32_t blit, bool clipped) override {
        KelDrawState state(display_.kel_screen);
        if (clipped) display_.kel_screen.SpriteClipList = &display_.SecondList();
        player_.DrawToScreen(display_.kel_screen, x, y, outline, true, blit);
    }
    // This animation is the mask: it takes the sprite's state and the sprite's frame is
    // blended through it.
    void DrawMasked(const SpriteAnimation& of, int32_t x, int32_t y, int32_t outline,
                    bool clipped) override {
        KelPlayer* sprite = KelPlayerOfAnimation(const_cast<SpriteAnimation*>(&of));
        if (!sprite) return;
        player_.CopyState(*sprite);
        KelDrawState state(display_.kel_screen);
        if (clipped) display_.kel_screen.SpriteClipList = &display_.SecondList();
        sprite->DrawMasked(display_.kel_screen, player_, x, y, outline, true, 0);
    }

private:
    Display& display_;
    KelPlayer player_;
};

}  // namespace

std::unique_ptr<SpriteAnimation> NewKelAnimation(Display& display, const Kel* kel) {
    return std::make_unique<KelAnimation>(display, kel);
}

KelPlayer* KelPlayerOfAnimation(SpriteAnimation* animation) {
    auto* a = dynamic_cast<KelAnimation*>(animation);
    return a ? &a->player() : nullptr;
}

MapView::MapView(Map& map, Display& display) : map_(map), display_(display) {
    display_.terrain_view.SetMap(this);
    map_.hooks.view = &display_.terrain_view;
    map_.hooks.projection = this;
    map_.hooks.graphics = this;
    map_.hooks.shade_listener = this;
    display_.kel_screen.map_view = this;
}

MapView::~MapView() {
    if (display_.terrain_view.map() == this) display_.terrain_view.SetMap(nullptr);
    if (map_.hooks.view == &display_.terrain_view) map_.hooks.view = nullptr;
    if (map_.hooks.projection == this) map_.hooks.projection = nullptr;
    if (map_.hooks.graphics == this) map_.hooks.graphics = nullptr;
    if (map_.hooks.shade_listener == this) map_.hooks.shade_listener = nullptr;
    if (display_.kel_screen.map_view == this) display_.kel_screen.map_view = nullptr;
}

int32_t MapView::RotationIndex() {
    // The kel players pick a facing sequence by it; a rotation below 45 degrees gives the
    // map an index of -1, which names no sequence.
    const int32_t index = display_.terrain_view.rotation_index;
    return index == 2 || index == 4 || index == 6 ? index : 0;
}

void MapView::InvalidateScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    display_.ScreenList().Add(left, top, right, bottom);
}

int32_t MapView::Width() const { return map_.Width(); }
int32_t MapView::Height() const { return map_.Height(); }

void MapView::GetVertex(int32_t column, int32_t row, TerrainVertex* out) const {
    map_.GetVertex(out, column, row);
}

int32_t MapView::CellShade(int32_t column, int32_t row) const {
    int32_t shade = 0;
    return map_.CellShade(map_.LocationIndex(column, row), &shade) ? shade : 0;
}

int32_t MapView::CellTile(int32_t column, int32_t row) const {
    return map_.Width() > 0 ? map_.TextureAt(column, row) : 0;
}

int32_t MapView::TileCount() const { return map_.tile_set.TileCount(); }

bool MapView::TileRectangle(int32_t tile, TileRect* out) const {
    TileAtlasRect r;
    if (!map_.tile_set.TileRect(tile, &r)) return false;
    *out = TileRect{r.x, r.y, r.width, r.height};
    return true;
}

bool MapView::ReadingFile() const { return map_.sprites.Loading(); }
void MapView::UpdateSpriteScreenPositions() { map_.sprites.UpdateScreenPositions(); }
void MapView::ShiftSprites(int32_t dx, int32_t dy) { map_.sprites.ShiftAll(dx, dy); }
void MapView::InvalidateSprites() { map_.InvalidateSprites(); }
void MapView::DrawSprites(bool full) { map_.DrawSprites(full); }
void MapView::RotateMap(float degrees) { map_.Rotate(degrees); }
float MapView::MapRotation() const { return map_.GetRotation(); }
// The siege walls and gates take their images for the rotation here once the combat has them.
void MapView::UpdateAllSpriteGraphics() { map_.sprites.UpdateAllGraphics(); }
void MapView::RefreshSpritePositions() { map_.RefreshSpritePositions(); }

void MapView::SetMapZoom(float zoom) {
    // The map keeps the zoom as a whole number, as its settings hold it.
    map_.view_zoom = std::isfinite(zoom) && std::fabs(zoom) < 1.0e9f ? static_cast<int32_t>(zoom) : 0;
}

bool MapView::ProjectCellCenter(int32_t column, int32_t row, float* x, float* y, float* depth) {
    ProjectedPoint p;
    if (!map_.ProjectCellCenter(&p, column, row)) return false;
    *x = p.screen_x;
    *y = p.screen_y;
    *depth = p.ground_y;
    return true;
}

void MapView::VertexChanged(int32_t column, int32_t row) {
    display_.terrain_view.UpdateVertex(column, row);
}

// Projected again with the clear flag: every vertex is lit again by its shade.
void MapView::ShadesChanged() { display_.terrain_view.ProjectGrid(1); }

const Kel* MapView::KelOfHandle(int32_t handle) { return display_.graphic_pool.GetKel(handle); }

std::unique_ptr<SpriteAnimation> MapView::NewAnimation(const Kel* kel) {
    return NewKelAnimation(display_, kel);
}

}  // namespace qorse
