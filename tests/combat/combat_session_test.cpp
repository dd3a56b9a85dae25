// Battles requested by script and resolved by the autocalc hook: the fates the hook gives
// and what each becomes in the world and in the fixed records, the session operators and
// their errors, and battles whose armies are gone before their messages run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cities/building.h"
#include "cities/city.h"
#include "combat/combat_session.h"
#include "combat_fixture.h"
#include "support/log_reader.h"

namespace qorse::testing {
namespace {

class CombatSessionTest : public CombatTest {
protected:
    CombatSessionTest() {
        app_.interpreter->ClearStack();
        // Every battle is resolved at once.
        runner_.Execute("{ pop pop 1 } setautocalcshouldbeusedproc");
    }
    std::string Battle(Army* a, Army* d) { return CombatTest::Battle(a, d->id); }
};

// The hook gives attacker units 0..4 the fates survive, killed, retreat, captured and 7 (no
// fate), and kills both defenders: every group goes where its fate says.
TEST_F(CombatSessionTest, AutocalcFatesBecomeTheResultArmiesAndRecords) {
    Army* a = ArmyOf(3, 3, {kPlainType, kPlainType, kPlainType, kPlainType, kPlainType}, 0);
    Army* d = ArmyOf(4, 3, {kPlainType, kWarriorType}, 1);
    const int32_t d_id = d->id;
    runner_.Execute("{ -13 0 WILL_SURVIVE setunitfate -13 1 WILL_BE_KILLED setunitfate -13 2 WILL_RETREAT setunitfate "
                    "  -13 3 WILL_BE_CAPTURED setunitfate -13 4 7 setunitfate "
                    "  -14 0 WILL_BE_KILLED setunitfate -14 1 WILL_BE_KILLED setunitfate } setautocalcproc");
    ASSERT_TRUE(runner_.Execute(Battle(a, d)));
    ASSERT_EQ(network_.posted.size(), 1u);
    StartCombatMessage m;
    ASSERT_TRUE(Decode(network_.posted[0], &m));
    EXPECT_EQ(m.flags & 1, 1) << "the should-be-used hook asked for an automatic battle";
    EXPECT_EQ(m.defender_owner, 1);
    ASSERT_EQ(DeliverAll(), 1);

    EXPECT_EQ(MapArmies().size(), 3u) << "the live armies left the world; three result armies stand";
    // Survivors and captured stand on the attacker's cell, the retreated beside it without
    // their mark; the killed are records.
    std::vector<uint32_t> flags;
    std::vector<int32_t> cells;
    for (Army* x : MapArmies()) {
        cells.push_back(x->location);
        EXPECT_EQ(x->unit_count, 1);
        flags.push_back(x->flags & (kArmyRetreated | kArmyPrisoner | kArmyDeath));
    }
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0, kArmyPrisoner}));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], Loc(3, 3));
    EXPECT_TRUE(map().IsAdjacent(cells[1], Loc(3, 3))) << "the retreated army stepped aside";
    EXPECT_EQ(cells[2], Loc(3, 3));
    EXPECT_EQ(Fixed(-4)->unit_count, 1);
    EXPECT_EQ(Fixed(-4)->id, game().AttackerArmySpriteId);
    EXPECT_EQ(Fixed(-5)->unit_count, 0);
    EXPECT_EQ(Fixed(-6)->unit_count, 1);
    EXPECT_EQ(Fixed(-7)->unit_count, 2);
    EXPECT_EQ(Fixed(-7)->owner, 1);
    EXPECT_EQ(Fixed(-8)->unit_count, 1);
    EXPECT_EQ(Fixed(-10)->unit_count, 1);

    const int32_t survivor = Fixed(-4)->id;
    EXPECT_EQ(runner_.RunForIntegers("getcombatwinner getcombatloser defenderlost? getwinningarmy getlosingarmy "
                               "numattackerunits numdefenderunits getobjectofcombat"),
              "0 1 -1 " + std::to_string(survivor) + " -7 4 2 " + std::to_string(d_id));
    // Entry: unit type, index in its army, result code; the unit of fate 7 has none.
    EXPECT_EQ(runner_.RunForIntegers("0 whathappenedtoattackerunit 1 whathappenedtoattackerunit "
                               "2 whathappenedtoattackerunit 3 whathappenedtoattackerunit 1 whathappenedtodefenderunit"),
              "0 0 0 0 0 2 0 0 4 0 0 6 2 1 3");
    EXPECT_EQ(runner_.RunForIntegers("4 whathappenedtoattackerunit"), " | whathappenedtoattackerunit : bad unit number");
}

