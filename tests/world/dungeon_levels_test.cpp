// Dungeon levels on a world as the program builds it: the operators of levels, doorways and
// the armies of places by table; a dungeon of three levels read from level files written
// here, its chain walked once and its levels conquered; damaged level files; the battle site
// a place fills; and the doorway procedure's once-per-battle rule.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "armies/army.h"
#include "game/player.h"
#include "game/player_save.h"
#include "world/sprite_unit_messages.h"
#include "messages/message_types.h"
#include "platform/paths.h"
#include "support/operator_tables.h"
#include "support/program_world.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/dungeon_levels.h"
#include "world/dungeon_operators.h"
#include "world/map.h"
#include "world/sprite_units.h"
#include "world/terrain_sprite.h"
#include "world/terrain_sprite_operators.h"

namespace qorse {
namespace {

// Drives the dungeon and terrain-sprite operators mostly by short script texts, comparing the
// typed stack and written lines with an expected string, and then reads the place's state
// directly. The fixture holds a program world with one place of procedure id 100 at column 3, row
// 4; two operators defined here serve as its army and map-file procedures. One number ties a level
// together: L2.LVL holds procedure id 102, which becomes level id 102 with an army of owner 2. The
// level folder travels through a global that must be set before a walk asks for a file name.
// Sprite counts are taken after FreeRemovedSprites, because a walk brings level sprites into the
// world for a while.
struct Case {
    std::string text;
    // Empty means that the text left nothing on the stack and wrote no line.
    std::string result;
};

// The folder the level files of a test are in; the map-file procedure names them.
std::string g_level_folder;

// sprite -> ; the dungeon-army procedure of the tests: the place (or level) gets an army of
// owner procedure id - 100.
void op_testarm(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Game* game = GameOf(in);
    Tree* tree = game ? FindTree(WorldOf(*game), id) : nullptr;
    if (!tree) return;
    // The owner tells a test which place was armed: procedure id 100 gives owner 0 for the top,
    // 101 to 103 give owners 1 to 3 for the levels.
    auto army = std::make_unique<Army>(tree->procedure_id - 100);
    // The army carries the id of the tree that holds it rather than one of its own, the same rule
    // a moved army follows in MoveDungeonArmy.
    army->id = tree->id;
    // The tree takes ownership, and an army it held before is destroyed by the assignment.
    tree->occupant = std::move(army);
}

// sprite -> name ; the map-file procedure: the place of procedure id p names "L<p - 99>".
void op_testlevelname(Interpreter& in) {
    int32_t id;
    if (!in.PopInt(&id)) return;
    Game* game = GameOf(in);
    Tree* tree = game ? FindTree(WorldOf(*game), id) : nullptr;
    if (!tree) return;
    // A place names the file of the level below it: 100 gives L1.LVL, 101 gives L2.LVL, and 103
    // gives L4.LVL, the file without a place that ends the chain.
    in.Push(in.NewStringFrom(g_level_folder + "/L" + std::to_string(tree->procedure_id - 99) + ".LVL"));
}

constexpr OperatorEntry kTestOperators[] = {{"testarm", op_testarm}, {"testlevelname", op_testlevelname}};

std::vector<OperatorEntry> Operators() {
    return testing::OperatorsOf({DungeonOperators(), TerrainSpriteOperators(), kTestOperators});
}

// With no game attached, the operators must still take their operands and give a fixed answer such
// as 0, -1 or null. An operand left behind would show in the typed stack, so the expected strings
// check the popping as well as the answers.
TEST(DungeonOperatorsWithoutGame, PushWhatNoPlaceGives) {
    testing::TempFolder dir("dungeon_ops_bare");
    testing::ScriptRunner runner(dir / "out.log");
    Interpreter in(DungeonOperators(), {});
    runner.Attach(in);
    const Case cases[] = {
        {"getdoorwaypresent getdoorwayid 5 setdoorwayid 1 setdoorwaypresent", "int:0 int:0"},
        {"{ } setdoorwayproc getdoorwayproc getprecombatproc", "null null"},
        {"7 check_level_explored 3 instantiatemultileveldungeon 3 0 getdungeonarmy", "int:0 int:-1"},
        {"3 isdungeonempty?", " | isdungeonempty? : no such terrainsprite"},
        {"3 1 removedungeonarmy 3 1 4 0 movedungeonarmy 3 getterrainspriteprocid 3 isarmyinterrainsprite?",
         "int:-1 int:0"},
        {"3 4 0 0 addspriteunit 3 4 0 0 addspriteunitnow 3 4 0 0 naddspriteunit", "int:-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(runner.RunForTypes(c.text), c.result) << c.text;
}

class DungeonTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    DungeonTest() {
        parts_ = testing::AttachProgramWorld(app_.game);
        world_ = parts_.world;
        // The interpreter must be in place before the next line, which dereferences it to attach
        // the runner.
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app_.interpreter);
        app_.services.net = &net_;
        // The map has to exist before Place can add the dungeon to it below.
        EXPECT_EQ(map().Create(kWidth, kHeight, true), 1);
        world_->terrain_sprite_types.Add(TerrainSpriteType{});
        dungeon_ = Place(3, 4, 100);
        // Set again for each test, since every fixture has its own temporary folder and
        // op_testlevelname can reach it just through this global.
        g_level_folder = dir_.path().string();
    }
    ~DungeonTest() override {
        // The services hold a plain pointer to a member of this fixture, so it is taken back
        // before the members are destroyed.
        app_.services.net = nullptr;
        app_.game.FreeRemovedSprites();
    }

    Map& map() { return world_->map(); }
    Game& game() { return app_.game; }
    Interpreter& in() { return *app_.interpreter; }

    Tree* Place(int32_t x, int32_t y, int32_t procedure_id) {
        EXPECT_EQ(AddTree(map(), x, y, 0), 1);
        // AddTree reports success and not the sprite, so the new tree is looked up by its cell and
        // kind.
        auto* tree = static_cast<Tree*>(map().SpriteAt(map().LocationIndex(x, y), kSpriteTree));
        tree->procedure_id = procedure_id;
        return tree;
    }
    // A level record of the place: its id, flags and (owner >= 0) an army.
    static void AddLevel(Tree& tree, int32_t id, int32_t flags, int32_t owner) {
        DungeonLevel level;
        level.level_id = id;
        level.flags = flags;
        if (owner >= 0) level.army = std::make_unique<Army>(owner);
        // The record owns its army and so must be moved in. A growing vector moves the records but
        // not the army objects, which is why tests may keep a raw pointer to an army across a
        // walk.
        tree.levels.push_back(std::move(level));
    }
    // No army gives -1 and not 0, because 0 is a real owner here, that of the dungeon's top army.
    static int32_t ArmyOwner(const std::unique_ptr<Sprite>& army) { return army ? army->GetOwner() : -1; }

    // Runs the text with "D" replaced by the dungeon's id and "E" by the other place's: the
    // stack it leaves (bottom first), then " | " and each line it wrote.
    std::string Run(const std::string& text) {
        std::string script;
        size_t start = 0;
        // The bound includes text.size() so that the last word is handled; after it start becomes
        // size + 1 and the loop ends. An empty text passes once with an empty word and gives an
        // empty script.
        for (size_t end; start <= text.size(); start = end + 1) {
            end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            std::string word = text.substr(start, end - start);
            // Just a whole word is replaced: if the dungeon's id were 12, "D 3 getdungeonarmy"
            // would run as "12 3 getdungeonarmy". An "E" stays as written while no second place is
            // set.
            if (word == "D") word = std::to_string(dungeon_->id);
            if (word == "E" && other_) word = std::to_string(other_->id);
            script += (script.empty() ? "" : " ") + word;
        }
        return runner_.RunForTypes(script);
    }
    // The cases run in order on the same world, so a later text sees what an earlier one changed.
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }

