// The tile set: its text file, the rules and the queries that pick tiles, and what a damaged
// file does (nothing, but say why).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rand15.h"
#include "support/log_reader.h"
#include "support/temp_folder.h"
#include "world/map.h"
#include "world/tile_set.h"

namespace qorse {
namespace {

using testing::DebugCapture;

// Feeds tile-set text from memory through LoadText and compares the resulting rules, masks,
// queries and debug output with worked values. One shared text, kTiles, serves three of the tests:
// it is read for the edge cases, loaded as the good set that a refused file must leave intact, and
// written to disk for the map. Load returns 1 for an accepted text and 0 for a refused one, and
// its name argument supplies the folder of the texture path. Log checks need a DebugCapture opened
// before the call that writes the message.
int Load(TileSet& set, std::string_view text, std::string_view name = "DATA\\TILES.TIL") {
    return set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, name);
}

bool Contains(const std::string& log, std::string_view line) {
    return log.find(line) != std::string::npos;
}

// Three types, a 16 x 16 grid of 32 x 24 tiles, and rules that the cases below read.
constexpr std::string_view kTiles =
    "; the test set\r\n"
    "LBM=terrain.lbm\r\n"
    "TILES=16,16\r\n"
    "TILESIZE=32,24\r\n"
    "TERRAINTYPE=0,10,\"Grass Land\",0,100,1000,3,4,5,6,7\r\n"
    "TERRAINTYPE=1,11,\"Water\",1,0,0,0,0,0,0,0\r\n"
    "TERRAINTYPE=2,12,\"Rock\",2,0,0,0,0,0,0,0\r\n"
    "TILE=0,0,*,*,*,*,*,*,*,*\r\n"
    "TILE=1,0,*,*,*,*,*,*,*,*\r\n"
    "TILE=2,1,~0,~0,~0,~0,~0,~0,~0,~0\r\n"
    "TILE=3,1,0|2,*,*,*,*,*,*,*\r\n"
    "TILE=4,1,1,1,1,1,1,1,1,1\r\n"
    "TILE=6,0,0,0,0,0,0,0,0,0\r\n"
    "TILE=6,2,2,2,2,2,2,2,2,2\r\n"
    "tile = 5, 0, *, *, *, *, *, *, *, *\r\n"
    "TILE=9,1,*,*,*,*,*,*,*,*\r\n"
    "TILE=9,1,0|1,*,*,*,*,*,*,*\r\n";

// Loads kTiles once and then runs a table of named checks against that one set, so the checks may
// query it but must not load another text.
TEST(TileSetTest, TheEdgeCasesOfTheFormat) {
    DebugCapture debug;
    TileSet set;
    ASSERT_EQ(Load(set, kTiles), 1);
    // This copy holds the messages of the load. Checks on messages that a query writes later must
    // read debug.Text() again.
    const std::string log = debug.Text();
    auto rect = [&set](int32_t tile) {
        TileAtlasRect r;
        EXPECT_TRUE(set.TileRect(tile, &r));
        return r;
    };
    // Counts the rules whose tile list is exactly this one, in the same order. A rule for tiles 0
    // and 1 therefore does not count for {0}, which shows that the two lines were merged.
    auto rule_with = [&set](std::vector<int32_t> tiles) {
        return std::count_if(set.Rules().begin(), set.Rules().end(),
                             [&](const TileRule& r) { return r.tiles == tiles; });
    };
    // Neighbours are given as tile numbers, not types: tile 0 is of type 0 and tile 2 of type 1.
    // Index 0 is the north side.
    const std::array<int32_t, 8> grass{0, 0, 0, 0, 0, 0, 0, 0};
    const std::array<int32_t, 8> water{2, 2, 2, 2, 2, 2, 2, 2};
    struct Case {
        const char* what;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"a lower-case TILE line with blanks is reported without its blanks",
         [&] { return Contains(log, "Error: tile=5,0,*,*,*,*,*,*,*,*\r\n") && set.GetType(5) == -1; }},
        {"the texture lies in the tile-set file's folder",
         [&] { return set.texture_path() == "DATA\\terrain.lbm"; }},
        {"tile 17 of a 16-column grid of 32 x 24", [&] { return rect(17) == TileAtlasRect{32, 24, 32, 24}; }},
        {"tile 255, the last", [&] { return rect(255) == TileAtlasRect{480, 360, 32, 24}; }},
        {"two TILE lines of one type and masks make one rule of two tiles",
         [&] { return rule_with({0, 1}) == 1 && rule_with({0}) == 0; }},
        {"a tile of two types' lines has the later type", [&] { return set.GetType(6) == 2; }},
        {"a blank inside a name is dropped", [&] { return std::string(set.GetTypeName(0)) == "GrassLand"; }},
        {"the values of a type", [&] {
             // Values are counted from the number after the name, so index 2 of type 0 is 1000 and
             // index 7 the last. Index 8 and the undeclared type 3 both give -1.
             return set.GetTypeValue(0, 2) == 1000 && set.GetTypeValue(0, 7) == 7 &&
                    set.GetTypeValue(0, 8) == -1 && set.GetTypeValue(3, 0) == -1;
         }},
        {"the highest type gives the count", [&] { return set.TypeCount() == 3 && set.TileCount() == 256; }},
        {"water among water: the tilde rule, and the bar rule that also takes rock",
         [&] {
             // Tile 2 fits because type 1 is not 0, tile 4 because it asks for type 1 all round,
             // and tile 9 by both its rules. Tile 3 drops out, since it wants type 0 or 2 to the
             // north.
             const std::vector<int32_t>* m = set.CalculateMatches(1, water);
             return m && *m == std::vector<int32_t>{2, 4, 9};
         }},
        {"a tile of two matching rules is listed once",
         [&] {
             std::array<int32_t, 8> n = water;
             // Tile 3 now fits through its 0|2 mask, while tile 4 fails along with tile 2.
             n[0] = 0;  // grass to the north: the tilde rule no longer fits, both of 9's do
             const std::vector<int32_t>* m = set.CalculateMatches(1, n);
             return m && *m == std::vector<int32_t>{3, 9};
         }},
        {"grass among grass", [&] {
             // Tile 6 is listed although its own type is 2 by now: its earlier line for type 0
             // left a rule that still matches. Tile 5 is absent because its line was rejected.
             const std::vector<int32_t>* m = set.CalculateMatches(0, grass);
             return m && *m == std::vector<int32_t>{0, 1, 6};
         }},
        {"a neighbour that no TILE line names",
         [&] {
             std::array<int32_t, 8> n = grass;
             // Tile 200 is inside the grid of 256 but has no type, so the query gives null and not
             // an empty list.
             n[3] = 200;
             return set.CalculateMatches(0, n) == nullptr &&
                    Contains(debug.Text(), "TileSet::CalculateMatches - texture has invalid type\r\n");
         }},
        {"a neighbour outside the grid", [&] {
             std::array<int32_t, 8> n = grass;
             // 256 is the first number past the grid, whose last tile is 255.
             n[3] = 256;
             return set.CalculateMatches(0, n) == nullptr &&
                    Contains(debug.Text(), "TileSet::CalculateMatches - invalid texture\r\n");
         }},
        {"a type surrounded by itself", [&] {
             const std::vector<int32_t>* m = set.SelfMatch(1);
             return *m == std::vector<int32_t>{2, 4, 9};
         }},
        {"an empty list picks tile 0", [&] {
             std::vector<int32_t> none;
             return set.PickTile(&none) == 0 && set.PickTile(nullptr) == 0;
         }},
        {"a pick comes from the list", [&] {
             const std::vector<int32_t> list{7, 8, 9};
             // The fixed seed makes the pick repeatable. The check accepts any member of the list,
             // so it does not depend on which one the generator gives.
             platform::SRand15(5);
             const int32_t t = set.PickTile(&list);
             return t >= 7 && t <= 9;
         }},
        {"a side shows the type its masks vote for",
         [&] {
             // Water tile 3 allows only grass or rock to the north: its north side shows
             // grass (a tie with rock, the lower type wins), its south side its own water.
             return set.GetTileSideType(3, 0) == 0 && set.GetTileSideType(3, 4) == 1 &&
                    set.GetTileSideType(4, 8) == -1 && set.GetTileSideType(256, 0) == -1;
         }},
    };
    // A failed check does not stop the loop, and its description identifies it in the output.
    for (const Case& c : cases) EXPECT_TRUE(c.holds()) << c.what;
}

