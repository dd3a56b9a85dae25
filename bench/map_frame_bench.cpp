// One frame of the map view as a tick draws it, headless: the demo's tile set and texture on
// a 64 x 48 map of rolling hills under fog (lit, explored and unknown patches), 200 sprites
// playing kels, the sprites invalidated, the terrain rendered into the render buffer and
// copied to the back buffer, and the sprites drawn over it. Reported per frame and per
// triangle of the terrain.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "magic/spell_effect.h"
#include "graphics/display.h"
#include "graphics/kel.h"
#include "graphics/kel_engine.h"
#include "kelwrite.h"
#include "picwrite.h"
#include "platform/temp_path.h"
#include "program_world.h"
#include "tilewrite.h"
#include "world/map_view.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kSprites = 200;

struct Scene {
    App app;
    Display display;
    World* world = nullptr;
    std::unique_ptr<MapView> view;
    Kel kel;
    std::filesystem::path texture_file;
    int32_t cells = 0;
    bool ready = false;

    Scene() {
        world = testing::AttachProgramWorld(app.game).world;
        display.AttachApp(&app);
        display.Init(platform::WindowHandle::kNone, false);
        app.services.display = &display;
        app.LocalSelection().view_mode = 2;
        view = std::make_unique<MapView>(world->map(), display);
        Map& map = world->map();
        if (map.Create(kWidth, kHeight, true) != 1) return;

        // The demo's tile set: its text read by the map's reader, its picture by the view's.
        texture_file = std::filesystem::temp_directory_path() /
                       ("qorse_bench_tiles_" + std::to_string(::getpid()) + ".lbm");
        const std::vector<uint8_t> lbm = picwrite::EncodeLBM(tilewrite::Texture());
        if (FILE* f = std::fopen(texture_file.string().c_str(), "wb")) {
            std::fwrite(lbm.data(), 1, lbm.size(), f);
            std::fclose(f);
        }
        const std::string text = tilewrite::TileSetText("TILES.LBM");
        if (map.tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "TILES.TIL") != 1)
            return;
        TerrainView& tv = display.terrain_view;
        if (tv.ChangeTexture(texture_file.string().c_str(), 0) != 1) return;

        // Rolling hills of every type, with fog in patches: lit, explored, unknown.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                MapCell& c = map.Cells()[static_cast<size_t>(x + kWidth * y)];
                c.elevation = static_cast<float>(1.0 + std::sin(x * 0.4) + std::cos(y * 0.3));
                const int32_t type = (x / 6 + y / 5) % tilewrite::kTypeCount;
                c.tile = static_cast<int16_t>(tilewrite::PlainVariant(type, (x + y) % 4));
                const int32_t patch = (x / 8 + y / 8) % 3;
                c.shade = static_cast<int16_t>(patch == 0 ? 0 : patch == 1 ? 63 : 128);
            }
        tv.RotateZ(45.0f);
        tv.RotateX(215.0f);
        tv.SetZoom(0.1f);
        tv.SetLightDirection(-1.0f, 1.0f, -1.0f);
        tv.BuildGrid();
        tv.CenterOn(kWidth / 2, kHeight / 2, 320, 192);

        // 200 sprites of a 24 x 32 kel with eight frames, spread over the cells in view.
        kelwrite::EncodeResult r =
            kelwrite::EncodeKel(kelwrite::TestPattern(kelwrite::Encoding::kRunLength, 24, 32, 1, 1, 8));
        kel.LoadBytes("bench.kel", std::move(r.bytes), nullptr, "");
        if (!kel.loaded()) return;
        for (int32_t i = 0; i < kSprites; ++i) {
            auto* s = new SpellEffect();
            const int32_t x = kWidth / 2 - 10 + (i * 7) % 20;
            const int32_t y = kHeight / 2 - 7 + (i * 3) % 14;
            if (map.AddSprite(s, map.LocationIndex(x, y)) < 0) {
                delete s;
                return;
            }
            s->animation = view->NewAnimation(&kel);
        }
        map.RefreshSpritePositions();
        const std::array<int32_t, 4> whole{0, 0, 759, 503};
        cells = tv.CountVisibleCells(whole, whole, false);
        ready = true;
    }
    ~Scene() {
        world->map().sprites.Clear();
        view.reset();
        app.services.display = nullptr;
        display.AttachApp(nullptr);
        std::error_code ec;
        std::filesystem::remove(texture_file, ec);
    }
};

void BM_MapFrameWithSpritesAndFog(benchmark::State& state) {
    KelEngineScope engine;
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    Map& map = scene.world->map();
    for (auto _ : state) {
        map.InvalidateSprites();
        scene.display.RenderMapView(false);
        map.DrawSprites(true);
        benchmark::ClobberMemory();
    }
    const double triangles = 2.0 * scene.cells;
    state.counters["triangles"] = triangles;
    state.counters["sprites"] = kSprites;
    state.counters["per_triangle"] =
        benchmark::Counter(triangles * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapFrameWithSpritesAndFog)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qorse

BENCHMARK_MAIN();
