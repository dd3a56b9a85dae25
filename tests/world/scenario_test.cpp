// Scenarios: their operators by table (results, errors, what they post), GAME_SETUP on
// arrival, and scenario-map files: a round trip, a file of an older version, a swap that keeps
// the armies, and files that are missing or damaged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scenario.h"
#include "platform/paths.h"
#include "messages/message_types.h"
#include "support/operator_tables.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/scenario_map.h"
#include "world/terrain_sprite.h"
#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

// Runs script text through an interpreter that holds the two scenario operator tables, and
// compares the stack and log lines it leaves with one expected string. What the operators post
// lands in a recording network, from which a test can decode a message or hand it to the handlers
// itself. The map tests take the map's bytes, replace or keep the world, load a file, then compare
// bytes, terrain sprites and game fields. The last test runs the same operators on an interpreter
// with no game behind it.
struct Case {
    std::string text;
    std::string result;
};

// GoogleTest builds a new fixture for each test, so the folder, the posted messages and the
// interpreter start fresh; state carries over only between Run calls inside one test.
class ScenarioTest : public WorldTest {
protected:
    // The interpreter must be adopted before the runner attaches, because in() dereferences
    // app_.interpreter. The two terrain sprite types give the indexes 0 and 1 that BuildWorld
    // uses.
    ScenarioTest() {
        const std::vector<OperatorEntry> ops = testing::OperatorsOf({ScenarioOperators(), ScenarioMapOperators()});
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
        runner_.Attach(in());
        app_.services.net = &net_;
        world_->terrain_sprite_types.Add(TerrainSpriteType{});
        world_->terrain_sprite_types.Add(TerrainSpriteType{});
    }
    // net_ belongs to this class and is destroyed before the base's app_, so the pointer is
    // cleared here or it would dangle during the base's teardown.
    ~ScenarioTest() override {
        app_.services.net = nullptr;
        game().FreeRemovedSprites();
    }
    Interpreter& in() { return *app_.interpreter; }

    // The stack the text leaves (bottom first), then " | " and each line it wrote.
    std::string Run(const std::string& text) { return runner_.RunForTypes(text); }
    // EXPECT_EQ lets later rows run after a failure, and the streamed text tells which row it was.
    // The rows share one game, so their order matters.
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }
    std::string File(const char* name) { return dir_.File(name); }

    // Cells that differ from one another, and two terrain sprites of different types.
    void BuildWorld() {
        // Neighbouring cells differ in two fields: cell 8 becomes {1, 3, 0.75}. Multiples of 0.25
        // are exact in a float, so comparing bytes is reliable.
        for (int32_t i = 0; i < kWidth * kHeight; ++i)
            map().Cells()[static_cast<size_t>(i)] = MapCell{static_cast<int16_t>(i % 7), 3, 0.25f * (i % 5)};
        // A failed ASSERT_EQ returns from the enclosing function, so BuildWorld has to stay void.
        ASSERT_EQ(AddTree(map(), 2, 3, 0), 1);
        ASSERT_EQ(AddTree(map(), 9, 4, 1), 1);
    }
    // The map block holds no sprites, which is why the tests compare Trees() and CountOfType()
    // separately.
    static std::vector<uint8_t> Block(const Map& m) {
        RecordWriter w;
        m.Save(w);
        return w.Take();
    }
    // (x, y, type) of every terrain sprite, in list order.
    std::vector<std::array<int32_t, 3>> Trees() {
        std::vector<std::array<int32_t, 3>> out;
        // A location is y * kWidth + x, so the remainder gives x and the quotient y. This holds
        // only while the map is kWidth wide, not for the 5 by 5 maps some tests create.
        for (Sprite* s = list().NextOfType(nullptr, kSpriteTree); s; s = list().NextOfType(s, kSpriteTree))
            out.push_back({s->location % kWidth, s->location / kWidth, static_cast<Tree*>(s)->tree_type});
        return out;
    }
    int32_t CountOfType(int32_t type) {
        int32_t n = 0;
        for (Sprite* s = list().NextOfType(nullptr, type); s; s = list().NextOfType(s, type)) ++n;
        return n;
    }

    // dir_ must stay declared before runner_, whose initializer builds the log path from it.
    testing::TempFolder dir_{"scenario"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
    testing::RecordingNetwork net_;
};