// What the place fought over makes of the result: its site's outcome procedures follow the
// start procedure in the site's slots, as the place's setup procedure answers all seven.
// Beaten keepers give the place to the attacker; one already conquered runs the ownership
// hook instead; otherwise the fates choose the procedure.
TEST_F(CombatSessionTest, ThePlacesSiteProcedureFollowsTheResult) {
    struct PlaceCase {
        const char* fates;  // of the attacker's unit, then of the keeper
        bool conquered_before;
        const char* runs;
        bool taken;
    };
    const PlaceCase cases[] = {
        {"WILL_SURVIVE WILL_BE_KILLED", false, "\"A\"", true},
        {"WILL_SURVIVE WILL_RETREAT", false, "\"E\"", true},
        {"WILL_SURVIVE WILL_BE_KILLED", true, "\"owner\"", true},
        {"WILL_BE_KILLED WILL_SURVIVE", false, "\"B\"", false},
        {"WILL_RETREAT WILL_SURVIVE", false, "\"C\"", false},
    };
    ASSERT_TRUE(runner_.Execute(
        "{ pop { \"start\" print } { \"A\" print } { \"B\" print } { \"C\" print } { \"D\" print } "
        "  { \"E\" print } { \"F\" print } } setterrainspritesetupprocproc "
        "{ pop pop \"owner\" print } setterrainspritechangeownershipproc"));
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.fates) + (c.conquered_before ? ", conquered before" : ""));
        Army* a = ArmyOf(5, 4, {kPlainType}, 0);
        Tree* place = KeptPlace(6, 4, *a);
        if (c.conquered_before) place->flags |= kTreeConquered;
        std::string fates(c.fates);
        const size_t gap = fates.find(' ');
        ASSERT_TRUE(runner_.Execute("{ -13 0 " + fates.substr(0, gap) + " setunitfate -14 0 " + fates.substr(gap + 1) +
                                    " setunitfate } setautocalcproc"));
        runner_.Lines();
        ASSERT_TRUE(runner_.Execute(CombatTest::Battle(a, place->id)));
        DeliverAll();
        EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{c.runs}));
        EXPECT_TRUE(place->IsConquered() == (c.taken || c.conquered_before));
        if (c.taken) {
            EXPECT_EQ(place->owner, 0);
            EXPECT_EQ(Fixed(-4)->unit_count, 1);
            EXPECT_EQ(game().DefenderArmySpriteId, -1);
        }
        game().RemoveSprite(place);
        for (Army* x : MapArmies()) game().RemoveSprite(x);
        game().FreeRemovedSprites();
    }
}

// A building's site comes from its description's combat procedure, run with the building's
// id: taken, the building runs the win procedure with the attacker and the building; an
// answer of the wrong size is a script error that leaves the site empty, and nothing runs.
TEST_F(CombatSessionTest, ABuildingsDescriptionGivesItsBattlesSite) {
    ASSERT_TRUE(runner_.Execute("2 createbuildinginfolist 3 0 10 1 \"tower\" { } { } 7 0 1 2 3 4 76 48 addbuildinginfo "
                                "{ -13 0 WILL_SURVIVE setunitfate -14 0 WILL_BE_KILLED setunitfate } setautocalcproc"));
    for (const char* proc : {"{ pop 0 0 { } { pop pop \"won\" print } { pop pop \"held\" print } }",
                             "{ pop { pop pop \"won\" print } }"}) {
        SCOPED_TRACE(proc);
        ASSERT_TRUE(runner_.Execute(std::string("10 3 1 BI_COMBAT_PROC ") + proc + " setbuildinginfodata"));
        Army* a = ArmyOf(5, 4, {kPlainType}, 0);
        auto* b = new Building(&cities_->building_rules, 1, 0, 3, 10, 1, -1, -1, -1);
        ASSERT_GE(map().AddSprite(b, Loc(6, 4)), 0);
        b->block.location = b->location;
        b->garrison = std::make_unique<Army>(1);
        b->garrison->id = b->id;
        b->garrison->AddUnit(NewUnit(*a, kPlainType));
        ASSERT_NE(b->GetInfo(), nullptr);
        runner_.Lines();
        ASSERT_TRUE(runner_.Execute(CombatTest::Battle(a, b->id)));
        DeliverAll();
        const bool answered = std::string(proc).find("0 0") != std::string::npos;
        EXPECT_EQ(runner_.Lines(), answered ? std::vector<std::string>{"\"won\""}
                                            : std::vector<std::string>{"pop : bad operand stack change"});
        // The garrison fell, and the attacker's army holds the building now.
        ASSERT_NE(b->garrison, nullptr);
        EXPECT_EQ(b->garrison->id, b->id);
        EXPECT_EQ(game().AttackerArmySpriteId, b->id);
        EXPECT_EQ(Fixed(-4)->id, b->id);
        app_.interpreter->ClearStack();
    }
}

