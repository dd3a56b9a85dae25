// Effect and reference palettes: sharing and releasing derived palettes, the tint rule, the
// reference table read from LBM colour maps, and the two operators.

#include "graphics/effect_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display_host.h"
#include "graphics/display.h"
#include "graphics/palette_table.h"
#include "graphics/pixel_format.h"
#include "picwrite.h"
#include "script/script_fixture.h"

namespace qorse {
namespace {

// A palette of the table whose index i is the colour c(i).
template <typename Colour>
uint16_t* TablePalette(Colour c) {
    // The array holds 256 red, green, blue triples, so index i starts at byte 3 * i; index 2 fills
    // bytes 6 to 8.
    std::array<uint8_t, 768> values{};
    for (int i = 0; i < 256; ++i) {
        const std::array<uint8_t, 3> rgb = c(i);
        values[3 * i] = rgb[0];
        values[3 * i + 1] = rgb[1];
        values[3 * i + 2] = rgb[2];
    }
    return AddPalette(nullptr, values.data());
}

class EffectPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Red and green run in opposite directions here and blue climbs at half speed, so the mean
        // of the three drifts slowly with the index. In the ramp red falls while blue rises and
        // green stays 0, so a tint that reads a distant wrong entry gives a visibly different
        // colour.
        source_ = TablePalette([](int i) { return std::array<uint8_t, 3>{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)}; });
        ramp_ = TablePalette([](int i) { return std::array<uint8_t, 3>{uint8_t(255 - i), 0, uint8_t(i)}; });
        ASSERT_TRUE(source_ && ramp_);
    }
    // The tests reach one pool through TheEffectPalettePool(), and expectations such as size()
    // being 1 need it to start empty.
    void TearDown() override { TheEffectPalettePool().Clear(); }
    // The layout of the palettes of no display, as source_ and ramp_ are.
    static const PixelFormat& Layout() { return PaletteTableOf(nullptr).format(); }
    // Unpacks a pixel into red, green and blue as ints, so that the tint test can add components
    // without overflowing a byte.
    static std::array<int32_t, 3> Rgb(uint16_t pixel) {
        std::array<int32_t, 3> c{};
        Layout().PixelToRGB(&c[0], &c[1], &c[2], pixel);
        return c;
    }
    uint16_t* source_ = nullptr;
    uint16_t* ramp_ = nullptr;
};

// Two holders ask for the same source, ramp and percentage. The pool counts holders per palette
// and drops the entry when the last one releases.
TEST_F(EffectPaletteTest, HoldersOfTheSameTintShareOnePalette) {
    EffectPalettePool& pool = TheEffectPalettePool();
    EffectPalette a, b;
    EXPECT_EQ(a.Set(source_, ramp_, 40, Layout()), 1);
    EXPECT_EQ(b.Set(source_, ramp_, 40, Layout()), 1);
    // Checked first because two null palettes would also compare equal.
    ASSERT_TRUE(a.palette());
    EXPECT_EQ(a.palette(), b.palette());
    EXPECT_EQ(pool.size(), 1);
    EXPECT_EQ(pool.HolderCount(a.palette()), 2);
    // Kept apart because the holder count is still looked up by this pointer after a has let go of
    // it.
    uint16_t* shared = a.palette();
    EXPECT_EQ(a.Set(source_, ramp_, 40, Layout()), 1) << "asking again changes nothing";
    EXPECT_EQ(pool.HolderCount(shared), 2);
    a.Release();
    EXPECT_EQ(pool.HolderCount(shared), 1);
    EXPECT_EQ(pool.Find(source_, ramp_, 40), shared);
    b.Release();
    EXPECT_EQ(pool.size(), 0);
    EXPECT_EQ(pool.Find(source_, ramp_, 40), nullptr);
}

// Set returns 1 here although no palette is held afterwards, so its result alone does not tell
// whether palette() can be read.
TEST_F(EffectPaletteTest, PercentageZeroReleases) {
    EffectPalette a;
    ASSERT_EQ(a.Set(source_, ramp_, 30, Layout()), 1);
    EXPECT_EQ(a.Set(source_, ramp_, 0, Layout()), 1);
    EXPECT_EQ(a.palette(), nullptr);
    EXPECT_EQ(TheEffectPalettePool().size(), 0);
}

TEST_F(EffectPaletteTest, TintTakesTheRampEntryOfEachColoursGrey) {
    EffectPalette full, half;
    ASSERT_EQ(full.Set(source_, ramp_, 100, Layout()), 1);
    ASSERT_EQ(half.Set(source_, ramp_, 50, Layout()), 1);
    for (int i : {0, 1, 77, 128, 200, 255}) {
        const auto s = Rgb(source_[i]);
        // The grey is the truncated mean of the unpacked components, not of the bytes the palette
        // was built from. A colour unpacked as (72, 176, 32) sums to 280 and takes ramp entry 93.
        const int grey = (s[0] + s[1] + s[2]) / 3;
        EXPECT_EQ(full.palette()[i], ramp_[grey]) << i;
        const auto r = Rgb(ramp_[grey]);
        const auto mixed = Rgb(half.palette()[i]);
        // At 50 percent each component is the mean of source and ramp, cut to the bits a pixel
        // keeps: six for green, five for red and blue. With 72 and 160 in red the mean is 116,
        // which is kept as 112.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mixed[c], ((s[c] + r[c]) / 2) & (c == 1 ? 0xFC : 0xF8)) << i;
    }
    EffectPalette more;
    // A percentage above 100 gives the full tint.
    ASSERT_EQ(more.Set(source_, ramp_, 250, Layout()), 1);
    EXPECT_EQ(more.palette()[77], full.palette()[77]);
}

