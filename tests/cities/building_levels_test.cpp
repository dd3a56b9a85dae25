// Level changes: SET_CITY_BUILDING posted by the level operators and applied by its handler
// with the payment, refused when the player cannot pay; a satellite's training building
// converted in place, a tower's library following it; the cost and affordability queries.

#include <gtest/gtest.h>

#include "building_fixture.h"
#include "messages/message_types.h"
#include "world/terrain_sprite.h"
#include "world/world.h"

namespace qorse {
namespace {

using testing::BuildingTest;
using testing::Case;

constexpr int32_t kFaith = 4;

class LevelTest : public BuildingTest {
protected:
    LevelTest() {
        city_ = AddCity(10, 8, 1, kFaith, 2);
        city_->buildings[kKeepSlot].initiates = 5;
        EXPECT_TRUE(rules().requirements.Create(16));
        // Barracks level 2 costs 1 initiate, 3 food, 2.5 gold and 1 crystal.
        EXPECT_TRUE(rules().requirements.Set({kBuildingBarracks, 2, kFaith, 256, 768, 640, 256, 0}));
        EXPECT_TRUE(rules().requirements.Set({kBuildingWizardsTower, 1, kFaith, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(rules().requirements.Set({kBuildingKeep, 3, kFaith, 0, 0, 256, 0, 0}));
        barracks_ = AddBuildingAt(8, 4, 1, kBuildingBarracks, 1, city_->id, kFaith);
        Player& p = game().Players[1];
        p.stocks[kFood] = 10 * 256;
        p.stocks[kGold] = 10 * 256;
        p.stocks[kCrystals] = 10 * 256;
    }
    std::string Id(const Sprite* s) const { return std::to_string(s->id); }
    Player& Owner() { return game().Players[1]; }
    City* city_;
    Building* barracks_;
};

TEST_F(LevelTest, APaidUpgradeTravelsAsSetCityBuildingAndPays) {
    Check({{Id(barracks_) + " 2 upgradebuilding 999 2 upgradebuilding", " | upgradebuilding : no such building"}});
    ASSERT_EQ(net_.posted.size(), 1u);
    const GameMessage& m = net_.posted[0];
    EXPECT_EQ(m.type(), SET_CITY_BUILDING);
    EXPECT_EQ(m.PayloadI32(0), barracks_->id);
    EXPECT_EQ(m.PayloadI32(4), kBuildingBarracks);
    EXPECT_EQ(m.PayloadI32(8), 2);
    EXPECT_EQ(m.PayloadI32(12), 1) << "the owner pays";
    EXPECT_EQ(m.PayloadI32(16), -1);
    EXPECT_EQ(barracks_->block.level, 1);
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(barracks_->block.level, 2);
    EXPECT_EQ(Owner().stocks[kFood], 7 * 256);
    EXPECT_EQ(Owner().stocks[kGold], 10 * 256 - 640);
    EXPECT_EQ(Owner().stocks[kCrystals], 9 * 256);
    EXPECT_EQ(city_->buildings[kKeepSlot].initiates, 4);
    EXPECT_NE(Owner().flags & kPlayerPredictionStale, 0u);
}

TEST_F(LevelTest, ALevelThePlayerCannotPayChangesNothing) {
    // One stock short of each resource in turn, then the keep's initiates.
    struct Short {
        int32_t resource;
        int32_t stock;
    };
    for (const Short& s : {Short{kFood, 767}, Short{kGold, 639}, Short{kCrystals, 255}}) {
        SCOPED_TRACE(s.resource);
        const auto before = Owner().stocks;
        Owner().stocks[static_cast<size_t>(s.resource)] = s.stock;
        const int32_t stocks[3] = {Owner().stocks[kFood], Owner().stocks[kGold], Owner().stocks[kCrystals]};
        EXPECT_FALSE(barracks_->SetBuildingLevel(kBuildingBarracks, 2, 1, -1, true));
        EXPECT_EQ(barracks_->block.level, 1);
        EXPECT_EQ(Owner().stocks[kFood], stocks[0]);
        EXPECT_EQ(Owner().stocks[kGold], stocks[1]);
        EXPECT_EQ(Owner().stocks[kCrystals], stocks[2]);
        Owner().stocks = before;
    }
    city_->buildings[kKeepSlot].initiates = 0;
    Check({{Id(barracks_) + " canupgradebuilding?", "int:0"}});
    EXPECT_FALSE(barracks_->SetBuildingLevel(kBuildingBarracks, 2, 1, -1, true));
    // A city held by another player offers nothing either.
    city_->buildings[kKeepSlot].initiates = 5;
    Check({{Id(barracks_) + " canupgradebuilding?", "int:-1"}});
    city_->owner = 2;
    Check({{Id(barracks_) + " canupgradebuilding?", "int:0"},
           {Id(barracks_) + " upgradebuildingcost", "int:0 int:0 int:0 int:0 int:0"}});
    // Free, the level is set all the same.
    Check({{Id(barracks_) + " 3 setbuildinglevel", ""}});
    EXPECT_EQ(net_.posted.back().PayloadI32(12), -1);
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(barracks_->block.level, 3);
    EXPECT_EQ(Owner().stocks[kFood], 10 * 256);
}

TEST_F(LevelTest, CostsAndAffordability) {
    const std::string b = Id(barracks_);
    Owner().stocks[kGold] = 2 * 256 + 230;  // 2.9 gold against 2.5: enough, not in whole units
    Check({
        {b + " canupgradebuilding?", "int:-1"},
        {b + " canupgradebuilding_getresourcesinfo", "int:0 int:-1 int:-1 int:-1"},
        {b + " upgradebuildingcost", "fixed:768 int:0 fixed:640 fixed:256 fixed:256"},
        {"999 canupgradebuilding? 999 canupgradebuilding_getresourcesinfo",
         "int:0 int:0 int:0 int:0 int:0 | canupgradebuilding? : no building or city | "
         "canupgradebuilding_getresourcesinfo : no building or city"},
        {b + " BARRACKS -1 2 canaffordbuilding? " + b + " BARRACKS 3 2 canaffordbuilding? -1 BARRACKS -1 2 canaffordbuilding?",
         "int:-1 int:0 int:0"},
        {b + " BARRACKS -1 2 canaffordbuilding_getresourcesinfo", "int:-1 int:-1 int:-1 int:-1 int:-1"},
        {b + " BARRACKS -1 5 canaffordbuilding_getresourcesinfo", "int:-1 int:-1 int:-1 int:-1 int:0"},
        {b + " BARRACKS \"x\" 2 canaffordbuilding_getresourcesinfo",
         "int:" + b + " int:10 int:-1 int:-1 int:-1 int:-1 int:-1 | canaffordbuilding_getresourcesinfo : Invalid Operand Type | "
         "canaffordbuilding_getresourcesinfo : invalid data"},
        // A city's next level is its keep's.
        {Id(city_) + " canupgradebuilding? " + Id(city_) + " upgradebuildingcost",
         "int:-1 fixed:0 int:0 fixed:256 fixed:0 fixed:0"},
        {b + " buildingmaxlevel 999 buildingmaxlevel", "int:2 int:3"},
    });
    Owner().stocks[kFood] = 0;
    Check({{b + " BARRACKS -1 2 canaffordbuilding_getresourcesinfo", "int:-1 int:0 int:-1 int:-1 int:-1"}});
    // The upkeep is the delta procedure's, the army inside set aside.
    Check({{"{ pop 1 0 -2 0 0 } setbuildingdeltaproc " + b + " upkeepbuildingcost",
            "fixed:256 fixed:0 fixed:-512 fixed:0 fixed:0"},
           {"999 upkeepbuildingcost", "int:0 int:0 int:0 int:0 int:0 | upkeepbuildingcost : no building or city"}});
    // A city's is that of its next keep level, its army set aside: the procedure sees the
    // keep one level up, and the city keeps its level and its army.
    city_->garrison = std::make_unique<Army>(1);
    rules().data_ids_valid = true;
    Check({{"{ dup BUILDING_TYPE getbuildingdata KEEP eq { BUILDING_LEVEL getbuildingdata } { pop 0 } ifelse 0 0 0 0 } "
            "setbuildingdeltaproc " + Id(city_) + " upkeepbuildingcost",
            "fixed:768 fixed:0 fixed:0 fixed:0 fixed:0"}});
    EXPECT_EQ(city_->buildings[kKeepSlot].level, 2);
    EXPECT_NE(city_->garrison, nullptr);
}

TEST_F(LevelTest, BuyingGivingAndTheCitysKeep) {
    Check({
        {Id(city_) + " KEEP 3 1 buybuilding 999 KEEP 3 1 buybuilding", " | buybuilding : No building or city"},
        {"-1 KEEP 3 1 4 buybuildingoffaith TURN_CITY KEEP 3 1 4 buybuildingoffaith",
         " | buybuildingoffaith : No building or city | buybuildingoffaith : No building or city"},
        {"777 KEEP 3 1 4 buybuildingoffaith", ""},
    });
    ASSERT_EQ(net_.posted.size(), 2u) << "any id but -1 is posted";
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(city_->buildings[kKeepSlot].level, 3);
    EXPECT_EQ(city_->buildings[4].level, 3) << "slots 1 to 4 follow the keep";
    net_.posted.clear();
    Check({{Id(barracks_) + " BARRACKS 3 givebuilding 999 BARRACKS 3 givebuilding", " | givebuilding : No building or city"}});
    EXPECT_TRUE(net_.posted.empty()) << "given at once on this computer";
    EXPECT_EQ(barracks_->block.level, 3);
    Check({{Id(barracks_) + " buildingmaxlevel", "int:3"}});
}

// A temple terrain sprite affords what the city of its faith, held by its owner, affords.
TEST_F(LevelTest, ATempleAffordsThroughTheCityOfItsFaith) {
    TerrainSpriteType temple;
    temple.faith = kFaith;
    temple.great_temple = 1;
    world_->terrain_sprite_types.Add(temple);
    ASSERT_EQ(AddTree(map(), 3, 12, 0), 1);
    auto* tree = static_cast<Tree*>(map().SpriteAt(Loc(3, 12), kSpriteTree));
    tree->owner = 1;
    const std::string t = Id(tree);
    Check({
        {t + " BARRACKS -1 2 canaffordbuilding? " + t + " KEEP -1 3 canaffordbuilding?", "int:-1 int:-1"},
        {t + " BARRACKS -1 2 canaffordbuilding_getresourcesinfo", "int:-1 int:-1 int:-1 int:-1 int:-1"},
        {t + " BARRACKS -1 4 canaffordbuilding? -1 BARRACKS -1 2 canaffordbuilding?", "int:0 int:0"},
    });
    tree->owner = 2;  // the city is not the temple owner's
    Check({{t + " BARRACKS -1 2 canaffordbuilding? " + t + " BARRACKS -1 2 canaffordbuilding_getresourcesinfo",
            "int:0 int:-1 int:-1 int:-1 int:-1 int:0"}});
}

class SatelliteLevelTest : public LevelTest {
protected:
    SatelliteLevelTest() {
        hut_ = AddBuildingAt(16, 10, 1, kBuildingHut, 1, city_->id, kFaith);
        hut_->block.capitol1 = hut_->block.capitol2 = city_->id;
    }
    // The buildings whose parent is the id, in sprite-list order.
    std::vector<Building*> ChildrenOf(int32_t id) {
        std::vector<Building*> out;
        SpriteList& list = map().sprites;
        for (int32_t c = list.NextIdOfType(-1, kSpriteBuilding); c >= 0; c = list.NextIdOfType(c, kSpriteBuilding))
            if (Building* b = game().FindBuilding(c, kFindSprite); b && b->block.parent == id) out.push_back(b);
        return out;
    }
    Building* hut_;
};

TEST_F(SatelliteLevelTest, TheTrainingBuildingFollowsTheLatestRequest) {
    // A library without a tower is refused; a barracks is created as the hut's child.
    EXPECT_FALSE(hut_->SetBuildingLevel(kBuildingLibrary, 1, -1, -1, true));
    EXPECT_TRUE(ChildrenOf(hut_->id).empty());
    ASSERT_TRUE(hut_->SetBuildingLevel(kBuildingBarracks, 1, -1, -1, true));
    std::vector<Building*> children = ChildrenOf(hut_->id);
    ASSERT_EQ(children.size(), 1u);
    Building* training = children[0];
    EXPECT_EQ(training->block.type, kBuildingBarracks);
    EXPECT_EQ(training->location, Loc(14, 11)) << "the satellite table's (-2, 1) for a barracks";

    // Raised to a wizard's tower: the same building converts and gets a library.
    ASSERT_TRUE(hut_->SetBuildingLevel(kBuildingWizardsTower, 1, -1, -1, true));
    children = ChildrenOf(hut_->id);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], training);
    EXPECT_EQ(training->block.type, kBuildingWizardsTower);
    std::vector<Building*> library = ChildrenOf(training->id);
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0]->block.type, kBuildingLibrary);
    EXPECT_EQ(library[0]->block.capitol1, training->id);
    // Now a library may be asked for on the hut; on the tower itself it is its child.
    EXPECT_TRUE(training->SetBuildingLevel(kBuildingLibrary, 2, -1, -1, true));
    EXPECT_EQ(library[0]->block.level, 2);

