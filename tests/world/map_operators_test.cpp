// The map operators and the terrain sprite operators on a world as the program builds it,
// with the demo's tile set from its writer read by the game's tile-set reader: their stack
// effects and errors, the editing rules that choose tiles and smooth elevations, and the
// placement of scenery.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "game/game_map_operators.h"
#include "graphics/picture.h"
#include "support/operator_tables.h"
#include "support/program_world.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "tilewrite.h"
#include "world/map.h"
#include "world/map_operators.h"
#include "world/terrain_sprite.h"
#include "world/terrain_sprite_operators.h"

namespace qorse {
namespace {

namespace tw = tilewrite;

std::vector<OperatorEntry> Operators() {
    return testing::OperatorsOf({MapOperators(), GameMapOperators(), TerrainSpriteOperators()});
}

struct Case {
    const char* text;
    const char* result;
};

// Without a game every operator takes its operands and pushes what an empty map gives.
TEST(MapOperatorsWithoutGame, PushWhatAnEmptyMapGives) {
    testing::TempFolder dir("map_ops_bare");
    testing::ScriptRunner runner(dir / "out.log");
    const std::vector<OperatorEntry> ops = Operators();
    Interpreter in(ops, {});
    runner.Attach(in);
    const Case cases[] = {
        {"mapw maph", "int:0 int:0"},
        {"3 4 x_y_to_xy", "int:-1"},
        {"17 xy_to_x_y", "int:17 int:0"},
        {"1 1 getterrain", "int:-1"},
        {"1 1 getelevation", "real:0"},
        {"10 10 getlocationatscreenxy", "int:-1"},
        {"0 isvalidterraintype?", "int:0"},
        {"0 getterraintypename", "str:\"\" | getterraintypename : invalid terraintype"},
        {"8 6 newmap 1 2 3 setterrain 1 2 3 forcetexture 1 2 5 setelevation create3dmap rebuild3dmap", ""},
        {"5 addterrainspritetype", "int:-1"},
        {"200 getterrainspritelocation", "int:-1 | getterrainspritelocation : no terrain sprite"},
    };
    for (const Case& c : cases) EXPECT_EQ(runner.RunForTypes(c.text), c.result) << c.text;
}

class MapOperatorsTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    MapOperatorsTest() {
        world_ = testing::AttachProgramWorld(app_.game).world;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
        const std::string text = tw::TileSetText("TILES.LBM");
        EXPECT_EQ(map().tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                          "TILES.TIL"),
                  1);
        EXPECT_EQ(Run("16 12 newmap"), "");
    }

    Map& map() { return world_->map(); }
    std::string Run(std::string_view text) { return runner_.RunForTypes(text); }
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }
    int32_t Tile(int32_t x, int32_t y) { return map().TextureAt(x, y); }

    testing::TempFolder dir_{"map_ops"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
    std::vector<OperatorEntry> ops_ = Operators();
    App app_;
    World* world_ = nullptr;
};

TEST_F(MapOperatorsTest, SizesLocationsAndOperandErrors) {
    Check({
        {"mapw maph", "int:16 int:12"},
        {"-1 -1 x_y_to_xy", "int:191"},
        {"16 12 x_y_to_xy", "int:0"},
        {"-17 0 x_y_to_xy", "int:15"},
        {"-1 xy_to_x_y", "int:-1 int:0"},
        {"35 xy_to_x_y", "int:3 int:2"},
        {"1 \"a\" x_y_to_xy", "int:1 | x_y_to_xy : Invalid Operand Type"},
        {"1 2 \"e\" setelevation", "int:1 int:2 | setelevation : Invalid Operand Type"},
        {"x_y_to_xy", " | x_y_to_xy : Operand Stack Underflow | x_y_to_xy : Invalid Operand Type"},
        {"5 maptileset", " | maptileset : Invalid Operand Type"},
        {"-1 2 getelevation", "real:0"},
    });
}

