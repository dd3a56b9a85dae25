// The map grid: wrapped indexes, neighbours across both edges, distances and directions,
// explored bits, movement classes and coasts, and the sprite chains.

#include <gtest/gtest.h>

#include <tuple>

#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

// The tests rest on three fixtures. GridTest checks index arithmetic on a 10 by 8 grid, where a
// location is x + 10 * y and directions run clockwise from 0, north, to 7, north-west.
// MovementTest puts a small terrain table behind the same grid: a test writes tiles, has the map
// derive movement flags from them, then asks for classes or steps, so the tiles must come first.
// The ChainTest cases work on a world's map and check that a sprite's location, the chain of its
// cell and the sprite list agree after each change.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(map.Create(10, 8, true), 1); }
    Map map;
};

// Each axis wraps separately and rounds down for negatives: for {13, -9}, x becomes 3 and y
// becomes 7, giving 3 + 10 * 7 = 73. A plain C++ remainder would leave -9 % 8 at -1 and yield an
// index outside the grid.
TEST_F(GridTest, LocationIndexWrapsBothAxesByFloorModulo) {
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {
        {-1, -1, 79}, {10, 8, 0}, {-11, 0, 9}, {3, 2, 23}, {13, -9, 73}, {-20, 16, 0},
    };
    for (auto [x, y, want] : cases) EXPECT_EQ(map.LocationIndex(x, y), want) << x << "," << y;
}

TEST_F(GridTest, NeighboursCrossEveryEdge) {
    // Location 0 is the north-west corner, 79 the south-east corner of the 10 x 8 grid.
    const int32_t from_corner0[8] = {70, 71, 1, 11, 10, 19, 9, 79};
    const int32_t from_corner79[8] = {69, 60, 70, 0, 9, 8, 78, 68};
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(map.Neighbour(0, d), from_corner0[d]) << "direction " << d;
        EXPECT_EQ(map.Neighbour(79, d), from_corner79[d]) << "direction " << d;
    }
    // The table wraps even while the map does not (such maps block their edges instead).
    map.wrap = 0;
    EXPECT_EQ(map.Neighbour(0, 7), 79);
    // A direction past 7 or a location outside 0 to 79 gives -1 and is not wrapped, unlike
    // coordinates passed to LocationIndex.
    EXPECT_EQ(map.Neighbour(0, 8), -1);
    EXPECT_EQ(map.Neighbour(80, 0), -1);
    EXPECT_EQ(map.Neighbour(-1, 0), -1);
}

// Opposite directions differ by 4 modulo 8, so north-east (1) is undone by south-west (5). This
// holds across the edges too, for all 80 locations.
TEST_F(GridTest, EveryStepAndItsOppositeReturnHome) {
    for (int32_t loc = 0; loc < map.LocationCount(); ++loc)
        for (int d = 0; d < 8; ++d) ASSERT_EQ(map.Neighbour(map.Neighbour(loc, d), (d + 4) % 8), loc);
}

TEST_F(GridTest, DistancesAndDirectionsWrapOnlyWhileWrapIsSet) {
    const int32_t a = map.LocationIndex(0, 0), b = map.LocationIndex(9, 7);
    // Distance counts diagonal steps as one: across the corner the offset is (-1, -1), so the
    // distance is 1, the squared distance 1 + 1 = 2 and the direction north-west. Without wrap the
    // offset is (9, 7), giving distance 9 and south-east.
    EXPECT_EQ(map.Distance(a, b), 1);
    EXPECT_EQ(map.DirectionTo(a, b), 7);
    EXPECT_EQ(map.DistanceSquared(a, b), 2);
    bool wx = false, wy = false;
    EXPECT_EQ(map.DistanceWithWrap(a, b, &wx, &wy), 1);
    EXPECT_TRUE(wx && wy);
    EXPECT_EQ(map.DirectionTo(a, a), kNoDirection);
    map.wrap = 0;
    EXPECT_EQ(map.Distance(a, b), 9);
    EXPECT_EQ(map.DirectionTo(a, b), 3);
    // Both flags come in true from the earlier call, so this also checks that DistanceWithWrap
    // clears them when neither axis wraps.
    EXPECT_EQ(map.DistanceWithWrap(a, b, &wx, &wy), 9);
    EXPECT_FALSE(wx || wy);
}

