// Special buildings: what each faith's building would do for an army (its code) and what it
// does to the army inside through SPECIAL_BUILDING_ACTION; the shrine of teleport.

#include <gtest/gtest.h>

#include "armies/unit_extension.h"
#include "building_fixture.h"
#include "messages/message_types.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {
namespace {

using testing::BuildingTest;
using testing::Case;

// Unit types by faith: LIFE, LIFE that is never healed, a DEATH wizard, CHAOS, FIRE, a WATER
// wizard, AIR, EARTH, an ORDER warrior, an ORDER squire (code 2) and the knight it becomes.
enum Type : int32_t { kLife, kLifeUnhealed, kDeathWizard, kChaos, kFire, kWaterWizard, kAir, kEarth, kWarrior, kSquire, kKnight };

// Both ceilings apply to every unit type here, so a rested unit has 10 movement points and a fully
// healed one 30 hit points.
constexpr int32_t kMaxMps = 10;
constexpr int32_t kMaxHp = 30;

// Each test puts an army in a building of one faith, sets hit points, movement and marks by hand,
// and compares them after Use(). Special() walks the army in from the map, Use() posts the
// operator's action and delivers it, and Code() asks for the answer. The mark a building leaves on
// a unit is the flag bit numbered like its faith, such as bit 3 for CHAOS.
class SpecialBuildingTest : public BuildingTest {
protected:
    SpecialBuildingTest() {
        struct Def {
            int32_t faith, code, champion;
        };
        // The rows keep the order of enum Type, because a row's position becomes its unit type:
        // row 8, {2, 0, 1}, is kWarrior. A new type needs its row and its enumerator at the same
        // position. A champion of 0 makes a wizard, 1 a warrior and -1 neither.
        const Def defs[] = {{0, 0, -1}, {0, 8, -1}, {1, 0, 0}, {3, 1, -1}, {4, 0, -1}, {5, 0, 0},
                            {7, 0, -1}, {6, 0, -1}, {2, 0, 1}, {2, 2, -1}, {2, 3, -1}};
        EXPECT_EQ(armies_->unit_types.Allocate(static_cast<int32_t>(std::size(defs))), 1);
        for (const Def& d : defs) {
            UnitType t;
            t.faith = d.faith;
            t.code = d.code;
            t.special_unit_type = d.champion;
            t.max_mps = kMaxMps;
            t.max_hit_points = kMaxHp;
            t.military_units = 1;
            t.maximum_mana = 40;
            armies_->unit_types.Append(t);
        }
        city_ = AddCity(10, 8, 1, 0, 3);
        // The dictionary stays open, so a name that one script or callback defines, such as /calls
        // or /last, can be read by a later script of the same test.
        EXPECT_EQ(Run("10 dict begin"), "");
    }
    // A special building of the faith holding an army of player 1 with units of the types.
    Building* Special(int32_t faith, std::initializer_list<int32_t> types, int32_t x = 12, int32_t y = 8) {
        Building* b = AddBuildingAt(x, y, 1, kBuildingSpecial, 1, city_->id, faith);
        // The army starts on the cell one row below the building, which must therefore be on the
        // map and free for it.
        Army* a = MapArmy(1, x, y + 1, types);
        EXPECT_EQ(a->EnterContainer(*b, true), 1);
        EXPECT_NE(b->garrison, nullptr);
        return b;
    }
    // This returns void because ASSERT_EQ needs it. A failed assertion leaves only this function,
    // so the test would go on with one unit fewer and later indices shifted.
    void Add(Army& a, int32_t type) {
        Unit u;
        u.unique_id = game().WorldUnitSerial++;
        ASSERT_EQ(u.InitFromType(a.MakeUnitContext(kArmyWrittenVersion), type, kUnitRatingStale), 1);
        a.AddUnit(u);
    }
    Army* MapArmy(int32_t owner, int32_t x, int32_t y, std::initializer_list<int32_t> types) {
        auto* a = new Army(owner);
        a->Adopt(&game());
        EXPECT_GE(map().AddSprite(a, Loc(x, y)), 0);
        for (int32_t t : types) Add(*a, t);
        return a;
    }
    // The garrison is not checked, so this must not be called once the last unit has left and
    // b->garrison is null.
    static Unit& U(Building* b, int32_t i) { return b->garrison->units[static_cast<size_t>(i)]; }
    // Posts the action and runs it as every computer does.
    void Use(Building* b, int32_t argument = 0) {
        Check({{Id(b) + " " + std::to_string(argument) + " dospecialbuilding", ""}});
        ASSERT_FALSE(net_.posted.empty());
        EXPECT_EQ(net_.posted.back().type(), SPECIAL_BUILDING_ACTION);
        // The payload holds the building's id at byte 0 and the argument at byte 4. The argument's
        // meaning depends on the faith: a target location for AIR, a gateway's id for EARTH.
        EXPECT_EQ(net_.posted.back().PayloadI32(0), b->id);
        EXPECT_EQ(net_.posted.back().PayloadI32(4), argument);
        EXPECT_TRUE(Deliver());
    }
    std::string Code(Building* b) { return Run(Id(b) + " getspecialbuildingresult"); }
    std::string Id(const Sprite* s) const { return std::to_string(s->id); }
    City* city_;
};

TEST_F(SpecialBuildingTest, EachFaithAnswersWhatItWouldDoForTheArmyInside) {
    // faith, units (kTired + type: a tired unit of the type), code, whether it benefits.
    constexpr int32_t kTired = 100;
    struct Row {
        int32_t faith;
        std::vector<int32_t> units;
        int32_t code;
        bool benefits;
    };
    // A code has a meaning only together with its faith: 1 goes with a benefit for faiths 0, 4 and
    // 7, but with none for 1, 2, 3 and 5. Faith 9 stands for an unknown one and gives -1. In the
    // rows without units only the code is checked, since there is no army to ask about.
    const Row rows[] = {
        {0, {}, 4, false},
        {0, {kFire}, 2, false},
        {0, {kLife, kLife}, 0, true},
        {0, {kLife, kTired + kLife}, 3, true},
        {0, {kTired + kLife, kFire}, 1, true},
        {1, {kLife}, 2, false},
        {1, {kDeathWizard}, 1, false},
        {3, {kFire}, 1, false},
        {3, {kChaos, kTired + kFire}, 2, true},
        {3, {kChaos, kChaos}, 0, true},
        {3, {kChaos, kFire}, 3, true},
        {4, {kLife}, 2, false},
        {4, {kTired + kFire, kTired + kLife}, 3, true},
        {4, {kFire}, 0, true},
        {4, {kFire, kLife}, 1, true},
        {5, {kFire}, 1, false},
        {5, {kWaterWizard}, 0, true},
        {5, {kWaterWizard, kLife}, 2, true},
        {6, {}, 1, false},
        {6, {kEarth}, 0, true},
        {6, {kTired + kEarth}, 2, true},
        {6, {kEarth, kTired + kEarth}, 3, true},
        {7, {kAir}, 0, true},
        {7, {kAir, kTired + kAir}, 1, true},
        {7, {kTired + kAir}, 2, true},
        {2, {kFire}, 1, false},
        {2, {kWarrior}, 0, true},
        {2, {kTired + kWarrior}, 2, true},
        {2, {kWarrior, kTired + kWarrior}, 5, true},
        {9, {kLife}, -1, false},
    };
    int32_t x = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "faith " << r.faith << " row " << x);
        std::vector<int32_t> types;
        // The remainder strips the tired marker: kTired + kEarth is 107, which gives type 7. This
        // works while type numbers stay below 100.
        for (int32_t t : r.units) types.push_back(t % kTired);
        // Each row gets a cell of its own, going on in the next map row when one is full, so no
        // building meets another's army.
        Building* b = AddBuildingAt(x % kWidth, 14 + x / kWidth, 1, kBuildingSpecial, 1, city_->id, r.faith);
        ++x;
        if (!types.empty()) {
            // The army is attached directly instead of walking in. The lookup under the building's
            // id must return this same army before units are added.
            b->garrison = std::make_unique<Army>(1);
            ASSERT_EQ(game().FindArmy(b->id, kFindWriteScope), b->garrison.get());
            for (size_t i = 0; i < types.size(); ++i) {
                Add(*b->garrison, types[i]);
                if (r.units[i] >= kTired) U(b, static_cast<int32_t>(i)).movement_points = 1;
            }
        }
        EXPECT_EQ(Code(b), "int:" + std::to_string(r.code));
        if (!types.empty()) {
            // The id is passed twice because a garrison is found under its container's id: once it
            // names the army, once the building. The script's true is -1.
            EXPECT_EQ(Run(Id(b) + " " + Id(b) + " armycouldbenefitfromspecialbuilding?"),
                      r.benefits ? "int:-1" : "int:0");
        }
    }
    Check({
        {"999 getspecialbuildingresult \"x\" getspecialbuildingresult", "int:-1 int:-1"},
        {"999 999 armycouldbenefitfromspecialbuilding?", " | armycouldbenefitfromspecialbuilding? : building doesn't exist"},
        {"999 0 dospecialbuilding 999 5 doshrineofteleport", ""},
    });
    EXPECT_TRUE(net_.posted.empty()) << "no action for an id that is no building";
}

