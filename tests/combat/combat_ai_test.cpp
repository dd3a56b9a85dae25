// The tactical computer player on a known 48 x 48 battle map: the play's schedule (prepare,
// items, play procedure), play slots, missile targets, the combat queries, the army groups
// and formations, and the order operators of battle scripts.

#include <gtest/gtest.h>

#include <string>

#include "battle_fixture.h"
#include "combat/combat_ai.h"
#include "combat/combat_state.h"
#include "combat/location_frame.h"
#include "combat/order_replication.h"

namespace qorse::testing {
namespace {

// Runs the tactical computer player by script: a test places figures, starts the side's AI where a
// play or its army list is needed, executes operators and reads back the stack, an army's pending
// order or the posted network messages. current_player in the shared TacticalAI decides for whom
// the operators answer. Start must follow the figures, because an army placed afterwards is
// missing from the side's list. Pending orders stay on the army, while posted ones reach it
// through Deliver. The Figure here hides the fixture's own and builds its unit from the game's
// unit types.
class CombatAITest : public BattleTest {
protected:
    CombatAITest() {
        for (int p : {0, 1}) game().Players[static_cast<size_t>(p)].combat_ai.player = p;
        game().CombatantPlayers = {0, 1};
        ai().current_player = 0;
    }
    TacticalAI& ai() { return combat_->tactical_ai; }
    // A figure whose unit is made with the game's unit types (champions with their record).
    Army* Figure(int32_t x, int32_t y, int32_t owner, int32_t type = kFootType) {
        auto* a = new Army(owner);
        a->Adopt(&game());
        Unit u;
        u.unique_id = next_unique_++;
        u.InitFromType(a->MakeUnitContext(kArmyWrittenVersion), type, kUnitRatingStale);
        u.hit_points = 12;
        a->AddUnit(u);
        // The mask is computed from the units, so it has to follow AddUnit.
        a->movement_classes = a->MovementMaskOfUnits(0xffffffffu);
        EXPECT_GE(map().AddSprite(a, Loc(x, y)), 0);
        return a;
    }
    // Returns the stack as integers parted by spaces, bottom first, with true as -1; an error
    // follows after a bar.
    std::string Ints(const std::string& text) { return runner_.RunForIntegers(text); }
    std::string Id(const Army* a) { return std::to_string(a->id); }
    int32_t PendingCode(const Army* a) { return GetPendingOrder(*a).code; }
};

// ---------------------------------------------------------------- the play

TEST_F(CombatAITest, ThePrepareTickRunsOnlyThePrepareProcedureAndItemsFireAtTheirTick) {
    // note appends a digit to log, so the number shows what ran and in what order. The prepare
    // procedure writes 1, the play procedure 2 and the play's items 3 to 6; a 9 would mean that an
    // item added while preparing had survived into the play.
    ASSERT_TRUE(runner_.Execute(
        "100 dict begin /log 0 def /note { log 10 mul add /log exch def } def "
        "0 { 1 note 0 { 9 note } addplayitem select_new_play } "
        "{ 7 { 2 note } newplay 2 { 3 note } addplayitem 2 { 4 note 2 { 5 note } addplayitem } addplayitem "
        "  5 { 6 note } addplayitem } setcombataiprepareproc"));
    CombatAI& c = *ai().Of(0);
    c.Start(*world_);
    game().TickCounter = 0;
    ai().Tick(game(), 0);
    EXPECT_EQ(Ints("log"), "1") << "the first tick runs the prepare procedure alone";
    ai().Tick(game(), 0);
    EXPECT_EQ(Ints("log"), "12") << "the play procedure; the prepare's offset-0 item has passed";
    ai().Tick(game(), 0);
    EXPECT_EQ(Ints("log"), "12") << "once per game tick";
    game().TickCounter = 2;
    ai().Tick(game(), 0);
    // Offsets count from the start of the play, not from the moment of adding: the item that
    // writes 5 is added during tick 2 with offset 2 and still runs in that tick. The log grows
    // from 12 by 3, 4, 5 and then the play's 2.
    EXPECT_EQ(Ints("log"), "123452") << "due items in order, one added by an item, then the play";
    game().TickCounter = 4;
    ai().Tick(game(), 0);
    EXPECT_EQ(Ints("log currentplay"), "1234522 7") << "the item at tick 5 is not yet due";
}

TEST_F(CombatAITest, TheTwentySixthItemStaysOnTheStackAndPlaySlotsBelongToOneArmy) {
    Army* a = Figure(10, 10, 0);
    Army* b = Figure(12, 10, 0);
    ai().Of(0)->Start(*world_);
    // The refused item leaves its two operands, 1 and the procedure. count pushes 2, the roll
    // moves that below them and the pops drop them, leaving only the number.
    EXPECT_EQ(Ints("25 { 0 { } addplayitem } repeat 1 { } addplayitem count 3 1 roll pop pop"), "2");
    EXPECT_EQ(ai().Of(0)->item_count, 25);
    EXPECT_EQ(Ints("3 " + Id(a) + " setplayarmy 3 " + Id(b) + " setplayarmy 3 getplayarmy 4 getplayarmy"),
              Id(b) + " -1");
    int32_t slot;
    // True says that the army is in the list, and -1 that it has lost its slot to b.
    EXPECT_TRUE(ai().Of(0)->PlaySlotOfArmy(a->id, &slot));
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(Ints("9 999 setplayarmy 9 getplayarmy"), "-1") << "an army not in the list gets no slot";
}

TEST_F(CombatAITest, TheSidesAndKindAreAnsweredForTheCurrentAIPlayer) {
    EXPECT_EQ(Ints("myowner combatopponent isattacker? isdefender? 1 isplayerdefender? 1 isplayerattacker?"),
              "0 1 -1 0 -1 0");
    ai().current_player = 5;
    EXPECT_EQ(Ints("combatopponent"), "0") << "a player on neither side faces the attacker";
    ai().current_player = -1;
    // Without a player, currentplay and myowner push nothing and newplay leaves 1 and 2 where they
    // are, so count finds 2.
    EXPECT_EQ(Ints("currentplay myowner 1 2 newplay count"), "1 2 2") << "no player: nothing, the stack untouched";
    EXPECT_EQ(Ints("isbuildingcombat? iscitycombat?"), "0 0");
}

TEST_F(CombatAITest, MissilesAimAtTheMostUrgentVisibleTargetInRange) {
    Army* archer = Figure(20, 20, 0, kArcherType);
    Figure(22, 20, 1, kFootType);  // infantry ranks 16: never chosen
    ai().current_player = 0;
    EXPECT_EQ(FindMissileTarget(*world_, *archer), -1);
    Army* warrior = Figure(23, 20, 1, kWarriorType);
    Army* wizard = Figure(24, 20, 1, kWizardType);
    EXPECT_EQ(MissileTargetPriority(*warrior), 14);
    EXPECT_EQ(MissileTargetPriority(*wizard), 0);
    // A lower rank is more urgent: the wizard with 0, four cells away, wins over the warrior with
    // 14, three cells away, so rank goes before distance.
    EXPECT_EQ(FindMissileTarget(*world_, *archer), wizard->id);
    Army* far_wizard = Figure(20, 25, 1, kWizardType);
    EXPECT_NE(FindMissileTarget(*world_, *archer), far_wizard->id) << "beyond the range of 4";
    ASSERT_TRUE(runner_.Execute(Id(archer) + " checkaimissileunittarget"));
    EXPECT_EQ(PendingCode(archer), kOrderNormalAttack);
    EXPECT_EQ(GetPendingOrder(*archer).target, wizard->id);
}

// ---------------------------------------------------------------- queries

TEST_F(CombatAITest, TheQueriesPickArmiesByTheirRules) {
    Army* a = Figure(10, 10, 0);
    Army* b = Figure(12, 10, 0);
    Army* archer = Figure(8, 10, 0, kArcherType);
    Army* e1 = Figure(10, 14, 1, kWarriorType);
    Army* e2 = Figure(10, 13, 1);
    // hidden_from holds a bit for each player; bit 0 hides e2 from player 0, so the queries pass
    // over this nearer enemy at (10, 13).
    e2->hidden_from = 1u << 0;
    e2->flags |= kArmyMovingStealthily;
    ai().Of(0)->Start(*world_);
    b->units[0].hit_points = 5;
    const std::string A = Id(a), B = Id(b), AR = Id(archer), E1 = Id(e1);
    // Several answers hold a rule. Radius 2 includes b and the archer, which stand exactly two
    // cells away. exit ends an enumeration after its first id is pushed, hence length 1. The flags
    // 2, 3 and 4 give 7, which is 2 | 3 | 4 and not their sum. An id that names no army counts as
    // dead.
    struct Case {
        std::string text, want;
    } cases[] = {
        {A + " getnearestenemy", E1},  // the nearer enemy is hidden
        {std::to_string(Loc(10, 12)) + " getnearestenemyatloc", E1},
        {std::to_string(Loc(10, 12)) + " " + E1 + " -1 -1 getnearestenemyatlocchecktargets", "-1"},
        {A + " 10 -1 -1 -1 getchampiontarget", E1},
        {A + " 10 " + E1 + " -1 -1 getchampiontarget", E1},  // only an excluded one: the fallback
        {A + " 3 -1 -1 -1 getchampiontarget", "-1"},       // the bound is strict
        {"0 " + std::to_string(kArcherType) + " findarmy", AR},
        {"0 1 findarmywithchampiontype 1 1 findarmywithchampiontype", "-1 " + E1},
        {"0 strongestarmy", A},
        {"0 playernumarmies 1 playernumarmies 99 playernumarmies", "3 2 0"},
        {"longestmissilearmy", AR},
        {"0 -1 playerlongestmissilearmy", AR},
        {"2 armiesstrengthgreaterthan 1 armiesstrengthlessthan", "0 0"},
        {"2 3 4 3 getunitflag 0 getunitflag", "7 0"},
        {"isonlywizardleft? can_flank_attack?", "0 0"},
        {A + " isarmydead? 999 isarmydead? " + A + " isarmyretreated?", "0 -1 0"},
        {A + " getnumattackers " + A + " isarmybeingattacked?", "0 0"},
        {"[ 0 { } enumplayerarmies ] length [ 0 { exit } enumplayerarmies ] length", "3 1"},
        {"[ 10 10 2 { } enumarmiesinradius ] length", "3"},
        {"[ 0 { } enumplayerarmiesnotuseinplay ] length", "3"},
        {"99 cheapestarmy 99 playertarmiesaveragespeed", "-1 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ints(c.text), c.want) << c.text;
    // Ratings are 1 a unit: 3 of ours against 2 is not twice as strong; 4 against 2 is.
    Figure(30, 30, 0);
    EXPECT_EQ(Ints("2 armiesstrengthgreaterthan"), "-1") << "exactly twice";
    // A slot holder is no longer free: the fastest and the list of armies not in the play skip it.
    const std::string fastest = Ints("myfastestarmy");
    ASSERT_NE(fastest, "-1");
    EXPECT_NE(Ints("1 " + fastest + " setplayarmy myfastestarmy"), fastest);
    EXPECT_EQ(Ints("[ { } enumarmiesnotuseinplay ] length"), "2") << "the new army is not in the list";
}

TEST_F(CombatAITest, AnArmyAttackedByEnemiesPushesTrueNotTheirCount) {
    Army* a = Figure(10, 10, 0);
    for (int i = 0; i < 3; ++i) {
        Army* e = Figure(11, 9 + i, 1);
        e->order.second_target = a->id;
        e->order.marks = kMarkStruck;
    }
    EXPECT_EQ(Ints(Id(a) + " getnumattackers " + Id(a) + " isarmybeingattacked?"), "-1 -1");
    // Death overrides the attackers: the three enemies still carry their marks, yet the answer
    // falls to 0.
    a->flags |= kArmyDeath;
    EXPECT_EQ(Ints(Id(a) + " getnumattackers " + Id(a) + " isarmytrulydead?"), "0 -1");
}

TEST_F(CombatAITest, FlankingNeedsMoreThanFiveArmiesAQuarterFasterThanAverage) {
    for (int i = 0; i < 5; ++i) Figure(5 + 2 * i, 5, 0);
    EXPECT_EQ(Ints("can_flank_attack?"), "0") << "five armies";
    for (int i = 0; i < 6; ++i) Figure(5 + 2 * i, 8, 0, kArcherType);
    // The change is made to the shared unit type, so it speeds up all six archers already on the
    // map; fewer frames for a cell mean a faster army.
    armies_->unit_types.Get(kArcherType)->frames_per_grid = 1;
    EXPECT_EQ(Ints("can_flank_attack?"), "-1");
}

// ---------------------------------------------------------------- groups and formations

TEST_F(CombatAITest, AnArmyIsInOneGroupAtATime) {
    Army* a = Figure(10, 10, 0);
    Army* b = Figure(12, 10, 0);
    const std::string A = Id(a), B = Id(b);
    // The cases build on one another and must stay in this order. b enters group 5 before a moves
    // there from group 3, so a is at index 1 and group 3 is empty. Group 12 is out of range, and
    // adding a to it only takes a out of group 5.
    struct Case {
        std::string text, want;
    } cases[] = {
        {A + " getgroupinfo", "-1 -1"},
        {A + " 3 addtogroup " + B + " 5 addtogroup " + A + " 5 addtogroup " + A + " getgroupinfo", "5 1"},
        {"3 numarmiesingroup 5 numarmiesingroup 0 5 1 getarmyinplayergroup", "0 2 " + A},
        {A + " 12 addtogroup " + A + " getgroupinfo 5 numarmiesingroup", "-1 -1 1"},
        {"[ 5 { } enumarmiesingroup ] length [ 0 5 { } enumplayerarmiesingroup ] length", "1 1"},
        {"5 isgroupbeingattacked? 5 isgroupbeingattackedorattacking? 11 numarmiesingroup", "0 0 0"},
        {"cleargroups 5 numarmiesingroup", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ints(c.text), c.want) << c.text;
    ai().current_player = 20;
    // isgroupbeingattacked? takes its operand and pushes nothing, and neither it nor cleargroups
    // reports an error; the 0 and the message both come from numarmiesingroup.
    EXPECT_EQ(Ints("5 numarmiesingroup 5 isgroupbeingattacked? cleargroups"), "0 | numarmiesingroup : no player");
}

TEST_F(CombatAITest, AGroupMovesIntoItsFormationTurnedTowardTheTarget) {
    std::vector<Army*> group;
    for (int i = 0; i < 6; ++i) group.push_back(Figure(5 + i, 30, 0));
    for (Army* a : group) ASSERT_TRUE(runner_.Execute(Id(a) + " 2 addtogroup"));
    // Four slots: the anchor, two east, one north, two west.
    EXPECT_EQ(Ints("0 0 2 0 0 1 -2 0 4 combatformation"), "0");
    // Facing north-east: (2, 0) becomes (2, -2), a row lower by two... and south of the anchor.
    const int32_t anchor = Loc(20, 20), toward = Loc(25, 15);
    ASSERT_TRUE(runner_.Execute("2 " + std::to_string(anchor) + " " + std::to_string(toward) + " 0 " +
                                std::to_string(kOrderFlagWizardDontMove) + " getintoformation"));
    EXPECT_TRUE(network_.posted.empty()) << "flag 2048 records but moves nobody";
    const ArmyGroup& g = *ai().Of(0)->Group(2);
    EXPECT_EQ(g.facing, 1);
    EXPECT_EQ(g.formation, 0);
    EXPECT_EQ(g.nodes[3].formation_slot, 3);
    EXPECT_EQ(g.nodes[4].formation_slot, kNoFormationSlot);

    ASSERT_TRUE(runner_.Execute("2 " + std::to_string(anchor) + " " + std::to_string(toward) + " 0 1 getintoformation"));
    ASSERT_EQ(network_.posted.size(), 4u) << "four slots, six armies: the last two stay";
    EXPECT_EQ(Deliver(), 4);
    // Each slot is turned by facing 1 to (dx + dy, dy - dx); then x is added to the anchor and y
    // subtracted. (0, 1) becomes (1, 1) and lands on (21, 19); (-2, 0) becomes (-2, 2) and lands
    // on (18, 18).
    const int32_t want[] = {Loc(20, 20), Loc(22, 22), Loc(21, 19), Loc(18, 18)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(group[static_cast<size_t>(i)]->order.code, kOrderMoveToFormation) << i;
        EXPECT_EQ(group[static_cast<size_t>(i)]->order.target_cell, want[i]) << i;
    }
    EXPECT_EQ(Ints("0 2 isdonegetintoformation? 0 7 isdonegetintoformation?"), "0 -1");
    // On its cell an army turns a step a tick to its group's facing, and guards once it faces so.
    Army* first = group[0];
    first->order.target_cell = first->location;
    // Facing 5 is exactly opposite to 1, four steps either way round; the turn goes down through
    // 4, 3 and 2.
    first->facing = 5;
    for (int32_t facing : {4, 3, 2}) {
        ExecuteOrder(*first);
        EXPECT_EQ(first->facing, facing);
        EXPECT_EQ(first->order.code, kOrderMoveToFormation);
    }
    ExecuteOrder(*first);
    EXPECT_EQ(first->facing, 1);
    EXPECT_EQ(first->order.code, kOrderGuard);
    for (Army* a : group) a->order.code = kOrderGuard;
    EXPECT_EQ(Ints("0 2 isdonegetintoformation?"), "-1");
}

TEST_F(CombatAITest, FormationsAreRefusedBeyondTwentyAndTurnedByEachFacing) {
    // The slot count must be from 1 to 20. A refused count leaves the two numbers of the slot on
    // the stack below the -1.
    EXPECT_EQ(Ints("0 combatformation 0 0 21 combatformation"), "-1 0 0 -1") << "the slots are left";
    // Formations are numbered 0 to 19. The refused calls above used no number, so the twentieth
    // here is 19. The next finds the table full and answers -1, but this time its slot numbers are
    // consumed.
    EXPECT_EQ(Ints("19 { 1 1 1 combatformation pop } repeat 1 1 1 combatformation 1 1 1 combatformation"),
              "19 -1");
    struct Case {
        int32_t facing, dx, dy;
    } cases[] = {{0, 2, 1}, {1, 3, -1}, {2, 1, -2}, {3, -1, -3}, {4, -2, -1}, {5, -3, 1}, {6, -1, 2}, {7, 1, 3}};
    for (const Case& c : cases) EXPECT_EQ(LocationFrame::Rotate(2, 1, c.facing), (FrameOffset{c.dx, c.dy})) << c.facing;
}

// ---------------------------------------------------------------- orders

TEST_F(CombatAITest, OrderOperatorsStorePendingOrdersOrPostThemUnderTheirRules) {
    Army* a = Figure(10, 10, 0);
    Army* b = Figure(12, 10, 0);
    Army* e = Figure(14, 10, 1);
    const std::string A = Id(a), B = Id(b), E = Id(e);
    ASSERT_TRUE(runner_.Execute(A + " " + B + " attackorder"));
    EXPECT_EQ(PendingCode(a), 0) << "an own army is no target";
    ASSERT_TRUE(runner_.Execute(A + " " + E + " aimedattack"));
    EXPECT_EQ(PendingCode(a), 0) << "the lead unit type lacks CAN_AIMED";
    // aimedattackorder stores the order without the check for CAN_AIMED that stopped aimedattack.
    ASSERT_TRUE(runner_.Execute(A + " " + E + " aimedattackorder"));
    EXPECT_EQ(PendingCode(a), kOrderAimedAttack);
    ASSERT_TRUE(runner_.Execute(E + " " + B + " safeattack"));
    EXPECT_EQ(PendingCode(b), kOrderSafeAttack) << "the target first, then the army";
    EXPECT_EQ(GetPendingOrder(*b).target, e->id);
    // Cleared so that the 0 below comes from the two refusals: an army cannot defend itself, and
    // 100 lies off the reference map, which ends at 99.
    SetPendingOrder(*a, {});
    ASSERT_TRUE(runner_.Execute(A + " " + A + " defendarmy " + A + " 100 50 movetorefmap"));
    EXPECT_EQ(PendingCode(a), 0);
    ASSERT_TRUE(runner_.Execute(A + " 30 30 movetoloc"));
    EXPECT_EQ(PendingCode(a), kOrderMoveTo);
    EXPECT_EQ(GetPendingOrder(*a).target, Loc(30, 30));
    ASSERT_TRUE(runner_.Execute(B + " " + A + " defendarmy"));
    EXPECT_EQ(PendingCode(b), kOrderDefend);
    EXPECT_EQ(runner_.Run("999 " + E + " aimedattackorder 999 parryorder"),
              "aimedattackorder : army not found|parryorder : no army");

    network_.posted.clear();
    ASSERT_TRUE(runner_.Execute(A + " 50 50 distractorder"));
    ASSERT_TRUE(runner_.Execute(A + " " + E + " 50 50 60 60 2 waypointsattack"));
    // Unlike the orders above, these two are posted at once. Both reach a on delivery, and the
    // later waypoints order is the one that remains.
    ASSERT_EQ(network_.posted.size(), 2u);
    EXPECT_EQ(Deliver(), 2);
    EXPECT_EQ(a->order.code, kOrderWaypointsAttack);
    EXPECT_EQ(a->order.payload[1], 2) << "two points";
    EXPECT_EQ(runner_.Run(A + " " + E + " 8 waypointsattack"), "waypointsattack : Subscript Out of Range")
        << "a list holds seven points";
    ASSERT_TRUE(runner_.Execute(A + " " + E + " 50 50 100 60 2 waypointsattack"));
    EXPECT_TRUE(network_.posted.empty()) << "one point off the reference map cancels the order";

    // A magic attack goes at once and carries the cast data: spell 7, every other field none.
    ASSERT_TRUE(runner_.Execute("8 setmaxspells initcastdata 0 7 setcastdata " + A + " " + E + " magicattackorder"));
    ASSERT_EQ(network_.posted.size(), 1u);
    EXPECT_EQ(Deliver(), 1);
    EXPECT_EQ(a->order.code, kOrderMagicAttack);
    EXPECT_EQ(a->order.target_army, e->id);
    EXPECT_EQ(a->order.payload[0], 7);
    EXPECT_EQ(a->order.payload[4], 0xff) << "no location";
    EXPECT_EQ(runner_.Run("999 " + E + " magicattackorder"), "magicattackorder : no army");
}

TEST_F(CombatAITest, ReferenceMapMovesTurnWithTheSideAndArePulledOntoTheRound) {
    Army* a = Figure(10, 10, 0);
    // The side's fixed army gives the facing, not the moving army. 49 steps from the middle would
    // be about 23 cells, but the round area here allows 18, so (50, 99) lands on row 24 - 18 = 6
    // under facing 0 and on row 24 + 18 = 42 under facing 4.
    struct Case {
        int32_t facing, rx, ry, x, y;
    } cases[] = {{0, 50, 50, 24, 24}, {4, 50, 50, 24, 24}, {0, 50, 99, 24, 6}, {0, 99, 50, 42, 24},
                 {4, 50, 99, 24, 42}, {2, 50, 99, 42, 24}};
    for (const Case& c : cases) {
        game().FixedArmy(kAttackerArmyId)->owner = 0;
        game().FixedArmy(kAttackerArmyId)->facing = c.facing;
        // Emptied for each case, so that a refused move would show as code 0 and not pass on the
        // order of the case before.
        SetPendingOrder(*a, {});
        ASSERT_TRUE(runner_.Execute(Id(a) + " " + std::to_string(c.rx) + " " + std::to_string(c.ry) + " movetorefmap"));
        EXPECT_EQ(PendingCode(a), kOrderMoveTo);
        EXPECT_EQ(GetPendingOrder(*a).target, Loc(c.x, c.y)) << c.facing << " " << c.rx << " " << c.ry;
    }
}

}  // namespace
}  // namespace qorse::testing