TEST_F(ScenarioTest, OperatorsByTable) {
    // Property state runs from row to row. It starts at 1 (property 0 on); the third row turns
    // property 1 on and, as 0.5 counts as off, property 0 off; the fourth reverses both. The
    // refused set in the fifth row therefore still finds property 0 at -1.
    Check({
        {"currentscenario", "int:1"},
        {"0 getscenarioproperty 1 getscenarioproperty", "int:-1 int:0"},
        {"1 1 setscenarioproperty 0 0.5 setscenarioproperty 0 getscenarioproperty 1 getscenarioproperty",
         "int:0 int:-1"},
        {"1 0 setscenarioproperty 0 3 setscenarioproperty 0 getscenarioproperty 1 getscenarioproperty",
         "int:-1 int:0"},
        // A bad index: the setter changes nothing, the getter leaves 0.
        {"2 1 setscenarioproperty -1 getscenarioproperty 2 getscenarioproperty 0 getscenarioproperty",
         "int:0 int:0 int:-1 | setscenarioproperty : cannot set | getscenarioproperty : cannot get property"
         " | getscenarioproperty : cannot get property"},
        {"\"x\" getscenarioproperty", " | getscenarioproperty : Invalid Operand Type"},
        {"setscenarioproperty",
         " | setscenarioproperty : Operand Stack Underflow | setscenarioproperty : Invalid Operand Type"},
        {"5 savescenariomap", " | savescenariomap : Invalid Operand Type"},
        {"7 loadscenariomap", " | loadscenariomap : Invalid Operand Type"},
        {"\"nowhere.scm\" changescenariomap", ""},
    });
    EXPECT_EQ(game().ScenarioProperties, 1);
    EXPECT_TRUE(net_.posted.empty());
}

TEST_F(ScenarioTest, TheProcedureIsStoredByBothNames) {
    EXPECT_EQ(Run("{ 1 } setscenarioprocedure"), "");
    EXPECT_TRUE(game().ScenarioProc.is_proc());
    const ScriptObject first = game().ScenarioProc;
    // Despite its name this operator stores its operand too; a value different from the first
    // shows that the procedure was replaced.
    EXPECT_EQ(Run("{ 2 } getscenarioprocedure"), "");
    EXPECT_TRUE(game().ScenarioProc.is_proc());
    EXPECT_NE(game().ScenarioProc.value, first.value);
    // Anything else is refused and leaves no procedure.
    EXPECT_EQ(Run("5 setscenarioprocedure"), " | setscenarioprocedure : Invalid Operand");
    EXPECT_TRUE(game().ScenarioProc.is_null());
    // cvlit makes the procedure literal, and being an array is then not enough to be accepted.
    EXPECT_EQ(Run("{ 3 } cvlit getscenarioprocedure"), " | getscenarioprocedure : Invalid Operand");
    EXPECT_TRUE(game().ScenarioProc.is_null());
}

TEST_F(ScenarioTest, SelectionTravelsAsGameSetupAndTakesEffectOnArrival) {
    // Selecting only posts: currentscenario still gives 1 until a handler has run on the message.
    EXPECT_EQ(Run("4 selectscenario currentscenario"), "int:1");
    ASSERT_EQ(net_.posted.size(), 1u);
    GameSetupMessage m;
    ASSERT_TRUE(Decode(net_.posted[0], &m));
    EXPECT_EQ(m.scenario, 4);

    // Cleared first, so that the 1 expected below can only come from the handler.
    app_.LocalSelection().view_mode = 0;
    for (const MessageHandlerEntry<Game>& h : ScenarioMessageHandlers()) {
        ASSERT_EQ(h.type, GAME_SETUP);
        EXPECT_TRUE(h.handle(game(), net_.posted[0]));
    }
    EXPECT_EQ(game().CurrentScenario, 4);
    EXPECT_EQ(app_.LocalSelection().view_mode, 1);  // the set-up screen
    EXPECT_EQ(Run("currentscenario"), "int:4");

    // A record cut short is refused.
    GameMessage shortened = net_.posted[0];
    // Only the used length shrinks, to two bytes past the header, so Decode has to check that
    // length.
    shortened.set_used_length(kHeaderSize + 2);
    EXPECT_FALSE(Decode(shortened, &m));
}

