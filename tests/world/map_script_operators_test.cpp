// The operators of the game and the map that the start script and the editor use, and the map
// and sprite operators with their enumerations, on a world as the program builds it: their
// results, errors and stack effects by table; the networked edits posted and not applied; and
// enumerations whose procedure removes objects or leaves early.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "game/game_core_operators.h"
#include "game/game_map_operators.h"
#include "game/game_messages.h"
#include "support/operator_tables.h"
#include "support/program_world.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "tilewrite.h"
#include "world/map.h"
#include "world/map_operators.h"
#include "world/map_script_operators.h"
#include "world/terrain_sprite.h"
#include "world/terrain_sprite_operators.h"
#include "world/dungeon_operators.h"

namespace qorse {
namespace {

namespace tw = tilewrite;

std::vector<OperatorEntry> Operators() {
    return testing::OperatorsOf({GameCoreOperators(), MapOperators(), GameMapOperators(), MapScriptOperators(),
                                 TerrainSpriteOperators(), DungeonOperators()});
}

struct Case {
    const char* text;
    const char* result;
};

// Without a game each operator takes its operands and pushes what it would push without one.
TEST(MapScriptOperatorsWithoutGame, TakeTheirOperandsAndChangeNothing) {
    testing::TempFolder dir("map_script_ops_bare");
    testing::ScriptRunner runner(dir / "out.log");
    const std::vector<OperatorEntry> ops = Operators();
    Interpreter in(ops, {});
    runner.Attach(in);
    const Case cases[] = {
        {"0 2 locationindirection", "int:-1"},
        {"1 2 griddistance 1 2 realgriddistance 1 2 connectedbyland", "int:0 real:0 int:0"},
        {"1 1 getgridflags", "int:0"},
        {"2 getmodescale", "int:0 | getmodescale : getmodescale failed"},
        {"getcitycombatscale getcombatprocid", "real:0 int:-1"},
        {"5 3 a_u_to_au au_to_a_u", "int:5 int:3"},
        {"{ 1 } enumarmies { 1 } enumterrainsprites 3 { 1 } enumseenarmies", ""},
        {"1 2 3 nsetterrain 1 2 3 4.0 npaintelevation 1 2 3 4 paintelevation 2 initgame systemmode", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(runner.RunForTypes(c.text), c.result) << c.text;
}

class MapScriptOperatorsTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    MapScriptOperatorsTest() {
        world_ = testing::AttachProgramWorld(app_.game).world;
        app_.services.net = &network_;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
        const std::string text = tw::TileSetText("TILES.LBM");
        EXPECT_EQ(map().tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "TILES.TIL"), 1);
        EXPECT_EQ(Run("100 dict begin 4 newgame 16 12 newmap"), "");
    }
    ~MapScriptOperatorsTest() override { app_.services.net = nullptr; }

    Map& map() { return world_->map(); }
    std::string Run(std::string_view text) { return runner_.RunForTypes(text); }
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }
    Army* AddArmy(int32_t owner, int32_t location) {
        auto* army = new Army(owner);
        army->AddUnit(testing::UnitOf(0, location));
        EXPECT_GE(map().AddSprite(army, location), 0);
        return army;
    }

