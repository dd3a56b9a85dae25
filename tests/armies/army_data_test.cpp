// Scripts reading and writing armies and units by data id: every id of both tables read,
// the writable ones set at once and through their message, the read-only ones refused with
// their texts, and the lookup scopes of reading and writing over map armies, garrisons and
// the fixed records.

#include <gtest/gtest.h>

#include <string>

#include "armies/army_data.h"
#include "army_script_fixture.h"
#include "cities/city.h"

namespace qorse::testing {
namespace {

// These tests drive the data operators as a script author would: text goes through Typed, which
// returns the operands left on the stack followed by any error lines, and that string is compared
// whole. The constructor builds one army of three units with a value of its own in most fields, so
// a read of the wrong field shows. An operator starting with "n" normally posts a message instead
// of writing, so its effect and its errors appear after Deliver. Tables run in order on the same
// army, and a row may rely on what earlier rows wrote.
class ArmyDataTest : public ArmyScriptTest {
protected:
    ArmyDataTest() {
        army_ = ArmyOf(3, 2, {kPlainType, kWizardType, kSquadType}, 1);
        army_->facing = 2;
        // The map is 16 cells wide, so this cell is location 5 * 16 + 5 = 85, the number the
        // ARMY_DESTINATION row expects.
        army_->destination = Loc(5, 5);
        army_->destination_army = 77;
        army_->destination_event = 9;
        army_->order.code = 6;
        army_->flags = 0x40;
        army_->drawn_unit = 1;
        // CHAMPION_NAME reads the name of this unit, the wizard, although it is neither the first
        // nor the last in the army.
        army_->units[1].SetName("Ysolde");
        army_->units[0].movement_points = 3;
        // Experience is stored in 256ths of a point: 640 is 2.5 points, and scripts see the raw
        // number as "fixed:640".
        army_->units[0].experience = 640;
        id_ = std::to_string(army_->id);
    }
    Army* army_ = nullptr;
    // The army's id as text, ready to be joined into script lines.
    std::string id_;
};

TEST_F(ArmyDataTest, TheSixteenOperatorsAreRegistered) {
    std::vector<std::string> names;
    for (const OperatorEntry& e : GameOperatorTable()) names.push_back(e.name);
    for (const char* n : {"getarmydata", "setarmydata", "nsetarmydata", "getunitdata", "setunitdata", "nsetunitdata",
                          "removeunits", "removearmy", "dismissunit", "addunit", "naddunit", "addunitnow",
                          "addextramilitaryunitnow", "setresourcechangecallback", "getresourcechangecallback",
                          "transformtouniqueunit"})
        EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
}

// Every army data id read, then written at once and through SET_ARMY_DATA: both reach the
// same state, and the refusals are the same texts.
TEST_F(ArmyDataTest, EveryArmyDataIdAgainstItsTable) {
    struct Row {
        const char* name;
        // Operands left by the read come first, then each error line after " | ". An id that
        // cannot be read still leaves an int:0 besides its error.
        const char* read;
        const char* value;      // what the set writes
        const char* after;      // the read after the write
        const char* error;      // the set's error line, "" none
    };
    // Numbers are converted on the way in: a flags value of 2.9 is cut to 2, and a facing of 13
    // wraps round the eight directions to 13 - 8 = 5. CHAMPION_NAME is not in the table because
    // its value is a string; the next test covers it.
    const Row rows[] = {
        {"ARMY_NUM_UNITS", "int:3", "2", "int:2", ""},
        {"ARMY_LOCATION", "int:35", "40", "int:40", ""},
        {"ARMY_OWNER", "int:1", "4", "int:4", ""},
        {"ARMY_FOOD", "int:0 | getarmydata : getarmydata - invalid data_id", "1", "", "setarmydata - invalid data_id"},
        {"ARMY_GOLD", "int:0 | getarmydata : getarmydata - invalid data_id", "1", "", "setarmydata - invalid data_id"},
        {"ARMY_MAGIC_CRYSTALS", "int:0 | getarmydata : getarmydata - invalid data_id", "1", "",
         "setarmydata - invalid data_id"},
        {"6", "int:0 | getarmydata : getarmydata - invalid data_id", "1", "", "setarmydata - invalid data_id"},
        {"ARMY_DRAWN_UNIT", "int:1", "0", "int:0", ""},
        {"ARMY_MPS", "int:3", "5", "int:3", "setarmydata - cannot set army mps directly"},
        {"COMBAT_ORDERS", "int:6", "1", "int:6", "cannot set this value with this operator"},
        {"ARMY_DESTINATION", "int:85", "1", "int:85", "cannot set this value with this operator"},
        {"ARMY_DESTINATION_ARMY", "int:77", "1", "int:77", "cannot set this value with this operator"},
        {"ARMY_DESTINATION_EVENT", "int:9", "1", "int:9", "cannot set this value with this operator"},
        {"ARMY_FLAGS", "int:64", "2.9", "int:2", ""},
        {"ARMY_FACING", "int:2", "13", "int:5", ""},
        {"16", "int:0 | getarmydata : getarmydata - invalid data_id", "1", "", "setarmydata - invalid data_id"},
    };
    // Both passes use the same rows, so the direct write and the message must agree on each value
    // and each refusal.
    for (bool networked : {false, true}) {
        // A fresh copy of the fields each pass.
        army_->unit_count = 3;
        // The first pass left the army at location 40. MoveSprite, unlike a plain assignment to
        // the location, also keeps the map's per-cell chains in step, which the ArmyAt check at
        // the end depends on.
        map().MoveSprite(army_, army_->location, Loc(3, 2));
        army_->owner = 1;
        army_->drawn_unit = 1;
        army_->flags = 0x40;
        army_->facing = 2;
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (networked ? " through the message" : " at once"));
            EXPECT_EQ(Typed(id_ + " " + r.name + " getarmydata"), r.read);
            const std::string set = id_ + " " + r.name + " " + r.value + (networked ? " nsetarmydata" : " setarmydata");
            const std::string lines = Typed(set);
            if (networked) {
                EXPECT_EQ(lines, "") << "nothing happens before the message runs";
                // One message goes out even for an id that will be refused: the sender does not
                // judge the data id, the handler does.
                ASSERT_EQ(Deliver(), 1);
                // An empty script adds nothing of its own, so this collects just the error text
                // the handler left behind.
                const std::string handled = Typed("");
                // The handler's errors name the last operator run.
                EXPECT_EQ(handled, std::string(*r.error ? " | nsetarmydata : " : "") + r.error);
            } else {
                EXPECT_EQ(lines, std::string(*r.error ? " | setarmydata : " : "") + r.error);
            }
            // An empty "after" marks an id that cannot be read; reading it again would just repeat
            // the error already checked.
            if (*r.after) { EXPECT_EQ(Typed(id_ + " " + r.name + " getarmydata"), r.after); }
        }
    }
    // Location 40 is 2 * 16 + 8, column 8 of row 2. The networked pass wrote it last, so this
    // checks the move made by the message handler.
    EXPECT_EQ(army_->location, Loc(8, 2));
    EXPECT_EQ(map().ArmyAt(Loc(8, 2)), army_) << "moved on the map's chains";
}