// A mask has one bit per type, taken modulo 32: 33 lands on bit 1, and -1 on bit 31. A part
// without a number counts as type 0, so "3||4" sets bits 3, 0 and 4, which is 0x19. A leading star
// sets all bits whatever follows it.
TEST(TileSetTest, MaskFields) {
    const struct {
        const char* field;
        uint32_t mask;
    } cases[] = {
        {"*", 0xFFFFFFFFu},  {"*3", 0xFFFFFFFFu}, {"~0", ~1u},       {"0|2", 0x5u},
        {"1", 0x2u},         {"33", 0x2u},        {"", 0x1u},        {"x", 0x1u},
        {"3||4", 0x19u},     {"~1|33", ~2u},      {"-1", 0x80000000u}, {"99999999999", 1u << (99999999999 % 32)},
    };
    for (const auto& c : cases) EXPECT_EQ(TileSet::ParseMask(c.field), c.mask) << c.field;
}

TEST(TileSetTest, OnlyTheFirst99BytesOfALineCount) {
    TileSet set;
    // The bytes from the 100th on would add type 5 to the last mask.
    std::string line = "TILE=0,0,*,*,*,*,*,*,*,11";
    while (line.size() < 99) line += "|1";
    // The start is 25 bytes long and each "|1" adds two, so 37 rounds reach 99 exactly. An edit to
    // the start that makes its length even would overshoot, and this check would catch it.
    ASSERT_EQ(line.size(), 99u);
    ASSERT_EQ(Load(set, "TILES=1,1\n" + line + "|5\n"), 1);
    ASSERT_EQ(set.RuleCount(), 1);
    // Type 11 gives 0x800 and the repeated type 1 gives 0x2 once. Had the "|5" been read, 0x20
    // would be set as well.
    EXPECT_EQ(set.Rules()[0].masks[7], 0x800u | 0x2u);
}