    // Back to a barracks: the library is destroyed first.
    const int32_t library_id = library[0]->id;
    ASSERT_TRUE(hut_->SetBuildingLevel(kBuildingBarracks, 1, -1, -1, true));
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(game().FindBuilding(library_id, kFindSprite), nullptr);
    EXPECT_EQ(training->block.type, kBuildingBarracks);
    // A watch tower is a child of its own beside the training building.
    ASSERT_TRUE(hut_->SetBuildingLevel(kBuildingWatchTower, 1, -1, -1, true));
    EXPECT_EQ(ChildrenOf(hut_->id).size(), 2u);
    // At level 0 a building stays but forgets its research and experience.
    training->experience = 99;
    training->block.research_line = 3;
    ASSERT_TRUE(hut_->SetBuildingLevel(kBuildingBarracks, 0, -1, -1, true));
    EXPECT_EQ(training->block.level, 0);
    EXPECT_EQ(training->experience, 0);
    EXPECT_EQ(training->block.research_line, -1);
    EXPECT_EQ(training->Tick(0), 0) << "a level-0 building does not animate";
}

TEST_F(SatelliteLevelTest, WhatABuildingCouldBecomeNext) {
    std::vector<std::array<int32_t, 3>> offers;
    auto collect = [&](Building& b) {
        offers.clear();
        in().ClearStack();
        in().ExecuteText("{ }");
        const ScriptObject proc = in().Pop();
        b.EnumPossibleBuildings(proc);
        while (in().Count() >= 3) {
            std::array<int32_t, 3> o{};
            for (int i = 2; i >= 0; --i) o[static_cast<size_t>(i)] = in().Pop().as_int();
            offers.insert(offers.begin(), o);
        }
    };
    collect(*barracks_);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0], (std::array<int32_t, 3>{kFaith, kBuildingBarracks, 2}));
    barracks_->block.level = 2;  // the keep's level caps it
    collect(*barracks_);
    EXPECT_TRUE(offers.empty());
    // The hut offers a watch tower for each capitol of its faith (here the same city twice).
    collect(*hut_);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0], (std::array<int32_t, 3>{kFaith, kBuildingWatchTower, 1}));
}