// The writer's rules: every surrounding of a land cell, by which side neighbours lie lower,
// finds exactly its edge tile (and the plain variants when no side is lower); corner
// neighbours do not matter.
TEST_F(MapOperatorsTest, TheDemoTileSetFitsEverySurrounding) {
    TileSet& tiles = map().tile_set;
    EXPECT_EQ(tiles.TypeCount(), tw::kTypeCount);
    EXPECT_EQ(tiles.TileCount(), tw::kColumns * tw::kRows);
    EXPECT_EQ(tiles.texture_path(), "TILES.LBM");
    for (int32_t t = tw::kSand; t < tw::kTypeCount; ++t) {
        for (int32_t sides = 0; sides < 16; ++sides) {
            for (int32_t corner_type : {tw::kWater, tw::kSnow}) {
                std::array<int32_t, 8> n{};
                const int32_t side_bits[4] = {tw::kLowerNorth, tw::kLowerEast, tw::kLowerSouth, tw::kLowerWest};
                for (int32_t d = 0; d < 8; ++d) {
                    const bool lower = d % 2 == 0 && (sides & side_bits[d / 2]);
                    const int32_t type = d % 2 ? corner_type : lower ? t - 1 : t;
                    n[static_cast<size_t>(d)] = tw::PlainVariant(type, 0);
                }
                const std::vector<int32_t>* fits = tiles.CalculateMatches(t, n);
                ASSERT_NE(fits, nullptr);
                std::vector<int32_t> want = {tw::EdgeTile(t, sides)};
                for (int32_t v = 0; sides == 0 && v < tw::kPlainVariants; ++v) want.push_back(tw::PlainVariant(t, v));
                std::sort(want.begin(), want.end());
                std::vector<int32_t> got = *fits;
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, want) << "type " << t << " sides " << sides;
            }
        }
    }
}

// The texture reads back through the game's picture reader as the writer drew it: every tile
// that a rule names has its own pixels, and the colours keep their six bits.
TEST(DemoTileTexture, ReadsBackAsDrawn) {
    const picwrite::IndexedImage image = tw::Texture();
    const std::vector<uint8_t> file = picwrite::EncodeLBM(image);
    Picture picture;
    PictureError error;
    ASSERT_TRUE(ReadLBM(file, &picture, &error)) << error.reason;
    EXPECT_EQ(picture.width, tw::kTextureWidth);
    EXPECT_EQ(picture.height, tw::kTextureHeight);
    EXPECT_EQ(picture.pixels, image.pixels);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(picture.palette[i].green >> 2, image.palette[i].green >> 2) << i;
    // No two named tiles of a type are the same picture, and none is empty.
    for (int32_t t = 0; t < tw::kTypeCount; ++t) {
        std::vector<std::vector<uint8_t>> seen;
        for (int32_t slot = 0; slot < 20; ++slot) {
            const int32_t tile = t == tw::kWater ? slot : 32 * t + slot;
            if (t == tw::kWater && slot >= tw::kPlainVariants) break;
            std::vector<uint8_t> pixels;
            for (int32_t y = 0; y < tw::kTileSize; ++y)
                for (int32_t x = 0; x < tw::kTileSize; ++x)
                    pixels.push_back(image.At((tile % tw::kColumns) * tw::kTileSize + x, (tile / tw::kColumns) * tw::kTileSize + y));
            EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size())) << tile;
            EXPECT_EQ(std::find(seen.begin(), seen.end(), pixels), seen.end()) << tile;
            seen.push_back(pixels);
        }
    }
}

TEST_F(MapOperatorsTest, TerrainTypesAndTheirNames) {
    Check({
        {"2 getterraintypename", "str:\"Grass\""},
        {"6 getterraintypename", "str:\"\" | getterraintypename : invalid terraintype"},
        {"0 isvalidterraintype? 5 isvalidterraintype? 6 isvalidterraintype? -1 isvalidterraintype?",
         "int:-1 int:-1 int:0 int:0"},
        {"3 3 getterrain", "int:0"},
    });
}

// A grass cell on water fades on all four sides; a second grass cell east of it makes the
// first one refit its east side, and the water around keeps its tiles.
TEST_F(MapOperatorsTest, SetTerrainFitsTheCellAndRefitsItsNeighbours) {
    const int32_t water = Tile(4, 3);
    EXPECT_EQ(Run("3 3 2 setterrain 3 3 getterrain"), "int:2");
    EXPECT_EQ(Tile(3, 3), tw::EdgeTile(tw::kGrass, 15));
    EXPECT_EQ(Run("4 3 2 setterrain"), "");
    EXPECT_EQ(Tile(3, 3), tw::EdgeTile(tw::kGrass, 15 & ~tw::kLowerEast));
    EXPECT_EQ(Tile(4, 3), tw::EdgeTile(tw::kGrass, 15 & ~tw::kLowerWest));
    EXPECT_EQ(Tile(5, 3), water);
    // The same type again with a fitting tile changes nothing.
    EXPECT_EQ(Run("4 3 2 setterrain"), "");
    EXPECT_EQ(Tile(4, 3), tw::EdgeTile(tw::kGrass, 15 & ~tw::kLowerWest));
    // A cell across the seam is a neighbour as any other.
    EXPECT_EQ(Run("0 0 1 setterrain -1 0 1 setterrain"), "");
    EXPECT_EQ(Tile(0, 0), tw::EdgeTile(tw::kSand, 15 & ~tw::kLowerWest));
    EXPECT_EQ(Tile(15, 0), tw::EdgeTile(tw::kSand, 15 & ~tw::kLowerEast));
    // Forcing puts any tile without fitting.
    EXPECT_EQ(Run("5 5 37 forcetexture 5 5 getterrain"), "int:1");
    EXPECT_EQ(Tile(5, 5), 37);
}

