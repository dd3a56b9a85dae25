// The map view as the view modes set it up: through the map's view hook, which a world
// without a display (tests, servers) does not have.

#include "graphics/terrain_view.h"
#include "world/world.h"

namespace qorse {

void World::MapExtent(int32_t* width, int32_t* height) {
    *width = map_.Width();
    *height = map_.Height();
}

int32_t World::LocationAtScreenPoint(int32_t x, int32_t y) {
    int32_t fractions[2];
    const int32_t location = map_.ScreenToMapPoint(x, y, fractions);
    return map_.ValidLocation(location) ? location : -1;
}

int World::ApplyViewScale(float scale) {
    TerrainView* view = map_.hooks.view;
    return view ? view->ApplyScale(scale) : 0;
}

void World::SetViewWrapping(int32_t on) {
    if (TerrainView* view = map_.hooks.view) view->SetWrapping(on);
}

int World::RecenterView(int32_t column, int32_t row, int32_t x, int32_t y) {
    TerrainView* view = map_.hooks.view;
    if (!view) return 0;
    view->ProjectGrid(1);
    view->CenterOn(column, row, x, y);
    return 1;
}

void World::ReprojectView() {
    if (TerrainView* view = map_.hooks.view) view->ProjectGrid(1);
    map_.sprites.UpdateScreenPositions();
}

}  // namespace qorse
