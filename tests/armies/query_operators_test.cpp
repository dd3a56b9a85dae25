// The sprite and army questions and the army actions done at once, by table against a small
// map with armies of two players, a container holding an army, scenery and an enterable
// place, and sprites of the other kinds: each result, each error and what stays on the stack.

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "army_fixture.h"
#include "armies/army_query_operators.h"
#include "cities/city.h"
#include "combat/combat_state.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "game/query_operators.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/terrain_sprite.h"

namespace qorse::testing {
namespace {

class FleeMark : public Sprite {
public:
    FleeMark() { type = kSpriteFleeMark; }
};

class QueryOperatorTest : public ArmyTest {
protected:
    QueryOperatorTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        runner_.Run("100 dict begin");
        // Player 0: two armies in group 0 and one in group 4; player 1: an army under way to
        // the first one's cell and an army marked dead.
        first_ = AddArmy(2, 2, 0);
        for (int32_t t : {kPlain, kWarrior, kPlain}) first_->AddUnit(NewUnit(*first_, t));
        first_->units[1].SetChampionMark(kChampionLeader, true);
        first_->group_digit = 0;
        second_ = AddArmy(5, 5, 0);
        second_->AddUnit(NewUnit(*second_, kPlain));
        second_->group_digit = 0;
        third_ = AddArmy(7, 7, 0);
        third_->AddUnit(NewUnit(*third_, kThief));
        third_->group_digit = 4;
        moving_ = AddArmy(9, 3, 1);
        moving_->AddUnit(NewUnit(*moving_, kPlain));
        moving_->flags |= kArmyMoving;
        moving_->destination = Loc(2, 2);
        moving_->group_digit = 3;
        dead_ = AddArmy(10, 5, 0);
        dead_->AddUnit(NewUnit(*dead_, kPlain));
        dead_->flags |= kArmyDeath;
        dead_->group_digit = 9;

        empty_ = AddArmy(12, 9, 1);

        scenery_ = Add<Tree>(3, 3);
        place_ = Add<Tree>(4, 4);
        place_->procedure_id = 1;
        place_->owner = 15;
        building_ = Add<Building>(6, 2);
        building_->block.owner = 0;
        Add<Building>(6, 3)->block.owner = 1;
        city_ = Add<City>(8, 8);
        city_->owner = 1;
        city_->garrison = std::make_unique<Army>(1);
        city_->garrison->Adopt(&game());
        city_->garrison->AddUnit(NewUnit(*city_->garrison, kPlain));
        city_->garrison->flags |= kArmyFromCity;
        city_->garrison->id = city_->id;
        spell_ = Add<SpellEffect>(10, 10);
        flee_ = Add<FleeMark>(11, 11);

        ids_ = {{"FIRST", first_->id}, {"SECOND", second_->id}, {"THIRD", third_->id},
                {"MOVING", moving_->id}, {"DEAD", dead_->id}, {"EMPTY", empty_->id}, {"SCENERY", scenery_->id},
                {"PLACE", place_->id}, {"BUILDING", building_->id}, {"CITY", city_->id},
                {"SPELL", spell_->id}, {"FLEE", flee_->id}};
    }
    ~QueryOperatorTest() override { list().Clear(); }

    // The text with each sprite's name replaced by its id.
    std::string Ids(std::string text) const {
        for (const auto& [name, id] : ids_)
            for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), std::to_string(id));
        return text;
    }
    std::string Run(const std::string& text) { return runner_.RunForIntegers(Ids(text)); }
    struct Case {
        const char* text;
        const char* result;  // sprite names stand for their ids here too
    };
    void RunCases(std::span<const Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), Ids(c.result)) << c.text;
    }

    TempFolder dir_{"query_operators", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
    Army *first_, *second_, *third_, *moving_, *dead_, *empty_;
    Tree *scenery_, *place_;
    Building* building_;
    City* city_;
    Sprite *spell_, *flee_;
    std::map<std::string, int32_t> ids_;
};

TEST_F(QueryOperatorTest, EveryOperatorIsRegisteredOnce) {
    std::vector<std::string> names;
    for (const OperatorEntry& e : SpriteQueryOperators()) names.push_back(e.name);
    for (const OperatorEntry& e : ArmyQueryOperators()) names.push_back(e.name);
    EXPECT_EQ(names.size(), 42u);
    for (const std::string& name : names) {
        int found = 0;
        for (const OperatorEntry& e : GameOperatorTable()) found += name == e.name ? 1 : 0;
        EXPECT_EQ(found, 1) << name;
    }
}

