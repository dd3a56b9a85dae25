// Research in libraries (the turn's points from the delta hook, the completion offered once
// per tick) and the experience that training buildings gain from their champion, with the
// operators that read both; both survive the save game.

#include <gtest/gtest.h>

#include <map>

#include "building_fixture.h"

namespace qorse {
namespace {

using testing::BuildingTest;
using testing::Case;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kFaith = 2;

// A spell definition's fields that research reads.
struct SpellDef {
    // The defaults describe a spell that can be researched, so each entry in the table names only
    // the field that makes it different.
    int32_t type = 0;
    int32_t faith = kFaith;
    int32_t category = 0;
    int32_t cost = 40;
};

// The fixture builds the chain research depends on: a library under a wizards' tower under a city
// of player 1. Scripts give fixed answers, so a test drives time with BeginTurn(), adding points,
// and Offer(), which grants a finished spell and reports whether there was one.
class ResearchTest : public BuildingTest {
protected:
    ResearchTest() {
        UnitType plain, wizard, warrior;
        wizard.special_unit_type = 0;
        warrior.special_unit_type = 1;
        EXPECT_EQ(armies_->unit_types.Allocate(3), 1);
        // The order fixes the type numbers that Garrison() takes: 0 is plain, 1 the wizard and 2
        // the warrior.
        for (const UnitType& t : {plain, wizard, warrior}) armies_->unit_types.Append(t);
        spells_ = {{0, {}}, {2, {.category = 1}}, {5, {}}, {6, {.type = 8}}, {7, {.type = 4, .category = 2}},
                   {8, {.category = 4}}, {9, {.faith = 3}}, {10, {.category = 1}}};
        // Spell ids run from 0 to 11, and every player's set must be sized to the same count.
        game().SpellDefinitionCount = 12;
        for (Player& p : game().Players) p.spells.Resize(12);
        // A spell missing from the table, such as 3, returns false and leaves value unwritten. Any
        // field other than type, faith and category is answered with the cost.
        game().SpellFieldOf = [this](int32_t spell, int32_t field, ScriptObject* value) {
            auto it = spells_.find(spell);
            if (it == spells_.end()) return false;
            const SpellDef& d = it->second;
            *value = MakeInt(field == kSpellDefType       ? d.type
                             : field == kSpellDefFaith    ? d.faith
                             : field == kSpellDefCategory ? d.category
                                                          : d.cost);
            return true;
        };
        city_ = AddCity(10, 8, 1, kFaith, 1);
        tower_ = AddBuildingAt(8, 4, 1, kBuildingWizardsTower, 1, city_->id, kFaith);
        library_ = AddBuildingAt(8, 5, 1, kBuildingLibrary, 1, tower_->id, kFaith);
        // The delta procedure drops its argument and always answers 20, so a spell of cost 40
        // takes two turns. /done stays -1 until a completion stores the library's id in it.
        EXPECT_EQ(Ints("10 dict begin /done -1 def { pop 20 } setresearchdeltaproc { /done exch def } setresearchdonecallback"), "");
    }
    // An army of the owner inside the building with units of the types, the first of the
    // given experience in whole points.
    void Garrison(Building* b, std::initializer_list<int32_t> types, int32_t experience = 0) {
        // An army already inside is replaced, which lets a test try one garrison after another in
        // the same building.
        b->garrison = std::make_unique<Army>(b->block.owner);
        // Found once under its container's id, as the game finds it: it takes its place.
        EXPECT_EQ(game().FindArmy(b->id, kFindWriteScope), b->garrison.get());
        for (int32_t t : types) {
            Unit u;
            u.unique_id = game().WorldUnitSerial++;
            ASSERT_EQ(u.InitFromType(b->garrison->MakeUnitContext(kArmyWrittenVersion), t, kUnitRatingStale), 1);
            // Every unit gets the same experience, stored in 256ths of a point: 100 becomes 25600.
            u.experience = experience * 256;
            b->garrison->AddUnit(u);
        }
    }
    bool Offer() { return cities_->OfferCompletedResearch(game()); }
    std::string Id(const Sprite* s) const { return std::to_string(s->id); }
    std::string Ints(const std::string& text) { return runner_.RunForIntegers(text); }
    void CheckInts(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Ints(c.text), c.result) << c.text;
    }