    // A level file "L<n>.LVL": the version, a small map and one place of the procedure id
    // (none for procedure id -1), with a plain scenery sprite in front of it.
    void WriteLevelFile(int n, int32_t procedure_id) {
        Map level_map;
        EXPECT_EQ(level_map.Create(4, 4, true), 1);
        Tree scenery(0);
        scenery.location = 1;
        Tree place(0);
        place.location = 2;
        place.procedure_id = procedure_id;
        // The list borrows the two local sprites, which stay alive until the file is written. The
        // scenery comes first, so a reader that took the first sprite for the level would fail.
        std::vector<Sprite*> sprites{&scenery};
        if (procedure_id >= 0) sprites.push_back(&place);
        EXPECT_EQ(SaveDungeonLevelFile(LevelPath(n), level_map, sprites), 1);
    }
    std::string LevelPath(int n) const { return (dir_ / ("L" + std::to_string(n) + ".LVL")).string(); }
    // The three levels 101..103, and a fourth file that ends the chain.
    void WriteThreeLevels() {
        for (int n = 1; n <= 3; ++n) WriteLevelFile(n, 100 + n);
        WriteLevelFile(4, -1);
        // The files alone start nothing: a walk asks the first procedure for each file name and
        // runs the second to arm the top and each level, so both must be set before
        // LoadDungeonLevels.
        Run("{ testlevelname } setterrainspritemapfileproc { testarm } setdungeonarmyinstantiateproc");
    }
    int32_t TreeCount() {
        int32_t n = 0;
        // The search starts below the first id with -1, and a negative id ends it.
        for (int32_t id = map().sprites.NextIdOfType(-1, kSpriteTree); id >= 0;
             id = map().sprites.NextIdOfType(id, kSpriteTree))
            ++n;
        return n;
    }

