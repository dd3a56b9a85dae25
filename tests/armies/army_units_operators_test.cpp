// Units leaving and entering the game from scripts: removal at once and through REMOVE_UNIT,
// dismissal with its initiate and artifacts, the transform, the addunit family with their
// refusals, and hooks that remove the army while the engine or a script still walks it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "army_script_fixture.h"
#include "cities/building.h"
#include "cities/city.h"
#include "world/terrain_sprite.h"

namespace qorse::testing {
namespace {

class ArmyUnitsOperatorTest : public ArmyScriptTest {
protected:
    static constexpr int32_t P = kPlainType, C = kWizardType, W = kWarriorType;
    static std::string Id(const Army* a) { return std::to_string(a->id); }
    void Select(Army* a) {
        Selection& sel = app_.LocalSelection();
        sel.player = a->owner;
        sel.Reset();
        sel.slots[0].sprite_id = a->id;
        a->flags |= kArmySelected;
    }
    static Artifact* Carry(Unit& u, int32_t unique_id) {
        Artifact* art = NewArtifact();
        art->unique_id = unique_id;
        Artifact** tail = &u.artifacts;
        while (*tail) tail = &(*tail)->next;
        *tail = art;
        return art;
    }
    static std::vector<int32_t> Carried(const Unit& u) {
        std::vector<int32_t> ids;
        for (const Artifact* a = u.artifacts; a; a = a->next) ids.push_back(a->unique_id);
        return ids;
    }
};

TEST_F(ArmyUnitsOperatorTest, RemovingUnitsByMask) {
    Army* a = ArmyOf(2, 2, {P, P, P, P});
    const std::vector<int32_t> s = Serials(*a);
    EXPECT_EQ(Typed(Id(a) + " 5 removeunits"), "");
    EXPECT_EQ(Serials(*a), (std::vector<int32_t>{s[1], s[3]})) << "the first and third gone, the rest moved up";
    EXPECT_EQ(Typed(Id(a) + " 0 removeunits " + Id(a) + " 64 removeunits"), "");
    EXPECT_EQ(a->unit_count, 2);
    const int32_t id = a->id;
    EXPECT_EQ(Typed(Id(a) + " -1 removeunits"), "");
    EXPECT_EQ(MapArmy(id), nullptr) << "emptied: off the map at once";
    EXPECT_TRUE(network_.posted.empty()) << "no message";
    EXPECT_EQ(Typed("99 -1 removeunits"), " | removeunits : no army");
}

TEST_F(ArmyUnitsOperatorTest, RemoveArmyRunsOnEveryComputerForAMapArmyOnly) {
    Army* a = ArmyOf(2, 2, {P, P});
    auto* city = Add<City>(6, 6);
    city->garrison = std::make_unique<Army>(0);
    city->garrison->AddUnit(NewUnit(*a, P));
    EXPECT_EQ(Typed(Id(a) + " removearmy " + std::to_string(city->id) + " removearmy 99 removearmy"), "");
    EXPECT_EQ(a->unit_count, 2) << "nothing before the message runs";
    ASSERT_EQ(network_.posted.size(), 3u);
    const int32_t id = a->id;
    Deliver();
    EXPECT_EQ(MapArmy(id), nullptr);
    EXPECT_EQ(city->garrison->unit_count, 1) << "a garrison is not an army on the map";
}

// A fixed record that only shows an army's units lets go of them: the army keeps them.
TEST_F(ArmyUnitsOperatorTest, RemovingFromAFixedViewLeavesTheArmysUnits) {
    Army* a = ArmyOf(2, 2, {C, P});
    Army* view = armies_->FixedArmy(FixedArmyIndex(kAttackerArmyId));
    view->Assign(*a);
    view->ForgetPath();
    EXPECT_EQ(Typed("-4 -1 removeunits"), "");
    EXPECT_EQ(view->unit_count, 0);
    ASSERT_EQ(a->unit_count, 2);
    EXPECT_TRUE(a->units[0].HasChampionRecord()) << "the record was not freed";
}

TEST_F(ArmyUnitsOperatorTest, DismissingSendsTheUnitHome) {
    Army* a = ArmyOf(2, 2, {P, C, P, W});
    Army* other = ArmyOf(5, 5, {W});
    Army* foreign = ArmyOf(8, 8, {W}, 3);
    a->units[2].flags |= kUnitMercenary;
    Carry(a->units[1], 21);
    Carry(a->units[1], 22);
    Carry(a->units[0], 1);
    Carry(a->units[0], 2);
    Carry(a->units[0], 3);
    Carry(a->units[3], 31);
    Carry(a->units[3], 32);
    EXPECT_EQ(Typed("20 dict begin /told -1 def { /told exch def } setresourcechangecallback getresourcechangecallback"), "proc[3]");
    const int32_t before = game().Players[0].stocks[kInitiates];

    // The mercenary goes without giving anything back.
    EXPECT_EQ(Typed(Id(a) + " 2 dismissunit"), "");
    EXPECT_EQ(a->unit_count, 4);
    Deliver();
    EXPECT_EQ(a->unit_count, 3);
    EXPECT_EQ(game().Players[0].stocks[kInitiates], before);
    // A plain unit gives one initiate; each of its three artifacts goes to the first champion
    // with room (the wizard and the warrior have two each), then to a champion of another
    // army of the owner, never to another owner's.
    Typed(Id(a) + " 0 dismissunit");
    Deliver();
    EXPECT_EQ(game().Players[0].stocks[kInitiates], before + 256);
    EXPECT_EQ(Types(*a), (std::vector<int32_t>{C, W}));
    EXPECT_EQ(Carried(a->units[0]), (std::vector<int32_t>{21, 22, 1}));
    EXPECT_EQ(Carried(a->units[1]), (std::vector<int32_t>{31, 32, 2}));
    EXPECT_EQ(Carried(other->units[0]), (std::vector<int32_t>{3}));
    EXPECT_TRUE(Carried(foreign->units[0]).empty());
    EXPECT_EQ(Typed("told"), "int:0") << "the callback was told the owner";
    // Indexes outside the army are refused by the operator and by the handler.
    EXPECT_EQ(Typed(Id(a) + " 2 dismissunit"), " | dismissunit : bad unit number");
    network_.posted.push_back(Encode(ArmyUnitMessage{DISMISS_UNIT, a->id, 5}));
    Deliver();
    EXPECT_EQ(a->unit_count, 2);
}

TEST_F(ArmyUnitsOperatorTest, DismissingTheLastEscortFreesItsPrisoner) {
    Army* escort = ArmyOf(2, 2, {W});
    Army* held = ArmyOf(3, 2, {P}, 1);
    held->owner_before_capture = 4;
    held->escort = escort->id;
    escort->prisoner = held->id;
    Typed(Id(escort) + " 0 dismissunit");
    const int32_t id = escort->id;
    Deliver();
    EXPECT_EQ(MapArmy(id), nullptr);
    EXPECT_EQ(held->owner, 4);
    EXPECT_EQ(held->escort, -1);
}

// The engine looks its army up again after every hook: a hook that removes the army while a
// dismissal runs leaves nothing dangling, and a script walking an army that empties under it
// gets its errors and no more.
TEST_F(ArmyUnitsOperatorTest, RemovingTheArmyWhileItIsWalked) {
    Army* a = ArmyOf(2, 2, {P, P, C});
    Select(a);
    const std::string id = Id(a);
    const int32_t a_id = a->id;
    EXPECT_EQ(Typed("PROC_NEW_LOCATION { " + id + " -1 removeunits } setuserproc " + id + " 0 dismissunit"), "");
    Deliver();
    EXPECT_EQ(MapArmy(a_id), nullptr);
    EXPECT_EQ(app_.LocalSelection().CountFilled(), 0) << "the gone army left the selection";

    Army* b = ArmyOf(4, 4, {P, P, P});
    const std::string walk = "20 dict begin 0 1 3 { /i exch def " + Id(b) + " i UNIT_TYPE getunitdata pop " + Id(b) +
                             " 1 removeunits } for end";
    EXPECT_EQ(Typed(walk),
              " | getunitdata : bad unit number | getunitdata : getunitdata - no army"
              " | getunitdata : no army | getunitdata : getunitdata - no army | removeunits : no army");
}

TEST_F(ArmyUnitsOperatorTest, TransformingADeathWizard) {
    Army* a = ArmyOf(2, 2, {kDeathWizardType, P, kDeathWizardType, C});
    a->units[0].experience = 640;
    a->units[2].experience = 1024;
    a->units[2].extension->portrait = 7;
    const std::string id = Id(a);
    struct Case {
        std::string text;
        int32_t transformed;  // index, -1 none
    };
    const Case cases[] = {
        {id + " " + std::to_string(kWizardType) + " transformtouniqueunit", -1},
        {id + " 99 transformtouniqueunit", -1},
        {id + " " + std::to_string(kUniqueWizardType) + " transformtouniqueunit", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(c.text), "");
        Deliver();
        for (int32_t i = 0; i < a->unit_count; ++i)
            EXPECT_EQ(a->units[static_cast<size_t>(i)].type == kUniqueWizardType, i == c.transformed);
    }
    EXPECT_EQ(a->units[2].extension->portrait, 0);
    EXPECT_EQ(armies_->unit_registry.Find(a->units[2].unique_id)->at(UnitRegistry::kType), kUniqueWizardType);
}

TEST_F(ArmyUnitsOperatorTest, AddingUnits) {
    struct Case {
        std::string text;
        std::string result;
    };
    Army* foreign = ArmyOf(6, 3, {P}, 4);
    const int32_t first = foreign->id + 1;
    auto pair = [](int32_t army, int32_t unit) { return "int:" + std::to_string(army) + " int:" + std::to_string(unit); };
    const Case cases[] = {
        {"2 3 0 1 0 addunitnow", pair(first, 0)},
        {"2 3 1 1 3 addunitnow", pair(first, 0)},
        {"2 3 9 1 3 addunitnow", " | addunitnow : bad unit type"},
        {"2 3 0 16 0 addunitnow", pair(-1, -1)},
        {"\"x\" 3 0 1 0 addunitnow", " | addunitnow : Invalid Operand Type"},
        {"2 3 0 1 \"extra\" addunit", ""},
        {"2 3 9 1 0 addunit", " | addunit : bad unit type"},
        {"2 3 0 16 0 addunit", " | addunit : no such player"},
        // Another player's cell: a new army on the nearest suitable one.
        {"6 3 0 1 0 addunitnow", pair(first + 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(c.text), c.result);
    }
    Army* a = MapArmy(first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->location, Loc(2, 3));
    EXPECT_EQ(Types(*a), (std::vector<int32_t>{kWizardType, P, P})) << "arranged: the champion first";
    EXPECT_EQ(a->units[0].experience, 768);
    EXPECT_EQ(a->units[1].experience, 0);
    EXPECT_EQ(foreign->unit_count, 1);
    Army* beside = MapArmy(first + 1);
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->owner, 1);
    EXPECT_NE(beside->location, foreign->location);
    EXPECT_TRUE(network_.posted.empty());

    // An army full of other units takes no more: the next goes beside it.
    for (int k = 0; k < 7; ++k) Typed("2 3 0 1 0 addunit");
    EXPECT_EQ(a->unit_count, 9 + 1);
    EXPECT_EQ(Typed("2 3 0 1 0 addunitnow"), pair(first + 2, 0));
    EXPECT_EQ(a->unit_count, 10);
}

// A unit the type cannot make (a champion of several figures) leaves no empty army behind,
// and an army that was there keeps its units.
TEST_F(ArmyUnitsOperatorTest, AUnitThatCannotBeMadeLeavesNoArmy) {
    armies_->unit_types.Get(kWarriorType)->military_units = 3;
    const std::string warrior = std::to_string(kWarriorType);
    EXPECT_EQ(Typed("2 3 " + warrior + " 1 0 addunitnow"), "int:-1 int:-1");
    EXPECT_EQ(game().FindSprite(game().GetMap()->sprites.HighestId(), kSpriteArmy), nullptr);
    Army* standing = ArmyOf(4, 4, {P}, 1);
    EXPECT_EQ(Typed("4 4 " + warrior + " 1 0 addunitnow"), "int:-1 int:-1");
    EXPECT_EQ(MapArmy(standing->id), standing);
    EXPECT_EQ(standing->unit_count, 1);
}

// A unit added to a map object goes into the army it holds, or into a new army held as an
// entered one is (the holder's id and cell, the mark of its kind); a refused type leaves no
// army behind.
TEST_F(ArmyUnitsOperatorTest, AUnitAddedToAMapObjectJoinsOrMakesItsHeldArmy) {
    auto* city = Add<City>(6, 6);
    city->owner = 2;
    auto* building = Add<Building>(9, 6);
    building->block.owner = 3;
    auto* held = Add<City>(12, 6);
    EXPECT_EQ(Typed(std::to_string(held->id) + " 0 4 0 addspriteunit"), "");
    struct Row {
        const char* name;
        Sprite* holder;
        int32_t type, owner;
        std::string result;  // of addspriteunitnow
        int32_t army_owner;  // -1: no army afterwards
        uint32_t mark;
        int32_t units;
    };
    const Row rows[] = {
        {"a city without an army, its own owner", city, P, -1, "int:0", 2, kArmyFromCity, 1},
        {"the city's army takes a champion, drawn first", city, C, -1, "int:0", 2, kArmyFromCity, 2},
        {"a building, for the owner given", building, W, 5, "int:0", 5, kArmyBuildingArmy, 1},
        {"a type out of the table makes no army", nullptr, 99, -1, "int:-1", -1, 0, 0},
        {"an army held already keeps its owner", held, P, 7, "int:1", 4, kArmyFromCity, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sprite* holder = row.holder ? row.holder : Add<City>(3, 9);
        const std::string text = std::to_string(holder->id) + " " + std::to_string(row.type) + " " +
                                 std::to_string(row.owner) + " 0 addspriteunitnow";
        EXPECT_EQ(Typed(text), row.result);
        Army* a = game().FindArmy(holder->id, kFindWriteScope | kFindLookOnly);
        if (row.army_owner < 0) {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->owner, row.army_owner);
        EXPECT_EQ(a->id, holder->id);
        EXPECT_EQ(a->location, holder->location);
        EXPECT_EQ(a->flags & (kArmyFromCity | kArmyBuildingArmy | kArmySpriteArmy), row.mark);
        EXPECT_EQ(a->unit_count, row.units);
    }
    EXPECT_EQ(Types(*city->garrison), (std::vector<int32_t>{C, P}));
    EXPECT_TRUE(network_.posted.empty()) << "at once, on this computer";
}

// In a battle a unit stands as a figure of its own on its player's side, numbered from the
// battle's counter, within the side's limits unless it takes a given figure's slot.
TEST_F(ArmyUnitsOperatorTest, AUnitAddedInABattleIsAFigureOfItsSide) {
    app_.LocalSelection().view_mode = kCombatScreen;
    app_.LocalSelection().player = 2;
    Army* attacker = armies_->FixedArmy(0);
    Army* defender = armies_->FixedArmy(1);
    attacker->owner = 1;
    defender->owner = 2;
    // The attacking side holds two champions and eight other troops already.
    for (int32_t t : {C, W, P, P, P, P, P, P, P, P}) attacker->units[static_cast<size_t>(attacker->unit_count++)].type = t;
    EXPECT_EQ(Typed("20 dict begin { /picked 1 def } selectarmyproc /picked 0 def"), "");
    game().WorldUnitSerial = 40;
    game().CombatUnitSerial = 900;
    struct Row {
        const char* name;
        int32_t player, type, slot;
        int32_t figure_slot;  // -1: refused
        int32_t side_units;
    };
    const Row rows[] = {
        {"the attacker's ninth troop", 1, P, -1, 10, 11},
        {"a tenth troop is one too many", 1, P, -1, -1, 11},
        {"a third champion", 1, W, -1, 11, 12},
        {"a fourth champion is too many", 1, C, -1, -1, 12},
        {"a ship that only sails", 1, kShipType, -1, -1, 12},
        {"beside a given figure, past the limits", 1, P, 3, 3, 12},
        {"the defender's first", 2, P, -1, 0, 1},
        {"a player of neither side", 3, P, -1, -1, 1},
    };
    int32_t serial = 900;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t army = -2, unit = -2;
        const int ok = game().AddUnit(4, 4, row.player, row.type, -1, &army, &unit, row.slot);
        Army* side = row.player == 1 ? attacker : defender;
        EXPECT_EQ(side->unit_count, row.side_units);
        if (row.figure_slot < 0) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(army, -1);
            continue;
        }
        ASSERT_EQ(ok, 1);
        Army* figure = MapArmy(army);
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(unit, 0);
        EXPECT_EQ(figure->unit_count, 1);
        EXPECT_EQ(figure->owner, row.player);
        EXPECT_EQ(figure->combat_slot, row.figure_slot);
        EXPECT_EQ(figure->units[0].unique_id, serial++);
        EXPECT_EQ(game().CombatUnitSerial, serial);
    }
    EXPECT_EQ(game().WorldUnitSerial, 40 + (serial - 900)) << "both counters advance";
    EXPECT_EQ(Typed("picked"), "int:1") << "the defender's player here was told";
}

TEST_F(ArmyUnitsOperatorTest, NAddUnitPostsAndSaysWhatIsWrong) {
    struct Case {
        const char* text;
        const char* result;
        size_t posted;
    };
    const Case cases[] = {
        {"2 3 0 1 0 naddunit", "", 1},
        {"2 3 0 16 0 naddunit", " | naddunit : no such player", 1},
        {"2 3 9 1 0 naddunit", " | naddunit : no such type", 0},
        {"2 3 9 -1 0 naddunit", " | naddunit : no such type | naddunit : no such player", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Typed(c.text), c.result);
        EXPECT_EQ(network_.posted.size(), c.posted);
        Deliver();
    }
    Army* a = static_cast<Army*>(map().SpriteAt(Loc(2, 3), kSpriteArmy));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->unit_count, 1);
    EXPECT_EQ(a->owner, 1);
}

TEST_F(ArmyUnitsOperatorTest, AnExtraFigureSharesItsUnitsUniqueId) {
    Army* a = ArmyOf(2, 2, {kSquadType});
    const int32_t shared = a->units[0].unique_id;
    EXPECT_EQ(Typed("5 5 0 0 2 " + Id(a) + " addextramilitaryunitnow"), "int:" + std::to_string(a->id + 1) + " int:0");
    Army* extra = MapArmy(a->id + 1);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->units[0].unique_id, shared);
    EXPECT_EQ(extra->units[0].experience, 512);
    // Its own registry entry is gone; the shared one stays.
    EXPECT_NE(armies_->unit_registry.Find(shared), nullptr);
    EXPECT_EQ(armies_->unit_registry.entries().size(), 1u);
    EXPECT_EQ(Typed("5 5 9 0 2 " + Id(a) + " addextramilitaryunitnow"), " | addextramilitaryunitnow : bad unit type");
}

}  // namespace
}  // namespace qorse::testing