// Of the four units only unit 0 is rested, of the faith and healable. The others each fail one
// condition, yet all four lose their movement points.
TEST_F(SpecialBuildingTest, LifeHealsTheRestedFaithfulAndStopsEveryone) {
    Building* b = Special(0, {kLife, kLife, kFire, kLifeUnhealed});
    for (int32_t i = 0; i < 4; ++i) U(b, i).hit_points = 5;
    U(b, 1).movement_points = 3;  // tired: not healed
    // The callback gets four values. The roll moves the array mark beneath them, so the closing
    // bracket gathers exactly these four into /last: the faith, the building's id, the unit's
    // index and one more.
    Check({{"/calls 0 def { [ 5 1 roll ] /last exch def /calls calls 1 add def } specialbuildingcallback", ""}});
    Use(b);
    EXPECT_EQ(U(b, 0).hit_points, kMaxHp);
    EXPECT_TRUE(U(b, 0).TestFlagBit(0));
    for (int32_t i : {1, 2, 3}) {
        EXPECT_EQ(U(b, i).hit_points, 5) << i;
        EXPECT_FALSE(U(b, i).TestFlagBit(0)) << i;
    }
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(U(b, i).movement_points, 0) << i;
    Check({{"calls last aload pop", "int:1 int:0 int:" + Id(b) + " int:0 int:0"}});
    // A marked unit is healed again only once the script clears its bit: still code 0's
    // unit, but no call.
    U(b, 0).movement_points = kMaxMps;
    U(b, 0).hit_points = 5;
    U(b, 0).SetFlagBit(0, false);
    // With the bit cleared and movement restored, unit 0 is healed from 5 to 30 again and the
    // callback runs a second time, taking the counter from 1 to 2.
    Use(b);
    EXPECT_EQ(U(b, 0).hit_points, kMaxHp);
    Check({{"calls", "int:2"}});
}