    testing::TempFolder dir_{"dungeon"};
    testing::ScriptRunner runner_{dir_ / "out.log"};
    testing::RecordingNetwork net_;
    // Declared before app_, and so destroyed after it: the table outlives the interpreter that
    // app_ owns.
    std::vector<OperatorEntry> ops_ = Operators();
    App app_;
    testing::ProgramWorld parts_;
    World* world_ = nullptr;
    Tree* dungeon_ = nullptr;
    Tree* other_ = nullptr;
};

TEST_F(DungeonTest, DoorwayOperators) {
    // The present flag is set with 3 but reads back as -1, the operators' true value, so scripts
    // must not expect the number they stored.
    Check({
        {"getdoorwaypresent 3 setdoorwaypresent getdoorwaypresent 0 setdoorwaypresent getdoorwaypresent",
         "int:0 int:-1 int:0"},
        {"getdoorwayid -7 setdoorwayid getdoorwayid", "int:0 int:-7"},
        {"\"x\" setdoorwayid", " | setdoorwayid : Invalid Operand Type"},
        {"1 setdoorwayproc 2 setpredoorwayproc 3 setdoorwaystatusproc 4 setprecombatproc "
         "getdoorwayproc getpredoorwayproc getdoorwaystatusproc getprecombatproc",
         "int:1 int:2 int:3 int:4"},
    });
    // The string operand was refused after -7 had been stored, and a refused call must leave the
    // old id in place.
    EXPECT_EQ(game().Doorway.id, -7);
}

TEST_F(DungeonTest, LevelTableIdsAreSixteenBits) {
    game().ResetLevelExploredTable();
    game().SetLevelExplored(5, 1);
    // 0x10006 keeps 6 in its low sixteen bits, and so does 131078 (0x20006), so both 6 and 131078
    // find this entry. Its second argument is 0 and the check still answers -1, while 7, which was
    // not entered, answers 0.
    game().SetLevelExplored(0x10006, 0);
    Check({
        {"5 check_level_explored 6 check_level_explored 131078 check_level_explored 7 check_level_explored",
         "int:-1 int:-1 int:-1 int:0"},
        {"-1 check_level_explored", "int:-1"},  // unused entries hold -1
    });
}

TEST_F(DungeonTest, LevelArmyOperators) {
    dungeon_->occupant = std::make_unique<Army>(6);
    dungeon_->occupant->id = dungeon_->id;
    AddLevel(*dungeon_, 101, 0, 1);
    AddLevel(*dungeon_, 102, 0, 2);
    // The first level's army gets an id that differs from the place's, so the answers for level 0
    // and level 1 cannot be confused. Level 2 answers -1 although it holds an army, because no id
    // was given to that one.
    dungeon_->levels[0].army->id = 77;
    // Level 0 means the occupant, and levels count from 1 into the records, so 3 and -1 are out of
    // range here; 199 is an id no place has. After the occupant is removed the place still reports
    // an army, because its levels are asked too.
    Check({
        {"D 0 getdungeonarmy D 1 getdungeonarmy D 2 getdungeonarmy", "int:" + std::to_string(dungeon_->id) +
                                                                       " int:77 int:-1"},
        {"D 3 getdungeonarmy D -1 getdungeonarmy 199 0 getdungeonarmy", "int:-1 int:-1 int:-1"},
        {"D isdungeonempty? D isarmyinterrainsprite?", "int:0 int:-1"},
        {"D 0 removedungeonarmy D isdungeonempty? D isarmyinterrainsprite? D 0 getdungeonarmy",
         "int:0 int:-1 int:-1"},
        {"D 3 removedungeonarmy 199 1 removedungeonarmy", ""},
        {"D 1 removedungeonarmy D 2 removedungeonarmy D isdungeonempty?", "int:-1"},
        {"199 isdungeonempty?", " | isdungeonempty? : no such terrainsprite"},
    });
    EXPECT_EQ(dungeon_->flags & kTreeMultiLevel, kTreeMultiLevel);
    ASSERT_EQ(dungeon_->levels.size(), 2u) << "removing armies keeps the records";
    EXPECT_EQ(dungeon_->levels[0].flags, kLevelConquered);
    EXPECT_EQ(dungeon_->levels[1].flags, kLevelConquered);
    // Removing armies one by one leaves the place empty and both levels conquered, but does not
    // conquer the place itself; that takes the conquer operators tested below.
    EXPECT_FALSE(dungeon_->flags & kTreeConquered);
    Check({{"D 1 removedungeonarmy D isdungeonempty?", "int:-1"}});
}

// Three levels conquered in any order conquer the place with the last, and free the records.
TEST_F(DungeonTest, LevelsConqueredInAnyOrder) {
    const std::vector<std::vector<int>> orders = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}};
    for (const auto& order : orders) {
        // The order before this one ended with the place conquered, so flags and records are reset
        // to make each order start alike.
        dungeon_->flags = 0;
        dungeon_->levels.clear();
        for (int n = 1; n <= 3; ++n) AddLevel(*dungeon_, 100 + n, 0, n);
        for (size_t i = 0; i < order.size(); ++i) {
            // Checked ahead of each step, so it also covers the state after the first and the
            // second conquest, when the place must not fall yet.
            EXPECT_FALSE(dungeon_->flags & kTreeConquered) << order[0] << order[1] << order[2];
            EXPECT_EQ(Run("D " + std::to_string(order[i]) + " setleveldungeonconquer"), "");
        }
        EXPECT_TRUE(dungeon_->flags & kTreeConquered) << order[0] << order[1] << order[2];
        EXPECT_TRUE(dungeon_->levels.empty());
    }
    Check({
        {"199 1 setleveldungeonconquer", " | setleveldungeonconquer : no such terrainsprite"},
    });
    // The operand that is no number is popped; the place below it stays.
    EXPECT_EQ(Run("D \"a\" setleveldungeonconquer"),
              "int:" + std::to_string(dungeon_->id) + " | setleveldungeonconquer : Invalid Operand Type");
}

