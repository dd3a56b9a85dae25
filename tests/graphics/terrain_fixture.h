#pragma once
// A headless display served to an App (view mode 2, the scrolling map), its terrain view
// showing a fake map from above, with the test texture and a light table whose entry
// (level, colour) is level x 256 + colour, so that every drawn pixel names its level and
// texel.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/app.h"
#include "graphics/display.h"
#include "terrain_map_fake.h"

namespace qorse::testing {

inline void IdentityLightTable(TerrainView& view) {
    for (size_t i = 0; i < 65536; ++i) view.light_table->pixels[i] = static_cast<uint16_t>(i);
}

inline uint16_t SurfacePixel(const platform::Surface& s, int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, s.pixels() + static_cast<size_t>(y) * static_cast<size_t>(s.pitch()) + 2 * static_cast<size_t>(x), 2);
    return v;
}

class TerrainFixture {
public:
    TerrainFixture() {
        app.UseArchives = 0;
        display.AttachApp(&app);
        display.Init(platform::WindowHandle::kNone, false);
        app.services.display = &display;
        app.LocalSelection().view_mode = 2;
    }
    ~TerrainFixture() {
        view().SetMap(nullptr);
        app.services.display = nullptr;
        display.AttachApp(nullptr);
    }
    TerrainFixture(const TerrainFixture&) = delete;
    TerrainFixture& operator=(const TerrainFixture&) = delete;

    TerrainView& view() { return display.terrain_view; }
    // A w x h map seen from above, its grid built and the view at rest on it.
    FakeTerrainMap& UseMap(int32_t width, int32_t height, float zoom = 0.0625f) {
        map = std::make_unique<FakeTerrainMap>(width, height);
        map->view = &view();
        view().SetMap(map.get());
        LookStraightDown(view(), zoom);
        FillTestTexture(view());
        IdentityLightTable(view());
        view().BuildGrid();
        view().ApplyScroll();
        return *map;
    }
    uint16_t RenderPixel(int32_t x, int32_t y) const { return SurfacePixel(*display.DDSURFACE[RENDERBUFFER], x, y); }
    uint16_t BackPixel(int32_t x, int32_t y) const { return SurfacePixel(*display.DDSURFACE[BACKBUFFER], x, y); }

    App app;
    Display display;
    std::unique_ptr<FakeTerrainMap> map;
};

}  // namespace qorse::testing