TEST_F(ScenarioTest, StartGamePostsTheSeedWithoutASession) {
    // A fixed seed makes the value that startgame assigns predictable.
    app_.TestSeed = 321;
    EXPECT_EQ(Run("startgame"), "");
    ASSERT_EQ(net_.posted.size(), 1u);
    EXPECT_EQ(net_.posted[0].type(), START_GAME);
    EXPECT_EQ(game().AssignedSeed, 321);
}

TEST_F(ScenarioTest, ScenarioMapRoundTrip) {
    BuildWorld();
    // An occupant of a place is the scenario's to place: the map leaves it out.
    auto* place = static_cast<Tree*>(list().NextOfType(nullptr, kSpriteTree));
    place->occupant = std::make_unique<Army>(2);
    AddArmy(5, 5, 1);
    game().ScenarioProperties = 2;
    const std::vector<uint8_t> block = Block(map());
    const std::string name = File("FIRST.SCM");
    EXPECT_EQ(Run("\"" + name + "\" savescenariomap"), "int:-1");
    // Leaving the occupant out of the file must not take it from the live world.
    EXPECT_NE(place->occupant, nullptr);

    // A smaller map means the load has to restore the size as well as the cells. The properties
    // and version are changed too, so that no leftover value can pass for a loaded one.
    ASSERT_EQ(map().Create(5, 5, true), 1);
    game().ScenarioProperties = 1;
    game().Version = 40;
    EXPECT_EQ(Run("\"" + name + "\" loadscenariomap"), "int:-1");
    EXPECT_EQ(Block(map()), block);
    EXPECT_EQ(Trees(), (std::vector<std::array<int32_t, 3>>{{2, 3, 0}, {9, 4, 1}}));
    EXPECT_EQ(CountOfType(kSpriteArmy), 0);
    // The tree is looked up again because place pointed into the world that Create replaced.
    EXPECT_EQ(static_cast<Tree*>(list().NextOfType(nullptr, kSpriteTree))->occupant, nullptr);
    EXPECT_EQ(game().ScenarioProperties, 2);
    EXPECT_EQ(game().Version, 111);
    EXPECT_EQ(map().tactical_map, 0);
}

TEST_F(ScenarioTest, AnOlderScenarioMapHasTheDefaultProperties) {
    BuildWorld();
    const std::vector<uint8_t> block = Block(map());
    // The two sides of the boundary: both files hold the word 6 at the end, but only version 100
    // takes it, while 99 falls back to 1.
    for (const int32_t version : {99, 100}) {
        SCOPED_TRACE(version);
        RecordWriter w;
        w.WriteI32(version);
        map().Save(w);
        w.WriteI32(0);  // no terrain sprites
        w.WriteI32(6);  // what a version 100 file holds as its property bits
        const std::string name = dir_.Write("OLD.SCM", std::string(w.bytes().begin(), w.bytes().end()));
        // Neither 6 nor 1, so each pass shows that the load set the value.
        game().ScenarioProperties = 2;
        EXPECT_EQ(Run("\"" + name + "\" loadscenariomap"), "int:-1");
        EXPECT_EQ(game().ScenarioProperties, version >= 100 ? 6 : 1);
        EXPECT_EQ(game().Version, version);
        EXPECT_EQ(Block(map()), block);
        // A sprite count of zero also removes the trees that BuildWorld placed.
        EXPECT_EQ(CountOfType(kSpriteTree), 0);
    }
}

TEST_F(ScenarioTest, ChangingTheMapKeepsTheArmies) {
    BuildWorld();
    const std::string name = File("SWAP.SCM");
    ASSERT_EQ(SaveScenarioMap(WorldOf(game()), name), 1);
    const std::vector<uint8_t> block = Block(map());

    ASSERT_EQ(map().Create(kWidth, kHeight, true), 1);
    // This tree is not in the file, so the swap has to remove it while leaving the army alone.
    ASSERT_EQ(AddTree(map(), 1, 1, 1), 1);
    Army* army = AddArmy(6, 7, 3);
    const int32_t army_id = army->id;
    game().ScenarioProperties = 3;
    EXPECT_EQ(Run("\"" + name + "\" changescenariomap"), "");
    // Removed sprites are released before the checks, which then show that the army is the same
    // object under its old id, not a copy.
    game().FreeRemovedSprites();
    EXPECT_EQ(Block(map()), block);
    EXPECT_EQ(Trees(), (std::vector<std::array<int32_t, 3>>{{2, 3, 0}, {9, 4, 1}}));
    ASSERT_EQ(CountOfType(kSpriteArmy), 1);
    EXPECT_EQ(list().GetSprite(army_id), army);
    EXPECT_EQ(army->location, Loc(6, 7));
    EXPECT_EQ(game().ScenarioProperties, 3);  // not read by a swap
}