// From (5, 4), an offset of one column against three rows, as to (6, 1), still counts as north.
// The diagonals tested here have equal offsets on both axes, as (7, 2) has with 2 and -2.
TEST_F(GridTest, DirectionToPrefersTheStraightDirections) {
    const int32_t c = map.LocationIndex(5, 4);
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {
        {5, 1, 0}, {6, 1, 0}, {7, 2, 1}, {8, 4, 2}, {8, 5, 2}, {7, 6, 3},
        {5, 7, 4}, {3, 6, 5}, {2, 4, 6}, {3, 2, 7},
    };
    for (auto [x, y, want] : cases) EXPECT_EQ(map.DirectionTo(c, map.LocationIndex(x, y)), want) << x << "," << y;
}

TEST_F(GridTest, MidpointGoesTheShortWayAround) {
    EXPECT_EQ(map.Midpoint(map.LocationIndex(2, 2), map.LocationIndex(6, 2)), map.LocationIndex(4, 2));
    // 1 and 9 are two apart around the edge: their midpoint is column 0.
    EXPECT_EQ(map.Midpoint(map.LocationIndex(1, 0), map.LocationIndex(9, 0)), map.LocationIndex(0, 0));
    map.wrap = 0;
    EXPECT_EQ(map.Midpoint(map.LocationIndex(1, 0), map.LocationIndex(9, 0)), map.LocationIndex(5, 0));
}

// Player p owns bit p of the location flags, so player 3 leaves exactly 0x8. Other player numbers
// must be ignored, since a shift by 8 or more would land in bits with another meaning.
TEST_F(GridTest, OnlyPlayersZeroToSevenHaveExploredBits) {
    map.SetExplored(5, 3, true);
    EXPECT_TRUE(map.IsExplored(5, 3));
    uint32_t flags = 0;
    for (int32_t p : {8, 9, 11, 15, -1}) {
        map.SetExplored(5, p, true);
        EXPECT_FALSE(map.IsExplored(5, p));
    }
    ASSERT_TRUE(map.GetLocationFlags(5, &flags));
    EXPECT_EQ(flags, 0x8u);  // the blocked, retreat and wall bits stay clear
    EXPECT_FALSE(map.GetLocationFlags(80, &flags));
    // Column 10 would wrap to location 0 in LocationIndex, but this lookup takes coordinates as
    // they are and refuses it.
    EXPECT_FALSE(map.GetLocationFlagsAt(10, 0, &flags));
}

TEST_F(GridTest, CreateRefusesSizesOutsideTheLimits) {
    for (auto [w, h] : {std::pair{0, 8}, {8, 0}, {-1, 8}, {kMaxMapSide + 1, 1}, {2048, 2048}})
        EXPECT_EQ(map.Create(w, h, true), 0) << w << " x " << h;
    // A refused Create does not keep the 10 by 8 grid from SetUp; the map is left empty.
    // LocationIndex then has no width to wrap by and returns -1.
    EXPECT_EQ(map.LocationCount(), 0);
    EXPECT_EQ(map.LocationIndex(1, 1), -1);
}

// Terrain types 0 land, 1 water, 2 impassable; tile t shows type t on every side except
// tile 3 (water showing land on its east side).
class ThreeTerrains : public TerrainTypes {
public:
    int32_t TypeOfTile(int32_t tile) const override { return tile == 3 ? 1 : (tile <= 2 ? tile : -1); }
    int32_t TypeValue(int32_t type) const override { return type == 1 ? 1 : (type == 2 ? 2 : 0); }
    int32_t TileSideType(int32_t tile, int32_t d) const override {
        return tile == 3 && d == 2 ? 0 : TypeOfTile(tile);
    }
};

class MovementTest : public GridTest {
protected:
    // The base SetUp creates the grid first; the terrain hook is in place before a test computes
    // any movement flags.
    void SetUp() override {
        GridTest::SetUp();
        map.hooks.terrain = &terrain;
    }
    // Writes the cell directly and leaves its movement flags alone, so a test computes them
    // afterwards.
    void SetTile(int32_t loc, int16_t tile) { map.Cells()[static_cast<size_t>(loc)].tile = tile; }
    ThreeTerrains terrain;
};