TEST_F(SpecialBuildingTest, ChaosBleedsTheStrongForExperienceOnce) {
    Building* b = Special(3, {kChaos, kChaos, kFire});
    U(b, 1).hit_points = 20;  // not more than 20: spared
    Check({{"/calls 0 def { pop pop pop /calls calls 1 add def 7 } genericproc", ""}});
    Use(b);
    // The loss is checked as a range of 12 to 20 hit points, so from 30 the unit must end between
    // 10 and 18.
    EXPECT_GE(U(b, 0).hit_points, kMaxHp - 20);
    EXPECT_LE(U(b, 0).hit_points, kMaxHp - 12);
    // Experience is held in 256ths of a point, so 650 points are stored as 166400.
    EXPECT_EQ(U(b, 0).experience, 650 * 256);
    EXPECT_TRUE(U(b, 0).TestFlagBit(3));
    EXPECT_EQ(U(b, 1).hit_points, 20);
    EXPECT_EQ(U(b, 2).movement_points, 0);
    Check({{"calls", "int:1"}});
    const int32_t hp = U(b, 0).hit_points;
    // All units are rested again, so only the mark on unit 0 can keep it from bleeding and gaining
    // a second time.
    for (int32_t i = 0; i < 3; ++i) U(b, i).movement_points = kMaxMps;
    Use(b);
    EXPECT_EQ(U(b, 0).hit_points, hp) << "marked";
    EXPECT_EQ(U(b, 0).experience, 650 * 256);
}

TEST_F(SpecialBuildingTest, FireMarksThroughTheCallbackAndWaterRefreshes) {
    Building* fire = Special(4, {kFire, kLife});
    Use(fire);
    EXPECT_FALSE(U(fire, 0).TestFlagBit(4)) << "without a callback nobody is marked";
    EXPECT_EQ(U(fire, 0).movement_points, 0);
    // The first use spent the movement although it set no mark, so the unit must be rested before
    // the building can act on it again.
    U(fire, 0).movement_points = kMaxMps;
    Check({{"{ [ 5 1 roll ] /last exch def } specialbuildingcallback", ""}});
    Use(fire);
    EXPECT_TRUE(U(fire, 0).TestFlagBit(4));
    Check({{"last aload pop", "int:4 int:" + Id(fire) + " int:0 int:0"}});

    Building* water = Special(5, {kWaterWizard, kLife}, 14, 8);
    for (int32_t i = 0; i < 2; ++i) {
        // One movement point would count as tired in the other buildings. WATER still refreshes
        // such a unit, and movement is among the things it restores.
        U(water, i).movement_points = 1;
        U(water, i).hit_points = 2;
    }
    // The cast is unchecked and holds only because kWaterWizard is registered with champion 0,
    // which gives the unit a wizard's extension.
    static_cast<WizardExtension*>(U(water, 0).extension)->mana = 3;
    Use(water);
    EXPECT_EQ(U(water, 0).movement_points, kMaxMps);
    EXPECT_EQ(U(water, 0).hit_points, kMaxHp);
    EXPECT_EQ(static_cast<WizardExtension*>(U(water, 0).extension)->mana, 40);
    EXPECT_TRUE(U(water, 0).TestFlagBit(5));
    EXPECT_EQ(U(water, 1).movement_points, 1) << "not WATER: untouched";
    EXPECT_EQ(U(water, 1).hit_points, 2);
}