TEST_F(ArmyDataTest, ArmyValuesAndTheirRefusals) {
    struct Case {
        const char* text;
        const char* result;
    };
    const std::string a = id_ + " ";
    // The refused numbers sit at the edges of what this army and map allow: 192 is one past the
    // last cell, and drawn unit 3 is one past the last of three units (0 to 2). The order matters,
    // since the first row reads the name that the second replaces.
    const Case cases[] = {
        {"CHAMPION_NAME getarmydata", "str:\"Ysolde\""},
        {"CHAMPION_NAME \"A name of far more than thirty-one letters\" setarmydata", ""},
        {"ARMY_NUM_UNITS 0 setarmydata", " | setarmydata : setarmydata - invalid value for num_units"},
        {"ARMY_NUM_UNITS 16 setarmydata", " | setarmydata : setarmydata - invalid value for num_units"},
        {"ARMY_LOCATION -1 setarmydata", " | setarmydata : setarmydata - invalid value for location"},
        {"ARMY_LOCATION 192 setarmydata", " | setarmydata : setarmydata - invalid value for location"},
        {"ARMY_OWNER 16 setarmydata", " | setarmydata : setarmydata - invalid value for owner"},
        {"ARMY_DRAWN_UNIT 3 setarmydata", " | setarmydata : setarmydata - invalid value for drawn_unit"},
        {"ARMY_OWNER \"x\" setarmydata", " | setarmydata : Invalid Operand Type"},
        {"CHAMPION_NAME 3 setarmydata", " | setarmydata : Invalid Operand Type"},
        // A pointer value never travels, and nothing is said.
        {"CHAMPION_NAME \"Ann\" nsetarmydata", ""},
        {"ARMY_FLAGS [ 1 ] nsetarmydata", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(a + c.text), c.result);
    }
    // A null ends nsetarmydata at once, the two operands left.
    app_.interpreter->ClearStack();
    // The operands are pushed straight onto the interpreter, in the order a script would leave
    // them, with the null on top as the value.
    for (ScriptObject o : {MakeInt(army_->id), MakeInt(kArmyFlags), kNullObject}) app_.interpreter->Push(o);
    runner_.Execute("nsetarmydata");
    // The null is gone, while the army id and the data id (14, the flags) are still on the stack,
    // and no error is printed.
    EXPECT_EQ(TypedStack(*app_.interpreter), "int:" + id_ + " int:14");
    // This also covers the two pointer rows of the table, the string and the array sent with
    // nsetarmydata.
    EXPECT_TRUE(network_.posted.empty());
    // The long name set at once was cut to 31 characters. It also shows that "Ann", sent with
    // nsetarmydata, never arrived.
    EXPECT_EQ(army_->units[1].OwnName(), "A name of far more than thirty-");
    EXPECT_EQ(army_->units[1].OwnName().size(), 31u);
    // Clearing the unit's own name makes the read fall back on its type's name, which is empty
    // here.
    army_->units[1].name.fill(0);
    EXPECT_EQ(Typed(a + "CHAMPION_NAME getarmydata"), "str:\"\"") << "the type has no name";
}

