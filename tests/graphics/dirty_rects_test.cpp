// Dirty-rectangle lists: the insertion rules, cover tests, copies, and a randomized check that
// the list stays disjoint and equal in area to the union of what was added.

#include "graphics/dirty_rects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graphics/graphic_page.h"
#include "page_util.h"

namespace qorse {
namespace {

using R = DirtyRect;

std::vector<R> Sorted(const DirtyRectList& list) {
    std::vector<R> v(list.Rects().begin(), list.Rects().end());
    std::sort(v.begin(), v.end(), [](const R& a, const R& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return v;
}

DirtyRectList& Screen(DirtyRectList& list, int32_t capacity = 100) {
    list.SetUp(capacity, 0, 0, 639, 479);
    return list;
}

TEST(DirtyRectList, OverlapsAreCutIntoDisjointPieces) {
    DirtyRectList list;
    Screen(list);
    EXPECT_EQ(list.Add(10, 10, 20, 20), 1);
    EXPECT_EQ(list.Add(15, 15, 30, 30), 1);
    EXPECT_EQ(Sorted(list), (std::vector<R>{{10, 10, 20, 20}, {21, 15, 30, 20}, {15, 21, 30, 30}}));
    EXPECT_EQ(list.area, 341);
}

TEST(DirtyRectList, ExactContinuationsMerge) {
    DirtyRectList list;
    Screen(list);
    list.Add(0, 0, 5, 5);
    list.Add(0, 6, 5, 8);
    EXPECT_EQ(Sorted(list), (std::vector<R>{{0, 0, 5, 8}}));
    list.Add(6, 0, 9, 8);
    EXPECT_EQ(Sorted(list), (std::vector<R>{{0, 0, 9, 8}}));
    EXPECT_EQ(list.area, 90);
}

TEST(DirtyRectList, ContainedAndContainingRectangles) {
    DirtyRectList list;
    Screen(list);
    list.Add(10, 10, 50, 50);
    EXPECT_EQ(list.Add(20, 20, 30, 30), 1);
    EXPECT_EQ(Sorted(list), (std::vector<R>{{10, 10, 50, 50}}));
    list.Add(100, 100, 110, 110);
    EXPECT_EQ(list.Add(0, 0, 200, 200), 1);
    EXPECT_EQ(Sorted(list), (std::vector<R>{{0, 0, 200, 200}}));
    EXPECT_EQ(list.area, 201 * 201);
}

TEST(DirtyRectList, TheClipRectangleCutsAndOutsideChangesNothing) {
    DirtyRectList list;
    Screen(list);
    EXPECT_EQ(list.Add(700, 10, 800, 20), 1);
    EXPECT_EQ(list.Add(-50, -50, -1, 10), 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.Add(630, 470, 700, 500), 1);
    EXPECT_EQ(Sorted(list), (std::vector<R>{{630, 470, 639, 479}}));
    EXPECT_EQ(list.Add(-2147483647 - 1, 0, 2147483647, 0), 1);
    EXPECT_EQ(list.area, 100 + 640);
}

TEST(DirtyRectList, AFullListRefusesAndCounts) {
    DirtyRectList list;
    Screen(list, 3);
    list.Add(0, 0, 1, 1);
    list.Add(10, 0, 11, 1);
    list.Add(20, 0, 21, 1);
    EXPECT_EQ(list.Add(30, 0, 31, 1), 0);
    EXPECT_EQ(list.overflow, 1);
    EXPECT_EQ(list.count, 3);
    // A rectangle that merges needs no room.
    EXPECT_EQ(list.Add(2, 0, 3, 1), 1);
    EXPECT_EQ(list.count, 3);

    DirtyRectList none;  // never set up: no room at all
    EXPECT_EQ(none.Insert(0, 0, 1, 1), 0);
    EXPECT_EQ(none.overflow, 1);
}

TEST(DirtyRectList, ARefusedSplitKeepsThePiecesInsertedBeforeIt) {
    DirtyRectList list;
    Screen(list, 2);
    list.Add(10, 10, 20, 20);
    // Around the listed rectangle: the piece above fits, the piece below does not.
    EXPECT_EQ(list.Add(10, 0, 20, 30), 1);  // contains it: replaces it
    list.Empty();
    list.Add(10, 10, 20, 20);
    EXPECT_EQ(list.Add(12, 0, 18, 30), 0);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.overflow, 1);
    EXPECT_EQ(Sorted(list), (std::vector<R>{{12, 0, 18, 9}, {10, 10, 20, 20}}));
}

TEST(DirtyRectList, CoverTest) {
    DirtyRectList list;
    Screen(list);
    list.Add(0, 0, 9, 9);
    list.Add(10, 0, 19, 4);
    EXPECT_EQ(list.IsCovered(5, 2, 15, 4), 1);  // across the two
    EXPECT_EQ(list.IsCovered(5, 2, 15, 5), 0);  // one row past the second
    EXPECT_EQ(list.IsCovered(20, 0, 20, 0), 0);
    EXPECT_EQ(list.IsCovered(5, 5, 4, 4), 1);      // empty counts as covered
    EXPECT_EQ(list.IsCovered(-10, -10, 3, 3), 1);  // cut to the clip first
    EXPECT_EQ(list.count, 2);
}

TEST(DirtyRectList, RemoveSortAndCopy) {
    DirtyRectList list;
    Screen(list);
    list.Add(50, 50, 60, 60);
    list.Add(0, 100, 5, 105);
    list.Add(0, 0, 5, 5);
    list.Remove(0);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.rects[0], (R{0, 0, 5, 5}));  // the last took its place
    EXPECT_EQ(list.area, 72);
    list.Sort();
    EXPECT_EQ(list.rects[0], (R{0, 0, 5, 5}));
    EXPECT_EQ(list.rects[1], (R{0, 100, 5, 105}));

    DirtyRectList scratch;  // no storage: the copy makes exactly enough
    EXPECT_EQ(scratch.CopyFrom(list), 1);
    EXPECT_EQ(scratch.capacity, 2);
    EXPECT_EQ(scratch.clip_right, 639);
    EXPECT_EQ(scratch.area, list.area);
    EXPECT_EQ(Sorted(scratch), Sorted(list));
    DirtyRectList bigger;
    bigger.SetUp(10, 0, 0, 9, 9);
    EXPECT_EQ(bigger.CopyFrom(list), 1);
    EXPECT_EQ(bigger.capacity, 10);  // room enough: the storage stays
    EXPECT_EQ(bigger.clip_bottom, 479);
}

TEST(DirtyRectList, ResizeKeepsTheRectanglesAndEmptyKeepsTheStorage) {
    DirtyRectList list;
    Screen(list, 2);
    list.Add(0, 0, 1, 1);
    list.Add(5, 5, 6, 6);
    list.Add(9, 9, 9, 9);
    EXPECT_EQ(list.Resize(3), 1);
    EXPECT_EQ(list.capacity, 3);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.overflow, 0);
    EXPECT_EQ(list.area, 8);
    list.Empty();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 3);
}

