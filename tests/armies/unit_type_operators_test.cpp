// The unit-type table as the start scripts fill it: the five operators with their stack
// effects and refusals, and every data id against the field table of the unit type (its
// kind, and where the building-level ids point).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "armies/unit_type_operators.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world_fixture.h"

namespace qorse::testing {
namespace {

class UnitTypeOperatorTest : public WorldTest {
protected:
    UnitTypeOperatorTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(UnitTypeOperators(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
    }
    std::string Typed(std::string_view text) { return runner_.RunForTypes(text); }

    TempFolder dir_{"unit_type_operators", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
};

TEST_F(UnitTypeOperatorTest, TheFiveOperatorsAreRegistered) {
    std::vector<std::string> names;
    for (const OperatorEntry& e : UnitTypeOperators()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"maxunittypes", "unittype", "numunittypes", "setunittypedata",
                                                "getunittypedata"}));
}

TEST_F(UnitTypeOperatorTest, StackEffectsAndRefusals) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        // No table yet: nothing to append to, no data id bound.
        {"numunittypes", "int:0"},
        {"unittype", "int:-1 | unittype : unittype failed"},
        {"0 maxunittypes", " | maxunittypes : maxunittypes failed"},
        {"-3 maxunittypes numunittypes", "int:0 | maxunittypes : maxunittypes failed"},
        {"2 maxunittypes numunittypes unittype unittype unittype numunittypes",
         "int:0 int:0 int:1 int:-1 int:2 | unittype : unittype failed"},
        // The constructor's defaults.
        {"0 UNITTYPE_FLAGS getunittypedata", "int:262144"},
        {"1 UNITTYPE_MAX_MPS getunittypedata", "int:1"},
        {"0 UNITTYPE_MOUNT_TYPE getunittypedata 0 UNITTYPE_CASTING_AURA_TYPE getunittypedata", "int:-1 int:-1"},
        {"0 108 getunittypedata 0 139 getunittypedata 0 76 getunittypedata", "int:1 int:1 int:0"},
        {"0 UNITTYPE_KELFILE_PROC getunittypedata", "null"},
        {"0 UNITTYPE_NAME getunittypedata", "str:\"\""},
        // Writes in every kind, read back in the field's kind.
        {"0 UNITTYPE_ATTACK 7.9 setunittypedata 0 UNITTYPE_ATTACK getunittypedata", "int:7"},
        {"0 UNITTYPE_MISSILE_SPEED 3 setunittypedata 0 UNITTYPE_MISSILE_SPEED getunittypedata", "real:3"},
        {"0 UNITTYPE_GOLD_TO_BUILD 2.5 setunittypedata 0 UNITTYPE_GOLD_TO_BUILD getunittypedata", "fixed:640"},
        {"0 UNITTYPE_NAME \"Archer\" setunittypedata 0 UNITTYPE_NAME getunittypedata", "str:\"Archer\""},
        {"0 UNITTYPE_AI_RATING_PROC { 1 2 } setunittypedata 0 UNITTYPE_AI_RATING_PROC getunittypedata",
         "proc[2]"},
        // Refusals: the type first, then the data id, then the value's kind.
        {"2 0 getunittypedata", " | getunittypedata : no such unittype"},
        {"-1 0 getunittypedata", " | getunittypedata : no such unittype"},
        {"0 150 getunittypedata", " | getunittypedata : invalid data_id"},
        {"0 -1 getunittypedata", " | getunittypedata : invalid data_id"},
        {"5 0 7 setunittypedata", " | setunittypedata : setunittypedata - no unit type"},
        {"5 999 7 setunittypedata", " | setunittypedata : setunittypedata - no unit type"},
        // The generic field access refuses the id before it takes the value, which stays.
        {"0 150 7 setunittypedata", "int:7 | setunittypedata : invalid data_id"},
        {"0 UNITTYPE_ATTACK \"x\" setunittypedata", " | setunittypedata : Invalid Operand Type"},
        {"0 UNITTYPE_NAME 3 setunittypedata", " | setunittypedata : Invalid Operand Type"},
        {"\"x\" 0 getunittypedata", " | getunittypedata : Invalid Operand Type"},
        // A bad count keeps the table; a new one discards the types.
        {"0 maxunittypes numunittypes", "int:2 | maxunittypes : maxunittypes failed"},
        {"3 maxunittypes numunittypes unittype 0 UNITTYPE_ATTACK getunittypedata", "int:0 int:0 int:0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Typed(c.text), c.result) << c.text;
}

// The field table: the kind of every data id, in id order (i int, f float, x fixed,
// s string, p procedure).
constexpr const char* kFieldKinds =
    "iiiiiiiii"    // 0-8
    "ppppp"        // 9-13 kel-file procedures
    "iifi"         // 14-17 mount, missile type, speed, range
    "xxxxxxxxxx"   // 18-27 costs and upkeep
    "iiiiiiiiiiiiii"  // 28-41 required building levels
    "iiiiii"       // 42-47
    "s"            // 48 name
    "if"           // 49 sight, 50 minimum altitude
    "iip"          // 51-53
    "iiiiiiiiiiiii"  // 54-66
    "xxxpx"        // 67-71 factors and the level procedure
    "iiii"         // 72-75
    ;

TEST_F(UnitTypeOperatorTest, EveryDataIdHasItsFieldsKind) {
    std::string kinds;
    for (int32_t id = 0; id < kUnitTypeDataIds; ++id) {
        switch (UnitTypeFieldKind(id)) {
            case kDataInt32: kinds += 'i'; break;
            case kDataFloat: kinds += 'f'; break;
            case kDataFixed: kinds += 'x'; break;
            case kDataString: kinds += 's'; break;
            case kDataObject: kinds += 'p'; break;
            default: kinds += '?';
        }
    }
    EXPECT_EQ(kinds, std::string(kFieldKinds) + std::string(150 - 76, 'i'));
    EXPECT_EQ(UnitTypeFieldKind(150), -1);
    EXPECT_EQ(UnitTypeFields()[kUnitTypeDataIds].kind, kDataEnd);
    // The scripts' names of the data ids are these numbers.
    for (const ConstantEntry& c : ConstantTable()) {
        const std::string name = c.name;
        if (name == "UNITTYPE_NAME") {
            EXPECT_EQ(c.value, unittype::kName);
        }
        if (name == "UNITTYPE_FRAMES_PER_GRID") {
            EXPECT_EQ(c.value, unittype::kFramesPerGrid);
        }
        if (name == "UNITTYPE_MAX_HIT_POINTS") {
            EXPECT_EQ(c.value, unittype::kMaxHitPoints);
        }
    }
}

// Each ..._REQUIRED id writes the level of its building type code; the codes without an id
// stay 0.
TEST_F(UnitTypeOperatorTest, RequiredLevelsAddressTheArrayByBuildingCode) {
    ASSERT_EQ(Typed("1 maxunittypes unittype"), "int:0");
    const int32_t codes[14] = {0, 9, 11, 12, 1, 2, 3, 4, 10, 17, 18, 19, 20, 14};
    for (int32_t i = 0; i < 14; ++i)
        EXPECT_EQ(Typed("0 " + std::to_string(28 + i) + " " + std::to_string(100 + i) + " setunittypedata"), "");
    const UnitType* t = armies_->unit_types.Get(0);
    ASSERT_NE(t, nullptr);
    std::array<int32_t, kBuildingTypeCodes> expected{};
    for (int32_t i = 0; i < 14; ++i) expected[static_cast<size_t>(codes[i])] = 100 + i;
    EXPECT_EQ(t->required_levels, expected);
    EXPECT_EQ(Typed("0 UNITTYPE_WIZARDS_TOWER_REQUIRED getunittypedata"), "int:101");
}

// Without a game the operators see a table with no room.
TEST(UnitTypeOperatorsAlone, WithoutAGameNothingIsDefined) {
    TempFolder dir{"unit_types_alone", TempFolder::kEnter};
    ScriptRunner runner{dir.path() / "errors.log"};
    Interpreter in(UnitTypeOperators(), ConstantTable());
    runner.Attach(in);
    EXPECT_EQ(runner.RunForIntegers("5 maxunittypes numunittypes unittype"),
              "0 -1 | maxunittypes : maxunittypes failed | unittype : unittype failed");
}

}  // namespace
}  // namespace qorse::testing