TEST(TileSetTest, ADamagedFileIsRefusedWithAClearLineAndTheSetStays) {
    const struct {
        const char* what;
        // A std::string, because one case begins with a zero byte and needs its explicit length of
        // 10 to keep what follows. In the wrapping case, 65536 x 65536 is 2 to the 32nd, which
        // would be 0 in 32 bits and slip past a limit tested on the product.
        std::string text;
        const char* line;
    } cases[] = {
        {"a grid far too large", "TILES=100000,100000\nTILE=0,0,*,*,*,*,*,*,*,*\n",
         "TileSet::Load - 100000 x 100000 tiles is more than 32768\r\n"},
        {"a grid whose product wraps", "TILES=65536,65536\nTILE=0,0,*,*,*,*,*,*,*,*\n",
         "TileSet::Load - 65536 x 65536 tiles is more than 32768\r\n"},
        {"a terrain type far too high", "TILES=1,1\nTILE=0,5000,*,*,*,*,*,*,*,*\n",
         "TileSet::Load - terrain type 5000 is beyond 1023\r\n"},
        {"no TILE line", "TILES=4,4\nTILESIZE=8,8\n", "TileSet::Load - Init failed\r\n"},
        {"a negative grid", "TILES=-4,-4\nTILE=0,0,*,*,*,*,*,*,*,*\n", "TileSet::Load - Init failed\r\n"},
        {"nothing at all", "", "TileSet::Load - Init failed\r\n"},
        {"bytes that are no text", std::string("\0\xff\x01TILES=\x80", 10), "TileSet::Load - Init failed\r\n"},
    };
    DebugCapture quiet;  // the good set's own complaints
    for (const auto& c : cases) {
        TileSet set;
        ASSERT_EQ(Load(set, kTiles), 1);
        // Opened after the good load, so that the log examined below belongs to the refused text.
        DebugCapture debug;
        // The other folder matters: if a refused load touched the texture path, it would no longer
        // begin with DATA.
        EXPECT_EQ(Load(set, c.text, "OTHER/TILES.TIL"), 0) << c.what;
        const std::string log = debug.Text();
        EXPECT_TRUE(Contains(log, c.line)) << c.what << ": " << log;
        // The specific reason does not replace the general message; a refused load writes both.
        EXPECT_TRUE(Contains(log, "TileSet::Load - Init failed\r\n")) << c.what;
        EXPECT_EQ(set.TileCount(), 256) << c.what;
        EXPECT_EQ(set.texture_path(), "DATA\\terrain.lbm") << c.what;
        EXPECT_EQ(set.GetType(6), 2) << c.what;
    }
}

