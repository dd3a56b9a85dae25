// Regions as border lines enclose them and as they grow around cities and villages, their
// borders and owners, and the continents and oceans that the path finder compares.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cities/city.h"
#include "support/log_reader.h"
#include "world/geography.h"
#include "world/map.h"
#include "world_fixture.h"

namespace qorse::testing {
namespace {

// A drawing, one string per row: '#' a border cell, anything else a plain cell.
void Draw(Geography& geo, const std::vector<std::string>& rows) {
    const auto w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
    EXPECT_EQ(geo.Create(w, h), 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') {
                EXPECT_EQ(geo.MarkBorder(x, y, x, y), 1);
            }
}

// The cells' region ids as a drawing: '0'.. for ids, '-' for 255 (no region).
std::vector<std::string> RegionDrawing(const Geography& geo) {
    std::vector<std::string> rows(static_cast<size_t>(geo.Height()), std::string(static_cast<size_t>(geo.Width()), ' '));
    for (int32_t l = 0; l < geo.CellCount(); ++l) {
        const int32_t r = geo.RegionAt(l);
        rows[static_cast<size_t>(l / geo.Width())][static_cast<size_t>(l % geo.Width())] =
            r == kNoRegion ? '-' : static_cast<char>('0' + r);
    }
    return rows;
}

std::vector<std::string> BorderDrawing(const Geography& geo) {
    std::vector<std::string> rows(static_cast<size_t>(geo.Height()), std::string(static_cast<size_t>(geo.Width()), '.'));
    for (int32_t l = 0; l < geo.CellCount(); ++l)
        if (geo.Cells()[static_cast<size_t>(l)].flags & kCellBorder)
            rows[static_cast<size_t>(l / geo.Width())][static_cast<size_t>(l % geo.Width())] = '#';
    return rows;
}

// The fills take four neighbours without wrap-around and never enter a border cell; border
// cells then join the region of their first neighbour (wrapped, direction order from north)
// that has one, a cell given its region earlier in the pass counting for the later ones.
TEST(FindRegions, RegionsOfBorderDrawings) {
    struct Case {
        const char* what;
        std::vector<std::string> drawing;
        std::vector<std::string> regions;
        int32_t count;
        std::vector<int32_t> sizes;
    } cases[] = {
        {"no border: one region", {"....", "....", "...."}, {"0000", "0000", "0000"}, 1, {12}},
        {"a closed square: inside and outside",
         {"......", ".####.", ".#..#.", ".#..#.", ".####.", "......"},
         {"000000", "000000", "001100", "001100", "001100", "000000"}, 2, {30, 6}},
        // No wrap for the fills: the column splits the map although its two sides meet
        // across the seam; the border cells' first region is east of north.
        {"a column", {"..#...", "..#...", "..#..."}, {"001111", "001111", "001111"}, 2, {6, 12}},
        {"two enclosed cells, the border joined across the seam", {"#.#.#", "#####"}, {"00110", "00110"}, 2, {6, 4}},
        {"all border: no region", {"##", "##"}, {"--", "--"}, 0, {}},
    };
    for (Case& c : cases) {
        Geography geo;
    Draw(geo, c.drawing);
        EXPECT_EQ(geo.FindRegions(), 1) << c.what;
        EXPECT_EQ(RegionDrawing(geo), c.regions) << c.what;
        ASSERT_EQ(geo.RegionCount(), c.count) << c.what;
        for (int32_t r = 0; r < c.count; ++r) {
            EXPECT_EQ(geo.GetRegion(r).size, c.sizes[static_cast<size_t>(r)]) << c.what << " region " << r;
            EXPECT_EQ(geo.GetRegion(r).index, r) << c.what;
        }
        // The border bits stay for the next finding.
        std::vector<std::string> borders = c.drawing;
        for (std::string& row : borders)
            for (char& ch : row) ch = ch == '#' ? '#' : '.';
        EXPECT_EQ(BorderDrawing(geo), borders) << c.what;
    }
}

// Lines step along the longer axis in 16.16, the other coordinate rounded from the middle of
// its cell; an end outside the cells draws nothing.
TEST(MarkBorder, LinesOfCells) {
    struct Case {
        int32_t x1, y1, x2, y2;
        int result;
        std::vector<std::string> cells;
    } cases[] = {
        {0, 0, 4, 2, 1, {"#.....", ".##...", "...##.", "......"}},
        {5, 0, 0, 3, 1, {".....#", "...##.", ".##...", "#....."}},
        {3, 3, 3, 0, 1, {"...#..", "...#..", "...#..", "...#.."}},
        {1, 0, 2, 3, 1, {".#....", ".#....", "..#...", "..#..."}},
        {2, 1, 2, 1, 1, {"......", "..#...", "......", "......"}},
        {0, 0, 6, 0, 0, {"......", "......", "......", "......"}},
        {-1, 2, 3, 2, 0, {"......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        Geography geo;
        ASSERT_EQ(geo.Create(6, 4), 1);
        EXPECT_EQ(geo.MarkBorder(c.x1, c.y1, c.x2, c.y2), c.result) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(BorderDrawing(geo), c.cells) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

// A region's border list holds, grouped by the neighbouring region, each of its cells that
// touches that region (wrapped, all eight directions) once; the newest group and the newest
// entry of a group come first. The centre is the mean row and the mean column.
TEST(FindRegions, BordersAndCentres) {
    Geography geo;
    Draw(geo, {".#..", ".#..", "####", "...."});
    ASSERT_EQ(geo.FindRegions(), 1);
    // The fills give (0,0)-(0,1), (2,0)-(3,1) and the bottom row; the border cells then join
    // the region of their first neighbour: (1,0) the bottom row's across the seam.
    EXPECT_EQ(RegionDrawing(geo), (std::vector<std::string>{"0211", "0211", "0211", "2222"}));
    ASSERT_EQ(geo.RegionCount(), 3);
    const Region& west = geo.GetRegion(0);
    // Cell 0 meets region 2 first (north, across the seam), then region 1 (south-west).
    EXPECT_EQ(west.AdjacentRegions(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(west.BorderLocations(2), (std::vector<int32_t>{8, 4, 0}));
    EXPECT_EQ(west.BorderLocations(1), (std::vector<int32_t>{8, 4, 0}));
    EXPECT_EQ(west.BorderLocations(0), (std::vector<int32_t>{}));
    EXPECT_EQ(west.centre, 4);  // mean row 1, mean column 0
    EXPECT_EQ(geo.GetRegion(1).centre, 6);  // mean row 1, mean column 2
    EXPECT_EQ(geo.GetRegion(1).size, 6);
    EXPECT_EQ(geo.GetRegion(2).size, 7);
    // Entries in list order, each cell once per neighbouring region.
    std::vector<RegionBorder> all = west.Borders();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].neighbour, 1);
    EXPECT_EQ(all[0].location, 8);
    EXPECT_EQ(all[5].neighbour, 2);
    EXPECT_EQ(all[5].location, 0);
    Region r;
    r.AddBorder(7, 1);
    r.AddBorder(7, 1);
    r.AddBorder(8, 2);
    r.AddBorder(9, 1);
    EXPECT_EQ(r.AdjacentRegions(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(r.BorderLocations(1), (std::vector<int32_t>{9, 7}));
}

// The list keeps its names, peoples and owners while the same number of regions is found;
// another number gives fresh regions.
TEST(FindRegions, AListOfTheSameLengthKeepsItsRecords) {
    Geography geo;
    Draw(geo, {"..#..", "..#.."});
    ASSERT_EQ(geo.FindRegions(), 1);
    geo.GetRegion(1).SetName("East");
    geo.GetRegion(1).owner = 3;
    EXPECT_EQ(geo.MarkBorder(0, 0, 0, 1), 1);
    ASSERT_EQ(geo.FindRegions(), 1);
    EXPECT_EQ(geo.GetRegion(1).GetName(), "East");
    EXPECT_EQ(geo.GetRegion(1).owner, 3);
    EXPECT_EQ(geo.MarkBorder(4, 0, 4, 1), 1);
    EXPECT_EQ(geo.MarkBorder(3, 0, 3, 0), 1);
    EXPECT_EQ(geo.MarkBorder(0, 0, 4, 0), 1);
    EXPECT_EQ(geo.MarkBorder(1, 1, 1, 1), 1);
    ASSERT_EQ(geo.FindRegions(), 1);
    EXPECT_EQ(geo.RegionCount(), 1);
    EXPECT_EQ(geo.GetRegion(0).GetName(), "");
    EXPECT_EQ(geo.GetRegion(0).owner, -1);
}

// Ids are bytes and 255 means none: areas beyond the 255th join their neighbours.
TEST(FindRegions, AtMost255Regions) {
    // 300 single cells between border columns, in one row.
    std::string row;
    for (int i = 0; i < 300; ++i) row += ".#";
    Geography geo;
    Draw(geo, {row});
    DebugCapture debug;
    ASSERT_EQ(geo.FindRegions(), 1);
    EXPECT_EQ(geo.RegionCount(), kMaxRegions);
    for (int32_t l = 0; l < geo.CellCount(); ++l) EXPECT_LT(geo.RegionAt(l), kNoRegion) << l;
    EXPECT_NE(debug.Text().find("more than 255 regions"), std::string::npos);
}

class GeographyMapTest : public ::testing::Test {
protected:
    GeographyMapTest() {
        EXPECT_EQ(map_.Create(16, 4, true), 1);
        map_.wrap = 1;
        EXPECT_EQ(geo_.Create(16, 4), 1);
    }
    int32_t Loc(int32_t x, int32_t y) const { return x + 16 * y; }
    Map map_;
    Geography geo_;
};

// Each cell belongs to the nearest seed by the map's (wrapped) distance, a village's counted
// three times; the first seed wins ties. A cell facing a region of a higher id becomes a
// border cell, and each region takes its seed's races and faiths.
TEST_F(GeographyMapTest, AutoRegionsGrowAroundCitiesAndVillages) {
    const RegionSeed cities[] = {{Loc(0, 0), 0x02, 0x01}, {Loc(10, 0), 0x04, 0x08}};
    const RegionSeed villages[] = {{Loc(6, 0), 0x06, 0x09}};
    ASSERT_EQ(geo_.AutoRegions(map_, cities, villages), 1);
    ASSERT_EQ(geo_.RegionCount(), 3);
    // 4 from the city at 0 and 2 from the village: 4 against 6, the city's.
    EXPECT_EQ(geo_.RegionAt(Loc(4, 0)), 0);
    // 5 from the city, 1 from the village (3): the village's.
    EXPECT_EQ(geo_.RegionAt(Loc(5, 0)), 2);
    // 3 from the second city and 1 from the village (3): the earlier seed's.
    EXPECT_EQ(geo_.RegionAt(Loc(7, 0)), 1);
    // 8 from the first city and 2 from the second.
    EXPECT_EQ(geo_.RegionAt(Loc(8, 0)), 1);
    // Across the seam: 3 from the first city, 5 from the second.
    EXPECT_EQ(geo_.RegionAt(Loc(15, 3)), 0);
    // 5 from each city, 2 from the village (6): the first city's.
    EXPECT_EQ(geo_.RegionAt(Loc(5, 2)), 0);
    // 3 from each city, one of them across the seam.
    EXPECT_EQ(geo_.RegionAt(Loc(13, 0)), 0);
    EXPECT_EQ(geo_.GetRegion(2).races, 0x06);
    EXPECT_EQ(geo_.GetRegion(2).faiths, 0x09);
    EXPECT_EQ(geo_.GetRegion(1).races, 0x04);
    EXPECT_TRUE(geo_.Cells()[static_cast<size_t>(Loc(4, 0))].flags & kCellBorder);   // faces region 2
    EXPECT_FALSE(geo_.Cells()[static_cast<size_t>(Loc(5, 0))].flags & kCellBorder);  // faces lower ids only
    EXPECT_EQ(geo_.GetRegion(0).AdjacentRegions().size(), 2u);
}

// A seed that wins no cell keeps its location as the centre and has size 0.
TEST_F(GeographyMapTest, ASeedWithoutCells) {
    const RegionSeed cities[] = {{Loc(3, 1), 1, 1}};
    const RegionSeed villages[] = {{Loc(3, 1), 2, 2}};
    ASSERT_EQ(geo_.AutoRegions(map_, cities, villages), 1);
    EXPECT_EQ(geo_.GetRegion(1).size, 0);
    EXPECT_EQ(geo_.GetRegion(1).centre, Loc(3, 1));
    EXPECT_EQ(geo_.GetRegion(0).size, 64);
}

// A 21st city or village changes nothing and says why.
TEST_F(GeographyMapTest, TooManySeedsChangeNothing) {
    std::vector<RegionSeed> seeds(21);
    for (int i = 0; i < 21; ++i) seeds[static_cast<size_t>(i)].location = i;
    const RegionSeed one[] = {{0, 0, 0}};
    struct Case {
        std::span<const RegionSeed> cities, villages;
        const char* message;
    } cases[] = {
        {seeds, {}, "Too many capitol cities!\r\n"},
        {one, seeds, "Too many satellite villages!\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geo_.MarkBorder(0, 0, 3, 0), 1);
        DebugCapture debug;
        EXPECT_EQ(geo_.AutoRegions(map_, c.cities, c.villages), 0);
        EXPECT_EQ(debug.Text(), c.message);
        EXPECT_EQ(geo_.RegionCount(), 0);
        EXPECT_TRUE(geo_.Cells()[2].flags & kCellBorder);
    }
}

// Every land cell is an ocean of its own on a map without water, so ids go past the 16 bits
// of the saved cells; they do not wrap into each other.
TEST(Continents, IdsDoNotWrap) {
    Map map;
    ASSERT_EQ(map.Create(256, 130, true), 1);
    for (int32_t l = 0; l < map.LocationCount(); ++l) map.Flags(l) = kMoveLand;
    Geography geo;
    DebugCapture debug;
    auto lock = geo.Ready(map);
    EXPECT_EQ(geo.ContinentAt(0), 1);
    EXPECT_TRUE(geo.SameContinent(0, map.LocationCount() - 1));
    EXPECT_EQ(geo.OceanAt(0x7fff), 0x8000);
    EXPECT_FALSE(geo.SameOcean(0, 0x7fff));
    EXPECT_EQ(debug.Text(), "too many oceans!\r\n");
    int32_t continent = 0, ocean = 0;
    geo.LargestContinentAndOcean(map, &continent, &ocean);
    EXPECT_EQ(continent, map.LocationCount());
    EXPECT_EQ(ocean, 1);
    EXPECT_EQ(geo.ContinentSize(map, 5), map.LocationCount());
    EXPECT_EQ(geo.OceanSize(map, 5), 1);
    EXPECT_EQ(geo.ContinentSize(map, -1), 0);
}

// The map keeps the geography at its size: a new grid of another size comes with new cells
// and no regions; one of the same size keeps them.
TEST_F(WorldTest, TheGeographyFollowsTheMapsSize) {
    Geography& geo = world_->geography();
    EXPECT_EQ(geo.Width(), kWidth);
    EXPECT_EQ(geo.Height(), kHeight);
    EXPECT_EQ(geo.MarkBorder(0, 0, kWidth - 1, 0), 1);
    ASSERT_EQ(geo.FindRegions(), 1);
    ASSERT_EQ(geo.RegionCount(), 1);
    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    EXPECT_EQ(geo.RegionCount(), 1);
    ASSERT_EQ(map().Create(8, 8, true), 1);
    EXPECT_EQ(geo.CellCount(), 64);
    EXPECT_EQ(geo.RegionCount(), 0);
}

// Owners: the sole highest city points, else the sole highest strength, else the owner it
// has, else the first player whose race lives there.
TEST(RegionOwner, ComputedFromPointsStrengthOwnerAndRace) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> points, strengths;
        int32_t owner;
        uint8_t races;
        int32_t expected;
    } cases[] = {
        {"sole highest points", {{2, 4}, {5, 1}}, {{5, 900}}, -1, 0, 2},
        {"tied points: strength decides", {{2, 4}, {5, 4}}, {{5, 9}, {2, 3}}, 1, 0, 5},
        {"tied points and strength: the owner stays", {{2, 4}, {5, 4}}, {{5, 9}, {2, 9}}, 1, 0, 1},
        {"nothing: the first player of a race living there", {}, {}, -1, 0x08, 6},
        {"nothing and no people: none", {}, {}, -1, 0, -1},
        {"negative strength decides nothing", {}, {{4, -5}}, -1, 0, -1},
    };
    std::array<int32_t, kRegionPlayers> races{};
    races.fill(7);
    races[6] = 3;
    races[9] = 3;
    for (const Case& c : cases) {
        Region r;
        for (auto [p, n] : c.points)
            for (int i = 0; i < n; ++i) r.AddCityPoint(p);
        for (auto [p, s] : c.strengths) r.AddArmyStrength(p, s, kMoveLand);
        r.owner = c.owner;
        r.races = c.races;
        EXPECT_EQ(r.ComputeOwner(races), c.expected) << c.what;
    }
}

// Armies add their rating to their owner's strength and to its land, water or air part;
// cities give 4 points and villages 1; what stands where no region is counts for the default
// region; players outside 0..15 count for nothing.
TEST(RegionOwner, RecountFromHoldings) {
    Geography geo;
    Draw(geo, {"..#..", "..#.."});
    ASSERT_EQ(geo.FindRegions(), 1);
    const RegionHolding holdings[] = {
        {RegionHolding::kArmy, 0, 1, 10, kMoveLand},
        {RegionHolding::kArmy, 1, 1, 20, kMoveWater},
        {RegionHolding::kArmy, 5, 1, 40, kMoveAir | kMoveLand},
        {RegionHolding::kCity, 0, 1, 0, 0},
        {RegionHolding::kVillage, 8, 3, 0, 0},
        {RegionHolding::kArmy, 99, 2, 5, kMoveLand},
        {RegionHolding::kCity, 3, 16, 0, 0},
        {RegionHolding::kArmy, 4, -1, 7, kMoveLand},
    };
    geo.GetRegion(0).city_points[1] = 50;  // recounted from nothing
    geo.RecountRegions(holdings);
    const Region& west = geo.GetRegion(0);
    int32_t land = 0, water = 0, air = 0;
    EXPECT_EQ(west.GetPlayerStrength(1, &land, &water, &air), 70);
    EXPECT_EQ(land, 10);
    EXPECT_EQ(water, 20);
    EXPECT_EQ(air, 40);
    EXPECT_EQ(west.city_points[1], 4);
    EXPECT_EQ(geo.GetRegion(1).city_points[3], 1);
    EXPECT_EQ(geo.DefaultRegion().strength[2], 5);
    EXPECT_EQ(geo.GetRegion(1).GetPlayerStrength(-1, &land, &water, &air), 0);
    for (int p = 0; p < kRegionPlayers; ++p) EXPECT_EQ(geo.GetRegion(1).strength[static_cast<size_t>(p)], 0);
}

class RegionWorldTest : public WorldTest {
protected:
    RegionWorldTest() {
        // Two regions: west of column 8 and east of it.
        Geography& geo = world_->geography();
        EXPECT_EQ(geo.MarkBorder(8, 0, 8, kHeight - 1), 1);
        EXPECT_EQ(geo.FindRegions(), 1);
    }
    City* AddCity(int32_t x, int32_t y, int32_t owner, int32_t faith) {
        City* c = Add<City>(x, y);
        c->owner = owner;
        c->faith = faith;
        return c;
    }
    const std::vector<HistoricEvent>& Events(int32_t player) { return game().Players[static_cast<size_t>(player)].historic_events; }
};

// At the start of a turn the regions change hands by their cities, and both players record
// it: the loser who took it, the winner whom from, the region, the turn.
TEST_F(RegionWorldTest, OwnersChangeHandsWithTheirCities) {
    Geography& geo = world_->geography();
    ASSERT_EQ(geo.RegionCount(), 2);
    City* city = AddCity(2, 3, 4, 0);
    game().Turn = 7;
    world_->UpdateRegionOwners();
    EXPECT_EQ(geo.GetRegion(0).owner, 4);
    EXPECT_EQ(geo.GetRegion(1).owner, -1);
    ASSERT_EQ(Events(4).size(), 1u);
    const HistoricEvent& won = Events(4)[0];
    EXPECT_EQ(won.type, 9);
    EXPECT_EQ(won.who, -1);
    EXPECT_EQ(won.what, 0);
    EXPECT_EQ(won.first_time, 7);
    EXPECT_EQ(won.last_time, 7);
    EXPECT_EQ(won.count, 1);

    city->owner = 5;
    game().Turn = 8;
    world_->UpdateRegionOwners();
    EXPECT_EQ(geo.GetRegion(0).owner, 5);
    ASSERT_EQ(Events(4).size(), 2u);
    EXPECT_EQ(Events(4)[0].type, 10);
    EXPECT_EQ(Events(4)[0].who, 5);
    ASSERT_EQ(Events(5).size(), 1u);
    EXPECT_EQ(Events(5)[0].type, 9);
    EXPECT_EQ(Events(5)[0].who, 4);
    EXPECT_EQ(Events(5)[0].first_time, 8);

    // With no city left the region keeps its owner.
    world_->RemoveSprite(city);
    world_->UpdateRegionOwners();
    EXPECT_EQ(geo.GetRegion(0).owner, 5);
    EXPECT_EQ(Events(5).size(), 1u);
}

// The turn that every player has had ends with the owners recomputed, before the turn
// counter moves on.
TEST_F(RegionWorldTest, TheTurnsEndRecomputesOwners) {
    AddCity(12, 1, 1, 0);
    for (int p : {0, 1}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
    game().CurrentPlayer = 1;
    game().Turn = 3;
    ASSERT_EQ(game().NextTurn(), 1);
    EXPECT_EQ(game().Turn, 4);
    EXPECT_EQ(world_->geography().GetRegion(1).owner, 1);
    ASSERT_EQ(Events(1).size(), 1u);
    EXPECT_EQ(Events(1)[0].first_time, 3);
    // A turn that passes within the round leaves the owners alone.
    world_->geography().GetRegion(1).owner = -1;
    ASSERT_EQ(game().NextTurn(), 1);
    EXPECT_EQ(world_->geography().GetRegion(1).owner, -1);
}

// The regions grow around the cities of the sprite list, in its order, with each city's
// faith; a 21st city stops them.
TEST_F(RegionWorldTest, AutoRegionsAroundTheCities) {
    AddCity(2, 2, 0, 3);
    AddCity(12, 8, 1, 5);
    ASSERT_EQ(world_->AutoRegions(), 1);
    Geography& geo = world_->geography();
    ASSERT_EQ(geo.RegionCount(), 2);
    EXPECT_EQ(geo.RegionAt(Loc(3, 3)), 0);
    EXPECT_EQ(geo.RegionAt(Loc(11, 9)), 1);
    EXPECT_EQ(geo.GetRegion(0).faiths, 1 << 3);
    EXPECT_EQ(geo.GetRegion(1).faiths, 1 << 5);
    EXPECT_EQ(geo.GetRegion(0).races, 1 << 0);  // a new city's race is 0
    for (int i = 0; i < 19; ++i) AddCity(i % kWidth, 5 + i / kWidth, 0, 0);
    DebugCapture debug;
    EXPECT_EQ(world_->AutoRegions(), 0);
    EXPECT_EQ(debug.Text(), "Too many capitol cities!\r\n");
    EXPECT_EQ(geo.RegionCount(), 2);
}

}  // namespace
}  // namespace qorse::testing