// One corner raised on a flat map: the rings around it fall by one max slope for every half
// location, down to the old ground; the raised cells turn to land.
TEST_F(MapOperatorsTest, SetElevationSmoothsRingsAroundTheCorner) {
    EXPECT_EQ(Run("8 6 4 setelevation"), "");
    struct Point {
        int32_t x, y;
        float elevation;
    };
    const Point points[] = {{8, 6, 4.0f}, {9, 6, 3.5f}, {10, 6, 2.5f}, {11, 6, 1.5f},
                            {12, 6, 0.5f}, {13, 6, 0.0f}, {8, 3, 1.5f}, {4, 6, 0.5f}};
    for (const Point& p : points) EXPECT_FLOAT_EQ(map().ElevationAt(p.x, p.y), p.elevation) << p.x << "," << p.y;
    EXPECT_EQ(Run("8 6 getelevation"), "real:4");
    const int32_t raised = map().TerrainTypeAt(map().LocationIndex(8, 6));
    EXPECT_GE(raised, tw::kForest);  // the types allowed between 3.0 and 4.0
    // A gentler slope reaches further.
    EXPECT_EQ(Run("16 12 newmap 0.5 maxslope 8 6 4 setelevation"), "");
    EXPECT_FLOAT_EQ(map().ElevationAt(12, 6), 2.25f);
    // Lowering a corner below its neighbours pulls them down to one step above it.
    EXPECT_EQ(Run("1 maxslope 8 6 -2 setelevation"), "");
    EXPECT_FLOAT_EQ(map().ElevationAt(8, 6), -2.0f);
    EXPECT_FLOAT_EQ(map().ElevationAt(9, 6), -1.5f);
}

// The elevation brush on a cell of the flat sea: raised, its corners and the ground around
// them rise and take the paint's type; sunk to sea level it turns to water; raised again with
// a type that is no terrain, it takes the land type most common around it.
TEST_F(MapOperatorsTest, PaintElevationRaisesSinksAndRefitsTheCell) {
    const int32_t cell = map().LocationIndex(5, 5);
    EXPECT_EQ(map().PaintElevation(cell, tw::kForest, 1.0f), 1);
    for (auto [x, y] : {std::pair{5, 5}, {6, 5}, {5, 6}, {6, 6}}) EXPECT_FLOAT_EQ(map().ElevationAt(x, y), 1.0f) << x << "," << y;
    EXPECT_FLOAT_EQ(map().ElevationAt(7, 5), 0.5f) << "smoothed around";
    EXPECT_EQ(map().paint_terrain, tw::kForest);
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(map().TerrainTypeAt(map().LocationIndex(5 + dx, 5 + dy)), tw::kForest) << dx << "," << dy;

    EXPECT_EQ(map().PaintElevation(cell, tw::kForest, -1.0f), 1);
    for (auto [x, y] : {std::pair{5, 5}, {6, 5}, {5, 6}, {6, 6}}) EXPECT_EQ(map().ElevationAt(x, y), 0.0f);
    EXPECT_EQ(map().TerrainTypeAt(cell), tw::kWater) << "sunk to sea level";
    EXPECT_EQ(map().TerrainTypeAt(map().LocationIndex(4, 4)), tw::kForest) << "the neighbours keep their ground";

    EXPECT_EQ(map().PaintElevation(cell, 99, 0.5f), 1);
    EXPECT_EQ(map().TerrainTypeAt(cell), tw::kForest) << "the type of most of its neighbours";
    // A location before the grid changes nothing.
    EXPECT_EQ(map().PaintElevation(-1, tw::kGrass, 2.0f), 0);
    EXPECT_EQ(map().PaintTerrain(-1, tw::kGrass), 0);
    EXPECT_EQ(map().PaintTerrain(cell, -1), 0);
    EXPECT_EQ(map().PaintTerrain(cell, tw::kSnow), 1);
    EXPECT_EQ(map().TerrainTypeAt(cell), tw::kSnow);
}