TEST_F(QueryOperatorTest, WhatAnIdNamesAndWhatStandsOnACell) {
    const Case cases[] = {
        // Each type test against each kind, and an id that names nothing.
        {"FIRST isarmy? SCENERY isarmy? 999 isarmy? -1 isarmy?", "-1 0 0 0"},
        {"SCENERY isterrainsprite? PLACE isterrainsprite? FIRST isterrainsprite?", "-1 -1 0"},
        {"BUILDING isbuilding? CITY isbuilding? CITY iscity? BUILDING iscity?", "-1 0 -1 0"},
        {"SPELL isspelleffect? FLEE isspelleffect? FLEE isfleemark? SPELL isfleemark?", "-1 0 -1 0"},
        // Scenery is no "thing"; an enterable place is.
        {"FIRST isanything? SCENERY isanything? PLACE isanything? 999 isanything?", "-1 0 -1 0"},
        {"MOVING anythingowner CITY anythingowner PLACE anythingowner SCENERY anythingowner", "1 1 15 -1"},
        {"999 anythingowner", "-1 | anythingowner : no sprite"},
        {"CITY anythinglocation 999 anythinglocation", "136 -1 | anythinglocation : no sprite"},
        {"BUILDING getspritelocation 999 getspritelocation", "38 | getspritelocation : no sprite"},
        // The first object of a cell by kind (buildings first); cells wrap.
        {"6 2 anythingat 2 2 anythingat 3 3 anythingat 0 0 anythingat", "BUILDING FIRST SCENERY -1"},
        {"22 2 anythingat 6 2 buildingat 2 2 buildingat", "BUILDING BUILDING -1"},
    };
    RunCases(cases);
}

TEST_F(QueryOperatorTest, ArmyLookupsByKind) {
    const Case cases[] = {
        {"FIRST hasorisarmy? CITY hasorisarmy? BUILDING hasorisarmy? SCENERY hasorisarmy?", "-1 -1 0 0"},
        // A container's army, never a sprite army itself.
        {"FIRST hasarmy? CITY hasarmy?", "0 -1"},
        {"FIRST 1 getarmyid CITY 1 getarmyid CITY 2 getarmyid 999 47 getarmyid", "FIRST -1 CITY -1"},
        {"FIRST isrealarmy? CITY isrealarmy? 999 isrealarmy?", "-1 -1 0 | isrealarmy? : no army"},
        {"FIRST getrealarmyid 999 getrealarmyid", "FIRST | getrealarmyid : no army"},
        {"-5 isrealarmy?", "-1"},  // the fixed records answer in the reading scope
    };
    RunCases(cases);
}

TEST_F(QueryOperatorTest, EnumerationsRunTheProcedurePerItemAndStopAtExit) {
    EXPECT_EQ(Run("0 { } enumplayerbuildings 1 { } enumplayercities"), Ids("BUILDING CITY"));
    EXPECT_EQ(Run("1 { } enumplayerbuildings"), std::to_string(building_->id + 1));
    EXPECT_EQ(Run("2 { } enumplayercities 0 { } enumplayercities"), "");
    // Only an executable procedure runs: nothing is pushed and nothing runs.
    EXPECT_EQ(Run("0 5 enumplayerbuildings"), " | enumplayerbuildings : Invalid Operand");
    // A unit index per run; exit ends the walk; an empty procedure leaves the army operand.
    EXPECT_EQ(Run("FIRST { } enumunits"), "0 1 2");
    EXPECT_EQ(Run("FIRST { dup 1 eq { exit } if } enumunits"), "0 1");
    EXPECT_EQ(Run("FIRST getbarterproc enumunits"), std::to_string(first_->id));
    EXPECT_EQ(Run("999 { } enumunits"), " | enumunits : no army");
    // A procedure that removes the army ends the walk at once.
    EXPECT_EQ(Run("SECOND { SECOND deletearmynow } enumunits SECOND isarmy?"), "0 0");
}

TEST_F(QueryOperatorTest, ArmyQuestions) {
    first_->units[0].hit_points = 5;  // of 12
    second_->units[0].hit_points = 12;
    first_->units[0].flags |= kUnitMayRally | kUnitMayCastBreath;
    second_->units[0].flags &= ~(kUnitMayRally | kUnitMayCastBreath | kUnitMaySpitWeb);
    third_->units[0].flags |= kUnitMaySpitWeb;
    app_.Selections[0].player = 0;
    app_.Selections[0].slots[0].sprite_id = second_->id;
    app_.Selections[0].slots[1].sprite_id = third_->id;
    const Case cases[] = {
        {"FIRST any_en_route? SECOND any_en_route? MOVING any_en_route?", "-1 0 0"},
        {"999 any_en_route?", "0 | any_en_route? : no sprite"},
        // Only armies of the current player (0) count.
        {"FIRST army_en_route?", "0"},
        {"FIRST isfullstrength? SECOND isfullstrength? 999 isfullstrength?", "0 -1 -1 | isfullstrength? : no army"},
        {"FIRST armycanrally? SECOND armycanrally? 999 armycanrally?", "-1 0 | armycanrally? : no army"},
        {"FIRST armycastbreath? SECOND armycastbreath? THIRD armycanspitweb?", "-1 0 -1"},
        // The owner's selection holds SECOND (group 0) and THIRD (group 4, spits web).
        {"FIRST selectedarmiescancastbreath? FIRST selectedarmiescanspitweb? THIRD selectedarmiescanspitweb?",
         "0 0 -1"},
        // Every unit must be able to hand over an artifact it carries; an empty army can.
        {"FIRST armycantransferartifacts? EMPTY armycantransferartifacts? 999 armycantransferartifacts?",
         "0 -1 | armycantransferartifacts? : no army"},
        {"FIRST championsinarmy SECOND championsinarmy", "1 0"},
        // Groups 0, 0 and 4 (the dead army's group 9 is left out), and 3; a non-number gives 0.
        {"0 playergetnumgroups 1 playergetnumgroups 3 playergetnumgroups \"x\" playergetnumgroups", "2 1 0 0"},
        {"FIRST getarmyeffectivemovement", "262144"},
        // The units cost nothing until the maintenance hook says otherwise; the leader never.
        {"FIRST 0 unitexpense FIRST 1 unitexpense", "0 0 0 0 0 0"},
        {"FIRST 3 unitexpense", " | unitexpense : bad unit number"},
        {"FIRST -1 unitexpense", " | unitexpense : bad unit number"},
        {"FIRST armyexpense 999 armyexpense", "0 0 0 | armyexpense : no army"},
    };
    RunCases(cases);
}