TEST_F(DungeonTest, TopAndWholeConquest) {
    struct TopCase {
        bool with_levels;
        uint32_t flags_after;
    };
    // Conquering the top of a place without levels conquers the whole place; with one held level
    // it just sets the multi-level flag. Levels 10 and -1 do not exist, and conquering them must
    // change nothing.
    for (const TopCase& c : {TopCase{false, kTreeMultiLevel | kTreeConquered}, TopCase{true, kTreeMultiLevel}}) {
        dungeon_->flags = 0;
        dungeon_->levels.clear();
        dungeon_->occupant = std::make_unique<Army>(6);
        if (c.with_levels) AddLevel(*dungeon_, 101, 0, 1);
        Check({{"D 0 setleveldungeonconquer D 10 setleveldungeonconquer D -1 setleveldungeonconquer", ""}});
        EXPECT_EQ(dungeon_->occupant, nullptr);
        EXPECT_EQ(dungeon_->flags & (kTreeMultiLevel | kTreeConquered), c.flags_after) << c.with_levels;
    }
    dungeon_->occupant = std::make_unique<Army>(6);
    // The record of level 101 is still there from the last loop pass, so the whole-place conquest
    // has two held levels and an occupant to clear at once.
    AddLevel(*dungeon_, 102, 0, 2);
    Check({{"D setdungeonconquer D isdungeonempty?", "int:-1"}, {"199 setdungeonconquer", " | setdungeonconquer : no such terrainsprite"}});
    EXPECT_EQ(dungeon_->flags & (kTreeMultiLevel | kTreeConquered), kTreeMultiLevel | kTreeConquered);
    EXPECT_TRUE(dungeon_->levels.empty());
    EXPECT_EQ(dungeon_->occupant, nullptr);
}

