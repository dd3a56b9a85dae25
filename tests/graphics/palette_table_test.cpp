// The shared palette table: equal colour maps share one palette, a full table hands out the
// palette nearest to the new one, and the size is fixed once the table exists.

#include "graphics/palette_table.h"

#include <gtest/gtest.h>

#include <array>

#include "display_host.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"

namespace qorse {
namespace {

// 256 colours, entry i red = (i + shift) & 255, and green and blue 0.
std::array<uint8_t, 768> Reds(int shift, int changed_entries = 256) {
    std::array<uint8_t, 768> c{};
    for (int i = 0; i < 256; ++i)
        c[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(i < changed_entries ? (i + shift) & 255 : i);
    return c;
}

TEST(PaletteTable, EqualColourMapsShareAPaletteAndNewOnesAreAppended) {
    PaletteTable table;
    EXPECT_FALSE(table.allocated());
    uint16_t* a = table.Add(Reds(0).data());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[255], 0xF800);  // red 255 in 5-6-5
    EXPECT_EQ(table.Add(Reds(0).data()), a);
    uint16_t* b = table.Add(Reds(64).data());
    EXPECT_NE(b, a);
    EXPECT_EQ(table.count(), 2);
    EXPECT_FALSE(table.SetMaxCount(10));  // too late
}

TEST(PaletteTable, AFullTableGivesThePaletteSharingTheMostEntries) {
    PaletteTable table;
    ASSERT_TRUE(table.SetMaxCount(2));
    EXPECT_FALSE(table.SetMaxCount(1));
    EXPECT_FALSE(table.SetMaxCount(1000));
    EXPECT_EQ(table.max_count(), 2);
    uint16_t* a = table.Add(Reds(0).data());
    uint16_t* b = table.Add(Reds(128).data());
    EXPECT_EQ(table.Add(Reds(128, 200).data()), b);  // 200 entries as b's, 56 as a's
    EXPECT_EQ(table.Add(Reds(128, 10).data()), a);   // 10 as b's, 246 as a's
    EXPECT_EQ(table.count(), 2);
}

TEST(PaletteTable, TheDisplayHoldsTheTableAndItsFirstPaletteIsTheFallback) {
    Display display;
    EXPECT_EQ(&PaletteTableOf(&display), &display.palettes);
    uint16_t* first = AddPalette(&display, Reds(0).data());
    AddPalette(&display, Reds(7).data());
    EXPECT_EQ(display.AppPalette0, first);
    // The App's shutdown goes through the display's release, which empties the pool.
    Interpreter in({}, {});
    testing::DisplayHost host(display, in);
    EXPECT_EQ(PoolOrNull(in), &display.graphic_pool);
    display.graphic_pool.CreateXYWH(0, 0, 1, 1);
    display.Release();
    EXPECT_EQ(display.graphic_pool.count(), 0);
}

}  // namespace
}  // namespace qorse