TEST(TileSetTest, MalformedLinesAreReportedAndSkipped) {
    DebugCapture debug;
    TileSet set;
    // Bad lines do not fail the load as long as a usable grid and rule remain. Here "TILES=2,2"
    // supplies the grid after the broken line, and "TILE=1,0" is the one TILE line with eight
    // masks, a tile below 4 and a type that is not negative.
    ASSERT_EQ(Load(set,
                   "TILES=4,x\nTILES=2,2\nTILESIZE=7\n"
                   "TERRAINTYPE=-1,0,\"Under\",0,0,0,0,0,0,0,0\n"
                   "TERRAINTYPE=1,0,\"\",0,0,0,0,0,0,0,0\n"
                   "TERRAINTYPE=0,0,\"" + std::string(60, 'N') + "\",0,0,0,0,0,0,0,0\n"
                   "TILE=0,0,*,*,*,*,*,*,*\n"
                   "TILE=1,0,*,*,*,*,*,*,*,*\n"
                   "TILE=7,0,*,*,*,*,*,*,*,*\n"
                   "TILE=2,-3,*,*,*,*,*,*,*,*\n"),
              1);
    const std::string log = debug.Text();
    for (const char* line : {"Error: TILES=4,x\r\n", "Error: TILESIZE=7\r\n",
                             "Error: TERRAINTYPE=-1,0,\"Under\",0,0,0,0,0,0,0,0\r\n",
                             "Error: TERRAINTYPE=1,0,\"\",0,0,0,0,0,0,0,0\r\n",
                             "Error: TILE=0,0,*,*,*,*,*,*,*\r\n", "TileSet::SetType failed\r\n",
                             "Error: TILE=7,0,*,*,*,*,*,*,*,*\r\n", "TileSet::AddRule - invalid tile\r\n",
                             "TileSet::AddRule - invalid self\r\n"})
        EXPECT_TRUE(Contains(log, line)) << line;
    EXPECT_EQ(set.TileCount(), 4);
    EXPECT_EQ(set.tile_width(), 7);  // the value read before the mismatch stays
    // The name of 60 letters is cut to 51, and its line is still accepted.
    EXPECT_EQ(std::string(set.GetTypeName(0)), std::string(51, 'N'));
    EXPECT_EQ(set.TypeCount(), 1);
    // The line for type 1 was refused for its empty name, so the count stays at 1 and the type has
    // no name.
    EXPECT_EQ(set.GetTypeName(1), nullptr);
    EXPECT_EQ(set.GetType(1), 0);
    // Every rule names tiles of the grid only.
    for (const TileRule& r : set.Rules())
        for (int32_t t : r.tiles) EXPECT_TRUE(t >= 0 && t < set.TileCount());
}

TEST(TileSetTest, TheMapLoadsItsTileSetAndItsTypesGiveTheMovementClasses) {
    testing::TempFolder folder("tiles");
    const std::string name = (folder / "TILES.TIL").string();
    {
        // Binary mode keeps the \r\n line ends as they are in kTiles on platforms that translate
        // text files.
        std::FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(kTiles.data(), 1, kTiles.size(), f);
        // Closing flushes the buffered bytes, which must be on disk before the map opens the file
        // by name.
        std::fclose(f);
    }
    Map map;
    ASSERT_EQ(map.Create(4, 4, true), 1);
    // A missing file gives 0, and the map can still load a good one afterwards.
    EXPECT_EQ(map.LoadTileSet((folder / "MISSING.TIL").string().c_str()), 0);
    ASSERT_EQ(map.LoadTileSet(name.c_str()), 1);
    EXPECT_EQ(map.tile_set.TileCount(), 256);
    map.Cells()[5].tile = 2;  // water
    // The tile is changed first, so that the flags are set up from a map that already has water in
    // cell 5.
    map.InitMovementFlags(true);
    EXPECT_EQ(map.TerrainTypeAt(5), 1);
    // The mask limits this check to the water and air bits, both of which must be set. Cell 0
    // below is compared whole, so a further bit there would fail.
    EXPECT_EQ(map.MovementClasses(5) & (kMoveWater | kMoveAir), kMoveWater | kMoveAir);
    EXPECT_EQ(map.MovementClasses(0), kMoveLand | kMoveAir);
}

}  // namespace
}  // namespace qorse
