// The building record's operators and the description and cost tables, by table: results,
// errors and stack effects; the data ids with their owner rule, the networked set, and the
// hooks a building runs at turn start and for its barter value.

#include <gtest/gtest.h>

#include "building_fixture.h"
#include <map>
#include <set>

#include "messages/message_types.h"
#include "qorse/game_operator_table.h"

namespace qorse {
namespace {

using testing::BuildingTest;
using testing::Case;

// Every building operator is in the game's table, once.
TEST(BuildingOperatorTable, EveryNameIsRegisteredOnce) {
    const std::set<std::string> expected = {
        "getbuildingdata", "setbuildingdata", "nsetbuildingdata", "currentbuilding", "setbuildingdeltaproc",
        "setbuildingbartervalueproc", "buildingbartervalue", "createbuildinginfolist", "addbuildinginfo",
        "setbuildingposition", "getbuildinginfodata", "setbuildinginfodata", "createbuildingrequirementslist",
        "getbuildingrequirementdata", "setbuildingrequirementdata", "canbuildbuilding?", "costbuildbuilding",
        "enumbuildbuilding", "addbuilding", "addchildbuilding", "addsatellite", "destroybuilding",
        "getbuildingparent", "issatellite", "satellitegetstrongholdlevel", "getcapitolfaiths", "enumchildren",
        "iscontrolledbuilding?", "canstayinside?", "enterbuilding", "entersprite", "exitbuilding", "kickarmyout",
        "setcitychildoffsets", "setsatellitechildoffsets", "setlibraryoffset", "setwatchtoweroffset",
        "setspecialbuildingoffset", "setwatchtowersightradius", "upgradebuilding", "setbuildinglevel", "buybuilding",
        "buybuildingoffaith", "givebuilding", "canupgradebuilding?", "upgradebuildingcost",
        "canupgradebuilding_getresourcesinfo", "canaffordbuilding?", "canaffordbuilding_getresourcesinfo",
        "upkeepbuildingcost", "buildingmaxlevel"};
    ASSERT_EQ(expected.size(), 51u);
    std::set<std::string> ours;
    for (const OperatorEntry& e : testing::AllBuildingOperators()) EXPECT_TRUE(ours.insert(e.name).second) << e.name;
    EXPECT_EQ(ours, expected);
    std::map<std::string, int> in_game;
    for (const OperatorEntry& e : GameOperatorTable()) ++in_game[e.name];
    for (const std::string& name : expected) EXPECT_EQ(in_game[name], 1) << name;
}

// Without a game every operator takes its operands, finds nothing and changes nothing.
TEST(BuildingOperatorsWithoutGame, TakeTheirOperandsAndFindNothing) {
    testing::TempFolder dir("buildings_bare");
    testing::ScriptRunner runner(dir / "out.log");
    Interpreter in(testing::AllBuildingOperators(), ConstantTable());
    runner.Attach(in);
    const Case cases[] = {
        {"200 0 getbuildingdata", " | getbuildingdata : building doesn't exist"},
        {"200 0 5 setbuildingdata 200 0 5 nsetbuildingdata",
         " | setbuildingdata : building doesn't exist | nsetbuildingdata : building doesn't exist"},
        {"currentbuilding 200 issatellite 200 iscontrolledbuilding? 200 getcapitolfaiths 200 buildingmaxlevel",
         "int:-1 int:0 int:0 int:-1 int:-1 int:3"},
        {"5 createbuildinginfolist", " | createbuildinginfolist : failed to create building info list"},
        {"1 0 1 canbuildbuilding? 1 0 1 costbuildbuilding",
         "int:0 int:0 int:0 int:0 int:0 | costbuildbuilding : building type 1 level 1 faith 0 requirements not defined"},
        {"1 2 3 4 5 6 7 addbuilding 1 2 3 4 addsatellite", " | addsatellite : city_1 doesn't exist"},
        {"200 upgradebuildingcost", "int:0 int:0 int:0 int:0 int:0 | upgradebuildingcost : no building or city"},
        {"{ } setbuildingdeltaproc 1 2 3 4 5 6 setcitychildoffsets 1 2 3 4 setwatchtowersightradius", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(runner.RunForTypes(c.text), c.result) << c.text;
}

class BuildingRecordTest : public BuildingTest {
protected:
    BuildingRecordTest() {
        b_ = AddBuildingAt(3, 4, 2, kBuildingLibrary, 2, -1, 5);
        b_->block.research_line = 7;
        b_->block.research = 40;
        b_->experience = 3 * 256;
        id_ = std::to_string(b_->id);
    }
    // The text with every word "B" replaced by the building's id.
    std::string B(const std::string& text) {
        std::string out;
        size_t start = 0;
        for (size_t end; start <= text.size(); start = end + 1) {
            end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(start, end - start);
            out += (out.empty() ? "" : " ") + (word == "B" ? id_ : word);
        }
        return out;
    }
    Building* b_;
    std::string id_;
};

TEST_F(BuildingRecordTest, DataIdsAreInvalidUntilTheDescriptionListExists) {
    Check({{B("B BUILDING_TYPE getbuildingdata"),
            " | getbuildingdata : invalid data_id | getbuildingdata : Invalid data_id"}});
    Check({{"4 createbuildinginfolist", ""}});
    Check({
        {B("B BUILDING_TYPE getbuildingdata B BUILDING_LEVEL getbuildingdata B BUILDING_FAITH getbuildingdata"),
         "int:14 int:2 int:5"},
        {B("B BUILDING_LOCATION getbuildingdata B BUILDING_OWNER getbuildingdata B BUILDING_EXPERIENCE getbuildingdata"),
         "int:" + std::to_string(Loc(3, 4)) + " int:2 fixed:768"},
        {B("B BUILDING_LINE_OF_RESEARCH getbuildingdata B BUILDING_ACCUMULATED_RESEARCH getbuildingdata"),
         "int:7 int:40"},
        {B("B 16 getbuildingdata"), " | getbuildingdata : invalid data_id | getbuildingdata : Invalid data_id"},
        {"999 0 getbuildingdata", " | getbuildingdata : building doesn't exist"},
        {B("B BUILDING_RACE 70000 setbuildingdata B BUILDING_RACE getbuildingdata"), "int:4464"},
        {B("B BUILDING_GOLD 2.75 setbuildingdata B BUILDING_GOLD getbuildingdata"), "int:2"},
        {B("B BUILDING_EXPERIENCE 1.5 setbuildingdata B BUILDING_EXPERIENCE getbuildingdata"), "fixed:384"},
        {B("B BUILDING_FOOD \"x\" setbuildingdata B BUILDING_FOOD getbuildingdata"),
         "int:0 | setbuildingdata : Invalid Operand Type"},
        {B("B 16 1 setbuildingdata"), " | setbuildingdata : invalid data_id | setbuildingdata : Invalid data_id"},
    });
    // The location id is the sprite's own, not the block's copy.
    b_->block.location = 1;
    Check({{B("B BUILDING_LOCATION getbuildingdata"), "int:" + std::to_string(Loc(3, 4))}});
    // Any set of the owner clears the research, even one that is refused.
    Check({{B("B BUILDING_OWNER \"x\" setbuildingdata"), " | setbuildingdata : Invalid Operand Type"}});
    EXPECT_EQ(b_->block.owner, 2);
    EXPECT_EQ(b_->block.research_line, -1);
    EXPECT_EQ(b_->block.research, 0);
    // TURN_BUILDING and TEMP_BUILDING resolve.
    game().CurrentBuilding = b_;
    Check({{"TURN_BUILDING BUILDING_TYPE getbuildingdata TEMP_BUILDING BUILDING_OWNER getbuildingdata", "int:14 int:-1"}});
}

TEST_F(BuildingRecordTest, TheNetworkedSetPostsNumbersOnlyAndAppliesOnReceipt) {
    Check({{"4 createbuildinginfolist", ""}});
    Check({
        {B("B BUILDING_GOLD \"str\" nsetbuildingdata B BUILDING_GOLD { } nsetbuildingdata"), ""},
    });
    in().ClearStack();
    in().PushInt(b_->id);
    in().PushInt(13);
    in().Push(kNullObject);
    runner_.Execute("nsetbuildingdata");
    EXPECT_EQ(in().Count(), 0);
    EXPECT_TRUE(net_.posted.empty());
    b_->block.research_line = 7;
    Check({{B("B BUILDING_GOLD 9 nsetbuildingdata B BUILDING_OWNER 3 nsetbuildingdata B 17 1 nsetbuildingdata"), ""}});
    ASSERT_EQ(net_.posted.size(), 3u);
    EXPECT_EQ(net_.posted[0].type(), SET_BUILDING_DATA);
    EXPECT_EQ(net_.posted[0].PayloadI32(0), b_->id);
    EXPECT_EQ(net_.posted[0].PayloadI32(4), 13);
    EXPECT_EQ(net_.posted[0].PayloadI32(8), static_cast<int32_t>(kInteger));
    EXPECT_EQ(net_.posted[0].PayloadI32(12), 9);
    EXPECT_EQ(b_->block.gold, 0) << "nothing changes before the message runs";
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(b_->block.gold, 9);
    EXPECT_EQ(b_->block.owner, 3);
    EXPECT_EQ(b_->block.research_line, -1);
    // The bad id is reported on receipt, as the plain set reports it.
    EXPECT_EQ(runner_.Lines(),
              (std::vector<std::string>{"nsetbuildingdata : invalid data_id", "nsetbuildingdata : Invalid data_id"}));
    // A pointer value arriving from a peer is refused.
    SetBuildingDataMessage m{b_->id, 13, ScriptObject{kString, 1}};
    GameMessage msg = Encode(m);
    EXPECT_FALSE(BuildingMessageHandlers()[3].handle(game(), msg));
    EXPECT_EQ(b_->block.gold, 9);
}

TEST_F(BuildingRecordTest, HooksAndTheCurrentBuilding) {
    Check({
        {B("B buildingbartervalue"), "int:" + id_},  // no procedure: the id pushed is read back
        {"{ pop 2.5 } setbuildingbartervalueproc " + B("B buildingbartervalue"), "int:2"},
        {"{ pop \"x\" } setbuildingbartervalueproc " + B("B buildingbartervalue"), "int:1 | pop : Invalid Operand Type"},
        {"setbuildingdeltaproc", " | setbuildingdeltaproc : Operand Stack Underflow"},
        {"currentbuilding", "int:-1"},
    });
    EXPECT_TRUE(rules().delta_proc.is_null());
    app_.LocalSelection().slots[0].sprite_id = 999;
    app_.LocalSelection().slots[1].sprite_id = b_->id;
    Check({{"currentbuilding", "int:" + id_}});
}

// Turn start: the description's procedure first, then the delta into the owner's stock;
// the army inside adds its own only when the building has a delta procedure.
TEST_F(BuildingRecordTest, TurnStartProducesThroughTheOwnersStock) {
    Check({{"4 createbuildinginfolist", ""}});
    {
        testing::DebugCapture debug;
        b_->BeginTurn();
        EXPECT_EQ(debug.NewLines(), std::vector<std::string>{"bi=NULL in Building::BeginTurn"});
    }
    EXPECT_EQ(runner_.Lines(), std::vector<std::string>{});
    Player& owner = game().Players[2];
    EXPECT_EQ(owner.stocks[kGold], 0);

    // The description's begin-turn procedure sees the building as TURN_BUILDING and changes
    // what the delta procedure then reads.
    Check({{"5 0 14 2 \"lib\" { TURN_BUILDING BUILDING_GOLD 4 setbuildingdata } { } 0 0 0 0 0 0 0 0 "
            "addbuildinginfo",
            ""}});
    b_->SetBlock(b_->block);
    ASSERT_EQ(b_->info_index, 0);
    Check({{"{ BUILDING_GOLD getbuildingdata 1 exch 0 exch 0.5 2 } setbuildingdeltaproc", ""}});
    owner.stocks[kFood] = 256;
    b_->BeginTurn();
    EXPECT_EQ(owner.stocks[kFood], 512);
    EXPECT_EQ(owner.stocks[kFame], 0);
    EXPECT_EQ(owner.stocks[kGold], 4 * 256);
    EXPECT_EQ(owner.stocks[kCrystals], 128);
    EXPECT_EQ(owner.stocks[kInitiates], 512);

    // A delta procedure that leaves a non-number gives nothing.
    Check({{"{ pop 1 2 3 4 \"x\" } setbuildingdeltaproc", ""}});
    b_->BeginTurn();
    EXPECT_EQ(owner.stocks[kFood], 512);
    // A library with an army inside and a line of research advances it.
    b_->garrison = std::make_unique<Army>(2);
    b_->block.research_line = 3;
    b_->block.research = 0;
    rules().delta_proc = kNullObject;
    in().ExecuteText("{ pop 2.9 }");
    rules().research_delta_proc = in().Pop();
    b_->BeginTurn();
    EXPECT_EQ(b_->block.research, 2);
    EXPECT_EQ(owner.stocks[kFood], 512) << "no delta procedure: the army adds nothing";
}

// The world's turn pass runs the begin-turn of the current player's buildings only, and
// forgets the turn building afterwards.
TEST_F(BuildingRecordTest, TheTurnPassProducesForTheCurrentPlayersBuildings) {
    Check({{"4 createbuildinginfolist { pop 0 0 3 0 0 } setbuildingdeltaproc", ""}});
    Building* foreign = AddBuildingAt(9, 9, 4, kBuildingBarracks, 1);
    game().CurrentPlayer = 2;
    testing::DebugCapture debug;
    world_->BeginTurnOf(2);
    EXPECT_EQ(game().Players[2].stocks[kGold], 3 * 256);
    EXPECT_EQ(game().Players[4].stocks[kGold], 0);
    EXPECT_EQ(game().CurrentBuilding, nullptr);
    // Each building's income counts in its owner's prediction too.
    int32_t sums[5] = {};
    world_->AddOwnedResourceDeltas(4, sums);
    EXPECT_EQ(sums[kGold], 3 * 256);
    EXPECT_EQ(foreign->block.owner, 4);
}

// What a building sees: a watch tower by its level, a training building by its description,
// any other type nothing, and with an army inside the farther of the two.
TEST_F(BuildingTest, SightRadiusByTypeLevelAndArmy) {
    ASSERT_TRUE(rules().infos.Create(4));
    BuildingInfo barracks;
    barracks.type = kBuildingBarracks;
    barracks.level = 1;
    barracks.sight_radius = 6;
    ASSERT_EQ(rules().infos.Add(barracks), 0);
    BuildingInfo temple = barracks;
    temple.type = kBuildingGreatTemple;
    ASSERT_EQ(rules().infos.Add(temple), 1);
    struct Row {
        int32_t type, level;
        bool army;
        int32_t radius;
    };
    Army probe(0);
    const int32_t army = probe.GetSightRadius();
    const Row rows[] = {
        {kBuildingWatchTower, 0, false, 0},  {kBuildingWatchTower, 1, false, 8},
        {kBuildingWatchTower, 3, false, 16}, {kBuildingWatchTower, 5, false, 16},
        {kBuildingBarracks, 1, false, 6},    {kBuildingBarracks, 2, false, 0},
        {kBuildingGreatTemple, 1, false, 0}, {kBuildingGreatTemple, 1, true, std::max(6, army)},
        {kBuildingBarracks, 2, true, army},
    };
    int32_t x = 0;
    for (const Row& r : rows) {
        Building* b = AddBuildingAt(x++, 1, 0, r.type, r.level);
        if (r.army) b->garrison = std::make_unique<Army>(0);
        EXPECT_EQ(b->GetSightRadius(), r.radius) << r.type << " level " << r.level << (r.army ? " with army" : "");
    }
}

// The description table: lookups by faith key, type and level find the first record.
TEST_F(BuildingTest, DescriptionsByTable) {
    Check({
        {"0 createbuildinginfolist", " | createbuildinginfolist : failed to create building info list"},
        {"1 2 3 4 getbuildinginfodata", " | getbuildinginfodata : buildinginfo not found"},
        {"2 createbuildinginfolist", ""},
        {"3 0 10 1 \"barracks\" { } { } 7 \"b.kel\" 1 2 3 4 76 48 addbuildinginfo", ""},
        {"3 0 10 1 \"second\" { } { } 8 0 1 2 3 4 76 48 addbuildinginfo", ""},
        {"3 0 10 1 \"third\" { } { } 8 0 1 2 3 4 76 48 addbuildinginfo", " | addbuildinginfo : addbuildinginfo failed"},
        {"10 3 1 BI_ICON getbuildinginfodata 10 3 1 BI_SIGHT_RADIUS getbuildinginfodata 10 3 1 BI_NAME getbuildinginfodata",
         "int:7 int:4 str:\"barracks\""},
        {"10 3 1 BI_KELFILE_PROC getbuildinginfodata 10 3 1 6 getbuildinginfodata",
         "str:\"b.kel\" | getbuildinginfodata : invalid data_id"},
        {"10 3 1 BI_SIGHT_RADIUS 9 setbuildinginfodata 10 3 1 BI_SIGHT_RADIUS getbuildinginfodata", "int:9"},
        {"10 3 1 BI_ICON \"x\" setbuildinginfodata", " | setbuildinginfodata : Invalid Operand Type"},
        {"10 3 1 7 5 setbuildinginfodata",
         " | setbuildinginfodata : invalid data_id"},
        {"0 3 10 1 9 9 9 9 setbuildingposition 0 3 10 2 1 1 1 1 setbuildingposition",
         " | setbuildingposition : setbuildingposition failed"},
        // A name that is no string is reported and the record goes on; the first non-number
        // ends the operator, the operands below it left on the stack.
        {"3 0 10 1 5 { } { } \"x\" 0 1 2 3 4 76 48 addbuildinginfo",
         "int:3 int:0 int:10 int:1 int:5 proc[0] proc[0] | addbuildinginfo : Invalid Operand Type"},
        {"3 0 10 1 \"n\" { } { } 7 0 1 2 3 \"x\" 76 48 addbuildinginfo",
         "int:3 int:0 int:10 int:1 str:\"n\" proc[0] proc[0] int:7 int:0 int:1 int:2 int:3 | addbuildinginfo : Invalid "
         "Operand Type"},
    });
    BuildingInfo* first = rules().infos.Get(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->positions[0], 9) << "the position goes to the first of two equal keys";
    EXPECT_EQ(rules().infos.Get(1)->positions[0], 1);
    EXPECT_EQ(first->extra_value, 48);
    EXPECT_EQ(first->last_value, 76);
    EXPECT_EQ(rules().infos.count(), 2) << "a record with a bad number is not added";
}

// The cost table: 24.8 amounts by resource id, FAME not held, whole units in the costs.
TEST_F(BuildingTest, RequirementsByTable) {
    Check({
        {"10 0 1 canbuildbuilding?", "int:0"},
        {"10 0 1 FOOD 5 setbuildingrequirementdata", " | setbuildingrequirementdata : buildingrequirements not found"},
        {"0 createbuildingrequirementslist",
         " | createbuildingrequirementslist : failed to create building requirements list"},
        {"4 createbuildingrequirementslist", ""},
    });
    for (int32_t level : {1, 2, 4}) ASSERT_TRUE(rules().requirements.Set({10, level, 0, 0, 0, 0, 0, 0}));
    Check({
        {"10 0 1 canbuildbuilding? 10 0 3 canbuildbuilding? \"x\" 0 1 canbuildbuilding?",
         "int:-1 int:0 | canbuildbuilding? : Invalid Operand Type | canbuildbuilding? : invalid data"},
        {"10 0 1 GOLD 2.5 setbuildingrequirementdata 10 0 1 FOOD 3 setbuildingrequirementdata "
         "10 0 1 INITIATES 1 setbuildingrequirementdata 10 0 1 CRYSTALS 0.75 setbuildingrequirementdata",
         ""},
        {"10 0 1 GOLD getbuildingrequirementdata 10 0 1 FOOD getbuildingrequirementdata", "fixed:640 fixed:768"},
        {"10 0 1 FAME 5 setbuildingrequirementdata", " | setbuildingrequirementdata : invalid data_id"},
        {"10 0 1 FAME getbuildingrequirementdata", "int:-1 | getbuildingrequirementdata : invalid data_id"},
        {"10 0 1 GOLD \"x\" setbuildingrequirementdata", " | setbuildingrequirementdata : Invalid Operand Type"},
        {"10 0 1 costbuildbuilding", "int:3 int:2 int:0 int:1"},
        {"10 0 { } enumbuildbuilding", "int:1 int:2"},
        {"10 0 { exit } enumbuildbuilding", "int:1"},
        {"10 0 5 enumbuildbuilding", "int:10 int:0 | enumbuildbuilding : Invalid Operand | enumbuildbuilding : invalid data"},
        {"\"x\" 0 { } enumbuildbuilding",
         " | enumbuildbuilding : Invalid Operand Type | enumbuildbuilding : invalid data"},
    });
    // Setting a record with the same key replaces it.
    ASSERT_TRUE(rules().requirements.Set({10, 1, 0, 0, 0, 256, 0, 0}));
    Check({{"10 0 1 GOLD getbuildingrequirementdata", "fixed:256"}});
}

TEST_F(BuildingTest, TheKelFileProcedureNamesTheFile) {
    Check({{"2 createbuildinginfolist", ""},
           {"3 0 10 1 \"b\" { } { } 7 { pop pop pop pop \"tower.kel\" } 1 2 3 4 76 48 addbuildinginfo", ""}});
    BuildingInfo* info = rules().infos.Get(0);
    // Without a graphic pool no kel is made, but the procedure was asked with its four values.
    EXPECT_EQ(BuildingInfoList::GetKel(*info, game(), in(), 2), -1);
    EXPECT_EQ(in().Count(), 0);
}

}  // namespace
}  // namespace qorse
