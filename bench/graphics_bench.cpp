// The blitters on screen-sized work: a 640 x 480 picture copied in each mode, fills, lines,
// a dirty-rectangle list under a tick's worth of additions, and the copy to the screen.

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "graphics/dirty_rects.h"
#include "graphics/display.h"
#include "graphics/graphic_page.h"

namespace qorse {
namespace {

// Holds the pictures and the target that the copy, fill and line benchmarks share. Shared builds
// one set on first use, and Run or BM_DrawLines draws into its screen page again and again without
// clearing it, so each benchmark starts on the pixels the last one left. The dirty-rectangle and
// present benchmarks build their own objects instead.
struct Pages {
    std::array<uint16_t, 256> palette{};
    GraphicPage picture;  // 8-bit, a quarter of it key pixels
    GraphicPage picture16;
    GraphicPage alpha;
    GraphicPage screen;

    Pages() {
        // The product outgrows 16 bits and the cast keeps the low half: entry 32 is 67616 - 65536
        // = 2080.
        for (int i = 0; i < 256; ++i)
            palette[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 0x0841);
        picture.Create(640, 480, false);
        // The page points into this object's own array, so a copied Pages would still point at the
        // first one's palette; Shared hands out a reference.
        picture.palette = palette.data();
        picture16.Create(640, 480, true);
        alpha.Create(640, 480, false);
        screen.Create(640, 480, true);
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) {
                // At y = 0 every fourth x gives 0. The xor adds a few more zeros, as at x = y = 1,
                // where 10 % 4 is 2 but 1 ^ 1 is 0.
                picture.Row(y)[x] = static_cast<uint8_t>((x * 7 + y * 3) % 4 == 0 ? 0 : (x ^ y));
                const uint16_t v = static_cast<uint16_t>(x * 31 + y);
                // Row is indexed in bytes here, so pixel x of a 16-bit page begins at 2 * x.
                std::memcpy(picture16.Row(y) + 2 * x, &v, 2);
                alpha.Row(y)[x] = static_cast<uint8_t>((x + y) % 16);
            }
    }
};

Pages& Shared() {
    static Pages pages;
    return pages;
}

template <typename Draw>
void Run(benchmark::State& state, Draw draw) {
    // Fetched before the loop, so that the first call's filling of the pages stays out of the
    // measured time.
    Pages& p = Shared();
    for (auto _ : state) {
        draw(p);
        benchmark::DoNotOptimize(p.screen.m_ptr[0]);
    }
    // An item is one pixel, 307,200 per draw.
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}

void BM_DrawDoodad8to16(benchmark::State& state) {
    Run(state, [](Pages& p) { p.screen.DrawDoodad(Doodad(&p.picture, 0, 0, 640, 480), 0, 0); });
}
void BM_DrawDoodad16to16(benchmark::State& state) {
    Run(state, [](Pages& p) { p.screen.DrawDoodad(Doodad(&p.picture16, 0, 0, 640, 480), 0, 0); });
}
void BM_DrawDoodadTransparent(benchmark::State& state) {
    Run(state, [](Pages& p) {
        p.screen.DrawDoodadTransparent(Doodad(&p.picture, 0, 0, 640, 480), 0, 0, 0);
    });
}
void BM_DrawDoodadShadowed(benchmark::State& state) {
    Run(state, [](Pages& p) {
        p.screen.DrawDoodadShadowed(Doodad(&p.picture, 0, 0, 640, 480), 0, 0, 0, 1);
    });
}
void BM_DrawDoodadDimmed(benchmark::State& state) {
    Run(state,
        [](Pages& p) { p.screen.DrawDoodadDimmed(Doodad(&p.picture, 0, 0, 640, 480), 0, 0, 0); });
}
void BM_AlphaBlit15(benchmark::State& state) {
    Run(state, [](Pages& p) {
        p.screen.AlphaBlitDoodad(Doodad(&p.picture, 0, 0, 640, 480),
                                 Doodad(&p.alpha, 0, 0, 640, 480), 0, 0, 15, 0);
    });
}
void BM_FillRect(benchmark::State& state) {
    Run(state, [](Pages& p) { p.screen.FillRect(0, 0, 640, 480, 0x1234); });
}

void BM_DrawLines(benchmark::State& state) {
    Pages& p = Shared();
    for (auto _ : state) {
        // Both ends lie outside the 640 columns, so every line has to be clipped: i = 0 runs from
        // (-50, 0) to (700, 480), i = 99 from (-50, 495) to (700, -15).
        for (int32_t i = 0; i < 100; ++i) p.screen.DrawLine(-50, i * 5, 700, 480 - i * 5, 0xFFFF);
        benchmark::DoNotOptimize(p.screen.m_ptr[0]);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

// A tick of a busy screen: 300 sprite-sized rectangles, many overlapping.
void BM_DirtyRectAdds(benchmark::State& state) {
    DirtyRectList list;
    for (auto _ : state) {
        list.SetUp(1000, 0, 0, 639, 479);
        // Seeded anew each iteration, so each one adds the same 300 rectangles.
        uint32_t seed = 7;
        for (int i = 0; i < 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The lowest bits of such a generator repeat quickly, hence the shifts. With x at most
            // 599 and y at most 439, the far corner reaches at most (639, 479), just inside the
            // bounds given to SetUp.
            const int32_t x = static_cast<int32_t>((seed >> 8) % 600);
            const int32_t y = static_cast<int32_t>((seed >> 18) % 440);
            list.Add(x, y, x + 40, y + 40);
        }
        benchmark::DoNotOptimize(list.area);
    }
    state.SetItemsProcessed(state.iterations() * 300);
}

void BM_PresentWholeBackBuffer(benchmark::State& state) {
    Display display;
    display.Init(platform::WindowHandle::kNone, false);
    for (auto _ : state) display.Present();
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}

BENCHMARK(BM_DrawDoodad8to16);
BENCHMARK(BM_DrawDoodad16to16);
BENCHMARK(BM_DrawDoodadTransparent);
BENCHMARK(BM_DrawDoodadShadowed);
BENCHMARK(BM_DrawDoodadDimmed);
BENCHMARK(BM_AlphaBlit15);
BENCHMARK(BM_FillRect);
BENCHMARK(BM_DrawLines);
BENCHMARK(BM_DirtyRectAdds);
BENCHMARK(BM_PresentWholeBackBuffer);

}  // namespace
}  // namespace qorse

BENCHMARK_MAIN();
