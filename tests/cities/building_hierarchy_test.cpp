// Buildings placed and destroyed with their children and satellites: ADD_BUILDING and
// DESTROY_BUILDING through the handlers, children around a city, the satellite's choice of
// faith, the parent-chain walks and the army inside leaving.

#include <gtest/gtest.h>

#include "building_fixture.h"
#include "game/game_messages.h"
#include "messages/message_types.h"

namespace qorse {
namespace {

using testing::BuildingTest;
using testing::Case;

class HierarchyTest : public BuildingTest {
protected:
    HierarchyTest() {
        city_ = AddCity(10, 8, 1, 4, 2);
        city_->race = 3;
        other_ = AddCity(2, 2, 2, 6, 3);
    }
    std::string Id(const Sprite* s) const { return std::to_string(s->id); }
    City* city_;
    City* other_;
};

TEST_F(HierarchyTest, ChildrenAreAddedAroundTheirParentAndDestroyedWithIt) {
    Check({{Id(city_) + " BARRACKS 11 4 addchildbuilding 999 BARRACKS 1 1 addchildbuilding", ""}});
    ASSERT_EQ(net_.posted.size(), 1u) << "a parent that names nothing adds nothing";
    EXPECT_EQ(net_.posted[0].type(), ADD_BUILDING);
    EXPECT_TRUE(Deliver());
    Building* barracks = At(11, 4);
    ASSERT_NE(barracks, nullptr);
    EXPECT_EQ(barracks->block.owner, 1);
    EXPECT_EQ(barracks->block.faith, 4);
    EXPECT_EQ(barracks->block.race, 3) << "a child takes its city's race";
    EXPECT_EQ(barracks->block.level, 1);
    EXPECT_EQ(barracks->block.parent, city_->id);
    EXPECT_EQ(barracks->block.capitol1, city_->id);
    EXPECT_EQ(barracks->block.location, Loc(11, 4)) << "the block's copy is the building's location";

    // A second ADD_BUILDING on the same cell is ignored.
    Check({{"11 4 3 0 0 HUT 1 addbuilding 5 5 3 1 2 WATCH_TOWER 2 addbuilding", ""}});
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(At(11, 4), barracks);
    Building* tower = At(5, 5);
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->block.parent, -1);
    EXPECT_EQ(tower->block.race, 1);

