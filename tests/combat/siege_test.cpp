// A city siege on the battle map: the walls and walks each direction marks, the gate's states
// and its opening and closing, the siege map's bands, its defenders and its draw layers.

#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "combat/city_walls.h"
#include "combat/combat_state.h"
#include "combat/orders.h"
#include "world/terrain_sprite.h"

namespace qorse::testing {
namespace {

// Builds city sieges on the battle map and reads back what CityWalls wrote: city flags and
// movement classes of cells, the gate's state, and the army that stands for the gate. The
// constructor turns this unit type into a gate type before any gate is placed, and PrepareWithGate
// then lays out a city and puts the gate in. Script operators run through Typed act on the same
// walls and map that the tests read directly. Hit points pass both ways: from the walls into the
// gate army when it is placed, and back when SortResultGroups runs.
constexpr int32_t kGateType = kChaosCreatureType;

class SiegeTest : public BattleTest {
protected:
    SiegeTest() {
        armies_->unit_types.Get(kGateType)->flags |= kUnitTypeGate;
        // The placed gate turns out to belong to owner 1 too, which is why the tests open and
        // close it as player 1.
        Army* defender = game().FindArmy(kDefenderArmyId, kFindFixedArmy);
        defender->owner = 1;
        combat_->SetCombatKind(kCombatKindSiege);
    }
    CityWalls& walls() { return combat_->walls; }
    // A figure whose unit is of the type (the fixture's figures are made before the army
    // knows its game's unit types).
    Army* TypedFigure(int32_t x, int32_t y, int32_t owner, int32_t type = kFootType, int32_t facing = 0) {
        Army* a = Figure(x, y, owner, type, facing);
        a->units[0].type = type;
        return a;
    }
    uint32_t FlagsAt(int32_t x, int32_t y) { return map().Flags(Loc(x, y)); }
    uint32_t MovementAt(int32_t x, int32_t y) { return FlagsAt(x, y) & kMoveClasses; }
    // A level-2 city's siege map 10..30 x 10..30 with its gate on the north wall at (20, 10).
    void PrepareWithGate(int32_t hit_points = 50) {
        walls().Reset();
        walls().wall_level = 2;
        // The wall level has to be in place first, because the gate's state is worked out here
        // from both: level 2 with 50 points is closed, level 1 with 50 points has no gate.
        walls().SetGateHitPoints(hit_points);
        walls().SetGatePartTypes({kGateType, -1, -1});
        EXPECT_EQ(Typed("10 10 30 30 20 10 4 6 7 preparecitybattlemap 20 10 4 placecitywall_gate"), "");
    }
};

TEST_F(SiegeTest, EachWallDirectionMarksItsWallAndWalkCells) {
    struct Case {
        int32_t d;
        uint32_t wall_bit;
        std::vector<std::pair<int32_t, int32_t>> walls, walks;
    };
    // Even directions are straight walls: two neighbours in line and three walk cells along one
    // side. Odd ones are corners with two arms and one walk cell. Direction 0 at (20, 20) puts
    // wall on (19, 20) and (21, 20) and walk on (19, 21) to (21, 21).
    const Case cases[] = {
        {0, kLocCityWallHor, {{-1, 0}, {1, 0}}, {{-1, 1}, {0, 1}, {1, 1}}},
        {4, kLocCityWallHor, {{-1, 0}, {1, 0}}, {{-1, -1}, {0, -1}, {1, -1}}},
        {2, kLocCityWallVer, {{0, -1}, {0, 1}}, {{-1, -1}, {-1, 0}, {-1, 1}}},
        {6, kLocCityWallVer, {{0, -1}, {0, 1}}, {{1, -1}, {1, 0}, {1, 1}}},
        {1, kLocCityWallCorner, {{-1, 0}, {0, 1}}, {{-1, 1}}},
        {3, kLocCityWallCorner, {{0, -1}, {-1, 0}}, {{-1, -1}}},
        {5, kLocCityWallCorner, {{1, 0}, {0, -1}}, {{1, -1}}},
        {7, kLocCityWallCorner, {{1, 0}, {0, 1}}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        CreateBattleMap(map(), terrain_);
        // Starting from city area everywhere shows that wall and walk replace that flag rather
        // than join it, and gives the untouched cell at (22, 22) a value to keep.
        for (int32_t l = 0; l < map().LocationCount(); ++l) map().Flags(l) |= kLocCityArea;
        walls().SetWallDirections(c.d, c.d, c.d);
        walls().PlaceCityWall(map(), 20, 20, kFrontWall);
        EXPECT_EQ(FlagsAt(20, 20) & (kLocCityFlags), c.wall_bit);
        EXPECT_EQ(MovementAt(20, 20), kMoveAir);
        for (auto [dx, dy] : c.walls) {
            EXPECT_EQ(FlagsAt(20 + dx, 20 + dy) & kLocCityFlags, c.wall_bit) << dx << "," << dy;
            EXPECT_EQ(MovementAt(20 + dx, 20 + dy), kMoveAir);
        }
        for (auto [dx, dy] : c.walks) {
            EXPECT_EQ(FlagsAt(20 + dx, 20 + dy) & kLocCityFlags, kLocWallWalk) << dx << "," << dy;
            EXPECT_EQ(MovementAt(20 + dx, 20 + dy), kMoveLand | kMoveAir);
        }
        EXPECT_EQ(FlagsAt(22, 22) & kLocCityFlags, kLocCityArea) << "two cells away nothing changes";
    }
}

TEST_F(SiegeTest, LaddersAndBlockedRowsAndColumnsStayInsideTheMap) {
    walls().PlaceLadder(map(), 5, 5, kFrontLadder);
    EXPECT_EQ(FlagsAt(5, 5) & kLocCityFlags, kLocWallLadder | kLocCityArea);
    EXPECT_EQ(MovementAt(5, 5), kMoveLand | kMoveAir);
    // The column starts at -5 and one cell has x -1: coordinates outside the map are passed over
    // without an error on the stack.
    EXPECT_EQ(Typed("40 -5 60 placecitywall_cantwalkvertical 44 60 2 placecitywall_cantwalkhorizontal "
                    "-1 3 cantmovehere 3 3 4096 setgridflag -1 3 4096 setgridflag"),
              "");
    for (int32_t y = 0; y < kBattleMapSize; ++y) EXPECT_EQ(MovementAt(40, y), kMoveAir) << y;
    for (int32_t x = 44; x < kBattleMapSize; ++x) EXPECT_EQ(MovementAt(x, 2), kMoveAir) << x;
    EXPECT_EQ(MovementAt(43, 2), MovementAt(20, 20));
    EXPECT_EQ(MovementAt(kBattleMapSize - 1, 3), MovementAt(20, 20)) << "a cell outside the map wraps to none";
    EXPECT_NE(MovementAt(20, 20), kMoveAir);
    EXPECT_TRUE(FlagsAt(3, 3) & kLocCityArea);
}

TEST_F(SiegeTest, TheGateStateFollowsTheWallLevelAndTheHitPoints) {
    struct Case {
        int32_t level, hit_points;
        uint8_t state;
        const char* answers;  // open? close? destroyed?
    };
    // A gate exists only at level 2 and with zero or more hit points; zero means it is destroyed.
    // A missing gate answers like a destroyed one: open, not closed, destroyed. In the answers -1
    // is true.
    const Case cases[] = {
        {2, 50, kGateClosed, "int:0 int:-1 int:0"},
        {2, 0, kGateDestroyed, "int:-1 int:0 int:-1"},
        {2, -1, kNoGate, "int:-1 int:0 int:-1"},
        {1, 50, kNoGate, "int:-1 int:0 int:-1"},
        {0, 50, kNoGate, "int:-1 int:0 int:-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 1000 + c.hit_points);
        // Reset keeps the state, so it is set to closed to keep the last case's result from
        // carrying over.
        walls().gate_state = kGateClosed;
        walls().Reset();
        walls().wall_level = c.level;
        walls().SetGateHitPoints(c.hit_points);
        EXPECT_EQ(walls().gate_state, c.state);
        EXPECT_EQ(Typed("iscitygateopen? iscitygateclose? isgatedestroy?"), c.answers);
    }
    walls().gate_state = kGateOpen;
    walls().Reset();
    EXPECT_EQ(walls().gate_state, kGateOpen) << "a new battle keeps the state until its gate is placed";
}

TEST_F(SiegeTest, TheGateOpensForItsOwnerAndClosesWhenItsCellsAreFree) {
    PrepareWithGate();
    Army* gate = ById(walls().gate_army);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->owner, 1);
    EXPECT_EQ(gate->units[0].hit_points, 50);
    EXPECT_EQ(Typed("getgateinfo getgatearmy"), "int:20 int:10 int:4 int:" + std::to_string(gate->id));
    // Closed: the gate line and five passage cells (row 9, facing south) are air only.
    for (int32_t x = 19; x <= 21; ++x) EXPECT_EQ(MovementAt(x, 10), kMoveAir);
    for (int32_t x = 18; x <= 22; ++x) EXPECT_EQ(MovementAt(x, 9), kMoveAir);
    EXPECT_EQ(FlagsAt(20, 10) & kLocCityFlags, kLocCityWallHor);
    EXPECT_EQ(FlagsAt(19, 9) & kLocCityFlags, kLocCityArea);

    EXPECT_EQ(Typed("0 opencitygate iscitygateopen?"), "int:0") << "not the gate's owner";
    // An army in the passage blocks the player's toggle, not the script's open.
    Army* blocker = TypedFigure(22, 9, 1);
    EXPECT_EQ(walls().ToggleGate(*world_), 0);
    EXPECT_EQ(Typed("1 opencitygate iscitygateopen?"), "int:-1");
    EXPECT_EQ(walls().gate_state, kGateOpen);
    EXPECT_EQ(gate->action, kGateActionOpen);
    for (int32_t x = 19; x <= 21; ++x) EXPECT_EQ(MovementAt(x, 10), kMoveClasses) << x;
    for (int32_t x = 19; x <= 21; ++x) EXPECT_EQ(MovementAt(x, 9), kMoveClasses) << x;
    EXPECT_TRUE(FlagsAt(20, 10) & kLocCityArea);
    EXPECT_TRUE(FlagsAt(19, 10) & kLocOutsideCityHor);

    // An army on the gate line keeps it open.
    Army* in_gate = TypedFigure(19, 10, 0);
    EXPECT_EQ(Typed("1 closecitygate iscitygateclose?"), "int:0");
    // Both armies have to go: the one on the gate line and the one at (22, 9), since ToggleGate
    // also minds the passage.
    map().MoveSprite(in_gate, in_gate->location, Loc(30, 40));
    map().MoveSprite(blocker, blocker->location, Loc(31, 40));
    EXPECT_EQ(walls().ToggleGate(*world_), 1);
    EXPECT_EQ(walls().gate_state, kGateClosed);
    EXPECT_EQ(gate->action, kGateActionClosed);
    EXPECT_EQ(MovementAt(20, 9), kMoveAir);
}

TEST_F(SiegeTest, AGateThatFallsOpensItsPassageAndItsHealthIsTheSiegesToKeep) {
    PrepareWithGate(50);
    Army* gate = ById(walls().gate_army);
    ASSERT_NE(gate, nullptr);
    Army* ram = TypedFigure(20, 11, 0);
    // Its health as the battle's groups are sorted: the gate is no group's army.
    ResultGroups groups;
    combat_->SortResultGroups(map(), false, &groups);
    // Sorting the groups copies the gate army's average health back to the walls, which is where
    // the siege keeps it.
    EXPECT_EQ(walls().gate_hit_points, gate->GetAverageHealth());
    EXPECT_EQ(static_cast<Army*>(groups[1].get())->unit_count, 0) << "the defender's main group holds no gate";
    EXPECT_FALSE(IsValidEnemyTarget(*ram, nullptr));
    EXPECT_TRUE(IsValidEnemyTarget(*ram, gate)) << "a closed gate is a target";

    gate->units[0].hit_points = 0;
    // StartAction does the rest by itself: state, shown action and movement on six cells change in
    // that one call.
    gate->StartAction(kArmyActionDie);
    EXPECT_EQ(walls().gate_state, kGateDestroyed);
    EXPECT_EQ(gate->action, 19) << "it lies as DESTROYED";
    EXPECT_EQ(gate->pending_action, 19);
    for (int32_t x = 19; x <= 21; ++x) EXPECT_EQ(MovementAt(x, 10), kMoveClasses) << x;
    for (int32_t x = 19; x <= 21; ++x) EXPECT_EQ(MovementAt(x, 9), kMoveClasses) << x;
    combat_->SortResultGroups(map(), false, &groups);
    EXPECT_EQ(walls().gate_hit_points, 0);
    EXPECT_EQ(walls().gate_state, kGateDestroyed);

    // Another army's death changes nothing of the gate.
    walls().gate_state = kGateClosed;
    ram->StartAction(kArmyActionDie);
    EXPECT_EQ(walls().gate_state, kGateClosed);
}

// A gate shows how battered it is by its average health on every blow or defence; OPEN
// stays as asked, and an army that is no gate defends as itself.
TEST_F(SiegeTest, AGateShowsItsDamageState) {
    PrepareWithGate(50);
    Army* gate = ById(walls().gate_army);
    ASSERT_NE(gate, nullptr);
    armies_->unit_types.Get(kGateType)->max_hit_points = 100;
    struct Case {
        int32_t health, request, shown;
    };
    // Bands by health: above 75 shows 15, above 50 shows 16, above 25 shows 17, above 0 shows 18,
    // and 0 shows 19. The number requested here does not matter: 76 with 15 stays 15, but 75 with
    // 7 becomes 16.
    const Case cases[] = {
        {100, 6, 15}, {76, 15, 15}, {75, 7, 16}, {51, 18, 16}, {50, 6, 17}, {26, 16, 17},
        {25, 7, 18},  {1, 6, 18},   {0, 15, 19}, {0, 7, 19},
    };
    for (const Case& c : cases) {
        gate->units[0].hit_points = c.health;
        gate->attack_countdown = 0;
        gate->StartAction(c.request);
        EXPECT_EQ(gate->action, c.shown) << c.health << " " << c.request;
        EXPECT_EQ(gate->pending_action, c.shown) << c.health << " " << c.request;
    }
    gate->StartAction(21);
    EXPECT_EQ(gate->action, 21);
    EXPECT_EQ(gate->pending_action, 21);

    Army* ram = TypedFigure(20, 11, 0);
    // A gate has both actions overwritten; an ordinary army must keep its pending one, so the
    // value is saved to compare.
    const int32_t pending = ram->pending_action;
    ram->StartAction(6);
    EXPECT_EQ(ram->action, 6);
    EXPECT_EQ(ram->pending_action, pending);
}

TEST_F(SiegeTest, AGateOfNoHitPointsIsPlacedAndNegativeOnesPlaceNone) {
    PrepareWithGate(0);
    EXPECT_GE(walls().gate_army, 0);
    // Zero points at level 2 had made the state destroyed; placing the gate closes it again.
    EXPECT_EQ(walls().gate_state, kGateClosed);
    const int32_t before = walls().gate_army;
    // Written to the field directly, so PlaceGate itself has to notice the negative value and
    // leave gate_army alone.
    walls().gate_hit_points = -1;
    walls().PlaceGate(*world_, map(), 30, 30, 0);
    EXPECT_EQ(walls().gate_army, before);
}

TEST_F(SiegeTest, TheSiegeMapLevelsTheGroundAndClassifiesTheBands) {
    for (MapCell& c : map().Cells()) c.elevation = 0.0f;
    // One raised cell among the city's 4 x 4 gives a mean of 44 / 16 = 2.75, and that height
    // reaches even (40, 40), far outside the city.
    map().Cells()[static_cast<size_t>(Loc(10, 10))].elevation = 44.0f;
    walls().wall_level = 1;
    // The city 10..13 x 10..13 (mean 44 / 16), corner direction 1 (north-east).
    walls().PrepareBattleMap(map(), 10, 10, 13, 13, 12, 10, 0, 2, 1);
    EXPECT_FLOAT_EQ(map().ElevationAt(40, 40), 44.0f / 16.0f);
    EXPECT_EQ(FlagsAt(11, 11) & kLocCityFlags, kLocCityArea);
    EXPECT_EQ(FlagsAt(5, 30) & kLocCityFlags, kLocOutsideCityHor) << "x < right";
    EXPECT_EQ(FlagsAt(20, 30) & kLocCityFlags, kLocOutsideCityVer) << "east and south of the top";
    // (15, 2) is 2 columns past the right edge at 13 but 8 rows above the top edge at 10, so the
    // greater distance decides.
    EXPECT_EQ(FlagsAt(15, 2) & kLocCityFlags, kLocOutsideCityHor) << "north, farther up than east";
    EXPECT_EQ(FlagsAt(12, 10) & kLocCityGate, 0u) << "level 1 has no gate line";
    EXPECT_EQ(walls().GetWallDirection(0, 0), 1);
    EXPECT_EQ(Typed("defendingcityfrontwalldirection defendingcitycornerwalldirection"), "int:1 int:2");

    // A rectangle at the left edge levels the column right of it.
    for (MapCell& c : map().Cells()) c.elevation = 0.0f;
    walls().PrepareBattleMap(map(), 0, 10, 5, 20, 2, 10, 0, 2, 1);
    // Column 6 is just right of the city and gets averaged with its neighbours. The 8 in column 7
    // would leak into it if that happened before the ground was levelled; afterwards the
    // neighbours are 0 and so is the result.
    map().Cells()[static_cast<size_t>(Loc(7, 12))].elevation = 8.0f;
    walls().PrepareBattleMap(map(), 0, 10, 5, 20, 2, 10, 0, 2, 1);
    EXPECT_FLOAT_EQ(map().ElevationAt(6, 12), 0.0f) << "the edge column is averaged after the levelling";
}

TEST_F(SiegeTest, DefendersGuardTheGateWithTwoMissileArmiesAndLineUpBehindIt) {
    walls().wall_level = 1;
    walls().PrepareBattleMap(map(), 10, 10, 30, 30, 20, 10, 0, 2, 1);
    Army* foot = TypedFigure(40, 40, 1, kFootType, 0);
    Army* archer1 = TypedFigure(41, 40, 1, kArcherType, 0);
    Army* archer2 = TypedFigure(42, 40, 1, kArcherType, 0);
    Army* archer3 = TypedFigure(43, 40, 1, kArcherType, 0);
    Army* enemy = TypedFigure(44, 40, 0, kArcherType, 0);
    EXPECT_EQ(Typed("preparedefendingcity"), "");
    // Three columns either side of the gate at x 20 and one row inside: 17 and 23 on row 11. These
    // posts are taken in order, so the third archer is left for the line.
    EXPECT_EQ(archer1->location, Loc(17, 11));
    EXPECT_EQ(archer2->location, Loc(23, 11));
    EXPECT_EQ(foot->location, Loc(20, 15)) << "slot 0 at the reference point";
    EXPECT_EQ(archer3->location, Loc(18, 15)) << "slot 1 two columns aside (facing north)";
    EXPECT_EQ(enemy->location, Loc(44, 40));

    walls().wall_level = 0;
    map().MoveSprite(foot, foot->location, Loc(40, 40));
    EXPECT_EQ(Typed("preparedefendingcity"), "");
    EXPECT_EQ(foot->location, Loc(40, 40)) << "a city without walls places nothing";
}

TEST_F(SiegeTest, TheDrawLayersTurnWithTheViewAndRankEachSprite) {
    struct Case {
        int32_t corner, rotation;
        std::array<int32_t, 6> ranks;
    };
    const std::array<int32_t, 6> P{6, 1, 3, 5, 2, 4}, Q{3, 3, 2, 2, 2, 1}, R{1, 6, 3, 2, 5, 4}, S{1, 1, 2, 2, 2, 3};
    // P comes up when the corner is 1 ahead of the rotation and R when it is 5 ahead, counted
    // modulo 8. The difference does not settle Q and S: corner 1 at rotation 2 gives Q, corner 3
    // at rotation 4 gives S.
    const Case cases[] = {{1, 0, P}, {1, 2, Q}, {1, 4, R}, {1, 6, S}, {3, 0, Q}, {3, 2, P}, {3, 4, S},
                          {3, 6, R}, {5, 0, R}, {5, 2, S}, {5, 4, P}, {5, 6, Q}, {7, 0, S}, {7, 2, R},
                          {7, 4, Q}, {7, 6, P}};
    // The walls tell the siege's layering on the map their corner.
    SiegeLayering& layers = map().sprites.siege_layering;
    for (const Case& c : cases) {
        // A rank of 9 is in none of the four tables, so ranks left over from the last case cannot
        // pass.
        layers.ranks = {9, 9, 9, 9, 9, 9};
        walls().SetWallDirections(0, 2, c.corner);
        layers.SetOrderForView(c.rotation);
        EXPECT_EQ(layers.ranks, c.ranks) << c.corner << " " << c.rotation;
    }
    layers.SetOrderForView(3);
    EXPECT_EQ(layers.ranks, P) << "another rotation keeps the ranks";

    layers.ranks = {1, 2, 3, 4, 5, 6};
    struct Spot {
        uint32_t flag;
        int32_t figure, terrain;
    };
    // With ranks 1 to 6 the result names the slot used. On a wall a figure takes the rank of the
    // ground outside, 1 or 2, while terrain takes the wall's own, 3 to 5.
    const Spot spots[] = {{kLocOutsideCityVer, 1, 1}, {kLocOutsideCityHor, 2, 2}, {kLocCityWallCorner, 2, 3},
                          {kLocCityWallVer, 1, 4},   {kLocCityWallHor, 2, 5},    {kLocCityArea, 6, 6}};
    for (const Spot& s : spots) {
        const int32_t cell = Loc(5, 5);
        map().Flags(cell) = (static_cast<uint32_t>(map().Flags(cell)) & ~kLocCityFlags) | s.flag;
        Army figure(0);
        figure.location = cell;
        Tree piece(0);
        piece.location = cell;
        EXPECT_EQ(layers.LayerOf(&map(), figure), s.figure) << s.flag;
        EXPECT_EQ(layers.LayerOf(&map(), piece), s.terrain) << s.flag;
        // A gate is drawn as part of a straight wall, so it takes the terrain's rank there, 4 or
        // 5; on the other cells it ranks as a figure.
        figure.flags |= kArmyCityGate;
        EXPECT_EQ(layers.LayerOf(&map(), figure), s.flag == kLocCityWallVer   ? 4
                                                  : s.flag == kLocCityWallHor ? 5
                                                                              : s.figure);
    }
    Army outside(0);
    outside.location = -1;
    EXPECT_EQ(layers.LayerOf(&map(), outside), 99);
}

TEST_F(SiegeTest, FreeWallWalkCellsAreCollectedBreadthFirst) {
    for (int32_t x = 10; x <= 20; ++x) map().Flags(Loc(x, 5)) |= kLocWallWalk;
    TypedFigure(12, 5, 0);
    EXPECT_EQ(walls().CollectFreeCellsInside(map(), Loc(15, 5), 1), 1);
    EXPECT_EQ(walls().GetCollectedCell(0), Loc(15, 5));
    EXPECT_EQ(walls().CollectFreeCellsInside(map(), Loc(15, 5), 5), 5);
    // Outward from 15 by distance, with the eastern cell before the western one at equal distance.
    const int32_t want[] = {Loc(15, 5), Loc(16, 5), Loc(14, 5), Loc(17, 5), Loc(13, 5)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(walls().GetCollectedCell(i), want[i]) << i;
    // Cells 13 to 20 make 8. Cells 10 and 11 are free walk as well, but the army at 12 cuts them
    // off.
    EXPECT_EQ(walls().CollectFreeCellsInside(map(), Loc(15, 5), 80), 8) << "the occupied cell ends the walk west";
    EXPECT_EQ(walls().GetCollectedCell(50), -1);
}

TEST_F(SiegeTest, HeightsAndClickOffsetsTakeEveryNumberForm) {
    EXPECT_EQ(Typed("512 setgateheight getgateheight 1.5 setwallheight getwallheight"), "real:512 real:1.5");
    EXPECT_FLOAT_EQ(map().wall_height, 1.5f);
    // 12.9 comes back as 12: the fraction is dropped, not rounded.
    EXPECT_EQ(Typed("12.9 setwalkpathpixels getwalkpathpixels 7 setwallpathpixels getwallpathpixels"), "int:12 int:7");
    EXPECT_EQ(Typed("\"x\" setgateheight"), " | setgateheight : Invalid Operand Type");
}

TEST_F(SiegeTest, APlayerIsInsideTheCityOnlyOnCityCells) {
    map().Flags(Loc(8, 8)) |= kLocCityArea;
    map().Flags(Loc(9, 8)) |= kLocWallWalk;
    TypedFigure(9, 8, 0);
    EXPECT_EQ(Typed("0 isplayerinsidecity?"), "int:0") << "the walk is not inside";
    Army* a = TypedFigure(8, 8, 0);
    EXPECT_EQ(Typed("0 isplayerinsidecity? 1 isplayerinsidecity?"), "int:-1 int:0");
    // A retreated army no longer counts, though it still stands on a city cell.
    a->flags |= kArmyRetreated;
    EXPECT_EQ(Typed("0 isplayerinsidecity?"), "int:0");
}

}  // namespace
}  // namespace qorse::testing