TEST_F(MovementTest, ClassesFollowTheTerrain) {
    SetTile(1, 1);  // open water
    SetTile(2, 2);  // impassable
    SetTile(3, 3);  // water with land to the east
    map.InitMovementFlags(true);
    EXPECT_EQ(map.MovementClasses(0), kMoveLand | kMoveAir);
    EXPECT_EQ(map.MovementClasses(1), kMoveWater | kMoveAir);
    // Impassable terrain refuses air movers as well, not just land and water.
    EXPECT_EQ(map.MovementClasses(2), 0u);
    EXPECT_EQ(map.MovementClasses(3), kMoveLand | kMoveWater | kMoveAir);
    uint32_t f = 0;
    map.GetLocationFlags(3, &f);
    // The single land side, direction 2, sets just one of the coast bits.
    EXPECT_EQ(f & kLocCoastBits, 1u << 26);
}

// A refused step returns the starting location, so a result equal to the first argument means the
// mover stayed. Location 2, to the west, is land and would admit a land mover; the coast rule of
// cell 3 is what refuses it.
TEST_F(MovementTest, CoastRulesOfStepIfPassable) {
    SetTile(3, 3);
    map.InitMovementFlags(true);
    // A land mover on the coast may step only toward the land side (east).
    EXPECT_EQ(map.StepIfPassable(3, 2, kMoveLand), 4);
    EXPECT_EQ(map.StepIfPassable(3, 6, kMoveLand), 3);
    // A water mover may not step toward it, but may step elsewhere onto water: none here.
    EXPECT_EQ(map.StepIfPassable(3, 2, kMoveWater), 3);
    EXPECT_EQ(map.StepIfPassable(0, 2, kMoveWater), 0);  // land admits no water mover
    EXPECT_EQ(map.StepIfPassable(0, 2, kMoveLand), 1);
}

TEST_F(MovementTest, AStructureOnACoastTakesTheWaterAway) {
    SetTile(3, 3);
    Sprite* hut = new Building();
    ASSERT_GE(map.AddSprite(hut, 3), 0);
    map.UpdateCellMovementFlags(3);
    EXPECT_EQ(map.MovementClasses(3), kMoveLand | kMoveAir);
    // On a tactical map there are no coasts.
    map.tactical_map = 1;
    map.UpdateCellMovementFlags(3);
    EXPECT_EQ(map.MovementClasses(3), kMoveWater | kMoveAir);
}

// KeepMovementClasses intersects: location 11 had land and air, and only air remains. Location 12
// is (2, 1), one row inside the edge, so it keeps its classes.
TEST_F(MovementTest, KeepAndEdgeClearing) {
    map.InitMovementFlags(true);
    map.KeepMovementClasses(11, kMoveAir);
    EXPECT_EQ(map.MovementClasses(11), kMoveAir);
    map.ClearEdgeMovement();
    for (int32_t x = 0; x < 10; ++x) {
        EXPECT_EQ(map.MovementClasses(x), 0u);
        EXPECT_EQ(map.MovementClasses(70 + x), 0u);
    }
    EXPECT_EQ(map.MovementClasses(12), kMoveLand | kMoveAir);
}

// ---------------------------------------------------------------- chains

using ChainTest = WorldTest;

// The chain starts as b, then a. Linking a again reports success but must not push it a second
// time, which would make a follow itself or b follow twice. Unlinking succeeds only where the
// sprite is in that cell's chain, and clears its next pointer.
TEST_F(ChainTest, LinkIsIdempotentAndUnlinkNeedsTheSprite) {
    Sprite* a = Add<SpellEffect>(1, 1);
    Sprite* b = Add<Missile>(1, 1);
    const int32_t loc = Loc(1, 1);
    EXPECT_EQ(map().ChainHead(loc), b);  // pushed at the head
    EXPECT_EQ(map().LinkSpriteAt(a, loc), 1);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(map().UnlinkSpriteAt(a, Loc(2, 2)), 0);
    EXPECT_EQ(map().UnlinkSpriteAt(a, -1), 0);
    EXPECT_EQ(map().LinkSpriteAt(a, map().LocationCount()), 0);
    EXPECT_EQ(map().UnlinkSpriteAt(b, loc), 1);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(map().ChainHead(loc), a);
    EXPECT_EQ(map().UnlinkSpriteAt(b, loc), 0);
    EXPECT_EQ(map().SpriteIdAt(loc, kSpriteSpellEffect), a->id);
    EXPECT_EQ(map().SpriteIdAt(loc, kSpriteMissile), -1);
}

