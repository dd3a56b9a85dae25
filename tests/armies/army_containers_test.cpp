// Armies entering and leaving cities, buildings and places, teleporting and giving units to
// another player: each kind of container, a foreign or full one refusing, the forced entry
// of ENTER_BUILDING and a peer's message about an army its sender does not play.

#include <gtest/gtest.h>

#include <string>

#include "army_script_fixture.h"
#include "cities/building.h"
#include "cities/city.h"
#include "game/game_settings.h"
#include "world/terrain_sprite.h"

namespace qorse::testing {
namespace {

class ArmyContainerTest : public ArmyScriptTest {
protected:
    static constexpr int32_t P = kPlainType, W = kWarriorType;
    ArmyContainerTest() {
        runner_.Run("100 dict begin");
        for (int32_t p : {0, 1}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
    }
    static std::string Id(int32_t id) { return std::to_string(id); }
    City* CityOf(int32_t x, int32_t y, int32_t owner) {
        City* c = Add<City>(x, y);
        c->owner = owner;
        return c;
    }
    Building* BuildingOf(int32_t x, int32_t y, int32_t owner) {
        Building* b = Add<Building>(x, y);
        b->block.owner = owner;
        return b;
    }
    Tree* PlaceAt(int32_t x, int32_t y) {
        Tree* t = Add<Tree>(x, y);
        t->procedure_id = 1;
        return t;
    }
};

TEST_F(ArmyContainerTest, EnteringEveryKindOfContainerAndLeavingIt) {
    struct Case {
        const char* kind;
        uint32_t flag;
    } cases[] = {{"city", kArmyFromCity}, {"building", kArmyBuildingArmy}, {"place", kArmySpriteArmy}};
    int32_t x = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Sprite* container = c.flag == kArmyFromCity       ? static_cast<Sprite*>(CityOf(x, 5, 0))
                            : c.flag == kArmyBuildingArmy ? static_cast<Sprite*>(BuildingOf(x, 5, 0))
                                                          : PlaceAt(x, 5);
        Army* a = ArmyOf(x, 4, {P, P});
        const int32_t old_id = a->id;
        EXPECT_EQ(Typed(Id(container->id) + " " + Id(old_id) + " entersprite"), "");
        EXPECT_EQ(MapArmy(old_id), nullptr);
        EXPECT_EQ(a->id, container->id);
        EXPECT_EQ(a->location, container->location);
        EXPECT_EQ(a->flags & kArmyContainerBits, c.flag);
        EXPECT_EQ(Typed(Id(container->id) + " isinside?"), "int:-1");
        EXPECT_EQ(world_->FindArmy(container->id, kFindReadScope), a);
        // Out again onto a free cell behind the container, with a new id.
        const std::string out = Typed(Id(container->id) + " getoutnowgetid");
        EXPECT_EQ(out, "int:" + Id(a->id));
        EXPECT_NE(a->id, container->id);
        EXPECT_EQ(MapArmy(a->id), a);
        EXPECT_EQ(a->flags & kArmyContainerBits, 0u);
        EXPECT_EQ(Typed(Id(a->id) + " isinside?"), "int:0");
        // A re-entry (the click on the place it stands in) takes it back in.
        EXPECT_EQ(OnReenter(game(), a->id, container->id), 1);
        EXPECT_EQ(a->id, container->id);
        EXPECT_EQ(a->flags & kArmyContainerBits, c.flag);
        x += 4;
    }
}

TEST_F(ArmyContainerTest, AForeignCityRefusesAPersonButNotAForcedEntry) {
    City* city = CityOf(5, 5, 1);
    Army* a = ArmyOf(5, 4, {P});
    Typed("/warned [] def { 4 array astore /warned exch def } allywarningcallback");
    app_.LocalSelection().player = 0;
    const int32_t id = a->id;
    Typed(Id(city->id) + " " + Id(id) + " entersprite");
    EXPECT_EQ(MapArmy(id), a);
    EXPECT_EQ(Typed("warned aload pop"), "int:0 int:1 int:" + Id(id) + " int:" + Id(city->id));
    // A computer player's army goes in without the warning.
    game().Players[0].flags |= kPlayerComputer;
    Army* b = ArmyOf(6, 4, {P});
    Typed(Id(city->id) + " " + Id(b->id) + " entersprite");
    EXPECT_EQ(b->id, city->id);
    EXPECT_EQ(city->owner, 0);
    game().Players[0].flags &= ~kPlayerComputer;
    // ENTER_BUILDING is forced: the human army joins the garrison of the city.
    Typed(Id(id) + " " + Id(city->id) + " enterbuildingcommand");
    EXPECT_EQ(Deliver(), 1);
    EXPECT_EQ(MapArmy(id), nullptr);
    EXPECT_EQ(city->garrison->unit_count, 2);
}

TEST_F(ArmyContainerTest, AFullGarrisonRefusesAndLeavesBothArmies) {
    Building* b = BuildingOf(5, 5, 0);
    Army* inside = ArmyOf(5, 4, {P, P, P, P, P, P});
    Typed(Id(b->id) + " " + Id(inside->id) + " entersprite");
    ASSERT_EQ(inside->id, b->id);
    Army* more = ArmyOf(6, 4, {P, P, P, P});
    const int32_t id = more->id;
    Typed(Id(b->id) + " " + Id(id) + " entersprite");
    EXPECT_EQ(MapArmy(id), more);
    EXPECT_EQ(more->unit_count, 4);
    EXPECT_EQ(inside->unit_count, 6);
    Army* fits = ArmyOf(4, 4, {W, P});
    const int32_t fits_id = fits->id;
    Typed(Id(b->id) + " " + Id(fits_id) + " entersprite");
    game().FreeRemovedSprites();
    EXPECT_EQ(MapArmy(fits_id), nullptr);
    EXPECT_EQ(inside->unit_count, 8);
}

TEST_F(ArmyContainerTest, APeersEntryOfAnArmyItDoesNotPlayIsRefused) {
    City* city = CityOf(5, 5, 1);
    Army* a = ArmyOf(5, 4, {P}, 1);
    game().Players[1].SetControllingComputer(2);
    Typed(Id(a->id) + " " + Id(city->id) + " enterbuildingcommand");
    EXPECT_EQ(Deliver(), 1);
    EXPECT_EQ(MapArmy(a->id), a);
    EXPECT_EQ(city->garrison, nullptr);
    // A message naming nothing changes nothing.
    Typed("999 " + Id(city->id) + " enterbuildingcommand " + Id(a->id) + " 999 enterbuildingcommand");
    EXPECT_EQ(Deliver(), 2);
    EXPECT_EQ(MapArmy(a->id), a);
}

TEST_F(ArmyContainerTest, TeleportingAndSplittingOwnership) {
    Army* a = ArmyOf(2, 2, {P, P, P});
    const std::string id = Id(a->id);
    EXPECT_EQ(Typed(id + " 1 " + Id(a->location) + " teleportunits"), "int:-1");
    // Two of the units split off and go to the cell.
    const std::string moved = Typed(id + " 6 " + Id(Loc(8, 8)) + " teleportunits");
    ASSERT_EQ(moved.rfind("int:", 0), 0u);
    Army* b = MapArmy(std::stoi(moved.substr(4)));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->location, Loc(8, 8));
    EXPECT_EQ(b->unit_count, 2);
    EXPECT_EQ(a->unit_count, 1);
    // Into the army's own empty city on the target cell.
    City* city = CityOf(10, 2, 0);
    Typed(Id(b->id) + " " + Id(city->location) + " teleportarmy");
    EXPECT_EQ(city->garrison.get(), b);
    // Giving units away: every unit fails, one unit makes a new army of the player.
    Army* c = ArmyOf(12, 8, {P, W});
    EXPECT_EQ(Typed(Id(c->id) + " 3 1 splitownership"), " | splitownership : failed to split ownership!");
    EXPECT_EQ(Typed(Id(c->id) + " 1 1 splitownership"), "");
    EXPECT_EQ(c->unit_count, 1);
    int32_t theirs = 0;
    for (int32_t id2 = list().NextIdOfType(-1, kSpriteArmy); id2 >= 0; id2 = list().NextIdOfType(id2, kSpriteArmy))
        if (MapArmy(id2)->owner == 1) ++theirs;
    EXPECT_EQ(theirs, 1);
}

}  // namespace
}  // namespace qorse::testing
