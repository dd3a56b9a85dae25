// The location view: the sub-area around an army, the submap pictures and their blocks, the
// location map built from the world cells of the sub-area, and a whole world that enters the
// view and comes back from it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "combat/combat_state.h"
#include "support/program_world.h"
#include "support/temp_folder.h"
#include "tilewrite.h"
#include "world/map.h"
#include "world/world.h"
#include "platform/paths.h"

namespace qorse {
namespace {

namespace tw = tilewrite;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class LocationViewTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    LocationViewTest() {
        parts_ = testing::AttachProgramWorld(app_.game);
        EXPECT_TRUE(app_.SetTempDirectory(dir_.string()));
        const std::string text = tw::TileSetText("TILES.LBM");
        EXPECT_EQ(map().tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "TILES.TIL"), 1);
        types_ = dir_.Write("SUBTYPE.LBM", Bytes(picwrite::EncodeLBM(tw::SubmapTypes())));
        heights_ = dir_.Write("SUBHGT.LBM", Bytes(picwrite::EncodeLBM(tw::SubmapHeights())));
        EXPECT_EQ(map().Create(kWidth, kHeight, true), 1);
    }

    Map& map() { return parts_.world->map(); }
    // The world cell (x, y) shows the tile, with a shade of its own.
    void Put(int32_t x, int32_t y, int32_t tile) {
        MapCell& c = map().Cells()[static_cast<size_t>(map().LocationIndex(x, y))];
        c.tile = static_cast<int16_t>(tile);
        c.shade = static_cast<int16_t>(10 + x + y);
    }

    testing::TempFolder dir_{"location_view", testing::TempFolder::kEnter};
    App app_;
    testing::ProgramWorld parts_;
    std::string types_, heights_;
};