TEST_F(DungeonTest, MoveDungeonArmy) {
    other_ = Place(9, 2, 200);
    dungeon_->occupant = std::make_unique<Army>(6);
    // The raw pointer is kept to show that the same army object changes hands and is not replaced
    // by a copy.
    Sprite* moving = dungeon_->occupant.get();
    AddLevel(*other_, 201, 0, 1);
    // A conquered level without an army is a valid target; its conquered flag must go when the
    // army arrives.
    AddLevel(*other_, 202, kLevelConquered, -1);
    // From the top of one place to level 2 of another.
    Check({{"D 0 E 2 movedungeonarmy", ""}});
    EXPECT_EQ(dungeon_->occupant, nullptr);
    EXPECT_EQ(dungeon_->flags & kTreeMultiLevel, kTreeMultiLevel);
    EXPECT_EQ(other_->levels[1].army.get(), moving);
    EXPECT_EQ(other_->levels[1].flags, 0);
    // The moved army takes over id and location of the place it now stands in, so lookups by
    // either do not lead back to the old one.
    EXPECT_EQ(moving->id, other_->id);
    EXPECT_EQ(moving->location, other_->location);
    // Invalid levels or places move nothing.
    Check({{"E 2 D 3 movedungeonarmy E 3 D 0 movedungeonarmy E 2 199 0 movedungeonarmy", ""}});
    EXPECT_EQ(other_->levels[1].army.get(), moving);
    // Level 2 back to the top: the source level is conquered, the top held again.
    Check({{"E 2 D 0 movedungeonarmy", ""}});
    EXPECT_EQ(dungeon_->occupant.get(), moving);
    // The flag marks a place whose top is no longer held, so it is cleared once an army stands
    // there again.
    EXPECT_FALSE(dungeon_->flags & kTreeMultiLevel);
    EXPECT_EQ(other_->levels[1].army, nullptr);
    EXPECT_EQ(other_->levels[1].flags, kLevelConquered);
    // Moving an empty level over a held one empties it.
    Check({{"E 2 E 1 movedungeonarmy", ""}});
    EXPECT_EQ(other_->levels[0].army, nullptr);
    EXPECT_EQ(other_->levels[0].flags, kLevelConquered);
}

TEST_F(DungeonTest, ProcedureIdsAndBrain) {
    Check({
        {"D getterrainspriteprocid D 7 setterrainspriteprocid D getterrainspriteprocid", "int:100 int:7"},
        {"199 7 setterrainspriteprocid 199 getterrainspriteprocid", "int:-1"},
        {"D isarmyinterrainsprite? 199 isarmyinterrainsprite?", "int:0 int:0"},
        {"{ add } setterrainspritebrain getterrainspritebrain type", "name:arraytype"},
    });
    Run("{ 10 mul add } setterrainspritebrain");
    in().ClearStack();
    RunTerrainSpriteBrain(*world_, 3, 4);
    // The brain finds column 3 below row 4 on the stack: 4 * 10 + 3 is 43. Swapped coordinates
    // would give 34, so the number proves the order.
    EXPECT_EQ(testing::TypedStack(in()), "int:43");
    // SET_SPRITE_PROC does what the operator does.
    SetSpriteProcMessage m{dungeon_->id, 55};
    SetSpriteProcMessage back;
    ASSERT_TRUE(Decode(MessageView(Encode(m)), &back));
    EXPECT_EQ(back, m);
    // The message is checked by encoding and decoding alone; its effect is tested by calling the
    // world's setter directly.
    world_->SetTerrainSpriteProc(dungeon_->id, 55);
    EXPECT_EQ(dungeon_->procedure_id, 55);
}

// A unit type the table does not hold is refused: a place's army made for the unit is
// removed again, and nothing is left behind.
TEST_F(DungeonTest, SpriteUnitsRefusedLeaveNoArmy) {
    Check({
        {"D 4 2 0 addspriteunitnow D isarmyinterrainsprite?", "int:-1 int:0"},
        {"199 4 2 0 addspriteunitnow", "int:-1"},
    });
    // The first call takes all four operands and leaves nothing. The second pops the 0 and the
    // string before it fails, so the id and the 4 below them remain.
    EXPECT_EQ(Run("D 4 2 9 addspriteunit D 4 \"x\" 0 addspriteunit"),
              "int:" + std::to_string(dungeon_->id) + " int:4 | addspriteunit : Invalid Operand Type");
    EXPECT_EQ(dungeon_->occupant, nullptr);
    // naddspriteunit posts only a unit type the table holds; there is no table here.
    Check({{"D 0 2 9 naddspriteunit", ""}});
    EXPECT_TRUE(net_.posted.empty());
    AddSpriteUnitMessage m{dungeon_->id, 3, -1, 9, 12};
    AddSpriteUnitMessage back;
    ASSERT_TRUE(Decode(MessageView(Encode(m)), &back));
    EXPECT_EQ(back, m);
    EXPECT_EQ(Encode(m).used_length(), MessageSize(ADD_SPRITE_UNIT));
}

// ---------------------------------------------------------------- the level chain