TEST_F(SpecialBuildingTest, DeathSacrificesThePrisonerToTheFreshestWizard) {
    Building* b = Special(1, {kDeathWizard, kDeathWizard, kLife});
    U(b, 0).experience = 900 * 256;
    U(b, 0).SetFlagBit(1, true);  // sacrificed before: the other is chosen
    // The unmarked wizard has far less experience, so the choice follows the mark and not the
    // higher value. The sacrifice adds 1000 points: 10 becomes 1010.
    U(b, 1).experience = 10 * 256;
    Army* prisoner = MapArmy(2, 3, 3, {kLife, kLife});
    // The bond has two sides, and both are set: the prisoner learns its captor, and the garrison
    // records the prisoner's id.
    prisoner->BecomePrisonerOf(b->garrison.get());
    b->garrison->prisoner = prisoner->id;
    // The id is copied while the army exists, because the pointer must not be used after the
    // sacrifice and FreeRemovedSprites().
    const int32_t prisoner_id = prisoner->id;
    // Players 2 and 3 start at the same level, which shows that only the prisoner's owner reacts,
    // falling by 15 from 95 to 80.
    game().Players[2].relations[1].diplomatic_level = 95;
    game().Players[3].relations[1].diplomatic_level = 95;
    Check({{"{ [ 5 1 roll ] /last exch def } specialbuildingcallback { [ 4 1 roll ] /att exch def } polattitudechangeproc", ""}});
    EXPECT_EQ(Code(b), "int:0");
    Use(b);
    EXPECT_EQ(U(b, 1).experience, 1010 * 256);
    EXPECT_TRUE(U(b, 1).TestFlagBit(1));
    EXPECT_EQ(U(b, 0).experience, 900 * 256);
    EXPECT_EQ(U(b, 2).movement_points, 0);
    Check({{"last aload pop att aload pop", "int:1 int:" + Id(b) + " int:1 int:2 int:2 int:1 int:0"}});
    EXPECT_EQ(game().Players[2].relations[1].diplomatic_level, 80);
    EXPECT_EQ(game().Players[3].relations[1].diplomatic_level, 95);
    game().FreeRemovedSprites();
    EXPECT_EQ(game().FindArmy(prisoner_id, kFindSpriteArmy), nullptr) << "the prisoner's units are gone";
    EXPECT_EQ(Code(b), "int:1") << "no prisoner any more";
}

TEST_F(SpecialBuildingTest, OrderTrainsWarriorsAndKnightsSquires) {
    Building* b = Special(2, {kWarrior, kWarrior, kSquire, kWarrior});
    U(b, 0).SetName("Ann");
    U(b, 1).cached_level = 10;  // over the cap of a warrior who does not lead
    U(b, 2).cached_level = 5;
    U(b, 2).SetName("Bo");
    U(b, 3).flags |= kUnitMercenary;
    U(b, 0).cached_level = 4;
    // Unlike in the other tests, this callback returns a value: the type the squire becomes. The
    // range procedure answers 2 to 7, and training goes five past the top, so the trained units
    // end at 12 points.
    Check({{"{ pop pop 2 7 } setunitlevelrangeproc { pop pop pop 0 } genericproc "
            "{ pop pop pop pop " + std::to_string(kKnight) + " } specialbuildingcallback",
            ""}});
    EXPECT_EQ(Code(b), "int:4") << "able ones, and one over his cap";
    Use(b);
    EXPECT_EQ(U(b, 0).experience, 12 * 256) << "trained to the range's top plus five";
    EXPECT_TRUE(U(b, 0).TestFlagBit(2));
    EXPECT_EQ(U(b, 1).experience, 0);
    EXPECT_FALSE(U(b, 1).TestFlagBit(2));
    EXPECT_EQ(U(b, 2).type, kKnight);
    EXPECT_EQ(U(b, 2).OwnName(), "Sir Bo");
    EXPECT_EQ(U(b, 2).experience, 12 * 256);
    EXPECT_TRUE(U(b, 2).TestFlagBit(2));
    EXPECT_EQ(U(b, 3).experience, 0) << "a mercenary is not trained";
    EXPECT_EQ(U(b, 3).movement_points, kMaxMps) << "nor stopped";
    EXPECT_EQ(U(b, 0).movement_points, 0);
    EXPECT_EQ(U(b, 1).movement_points, 0);
}

