// The map block and the location-flag block: exact bytes, chunk-free sizes, round trips,
// and the blocks that are refused whole.

#include <gtest/gtest.h>

#include <vector>

#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

// Serialises maps into byte vectors and reads them back, comparing results byte for byte. Block()
// turns a map into its saved bytes, which serve both as input for a RecordReader and as a
// fingerprint showing whether a load changed the map. PutI32() overwrites header fields to make
// damaged blocks. Loads go into the fixture's map, so its sprites and chains can be checked along
// with its cells.
class MapBlockTest : public WorldTest {
protected:
    std::vector<uint8_t> Block(const Map& m) {
        RecordWriter w;
        EXPECT_EQ(m.Save(w), 1);
        return w.Take();
    }
    // Writes low byte first, as the header stores its numbers: -4 becomes fc ff ff ff. The four
    // bytes at `at` must already exist, since nothing is appended.
    static void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    }
};

TEST_F(MapBlockTest, TheBlockIsAHeaderAndEightBytesPerCell) {
    Map m;
    ASSERT_EQ(m.Create(10, 10, true), 1);
    m.Cells()[0] = MapCell{0x0102, -1, 1.5f};
    const std::vector<uint8_t> b = Block(m);
    ASSERT_EQ(b.size(), 12u + 100 * 8);  // one chunk of 64 records and one of 36
    // Width 10, height 10 and record size 8, then cell 0: tile 0x0102 as 02 01, shade -1 as ff ff,
    // and 1.5f (0x3fc00000) as 00 00 c0 3f.
    const std::vector<uint8_t> head = {10, 0, 0, 0, 10, 0, 0, 0, 8, 0, 0, 0,
                                       2,  1, 0xff, 0xff, 0, 0, 0xc0, 0x3f};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
    // A new cell is tile 0 in unknown darkness at elevation 0.
    const std::vector<uint8_t> fresh = {0, 0, 128, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), b.begin() + 20));
    ASSERT_EQ(m.Create(128, 96, true), 1);
    EXPECT_EQ(Block(m).size(), 12u + 98304);
}

TEST_F(MapBlockTest, ARoundTripRecreatesTheGridAndFreesTheSprites) {
    Map source;
    ASSERT_EQ(source.Create(7, 5, true), 1);
    for (int32_t i = 0; i < source.CellCount(); ++i)
        source.Cells()[static_cast<size_t>(i)] = MapCell{static_cast<int16_t>(i), static_cast<int16_t>(i % 3), i * 0.25f};
    const std::vector<uint8_t> block = Block(source);
    AddArmy(1, 1);
    RecordReader r(block);
    ASSERT_EQ(map().Load(r, true), 1);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(map().Width(), 7);
    EXPECT_EQ(map().Height(), 5);
    EXPECT_EQ(Block(map()), block);
    EXPECT_EQ(list().Count(), 0);
    // Direction 6 from column 0 wraps to column 6, the last of the seven, so the loaded width is
    // used for neighbours too.
    EXPECT_EQ(map().Neighbour(0, 6), 6);
}

TEST_F(MapBlockTest, SkippingLandsRightAfterTheBlock) {
    std::vector<uint8_t> b = Block(map());
    b.push_back(0x5a);
    RecordReader r(b);
    ASSERT_EQ(map().SkipMapData(r), 1);
    EXPECT_EQ(r.remaining(), 1u);
}

TEST_F(MapBlockTest, BadBlocksAreRefusedAndLeaveTheMapAsItWas) {
    Map source;
    ASSERT_EQ(source.Create(4, 3, true), 1);
    const std::vector<uint8_t> good = Block(source);
    Army* a = AddArmy(2, 3);
    map().Cells()[5].elevation = 9.0f;
    const std::vector<uint8_t> before = Block(map());

    std::vector<std::vector<uint8_t>> bad;
    // Each proper prefix, from no bytes to one byte short of the full 108.
    for (size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // Offsets 0, 4 and 8 hold width, height and record size. A width of 2048 with 3 rows would
    // need 49152 bytes of cells, but only 96 follow.
    for (auto [at, v] : {std::pair<size_t, int32_t>{0, 0}, {0, -4}, {4, 0}, {4, kMaxMapSide + 1},
                         {8, 6}, {8, 0}, {0, 2048}}) {
        std::vector<uint8_t> b = good;
        PutI32(b, at, v);
        bad.push_back(b);
    }
    for (const auto& b : bad) {
        RecordReader r(b);
        EXPECT_EQ(map().Load(r, true), 0) << b.size();
        // A refused load leaves the reader at the start of the block.
        EXPECT_EQ(r.position(), 0u);
        EXPECT_EQ(Block(map()), before);
        EXPECT_EQ(list().GetSprite(a->id), a);
        EXPECT_EQ(map().ChainHead(a->location), a);
        RecordReader skip(b);
        EXPECT_EQ(map().SkipMapData(skip), 0);
    }
}

TEST_F(MapBlockTest, LocationFlagsTravelWhenTheSizesAgree) {
    map().Flags(3) = 0x80040001u;
    RecordWriter w;
    map().SaveLocationFlags(w);
    std::vector<uint8_t> b = w.Take();
    ASSERT_EQ(b.size(), 4u + 4 * kWidth * kHeight);
    map().Flags(3) = 0;
    RecordReader r(b);
    ASSERT_EQ(map().LoadLocationFlags(r), 1);
    uint32_t f = 0;
    map().GetLocationFlags(3, &f);
    EXPECT_EQ(f, 0x80040001u);

    // A value unlike the block's, so a partly applied load would show.
    map().Flags(3) = 7;
    b.pop_back();
    RecordReader short_reader(b);
    EXPECT_EQ(map().LoadLocationFlags(short_reader), 0);
    // The count is now one too small, while the shortened block still has enough bytes for it, so
    // the refusal comes from the size mismatch and not from missing data.
    PutI32(b, 0, kWidth * kHeight - 1);
    RecordReader other_size(b);
    EXPECT_EQ(map().LoadLocationFlags(other_size), 0);
    map().GetLocationFlags(3, &f);
    EXPECT_EQ(f, 7u);
}

}  // namespace
}  // namespace qorse