TEST_F(EffectPaletteTest, ReleasingAnUnknownPaletteChangesNothing) {
    EffectPalette a;
    ASSERT_EQ(a.Set(source_, ramp_, 10, Layout()), 1);
    // A local array the pool never handed out; releasing it must leave the holder count of a at 1.
    uint16_t stranger[256] = {};
    TheEffectPalettePool().Release(stranger);
    EXPECT_EQ(TheEffectPalettePool().HolderCount(a.palette()), 1);
}

class ReferencePaletteTest : public testing::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        picwrite::Palette p = picwrite::RampPalette();
        // These components are multiples of four, so they survive being stored as six-bit values.
        // The image's pixels use indices 0 to 3, so entry 7 is seen through the colour map alone.
        p[7] = picwrite::Colour{200, 100, 52};
        const picwrite::IndexedImage image = picwrite::MakeImage(4, 2, p, [](int32_t x, int32_t) { return uint8_t(x); });
        ASSERT_TRUE(picwrite::WriteFile("ramp.lbm", picwrite::EncodeLBM(image)));
        ASSERT_TRUE(display_.Init(platform::WindowHandle::kNone, false));
        host_ = std::make_unique<testing::DisplayHost>(display_, *in_);
    }
    void TearDown() override {
        // The host was built on the interpreter of the base fixture, so it goes before the base
        // class tears down.
        host_.reset();
        TheEffectPalettePool().Clear();
        ScriptTest::TearDown();
    }

    Display display_;
    std::unique_ptr<testing::DisplayHost> host_;
};

// Add returns the new slot, or -1 without using one: after the missing file the next picture still
// gets slot 1. A repeated picture takes a slot of its own even though the colours are shared.
TEST_F(ReferencePaletteTest, TableReadsColourMapsUpToItsCapacity) {
    ReferencePalettes& table = display_.reference_palettes;
    EXPECT_EQ(table.Add(nullptr, "ramp.lbm"), -1) << "no room before maxreferencepalettes";
    ASSERT_EQ(table.SetMax(2), 1);
    EXPECT_EQ(table.Add(nullptr, "ramp.lbm"), 0);
    EXPECT_EQ(table.Add(nullptr, "missing.lbm"), -1);
    EXPECT_EQ(table.Add(nullptr, "RAMP.LBM"), 1);
    EXPECT_EQ(table.Add(nullptr, "ramp.lbm"), -1) << "full";
    EXPECT_EQ(table.count(), 2);
    ASSERT_TRUE(table.Get(1));
    EXPECT_EQ(table.Get(0), table.Get(1)) << "equal colour maps share a palette of the table";
    EXPECT_EQ(table.Get(2), nullptr);
    EXPECT_EQ(table.Get(-1), nullptr);
    // Six-bit values times four: 200 -> 200, 100 -> 100, 52 -> 52.
    EXPECT_EQ(table.Get(0)[7], display_.pixel_format.RGBToPixel(200, 100, 52));

    EffectPalette holder;
    const uint16_t* source = table.Get(0);
    holder.SetReference(source, &table, 0, 100);
    ASSERT_TRUE(holder.palette());
    // An index without a reference palette makes the holder drop the one it had, rather than keep
    // a stale tint.
    holder.SetReference(source, &table, 5, 100);
    EXPECT_EQ(holder.palette(), nullptr) << "no reference palette 5";
    // Zero is reported as 0, the failure result, yet it still empties the table.
    EXPECT_EQ(table.SetMax(0), 0);
    EXPECT_EQ(table.count(), 0);
}

TEST_F(ReferencePaletteTest, Operators) {
    EXPECT_EQ(Run("2 maxreferencepalettes \"ramp.lbm\" addreferencepalette \"x.lbm\" addreferencepalette"),
              "int:0 int:-1");
    in_->ClearStack();
    // The table carries over from the run before, so one of the two slots is left: the first
    // picture gets 1 and the second is refused.
    EXPECT_EQ(Run("\"ramp.lbm\" addreferencepalette \"ramp.lbm\" addreferencepalette"), "int:1 int:-1");
    in_->ClearStack();
    EXPECT_EQ(Run("5 addreferencepalette"), "int:-1");
    EXPECT_EQ(Joined(), "addreferencepalette : Invalid Operand Type");
    in_->ClearStack();
    Run("0 maxreferencepalettes");
    EXPECT_EQ(Joined(), "maxreferencepalettes : maxreferencepalettes failed");
    // A real operand is truncated, not rounded: 3.7 gives 3.
    Run("3.7 maxreferencepalettes");
    EXPECT_EQ(display_.reference_palettes.capacity(), 3);
}

}  // namespace
}  // namespace qorse
