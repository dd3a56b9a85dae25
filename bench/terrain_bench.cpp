// One frame of the map view, headless: every visible cell of a 64 x 48 map rendered into the
// render buffer through the camera, the light table and the triangle filler, then the view's
// window copied onto the back buffer. Reported per frame and per triangle drawn.

#include <benchmark/benchmark.h>

#include <cmath>

#include "app/app.h"
#include "graphics/display.h"
#include "terrain_map_fake.h"

namespace qorse {
namespace {

struct Scene {
    App app;
    Display display;
    testing::FakeTerrainMap map{64, 48};
    int32_t cells = 0;

    Scene() {
        display.AttachApp(&app);
        display.Init(platform::WindowHandle::kNone, false);
        app.services.display = &display;
        app.LocalSelection().view_mode = 2;
        TerrainView& view = display.terrain_view;
        // Rolling hills of eight tiles, lit from the north-west, seen at the game's slant.
        for (int32_t r = 0; r <= 48; ++r)
            for (int32_t c = 0; c <= 64; ++c)
                map.SetElevation(c, r, static_cast<float>(std::sin(c * 0.4) + std::cos(r * 0.3)));
        for (int32_t r = 0; r < 48; ++r)
            for (int32_t c = 0; c < 64; ++c) map.SetTile(c, r, (c / 3 + r / 2) % 8);
        map.SetNormal(0.3f, -0.3f, 0.9f);
        view.SetMap(&map);
        testing::FillTestTexture(view);
        view.RotateZ(45.0f);
        view.RotateX(215.0f);
        view.SetZoom(0.1f);
        view.SetLightDirection(-1.0f, 1.0f, -1.0f);
        view.BuildGrid();
        view.CenterOn(32, 24, 320, 192);
        const std::array<int32_t, 4> whole{0, 0, 759, 503};
        cells = view.CountVisibleCells(whole, whole, false);
    }
    ~Scene() {
        display.terrain_view.SetMap(nullptr);
        app.services.display = nullptr;
        display.AttachApp(nullptr);
    }
};

void BM_MapViewFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.display.RenderMapView(false);
        scene.map.tiles_asked.clear();
        benchmark::ClobberMemory();
    }
    const double triangles = 2.0 * scene.cells;
    state.counters["triangles"] = triangles;
    state.counters["per_triangle"] =
        benchmark::Counter(triangles * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapViewFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qorse

BENCHMARK_MAIN();