TEST_F(SpecialBuildingTest, AirFliesTheRestedAndTheShrineTeleportsAirUnits) {
    Building* b = Special(7, {kAir, kAir, kLife});
    // Three points are just too few. A flight needs at least 4 and costs 4, so below 4 becomes 0
    // and 9 becomes 5.
    for (int32_t i = 0; i < 3; ++i) U(b, i).movement_points = 3;
    Use(b, Loc(2, 2));
    EXPECT_EQ(b->garrison->unit_count, 3) << "nobody has more than 3 movement points";
    U(b, 0).movement_points = 4;
    U(b, 1).movement_points = 9;
    Use(b, Loc(2, 2));
    ASSERT_NE(b->garrison, nullptr);
    EXPECT_EQ(b->garrison->unit_count, 1);
    Army* flown = static_cast<Army*>(map().SpriteAt(Loc(2, 2), kSpriteArmy));
    ASSERT_NE(flown, nullptr);
    ASSERT_EQ(flown->unit_count, 2);
    EXPECT_EQ(flown->units[0].movement_points, 0);
    EXPECT_EQ(flown->units[1].movement_points, 5);
    // The whole army flies when everyone can.
    U(b, 0).movement_points = 4;
    // Index 0 now means the kLife unit left behind. With 4 points it flies too, so AIR goes by
    // movement and not by the unit's faith. As the last unit leaves, the garrison becomes null.
    Use(b, Loc(20, 2));
    EXPECT_EQ(b->garrison, nullptr);
    EXPECT_NE(map().SpriteAt(Loc(20, 2), kSpriteArmy), nullptr);

    Building* shrine = Special(0, {kAir, kLife}, 14, 8);
    // No Deliver() follows, as this operator moves the units at once. Only the AIR unit goes, and
    // it loses all its movement points.
    Check({{Id(shrine) + " " + std::to_string(Loc(5, 12)) + " doshrineofteleport", ""}});
    EXPECT_EQ(shrine->garrison->unit_count, 1);
    Army* teleported = static_cast<Army*>(map().SpriteAt(Loc(5, 12), kSpriteArmy));
    ASSERT_NE(teleported, nullptr);
    EXPECT_EQ(teleported->units[0].movement_points, 0);
    EXPECT_EQ(teleported->units[0].type, kAir);
}

TEST_F(SpecialBuildingTest, EarthSendsTheRestedThroughTheGateway) {
    // The gateway is a tree of terrain type 0, so that type has to be registered before the tree
    // is placed.
    ASSERT_TRUE(world_->terrain_sprite_types.Allocate(1));
    ASSERT_EQ(world_->terrain_sprite_types.Add(TerrainSpriteType{}), 0);
    ASSERT_EQ(AddTree(map(), 4, 12, 0), 1);
    auto* gate = static_cast<Tree*>(map().SpriteAt(Loc(4, 12), kSpriteTree));
    ASSERT_NE(gate, nullptr);
    gate->procedure_id = 1;
    Building* b = Special(6, {kEarth, kEarth});
    U(b, 1).movement_points = 2;
    Use(b, 999);
    EXPECT_EQ(b->garrison->unit_count, 2) << "no such gateway";
    // Unit 0 is still rested, because the use with the unknown id 999 changed nothing. Unit 1 has
    // 2 points and stays, and from then on it is index 0.
    Use(b, gate->id);
    EXPECT_EQ(b->garrison->unit_count, 1);
    Army* there = game().FindArmy(gate->id, kFindTerrainArmy);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(there->unit_count, 1);
    EXPECT_EQ(there->owner, 1);
    // The next traveller joins the army of the same owner holding the gateway.
    U(b, 0).movement_points = kMaxMps;
    Use(b, gate->id);
    EXPECT_EQ(b->garrison, nullptr);
    there = game().FindArmy(gate->id, kFindTerrainArmy);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(there->unit_count, 2);
}

}  // namespace
}  // namespace qorse