TEST_F(QueryOperatorTest, ArmyActions) {
    // A mask of 0 stops the army first, and the mask stays 0.
    moving_->flags |= kArmyMoving;
    EXPECT_EQ(Run("MOVING 0 setarmyeffectivemovement MOVING getarmyeffectivemovement"), "0");
    EXPECT_EQ(moving_->flags & kArmyMoving, 0u);
    EXPECT_EQ(moving_->destination, moving_->location) << "a stopped army's destination is where it stands";
    EXPECT_EQ(Run("FIRST 524288 setarmyeffectivemovement FIRST getarmyeffectivemovement"), "524288");
    EXPECT_EQ(first_->flags & kArmyMoving, 0u);
    // The units of land types move on land.
    EXPECT_EQ(Run("FIRST resetarmyeffectivemovement FIRST getarmyeffectivemovement"), "262144");
    // Only an army inside something can get out of it.
    EXPECT_EQ(Run("FIRST getoutnow"), " | getoutnow : not inside");
    // The garrison comes out onto the map with an id of its own, and goes back in.
    Army* garrison = city_->garrison.get();
    EXPECT_EQ(Run("CITY getoutnow CITY hasarmy?"), "0");
    EXPECT_EQ(city_->garrison, nullptr);
    EXPECT_NE(garrison->id, city_->id);
    EXPECT_EQ(Run("CITY " + std::to_string(garrison->id) + " entersprite CITY hasarmy?"), "-1");
    EXPECT_EQ(city_->garrison.get(), garrison);
    EXPECT_EQ(Run("FIRST getoutnowgetid 999 getoutnowgetid"), std::to_string(first_->id) + " -1 | getoutnowgetid : no army");
    // The heir mark needs a champion record.
    EXPECT_EQ(Run("FIRST 1 setheir FIRST 7 setheir"), " | setheir : bad unit number");
    EXPECT_TRUE(first_->units[1].IsHeir());
    // The defender's record forgets its units.
    Army* defender = armies_->FixedArmyOfId(kDefenderArmyId);
    defender->unit_count = 2;
    defender->prisoner = 40;
    EXPECT_EQ(Run("cleardefenderarmy"), "");
    EXPECT_EQ(defender->unit_count, 0);
    EXPECT_EQ(defender->prisoner, -1);
    // A test animation turns the army and plays the action once.
    auto animation = std::make_unique<FakeAnimation>(4);
    FakeAnimation* a = animation.get();
    third_->animation = std::move(animation);
    third_->facing = 2;
    EXPECT_EQ(Run("THIRD 6 3 testarmykel"), "");
    EXPECT_EQ(third_->facing, 2);
    EXPECT_EQ(a->facing, 6);
    EXPECT_EQ(a->action, 3);
    EXPECT_EQ(third_->repeat_countdown, 4);
    // Deleting takes the army off the map at once; a container's army stays.
    EXPECT_EQ(Run("THIRD deletearmynow THIRD isarmy? 7 7 anythingat CITY deletearmynow CITY hasarmy?"), "0 -1 -1");
    EXPECT_EQ(Run("999 deletearmynow"), " | deletearmynow : no army");
}

TEST(QueryOperatorsAlone, WithoutAGameNothingIsNamed) {
    TempFolder dir{"query_alone", TempFolder::kEnter};
    Interpreter in(GameOperatorTable(), ConstantTable());
    ScriptRunner runner{dir.path() / "errors.log"};
    runner.Attach(in);
    EXPECT_EQ(runner.RunForIntegers("3 isarmy? 3 isanything? 3 anythingowner 1 1 anythingat 0 playergetnumgroups"),
              "0 0 -1 -1 0 | anythingowner : no sprite");
    EXPECT_EQ(runner.RunForIntegers("3 isfullstrength? 3 getoutnowgetid"),
              "-1 -1 | isfullstrength? : no army | getoutnowgetid : no army");
}

}  // namespace
}  // namespace qorse::testing