// Which ids each operator finds: reading takes the fixed records, writing does not; a
// garrison answers to its container's id, but its message finds no army on the map.
TEST_F(ArmyDataTest, ReadingAndWritingScopes) {
    auto* city = Add<City>(6, 6);
    // The garrison is handed to the city directly instead of entering from the map, so no map army
    // was ever made for it.
    city->garrison = std::make_unique<Army>(1);
    city->garrison->AddUnit(NewUnit(*army_, kPlainType));
    const std::string c = std::to_string(city->id);
    // Different owners in the two fixed records let the reads of -4 and -9 prove which record each
    // id reaches.
    armies_->FixedArmy(FixedArmyIndex(kAttackerArmyId))->owner = 3;
    armies_->FixedArmy(FixedArmyIndex(kRetreatedDefenderId))->owner = 5;
    struct Case {
        std::string text;
        std::string result;
    };
    // While no turn army is set, -3 finds nothing. The garrison's flags read 4194308, which is
    // 0x400000 + 4: the written 4 together with a bit the script did not write. Later checks rely
    // on that 4 staying in place.
    const Case cases[] = {
        {c + " ARMY_NUM_UNITS getarmydata", "int:1"},
        {"-4 ARMY_OWNER getarmydata", "int:3"},
        {"-9 ARMY_OWNER getarmydata", "int:5"},
        {"-13 ARMY_NUM_UNITS getarmydata", "int:0"},
        {"-3 ARMY_OWNER getarmydata",
         "int:0 | getarmydata : no army | getarmydata : getarmydata - no army"},
        {"99 ARMY_OWNER getarmydata", "int:0 | getarmydata : no army | getarmydata : getarmydata - no army"},
        {"\"x\" ARMY_OWNER getarmydata", "int:0 | getarmydata : Invalid Operand Type | getarmydata : getarmydata - no army"},
        {"-5 ARMY_OWNER 2 setarmydata", " | setarmydata : Can't set this army's data"},
        {"-9 ARMY_OWNER 2 setarmydata", " | setarmydata : setarmydata - no army"},
        {"-3 ARMY_OWNER 2 setarmydata", " | setarmydata : setarmydata - no army"},
        {c + " ARMY_FLAGS 4 setarmydata " + c + " ARMY_FLAGS getarmydata", "int:4194308"},
        {c + " ARMY_LOCATION 3 setarmydata", " | setarmydata : setarmydata - invalid value for location"},
        {"-3 ARMY_OWNER 2 nsetarmydata", " | nsetarmydata : Can't nset this army's data"},
        {"-7 ARMY_OWNER 2 nsetarmydata", " | nsetarmydata : Can't nset this army's data"},
        {"-9 ARMY_OWNER 2 nsetarmydata", " | nsetarmydata : no army"},
        {"99 ARMY_OWNER 2 nsetarmydata", " | nsetarmydata : no army"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(Typed(k.text), k.result);
    }
    EXPECT_TRUE(network_.posted.empty());

    // The turn army is whatever the game names; set, it is written at once.
    game().CurrentArmy = army_;
    // The id -3, refused in the table above, now resolves to the current army for writing as well
    // as reading.
    EXPECT_EQ(Typed("-3 ARMY_OWNER 2 setarmydata -3 ARMY_OWNER getarmydata"), "int:2");
    // Here even the "n" operator writes directly: the new value is read back with no Deliver in
    // between, and nothing is posted.
    EXPECT_EQ(Typed("-3 0 UNIT_MPS 7 nsetunitdata -3 0 UNIT_MPS getunitdata"), "int:7");
    EXPECT_TRUE(network_.posted.empty());
    game().CurrentArmy = nullptr;

    // Accepted and posted for the garrison, but no army stands on the map under that id.
    EXPECT_EQ(Typed(c + " ARMY_FLAGS 0 nsetarmydata"), "");
    ASSERT_EQ(network_.posted.size(), 1u);
    Deliver();
    // Had the message been applied, its 0 would have cleared the 4 written earlier. The exact
    // match also shows that the handler reports no error for an army it cannot find.
    EXPECT_EQ(Typed(c + " ARMY_FLAGS getarmydata"), "int:4194308");
}

// Every unit data id read and written at once, with the value conversions, and the same
// writes through SET_UNIT_DATA.
TEST_F(ArmyDataTest, EveryUnitDataIdAgainstItsTable) {
    struct Row {
        int32_t unit;
        const char* id;
        const char* read;
        const char* value;
        const char* after;
        const char* error;
    };
    // Whole-number fields drop the fraction (4.5 hit points become 4), while experience keeps it
    // in 256ths: 2.75 * 256 = 704 and 3 * 256 = 768. Some ids depend on the unit: the wizard, unit
    // 1, has mana and a portrait that can be set, and the plain unit refuses both.
    const Row rows[] = {
        {0, "UNIT_TYPE", "int:0", "2", "int:2", ""},
        {0, "UNIT_HEALTH", "int:100", "5", "int:100", "invalid data_id"},
        {0, "UNIT_HIT_POINTS", "int:10", "4.5", "int:4", ""},
        {0, "UNIT_MPS", "int:3", "2.75", "int:2", ""},
        {0, "154", "int:0 | getunitdata : invalid data_id", "1", "", "invalid data_id"},
        {0, "UNIT_CHAMPION_TYPE", "int:-1", "1", "int:-1", "invalid data_id"},
        {1, "UNIT_CHAMPION_TYPE", "int:0", "1", "int:0", "invalid data_id"},
        {0, "UNIT_EXPERIENCE_POINTS", "fixed:640", "2.75", "fixed:704", ""},
        {1, "UNIT_EXPERIENCE_POINTS", "fixed:0", "3", "fixed:768", ""},
        {0, "UNIT_CHAMPION_PORTRAIT", "int:-1", "4", "int:-1", "invalid data_id"},
        {1, "UNIT_CHAMPION_PORTRAIT", "int:-1", "4", "int:4", ""},
        {1, "UNIT_UNIQUE_ID", "int:1", "9", "int:1", "invalid data_id"},
        {0, "UNIT_WIZARD_MANA", "int:0 | getunitdata : invalid data_id", "4", "", "invalid data_id"},
        {1, "UNIT_WIZARD_MANA", "int:0", "40", "int:40", ""},
        {0, "UNIT_FLAGS", "int:8", "3", "int:3", ""},
        {0, "149", "int:0 | getunitdata : invalid data_id", "1", "", "invalid data_id"},
        {0, "161", "int:0 | getunitdata : invalid data_id", "1", "", "invalid data_id"},
    };
    for (bool networked : {false, true}) {
        // The first pass starts from the constructor's values, so the reset is needed just before
        // the second.
        if (networked) {
            // The same unit values again, so the networked pass reads what the first did.
            for (int32_t i = 0; i < 2; ++i) {
                Unit& u = army_->units[static_cast<size_t>(i)];
                u.type = i == 0 ? kPlainType : kWizardType;
                u.hit_points = 10;
                u.movement_points = 3;
                u.experience = i == 0 ? 640 : 0;
                // This is the 8 that the UNIT_FLAGS row expects to read. In the first pass the
                // earlier writes to the unit had set the same bit.
                u.flags = kUnitRatingStale;
                // The experience above is assigned without going through the operator, so the
                // level cached from the old value is dropped by hand.
                u.cached_level = -1;
                static_cast<WizardExtension*>(army_->units[1].extension)->mana = 0;
                army_->units[1].extension->portrait = -1;
            }
        }
        for (const Row& r : rows) {
            const std::string unit = id_ + " " + std::to_string(r.unit) + " " + r.id;
            SCOPED_TRACE(unit + (networked ? " through the message" : " at once"));
            EXPECT_EQ(Typed(unit + " getunitdata"), r.read);
            const std::string lines = Typed(unit + " " + r.value + (networked ? " nsetunitdata" : " setunitdata"));
            if (networked) {
                EXPECT_EQ(lines, "");
                ASSERT_EQ(Deliver(), 1);
                EXPECT_EQ(Typed(""), std::string(*r.error ? " | nsetunitdata : " : "") + r.error);
            } else {
                EXPECT_EQ(lines, std::string(*r.error ? " | setunitdata : " : "") + r.error);
            }
            // Every write that reached the unit marked it changed.
            EXPECT_TRUE(army_->units[static_cast<size_t>(r.unit)].flags & kUnitRatingStale || r.id == std::string("UNIT_FLAGS"));
            if (*r.after) { EXPECT_EQ(Typed(unit + " getunitdata"), r.after); }
        }
    }
    // A portrait is also recorded in the unit registry under the unit's unique id, so the write
    // has to reach that record as well as the unit's extension.
    EXPECT_EQ(armies_->unit_registry.Find(army_->units[1].unique_id)->at(UnitRegistry::kPortrait), 4);
}

TEST_F(ArmyDataTest, UnitValuesAndTheirRefusals) {
    const std::string a = id_ + " ";
    struct Case {
        std::string text;
        std::string result;
    };
    // Where a refusal happens decides what stays on the stack: a string in place of the data id
    // stops setunitdata after it has taken two operands, leaving the army id and the unit number.
    const Case cases[] = {
        {a + "3 UNIT_MPS getunitdata", "int:0 | getunitdata : bad unit number | getunitdata : getunitdata - no army"},
        {a + "3 UNIT_MPS 1 setunitdata", " | setunitdata : bad unit number | setunitdata : setunitdata - no army"},
        {a + "0 UNIT_MPS \"x\" setunitdata", " | setunitdata : invalid value"},
        {a + "0 \"x\" 1 setunitdata", "int:" + id_ + " int:0 | setunitdata : Invalid Operand Type"},
        {"-4 0 UNIT_MPS 1 setunitdata", " | setunitdata : cannot modify this army!!"},
        {"-6 0 UNIT_MPS 1 setunitdata", " | setunitdata : cannot modify this army!!"},
        {"-4 0 UNIT_MPS 1 nsetunitdata", " | nsetunitdata : Cannot set this army | nsetunitdata : setunitdata - no army"},
        // Not looked up by the sender: the receivers ignore what names no army.
        {"99 0 UNIT_MPS 1 nsetunitdata", ""},
        {a + "9 UNIT_MPS 1 nsetunitdata", ""},
        {a + "0 UNIT_MPS \"x\" nsetunitdata", ""},
    };
    // The fixed armies need a unit 0, so that the refusals in the table concern the army itself
    // and not a bad unit number.
    armies_->FixedArmy(FixedArmyIndex(kAttackerArmyId))->AddUnit(NewUnit(*army_, kPlainType));
    armies_->FixedArmy(FixedArmyIndex(kKilledAttackerId))->AddUnit(NewUnit(*army_, kPlainType));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(c.text), c.result);
    }
    // A null ends setunitdata at once, the three operands left.
    app_.interpreter->ClearStack();
    for (ScriptObject o : {MakeInt(army_->id), MakeInt(0), MakeInt(kUnitDataMps), kNullObject}) app_.interpreter->Push(o);
    runner_.Execute("setunitdata");
    // The null value has been taken; the army id, the unit number and the data id (153, movement
    // points) remain.
    EXPECT_EQ(TypedStack(*app_.interpreter), "int:" + id_ + " int:0 int:153");
    // The two are the messages for army 99 and for unit 9. The attacker record was refused before
    // anything was posted.
    ASSERT_EQ(network_.posted.size(), 2u) << "the string is never posted";
    Deliver();
    const std::string handled = Typed("");
    EXPECT_NE(handled.find(" : setunitdata - invalid unit_num"), std::string::npos) << handled;
    // Two messages arrived but just one error line appears: the bad unit number is reported, while
    // the unknown army is passed over in silence.
    EXPECT_EQ(std::count(handled.begin(), handled.end(), '|'), 1) << handled;
    armies_->FixedArmy(FixedArmyIndex(kAttackerArmyId))->Clear();
}

