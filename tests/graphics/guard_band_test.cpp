// Many random blits, fills and lines, with coordinates and sizes from the ordinary to the
// absurd, onto pages that are windows into a larger buffer: the band around each window must
// never change. The sources are pages of their own, so that the sanitizer build also catches
// any read past them.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "graphics/dirty_rects.h"
#include "graphics/graphic_page.h"
#include "page_util.h"

namespace qorse {
namespace {

// Feeds the drawing loop below from one 64-bit state, so a given seed yields the same numbers each
// time. Range maps them to an interval, and Coordinate and Size build on it to mix plausible
// values with ones that overflow careless arithmetic.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint32_t Next() {
        // A linear congruential step; unsigned overflow wraps and is intended. The low bits of
        // such a generator repeat quickly, so the top 31 are returned, which also always fit a
        // non-negative int32_t.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    int32_t Range(int32_t lo, int32_t hi) {
        // The span is computed in 64 bits, since hi - lo could overflow an int. Both ends are
        // included: for -1 and 2 the remainder is taken by 4, giving -1 to 2. Needs lo <= hi, as a
        // span of 0 would divide by zero.
        return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(int64_t{hi} - lo + 1));
    }
    // Mostly near the page, sometimes at the ends of the integer range.
    int32_t Coordinate(int32_t extent) {
        // Half of the draws fall between one extent before the page and one past it. The other
        // cases take an eighth each: both ends of the int range, where adding a width overflows, a
        // wide middle range, and the two pixels either side of the far edge, where off-by-one
        // errors show.
        switch (Next() % 8) {
            case 0:
                return INT_MIN + Range(0, 3);
            case 1:
                return INT_MAX - Range(0, 3);
            case 2:
                return Range(-1000000, 1000000);
            case 3:
                return extent + Range(-2, 2);
            default:
                return Range(-extent, 2 * extent);
        }
    }
    int32_t Size(int32_t extent) {
        // One case in eight is close to INT_MAX, one is zero or negative and one is 0 or 1; the
        // rest reach up to twice the extent.
        switch (Next() % 8) {
            case 0:
                return INT_MAX - Range(0, 3);
            case 1:
                return -Range(0, 5);
            case 2:
                return Range(0, 1);
            default:
                return Range(0, 2 * extent);
        }
    }

private:
    uint64_t state_;
};

constexpr int32_t kBand = 8;
constexpr uint32_t kSentinel = 0xA5;

// A page set as a window into a larger backing page, with a copy of the buffer to compare against.
// The window draws into the backing's memory, so the backing is declared first and destroyed last.
struct Guarded {
    GraphicPage backing;
    GraphicPage page;
    std::vector<uint8_t> snapshot;

    Guarded(int32_t w, int32_t h, bool sixteen) {
        backing.Create(w + 2 * kBand, h + 2 * kBand, sixteen);
        // The pitch counts bytes, so this fills whole rows at either depth, padding included.
        for (int32_t y = 0; y < backing.height; ++y)
            for (int32_t x = 0; x < backing.pitch; ++x) backing.Row(y)[x] = kSentinel;
        // The corners are inclusive: a width of 23 gives columns 8 to 30.
        page.SetSubPage(backing, kBand, kBand, kBand + w - 1, kBand + h - 1);
        Remember();
    }
    // Copies the window's bytes as well, though BandIntact never looks at them; drawing may change
    // those freely without a new snapshot.
    void Remember() {
        snapshot.assign(backing.m_ptr,
                        backing.m_ptr + static_cast<size_t>(backing.pitch) * backing.height);
    }
    // Everything but the window is as it was.
    bool BandIntact() const {
        const size_t pitch = static_cast<size_t>(backing.pitch);
        // Offsets in bytes: with 16-bit pixels and a width of 23, left is 8 * 2 = 16 and right is
        // 31 * 2 = 62. From right on, the rest of the pitch is compared, so a write into row
        // padding is caught too.
        const size_t left = static_cast<size_t>(kBand) * backing.bytes_per_pixel();
        const size_t right = static_cast<size_t>(kBand + page.width) * backing.bytes_per_pixel();
        for (int32_t y = 0; y < backing.height; ++y) {
            const uint8_t* now = backing.Row(y);
            const uint8_t* then = snapshot.data() + y * pitch;
            // Rows above and below the window belong wholly to the band; the others only outside
            // left and right.
            if (y < kBand || y >= kBand + page.height) {
                if (std::memcmp(now, then, pitch) != 0) return false;
            } else if (std::memcmp(now, then, left) != 0 ||
                       std::memcmp(now + right, then + right, pitch - right) != 0) {
                return false;
            }
        }
        return true;
    }
};