TEST_F(ChainTest, MovingAnArmyExploresForItsOwnerEvenWithoutFog) {
    map().fog = 0;
    Army* a = AddArmy(0, 0, 2);
    EXPECT_TRUE(map().IsExplored(Loc(0, 0), 2));
    EXPECT_EQ(map().MoveSprite(a, Loc(0, 0), Loc(5, 5)), 1);
    EXPECT_EQ(a->location, Loc(5, 5));
    EXPECT_TRUE(map().IsExplored(Loc(5, 5), 2));
    EXPECT_FALSE(map().IsOccupied(Loc(0, 0)));
    EXPECT_EQ(map().ArmyAt(Loc(5, 5)), a);
    // A destination off the map changes nothing.
    EXPECT_EQ(map().MoveSprite(a, Loc(5, 5), map().LocationCount()), 0);
    EXPECT_EQ(a->location, Loc(5, 5));
    EXPECT_EQ(map().ChainHead(Loc(5, 5)), a);
    // A wandering monster's army explores nothing.
    Army* m = AddArmy(7, 7, 15);
    uint32_t f = 0;
    map().GetLocationFlags(m->location, &f);
    EXPECT_EQ(f & 0xfffu, 0u);
}

// A refused sprite gets no id and does not enter the list, so it still belongs to the caller, who
// deletes it.
TEST_F(ChainTest, AddSpriteRefusesALocationOffTheMapAndLinksNothing) {
    auto* s = new SpellEffect();
    EXPECT_EQ(map().AddSprite(s, map().LocationCount()), -1);
    EXPECT_EQ(map().AddSprite(s, -1), -1);
    EXPECT_EQ(s->id, -1);
    EXPECT_EQ(list().Count(), 0);
    delete s;
}

// Occupied and blocked differ: a follower alone occupies the cell without blocking a path, while
// an army does both. Neither counts as a structure, and a location off the map reads as not
// blocked.
TEST_F(ChainTest, BlockingIgnoresFollowers) {
    Follower* f = Follower::Create();
    ASSERT_GE(map().AddSprite(f, Loc(3, 3)), 0);
    EXPECT_TRUE(map().IsOccupied(Loc(3, 3)));
    EXPECT_FALSE(map().IsBlockedForPath(Loc(3, 3)));
    AddArmy(3, 3);
    EXPECT_TRUE(map().IsBlockedForPath(Loc(3, 3)));
    EXPECT_FALSE(map().IsBlockedForPath(Loc(4, 4)));
    EXPECT_FALSE(map().IsBlockedForPath(-5));
    EXPECT_FALSE(map().HasStructureAt(Loc(3, 3)));
}

TEST_F(ChainTest, RecreatingWithTheSpritesKeptRethreadsThem) {
    Army* a = AddArmy(2, 2);
    Army* far = AddArmy(15, 11);
    const int32_t id = far->id;
    // Passing false keeps the sprites, so the new grid's chains have to be rebuilt from their
    // locations.
    ASSERT_EQ(map().Create(8, 8, false), 1);
    // A location index stays what it was when the new grid has it.
    EXPECT_EQ(a->location, Loc(2, 2));
    EXPECT_EQ(map().ChainHead(Loc(2, 2)), a);
    // Outside the new grid: location 0.
    EXPECT_EQ(far->location, 0);
    EXPECT_EQ(map().ChainHead(0), far);
    // The object and its id survive the resize, so references by id stay valid.
    EXPECT_EQ(list().GetSprite(id), far);
}

// The order tells columns from rows: (1, 2) comes before (2, 1). The callback returns 1 to go on
// and 0 to stop, so the second walk records one army.
TEST_F(ChainTest, ArmiesNearWalkColumnByColumnAndStop) {
    AddArmy(1, 1);
    AddArmy(1, 2);
    AddArmy(2, 1);
    AddArmy(9, 9);
    std::vector<int32_t> seen;
    map().ForEachArmyNear(Loc(1, 1), 1, [&](Sprite& s) {
        seen.push_back(s.location);
        return 1;
    });
    EXPECT_EQ(seen, (std::vector<int32_t>{Loc(1, 1), Loc(1, 2), Loc(2, 1)}));
    seen.clear();
    map().ForEachArmyNear(Loc(1, 1), -1, [&](Sprite& s) {
        seen.push_back(s.location);
        return 0;
    });
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace qorse