// A forged or damaged message with a handle value is dropped, not followed.
TEST_F(ArmyDataTest, AReceivedHandleValueIsDropped) {
    // With each of these tags the 5 would not be a plain number but a reference to something held
    // by the interpreter, which means nothing when it comes from another computer.
    for (uint32_t tag : {uint32_t{kString}, uint32_t{kArray}, uint32_t{kName}, uint32_t{kNull}}) {
        // The encoded messages are queued directly, because the "n" operators drop pointer values
        // and would never post them.
        network_.posted.push_back(Encode(SetArmyDataMessage{army_->id, kArmyFlags, tag, 5}));
        network_.posted.push_back(Encode(SetUnitDataMessage{army_->id, 0, kUnitDataMps, tag, 5}));
    }
    Deliver();
    // Flags and movement points keep the constructor's values; a handler that ignored the tag
    // would have written 5 into both.
    EXPECT_EQ(army_->flags, 0x40u);
    EXPECT_EQ(army_->units[0].movement_points, 3);
    EXPECT_EQ(Typed(""), "");
    // A message cut short is refused by its decoder.
    GameMessage cut = Encode(SetUnitDataMessage{army_->id, 0, kUnitDataMps, kInteger, 5});
    // Sixteen bytes after the header are too few for the message's five fields.
    cut.set_used_length(kHeaderSize + 16);
    SetUnitDataMessage m;
    EXPECT_FALSE(Decode(cut, &m));
}

}  // namespace
}  // namespace qorse::testing