// A city whose garrison falls goes to the attacker, whose survivors go in as its new garrison
// and lead in what they captured; the garrison is the defender side's army.
TEST_F(CombatSessionTest, TheWinnerGoesIntoTheCityItTook) {
    game().Players[1].flags |= kPlayerActive;
    auto* city = Add<City>(6, 4);
    city->owner = 1;
    Army* a = ArmyOf(5, 4, {kPlainType, kPlainType}, 0);
    Army* g = ArmyOf(6, 3, {kPlainType, kPlainType}, 1);
    ASSERT_EQ(g->EnterContainer(*city, false), 1);
    ASSERT_TRUE(runner_.Execute("{ -13 0 WILL_SURVIVE setunitfate -13 1 WILL_SURVIVE setunitfate "
                                "  -14 0 WILL_BE_KILLED setunitfate -14 1 WILL_BE_CAPTURED setunitfate } setautocalcproc"));
    ASSERT_TRUE(runner_.Execute(CombatTest::Battle(a, city->id)));
    DeliverAll();
    EXPECT_EQ(city->owner, 0);
    Army* inside = game().FindArmy(city->id, kFindWriteScope);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->owner, 0);
    EXPECT_EQ(inside->unit_count, 2);
    EXPECT_EQ(inside->flags & kArmyContainerBits, kArmyFromCity);
    EXPECT_EQ(Fixed(-4)->id, city->id);
    EXPECT_EQ(game().AttackerArmySpriteId, city->id);
    // Only the prisoner is left on the map, led by the garrison.
    const std::vector<Army*> outside = MapArmies();
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0]->escort, city->id);
    EXPECT_EQ(inside->prisoner, outside[0]->id);
}

TEST_F(CombatSessionTest, OperatorErrorsAndPlainAnswers) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"5 0 1 setunitfate", " | setunitfate : not an autocalc army"},
        {"-13 0 1 setunitfate", " | setunitfate : bad unit or fate"},
        {"-14 0 getunitfate", "0 | getunitfate : bad unit or fate"},
        {"5 1 getfatecount", "-1 | getfatecount : not an autocalc army"},
        {"5 1 getfatebits", "0 | getfatebits : not an autocalc army"},
        {"15 whathappenedtoattackerunit", " | whathappenedtoattackerunit : bad unit number"},
        {"getcombatwinner", "-2"},
        {"2 0 1 setincombatspoils", " | setincombatspoils : error - player not attacker or defender"},
        {"0 9 1 setincombatspoils", " | setincombatspoils : invalid spoils type"},
        {"40 setcombatcountdown getcombatcountdown 3 setendcombatquestionticks getendcombatquestionticks",
         "40 3"},
        {"getdoorwaycalled getcityincombat", "0 -1"},
    };
    for (const Case& c : cases) EXPECT_EQ(runner_.RunForIntegers(c.text), c.expected) << c.text;
    EXPECT_EQ(runner_.RunForTypes("{ 1 } setautocalcproc getautocalcproc setgocallback getgocallback"),
              "proc[1]");
    // The go ready mask answers 1, not -1, for a ready player.
    game().PlayerGo = 0x2;
    EXPECT_EQ(runner_.RunForIntegers("1 getplayergo 0 getplayergo"), "1 0");
}