TEST(GuardBands, RandomDrawingNeverLeavesThePage) {
    // The fixed seed lets a failure be repeated with the same build. Several calls below draw more
    // than one number in their argument list, and C++ leaves that order open, so another compiler
    // may produce other operations.
    Random rnd(20240611);
    std::array<uint16_t, 256> palette{};
    // 255 * 257 = 65535, so the entries are distinct and span the whole 16-bit range. The sources
    // keep a pointer to this array, which must outlive them.
    for (int i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 257);

    // Sources of both depths, odd and even sizes; one without a palette.
    std::vector<std::unique_ptr<GraphicPage>> sources;
    for (auto [w, h, sixteen] :
         {std::tuple{7, 5, false}, {16, 9, false}, {5, 3, true}, {12, 12, true}, {1, 1, false}}) {
        auto p = std::make_unique<GraphicPage>();
        ASSERT_EQ(p->Create(w, h, sixteen), 1);
        // About a quarter of the pixels are forced to 0, so that the key, drawn from -1 to 2,
        // often matches some and the transparent paths do both skip and draw.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                testing::SetPixel(*p, x, y, rnd.Next() % 4 == 0 ? 0 : rnd.Next() % 300);
        // The 16 by 9 page is the 8-bit one left without a palette; 16-bit pages get none.
        if (!sixteen && w != 16) p->palette = palette.data();
        sources.push_back(std::move(p));
    }

    for (bool sixteen : {false, true}) {
        Guarded dst(23, 17, sixteen);
        GraphicPage& page = dst.page;
        for (int op = 0; op < 40000; ++op) {
            GraphicPage* src = sources[rnd.Next() % sources.size()].get();
            GraphicPage* alpha = sources[rnd.Next() % sources.size()].get();
            // Built directly, not through the doodad operator, so the rectangle may lie partly or
            // wholly outside its source and the drawing code has to clip it.
            const Doodad d(src, rnd.Coordinate(src->width), rnd.Coordinate(src->height),
                           rnd.Size(src->width), rnd.Size(src->height));
            const Doodad a(alpha, rnd.Coordinate(alpha->width), rnd.Coordinate(alpha->height),
                           rnd.Size(alpha->width), rnd.Size(alpha->height));
            const int32_t x = rnd.Coordinate(page.width);
            const int32_t y = rnd.Coordinate(page.height);
            const int32_t x2 = rnd.Coordinate(page.width);
            const int32_t y2 = rnd.Coordinate(page.height);
            const int32_t key = rnd.Range(-1, 2);
            // The remainder must match the number of cases: a new case needs a larger one, or it
            // is never chosen.
            const int kind = static_cast<int>(rnd.Next() % 16);
            switch (kind) {
                case 0:
                    page.DrawDoodad(d, x, y);
                    break;
                case 1:
                    page.DrawDoodadTransparent(d, x, y, key);
                    break;
                case 2:
                    page.DrawDoodadDimmed(d, x, y, key);
                    break;
                case 3:
                    page.DrawDoodadShadowed(d, x, y, key, 1);
                    break;
                case 4:
                    page.DrawDoodadDimmedShadowed(d, x, y, key, 1);
                    break;
                case 5:
                    page.DrawShadow(d, x, y, key);
                    break;
                case 6:
                    page.AlphaBlitDoodad(d, a, x, y, rnd.Range(-1, 300), rnd.Range(-3, 40));
                    break;
                case 7:
                    page.DrawOutline(d, x, y, 0xFFFF, 0, 1, rnd.Range(-3, 3));
                    break;
                case 8:
                    page.TileDoodadH(d, x, y, rnd.Size(page.width), rnd.Coordinate(9));
                    break;
                case 9:
                    page.TileDoodadV(d, x, y, rnd.Size(page.height), rnd.Coordinate(9));
                    break;
                case 10:
                    page.FillDoodad(d, x, y, rnd.Size(page.width), rnd.Size(page.height));
                    break;
                case 11:
                    page.FillRect(x, y, rnd.Size(page.width), rnd.Size(page.height), 0x1234);
                    break;
                case 12:
                    page.DrawLine(x, y, x2, y2, 0x4321);
                    break;
                case 13:
                    page.DrawDashedLine(x, y, x2, y2, rnd.Next());
                    break;
                case 14:
                    page.DrawDashedRect(x, y, x2, y2, rnd.Next());
                    break;
                case 15: {
                    // The bounds and the added rectangles may be inverted or huge; only
                    // DrawOutlines touches the page, so it has to cope with whatever the list
                    // kept.
                    DirtyRectList list;
                    list.SetUp(8, x, y, x2, y2);
                    for (int i = 0; i < 4; ++i)
                        list.Add(rnd.Coordinate(page.width), rnd.Coordinate(page.height),
                                 rnd.Coordinate(page.width), rnd.Coordinate(page.height));
                    list.DrawOutlines(page, rnd.Next());
                    break;
                }
            }
            // Checked after each operation, so that the message names the one at fault. It has to
            // stop at the first failure: the snapshot is not renewed, and a damaged band would
            // fail all later checks as well.
            ASSERT_TRUE(dst.BandIntact())
                << "operation " << op << " kind " << kind << " at " << x << "," << y << " doodad "
                << d.x << "," << d.y << " " << d.width << "x" << d.height;
        }
    }
}

}  // namespace
}  // namespace qorse
