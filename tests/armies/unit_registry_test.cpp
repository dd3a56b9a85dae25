// The registry of units made: entries as units are made, loaded and removed, its saved
// record (and the record refused when damaged); the per-player unit counts; and the
// unit-type sound and terrain tables with their operators.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "army_fixture.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse::testing {
namespace {

// Builds the bytes of a saved registry by hand: count, record size, then the words in
// little-endian order. Nothing ties the words to the count or size, so the same helper also makes
// records that contradict themselves.
std::vector<uint8_t> RegistryRecord(int32_t count, int32_t size, std::vector<int32_t> words) {
    RecordWriter w;
    w.WriteI32(count);
    w.WriteI32(size);
    std::vector<uint8_t> bytes = w.Take();
    // The shift is done on the unsigned value, so -1 comes out as four 0xff bytes.
    for (int32_t v : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return bytes;
}

TEST(UnitRegistryTest, EntriesAndTheirSavedRecord) {
    UnitRegistry r;
    r.Register(5, 1, -1);
    r.Register(6, 2, 3);
    r.Register(7, 0, -1);
    r.Register(6, 4, 8);  // an id already there takes the new type and portrait
    // New entries go to the front, so the last id registered is listed first. Registering 6 again
    // changes it in place: it stays between 7 and 5 instead of moving to the front.
    EXPECT_EQ(r.entries(), (std::vector<UnitRegistry::Entry>{{7, 0, -1}, {6, 4, 8}, {5, 1, -1}}));
    ASSERT_NE(r.Find(5), nullptr);
    EXPECT_EQ(r.Find(9), nullptr);

    RecordWriter w;
    ASSERT_EQ(r.Save(w), 1);
    const std::vector<uint8_t> first = w.Take();
    // Each entry takes 12 bytes, three words in the order id, type, portrait, and the entries are
    // written in list order.
    EXPECT_EQ(first, RegistryRecord(3, 12, {7, 0, -1, 6, 4, 8, 5, 1, -1}));
    // Read back, the list keeps its order, and saved again it is the same record.
    UnitRegistry back;
    RecordReader rd(first);
    // Register puts new entries in front, so a load that simply registered each record in turn
    // would reverse the list. The comparison below rules that out.
    ASSERT_EQ(back.Load(rd), 1);
    EXPECT_EQ(back.entries(), r.entries());
    RecordWriter w2;
    back.Save(w2);
    EXPECT_EQ(w2.bytes(), first);
    UnitRegistry again;
    RecordReader rd2(w2.bytes());
    ASSERT_EQ(again.Load(rd2), 1);
    EXPECT_EQ(again.entries(), r.entries());

    // Remove answers 1 when it took an entry out and 0 when the id is not there. The remaining
    // entries keep their order.
    EXPECT_EQ(r.Remove(6), 1);
    EXPECT_EQ(r.Remove(6), 0);
    EXPECT_EQ(r.entries(), (std::vector<UnitRegistry::Entry>{{7, 0, -1}, {5, 1, -1}}));
}

TEST(UnitRegistryTest, ShortRecordsAndDamagedOnes) {
    // Records of 8 bytes are read over the one before: the missing portraits repeat the
    // scratch record's zero.
    UnitRegistry r;
    // This entry must be gone after the load, which replaces the list and does not add to it.
    r.Register(99, 9, 9);
    std::vector<uint8_t> eight = RegistryRecord(2, 8, {1, 10, 2, 20});
    RecordReader rd(eight);
    ASSERT_EQ(r.Load(rd), 1);
    EXPECT_EQ(r.entries(), (std::vector<UnitRegistry::Entry>{{1, 10, 0}, {2, 20, 0}}));

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each row breaks one rule of the header. With size 0 a million records need no bytes at all,
    // so comparing count times size with the bytes left would not catch it. The count of 3 asks
    // for 36 bytes where 24 follow, and the last row ends right after the count.
    const Bad bad[] = {
        {"records of 16 bytes", RegistryRecord(1, 16, {1, 2, 3, 4})},
        {"records without their unique id", RegistryRecord(1000000, 0, {})},
        {"a negative record size", RegistryRecord(1, -4, {1, 2, 3})},
        {"a count past the records", RegistryRecord(3, 12, {1, 2, 3, 4, 5, 6})},
        {"a count no game reaches", RegistryRecord(-1, 12, {})},
        {"no size", {1, 0, 0, 0}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        UnitRegistry kept;
        // An entry is put in first so that the check below means something: a refused load returns
        // 0 and also leaves the registry empty, not holding its earlier entries.
        kept.Register(1, 1, 1);
        RecordReader in(b.bytes);
        EXPECT_EQ(kept.Load(in), 0);
        EXPECT_TRUE(kept.entries().empty());
    }
    // An empty registry is a count of 0 with any size.
    UnitRegistry empty;
    // A size of 0 is refused above with a count of a million, but accepted here because there are
    // no records to read.
    std::vector<uint8_t> none = RegistryRecord(0, 0, {});
    RecordReader in(none);
    EXPECT_EQ(empty.Load(in), 1);
}

// Adds a script interpreter to the army fixture, so the tests can reach the counts and tables
// through their operators as well as directly.
class UnitRegistryGameTest : public ArmyTest {
protected:
    UnitRegistryGameTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        // Two types share code 10, so a count by code has to add up several types.
        armies_->unit_types.Get(kWizard)->code = 10;
        armies_->unit_types.Get(kWarrior)->code = 10;
    }
    // The result lists the operands left on the stack, bottom first, as type:value, then any
    // errors, each after " | ".
    std::string Typed(const std::string& text) { return runner_.RunForTypes(text); }
    TempFolder dir_{"unit_registry", TempFolder::kEnter};
    // Declared after dir_ because its initializer uses that folder's path, and members are built
    // in order of declaration.
    ScriptRunner runner_{dir_.path() / "errors.log"};
};

TEST_F(UnitRegistryGameTest, UnitsMadeAndReRegisteredOnLoad) {
    Army* a = AddArmy(1, 1, 3);
    a->AddUnit(NewUnit(*a, kPlain));
    a->AddUnit(NewUnit(*a, kWizard));
    // The id is copied now because the unit is removed further down, while its entry is still
    // looked up by id.
    const int32_t wizard_id = a->units[1].unique_id;
    EXPECT_EQ(armies_->unit_registry.size(), 2);
    ASSERT_NE(armies_->unit_registry.Find(wizard_id), nullptr);
    EXPECT_EQ((*armies_->unit_registry.Find(wizard_id))[UnitRegistry::kType], kWizard);
    // The entry outlives its unit.
    a->RemoveUnit(1, 1);
    EXPECT_NE(armies_->unit_registry.Find(wizard_id), nullptr);

    // A unit saved to be registered anew comes back with a new id and an entry of the type
    // its old entry recorded.
    Unit& plain = a->units[0];
    (*armies_->unit_registry.Find(plain.unique_id))[UnitRegistry::kType] = kThief;
    // The old entry was just given a type that differs from the unit's own, so the checks below
    // can tell the two sources apart: the new entry takes kThief from the old entry, while the
    // loaded unit keeps kPlain from its record. Loading also clears the flag, so the unit is not
    // registered anew a second time.
    plain.flags |= kUnitReRegister;
    RecordWriter w;
    ASSERT_EQ(plain.Save(w), 1);
    Unit back;
    RecordReader r(w.bytes());
    ASSERT_EQ(back.Load(r, a->MakeUnitContext(kArmyWrittenVersion)), 1);
    EXPECT_NE(back.unique_id, plain.unique_id);
    EXPECT_EQ(back.flags & kUnitReRegister, 0u);
    ASSERT_NE(armies_->unit_registry.Find(back.unique_id), nullptr);
    EXPECT_EQ((*armies_->unit_registry.Find(back.unique_id))[UnitRegistry::kType], kThief);
    EXPECT_EQ(back.type, kPlain);
    back.Destroy();
}

TEST_F(UnitRegistryGameTest, CountsAfterAddsAndRemovals) {
    EXPECT_EQ(Typed("2 1 getunittypecount 2 10 getunittypecodecount"), "int:0 int:0") << "nothing counted yet";
    Army* a = AddArmy(1, 1, 2);
    Army* b = AddArmy(4, 4, 5);
    // An army with owner -1 belongs to no player, so its wizard must not show up in the counts
    // below.
    Army* nobody = AddArmy(6, 6, -1);
    for (int32_t t : {kWizard, kWizard, kWarrior, kPlain}) a->AddUnit(NewUnit(*a, t));
    b->AddUnit(NewUnit(*b, kWizard));
    nobody->AddUnit(NewUnit(*nobody, kWizard));
    Unit typeless;
    // No unit type has this number, so counting has to pass over the unit without disturbing the
    // other totals.
    typeless.type = 77;
    a->AddUnit(typeless);

    struct Step {
        const char* what;
        std::string script;  // run before counting
        std::string counts;  // wizards of 2, warriors of 2, code 10 of 2, wizards of 5, plain of 2
    };
    // The steps build on each other and must stay in this order. The counts are a snapshot that
    // only countunittypes refreshes: removing a wizard leaves 2 wizards and 3 units of code 10
    // until the next count gives 1 and 2. The last step adds two plain units to the one already
    // there, making 3.
    const Step steps[] = {
        {"before counting, nothing", "", "int:0 int:0 int:0 int:0 int:0"},
        {"counted", "countunittypes", "int:2 int:1 int:3 int:1 int:1"},
        {"a unit removed, not yet counted again", "REMOVE_WIZARD", "int:2 int:1 int:3 int:1 int:1"},
        {"counted again", "countunittypes", "int:1 int:1 int:2 int:1 int:1"},
        {"a new army of the player", "ADD_ARMY countunittypes", "int:1 int:1 int:2 int:1 int:3"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // REMOVE_WIZARD and ADD_ARMY are markers handled here in C++, not script words. The
        // ADD_ARMY branch runs countunittypes itself, as the marker's text is never passed to the
        // interpreter.
        if (s.script == "REMOVE_WIZARD") {
            a->RemoveUnit(0, 1);
        } else if (s.script.rfind("ADD_ARMY", 0) == 0) {
            Army* c = AddArmy(8, 8, 2);
            c->AddUnit(NewUnit(*c, kPlain));
            c->AddUnit(NewUnit(*c, kPlain));
            Typed("countunittypes");
        } else if (!s.script.empty()) {
            Typed(s.script);
        }
        EXPECT_EQ(Typed("2 1 getunittypecount 2 2 getunittypecount 2 10 getunittypecodecount "
                        "5 1 getunittypecount 2 0 getunittypecount"),
                  s.counts);
    }
    // A player or type out of range reports an error but still pushes 0, so a script always finds
    // a result on the stack.
    EXPECT_EQ(Typed("16 1 getunittypecount"), "int:0 | getunittypecount : Invalid player");
    EXPECT_EQ(Typed("-1 10 getunittypecodecount"), "int:0 | getunittypecodecount : Invalid player");
    EXPECT_EQ(Typed("2 5 getunittypecount"), "int:0 | getunittypecount : Invalid unit type");
    EXPECT_EQ(Typed("2 1.9 getunittypecount"), "int:1");
    // A code is not checked the way a type is: one that no type carries simply counts 0, without
    // an error.
    EXPECT_EQ(Typed("2 99 getunittypecodecount"), "int:0");
}

TEST_F(UnitRegistryGameTest, SoundAndTerrainTables) {
    struct Case {
        std::string text;
        std::string result;
    };
    std::string eleven;
    // Eleven sounds, 100 to 110, for a list that holds ten: the first ten are accepted and the
    // last gives the single error expected below.
    for (int i = 0; i < 11; ++i) eleven += "1 24 " + std::to_string(100 + i) + " setunittypesound ";
    // The cases run in order against the same unit types, so later ones see what earlier ones set.
    // Indexes out of range are treated differently: setting sound 26 is an error, while setting a
    // terrain delay at 32 is ignored. Reading a missing delay gives 0, and a missing cost gives 1.
    const Case cases[] = {
        {"1 MOVE 7 setunittypesound 1 MOVE getunittypesound", "int:7"},
        {"1 25 getunittypesound 1 26 getunittypesound 1 -1 getunittypesound", "int:-1 int:-1 int:-1"},
        {"1 26 7 setunittypesound", " | setunittypesound : setunittypesound failed"},
        {"9 0 7 setunittypesound", " | setunittypesound : setunittypesound - no such unit type"},
        {"9 0 getunittypesound", "int:-1 | getunittypesound : getunittypesound - no such unit type"},
        // The acknowledgement lists take ten sounds each; the action's own slot stays.
        {eleven, " | setunittypesound : setunittypesound failed"},
        {"1 24 clearunitacks 1 24 getunittypesound", "int:-1"},
        {"1 24 5 setunittypesound", ""},
        {"1 3 clearunitacks 9 24 clearunitacks", ""},
        {"1 4 3 setunittypeterraindelay 1 4 getunittypeterraindelay 1 UNITTYPE_DELAY_ON_TERRAIN_0 4 add "
         "getunittypedata",
         "int:3 int:3"},
        {"1 32 3 setunittypeterraindelay 1 32 getunittypeterraindelay 1 -1 getunittypeterraindelay", "int:0 int:0"},
        {"1 31 6 setunittypeterraincost 1 31 getunittypeterraincost 1 0 getunittypeterraincost", "int:6 int:1"},
        {"9 0 1 setunittypeterraindelay", " | setunittypeterraindelay : setunittypeterraindelay - no such unit type"},
        {"9 0 getunittypeterraindelay", "int:0 | getunittypeterraindelay : getunittypeterraindelay - no such unit type"},
        {"9 0 1 setunittypeterraincost", " | setunittypeterraincost : setunittypeterraincost - no such unit type"},
        {"9 0 getunittypeterraincost", "int:0 | getunittypeterraincost : getunittypeterraincost - no such unit type"},
        {"1 /a getunittypeterraincost", "int:1 | getunittypeterraincost : Invalid Operand Type"},
    };
    // Must come before the cases, because one of them reads a terrain delay back through
    // getunittypedata, which finds it by field id.
    armies_->unit_type_fields.Init(UnitTypeFields());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(c.text), c.result);
    }
    const UnitType* t = armies_->unit_types.Get(1);
    // The list was filled with ten sounds, cleared, then given 5, so exactly that one is left at
    // the front.
    EXPECT_EQ(t->move_acknowledgement_count, 1);
    EXPECT_EQ(t->move_acknowledgements[0], 5);
    EXPECT_EQ(t->sounds[0], 7);
    // Sounds set for action 24 went into the acknowledgement list, so the slot of that number was
    // never written.
    EXPECT_EQ(t->sounds[24], -1);
}

}  // namespace
}  // namespace qorse::testing