TEST_F(LevelTest, ATempleRaisesItsBuildingNextToItsFaithsCity) {
    ASSERT_TRUE(world_->terrain_sprite_types.Allocate(1));
    TerrainSpriteType type;
    type.faith = kFaith;
    type.great_temple = 1;
    ASSERT_EQ(world_->terrain_sprite_types.Add(type), 0);
    ASSERT_EQ(AddTree(map(), 20, 12, 0), 1);
    auto* temple = static_cast<Tree*>(map().SpriteAt(Loc(20, 12), kSpriteTree));
    ASSERT_NE(temple, nullptr);
    temple->owner = 1;
    // A special building costs 1 initiate, 2 gold and 1 crystal.
    EXPECT_TRUE(rules().requirements.Set({kBuildingSpecial, 1, kFaith, 256, 0, 512, 256, 0}));
    const std::string t = Id(temple);
    Check({{t + " SPECIAL_BUILDING 1 2 -1 buybuildingoffaith", ""}});
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(FirstChildOf(world_, city_->id, kBuildingSpecial), -1) << "player 2 holds neither";
    Check({{"10 dict begin { /raised exch def } buildingupgradecallback " + t + " SPECIAL_BUILDING 1 1 -1 buybuildingoffaith",
            ""}});
    EXPECT_TRUE(Deliver());
    Building* b = game().FindBuilding(FirstChildOf(world_, city_->id, kBuildingSpecial), kFindSprite);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->block.owner, 1);
    EXPECT_EQ(b->block.faith, kFaith) << "the temple's faith";
    EXPECT_EQ(b->block.level, 1);
    EXPECT_EQ(b->block.capitol1, city_->id);
    EXPECT_EQ(Owner().stocks[kGold], 8 * 256);
    EXPECT_EQ(Owner().stocks[kCrystals], 9 * 256);
    EXPECT_EQ(Owner().stocks[kFood], 10 * 256);
    EXPECT_EQ(city_->buildings[kKeepSlot].initiates, 4);
    Check({{"raised", "int:" + Id(b)}});
    // Free, for whoever holds the city; a payer who cannot pay raises nothing.
    Owner().stocks[kGold] = 0;
    Check({{t + " SPECIAL_BUILDING 1 1 -1 buybuildingoffaith " + t + " SPECIAL_BUILDING 1 -1 6 buybuildingoffaith", ""}});
    EXPECT_TRUE(Deliver());
    int32_t count = 0, free_faith = -1;
    for (int32_t id = FirstChildOf(world_, city_->id, kBuildingSpecial); id >= 0;
         id = map().sprites.NextIdOfType(id, kSpriteBuilding)) {
        Building* c = game().FindBuilding(id, kFindSprite);
        if (c && c->block.parent == city_->id && c->block.type == kBuildingSpecial) {
            ++count;
            free_faith = c->block.faith;
        }
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(free_faith, 6);
    EXPECT_EQ(Owner().stocks[kGold], 0);
}

}  // namespace
}  // namespace qorse