    testing::TempFolder dir_{"map_script_ops"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
    std::vector<OperatorEntry> ops_ = Operators();
    testing::RecordingNetwork network_;
    App app_;
    World* world_ = nullptr;
};

TEST_F(MapScriptOperatorsTest, ResultsErrorsAndStackEffects) {
    Check({
        // Unit references: the army keeps 1024 over it in the high half, any army survives.
        {"5 3 a_u_to_au", "int:67436547"},
        {"5 3 a_u_to_au au_to_a_u", "int:5 int:3"},
        {"-3 7 a_u_to_au au_to_a_u", "int:-3 int:7"},
        {"-1024 65535 a_u_to_au", "int:65535"},
        {"1 0 0 0 1 0 xprod", "real:0 real:0 real:1"},
        {"0 2 0 3 0 0 xprod", "real:0 real:0 real:-6"},
        {"1 2 3 4 5 \"z\" xprod", "int:1 int:2 int:3 int:4 int:5 | xprod : Invalid Operand Type"},
        // View-mode scales.
        {"3 2.5 setmodescale 3 getmodescale", "real:2.5"},
        {"3 2 setmodescale 3 getmodescale", "real:2"},
        {"9 1.0 setmodescale", " | setmodescale : setmodescale failed"},
        {"-1 getmodescale", "int:0 | getmodescale : getmodescale failed"},
        {"0.75 setcitycombatscale getcitycombatscale", "real:0.75"},
        // The combat procedure id keeps 16 bits, read back signed.
        {"70000 setcombatprocid getcombatprocid", "int:4464"},
        {"65535 setcombatprocid getcombatprocid", "int:-1"},
        // Distances on the wrapping map.
        {"0 15 griddistance 0 17 griddistance 0 35 griddistance", "int:1 int:1 int:3"},
        {"0 32 realgriddistance", "real:2"},
        // Neighbours; off the map or no direction: -1.
        {"0 2 locationindirection 0 0 locationindirection 17 7 locationindirection", "int:1 int:176 int:0"},
        {"-1 0 locationindirection 0 8 locationindirection 192 1 locationindirection", "int:-1 int:-1 int:-1"},
        {"9 setspritezoommode", " | setspritezoommode : bad mode"},
        {"1 2 \"x\" 4 cityview", "int:1 int:2 | cityview : Invalid Operand Type"},
        {"1 2 3 4 cityview checklinks", ""},
        {"17 setuserforplayer", " | setuserforplayer : No such player"},
        {"17 { } enumseenarmies", " | enumseenarmies : No such player"},
        {"1 17 { } enumseenplayerarmies", "int:1 | enumseenplayerarmies : No such player"},
        {"1 enumarmies 2 enumterrainsprites", " | enumarmies : Invalid Operand | enumterrainsprites : Invalid Operand"},
        {"0 /name enumseenarmies", " | enumseenarmies : Invalid Operand"},
    });
    EXPECT_EQ(map().sprites.zoom_mode, 0) << "a bad mode changes nothing";
    EXPECT_EQ(Run("3 setspritezoommode 300 setcityscroll"), "");
    EXPECT_EQ(map().sprites.zoom_mode, 3);
    EXPECT_EQ(map().city_scroll, 44);
}

TEST_F(MapScriptOperatorsTest, TheGameAndItsInterfaces) {
    EXPECT_EQ(Run("gameoverforcurrentuser"), "");
    EXPECT_EQ(app_.game.GameOver, 1);
    EXPECT_EQ(Run("gamerestartforcurrentuser"), "");
    EXPECT_EQ(app_.game.GameOver, 2);
    EXPECT_EQ(Run("editmode systemmode"), "");
    EXPECT_EQ(app_.game.EditMode, 1);
    EXPECT_EQ(app_.LocalSelection().view_mode, 1);
    EXPECT_EQ(Run("gamemode setupmode"), "");
    EXPECT_EQ(app_.LocalSelection().view_mode, 1);

    app_.CurrentSelection = 3;
    EXPECT_EQ(Run("3 setterrainbrush"), "");
    EXPECT_EQ(app_.Selections[3].brush_kind, 0);
    EXPECT_EQ(app_.Selections[3].brush_value, 3);
    EXPECT_EQ(Run("-0.5 setelevationbrush"), "");
    EXPECT_EQ(app_.Selections[3].brush_kind, 1);
    EXPECT_EQ(app_.Selections[3].brush_elevation, -0.5f);

    EXPECT_EQ(Run("2 initgame"), "");
    EXPECT_EQ(app_.CurrentSelection, 0);
    for (int i = 0; i < kSelections; ++i) EXPECT_EQ(app_.Selections[static_cast<size_t>(i)].player, i < 2 ? i : -1) << i;
}

// The networked edits post their messages and leave the map to the handlers; the plain ones
// change this computer's map at once.
TEST_F(MapScriptOperatorsTest, NetworkedEditsArePostedNotApplied) {
    const MapCell before = map().Cells()[static_cast<size_t>(3 + kWidth * 4)];
    EXPECT_EQ(Run("3 4 2 nsetterrain 19 -8 1 0.5 npaintelevation"), "");
    ASSERT_EQ(network_.posted.size(), 2u);
    SetTerrainMessage terrain;
    ASSERT_TRUE(Decode(MessageView(network_.posted[0]), &terrain));
    EXPECT_EQ(terrain, (SetTerrainMessage{3, 4, 2}));
    PaintElevationMessage paint;
    ASSERT_TRUE(Decode(MessageView(network_.posted[1]), &paint));
    EXPECT_EQ(paint, (PaintElevationMessage{3 + kWidth * 4, 1, 0.5f})) << "the location wrapped into the map";
    EXPECT_EQ(map().Cells()[static_cast<size_t>(3 + kWidth * 4)].tile, before.tile);
    EXPECT_EQ(map().Cells()[static_cast<size_t>(3 + kWidth * 4)].elevation, before.elevation);

    EXPECT_EQ(Run("3 4 2 1.0 paintelevation 3 4 getelevation 4 5 getelevation"), "real:1 real:1");
    EXPECT_EQ(map().paint_terrain, 2);
    EXPECT_EQ(network_.posted.size(), 2u);
    uint32_t flags = 0;
    ASSERT_TRUE(map().GetLocationFlags(3 + kWidth * 4, &flags));
    EXPECT_EQ(Run("3 4 getgridflags"), "int:" + std::to_string(static_cast<int32_t>(flags)));
}

// Two islands of grass in the sea: land connects within an island only, water all round.
TEST_F(MapScriptOperatorsTest, ConnectedByLandAndByWater) {
    EXPECT_EQ(Run("1 1 3 { /y exch def 1 1 3 { y 2 setterrain } for } for 10 8 2 setterrain initmovementflags"), "");
    world_->geography().Create(kWidth, kHeight);
    const std::string a = std::to_string(2 + kWidth * 2), b = std::to_string(3 + kWidth * 2),
                      c = std::to_string(10 + kWidth * 8), sea1 = "0", sea2 = std::to_string(7 + kWidth * 6);
    Check({
        {(a + " " + b + " connectedbyland").c_str(), "int:-1"},
        {(a + " " + c + " connectedbyland").c_str(), "int:0"},
        {(sea1 + " " + sea2 + " connectedbywater").c_str(), "int:-1"},
        {("-1 " + a + " connectedbyland").c_str(), "int:0"},
        {(a + " 5000 connectedbywater").c_str(), "int:0"},
    });
}

// Places in id order; a procedure that destroys the place it was given, or the next one,
// does not stop the walk; `exit` stops it after that place.
TEST_F(MapScriptOperatorsTest, EnumerationsOfPlaces) {
    ASSERT_EQ(Run("/t 0 addterrainspritetype def 1 1 t addterrainsprite 3 1 t addterrainsprite "
                  "5 1 t addterrainsprite 7 1 t addterrainsprite"),
              "");
    SpriteList& list = map().sprites;
    std::vector<std::string> ids;
    for (int32_t id = list.NextIdOfType(-1, kSpriteTree); id >= 0; id = list.NextIdOfType(id, kSpriteTree))
        ids.push_back(std::to_string(id));
    ASSERT_EQ(ids.size(), 4u);
    const std::string every = " | " + ids[0] + " | " + ids[1] + " | " + ids[2] + " | " + ids[3];
    EXPECT_EQ(Run("{ pop } enumterrainsprites { print } enumterrainsprites"), every);
    EXPECT_EQ(Run("{ dup print " + ids[1] + " eq { exit } if } enumterrainsprites"), " | " + ids[0] + " | " + ids[1]);
    // Only places with a procedure id (the fourth has none), and of those left alone by the
    // computer players only the conquered ones.
    EXPECT_EQ(Run(ids[0] + " 5 setterrainspriteprocid " + ids[1] + " 6 setterrainspriteprocid " + ids[2] +
                  " -1 setterrainspriteprocid " + ids[1] + " 1 setterrainspriteaileavealone"),
              "");
    EXPECT_EQ(Run("{ print } enumaiterrainsprites"), " | " + ids[0]);
    EXPECT_EQ(Run(ids[1] + " setdungeonconquer { print } enumaiterrainsprites"), " | " + ids[0] + " | " + ids[1]);
    EXPECT_EQ(Run("{ dup print destroyterrainsprite } enumterrainsprites { print } enumterrainsprites"), every);
    ASSERT_EQ(Run("1 1 t addterrainsprite 3 1 t addterrainsprite 5 1 t addterrainsprite"), "");
    const int32_t a = list.NextIdOfType(-1, kSpriteTree), b = list.NextIdOfType(a, kSpriteTree);
    const int32_t c = list.NextIdOfType(b, kSpriteTree);
    // The first run takes the second place away: the walk goes on to the third.
    const std::string first = std::to_string(a), second = std::to_string(b);
    EXPECT_EQ(Run("{ dup print " + first + " eq { " + second + " destroyterrainsprite } if } enumterrainsprites"),
              " | " + first + " | " + std::to_string(c));
    EXPECT_EQ(Run("{ print } enumcities { print } enumbuildings { print } enumspelleffects"), "");
}

// Armies by owner, by what a viewer sees, and those still in play.
TEST_F(MapScriptOperatorsTest, EnumerationsOfArmies) {
    Army* mine = AddArmy(1, 2);
    Army* hidden = AddArmy(2, 5);
    Army* dead = AddArmy(2, 9);
    Army* prisoner = AddArmy(2, 20);
    hidden->hidden_from = 1u << 1;
    dead->flags |= 0x100;
    prisoner->escort = mine->id;
    const std::string m = std::to_string(mine->id), h = std::to_string(hidden->id), d = std::to_string(dead->id),
                      p = std::to_string(prisoner->id);
    Check({
        {"{ print } enumarmies", (" | " + m + " | " + h + " | " + d + " | " + p).c_str()},
        {"{ print } enumallarmies", (" | " + m + " | " + h + " | " + d + " | " + p).c_str()},
        // Player 1 does not see the hidden army, and a prisoner with its escort is nobody's
        // to see; its owner sees its own hidden army.
        {"1 { print } enumseenarmies", (" | " + m + " | " + d).c_str()},
        {"2 { print } enumallseenarmies", (" | " + m + " | " + h + " | " + d).c_str()},
        {"1 2 { print } enumseenplayerarmies", (" | " + d).c_str()},
        {"2 2 { print } enumallseenplayerarmies", (" | " + h + " | " + d).c_str()},
        {"2 /x enumallplayerarmies", ("int:" + h + " lit:/x int:" + d + " lit:/x int:" + p + " lit:/x").c_str()},
        {"99 { print } enumallplayerarmies", ""},
        // In play: not dead; seen by the viewer only when one is given.
        {"2 -1 { print } enumallplayeractivearmies", (" | " + h + " | " + p).c_str()},
        {"2 1 { print } enumallplayeractivearmies", (" | " + p).c_str()},
        {"{ print exit } enumarmies", (" | " + m).c_str()},
    });
}

}  // namespace
}  // namespace qorse
