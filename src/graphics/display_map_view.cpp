// The display's side of the map view: rendering it for the App's redraw and the map's
// sprites drawn over it.

#include "graphics/display.h"

namespace qorse {

int Display::RenderMapView(bool keep) {
    TerrainMap* map = terrain_view.map();
    if (!map || map->ReadingFile() || !terrain_view.HasGrid() || map->Width() < 1 || map->Height() < 1) return 1;
    GraphicPage* page = LockRenderBuffer();
    if (!page) {
        RestorePrimarySurface();
        page = LockRenderBuffer();
        if (!page) return 0;
    }
    if (!keep) page->FillRect(0, 0, page->width, page->height, 0);
    UnlockRenderBuffer(page);
    terrain_view.Render(keep ? 1 : 0);
    return 1;
}

void Display::DrawSprites(bool full) {
    if (TerrainMap* map = terrain_view.map()) map->DrawSprites(full);
}

void Display::InvalidateMapSprites() {
    if (TerrainMap* map = terrain_view.map()) map->InvalidateSprites();
}

}  // namespace qorse
