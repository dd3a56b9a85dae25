// The diplomatic brain's three runs, the players' historic events and their operators, run
// through scripts as the start scripts use them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/diplomacy.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

class DiplomacyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<OperatorEntry> ops(DiplomacyOperators().begin(), DiplomacyOperators().end());
        // What a procedure that loads a game does to the list it is walked from.
        ops.push_back({"clearevents", [](Interpreter& i) { GameOf(i)->Players[1].ClearHistoricEvents(); }});
        app_.AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
        runner_.Attach(in());
    }
    Interpreter& in() { return *app_.interpreter; }
    Game& game() { return app_.game; }
    Player& player(int p) { return game().Players[static_cast<size_t>(p)]; }
    std::string Record() {
        std::string s;
        for (int32_t id = 0; id <= 8; ++id) {
            int32_t v = 0;
            game().Diplomacy.GetData(id, &v);
            s += (id ? " " : "") + std::to_string(v);
        }
        return s;
    }

    App app_;
    testing::TempFolder dir_{"diplomacy"};
    testing::ScriptRunner runner_{dir_ / "script.log"};
};

TEST_F(DiplomacyTest, TheBarterRunIsJudgedByAPartyOrTheOneMeStandsBetterWith) {
    // The brain answers a procedure that leaves the kind and the record's values.
    ASSERT_TRUE(runner_.Execute(
        "{ pop { 0 1 8 { getdiplomaticdata } for } } setdiplomaticbrain"));
    struct Case {
        int32_t me;
        int32_t level_a, level_b;  // me's diplomatic levels towards 2 and 5
        std::string record;        // me p1 p2 v1 v2 winner loser contact1 contact2
    };
    // The market value of side s as judge j sees it: 10 j + s, so the judge shows.
    const Case cases[] = {
        {2, 0, 0, "2 2 5 21 20 5 2 0 1"},
        {5, 0, 0, "5 2 5 51 50 5 2 1 0"},
        {7, 40, 40, "7 2 5 51 50 5 2 0 0"},
        {7, 50, 40, "7 2 5 21 20 5 2 0 0"},
    };
    for (const Case& c : cases) {
        in().ClearStack();
        player(c.me).relations[2].diplomatic_level = c.level_a;
        player(c.me).relations[5].diplomatic_level = c.level_b;
        RunBarterDiplomacyBrain(game(), player(c.me), 2, 5, [](int32_t judge, int32_t side) { return 10 * judge + side; });
        EXPECT_EQ(Record(), c.record) << c.me;
        EXPECT_EQ(testing::IntegerStack(in()), c.record) << c.me;
        player(c.me).ResetTreaties();
    }
    // Equal values have no winner and no loser.
    in().ClearStack();
    RunBarterDiplomacyBrain(game(), player(2), 2, 5, [](int32_t, int32_t) { return 7; });
    EXPECT_EQ(Record(), "2 2 5 7 7 -1 -1 0 1");
}

TEST_F(DiplomacyTest, TheTurnRunGoesOverEveryOtherPlayer) {
    ASSERT_TRUE(runner_.Execute("{ pop { 2 getdiplomaticdata 8 getdiplomaticdata } } setdiplomaticbrain"));
    player(3).AddContact(9);
    player(3).AddContact(9);
    in().ClearStack();
    RunTurnDiplomacyBrain(game(), player(3));
    std::string expected;
    for (int i = 0; i < kPlayerCount; ++i)
        if (i != 3) expected += (expected.empty() ? "" : " ") + std::to_string(i) + (i == 9 ? " 2" : " 0");
    EXPECT_EQ(testing::IntegerStack(in()), expected);
    EXPECT_EQ(Record(), "3 3 15 0 0 -1 -1 0 0");

    // A brain that answers no procedure runs nothing; without a brain the kind comes back.
    for (const char* brain : {"{ pop 4 } setdiplomaticbrain", ""}) {
        if (*brain) ASSERT_TRUE(runner_.Execute(brain));
        else game().Diplomacy.brain = kNullObject;
        in().ClearStack();
        RunTurnDiplomacyBrain(game(), player(3));
        EXPECT_EQ(in().Count(), 0) << brain;
    }
}

TEST_F(DiplomacyTest, TheCombatRunTakesTheCombatsFactsAndCountsTheContact) {
    ASSERT_TRUE(runner_.Execute("{ pop 0 } setdiplomaticbrain"));  // answers no procedure
    game().CombatDiplomacy = {4, 6, 300, 450, 6, 4};
    RunCombatDiplomacyBrain(game(), player(6));
    // The contact is counted even though the brain answered nothing to run.
    EXPECT_EQ(Record(), "6 4 6 300 450 6 4 1 0");
    EXPECT_EQ(in().Count(), 0);
}

TEST_F(DiplomacyTest, EventsMergeAndAreWalkedFromTheHead) {
    HistoricEvent e;
    e.type = 0;
    e.who = 2;
    e.first_time = e.last_time = 1;
    e.difference = 5;
    e.total = 9;
    e.count = 1;
    player(1).AddHistoricEvent(e);
    e.who = 3;
    player(1).AddHistoricEvent(e);
    e.who = 2;
    e.last_time = 6;
    player(1).AddHistoricEvent(e);
    ASSERT_EQ(player(1).historic_events.size(), 2u);

    // HIST_WHO, HIST_LAST_TIME, HIST_DIFF, HIST_TOTAL, HIST_COUNT of each event, head first.
    EXPECT_EQ(runner_.RunForIntegers("1 { 1 gethistoriceventdata 4 gethistoriceventdata 5 gethistoriceventdata "
                                     "6 gethistoriceventdata 7 gethistoriceventdata } enumhistoricevents"),
              "3 1 5 9 1 2 6 10 18 2");
    // exit ends the walk; the current event stays on the last one visited.
    EXPECT_EQ(runner_.RunForIntegers("1 { 1 gethistoriceventdata exit } enumhistoricevents 1 gethistoriceventdata"),
              "3 3");
    // A walk whose list is emptied under it stops, and the current event goes with its list.
    EXPECT_EQ(runner_.RunForIntegers("1 { 1 gethistoriceventdata clearevents } enumhistoricevents"), "3");
    EXPECT_TRUE(player(1).historic_events.empty());
    EXPECT_EQ(runner_.Run("1 gethistoriceventdata pop"), "gethistoriceventdata : gethistoriceventdata error");
}

TEST_F(DiplomacyTest, OperatorsReportTheirErrors) {
    struct Case {
        const char* script;
        const char* result;  // integers left | lines written
    };
    const Case cases[] = {
        {"9 getdiplomaticdata", "0 | getdiplomaticdata : invalid data_id"},
        {"-1 getdiplomaticdata", "0 | getdiplomaticdata : invalid data_id"},
        {"0 gethistoriceventdata", "0 | gethistoriceventdata : gethistoriceventdata error"},
        {"16 {} enumhistoricevents", " | enumhistoricevents : enumhistoricevents - no such player"},
        {"-1 {} enumhistoricevents", " | enumhistoricevents : enumhistoricevents - no such player"},
    };
    for (const Case& c : cases) EXPECT_EQ(runner_.RunForIntegers(c.script), c.result) << c.script;
    game().Diplomacy.brain = in().Scan(const_cast<char*>("{ }"));
    const std::string lines = runner_.Run("5 setdiplomaticbrain");
    EXPECT_NE(lines.find("invalid operand type"), std::string::npos) << lines;
    EXPECT_TRUE(game().Diplomacy.brain.is_null());
}

}  // namespace
}  // namespace qorse