TEST_F(DungeonTest, ThreeLevelsWalkedOnceThenConquered) {
    WriteThreeLevels();
    ASSERT_EQ(TreeCount(), 1);
    // Cleared so that the check after the walk can show that reading the level files set the
    // version word.
    game().Version = 0;
    Check({{"D instantiatemultileveldungeon 199 instantiatemultileveldungeon", ""}});
    EXPECT_EQ(game().Version, kSaveGameVersion);
    EXPECT_TRUE(dungeon_->flags & kTreeLevelsLoaded);
    EXPECT_EQ(ArmyOwner(dungeon_->occupant), 0) << "the top is armed first";
    ASSERT_EQ(dungeon_->levels.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(dungeon_->levels[n].level_id, 101 + n);
        EXPECT_EQ(dungeon_->levels[n].flags, 0);
        EXPECT_EQ(ArmyOwner(dungeon_->levels[n].army), n + 1);
    }
    // The walk only marks the level sprites for removal, so they are freed before the count can
    // fall back to the dungeon alone.
    game().FreeRemovedSprites();
    EXPECT_EQ(TreeCount(), 1) << "every level's sprite and scenery is gone again";
    EXPECT_EQ(dungeon_->owner, 0);

    // Walked once only.
    EXPECT_EQ(LoadDungeonLevels(WorldOf(game()), dungeon_, 1), 0);
    EXPECT_EQ(ArmyOwner(dungeon_->levels[1].army), 2);

    // Level 2 and the top fall first and the place still stands; it is conquered when level 1, the
    // last one held, falls.
    Check({
        {"D 2 setleveldungeonconquer D 0 setleveldungeonconquer D isconquered?", "int:0"},
        {"D 3 setleveldungeonconquer D 1 setleveldungeonconquer D isconquered? D isdungeonempty?",
         "int:-1 int:-1"},
    });
    EXPECT_TRUE(dungeon_->levels.empty());
}

TEST_F(DungeonTest, WalkRules) {
    WriteThreeLevels();
    struct WalkCase {
        std::string name;
        uint32_t flags;
        int force;
        int result;
    };
    // Force overrides the leave-alone flag but neither the conquered nor the loaded one. A
    // multi-level place is walked without arming its top, since that would bring back an occupant
    // already beaten.
    const WalkCase cases[] = {
        {"left alone without force", kTreeAiLeaveAlone, 0, 0},
        {"forced", kTreeAiLeaveAlone, 1, 1},
        {"conquered", kTreeConquered, 1, 0},
        {"already loaded", kTreeLevelsLoaded, 1, 0},
        {"multi-level: no top army", kTreeMultiLevel, 0, 1},
    };
    for (const WalkCase& c : cases) {
        // A successful pass sets the loaded flag, which would make the next walk return 0, so
        // flags, occupant and records all start afresh for each case.
        dungeon_->flags = c.flags;
        dungeon_->occupant.reset();
        dungeon_->levels.clear();
        EXPECT_EQ(LoadDungeonLevels(WorldOf(game()), dungeon_, c.force), c.result) << c.name;
        EXPECT_EQ(dungeon_->levels.size(), c.result ? 3u : 0u) << c.name;
        EXPECT_EQ(dungeon_->occupant != nullptr, c.result && !(c.flags & kTreeMultiLevel)) << c.name;
        game().FreeRemovedSprites();
    }
    EXPECT_EQ(LoadDungeonLevels(WorldOf(game()), nullptr, 1), 0);
}

TEST_F(DungeonTest, OneLevelAndConqueredLevelsKeepTheirRecords) {
    WriteThreeLevels();
    // Overwrites L2.LVL with scenery alone, so the chain stops after level 101.
    WriteLevelFile(2, -1);  // the first level names a file without a level
    AddLevel(*dungeon_, 101, kLevelConquered, -1);
    // A record whose id is in no level file: the walk must neither drop it nor touch its army.
    AddLevel(*dungeon_, 555, 0, 9);
    Sprite* kept = dungeon_->levels[1].army.get();
    EXPECT_EQ(LoadDungeonLevels(WorldOf(game()), dungeon_, 0), 1);
    ASSERT_EQ(dungeon_->levels.size(), 2u);
    EXPECT_EQ(dungeon_->levels[0].level_id, 101);
    EXPECT_EQ(dungeon_->levels[0].flags, kLevelConquered);
    EXPECT_EQ(dungeon_->levels[0].army, nullptr) << "a conquered level is not armed again";
    EXPECT_EQ(dungeon_->levels[1].army.get(), kept);

    // Without the old records the single level gets its army.
    dungeon_->flags = 0;
    dungeon_->levels.clear();
    EXPECT_EQ(LoadDungeonLevels(WorldOf(game()), dungeon_, 0), 1);
    ASSERT_EQ(dungeon_->levels.size(), 1u);
    EXPECT_EQ(ArmyOwner(dungeon_->levels[0].army), 1);
}