    // A library under the barracks and a second child of the city.
    Building* library = AddBuildingAt(12, 4, 1, kBuildingLibrary, 1, barracks->id);
    Building* guild = AddBuildingAt(13, 4, 1, kBuildingThievesGuild, 1, city_->id);
    Check({
        {Id(city_) + " { } enumchildren", "int:" + Id(barracks) + " int:" + Id(guild)},
        {Id(city_) + " { exit } enumchildren", "int:" + Id(barracks)},
        {Id(other_) + " { } enumchildren", ""},
        {"999 { } enumchildren", " | enumchildren : No building or city"},
        {Id(city_) + " 5 enumchildren", " | enumchildren : Invalid Operand"},
        {Id(library) + " getbuildingparent " + Id(barracks) + " getbuildingparent", "int:" + Id(barracks) + " int:" + Id(city_)},
        {"999 getbuildingparent", " | getbuildingparent : building in upgradebuilding doesn't exist"},
    });
    // Destroying the city's first child takes its first child along; the guild stays.
    const int32_t barracks_id = barracks->id, library_id = library->id;
    Check({{Id(barracks) + " destroybuilding 999 destroybuilding",
            " | destroybuilding : building in destroy building doesn't exist"}});
    ASSERT_EQ(net_.queue.size(), 2u);
    EXPECT_EQ(net_.queue[0].type(), DESTROY_BUILDING);
    EXPECT_EQ(net_.queue[0].PayloadI32(0), library_id) << "the child goes first";
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(game().FindBuilding(barracks_id, kFindSprite), nullptr);
    EXPECT_EQ(game().FindBuilding(library_id, kFindSprite), nullptr);
    EXPECT_EQ(At(13, 4), guild);
    // DESTROY_BUILDING for a building already gone does nothing.
    GameMessage again = EncodeDestroyBuilding(barracks_id);
    EXPECT_TRUE(BuildingMessageHandlers()[2].handle(game(), again));
}

TEST_F(HierarchyTest, AChildOnAnOccupiedCellLandsOnTheNearestFreeOne) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(GetChildLocation(*world_, *city_, kBuildingWizardsTower, &x, &y));
    EXPECT_EQ(Loc(x, y), Loc(8, 4)) << "the city table's (-2, -4)";
    AddBuildingAt(8, 4, 1, kBuildingHut, 1);
    ASSERT_TRUE(GetChildLocation(*world_, *city_, kBuildingWizardsTower, &x, &y));
    EXPECT_NE(Loc(x, y), Loc(8, 4));
    EXPECT_LE(std::abs(x - 8) + std::abs(y - 4), 2);
    // Around a satellite the satellite table holds, and the script sets both.
    Building* hut = AddBuildingAt(15, 10, 1, kBuildingHut, 1);
    Check({{"1 1 2 2 3 3 setsatellitechildoffsets 0 -1 setlibraryoffset 1 2 3 4 setwatchtowersightradius", ""}});
    ASSERT_TRUE(GetChildLocation(*world_, *hut, kBuildingThievesGuild, &x, &y));
    EXPECT_EQ(Loc(x, y), Loc(18, 13));
    ASSERT_TRUE(GetChildLocation(*world_, *hut, kBuildingLibrary, &x, &y));
    EXPECT_EQ(Loc(x, y), Loc(15, 9));
    // A non-number stops the table's filling; the pairs taken before it stay.
    Check({{"\"x\" 0 5 5 6 6 setcitychildoffsets", " | setcitychildoffsets : Invalid Operand Type"}});
    EXPECT_EQ(rules().city_children[2].dx, 6);
    EXPECT_EQ(rules().city_children[1].dx, 5);
    EXPECT_EQ(rules().city_children[0].dx, -2);
}

TEST_F(HierarchyTest, SatellitesTakeTheFaithOfTheCapitolWithFewerHuts) {
    Check({
        {"6 6 999 " + Id(other_) + " addsatellite", " | addsatellite : city_1 doesn't exist"},
        {"6 6 " + Id(city_) + " 999 addsatellite", " | addsatellite : city_2 doesn't exist"},
    });
    // Equal counts: the city farther from the new hut gives its faith (the nearer is 8 away).
    Check({{"4 4 " + Id(city_) + " " + Id(other_) + " addsatellite", ""}});
    EXPECT_TRUE(net_.posted.empty()) << "a satellite is made at once";
    Building* first = At(4, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->block.faith, city_->faith);
    EXPECT_EQ(first->block.race, city_->faith);
    EXPECT_EQ(first->block.owner, -1);
    // The second takes the other faith: the first city now has one hut of its faith.
    Check({{"6 5 " + Id(city_) + " " + Id(other_) + " addsatellite", ""}});
    Building* second = At(6, 5);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->block.faith, other_->faith);
    Check({
        {Id(second) + " issatellite " + Id(city_) + " issatellite 999 issatellite", "int:-1 int:0 int:0"},
        {Id(second) + " getcapitolfaiths 999 getcapitolfaiths", "int:4 int:6 int:-1 int:-1"},
        // The hut's owner (none) holds neither capitol.
        {Id(second) + " satellitegetstrongholdlevel", "int:-1"},
        {"999 satellitegetstrongholdlevel", "int:-1 | satellitegetstrongholdlevel : building in upgradebuilding doesn't exist"},
    });
    second->block.owner = 2;
    Check({{Id(second) + " satellitegetstrongholdlevel", "int:3"}});
    city_->owner = 2;
    Check({{Id(second) + " satellitegetstrongholdlevel", "int:3"}});
    // The satellite's parent is the capitol its entering army's owner holds.
    Army visitor(1);
    city_->owner = 1;
    second->ChooseSatelliteParent(visitor);
    EXPECT_EQ(second->block.parent, city_->id);
    visitor.owner = 7;
    second->ChooseSatelliteParent(visitor);
    EXPECT_EQ(second->block.parent, -1);
}

