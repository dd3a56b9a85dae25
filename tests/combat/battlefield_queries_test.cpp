// What battle scripts ask of the battlefield: the breath cone under every facing, the best
// cone target, retreat cells, missile ranges, the densest army, the rally mark and the
// relative frame of each side.

#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "combat/battlefield_queries.h"
#include "combat/combat_state.h"
#include "combat/location_frame.h"

namespace qorse::testing {
namespace {

// Checks the battlefield queries in two ways: by calling the C++ functions, and by running the
// battle script operators and comparing the typed stack and error text. A test places its figures
// on the fixture's map first and then asks. Where a side matters, it also gives the fixed attacker
// and defender armies their owners, since retreat zones and relative frames are found through
// them. Cells travel as single numbers made by Loc, and -1 stands for no cell or no army.
class BattlefieldTest : public BattleTest {
protected:
    // A figure whose unit is of the type (the fixture's figures are made before the army
    // knows its game's unit types).
    Army* TypedFigure(int32_t x, int32_t y, int32_t owner, int32_t type = kFootType, int32_t facing = 0) {
        Army* a = Figure(x, y, owner, type, facing);
        a->units[0].type = type;
        return a;
    }
    // Runs the enumeration with a procedure that counts its runs and drops each value.
    std::string Runs(const std::string& before, const std::string& op) {
        // The 0 lies below the operands as a running count. For each value the enumeration pushes,
        // the procedure pops it and adds 1, so an enumeration that never runs its procedure leaves
        // int:0.
        return Typed("0 " + before + " { pop 1 add } " + op);
    }
};

TEST_F(BattlefieldTest, TheConeTurnsWithEachFacingAndStopsAtTheMapEdge) {
    struct Case {
        int32_t facing;
        int32_t index;
        int32_t x, y;  // from (20, 20)
    };
    // Straight facings are quarter turns of one shape: index 0 lies at (1, -7) from the origin
    // facing north, (7, 1) east, (-1, 7) south and (-7, -1) west. The diagonals run the other way,
    // near cell first: facing 1 starts at (1, -1), and its index 19 is (6, -4).
    const Case cases[] = {
        {0, 0, 21, 13},  {0, 24, 20, 19}, {0, 3, 22, 14},  // north: far end first, x mirrored
        {2, 24, 21, 20}, {2, 0, 27, 21},                   // east
        {4, 24, 20, 21}, {4, 0, 19, 27},                   // south
        {6, 24, 19, 20}, {6, 0, 13, 19},                   // west
        {1, 0, 21, 19},  {1, 19, 26, 16},                  // the diagonals by distances
        {3, 24, 24, 26}, {5, 24, 16, 26}, {7, 24, 16, 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConeCell(map(), Loc(20, 20), c.facing, c.index), Loc(c.x, c.y)) << c.facing << " " << c.index;
    EXPECT_EQ(ConeCell(map(), Loc(20, 20), 0, 25), -1);
    EXPECT_EQ(ConeCell(map(), Loc(20, 20), 0, -1), -1);
    int valid = 0;
    for (int32_t i = 0; i < kConeCells; ++i) valid += ConeCell(map(), Loc(20, 2), 0, i) >= 0;
    EXPECT_EQ(valid, 1 + 3) << "only the two nearest rows fit above row 2";

    Army* dragon = TypedFigure(20, 2, 0, kFootType, 0);
    // The nearest aiming points lie four rows ahead, so from row 2 facing north they would be on
    // row -2.
    EXPECT_EQ(Runs(std::to_string(dragon->id), "enumconetargetlocations"), "int:0")
        << "every aiming point of facing north lies off the map";
    dragon->facing = 4;
    EXPECT_EQ(Typed(std::to_string(dragon->id) + " { } enumconetargetlocations"),
              "int:" + std::to_string(Loc(20, 9)) + " int:" + std::to_string(Loc(19, 9)) + " int:" +
                  std::to_string(Loc(21, 9)) + " int:" + std::to_string(Loc(18, 8)) + " int:" +
                  std::to_string(Loc(22, 8)) + " int:" + std::to_string(Loc(18, 6)) + " int:" +
                  std::to_string(Loc(22, 6)))
        << "facing south: the far middle first, the columns mirrored as for every straight facing";
}

TEST_F(BattlefieldTest, TheBestConeTargetIsTheDirectionWithMostEnemiesInItsCone) {
    Army* dragon = TypedFigure(20, 20, 0, kFootType, 0);
    EXPECT_EQ(BestConeTarget(map(), *dragon), -1) << "no enemies";
    Army* far = TypedFigure(20, 40, 1);
    EXPECT_EQ(BestConeTarget(map(), *dragon), -1) << "none within 6";
    Army* west = TypedFigure(16, 20, 1);
    Army* south = TypedFigure(20, 23, 1);
    TypedFigure(19, 25, 1);
    TypedFigure(21, 26, 1);
    // South holds three enemies, at (20, 23), (19, 25) and (21, 26), against one in the west. The
    // answer is the id of an army to aim at, not a facing or a cell.
    EXPECT_EQ(BestConeTarget(map(), *dragon), south->id);
    EXPECT_EQ(Typed(std::to_string(dragon->id) + " conetarget"), "int:" + std::to_string(south->id));
    EXPECT_EQ(Typed("9999 conetarget"), "int:-1 | conetarget : no army");
    // The cone of the west: the enemy and its own friends there only.
    EXPECT_EQ(FacingForCone(map(), *dragon, *west, 0), 6);
    EXPECT_EQ(FacingForCone(map(), *dragon, *south, 4), 4);
    EXPECT_EQ(TargetInCone(map(), *dragon, *far, 4), 0);
    EXPECT_EQ(FacingForCone(map(), *dragon, *far, 4), -1);
    EXPECT_EQ(Runs("0 " + std::to_string(dragon->location) + " 4", "enumconetargetarmies"), "int:3");
}

TEST_F(BattlefieldTest, RetreatCellsAreTheSidesZoneNearestTheArmyOrTheMiddle) {
    Army* a = TypedFigure(10, 10, 0);
    for (int32_t x = 0; x < 5; ++x) map().Flags(Loc(x, 10)) |= kLocRetreatAttacker;
    map().Flags(Loc(40, 24)) |= kLocRetreatAttacker;
    map().Flags(Loc(30, 30)) |= kLocRetreatDefender;
    // The owners of the two fixed armies decide which retreat flag counts for a player: player 0
    // uses the attacker's zone, player 1 the defender's.
    game().FindArmy(kAttackerArmyId, kFindFixedArmy)->owner = 0;
    game().FindArmy(kDefenderArmyId, kFindFixedArmy)->owner = 1;
    EXPECT_EQ(NearestRetreatCell(*world_, map(), *a, -1), Loc(4, 10));
    // The last argument is a cell to leave out, with -1 for none. Without (4, 10) the nearest
    // flagged cell is (3, 10), still much closer than (40, 24).
    EXPECT_EQ(NearestRetreatCell(*world_, map(), *a, Loc(4, 10)), Loc(3, 10));
    // The middle cell is the cell count's half: (0, 24) on a 48-wide map.
    EXPECT_EQ(Typed("0 getplayerretreatedlocation 1 getplayerretreatedlocation 16 getplayerretreatedlocation"),
              "int:" + std::to_string(Loc(0, 10)) + " int:" + std::to_string(Loc(30, 30)) + " int:-1");
}

TEST_F(BattlefieldTest, MissileRangesAndTheDensestArmyCountOnlyTheSidesArmiesInPlay) {
    game().FindArmy(kAttackerArmyId, kFindFixedArmy)->owner = 0;
    game().FindArmy(kDefenderArmyId, kFindFixedArmy)->owner = 1;
    TypedFigure(5, 5, 0, kArcherType);
    Army* first = TypedFigure(30, 30, 0, kFootType);
    Army* b = TypedFigure(31, 30, 0, kFootType);
    TypedFigure(32, 31, 0, kFootType);
    // Armies without missiles do not enter the average: one archer of range 4 and three foot
    // armies give 4, not 1.
    EXPECT_EQ(Typed("0 playeraveragerangemissile 1 playeraveragerangemissile"), "int:4 int:0");
    EXPECT_EQ(Typed("3 playeraveragerangemissile"), "int:0 | playeraveragerangemissile : player not in combat");
    EXPECT_EQ(DensestArmyOfPlayer(map(), 5, 0), first->id) << "two neighbours each: the first wins";
    map().MoveSprite(b, b->location, Loc(20, 20));
    EXPECT_EQ(DensestArmyOfPlayer(map(), 5, 0), first->id);
    map().MoveSprite(first, first->location, Loc(40, 40));
    EXPECT_EQ(DensestArmyOfPlayer(map(), 5, 0), -1) << "no army has a neighbour";
    map().MoveSprite(first, first->location, Loc(30, 30));
    // Three definitions make spells 0 to 2 valid, so 2 gets the densest army's id and 3 gets -1.
    game().SpellDefinitionCount = 3;
    EXPECT_EQ(Typed("0 2 defensivemultitargetloc 0 3 defensivemultitargetloc"),
              "int:" + std::to_string(first->id) + " int:-1");
}

TEST_F(BattlefieldTest, TheRallyBreathAndWebMarkIsOneFlagUnderThreeNames) {
    Army* a = TypedFigure(5, 5, 0);
    Army* b = TypedFigure(6, 5, 0);
    const std::string id = std::to_string(a->id);
    EXPECT_EQ(Typed(id + " isrally? " + id + " iscastbreath? " + id + " isspitweb?"), "int:0 int:0 int:0");
    // The mark set through one name shows under the others. Scripts read true as -1, and an id
    // that names no army answers 0 without an error.
    EXPECT_EQ(Typed(id + " setspitweb " + id + " isrally? " + id + " iscastbreath? 999 isrally?"),
              "int:-1 int:-1 int:0");
    EXPECT_EQ(Runs("", "enumrallyarmies"), "int:1");
    EXPECT_EQ(Typed(id + " isactive? 999 isactive? " + id + " getrealtimeorder 999 getrealtimeorder"),
              "int:-1 int:0 int:1 int:-1");
    EXPECT_EQ(Typed("999 1 setrealtimeorderflag"), " | setrealtimeorderflag : no army");
    b->order.marks = 3;
    EXPECT_EQ(Typed("0 resetcombatflag"), "");
    EXPECT_EQ(b->order.marks, 0);
    EXPECT_EQ(Runs(std::to_string(a->id), "enummilitaryunits"), "int:1") << "the army after it";
    EXPECT_EQ(Typed("5 enumrallyarmies"), " | enumrallyarmies : Invalid Operand") << "not a procedure";
}

TEST_F(BattlefieldTest, TheFrameTurnsOffsetsByEachFacing) {
    struct Case {
        int32_t facing;
        FrameOffset out;
    };
    // (dx, dy) = (1, 3)
    const Case cases[] = {{0, {1, 3}}, {1, {4, 2}}, {2, {3, -1}}, {3, {2, -4}},
                          {4, {-1, -3}}, {5, {-4, -2}}, {6, {-3, 1}}, {7, {-2, 4}}};
    // Facing 2 gives (dy, -dx) = (3, -1). Odd facings take sums and differences, so the offset
    // grows longer: facing 1 gives (1 + 3, 3 - 1) = (4, 2). Adding 4 to a facing negates both
    // parts.
    for (const Case& c : cases) EXPECT_EQ(LocationFrame::Rotate(1, 3, c.facing), c.out) << c.facing;
    int32_t x = 10, y = 10;
    LocationFrame::AddLineSlotOffset(8, 0, &x, &y);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 12) << "slot 8: the second rank, one file left";
    LocationFrame frame;
    x = 0, y = 0;
    for (int n = 0; n < 3; ++n) frame.NextGroupSlotOffset(2, 1, 1, 0, &x, &y);
    EXPECT_EQ(x, 0 + 1 - 1 + 3 * 6 + 0);
    EXPECT_EQ(y, -(0 - 1 - 1 + 3 * 2 + 3 * 2));
}

TEST_F(BattlefieldTest, RelativePositionsConvertUnderEachSidesFacing) {
    Army* attacker = game().FindArmy(kAttackerArmyId, kFindFixedArmy);
    Army* defender = game().FindArmy(kDefenderArmyId, kFindFixedArmy);
    attacker->owner = 0;
    defender->owner = 1;
    game().CombatRetreatRadius = 100;
    LocationFrame frame;
    frame.SetMapSize(48, 48);
    for (int32_t f = 0; f < 8; ++f) {
        int32_t x, y, rx, ry;
        EXPECT_TRUE(frame.RelativeToActual(50, 50, f, 100, &x, &y));
        EXPECT_EQ(x, 24) << f;
        EXPECT_EQ(y, 24) << f;
        EXPECT_TRUE(frame.ActualToRelative(24, 24, f, &rx, &ry));
        EXPECT_EQ(rx, 50);
        EXPECT_EQ(ry, 50);
    }
    struct Case {
        int32_t facing, rx, ry, x, y;
    };
    // A step of 40 from the middle is 40 hundredths of 48 cells, or 19.2. Ahead under facing 0 is
    // therefore 24 - 19.2, about row 5, and the opposite way is about row 43.
    const Case cases[] = {
        {0, 50, 90, 24, 5},   // ahead is up the map
        {4, 50, 90, 24, 43},  // the other way round
        {2, 50, 90, 43, 24},  // east
        {0, 90, 50, 43, 24},
    };
    for (const Case& c : cases) {
        int32_t x, y;
        EXPECT_TRUE(frame.RelativeToActual(c.rx, c.ry, c.facing, 100, &x, &y));
        EXPECT_NEAR(x, c.x, 1) << c.facing << " " << c.rx << " " << c.ry;
        EXPECT_NEAR(y, c.y, 1) << c.facing << " " << c.rx << " " << c.ry;
    }
    int32_t x, y, rx, ry;
    // Without the limit, 49 ahead would be some 23 cells and reach the top edge; radius 5 leaves
    // 24 - 5 = 19.
    EXPECT_TRUE(frame.RelativeToActual(50, 99, 0, 5, &x, &y));
    EXPECT_EQ(x, 24);
    EXPECT_EQ(y, 48 - 29) << "pulled onto the round area of radius 5";
    EXPECT_FALSE(frame.RelativeToActual(100, 50, 0, 5, &x, &y));
    EXPECT_EQ(x, -1);
    EXPECT_TRUE(frame.ActualToRelative(0, 0, 0, &rx, &ry));
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 97) << "the top left corner lies far ahead";
    EXPECT_FALSE(LocationFrame().ActualToRelative(0, 0, 0, &rx, &ry)) << "no map size yet";