// A damaged or missing level file ends the walk with 0: the place keeps its armies and is
// walked again later, and nothing of the damaged file is in the game.
TEST_F(DungeonTest, DamagedLevelFilesAreRefusedWhole) {
    WriteThreeLevels();
    std::string good;
    ASSERT_TRUE(platform::ReadWholeFile(LevelPath(2), &good));
    struct Damage {
        std::string name;
        // A single "-" stands for no file at all, as opposed to an empty one.
        std::string bytes;
    };
    std::string bad_version = good;
    bad_version[0] = 0x7f;
    std::string bad_count = good;
    bad_count[good.size() - 1] ^= 0x55;
    const Damage cases[] = {
        {"empty", ""},
        {"version only", good.substr(0, 4)},
        {"cut in the map", good.substr(0, 20)},
        {"cut in the sprites", good.substr(0, good.size() - 3)},
        {"version from the future", bad_version},
        {"missing", "-"},
    };
    for (const Damage& c : cases) {
        if (c.bytes == "-")
            std::filesystem::remove(LevelPath(2));
        else
            dir_.Write("L2.LVL", c.bytes);
        dungeon_->flags = 0;
        dungeon_->occupant.reset();
        dungeon_->levels.clear();
        // L1.LVL is intact and is read before the damage in L2.LVL is met. The old record and army
        // must survive, and no record for 101 may appear, so the walk has to hold back its results
        // until the whole chain has been read.
        AddLevel(*dungeon_, 102, 0, 9);
        Sprite* kept = dungeon_->levels[0].army.get();
        game().Version = 77;
        EXPECT_EQ(LoadDungeonLevels(WorldOf(game()), dungeon_, 0), 0) << c.name;
        EXPECT_EQ(game().Version, kSaveGameVersion) << "the first level read: " << c.name;
        EXPECT_FALSE(dungeon_->flags & kTreeLevelsLoaded) << c.name;
        ASSERT_EQ(dungeon_->levels.size(), 1u) << c.name;
        EXPECT_EQ(dungeon_->levels[0].army.get(), kept) << c.name;
        game().FreeRemovedSprites();
        EXPECT_EQ(TreeCount(), 1) << c.name;
    }
    // A damaged file read on its own leaves the version word as it was.
    for (const std::string& bytes : {good.substr(0, 20), good.substr(0, good.size() - 3), bad_count}) {
        game().Version = 77;
        Tree* level = nullptr;
        const int read = ReadDungeonLevelFile(WorldOf(game()), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &level);
        // A changed last byte may or may not be noticed by the reader, so the test accepts either
        // result and demands an untouched version and no level just when the read fails.
        if (!read) {
            EXPECT_EQ(game().Version, 77);
            EXPECT_EQ(level, nullptr);
        }
        game().FreeRemovedSprites();
        // An accepted file leaves its level in the world beside the dungeon, hence 2. It is
        // removed afterwards so that the next pass counts from 1 again.
        EXPECT_EQ(TreeCount(), read && level ? 2 : 1);
        if (level) game().RemoveSprite(level);
        game().FreeRemovedSprites();
    }
}

// ---------------------------------------------------------------- the battle site