TEST_F(HierarchyTest, ControlAndStayingInsideWalkTheParentChain) {
    Building* tower = AddBuildingAt(8, 4, 1, kBuildingWizardsTower, 1, city_->id);
    Building* library = AddBuildingAt(8, 5, 1, kBuildingLibrary, 1, tower->id);
    Building* temple = AddBuildingAt(3, 7, 1, kBuildingGreatTemple, 1, city_->id);
    Building* hut = AddBuildingAt(4, 10, -1, kBuildingHut, 1);
    Building* alone = AddBuildingAt(5, 10, 1, kBuildingBarracks, 1);
    const std::string ask = Id(tower) + " iscontrolledbuilding? " + Id(library) + " iscontrolledbuilding? " +
                            Id(temple) + " iscontrolledbuilding? " + Id(hut) + " iscontrolledbuilding? " +
                            Id(alone) + " iscontrolledbuilding? 999 iscontrolledbuilding?";
    Check({{ask, "int:-1 int:-1 int:0 int:-1 int:0 int:0"}});
    tower->block.owner = 2;  // the library's tower belongs to another player
    Check({{ask, "int:0 int:0 int:0 int:-1 int:0 int:0"}});
    testing::DebugCapture debug;
    Check({
        {Id(library) + " canstayinside? " + Id(city_) + " canstayinside?", "int:-1 int:-1"},
        {Id(alone) + " canstayinside? 999 canstayinside?", "int:0 int:0"},
    });
    EXPECT_EQ(debug.NewLines().size(), 2u) << "a building without a city says so";
    city_->buildings[kKeepSlot].level = 0;
    Check({{Id(library) + " canstayinside?", "int:0"}});
    // Ownership passes down to the children that differ, and to theirs.
    tower->block.owner = 1;
    library->block.owner = 3;
    library->block.research_line = 4;
    Building* shelf = AddBuildingAt(9, 5, 3, kBuildingStables, 1, library->id);
    tower->ChangeOwnerOfChildren(5);
    EXPECT_EQ(library->block.owner, 5);
    EXPECT_EQ(library->block.research_line, -1);
    EXPECT_EQ(shelf->block.owner, 5);
    EXPECT_EQ(tower->block.owner, 1);
}

TEST_F(HierarchyTest, UnitsLeaveTheArmyInsideByMask) {
    DefineUnitTypes(1);
    Building* b = AddBuildingAt(6, 6, 1, kBuildingBarracks, 1, city_->id);
    b->garrison = std::make_unique<Army>(1);
    for (int32_t i = 0; i < 3; ++i) {
        Unit u;
        u.type = 0;
        u.unique_id = 50 + i;
        b->garrison->AddUnit(u);
    }
    const std::string id = Id(b);
    Check({{id + " 0 exitbuilding", ""}, {"999 1 exitbuilding", " | exitbuilding : building in upgradebuilding doesn't exist"}});
    EXPECT_EQ(b->garrison->unit_count, 3) << "mask 0 changes nothing";
    EXPECT_EQ(map().SpriteAt(Loc(6, 6), kSpriteArmy), nullptr);
    Check({{id + " 5 exitbuilding", ""}});
    ASSERT_EQ(b->garrison->unit_count, 1);
    EXPECT_EQ(b->garrison->units[0].unique_id, 51);
    Army* out = nullptr;
    for (Sprite* s = map().ChainHead(Loc(6, 6)); s; s = s->next)
        if (s->type == kSpriteArmy) out = static_cast<Army*>(s);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->unit_count, 2);
    EXPECT_EQ(out->units[0].unique_id, 50);
    EXPECT_EQ(out->units[1].unique_id, 52);
    EXPECT_EQ(out->owner, 1);
    // Every bit set leaves an empty army inside.
    Check({{id + " -1 exitbuilding", ""}});
    ASSERT_NE(b->garrison, nullptr);
    EXPECT_EQ(b->garrison->unit_count, 0);
    Check({{"999 kickarmyout", " | kickarmyout : no army"}, {"5 999 enterbuilding", ""}});
}

