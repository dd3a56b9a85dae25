// The unit rules: the hit-point rules of units and squads (healing, damage spread, health,
// turns to heal), the hooks the scripts answer run from scripts with their arguments, their
// results and their fallbacks, and the operators of the rules with their stack effects.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "armies/unit_rules.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/log_reader.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world_fixture.h"

namespace qorse::testing {
namespace {

constexpr int32_t kMaxHitPoints = 47;

// Type 0: a squad of up to four figures of 10 hit points; type 1: a plain unit of 20 hit
// points that recovers 5 a turn (2 when it moved, 3 more inside), with 4 movement points;
// type 2: a unit whose type has no maximum.
class UnitRulesTest : public WorldTest {
protected:
    UnitRulesTest() {
        armies_->unit_types.Allocate(3);
        UnitType squad, plain, shapeless;
        squad.military_units = 4;
        squad.max_hit_points = 10;
        plain.max_hit_points = 20;
        plain.recover_hit_points = 5;
        plain.recover_hit_points_moved = 2;
        plain.recover_hit_points_inside = 3;
        plain.max_mps = 4;
        for (const UnitType& t : {squad, plain, shapeless}) armies_->unit_types.Append(t);
        armies_->unit_type_fields.Init(UnitTypeFields());
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        army_ = AddArmy(3, 3, 1);
        army_->AddUnit(NewUnit(0));
        army_->AddUnit(NewUnit(1));
    }
    Unit NewUnit(int32_t type) {
        Unit u;
        u.unique_id = game().WorldUnitSerial++;
        EXPECT_EQ(u.InitFromType(army_ ? army_->MakeUnitContext(kArmyWrittenVersion) : UnitContext{&armies_->unit_types},
                                 type, kUnitRatingStale),
                  1);
        return u;
    }
    // A squad unit of type 0 with the members' hit points.
    Unit Squad(std::vector<int32_t> members) {
        Unit u;
        u.type = 0;
        u.extension = CreateUnitExtension(kExtensionSquad).release();
        for (size_t i = 0; i < members.size(); ++i) u.Squad()->member_hit_points[i] = members[i];
        u.Squad()->member_count = static_cast<int32_t>(members.size());
        u.GetHitPoints(types());
        return u;
    }
    static std::vector<int32_t> Members(const Unit& u) {
        const SquadExtension* s = u.Squad();
        return std::vector<int32_t>(s->member_hit_points.begin(), s->member_hit_points.begin() + s->member_count);
    }
    const UnitTypeTable* types() { return &armies_->unit_types; }
    Interpreter& in() { return *app_.interpreter; }
    std::string Typed(const std::string& text) { return runner_.RunForTypes(text); }
    std::string A() { return std::to_string(army_->id) + " "; }