TEST_F(CombatSessionTest, ArmyShareSumsTheUnitsValueTimesTheTypesFactor) {
    UnitType* t = armies_->unit_types.Get(kPlainType);
    t->food_factor = 256;  // 1.0
    t->gold_factor = 512;  // 2.0
    Army* a = ArmyOf(3, 3, {kPlainType, kPlainType}, 0);
    const std::string id = std::to_string(a->id);
    runner_.Execute("{ pop pop 3 } setunitbartervalueproc");
    EXPECT_EQ(runner_.RunForIntegers(id + " FOOD getarmyshare " + id + " GOLD getarmyshare " + id +
                                     " CRYSTALS getarmyshare " + id + " FAME getarmyshare"),
              "6 12 0 0");
}

TEST_F(CombatSessionTest, StartCombatRefusesWhatCannotFight) {
    Army* a = ArmyOf(3, 3, {kPlainType}, 0);
    Army* own = ArmyOf(5, 5, {kPlainType}, 0);
    const std::string ai = std::to_string(a->id);
    EXPECT_EQ(runner_.RunForIntegers(ai + " 900 startcombat"), " | startcombat : no defender");
    EXPECT_EQ(runner_.RunForIntegers(ai + " " + ai + " startcombat"), " | startcombat : attacking self!");
    EXPECT_EQ(runner_.RunForIntegers(ai + " " + std::to_string(own->id) + " startcombat"),
              " | startcombat : attacking own player's army");
    EXPECT_EQ(runner_.RunForIntegers("901 " + ai + " startcombat"), " | startcombat : no attacker");
    EXPECT_TRUE(network_.posted.empty());
}

// A battle at a cell: the player's first army against the next of another owner, moved
// onto the cell; missing ones are made of unit type 0, the opponent for the wandering
// monsters a column west.
TEST_F(CombatSessionTest, ABattleAtACellPairsOrMakesItsArmies) {
    EXPECT_EQ(StartCombatAt(game(), 0, -1), 0);
    EXPECT_EQ(StartCombatAt(game(), 16, Loc(5, 5)), 0);
    EXPECT_TRUE(network_.posted.empty());

    Army* own = ArmyOf(3, 3, {kPlainType}, 0);
    Army* other = ArmyOf(9, 9, {kPlainType}, 1);
    ASSERT_EQ(StartCombatAt(game(), 0, Loc(6, 6)), 1);
    EXPECT_EQ(own->location, Loc(6, 6));
    EXPECT_EQ(other->location, Loc(6, 6));
    ASSERT_EQ(network_.posted.size(), 1u);
    StartCombatMessage m;
    ASSERT_TRUE(Decode(network_.posted[0], &m));
    EXPECT_EQ(m.attacker, own->id);
    EXPECT_EQ(m.defender, other->id);
    network_.posted.clear();

    // Player 2 has no army and no opponent follows it in the list: both are made.
    const size_t before = MapArmies().size();
    ASSERT_EQ(StartCombatAt(game(), 2, Loc(8, 4)), 1);
    EXPECT_EQ(MapArmies().size(), before + 2);
    ASSERT_TRUE(Decode(network_.posted.back(), &m));
    Army* made = MapArmy(m.attacker);
    Army* monster = MapArmy(m.defender);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(monster, nullptr);
    EXPECT_EQ(made->owner, 2);
    EXPECT_EQ(monster->owner, 15);
    EXPECT_EQ(made->location, Loc(8, 4));
    EXPECT_EQ(monster->location, Loc(8, 4));
    EXPECT_EQ(made->units[0].type, 0);
}