    std::map<int32_t, SpellDef> spells_;
    City* city_;
    Building* tower_;
    Building* library_;
};

TEST_F(ResearchTest, ALibraryResearchesItsLineAndAnnouncesTheSpellOnce) {
    library_->block.research_line = 5;
    library_->BeginTurn();
    EXPECT_EQ(library_->block.research, 0) << "no army inside";
    Garrison(library_, {1});
    library_->BeginTurn();
    EXPECT_EQ(library_->block.research, 20);
    EXPECT_FALSE(Offer()) << "below the cost of 40";
    library_->BeginTurn();
    EXPECT_EQ(library_->block.research, 40);
    EXPECT_TRUE(Offer()) << "the cost reached exactly";
    EXPECT_TRUE(game().Players[1].spells.Test(5));
    // Completion resets the points but keeps the line, so the library goes on with a spell its
    // owner now knows.
    EXPECT_EQ(library_->block.research, 0);
    EXPECT_EQ(library_->block.research_line, 5);
    EXPECT_EQ(Ints("done"), Id(library_));
    EXPECT_FALSE(Offer()) << "one completion only";

    // A known spell goes on accumulating and never completes.
    library_->BeginTurn();
    library_->BeginTurn();
    library_->BeginTurn();
    // Three turns give 60 points, well past the cost of 40, so only the known spell holds the
    // completion back.
    EXPECT_EQ(library_->block.research, 60);
    EXPECT_FALSE(Offer());
    EXPECT_EQ(library_->block.research, 60);
}

TEST_F(ResearchTest, ALineThatCannotCompleteIsCleared) {
    struct Row {
        int32_t line;
        int32_t owner;
        const char* why;
    };
    for (const Row& r : {Row{3, 1, "a spell without a definition"}, Row{5, 20, "an owner that is no player"},
                         Row{7, 1, "a disabled spell is refused by the grant"}}) {
        library_->block.research_line = r.line;
        // With 100 points against a cost of 40, the points cannot be why a row fails. The owner is
        // set in every row, so player 20 does not carry over to the next one.
        library_->block.research = 100;
        library_->block.owner = r.owner;
        EXPECT_FALSE(library_->CompleteResearch()) << r.why;
        EXPECT_EQ(library_->block.research_line, -1) << r.why;
        EXPECT_EQ(library_->block.research, 0) << r.why;
    }
    EXPECT_FALSE(Offer());
    EXPECT_EQ(Ints("done"), "-1") << "nothing announced";
}

TEST_F(ResearchTest, TheOperatorsOfResearch) {
    EXPECT_EQ(Run("getresearchdeltaproc getresearchdonecallback"), "proc[2] proc[3]");
    const std::string lib = Id(library_), tower = Id(tower_);
    // True is -1. The tower itself, another player and an unknown id all answer 0, while a player
    // number out of range is an error.
    CheckInts({
        {lib + " 1 researchpossiblehere? " + lib + " 0 researchpossiblehere? " + tower +
             " 1 researchpossiblehere? 999 1 researchpossiblehere?",
         "-1 0 0 0"},
        {lib + " 16 researchpossiblehere?", " | researchpossiblehere? : No such player"},
        {"/x 1 researchpossiblehere?", " | researchpossiblehere? : Invalid Operand Type"},
        // The lowest researchable spell of each category of the faith: 0 (attack), 2
        // (defend); 6 cannot be researched, 7 is disabled, 8 has no category, 9 another faith.
        {"1 2 { } enumpossibleresearchtopics", "0 2"},
        {"1 2 { exit } enumpossibleresearchtopics", "0"},
        {"1 3 { } enumpossibleresearchtopics", "9"},
        {"assignexperience", " | assignexperience : discontinued operand"},
    });
    // Once spell 0 is known, the next lowest of its category takes its place, so the answer
    // changes from 0 2 to 5 2.
    const int32_t ordinary = 0;
    ASSERT_EQ(game().Players[1].spells.Grant(0, &ordinary), 1);
    EXPECT_EQ(Ints("1 2 { } enumpossibleresearchtopics"), "5 2");
    tower_->block.level = 0;
    EXPECT_EQ(Ints(lib + " 1 researchpossiblehere?"), "0") << "the tower must stand";
}

// The champion must fit the building: a wizard gives a barracks nothing, a warrior a fiftieth of
// his experience each turn, so 100 points yield 2.
TEST_F(ResearchTest, TrainingBuildingsGainExperienceFromTheirChampion) {
    Building* barracks = AddBuildingAt(12, 4, 1, kBuildingBarracks, 2, city_->id, kFaith);
    const std::string id = Id(barracks);
    CheckInts({{id + " getcurrentexp " + id + " getcurrentturnexp " + id + " getbuildingmaxexp", "0 0 0"}});
    Garrison(barracks, {1}, 100);
    EXPECT_EQ(Ints(id + " getcurrentturnexp " + id + " getbuildingmaxexp"), "0 0") << "a wizard in a barracks";
    Garrison(barracks, {0, 2}, 100);
    // The unit of the class is not first: unit 1 is found as the champion.
    barracks->garrison->units[1].experience = 100 * 256;
    CheckInts({{id + " getcurrentturnexp " + id + " getbuildingmaxexp", "2 20"}});
    // Twelve turns would give 24 points, but the cap of 20 is reached after ten. From then on the
    // gain per turn reads 0.
    for (int turn = 1; turn <= 12; ++turn) barracks->BeginTurn();
    EXPECT_EQ(barracks->experience, 20 * 256) << "2.0 a turn up to the cap of 20.0";
    CheckInts({{id + " getcurrentexp " + id + " getcurrentturnexp", "20 0"}});
    // With the keep at level 0, both the maximum and the experience gained so far read as 0.
    city_->buildings[kKeepSlot].level = 0;
    EXPECT_EQ(Ints(id + " getbuildingmaxexp " + id + " getcurrentexp"), "0 0") << "the keep fell";
    EXPECT_EQ(Ints("999 getcurrentexp"), " | getcurrentexp : building doesn't exist");
}

// One turn leaves 20 research points, below the cost, and gives the barracks 6 points from a
// champion of 300. Writing the loaded game again must give identical bytes, which also covers
// fields not compared one by one.
TEST_F(ResearchTest, ResearchAndExperienceSurviveTheSaveGame) {
    Garrison(library_, {1});
    library_->block.research_line = 10;
    library_->BeginTurn();
    Building* barracks = AddBuildingAt(12, 4, 1, kBuildingBarracks, 2, city_->id, kFaith);
    Garrison(barracks, {2}, 300);
    barracks->BeginTurn();
    RecordWriter first;
    game().WriteSaveGame(first);
    const Bytes saved = first.Take();
    ASSERT_EQ(game().ReadSaveGame(saved), 1);
    RecordWriter second;
    game().WriteSaveGame(second);
    EXPECT_EQ(second.Take(), saved);
    // Both buildings are looked up again by their cells, because pointers taken before the load
    // may no longer be valid.
    Building* lib = At(8, 5);
    Building* bar = At(12, 4);
    ASSERT_TRUE(lib && bar);
    EXPECT_EQ(lib->block.research_line, 10);
    EXPECT_EQ(lib->block.research, 20);
    EXPECT_EQ(bar->experience, 2 * 3 * 256);
}

}  // namespace
}  // namespace qorse