// A kicked army asks for a path off its cell backwards, to the nearest cell it may stand on
// from the one behind it; only the turn player's army asks.
TEST_F(HierarchyTest, AKickedArmyAsksForAPathBehindItself) {
    for (int p : {1, 2}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
    AddBuildingAt(5, 6, 1, kBuildingBarracks, 1, city_->id);
    struct Row {
        const char* name;
        int32_t facing;
        int32_t current;
        int32_t target;  // -1: no request
    };
    const Row rows[] = {
        {"facing south, the cell north is free", 4, 1, Loc(6, 5)},
        {"facing north-west, the cell south-east", 7, 1, Loc(7, 7)},
        {"facing east, a building behind: the nearest free cell to it", 2, 1, Loc(4, 5)},
        {"another player's turn", 4, 2, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* a = new Army(1);
        a->movement_classes = kArmyMovesOnLand;
        a->facing = row.facing;
        ASSERT_GE(map().AddSprite(a, Loc(6, 6)), 0);
        game().CurrentPlayer = row.current;
        net_.posted.clear();
        EXPECT_EQ(Run(Id(a) + " kickarmyout"), "");
        ASSERT_EQ(net_.posted.size(), row.target >= 0 ? 1u : 0u);
        if (row.target >= 0) {
            FindMoveMessage m;
            ASSERT_TRUE(Decode(net_.posted[0], &m));
            EXPECT_EQ(m.head.army, a->id);
            EXPECT_EQ(m.head.start, Loc(6, 6));
            EXPECT_EQ(m.head.target, row.target);
            EXPECT_EQ(m.head.army_flags, 0u);
            EXPECT_EQ(m.head.unit_mask, 0xffffffffu);
        }
        net_.queue.clear();
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
}

// A foreign army entering a selected building of the local player takes it out of the
// local selection; an unselected one, or the owner's own army, leaves the selection alone.
TEST_F(HierarchyTest, AForeignArmyEnteringTakesTheBuildingOutOfTheSelection) {
    Building* b = AddBuildingAt(6, 6, 1, kBuildingBarracks, 1, city_->id);
    auto* foreign = new Army(2);
    ASSERT_GE(map().AddSprite(foreign, Loc(7, 6)), 0);
    auto* own = new Army(1);
    ASSERT_GE(map().AddSprite(own, Loc(7, 7)), 0);
    Selection& s = app_.LocalSelection();
    s.player = 1;
    s.slots[0].sprite_id = b->id;
    const std::string enter_foreign = Id(b) + " " + Id(foreign) + " enterbuilding";
    Check({{enter_foreign, ""}, {Id(b) + " " + Id(own) + " enterbuilding", ""}});
    EXPECT_EQ(s.SlotId(0), b->id) << "not marked selected";
    b->flags |= kSpriteFlagHidden;
    Check({{Id(b) + " " + Id(own) + " enterbuilding", ""}});
    EXPECT_EQ(s.SlotId(0), b->id);
    // The first foreign army went in (the building's owner plays nowhere); a second one tries.
    auto* second = new Army(2);
    ASSERT_GE(map().AddSprite(second, Loc(8, 6)), 0);
    testing::DebugCapture debug;
    Check({{Id(b) + " " + Id(second) + " enterbuilding", ""}, {Id(b) + " 999 enterbuilding", ""}});
    EXPECT_EQ(s.SlotId(0), -1);
    EXPECT_EQ(debug.NewLines(), std::vector<std::string>{"SF_enterbuilding - no army"});
}

}  // namespace
}  // namespace qorse