    attacker->facing = 4;
    // The two facings tell the operators apart. armyrelative2actual turns by the side's 4 and
    // gives (24, 43), where 2 would give (43, 24). locationoffsetgetlocation turns by the army's
    // own 2: (1, 3) becomes (3, -1) and lands on (13, 9).
    Army* a = TypedFigure(10, 10, 0, kFootType, 2);
    const std::string id = std::to_string(a->id);
    EXPECT_EQ(Typed(id + " 50 90 armyrelative2actual"), "int:24 int:43");
    // The way back loses the fraction: 19 cells of 48 are 39.6 hundredths, cut to 39, hence 89 and
    // not 90.
    EXPECT_EQ(Typed(id + " 24 43 armyactual2relative"), "int:50 int:89");
    EXPECT_EQ(Typed("999 50 50 armyrelative2actual"), " | armyrelative2actual : no army");
    EXPECT_EQ(Typed(id + " " + std::to_string(Loc(10, 10)) + " 0 0 locationoffsetgetlocation " + id + " " +
                    std::to_string(Loc(10, 10)) + " 1 3 locationoffsetgetlocation"),
              "int:" + std::to_string(Loc(10, 10)) + " int:" + std::to_string(Loc(13, 9)));
}

}  // namespace
}  // namespace qorse::testing