TEST_F(ScenarioTest, MissingAndDamagedFilesChangeNothing) {
    BuildWorld();
    const std::vector<uint8_t> block = Block(map());
    game().Version = 77;
    game().ScenarioProperties = 2;
    EXPECT_EQ(Run("\"" + File("MISSING.SCM") + "\" loadscenariomap"), "int:0");
    EXPECT_EQ(game().Version, 0);  // the operator clears it before it looks for the file
    EXPECT_EQ(Run("\"" + File("MISSING.SCM") + "\" changescenariomap"), "");

    // A version word alone, and a map block cut short: nothing of the world changes.
    for (const size_t size : {size_t{2}, size_t{4}, size_t{20}}) {
        SCOPED_TRACE(size);
        RecordWriter whole;
        whole.WriteI32(111);
        map().Save(whole);
        const std::string bytes(whole.bytes().begin(), whole.bytes().begin() + static_cast<long>(size));
        const std::string name = dir_.Write("CUT.SCM", bytes);
        game().Version = 5;
        EXPECT_EQ(Run("\"" + name + "\" loadscenariomap"), "int:0");
        EXPECT_EQ(Run("\"" + name + "\" changescenariomap"), "");
        // Zero even for sizes 4 and 20, where the word 111 could be read whole: a refused load
        // leaves no version behind.
        EXPECT_EQ(game().Version, 0);
        EXPECT_EQ(Block(map()), block);
        EXPECT_EQ(CountOfType(kSpriteTree), 2);
        EXPECT_EQ(game().ScenarioProperties, 2);
    }

    // A file cut in its terrain sprites: loaded, the map is the file's, without sprites, the
    // property bits are not looked for where the sprites failed, and the file is not read; a
    // swap refuses it before anything changes.
    ASSERT_EQ(SaveScenarioMap(WorldOf(game()), File("WHOLE.SCM")), 1);
    std::string whole;
    ASSERT_TRUE(platform::ReadWholeFile(File("WHOLE.SCM"), &whole));
    // The property word takes the last 4 bytes, so dropping 10 also cuts 6 bytes off the terrain
    // sprites.
    const std::string name = dir_.Write("SHORT.SCM", whole.substr(0, whole.size() - 10));
    // The swap goes first, while both trees are still there to show that it changed nothing; the
    // load after it does replace the world.
    EXPECT_EQ(Run("\"" + name + "\" changescenariomap"), "");
    EXPECT_EQ(CountOfType(kSpriteTree), 2);
    ASSERT_EQ(map().Create(5, 5, true), 1);
    EXPECT_EQ(Run("\"" + name + "\" loadscenariomap"), "int:0");
    EXPECT_EQ(Block(map()), block);
    EXPECT_EQ(CountOfType(kSpriteTree), 0);
    EXPECT_EQ(game().ScenarioProperties, 2);
    // The reason for the failure is kept by the sprite list, where the read broke off.
    EXPECT_FALSE(list().LastLoadError().empty());
}

TEST(ScenarioWithoutGame, OperatorsTakeTheirOperands) {
    testing::TempFolder dir("scenario_bare");
    testing::ScriptRunner runner(dir / "out.log");
    const std::vector<OperatorEntry> ops = testing::OperatorsOf({ScenarioOperators(), ScenarioMapOperators()});
    Interpreter in(ops, {});
    runner.Attach(in);
    // Each operator must still pop its operands, or they would show up in the stack. What remains
    // is 1 from currentscenario, -1 from property 0, and a 0 each from the save and the load.
    runner.Execute("3 selectscenario currentscenario 0 getscenarioproperty 1 1 setscenarioproperty startgame "
                   "\"a.scm\" savescenariomap \"a.scm\" loadscenariomap { } setscenarioprocedure \"a.scm\" changescenariomap");
    EXPECT_EQ(testing::TypedStack(in), "int:1 int:-1 int:0 int:0");
    EXPECT_TRUE(runner.Lines().empty());
    // The name is relative, so a save that went ahead would have left the file in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("a.scm"));
}

}  // namespace
}  // namespace qorse