TEST_F(LocationViewTest, SubAreasWrapAcrossTheEdges) {
    struct Case {
        int32_t x0, y0, x1, y1;
        int32_t x, y, w, h;
    };
    const Case cases[] = {
        {4, 4, 6, 6, 4, 4, 3, 3},
        {-1, -1, 1, 1, kWidth - 1, kHeight - 1, 3, 3},  // around (0, 0): across the corner
        {14, 10, 0, 0, 14, 10, 3, 3},                   // ends past the last column and row
    };
    for (const Case& c : cases) {
        map().SetSubArea(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(map().sub_area_x, c.x);
        EXPECT_EQ(map().sub_area_y, c.y);
        EXPECT_EQ(map().sub_area_width, c.w);
        EXPECT_EQ(map().sub_area_height, c.h);
    }
    map().SetSubArea(-1, -1, 1, 1);
    EXPECT_TRUE(map().InSubArea(0));
    EXPECT_TRUE(map().InSubArea(kWidth * kHeight - 1));
    EXPECT_TRUE(map().InSubArea(1 + kWidth * (kHeight - 1)));
    EXPECT_FALSE(map().InSubArea(2));
}

// A block is read at the tile's place; beyond a page that is too small for it the types are
// -1 and the heights 0.
TEST_F(LocationViewTest, SubmapBlocksAndPagesThatAreTooSmall) {
    int16_t types[kSubmapBlockCells];
    float heights[kSubmapBlockCells];
    EXPECT_EQ(map().ReadSubmapBlock(nullptr, types, heights), 0);
    const TileAtlasRect empty{32, 0, 0, 32};
    EXPECT_EQ(map().ReadSubmapBlock(&empty, types, heights), 0) << "a rectangle of no size";

    ASSERT_EQ(map().LoadSubmapPages(types_.c_str(), heights_.c_str(), nullptr), 1);
    const int32_t tile = tw::EdgeTile(tw::kGrass, tw::kLowerEast);
    TileAtlasRect rect;
    ASSERT_TRUE(map().tile_set.TileRect(tile, &rect));
    ASSERT_EQ(map().ReadSubmapBlock(&rect, types, heights), 1);
    const picwrite::IndexedImage pixels = tw::SubmapHeights();
    for (int32_t r = 0; r < kSubmapBlockSide; ++r)
        for (int32_t c = 0; c < kSubmapBlockSide; ++c) {
            const size_t i = static_cast<size_t>(r * kSubmapBlockSide + c);
            EXPECT_EQ(types[i], tw::SubmapType(tile, c, r));
            EXPECT_EQ(heights[i], 0.09375f * pixels.At((tile % tw::kColumns) * 16 + c, (tile / tw::kColumns) * 16 + r));
        }
    EXPECT_EQ(types[15], tw::kSand) << "the lower east side";

    // 20 x 20 pages: the block of tile 1 starts at column 16 and has only four columns.
    auto small = [](uint8_t value) {
        return picwrite::MakeImage(20, 20, picwrite::GreyPalette(), [value](int32_t, int32_t) { return value; });
    };
    const std::string t = dir_.Write("T20.LBM", Bytes(picwrite::EncodeLBM(small(3))));
    const std::string h = dir_.Write("H20.LBM", Bytes(picwrite::EncodeLBM(small(8))));
    EXPECT_EQ(map().LoadSubmapPages(t.c_str(), "MISSING.LBM", nullptr), 0);
    ASSERT_EQ(map().submap_types.width, tw::kSubmapWidth) << "a failed load keeps the pages";
    ASSERT_EQ(map().LoadSubmapPages(t.c_str(), h.c_str(), nullptr), 1);
    const TileAtlasRect second{32, 0, 32, 32};
    ASSERT_EQ(map().ReadSubmapBlock(&second, types, heights), 1);
    for (int32_t r = 0; r < kSubmapBlockSide; ++r)
        for (int32_t c = 0; c < kSubmapBlockSide; ++c) {
            const size_t i = static_cast<size_t>(r * kSubmapBlockSide + c);
            const bool inside = c < 4 && r < 16;
            EXPECT_EQ(types[i], inside ? 3 : -1) << c << "," << r;
            EXPECT_EQ(heights[i], inside ? 0.75f : 0.0f) << c << "," << r;
        }
}

// Each world cell of the sub-area becomes a block of 16 x 16 cells of the types and heights
// of its tile's submap block, with its shade; the map does not wrap, everyone has explored
// it, and outside the battle's radius it is dark and blocked.
TEST_F(LocationViewTest, TheLocationMapIsMadeFromTheSubArea) {
    const int32_t tiles[3][3] = {
        {tw::PlainVariant(tw::kWater, 0), tw::EdgeTile(tw::kSand, tw::kLowerNorth), tw::PlainVariant(tw::kGrass, 1)},
        {tw::EdgeTile(tw::kGrass, tw::kLowerWest), tw::PlainVariant(tw::kForest, 0), tw::EdgeTile(tw::kHills, 0)},
        {tw::PlainVariant(tw::kSnow, 2), tw::EdgeTile(tw::kGrass, tw::kLowerEast | tw::kLowerSouth), 300},
    };
    // Around (0, 0): the sub-area runs across the corner of the world.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) Put(c - 1, r - 1, tiles[r][c]);
    map().Cells()[static_cast<size_t>(1 + kWidth)].elevation = 1.25f;  // tile 300's cell: its height
    map().SetSubArea(-1, -1, 1, 1);
    app_.game.CombatRetreatRadius = 20;
    ASSERT_EQ(map().LoadSubmapPages(types_.c_str(), heights_.c_str(), nullptr), 1);
    ASSERT_EQ(map().BuildLocationMap(nullptr), 1);

    EXPECT_EQ(map().Width(), 48);
    EXPECT_EQ(map().Height(), 48);
    EXPECT_EQ(map().wrap, 0);
    EXPECT_EQ(map().tactical_map, 1);
    ASSERT_EQ(map().sub_area_copy.size(), 9u);
    const picwrite::IndexedImage heights = tw::SubmapHeights();
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const int32_t tile = tiles[y / 16][x / 16];
            const int32_t location = x + 48 * y;
            const MapCell& cell = map().Cells()[static_cast<size_t>(location)];
            if (tile == 300) {
                // A tile the set does not know: its world cell's height.
                EXPECT_EQ(cell.elevation, 1.25f);
            } else {
                EXPECT_EQ(map().TerrainTypeAt(location), tw::SubmapType(tile, x % 16, y % 16));
                EXPECT_EQ(cell.elevation,
                          0.09375f * heights.At((tile % tw::kColumns) * 16 + x % 16, (tile / tw::kColumns) * 16 + y % 16));
            }
            for (int32_t p = 0; p < 8; ++p) ASSERT_TRUE(map().IsExplored(location, p));
            const bool inside = (x - 24) * (x - 24) + (y - 24) * (y - 24) <= 400;
            uint32_t flags = 0;
            ASSERT_TRUE(map().GetLocationFlags(location, &flags));
            EXPECT_EQ((flags & kLocBlocked) != 0, !inside);
            if (inside) {
                EXPECT_EQ(cell.shade, 10 + (x / 16 - 1) + (y / 16 - 1)) << "the world cell's";
            } else {
                EXPECT_EQ(cell.shade, map().unseen_darkness);
            }
        }
    EXPECT_EQ(map().geography()->Width(), 48);
}