TEST_F(MapOperatorsTest, TileSetNamesAreKeptAndLoadedForTheirScreen) {
    dir_.Write("OTHER.TIL", tw::TileSetText("OTHER.LBM"));
    const std::string other = dir_.File("OTHER.TIL");
    app_.UseArchives = false;  // a loose file, as the program reads it without archives
    app_.LocalSelection().view_mode = kCombatScreen;
    map().tile_set.Free();
    EXPECT_EQ(Run("\"" + other + "\" maptileset"), "");
    EXPECT_STREQ(app_.game.MapTileSet.data(), other.c_str());
    EXPECT_EQ(map().tile_set.TypeCount(), 0);
    EXPECT_EQ(Run("\"" + other + "\" combattileset"), "");
    EXPECT_EQ(map().tile_set.TypeCount(), tw::kTypeCount);
    app_.LocalSelection().view_mode = kScrollingMapScreen;
    map().tile_set.Free();
    EXPECT_EQ(Run("\"" + other + "\" combattileset"), "");
    EXPECT_EQ(map().tile_set.TypeCount(), 0);
    EXPECT_EQ(Run("\"" + other + "\" maptileset"), "");
    EXPECT_EQ(map().tile_set.TypeCount(), tw::kTypeCount);
    // A name of 260 characters is not kept.
    EXPECT_EQ(Run("\"" + std::string(260, 'a') + "\" maptileset"), "");
    EXPECT_STREQ(app_.game.MapTileSet.data(), other.c_str());
}

TEST_F(MapOperatorsTest, TerrainSpritesArePlacedOnceAndMoved) {
    Check({
        {"1 addterrainspritetype 2 addterrainspritetype", "int:0 int:1"},
        {"addterrainspritetype", "int:-1 | addterrainspritetype : Operand Stack Underflow"},
        {"0 2 getterrainspritetypedata 0 4 getterrainspritetypedata 0 7 getterrainspritetypedata",
         "int:1 int:1048576 int:-1"},
        {"1 4 262144 setterrainspritetypedata 1 4 getterrainspritetypedata", "int:262144"},
        {"5 0 1 setterrainspritetypedata", " | setterrainspritetypedata : no such terrainspritetype"},
        {"0 9 getterrainspritetypedata", " | getterrainspritetypedata : invalid data_id"},
    });
    map().InitMovementFlags(true);
    Check({{"3 4 0 addterrainsprite 3 4 1 addterrainsprite", ""}});
    Sprite* tree = map().SpriteAt(map().LocationIndex(3, 4), kSpriteTree);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(map().sprites.Count(), 1);  // the second one found the place taken
    EXPECT_EQ(static_cast<Tree*>(tree)->tree_type, 0);
    // The footprint of the default type keeps only air on its location; its neighbours keep
    // water.
    EXPECT_EQ(map().MovementClasses(map().LocationIndex(3, 4)), kMoveAir);
    EXPECT_EQ(map().MovementClasses(map().LocationIndex(4, 4)), kMoveWater | kMoveAir);
    const std::string id = std::to_string(tree->id);
    Check({
        {(id + " getterrainspritelocation").c_str(), ("int:" + std::to_string(3 + 4 * kWidth)).c_str()},
        {(id + " 70 setterrainspritelocation " + id + " getterrainspritelocation").c_str(), "int:70"},
        {"199 5 setterrainspritelocation", " | setterrainspritelocation : no terrain sprite"},
        {(id + " \"x\" setterrainspritelocation").c_str(), ("int:" + id + " | setterrainspritelocation : Invalid Operand Type").c_str()},
    });
    EXPECT_EQ(map().SpriteAt(70, kSpriteTree), tree);
    EXPECT_EQ(map().SpriteAt(map().LocationIndex(3, 4), kSpriteTree), nullptr);
}

// The table holds 50 types; the 51st is refused.
TEST_F(MapOperatorsTest, AFullTypeTableRefusesMore) {
    EXPECT_EQ(Run("49 { 0 addterrainspritetype pop } repeat 0 addterrainspritetype"), "int:49");
    EXPECT_EQ(Run("0 addterrainspritetype"), "int:-1 | addterrainspritetype : addtreetype failed");
}

}  // namespace
}  // namespace qorse