TEST(DirtyRectList, DrawOutlinesFramesWithBothDiagonals) {
    DirtyRectList list;
    list.SetUp(4, 0, 0, 4, 4);
    list.Add(0, 0, 4, 4);
    GraphicPage page(5, 5);
    list.DrawOutlines(page, 0xFFFF);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 5; ++y) {
        std::string r;
        for (int32_t x = 0; x < 5; ++x) r += testing::Pixel(page, x, y) ? '#' : '.';
        rows.push_back(r);
    }
    // The diagonals cross the frame's corners and the centre: those are inverted twice.
    EXPECT_EQ(rows, (std::vector<std::string>{".###.", "##.##", "#...#", "##.##", ".###."}));
}

// Adds rectangles of every shape and size at random and checks after each one that the list
// is disjoint, inside its clip, and covers exactly the pixels added (or refused nothing).
TEST(DirtyRectList, RandomAdditionsStayDisjointAndExact) {
    constexpr int kW = 64;
    constexpr int kH = 48;
    uint32_t seed = 12345;
    auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int round = 0; round < 60; ++round) {
        DirtyRectList list;
        list.SetUp(400, 0, 0, kW - 1, kH - 1);
        std::vector<uint8_t> added(kW * kH, 0);
        const int steps = next(1, 80);
        for (int step = 0; step < steps; ++step) {
            int32_t l = next(-10, kW + 5), t = next(-10, kH + 5);
            int32_t r = l + next(-2, round % 3 == 0 ? 8 : 40), b = t + next(-2, 30);
            // Now and then a continuation of a listed rectangle, to exercise the merges.
            if (list.count > 0 && next(0, 3) == 0) {
                const R e = list.rects[next(0, list.count - 1)];
                l = e.left;
                r = e.right;
                t = e.bottom + 1;
                b = t + next(0, 5);
            }
            ASSERT_EQ(list.Add(l, t, r, b), 1);
            for (int32_t y = std::max(t, 0); y <= std::min(b, kH - 1); ++y)
                for (int32_t x = std::max(l, 0); x <= std::min(r, kW - 1); ++x)
                    added[y * kW + x] = 1;

            std::vector<uint8_t> listed(kW * kH, 0);
            int64_t pixels = 0;
            for (const R& e : list.Rects()) {
                ASSERT_TRUE(e.left <= e.right && e.top <= e.bottom);
                ASSERT_TRUE(e.left >= 0 && e.top >= 0 && e.right < kW && e.bottom < kH);
                for (int32_t y = e.top; y <= e.bottom; ++y)
                    for (int32_t x = e.left; x <= e.right; ++x) {
                        ASSERT_EQ(listed[y * kW + x], 0) << "pixel listed twice at round " << round;
                        listed[y * kW + x] = 1;
                        ++pixels;
                    }
            }
            ASSERT_EQ(listed, added) << "round " << round << " step " << step;
            ASSERT_EQ(list.area, pixels);
            ASSERT_EQ(list.IsCovered(l, t, r, b), 1);
        }
    }
}

}  // namespace
}  // namespace qorse
