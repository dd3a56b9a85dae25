// Armies left on one cell at the end of a turn: own armies merge, an army on an own place
// enters it (joining the garrison), and one that may not stay steps aside along its way or
// onto the nearest free cell.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "army_script_fixture.h"
#include "cities/building.h"
#include "world/map.h"

namespace qorse::testing {
namespace {

// Puts an army on a cell that already holds another army, a building or unsuitable terrain,
// resolves the stacks and checks who stands where with which units. The fixture turns the whole
// map into land and makes two players active, and its helpers read the sprite chain of a cell. One
// test calls the resolver directly for a table of situations; the other reaches it through a turn
// change. Removed sprites are freed after resolving and before the cell is examined.
class ArmyStackTest : public ArmyScriptTest {
protected:
    static constexpr int32_t P = kPlainType, W = kWarriorType;
    ArmyStackTest() {
        for (int32_t l = 0; l < kWidth * kHeight; ++l) {
            // Only the movement class bits are replaced; the other flags of the cell are kept.
            map().Flags(l) &= ~kMoveClasses;
            map().Flags(l) |= kArmyMovesOnLand;
        }
        for (int32_t p : {0, 1}) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
    }
    Army* ArmyAtCell(int32_t x, int32_t y) {
        // Gives the first army in the chain, skipping other sprites, or null if there is none. Use
        // ArmiesOn to find out whether several share the cell.
        for (Sprite* s = map().ChainHead(Loc(x, y)); s; s = s->next)
            if (Army* a = world_->AsArmy(s)) return a;
        return nullptr;
    }
    int32_t ArmiesOn(int32_t x, int32_t y) {
        int32_t n = 0;
        for (Sprite* s = map().ChainHead(Loc(x, y)); s; s = s->next) n += world_->AsArmy(s) != nullptr;
        return n;
    }
};

TEST_F(ArmyStackTest, ArmiesSharingACellAreResolvedAtTheTurnEnd) {
    enum What { kOwnArmy, kEnemyArmy, kEmptyBuilding, kGarrisonedBuilding, kEnemyGarrison, kWater };
    struct Case {
        const char* what;
        What there;
        // Afterwards: the armies left on the cell, the units of the one there (or inside the
        // building), and where the first army stands when it stepped aside (-1: it did not).
        int32_t armies_on_cell;
        std::vector<int32_t> units;
        int32_t stepped_to_x;
    } cases[] = {
        {"two own armies merge", kOwnArmy, 1, {W, P, P}, -1},
        {"an enemy army makes the first step aside in its facing", kEnemyArmy, 1, {P}, 1},
        {"an army on an own empty building goes in", kEmptyBuilding, 0, {W}, -1},
        {"an army on a garrisoned own building joins the garrison", kGarrisonedBuilding, 0, {W, P}, -1},
        {"an enemy garrison blocks", kEnemyGarrison, 0, {P}, 1},
        {"a land army on water moves to the nearest land", kWater, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a cleared map: armies go first, then buildings, and the cell under
        // test becomes land again. Without this, leftovers of one case would join the stack of the
        // next.
        for (int32_t id = list().NextIdOfType(-1, kSpriteArmy); id >= 0; id = list().NextIdOfType(id, kSpriteArmy))
            DeleteArmy(game(), id);
        for (int32_t type : {kSpriteBuilding})
            for (int32_t id = list().NextIdOfType(-1, type); id >= 0; id = list().NextIdOfType(id, type))
                world_->RemoveSprite(list().GetSprite(id));
        world_->FreeRemovedSprites();
        map().Flags(Loc(5, 5)) = (map().Flags(Loc(5, 5)) & ~kMoveClasses) | kArmyMovesOnLand;

        Building* b = nullptr;
        if (c.there == kEmptyBuilding || c.there == kGarrisonedBuilding || c.there == kEnemyGarrison) {
            b = Add<Building>(5, 5);
            b->block.owner = c.there == kEnemyGarrison ? 1 : 0;
            if (c.there != kEmptyBuilding) {
                // The garrison is raised on the neighbouring cell with the building's owner and
                // then moved inside, so it does not count as an army on the cell.
                Army* g = ArmyOf(5, 6, {P}, b->block.owner);
                ASSERT_EQ(g->EnterContainer(*b, true), 1);
            }
        }
        if (c.there == kWater) map().Flags(Loc(5, 5)) = (map().Flags(Loc(5, 5)) & ~kMoveClasses) | 0x80000;
        Army* first = ArmyOf(5, 5, {W});
        // The facing decides where a blocked army goes: west from (5, 5) is (4, 5).
        first->facing = 6;  // west
        if (c.there == kOwnArmy) ArmyOf(5, 5, {P, P});
        if (c.there == kEnemyArmy) ArmyOf(5, 5, {P}, 1);

        ResolveArmyStacks(game());
        world_->FreeRemovedSprites();

        EXPECT_EQ(ArmiesOn(5, 5), c.armies_on_cell);
        // The exact cell is left open; any land cell at distance 1 will do. This branch ends the
        // case, so the table's 0 for stepped_to_x is not used here.
        if (c.there == kWater) {
            EXPECT_EQ(ArmyAtCell(5, 5), nullptr);
            EXPECT_NE(MapArmy(first->id), nullptr);
            EXPECT_EQ(map().MovementClasses(first->location) & kArmyMovesOnLand, kArmyMovesOnLand);
            EXPECT_EQ(map().Distance(first->location, Loc(5, 5)), 1);
            continue;
        }
        if (c.stepped_to_x >= 0) {
            ASSERT_EQ(MapArmy(first->id), first);
            // The column holds a distance to the west, not a coordinate: 1 gives 5 - 1 = 4.
            EXPECT_EQ(first->location, Loc(5 - c.stepped_to_x, 5));
            if (b) {
                const Army* g = world_->FindArmy(b->id, kFindWriteScope);
                ASSERT_NE(g, nullptr);
                // The blocking garrison must come through unchanged, with its single plain unit.
                EXPECT_EQ(Types(*g), c.units);
            } else {
                ASSERT_NE(ArmyAtCell(5, 5), nullptr);
                EXPECT_EQ(Types(*ArmyAtCell(5, 5)), c.units);
            }
            continue;
        }
        const Army* kept = b ? world_->FindArmy(b->id, kFindWriteScope) : ArmyAtCell(5, 5);
        ASSERT_NE(kept, nullptr);
        // Order matters in this comparison: the units of the first army come before those it
        // joins, as in W, P, P for a merge or W, P for a garrison.
        EXPECT_EQ(Types(*kept), c.units);
    }
}

TEST_F(ArmyStackTest, TheTurnChangeResolvesTheStacks) {
    app_.LocalSelection().view_mode = kScrollingMapScreen;
    ArmyOf(3, 3, {W});
    ArmyOf(3, 3, {P});
    game().CurrentPlayer = 0;
    ASSERT_EQ(game().NextTurn(), 1);
    world_->FreeRemovedSprites();
    EXPECT_EQ(game().CurrentPlayer, 1);
    // An assertion, because the next line dereferences the army found there. One army with two
    // units shows that the turn change merged player 0's pair.
    ASSERT_EQ(ArmiesOn(3, 3), 1);
    EXPECT_EQ(ArmyAtCell(3, 3)->unit_count, 2);
}

}  // namespace
}  // namespace qorse::testing