TEST_F(DungeonTest, CombatSiteOfAPlace) {
    // Each procedure pops the operand it is given before leaving its result. The setup values are
    // stored bottom first, so 1 lands in slot 0 and 7 in slot 6.
    Run("{ pop 1 2 3 4 5 6 7 } setterrainspritesetupprocproc { pop \"site.map\" } setterrainspritemapfileproc "
        "{ pop \"site.til\" } setterrainspritetilesetproc");
    AddLevel(*dungeon_, 101, kLevelConquered, -1);
    AddLevel(*dungeon_, 102, 0, 2);
    dungeon_->occupant = std::make_unique<Army>(6);

    dungeon_->PrepareCombatSite(true);
    // A reference, so the checks further down see what each later call of PrepareCombatSite
    // stored.
    const CombatSiteInfo& site = game().CombatSite;
    EXPECT_EQ(site.current_level, -1) << "the occupant is fought first";
    EXPECT_EQ(site.procedure_id, 100);
    EXPECT_EQ(game().CombatValue, 100) << "the battle keeps the place's procedure id";
    EXPECT_EQ(site.map_file.value_or(""), "site.map");
    EXPECT_EQ(site.tile_set_file.value_or(""), "site.til");
    EXPECT_EQ(site.values[0], MakeInt(1));
    EXPECT_EQ(site.values[6], MakeInt(7));
    // The place itself heads the table, its levels follow in record order, and -1 marks the first
    // unused entry.
    EXPECT_EQ(game().LevelIds[0], 100);
    EXPECT_EQ(game().LevelStatus[0], 0);
    EXPECT_EQ(game().LevelIds[1], 101);
    EXPECT_EQ(game().LevelStatus[1], kLevelConquered);
    EXPECT_EQ(game().LevelIds[2], 102);
    EXPECT_EQ(game().LevelIds[3], -1);

    // Without an occupant the first held level is fought, under its own procedure id.
    dungeon_->occupant.reset();
    dungeon_->flags |= kTreeMultiLevel;
    dungeon_->PrepareCombatSite(true);
    // An index into the records, counted from 0, unlike the script operators' level numbers:
    // record 0 (101) is conquered, so record 1 (102) is fought.
    EXPECT_EQ(site.current_level, 1);
    EXPECT_EQ(site.procedure_id, 102);
    EXPECT_EQ(game().CombatValue, 102);
    EXPECT_EQ(dungeon_->procedure_id, 100) << "restored";
    // The level fought heads the table, and its own record's flags are its status then.
    EXPECT_EQ(game().LevelIds[0], 102);
    EXPECT_EQ(game().LevelIds[1], 101);
    EXPECT_EQ(game().LevelIds[2], -1);
    dungeon_->PrepareCombatSite(false);
    EXPECT_EQ(site.current_level, -1);

    // A conquered place: the values are cleared before the files are stored.
    dungeon_->flags |= kTreeConquered;
    dungeon_->PrepareCombatSite(true);
    EXPECT_TRUE(site.values[0].is_null());
    EXPECT_EQ(site.values[0].value, 1u) << "only the type word is cleared";
    EXPECT_EQ(site.map_file.value_or(""), "site.map");

    CombatSiteInfo building;
    // Type and value come in pairs, and the three pairs fill slots 0 to 2; the table below also
    // pins what the four slots after them hold. The null name leaves the tile set without a value.
    building.Set("b.map", nullptr, kInteger, 1, kInteger, 2, kFixed, 3);
    const uint32_t slots[] = {1, 2, 3, 3, 3, 2, 2};
    for (int i = 0; i < CombatSiteInfo::kValues; ++i) EXPECT_EQ(building.values[i].value, slots[i]) << i;
    EXPECT_EQ(building.values[2].type(), kFixed);
    EXPECT_FALSE(building.tile_set_file.has_value());
}

// The doorway procedure runs once per battle, and only where the first combatant is played.
TEST_F(DungeonTest, DoorwayProcedureOncePerBattle) {
    Run("{ 1 } setpredoorwayproc");
    in().ClearStack();
    // Called before a doorway procedure is set: the result is 0, yet the called mark is set, so
    // this attempt uses up the battle's one run.
    EXPECT_EQ(game().RunDoorwayProc(), 0) << "no procedure: the call still counts";
    EXPECT_EQ(game().Doorway.called, 1);
    Run("{ 5 } setdoorwayproc");
    struct DoorwayCase {
        int32_t controller;
        int called_before;
        int ran;
    };
    game().CombatantPlayers[0] = 2;
    // Controller 1 with a clear mark runs the procedure; the same controller with the mark set
    // does not, nor does controller 3. The mark ends at 1 in all three cases, whether the
    // procedure ran or not.
    for (const DoorwayCase& c : {DoorwayCase{1, 0, 1}, DoorwayCase{1, 1, 0}, DoorwayCase{3, 0, 0}}) {
        game().Players[2].SetControllingComputer(c.controller);
        game().Doorway.called = c.called_before;
        // Without this the 5 pushed by the first case would still be there and look like a second
        // run.
        in().ClearStack();
        EXPECT_EQ(game().RunDoorwayProc(), c.ran) << c.controller << c.called_before;
        EXPECT_EQ(testing::TypedStack(in()), c.ran ? "int:5" : "");
        EXPECT_EQ(game().Doorway.called, 1);
    }
    in().ClearStack();
    // The called mark is still 1 here and the earlier procedure runs all the same, so the
    // once-per-battle rule does not bind it. No status procedure was set, so that call returns 0
    // and adds nothing to the stack.
    EXPECT_EQ(game().RunPreDoorwayProc(), 1);
    EXPECT_EQ(game().RunDoorwayStatusProc(), 0);
    EXPECT_EQ(testing::TypedStack(in()), "int:1");
}

}  // namespace
}  // namespace qorse
