// The terrain sprite operators on a world as the program builds it: their stack effects and
// errors by table, the hook slots, and the procedures a place runs through them (its yield,
// its battle's files and values, its barter value), with the temples of cities.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "cities/city.h"
#include "game/player.h"
#include "messages/message_types.h"
#include "support/program_world.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/map.h"
#include "world/terrain_sprite.h"
#include "world/terrain_sprite_operators.h"

namespace qorse {
namespace {

struct Case {
    std::string text;
    std::string result;
};

// Without a game the operators take their operands, change nothing and push what a game
// without terrain sprites gives.
TEST(TerrainSpriteOperatorsWithoutGame, PushWhatNoPlaceGives) {
    testing::TempFolder dir("tree_ops_bare");
    testing::ScriptRunner runner(dir / "out.log");
    Interpreter in(TerrainSpriteOperators(), {});
    runner.Attach(in);
    const Case cases[] = {
        {"5 maxterrainspritetypes 1 2 0 naddterrainsprite 200 destroyterrainsprite", ""},
        {"200 getterrainspritetype", "int:-1 | getterrainspritetype : no terrain sprite"},
        {"200 getterrainspriteflagoverride", " | getterrainspriteflagoverride : no such terrainsprite"},
        {"200 3 getterrainspriteuserbitflag 200 isgreattemple? 1 findgreattemple 4 isgreattempleactive?",
         "int:0 int:0 int:-1 int:0"},
        {"200 have_retreated 200 set_retreat_flag 200 templegetcity 200 1 templecanbuildthistype", "int:-1 int:0"},
        {"{ } setterrainspritedeltaproc getterrainspritedeltaproc", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(runner.RunForTypes(c.text), c.result) << c.text;
}

class TerrainSpriteOperatorsTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    TerrainSpriteOperatorsTest() {
        world_ = testing::AttachProgramWorld(app_.game).world;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(TerrainSpriteOperators(), std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
        app_.services.net = &net_;
        EXPECT_EQ(map().Create(kWidth, kHeight, true), 1);
        world_->terrain_sprite_types.Add(TerrainSpriteType{});
        EXPECT_EQ(AddTree(map(), 3, 4, 0), 1);
        tree_ = static_cast<Tree*>(map().SpriteAt(map().LocationIndex(3, 4), kSpriteTree));
        id_ = std::to_string(tree_->id);
    }
    ~TerrainSpriteOperatorsTest() override { app_.services.net = nullptr; }

    Map& map() { return world_->map(); }
    Interpreter& in() { return *app_.interpreter; }
    // Runs the text with every "T" word replaced by the place's id: the stack it leaves
    // (bottom first), then " | " and each line it wrote.
    std::string Run(const std::string& text) {
        std::string script;
        size_t start = 0;
        for (size_t end; start <= text.size(); start = end + 1) {
            end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(start, end - start);
            script += (script.empty() ? "" : " ") + (word == "T" ? id_ : word);
        }
        return runner_.RunForTypes(script);
    }
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }
    std::string T() const { return id_; }

    testing::TempFolder dir_{"tree_ops"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
    testing::RecordingNetwork net_;
    App app_;
    World* world_ = nullptr;
    Tree* tree_ = nullptr;
    std::string id_;
};

TEST_F(TerrainSpriteOperatorsTest, TypesAndPlacement) {
    Check({
        {"0 maxterrainspritetypes", " | maxterrainspritetypes : maxtreetypes failed"},
        {"\"a\" maxterrainspritetypes", " | maxterrainspritetypes : Invalid Operand Type"},
        {"T getterrainspritetype", "int:0"},
    });
    EXPECT_EQ(world_->terrain_sprite_types.Count(), 1) << "a refused size keeps the table";
    in().ClearStack();
    in().Push(kNullObject);
    runner_.Execute("addterrainspritetype");
    EXPECT_EQ(testing::TypedStack(in()), "int:-1") << "a null adds nothing";
    EXPECT_EQ(world_->terrain_sprite_types.Count(), 1);
    Check({
        {"2 maxterrainspritetypes 0 addterrainspritetype 0 addterrainspritetype 0 addterrainspritetype",
         "int:0 int:1 int:-1 | addterrainspritetype : addtreetype failed"},
        {"5 6 1 naddterrainsprite", ""},
        {"T destroyterrainsprite 199 destroyterrainsprite T getterrainspritetype",
         "int:-1 | getterrainspritetype : no terrain sprite"},
    });
    ASSERT_EQ(net_.posted.size(), 1u);
    EXPECT_EQ(net_.posted[0].type(), ADD_TREE);
    EXPECT_EQ(net_.posted[0].PayloadI32(0), 5);
    EXPECT_EQ(net_.posted[0].PayloadI32(4), 6);
    EXPECT_EQ(net_.posted[0].PayloadI32(8), 1);
    EXPECT_EQ(map().SpriteAt(map().LocationIndex(5, 6), kSpriteTree), nullptr) << "placed when the message runs";
    EXPECT_EQ(map().SpriteAt(map().LocationIndex(3, 4), kSpriteTree), nullptr);
    app_.game.FreeRemovedSprites();
}

TEST_F(TerrainSpriteOperatorsTest, Fields) {
    Check({
        {"T 4 setterrainspritetype T getterrainspritetype T 0 setterrainspritetype", "int:4"},
        {"199 getterrainspritetype", "int:-1 | getterrainspritetype : no terrain sprite"},
        {"199 2 setterrainspritetype", "int:-1 | setterrainspritetype : no terrain sprite"},
        {"T getterrainspriteowner", "int:-1"},
        {"T 15 setterrainspriteowner T isconquered? T getterrainspriteowner", "int:0 int:15"},
        {"T 3 setterrainspriteowner T isconquered? T getterrainspriteowner", "int:-1 int:3"},
        {"199 4 setterrainspriteowner 199 getterrainspriteowner",
         "int:-1 | setterrainspriteowner : no terrain sprite | getterrainspriteowner : no terrain sprite"},
        {"199 isconquered?", "int:0 | isconquered? : no terrain sprite"},
        {"199 reoccupy", "int:0 | reoccupy : no terrain sprite"},
        {"T reoccupy T isconquered? T getterrainspriteowner", "int:0 int:3"},
        {"T getterrainspriteflagoverride", "int:-1 int:1"},
        {"T 2 0 setterrainspriteflagoverride T getterrainspriteflagoverride", "int:2 int:0"},
        {"T 255 7 setterrainspriteflagoverride T getterrainspriteflagoverride", "int:-1 int:7"},
        {"199 getterrainspriteflagoverride", " | getterrainspriteflagoverride : no such terrainsprite"},
        {"199 1 2 setterrainspriteflagoverride", " | setterrainspriteflagoverride : no such terrainsprite"},
        {"T getterrainspritedoorwaystatus T 64 setterrainspritedoorwaystatus T getterrainspritedoorwaystatus",
         "int:0 int:64"},
        {"T 255 setterrainspritedoorwaystatus T getterrainspritedoorwaystatus", "int:96"},
        {"199 getterrainspritedoorwaystatus", " | getterrainspritedoorwaystatus : no such terrainsprite"},
        {"T 99 setterrainspritelocation T getterrainspritelocation", "int:99"},
        {"T 9999 setterrainspritelocation T getterrainspritelocation", "int:99"},
    });
}

// The occupant's owner answers for the place in the game, the stored owner to the scripts.
TEST_F(TerrainSpriteOperatorsTest, TheStoredOwnerIsNotTheOccupants) {
    tree_->occupant = std::make_unique<Army>(6);
    Check({{"T 3 setterrainspriteowner T getterrainspriteowner", "int:3"}});
    EXPECT_EQ(tree_->GetOwner(), 6);
}

TEST_F(TerrainSpriteOperatorsTest, FlagsAndUserBits) {
    Check({
        {"T 1 setterrainspriteaileavealone T getterrainspriteaileavealone", "int:-1"},
        {"T 3 setterrainspriteowner T getterrainspriteaileavealone", "int:0"},
        {"T reoccupy T 0 setterrainspriteaileavealone T getterrainspriteaileavealone", "int:0"},
        {"T 1 setterrainspriteenterspriteflag T getterrainspriteenterspriteflag", "int:-1"},
        {"T 1 setsummoneduniquecreature T isuniquecreaturesummoned? T 0 setsummoneduniquecreature "
         "T isuniquecreaturesummoned?",
         "int:-1 int:0"},
        {"199 isuniquecreaturesummoned?", " | isuniquecreaturesummoned? : no such terrainsprite"},
        {"T 15 1 setterrainspriteuserbitflag T 15 getterrainspriteuserbitflag T 14 getterrainspriteuserbitflag",
         "int:-1 int:0"},
        {"T 16 1 setterrainspriteuserbitflag T -1 1 setterrainspriteuserbitflag T 16 getterrainspriteuserbitflag "
         "T -1 getterrainspriteuserbitflag 199 15 getterrainspriteuserbitflag 199 0 1 setterrainspriteuserbitflag",
         "int:0 int:0 int:0"},
    });
    // Only the bits the operators name were set: no shift of a player outside 0..15 reached
    // another bit.
    EXPECT_EQ(tree_->flags & ~kSpriteFlagNew, kTreeScenarioEnterProc | (kTreeUserBit0 << 15));
}

// The retreat byte holds players 0 to 7; the local player decides which bit is asked for.
TEST_F(TerrainSpriteOperatorsTest, RetreatBitsOfTheLocalPlayer) {
    struct Step {
        int32_t local_player;
        std::string text, result;
    } steps[] = {
        {3, "T have_retreated", "int:0"},
        {3, "T set_retreat_flag T have_retreated", "int:8"},
        {9, "T set_retreat_flag T have_retreated", "int:0"},
        {-1, "T set_retreat_flag T have_retreated", "int:0"},
        {0, "T set_retreat_flag T have_retreated 199 have_retreated 199 set_retreat_flag", "int:1"},
    };
    for (const Step& s : steps) {
        app_.LocalSelection().player = s.local_player;
        EXPECT_EQ(Run(s.text), s.result) << s.local_player << " " << s.text;
    }
    EXPECT_EQ(tree_->retreated_players, 0x09);
}

// Every hook keeps whatever its setter was given; an empty stack leaves the slot empty.
TEST_F(TerrainSpriteOperatorsTest, HookSlots) {
    const char* hooks[] = {"deltaproc", "tilesetproc", "mapfileproc", "setupprocproc", "changeownershipproc",
                           "scenarioenterproc", "bartervalueproc"};
    for (const char* hook : hooks) {
        const std::string set = std::string("setterrainsprite") + hook, get = std::string("getterrainsprite") + hook;
        EXPECT_EQ(Run("{ 1 } " + set + " " + get), "proc[1]") << hook;
        EXPECT_EQ(Run("7 " + set + " " + get), "int:7") << hook;
        EXPECT_EQ(Run(set + " " + get), "null | " + set + " : Operand Stack Underflow") << hook;
    }
    EXPECT_EQ(Run("{ 1 2 } setdungeonarmyinstantiateproc getdungeonarmyinstantiateproc"), "proc[2]");
    // The slots are the place's own: each setter reached its own slot.
    Run("1 setterrainspritedeltaproc 2 setterrainspritetilesetproc 3 setterrainspritemapfileproc "
        "4 setterrainspritesetupprocproc 5 setterrainspritechangeownershipproc 6 setterrainspritescenarioenterproc "
        "7 setdungeonarmyinstantiateproc 8 setterrainspritebartervalueproc");
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(app_.game.TerrainSpriteHooks[static_cast<size_t>(slot)], MakeInt(slot + 1));
}

// The yield of a place: five amounts from its delta procedure, the top one its initiates,
// each an integer taken as 24.8. It goes to the owner at the start of the owner's turn, and
// makes a conquered place one that yields.
TEST_F(TerrainSpriteOperatorsTest, ResourceDeltaAndTheOwnersTurn) {
    tree_->procedure_id = 9;
    Run("T 3 setterrainspriteowner { pop 1 2 3 4 5 } setterrainspritedeltaproc");
    std::array<int32_t, 5> delta{};
    ASSERT_EQ(tree_->GetResourceDelta(&delta), 1);
    EXPECT_EQ(delta, (std::array<int32_t, 5>{256, 512, 768, 1024, 1280}));
    EXPECT_TRUE(tree_->HasResourceYield());
    Player& player = app_.game.Players[3];
    const std::array<int32_t, 5> before = player.stocks;
    tree_->BeginTurn();
    for (size_t r = 0; r < 5; ++r) EXPECT_EQ(player.stocks[r], before[r] + 256 * static_cast<int32_t>(r + 1)) << r;

    // What a procedure failed to leave is not taken from the caller's operands, and a value
    // that is no number gives no yield.
    struct Bad {
        std::string proc, errors;
    } bads[] = {{"{ pop 9 }", ""}, {"{ pop \"a\" 1 1 1 1 }", " | : Invalid Operand Type"}, {"{ }", ""}};
    for (const Bad& b : bads) {
        Run(b.proc + " setterrainspritedeltaproc");
        in().ClearStack();
        in().PushInt(70);
        in().PushInt(80);
        EXPECT_EQ(tree_->GetResourceDelta(&delta), 0) << b.proc;
        EXPECT_EQ(delta, (std::array<int32_t, 5>{})) << b.proc;
        EXPECT_EQ(testing::IntegerStack(in()).substr(0, 5), "70 80") << b.proc;
        runner_.Lines();
    }
    tree_->flags &= ~kTreeYieldKnown;
    Run("{ pop 0 0 0 0 -1 } setterrainspritedeltaproc");
    EXPECT_FALSE(tree_->HasResourceYield());
    Run("null setterrainspritedeltaproc");
    EXPECT_EQ(tree_->GetResourceDelta(&delta), 0);
}

// The procedures of a battle at the place: its files and its seven values, each given the
// place's id.
TEST_F(TerrainSpriteOperatorsTest, BattleProceduresAndBarterValue) {
    std::string name;
    Run("{ pop \"LEVEL.MAP\" } setterrainspritemapfileproc { \"TILES.TIL\" exch pop } setterrainspritetilesetproc");
    EXPECT_TRUE(tree_->GetMapFile(&name));
    EXPECT_EQ(name, "LEVEL.MAP");
    EXPECT_TRUE(tree_->GetTileSetFile(&name));
    EXPECT_EQ(name, "TILES.TIL");
    Run("{ } setterrainspritemapfileproc");  // leaves the id, a number
    EXPECT_FALSE(tree_->GetMapFile(&name));

    std::array<ScriptObject, kCombatSiteValues> values{};
    Run("{ pop 1 2 3 4 5 6 7 } setterrainspritesetupprocproc");
    in().ClearStack();
    ASSERT_EQ(tree_->RunSetupProc(&values), 1);
    for (int i = 0; i < kCombatSiteValues; ++i) EXPECT_EQ(values[static_cast<size_t>(i)], MakeInt(i + 1)) << i;
    Run("{ pop 1 getterrainspritedeltaproc 3 4 5 6 7 } setterrainspritesetupprocproc");
    in().ClearStack();
    EXPECT_EQ(tree_->RunSetupProc(&values), 0);
    Run("{ pop 6 7 } setterrainspritesetupprocproc");
    in().ClearStack();
    EXPECT_EQ(tree_->RunSetupProc(&values), 0);
    EXPECT_EQ(in().Count(), 0);

    Check({
        {"{ pop 7.75 } setterrainspritebartervalueproc T terrainspritebartervalue", "int:7"},
        {"{ 2 add } setterrainspritebartervalueproc T terrainspritebartervalue", "int:" + std::to_string(tree_->id + 2)},
        {"{ pop \"x\" } setterrainspritebartervalueproc T terrainspritebartervalue",
         " | pop : Invalid Operand Type"},
        {"199 terrainspritebartervalue", "int:1 | terrainspritebartervalue : no terrain sprite"},
    });
}

// An unowned place takes the owner of the army its dungeon procedure made for it.
TEST_F(TerrainSpriteOperatorsTest, ADungeonArmyGivesItsOwner) {
    Run("{ pop } setdungeonarmyinstantiateproc");
    tree_->InstantiateDungeonArmy();
    EXPECT_EQ(tree_->owner, -1);
    tree_->occupant = std::make_unique<Army>(6);
    tree_->InstantiateDungeonArmy();
    EXPECT_EQ(tree_->owner, 6);
    tree_->occupant = std::make_unique<Army>(2);
    tree_->InstantiateDungeonArmy();
    EXPECT_EQ(tree_->owner, 6) << "an owned place keeps its owner";
}

TEST_F(TerrainSpriteOperatorsTest, EnteringAPlace) {
    auto* army = new Army(2);
    ASSERT_GE(map().AddSprite(army, map().LocationIndex(8, 8)), 0);
    const std::string a = std::to_string(army->id);
    Check({
        {"199 T enterterrainsprite", " | enterterrainsprite : no army"},
        {a + " 199 enterterrainsprite", " | enterterrainsprite : no terrain sprite"},
        {a + " T enterterrainsprite", ""},
        {a + " \"x\" enterterrainsprite", "int:" + a + " | enterterrainsprite : Invalid Operand Type"},
    });
}

// Temples: a type with a faith and a great-temple value, its faith's city and the city's
// buildings.
TEST_F(TerrainSpriteOperatorsTest, Temples) {
    Check({
        {"T isgreattemple? 199 isgreattemple? 2 findgreattemple", "int:0 int:0 int:-1"},
        {"0 8 1 setterrainspritetypedata 0 7 2 setterrainspritetypedata", ""},
        {"T isgreattemple? 2 findgreattemple 3 findgreattemple", "int:-1 int:" + T() + " int:-1"},
        {"T templegetcity 199 templegetcity", "int:-1 int:-1"},
        {"\"x\" templegetcity", " | templegetcity : Invalid Operand Type | templegetcity : invalid data"},
        {"T \"x\" templecanbuildthistype", "int:" + T() + " | templecanbuildthistype : Invalid Operand Type | templecanbuildthistype : invalid data"},
        {"T 4 templecanbuildthistype", "int:0"},
    });
    auto* city = new City();
    city->owner = 3;
    city->faith = 2;
    ASSERT_GE(map().AddSprite(city, map().LocationIndex(10, 10)), 0);
    const std::string c = std::to_string(city->id);
    tree_->owner = 3;
    Check({
        {"T templegetcity T 4 templecanbuildthistype", "int:" + c + " int:-1"},
        {c + " isgreattempleactive? 199 isgreattempleactive?", "int:0 int:0"},
    });
    city->buildings[kKeepSlot].level = 1;
    Check({{c + " isgreattempleactive?", "int:-1"}});
    tree_->owner = 4;
    Check({
        {c + " isgreattempleactive? T templegetcity T 4 templecanbuildthistype", "int:0 int:-1 int:0"},
    });
    // The city a temple builds for: the faith's, held by the temple's owner and the payer,
    // or any owner's when built free; none without a faith.
    EXPECT_EQ(tree_->TempleCity(4), -1) << "the city is another player's";
    EXPECT_EQ(tree_->TempleCity(3), -1) << "the temple is another player's";
    EXPECT_EQ(tree_->TempleCity(-1), city->id);
    tree_->owner = 3;
    EXPECT_EQ(tree_->TempleCity(3), city->id);
    world_->terrain_sprite_types.Get(0)->faith = -1;
    EXPECT_EQ(tree_->TempleCity(-1), -1);
}

}  // namespace
}  // namespace qorse
