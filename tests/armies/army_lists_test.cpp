// The unit an army is drawn by, the walk over a player's armies (a garrison named by its
// container), and a MOVE_ARMY that brings a garrison out and leaves the units outside its
// mask in the container.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "armies/army_selection_operators.h"
#include "armies/unit_extension.h"
#include "army_script_fixture.h"
#include "cities/building.h"
#include "cities/city.h"

namespace qorse::testing {
namespace {

class ArmyListTest : public ArmyScriptTest {
protected:
    static constexpr int32_t P = kPlainType, W = kWarriorType, S = kShipType;
    ArmyListTest() {
        runner_.Run("100 dict begin");
        for (int32_t p : {0, 1}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
    }
};

TEST_F(ArmyListTest, TheDrawnUnitIsAShipTheLeaderOrTheMostExperienced) {
    struct Case {
        const char* what;
        std::vector<int32_t> types;
        std::vector<int32_t> experience;  // whole points
        int32_t leader;                   // -1 none
        int32_t drawn;
    } cases[] = {
        {"a ship before a champion", {W, P, S}, {9, 0, 0}, -1, 2},
        {"the leader before a more experienced champion", {W, W}, {5, 2}, 1, 1},
        {"the first of the most experienced champions", {W, P, W, W}, {2, 9, 5, 5}, -1, 2},
        {"the most experienced unit without a champion", {P, P, P}, {1, 3, 2}, -1, 1},
        {"the first of equals", {P, P}, {0, 0}, -1, 0},
    };
    int32_t x = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Army* a = ArmyOf(x, 1, c.types);
        for (size_t i = 0; i < c.experience.size(); ++i) a->units[i].experience = c.experience[i] << 8;
        if (c.leader >= 0) a->units[static_cast<size_t>(c.leader)].extension->flags |= kChampionLeader;
        a->drawn_unit = 0;
        a->UpdateGraphics();
        EXPECT_EQ(a->drawn_unit, c.drawn);
        x += 2;
    }
    EXPECT_EQ(Army(0).ChooseDrawnUnit(), 0) << "an army without units";
}

// Entering a battle or location map readies every army: seen by all, stopped, guarding, no
// stealth, pause, doorway or selection left, its units' marks only where their types allow
// them, and the group digit of its figure's group for the person playing here.
TEST_F(ArmyListTest, ArmiesAreReadiedForABattleMap) {
    app_.LocalSelection().player = 0;
    game().Players[1].flags |= kPlayerComputer;
    armies_->unit_types.Get(W)->flags |= kUnitTypeCanRally;
    // The attacking side's record: slots 0..2 fall in group 0, slot 3 in group 1.
    Army* side = armies_->FixedArmy(0);
    side->owner = 0;
    for (int32_t i = 0; i < 6; ++i) side->units[static_cast<size_t>(side->unit_count++)].type = P;
    struct Row {
        const char* name;
        int32_t owner;
        uint8_t slot;
        uint8_t digit;
    };
    const Row rows[] = {
        {"a figure in the second group", 0, 3, 2},
        {"a figure in the first group", 0, 0, 1},
        {"a computer player's figure", 1, 0, 255},
        {"a figure outside its side's record", 0, 200, 255},
    };
    constexpr uint32_t kCleared = kArmyPaused | kArmySelected | kArmySpecialAction | kArmyThroughDoorway |
                                  kArmyMovingStealthily | kArmyDetectThief;
    int32_t x = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Army* a = ArmyOf(x, 3, {P, W}, row.owner);
        x += 2;
        a->flags |= kCleared | kArmyFromCity | kArmyShowDetect;
        a->hidden_from = 0xff;
        a->detected_in_combat = 1;
        a->stealth_ticks = 5;
        a->combat_slot = row.slot;
        a->order.code = 2;
        a->order.target_army = 7;
        a->pending_order[0] = 3;
        for (Unit& u : std::span(a->units.data(), 2)) u.flags |= kUnitMayRally | kUnitMayCastBreath | kUnitMaySpitWeb;
        a->PrepareForBattleMap();
        EXPECT_EQ(a->flags & kCleared, 0u);
        EXPECT_EQ(a->flags & (kArmyFromCity | kArmyShowDetect), kArmyFromCity | kArmyShowDetect);
        EXPECT_EQ(a->hidden_from, 0u);
        EXPECT_EQ(a->detected_in_combat, 0);
        EXPECT_EQ(a->stealth_ticks, 0);
        EXPECT_EQ(a->order.code, kOrderGuard);
        EXPECT_EQ(a->order.target_army, -1);
        EXPECT_EQ(a->pending_order[0], 0);
        EXPECT_EQ(a->units[0].flags & (kUnitMayRally | kUnitMayCastBreath | kUnitMaySpitWeb), 0u);
        EXPECT_EQ(a->units[1].flags & (kUnitMayRally | kUnitMayCastBreath | kUnitMaySpitWeb), kUnitMayRally);
        EXPECT_EQ(a->group_digit, row.digit);
    }
    side->unit_count = 0;
}

// The slowest effective movement of the units, and the artifacts a player knows of.
TEST_F(ArmyListTest, SlowestMovementAndKnownArtifacts) {
    armies_->unit_types.Get(W)->max_mps = 2;
    Army* a = ArmyOf(1, 1, {P, W, P});
    EXPECT_EQ(a->GetSlowestMaxMps(), 2);
    EXPECT_EQ(Army(0).GetSlowestMaxMps(), 0) << "no units";
    for (uint32_t flags : {0x100u, 0x300u, 0x200u}) {
        Artifact* art = NewArtifact();
        art->flags = flags;
        art->next = a->units[1].artifacts;
        a->units[1].artifacts = art;
    }
    EXPECT_EQ(a->CountArtifactsSeenBy(0), 2);
    EXPECT_EQ(a->CountArtifactsSeenBy(1), 2);
    EXPECT_EQ(a->CountArtifactsSeenBy(2), 0);
    EXPECT_EQ(a->CountArtifactsSeenBy(-1), 0);
}

TEST_F(ArmyListTest, APlayersArmiesCountItsGarrisonsAndNotItsDead) {
    Army* a = ArmyOf(1, 1, {P});
    Army* dead = ArmyOf(2, 1, {P});
    dead->flags |= kArmyDeath;
    Army* theirs = ArmyOf(3, 1, {P}, 1);
    City* city = Add<City>(6, 6);
    city->owner = 0;
    Army* held = ArmyOf(6, 5, {P});
    ASSERT_EQ(held->EnterContainer(*city, false), 1);
    Army* b = ArmyOf(4, 1, {P});
    struct Case {
        int32_t player, from, direction, next;
    } cases[] = {
        {0, -1, 1, a->id},       {0, a->id, 1, city->id}, {0, city->id, 1, b->id},
        {0, b->id, 1, a->id},    {0, a->id, -1, b->id},   {0, b->id, -1, city->id},
        {1, theirs->id, 1, theirs->id}, {1, theirs->id, -1, theirs->id}, {2, -1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepArmyOfPlayer(*world_, c.player, c.from, c.direction), c.next)
            << c.player << " from " << c.from << " by " << c.direction;
    // The operator selects what the walk names: the city's id, by which its army is found.
    app_.LocalSelection().player = 0;
    Typed("nextarmy nextarmy");
    EXPECT_EQ(app_.LocalSelection().CurrentArmyId(game().world()), city->id);
}

TEST_F(ArmyListTest, AMoveOutOfABuildingLeavesTheUnitsOutsideItsMaskInside) {
    Building* b = Add<Building>(5, 5);
    b->block.owner = 0;
    Army* a = ArmyOf(5, 4, {W, P, P});
    ASSERT_EQ(a->EnterContainer(*b, false), 1);
    ASSERT_EQ(a->id, b->id);
    PathOrder order;
    order.head.army = b->id;
    order.head.unit_mask = 0x3;  // the champion and one soldier go
    order.head.step_count = 2;
    order.head.start = b->location;
    order.head.target = Loc(7, 5);
    order.steps[0] = order.steps[1] = 2;  // east
    ASSERT_EQ(game().OnMoveArmy(order), 1);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(MapArmy(a->id), a);
    EXPECT_EQ(a->flags & kArmyContainerBits, 0u);
    EXPECT_EQ(Types(*a), (std::vector<int32_t>{W, P}));
    EXPECT_TRUE(a->flags & kArmyMoving);
    Army* stayed = world_->FindArmy(b->id, kFindWriteScope);
    ASSERT_NE(stayed, nullptr);
    EXPECT_NE(stayed, a);
    EXPECT_EQ(Types(*stayed), (std::vector<int32_t>{P}));
    EXPECT_EQ(stayed->flags & kArmyContainerBits, kArmyBuildingArmy);
    EXPECT_EQ(MapArmy(b->id), nullptr) << "the one that stayed is inside, on no cell";

    // A move of every unit takes the whole garrison out.
    order.head.army = b->id;
    order.head.unit_mask = 0xffffffffu;
    ASSERT_EQ(game().OnMoveArmy(order), 1);
    EXPECT_EQ(world_->FindArmy(b->id, kFindWriteScope), nullptr);
    EXPECT_EQ(MapArmy(stayed->id), stayed);
    EXPECT_EQ(Types(*stayed), (std::vector<int32_t>{P}));
}

}  // namespace
}  // namespace qorse::testing
