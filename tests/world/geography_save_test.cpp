// The saved game's region section: byte layout, round trips, the older record of peoples,
// an empty region list, and damaged sections that change nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_io.h"
#include "world/geography.h"
#include "world/map.h"

namespace qorse {
namespace {

std::vector<uint8_t> Saved(const Geography& geo) {
    RecordWriter w;
    EXPECT_EQ(geo.Save(w), 1);
    return w.Take();
}

int Load(Geography& geo, const std::vector<uint8_t>& bytes, int32_t version = 111) {
    RecordReader in(bytes);
    return geo.Load(in, version);
}

void WriteRecord(RecordWriter& w, uint8_t races, uint8_t faiths, std::string_view name, int32_t owner, int32_t base) {
    w.WriteU8(races);
    w.WriteU8(faiths);
    w.WriteU8(static_cast<uint8_t>(name.empty() ? 0 : name.size() + 1));
    if (!name.empty()) {
        w.WriteBytes(name);
        w.WriteU8(0);
    }
    w.WriteI32(owner);
    for (int i = 0; i < 96; ++i) w.WriteI32(base + i);
}

class GeographySaveTest : public ::testing::Test {
protected:
    GeographySaveTest() {
        EXPECT_EQ(map_.Create(5, 3, true), 1);
        // Land on the left, water on the right: two continents and oceans to save.
        for (int32_t l = 0; l < map_.LocationCount(); ++l) map_.Flags(l) = l % 5 < 2 ? kMoveLand : kMoveWater;
        EXPECT_EQ(geo_.Create(5, 3), 1);
        EXPECT_EQ(geo_.MarkBorder(2, 0, 2, 2), 1);
        EXPECT_EQ(geo_.FindRegions(), 1);
        geo_.Ready(map_);
        Region& west = geo_.GetRegion(0);
        west.SetName("West");
        west.races = 0x12;
        west.faiths = 0x81;
        west.owner = 3;
        west.standing[0] = -7;
        west.city_points[15] = 4;
        west.air_strength[2] = 99;
        geo_.GetRegion(1).SetName("");  // named, but empty: kept apart from no name
        geo_.DefaultRegion().SetName("Nowhere");
    }
    Map map_;
    Geography geo_;
};

// Width, height, six bytes a cell (region, flags, continent, ocean), the count, each region's
// record and the default region's.
TEST_F(GeographySaveTest, TheSectionsBytes) {
    const std::vector<uint8_t> bytes = Saved(geo_);
    const size_t cells = 8 + 6 * 15;
    const size_t west = 3 + 5 + 4 + 384, east = 3 + 1 + 4 + 384, nowhere = 3 + 8 + 4 + 384;
    ASSERT_EQ(bytes.size(), cells + 4 + west + east + nowhere);
    RecordReader in(bytes);
    int32_t w = 0, h = 0, n = 0;
    ASSERT_TRUE(in.ReadI32(&w) && in.ReadI32(&h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // Cell 2 is a border cell of region 1, on water: a continent of its own (2, after the
    // land), and the ocean after the two land cells' own (3).
    uint8_t region = 0, flags = 0;
    int16_t continent = 0, ocean = 0;
    ASSERT_TRUE(in.Skip(12) && in.ReadU8(&region) && in.ReadU8(&flags) && in.ReadI16(&continent) && in.ReadI16(&ocean));
    EXPECT_EQ(region, 1);
    EXPECT_EQ(flags, kCellBorder);
    EXPECT_EQ(continent, 2);
    EXPECT_EQ(ocean, 3);
    ASSERT_TRUE(in.Skip(6 * 12) && in.ReadI32(&n));
    EXPECT_EQ(n, 2);
    std::vector<uint8_t> record(bytes.begin() + static_cast<long>(cells + 4), bytes.begin() + static_cast<long>(cells + 4 + 8));
    EXPECT_EQ(record, (std::vector<uint8_t>{0x12, 0x81, 5, 'W', 'e', 's', 't', 0}));
    RecordReader rest = in.From(cells + 4 + 8);
    int32_t owner = 0, standing0 = 0;
    ASSERT_TRUE(rest.ReadI32(&owner) && rest.ReadI32(&standing0));
    EXPECT_EQ(owner, 3);
    EXPECT_EQ(standing0, -7);
    // The empty name is one zero byte.
    EXPECT_EQ(bytes[cells + 4 + west + 2], 1);
    EXPECT_EQ(bytes[cells + 4 + west + 3], 0);
}

// Save, load, save gives the same bytes, and the records come back whole.
TEST_F(GeographySaveTest, RoundTripByteForByte) {
    const std::vector<uint8_t> first = Saved(geo_);
    Geography copy;
    ASSERT_EQ(Load(copy, first), 1);
    EXPECT_EQ(Saved(copy), first);
    ASSERT_EQ(copy.RegionCount(), 2);
    const Region& west = copy.GetRegion(0);
    EXPECT_EQ(west.GetName(), "West");
    EXPECT_EQ(west.races, 0x12);
    EXPECT_EQ(west.faiths, 0x81);
    EXPECT_EQ(west.owner, 3);
    EXPECT_EQ(west.air_strength[2], 99);
    EXPECT_EQ(west.city_points[15], 4);
    EXPECT_EQ(west.index, 0);
    EXPECT_TRUE(copy.GetRegion(1).HasName());
    EXPECT_EQ(copy.DefaultRegion().GetName(), "Nowhere");
    EXPECT_EQ(copy.RegionAt(2), 1);
    // The loaded continents are numbered again on first use, to the same ids.
    copy.Ready(map_);
    EXPECT_EQ(Saved(copy), first);
}

// Records before version 57 hold races and faiths in one int32 whose low byte is both.
TEST_F(GeographySaveTest, OlderRecordsShareOnePeoplesWord) {
    RecordWriter w;
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI32(1);
    w.WriteI32(0x1234);
    w.WriteU8(4);
    w.WriteBytes("Old");
    w.WriteU8(0);
    w.WriteI32(2);
    for (int i = 0; i < 96; ++i) w.WriteI32(i);
    w.WriteI32(0x00ff);
    w.WriteU8(0);
    w.WriteI32(-1);
    for (int i = 0; i < 96; ++i) w.WriteI32(0);
    ASSERT_EQ(Load(geo_, w.bytes(), 56), 1);
    ASSERT_EQ(geo_.RegionCount(), 1);
    EXPECT_EQ(geo_.GetRegion(0).races, 0x34);
    EXPECT_EQ(geo_.GetRegion(0).faiths, 0x34);
    EXPECT_EQ(geo_.GetRegion(0).GetName(), "Old");
    EXPECT_EQ(geo_.GetRegion(0).strength[0], 16);
    EXPECT_EQ(geo_.GetRegion(0).city_points[15], 95);
    EXPECT_EQ(geo_.DefaultRegion().races, 0xff);
    // The cells were not in the section (0 x 0): they stay.
    EXPECT_EQ(geo_.CellCount(), 15);
}

// A game saved before any region existed loads again: the count is 0 and the default
// region's record follows.
TEST_F(GeographySaveTest, AnEmptyRegionListLoads) {
    Geography empty;
    ASSERT_EQ(empty.Create(5, 3), 1);
    const std::vector<uint8_t> bytes = Saved(empty);
    ASSERT_EQ(Load(geo_, bytes), 1);
    EXPECT_EQ(geo_.RegionCount(), 0);
    EXPECT_EQ(geo_.DefaultRegion().GetName(), "");
    EXPECT_EQ(geo_.RegionAt(2), 0);
    EXPECT_EQ(Saved(geo_), bytes);
}

// A record without a name keeps the region's name when the list keeps its length; a section
// with cells comes with a fresh list, as after Create.
TEST_F(GeographySaveTest, ARecordWithoutANameKeepsTheName) {
    auto section = [](int32_t width, int32_t height) {
        RecordWriter w;
        w.WriteI32(width);
        w.WriteI32(height);
        for (int i = 0; i < width * height; ++i) w.WriteBytes(std::string_view("\0\0\0\0\0\0", 6));
        w.WriteI32(2);
        WriteRecord(w, 1, 1, "", 0, 0);
        WriteRecord(w, 2, 2, "Renamed", 1, 0);
        WriteRecord(w, 0, 0, "", -1, 0);
        return w.Take();
    };
    ASSERT_EQ(Load(geo_, section(0, 0)), 1);
    EXPECT_EQ(geo_.GetRegion(0).GetName(), "West");
    EXPECT_EQ(geo_.GetRegion(1).GetName(), "Renamed");
    EXPECT_EQ(geo_.DefaultRegion().GetName(), "Nowhere");
    ASSERT_EQ(Load(geo_, section(5, 3)), 1);
    EXPECT_FALSE(geo_.GetRegion(0).HasName());
    EXPECT_EQ(geo_.DefaultRegion().GetName(), "");
}

// A damaged section is refused and changes nothing: cut anywhere, counts and sizes beyond
// their limits, or cells of another size than the map's.
TEST_F(GeographySaveTest, DamagedSectionsChangeNothing) {
    const std::vector<uint8_t> good = Saved(geo_);
    const std::vector<uint8_t> before = good;
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
        ASSERT_EQ(Load(geo_, part), 0) << cut;
        ASSERT_EQ(Saved(geo_), before) << cut;
    }
    auto patched = [&good](size_t offset, int32_t value) {
        std::vector<uint8_t> b = good;
        for (size_t i = 0; i < 4; ++i) b.at(offset + i) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return b;
    };
    const size_t count_at = 8 + 6 * 15;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative count", patched(count_at, -1)},
        {"count beyond 255", patched(count_at, 256)},
        {"count beyond the records", patched(count_at, 3)},
        {"negative width", patched(0, -5)},
        {"width beyond the map's limit", patched(0, kMaxMapSide + 1)},
        {"a size whose cells are not there", patched(4, 1000)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(geo_, c.bytes), 0) << c.what;
        EXPECT_EQ(Saved(geo_), before) << c.what;
    }
    // A geography that follows a map takes only cells of the map's size.
    Geography attached;
    attached.Attach(&map_, nullptr);
    ASSERT_EQ(attached.Create(5, 3), 1);
    Geography other;
    ASSERT_EQ(other.Create(3, 5), 1);
    EXPECT_EQ(Load(attached, Saved(other)), 0);
    EXPECT_EQ(Load(attached, good), 1);
}

// Continent and ocean ids go on past 0x7fff in the game; the cells save them as 16-bit ids
// that start again at 1, as a 16-bit numbering would have given them.
TEST(GeographySave, AreaIdsBeyond16Bits) {
    Map map;
    ASSERT_EQ(map.Create(256, 130, true), 1);
    for (int32_t l = 0; l < map.LocationCount(); ++l) map.Flags(l) = kMoveLand;
    Geography geo;
    geo.Ready(map);
    const std::vector<uint8_t> bytes = Saved(geo);
    auto ocean_of = [&bytes](int32_t cell) {
        RecordReader in(bytes);
        int16_t id = 0;
        EXPECT_TRUE(in.Skip(8 + 6 * static_cast<size_t>(cell) + 4) && in.ReadI16(&id));
        return id;
    };
    EXPECT_EQ(ocean_of(0), 1);
    EXPECT_EQ(ocean_of(0x7ffe), 0x7fff);
    EXPECT_EQ(ocean_of(0x7fff), 1);
    EXPECT_EQ(ocean_of(0x8000), 2);
    Geography copy;
    ASSERT_EQ(Load(copy, bytes), 1);
    EXPECT_EQ(Saved(copy), bytes);
}

// Names are cut at a zero byte and at 254 characters, so that their length fits the record's
// byte.
TEST(GeographySave, LongNamesFitTheirLengthByte) {
    Geography geo;
    ASSERT_EQ(geo.Create(1, 1), 1);
    geo.DefaultRegion().SetName(std::string(300, 'x'));
    EXPECT_EQ(geo.DefaultRegion().GetName().size(), kMaxRegionName);
    const std::vector<uint8_t> bytes = Saved(geo);
    Geography copy;
    ASSERT_EQ(Load(copy, bytes), 1);
    EXPECT_EQ(copy.DefaultRegion().GetName(), std::string(254, 'x'));
    geo.DefaultRegion().SetName(std::string_view("ab\0cd", 5));
    EXPECT_EQ(geo.DefaultRegion().GetName(), "ab");
}

}  // namespace
}  // namespace qorse