// A whole world enters the location view around an army and comes back from it as it was
// saved.
TEST_F(LocationViewTest, AWorldEntersTheViewAndComesBack) {
    app_.game.NewGame(2);
    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) Put(x, y, tw::PlainVariant(tw::kGrass, (x + y) % 4));
    ASSERT_EQ(map().LoadSubmapPages(types_.c_str(), heights_.c_str(), nullptr), 1);
    auto* army = new Army(1);
    army->AddUnit(testing::UnitOf(0, 7));
    const int32_t at = 5 + kWidth * 4;
    const int32_t id = map().AddSprite(army, at);
    ASSERT_GE(id, 0);
    app_.game.CombatRetreatRadius = 30;
    army->flags |= kArmyPaused | kArmyMovingStealthily;
    army->hidden_from = 0x6;

    ASSERT_EQ(app_.game.EnterLocationView(id), 1);
    EXPECT_EQ(app_.LocalSelection().view_mode, 4);
    EXPECT_EQ(app_.game.LocationViewCentre, at);
    EXPECT_EQ(app_.game.LocationViewColumn, 5);
    EXPECT_EQ(app_.game.LocationViewRow, 4);
    EXPECT_EQ(map().Width(), 48);
    EXPECT_EQ(map().TerrainTypeAt(24 + 48 * 24), tw::kGrass);
    // The army is both sides of the snapshot, and stands on the location map as the figure
    // of its one unit.
    std::string snapshot;
    ASSERT_TRUE(platform::ReadWholeFile(app_.GetTempFileName(6), &snapshot));
    ASSERT_GE(snapshot.size(), 12u);
    EXPECT_EQ(snapshot.substr(0, 8), std::string("\x01\0\0\0\0\0\0\0", 8)) << "one record, an army";
    int32_t figures = 0;
    for (int32_t f = map().sprites.NextIdOfType(-1, kSpriteArmy); f >= 0; f = map().sprites.NextIdOfType(f, kSpriteArmy)) ++figures;
    EXPECT_EQ(figures, 1) << "the army's figure on the location map";
    // It is readied as for a battle, and the sides' frames know the location map's size.
    const Army* figure = static_cast<const Army*>(map().sprites.GetSprite(map().sprites.NextIdOfType(-1, kSpriteArmy)));
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->flags & (kArmyPaused | kArmyMovingStealthily), 0u);
    EXPECT_EQ(figure->hidden_from, 0u);
    EXPECT_EQ(parts_.combat->frame.Width(), 48);
    EXPECT_EQ(parts_.combat->frame.Height(), 48);

    ASSERT_EQ(app_.game.ReturnToWorldMap(), 1);
    EXPECT_EQ(app_.LocalSelection().view_mode, 2);
    EXPECT_EQ(map().Width(), kWidth);
    EXPECT_EQ(map().Height(), kHeight);
    EXPECT_EQ(map().tactical_map, 0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            EXPECT_EQ(map().TextureAt(x, y), tw::PlainVariant(tw::kGrass, (x + y) % 4)) << x << "," << y;
    Sprite* back = map().sprites.GetSprite(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->location, at);

    // An army that is not there has no view.
    EXPECT_EQ(app_.game.EnterLocationView(999), 0);
    EXPECT_EQ(map().Width(), kWidth);
}

}  // namespace
}  // namespace qorse