    Army* army_ = nullptr;
    TempFolder dir_{"unit_rules", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
};

TEST_F(UnitRulesTest, HealingASquad) {
    struct Case {
        const char* what;
        std::vector<int32_t> members;
        int32_t amount;
        int32_t max_bonus;  // a modifier of the maximum on the unit's own list
        int result;
        std::vector<int32_t> after;
        int32_t hit_points;
    };
    const Case cases[] = {
        {"passes one point at a time", {10, 3, 0}, 9, 0, 0, {10, 8, 4}, 22},
        {"a member regained", {10, 10, 10}, 14, 0, 1, {10, 10, 10, 10}, 40},
        {"healed, then two regained", {10, 2}, 30, 0, 1, {10, 10, 10, 10}, 40},
        {"regained, then healed on", {10, 10}, 13, 0, 1, {10, 10, 10, 3}, 33},
        {"no more figures than the type has", {10, 10, 10, 10}, 50, 0, 0, {10, 10, 10, 10}, 40},
        {"nothing to heal with", {4, 4}, 0, 0, 0, {4, 4}, 8},
        {"a higher maximum", {10, 10, 10}, 14, 5, 0, {15, 15, 14}, 44},
        {"a lower maximum lowers the members", {10, 10, 3}, 1, -4, 0, {6, 6, 4}, 16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Unit u = Squad(k.members);
        if (k.max_bonus) {
            UnitModifier m;
            m.data_id = kMaxHitPoints;
            m.amount = k.max_bonus;
            u.AddModifier(m, true);
        }
        u.flags = 0;
        EXPECT_EQ(u.Heal(types(), k.amount), k.result);
        EXPECT_EQ(Members(u), k.after);
        EXPECT_EQ(u.hit_points, k.hit_points);
        EXPECT_EQ(u.flags, kUnitRatingStale);
        u.Destroy();
    }
    // A plain unit stops at its maximum.
    Unit plain = NewUnit(1);
    plain.hit_points = 4;
    EXPECT_EQ(plain.Heal(types(), 100), 0);
    EXPECT_EQ(plain.hit_points, 20);
}

TEST_F(UnitRulesTest, DamageSpreadFromTheLastMember) {
    struct Case {
        std::vector<int32_t> members;
        int32_t new_hit_points;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {{10, 10, 10, 10}, 25, {10, 10, 5}},
        {{10, 10, 10}, 0, {0}},
        {{10, 10, -3}, 12, {10, 5}},  // a negative member counts as 0, and drops off
        {{10, 10}, 30, {10, 10}},     // no damage
    };
    for (const Case& k : cases) {
        Unit u = Squad(k.members);
        u.SetHitPointsSpread(k.new_hit_points);
        EXPECT_EQ(Members(u), k.after);
        EXPECT_EQ(u.hit_points, k.new_hit_points) << "the unit takes the new value, not the members' sum";
        u.Destroy();
    }
    Unit plain = NewUnit(1);
    plain.SetHitPointsSpread(7);
    EXPECT_EQ(plain.hit_points, 7);
}

TEST_F(UnitRulesTest, HealthAndMaximum) {
    Unit squad = Squad({10, 8, 4});
    int32_t hp, max;
    squad.hit_points = 999;  // rewritten from the members by every read
    squad.GetHitPointsAndMax(types(), &hp, &max);
    EXPECT_EQ(hp, 22);
    EXPECT_EQ(max, 40);
    squad.hit_points = 999;
    EXPECT_EQ(squad.GetHealthPercent(types()), 55);
    EXPECT_EQ(squad.hit_points, 22);
    EXPECT_EQ(squad.GetFigureCount(), 3);
    squad.Destroy();

    Unit plain = NewUnit(1);
    plain.hit_points = 4;
    EXPECT_EQ(plain.GetHealthPercent(types()), 20);
    EXPECT_EQ(plain.GetFigureCount(), 1);
    Unit shapeless = NewUnit(2);
    shapeless.hit_points = 37;
    EXPECT_EQ(shapeless.GetHealthPercent(types()), 37) << "no maximum to divide by";
    Unit none;
    none.hit_points = 5;
    EXPECT_EQ(none.GetHitPoints(types()), 0);
    EXPECT_EQ(none.GetHealthPercent(types()), 0);
}

TEST_F(UnitRulesTest, TurnsToHeal) {
    struct Case {
        const char* what;
        int32_t hit_points;
        int32_t movement_points;
        uint32_t army_flags;
        int32_t recover;  // the type's recovery
        int32_t turns;
    };
    const Case cases[] = {
        {"at 4 of 20, not moved", 4, 4, 0, 5, 4},
        {"whole", 20, 4, 0, 5, 0},
        {"does not recover", 4, 4, 0, 0, -1},
        {"moved: this turn's recovery is the moved one", 4, 1, 0, 5, 4},
        {"inside a city", 4, 4, kArmyFromCity, 5, 2},
        {"whole after this turn", 18, 4, 0, 5, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        armies_->unit_types.Get(1)->recover_hit_points = k.recover;
        Unit& u = army_->units[1];
        u.hit_points = k.hit_points;
        u.movement_points = k.movement_points;
        army_->flags = k.army_flags;
        EXPECT_EQ(TurnsToHeal(*army_, 1), k.turns);
        // A map army found by id loses its container bits, so the operator sees it outside.
        if (!k.army_flags) { EXPECT_EQ(Typed(A() + "1 turnstoheal"), "int:" + std::to_string(k.turns)); }
    }
}

TEST_F(UnitRulesTest, TheLevelHookAndItsCache) {
    // The procedure sees the army id and the unit index: level = id x 100 + index.
    Typed("0 UNITTYPE_LEVEL_PROCEDURE { exch 100 mul add } setunittypedata");
    const int32_t level0 = army_->id * 100;
    EXPECT_EQ(Typed(A() + "0 getunitlevel"), "int:" + std::to_string(level0));
    EXPECT_EQ(army_->units[0].cached_level, level0);
    // Cached: a new procedure is not asked until the unit changes.
    Typed("0 UNITTYPE_LEVEL_PROCEDURE { pop pop 7 } setunittypedata");
    EXPECT_EQ(Typed(A() + "0 getunitlevel"), "int:" + std::to_string(level0));
    Typed(A() + "0 UNITTYPE_ATTACK 1 1 1 -1 0 0 addunitmodifier");
    EXPECT_EQ(Typed(A() + "0 getunitlevel"), "int:7");

    struct Case {
        const char* procedure;
        const char* result;  // below the caller's own operand 77
    };
    const Case cases[] = {
        {"{ pop pop 2.75 }", "int:77 int:2"},
        // The errors name the last element the hook ran.
        {"{ pop pop /x }", "int:77 int:1 | /x : Invalid Operand Type"},
        // Too few or too many results: the caller's operands stay as they were.
        {"{ pop pop }", "int:77 int:1 | pop : bad operand stack change | pop : Operand Stack Underflow"},
        {"{ pop pop pop }", "int:1 | pop : bad operand stack change | pop : Operand Stack Underflow"},
        {"{ pop pop 1 2 3 }", "int:77 int:3 | pop : bad operand stack change"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.procedure);
        army_->units[0].cached_level = -1;
        Typed(std::string("0 UNITTYPE_LEVEL_PROCEDURE ") + k.procedure + " setunittypedata");
        EXPECT_EQ(Typed("77 " + A() + "0 getunitlevel"), k.result);
    }
    EXPECT_EQ(army_->units[0].cached_level, 3) << "the answer is cached";
    // A unit whose type has no level procedure is level 1.
    EXPECT_EQ(Typed(A() + "1 getunitlevel"), "int:1");
    EXPECT_EQ(SumUnitLevels(in(), *army_, army_->id), 3 + 1);
}

TEST_F(UnitRulesTest, LevelRangeBarterValueUpkeepCostAndRating) {
    // Level range: the level and the type's level procedure; low and high back.
    Typed("0 UNITTYPE_LEVEL_PROCEDURE { pop pop 3 } setunittypedata "
          "{ pop dup 10 mul exch 10 mul 9 add } setunitlevelrangeproc");
    EXPECT_EQ(Typed(A() + "0 getunitlevelrange"), "int:30 int:39");
    EXPECT_EQ(Typed("0 2 getunittypelevelrange"), "int:20 int:29");
    EXPECT_EQ(Typed("9 2 getunittypelevelrange"), "int:0 int:0 | getunittypelevelrange : no such unittype");
    // The procedure object is handed over as it is stored: the range hook can run it.
    Typed("{ exch pop 5 exch 6 exch 7 exch exec } setunitlevelrangeproc");
    EXPECT_EQ(Typed("0 2 getunittypelevelrange"), "int:5 int:3");
    Typed("{ pop pop /a } setunitlevelrangeproc");
    EXPECT_EQ(Typed("0 2 getunittypelevelrange"),
              "int:0 int:0 | /a : bad operand stack change | /a : Invalid Operand Type | /a : Operand Stack "
              "Underflow");

    // Barter value: 1 a unit without a hook; the hook's number otherwise.
    EXPECT_EQ(army_->SumBarterValues(), 2);
    Typed("{ exch pop 10 add } setunitbartervalueproc");
    EXPECT_EQ(army_->SumBarterValues(), 10 + 11);
    Typed("{ pop pop /v } setunitbartervalueproc");
    EXPECT_EQ(army_->SumBarterValues(), 2);
    runner_.Lines();

    // Upkeep: the five results as 24.8 and negated; none without a hook, and the caller's
    // operands untouched.
    in().ClearStack();
    in().PushInt(55);
    FiveResources upkeep;
    EXPECT_EQ(GetUnitMaintenance(in(), *army_, army_->id, 1, &upkeep), 1);
    EXPECT_EQ(upkeep, (FiveResources{0, 0, 0, 0, 0}));
    EXPECT_EQ(IntegerStack(in()), "55");
    Typed("{ pop pop 1 2 3.5 4 5 } setunitmaintenanceproc");
    GetUnitMaintenance(in(), *army_, army_->id, 1, &upkeep);
    EXPECT_EQ(upkeep, (FiveResources{-256, -512, -896, -1024, -1280}));

    // Cost: the type, the flag and the building; not negated.
    Typed("{ add add 0 0 0 0 } setunitcostproc");
    FiveResources cost;
    EXPECT_EQ(GetUnitTypeCost(in(), armies_->unit_hooks, 1, 1, 40, &cost), 1);
    EXPECT_EQ(cost[0], 42 * 256);

    // Rating: a stale unit is rated again by its type's procedure; 1 without one.
    Typed("0 UNITTYPE_AI_RATING_PROC { exch pop 100 add } setunittypedata");
    army_->units[0].flags |= kUnitRatingStale;
    army_->units[1].flags |= kUnitRatingStale;
    EXPECT_EQ(army_->SumAiRatings(0xffffffffu), 100 + 1);
    EXPECT_EQ(army_->units[0].flags & kUnitRatingStale, 0u);
    army_->units[0].ai_rating = 5;
    EXPECT_EQ(army_->SumAiRatings(0x1), 5) << "not stale: not asked";

    // The regions count the same sum as the army's strength, rating a stale unit first.
    army_->units[1].flags |= kUnitRatingStale;
    army_->units[1].ai_rating = 0;
    const std::vector<RegionHolding> holdings = world_->RegionHoldings();
    const auto held = std::find_if(holdings.begin(), holdings.end(),
                                   [](const RegionHolding& h) { return h.kind == RegionHolding::kArmy; });
    ASSERT_NE(held, holdings.end());
    EXPECT_EQ(held->rating, 5 + 1);
}

TEST_F(UnitRulesTest, AHookThatMovesItsUnitKeepsNothing) {
    // The level procedure swaps the army's units (as merging and splitting move them): the
    // level it answers belongs to no unit at that index any more, so none caches it.
    std::vector<OperatorEntry> ops(GameOperatorTable().begin(), GameOperatorTable().end());
    ops.push_back({"swapfirstunits", [](Interpreter& in) {
                       int32_t id;
                       if (!in.PopInt(&id)) return;
                       if (Army* a = GameOf(in)->FindArmy(id, kFindWriteScope)) a->SwapUnits(0, 1);
                   }});
    app_.AdoptInterpreter(std::make_unique<Interpreter>(ops, ConstantTable()));
    runner_.Attach(in());
    Typed("0 UNITTYPE_LEVEL_PROCEDURE { pop swapfirstunits 9 } setunittypedata");
    EXPECT_EQ(Typed(A() + "0 getunitlevel"), "int:9");
    EXPECT_EQ(army_->units[0].type, 1);
    EXPECT_EQ(army_->units[0].cached_level, -1);
    EXPECT_EQ(army_->units[1].cached_level, -1);
    // Left in place, it is cached.
    Typed("0 UNITTYPE_LEVEL_PROCEDURE { pop pop 9 } setunittypedata");
    EXPECT_EQ(Typed(A() + "1 getunitlevel"), "int:9");
    EXPECT_EQ(army_->units[1].cached_level, 9);
}

TEST_F(UnitRulesTest, OperatorsStackEffectsAndErrors) {
    army_->units[1].flags |= kUnitMercenary;
    struct Case {
        std::string text;
        std::string result;
    };
    const Case cases[] = {
        {A() + "0 getunithitpoints", "int:40"},
        {A() + "0 getunithitpointsandmax", "int:40 int:40"},
        {A() + "1 getunitmovementpoints", "int:4"},
        {A() + "1 -100 changeunitmovementpoints " + A() + "1 getunitmovementpoints", "int:0"},
        {A() + "1 2.5 changeunitmovementpoints " + A() + "1 getunitmovementpoints", "int:2"},
        {A() + "1 ismercenary? " + A() + "0 ismercenary? " + A() + "1 isvolunteer?", "int:-1 int:0 int:0"},
        {A() + "0 25 autocalcsethitpoints " + A() + "0 getunithitpointsandmax", "int:25 int:40"},
        {A() + "2 getunithitpoints", " | getunithitpoints : bad unit number"},
        {"999 0 getunithitpoints", " | getunithitpoints : no army"},
        {A() + "/u getunitlevel", "int:" + std::to_string(army_->id) +
                                      " | getunitlevel : Invalid Operand Type | getunitlevel : no unit_num"},
        {"/a 0 getunitlevel", " | getunitlevel : Invalid Operand Type | getunitlevel : no army"},
        {"999 0 getunitlevel", " | getunitlevel : bad arguments"},
        {A() + "5 getunitlevel", " | getunitlevel : bad arguments"},
        {"setunitcostproc", " | setunitcostproc : Operand Stack Underflow"},
        {"5 setunitbartervalueproc " + A() + "0 getunitlevelrange", "int:0 int:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(c.text), c.result);
    }
    EXPECT_TRUE(armies_->unit_hooks.cost.is_null()) << "an empty stack stores nothing";
    EXPECT_EQ(armies_->unit_hooks.barter_value, MakeInt(5)) << "any object is stored";
}

TEST_F(UnitRulesTest, TheProbeUnitOperators) {
    const int32_t sprites = list().Count();
    const size_t registered = armies_->unit_registry.entries().size();
    Typed("1 UNITTYPE_LEVEL_PROCEDURE { pop pop 4 } setunittypedata "
          "{ pop 2 mul dup 1 add } setunitlevelrangeproc");
    struct Case {
        std::string text;
        std::string result;
    };
    const Case cases[] = {
        {"1 0 0 0 UNITTYPE_MAX_HIT_POINTS getunittypeeffectivedata", "int:40"},
        {"1 0 1 3 UNIT_EXPERIENCE_POINTS getunittypeeffectivedata", "fixed:768"},
        {"1 0 1 0 UNITTYPE_NAME getunittypeeffectivedata", "int:0 | getunittypeeffectivedata : Invalid data_id"},
        {"1 0 9 0 UNITTYPE_ATTACK getunittypeeffectivedata",
         "int:-99 | getunittypeeffectivedata : getunittypeeffectivedata-can create unit"},
        {"1 0 1 0 getunittypeeffectivedata_level", "int:4"},
        {"1 0 0 0 getunittypeeffectivedata_level", "int:1"},
        {"1 0 1 0 getunittypeeffectivedata_levelrange", "int:8 int:9"},
        {"1 0 9 0 getunittypeeffectivedata_levelrange",
         "int:0 int:0 | getunittypeeffectivedata_levelrange : getunittypeeffectivedata-can create unit"},
        {"1 0 9 0 getunittypeeffectivedata_level",
         "int:1 | getunittypeeffectivedata_level : getunittypeeffectivedata-can create unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(c.text), c.result);
    }
    // The reset-unit-modifiers procedure runs on the probe before it is read.
    Typed("PROC_RESET_UNIT_MODIFIERS { UNITTYPE_ATTACK 5 1 1 -1 0 0 addunitmodifier } setuserproc");
    EXPECT_EQ(Typed("1 0 1 0 UNITTYPE_ATTACK getunittypeeffectivedata"), "int:5");
    // The probe's army has left the map and the probe is in no registry.
    game().FreeRemovedSprites();
    EXPECT_EQ(list().Count(), sprites);
    EXPECT_EQ(armies_->unit_registry.entries().size(), registered);
}

}  // namespace
}  // namespace qorse::testing