// A script asks for the battle under way to be decided: the autocalc hook gives the figures
// still standing their fates, and the fallen play their death.
TEST_F(CombatSessionTest, InCombatAutocalcGivesTheStandingFiguresTheirFates) {
    Army* a = ArmyOf(3, 3, {kPlainType}, 0);
    Army* d = ArmyOf(4, 3, {kPlainType}, 1);
    Army* gone = ArmyOf(5, 3, {kPlainType}, 1);
    gone->flags |= kArmyRetreated;
    Fixed(kAttackerArmyId)->owner = 0;
    Fixed(kDefenderArmyId)->owner = 1;
    ASSERT_TRUE(runner_.Execute("{ -14 0 WILL_BE_KILLED setunitfate } setautocalcproc incombatautocalc"));
    EXPECT_EQ(a->flags & (kArmyDeath | kArmyRetreated | kArmyPrisoner), 0u);
    EXPECT_TRUE(d->flags & kArmyDeath);
    EXPECT_EQ(d->action, kArmyActionDie);
    EXPECT_EQ(gone->flags & (kArmyDeath | kArmyRetreated), kArmyRetreated) << "out of the battle already";
}

// A hook that takes the battle's armies away mid-battle, and a message naming armies that do
// not exist, are dropped with a debug line.
TEST_F(CombatSessionTest, BattlesWhoseArmiesAreGoneAreDropped) {
    DebugCapture debug;
    Army* a = ArmyOf(3, 3, {kPlainType}, 0);
    Army* d = ArmyOf(4, 3, {kPlainType}, 1);
    const int32_t d_id = d->id;
    runner_.Execute("{ " + std::to_string(a->id) + " deletearmynow } setautocalcproc");
    ASSERT_TRUE(runner_.Execute(Battle(a, d)));
    DeliverAll();
    EXPECT_NE(debug.Text().find("an army of the battle is gone"), std::string::npos) << debug.Text();
    ASSERT_NE(MapArmy(d_id), nullptr) << "the defender keeps its units";
    EXPECT_EQ(MapArmy(d_id)->unit_count, 1);

    StartCombatMessage m{900, 0, 901, 1, Loc(1, 1), Loc(2, 1), 7, 1};
    network_.posted.push_back(Encode(m));
    EXPECT_EQ(DeliverAll(), 1);
    EXPECT_NE(debug.Text().find("START_COMBAT: the attacker no longer exists"), std::string::npos);
    EndCombatMessage e;
    e.attacker = 900;
    e.object = 901;
    network_.posted.push_back(Encode(e));
    EXPECT_EQ(DeliverAll(), 1);
}

TEST_F(CombatSessionTest, TestAutocalcRunsTheHookOnTwoArmiesAndAppliesNothing) {
    Army* a = ArmyOf(3, 3, {kPlainType, kPlainType}, 0);
    Army* d = ArmyOf(4, 3, {kPlainType}, 1);
    runner_.Execute("{ -13 1 WILL_BE_KILLED setunitfate } setautocalcproc");
    EXPECT_EQ(runner_.RunForIntegers(std::to_string(a->id) + " " + std::to_string(d->id) +
                               " testautocalc -13 WILL_BE_KILLED getfatebits -14 FATE_UNKNOWN getfatecount"),
              "2 1");
    EXPECT_EQ(a->unit_count, 2);
    EXPECT_TRUE(network_.posted.empty());
}

TEST(CombatMessages, PayloadsTravelWhole) {
    const StartCombatMessage s{7, 1, 9, 15, 33, 34, -5, 1};
    StartCombatMessage s2;
    ASSERT_TRUE(Decode(Encode(s), &s2));
    EXPECT_EQ(s2, s);
    EndCombatMessage e;
    e.attacker = 3;
    e.object = 4;
    e.seed = -9;
    e.level_ids[2] = 12;
    e.level_status[2] = 1;
    e.flags = 1;
    e.attacker_spoils[2] = 256 * 5;
    e.defender_spoils[4] = -256;
    EndCombatMessage e2;
    ASSERT_TRUE(Decode(Encode(e), &e2));
    EXPECT_EQ(e2, e);
    const LeaveCombatMessage l{3, 15};
    LeaveCombatMessage l2;
    ASSERT_TRUE(Decode(Encode(l), &l2));
    EXPECT_EQ(l2, l);
    const GoMessage g{1, 2, 250};
    GoMessage g2;
    ASSERT_TRUE(Decode(Encode(g), &g2));
    EXPECT_EQ(g2, g);
    EXPECT_FALSE(Decode(Encode(g), &s2)) << "a record of another type";
}

}  // namespace
}  // namespace qorse::testing
