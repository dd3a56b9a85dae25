// Units moving between armies: the merge rules and their refusal codes, a merge with its
// arrangement, splitting by mask, the group order of the units, and which unit types an
// army may still take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "army_script_fixture.h"

namespace qorse::testing {
namespace {

// Armies are built from short lists of unit types, merged, split or rearranged, and then compared
// by type and by unique id, which tells two units of one type apart. The merge check yields a
// refusal code or -1, and the merge itself rests on the same limits and leaves both armies as they
// were when they are broken. A merge or a split also has to carry along what hangs on a unit or
// army: artifacts, champion records and the links between prisoner and escort.
class ArmyMergeTest : public ArmyScriptTest {
protected:
    static constexpr int32_t S = kShipType, C = kWizardType, W = kWarriorType, P = kPlainType;
};

TEST_F(ArmyMergeTest, MergeBlockersInTheirOrder) {
    struct Row {
        const char* name;
        std::vector<int32_t> mine, theirs;
        int32_t code;
    };
    // Each row adds both lists before judging them: {S, P, P} with {P, P} makes 1 ship and 4
    // others, code 8, while one soldier fewer gives -1. The limits are not a simple scale, since 3
    // champions are refused with 2 ships (code 6) but taken with 3.
    const Row rows[] = {
        {"2 and 1 ships with 3 champions", {S, S, C, W}, {S, C}, -1},
        {"4 ships", {S, S}, {S, S}, 3},
        {"4 champions", {C, W}, {C, W}, 4},
        {"10 other units", {P, P, P, P, P}, {P, P, P, P, P}, 5},
        {"2 ships and 3 champions", {S, S, C}, {C, W}, 6},
        {"1 ship and 4 other units", {S, P, P}, {P, P}, 8},
        {"1 ship and 3 other units", {S, P, P}, {P}, -1},
        {"9 other units", {P, P, P, P}, {P, P, P, P, P}, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Army* a = ArmyOf(1, 1, r.mine);
        Army* b = ArmyOf(2, 1, r.theirs);
        EXPECT_EQ(a->GetMergeBlocker(b), r.code);
        // The code does not depend on which of the two armies is asked.
        EXPECT_EQ(b->GetMergeBlocker(a), r.code);
        EXPECT_EQ(a->CanMergeWith(b), r.code < 0);
        // The next row puts its armies on the same two cells, so these have to be off the map and
        // freed first.
        game().RemoveSprite(a);
        game().RemoveSprite(b);
        game().FreeRemovedSprites();
    }

    Army* a = ArmyOf(1, 1, {P});
    Army* b = ArmyOf(2, 1, {P});
    Army* foreign = ArmyOf(3, 1, {P}, 5);
    EXPECT_EQ(a->GetMergeBlocker(nullptr), 0);
    EXPECT_EQ(a->GetMergeBlocker(a), 0);
    EXPECT_EQ(a->GetMergeBlocker(foreign), 0) << "another owner";
    // Prisoners: one of the two, then both.
    a->escort = foreign->id;
    EXPECT_EQ(a->GetMergeBlocker(b), 1);
    b->escort = foreign->id;
    EXPECT_EQ(a->GetMergeBlocker(b), 2);
    // Both are made free again, or code 2 would hide the refusals tested next.
    a->escort = b->escort = -1;
    // The armies they escort: too many prisoner units, then two owners before capture.
    Army* p = ArmyOf(5, 5, {P, P}, 5);
    Army* q = ArmyOf(6, 5, {P, P}, 5);
    a->prisoner = p->id;
    b->prisoner = q->id;
    p->owner_before_capture = 3;
    q->owner_before_capture = 4;
    // Two refusals apply here, 2 + 2 = 4 prisoner units and the owners 3 and 4, and the size is
    // reported first. With one unit less, 3 prisoners pass and the differing owners show as 7.
    EXPECT_EQ(a->GetMergeBlocker(b), 10);
    q->RemoveUnits(1);
    EXPECT_EQ(a->GetMergeBlocker(b), 7);
    q->owner_before_capture = 3;
    EXPECT_EQ(a->GetMergeBlocker(b), -1);
    // A unit that cannot combine.
    armies_->unit_types.Get(P)->flags |= kUnitTypeCantCombine;
    EXPECT_EQ(a->GetMergeBlocker(b), 9);
}

TEST_F(ArmyMergeTest, AMergeMovesTheUnitsAndTheirArtifactsAndArrangesThem) {
    Army* a = ArmyOf(1, 1, {P, S});
    Army* b = ArmyOf(1, 1, {P, C});
    a->flags |= kArmyMovedAsFarAsPossible | kArmyMovingStealthily;
    b->flags |= kArmyDetectThief;
    b->hidden_from = 0x6;
    Artifact* sword = NewArtifact();
    sword->unique_id = 77;
    a->units[0].artifacts = sword;
    // Taken before the merge, because afterwards the units stand in other slots. In the expected
    // order b's champion leads, b's soldier comes before a's, and a's ship is last.
    const std::vector<int32_t> serials = {b->units[1].unique_id, b->units[0].unique_id, a->units[0].unique_id,
                                          a->units[1].unique_id};
    const int32_t a_id = a->id;
    ASSERT_EQ(a->MergeInto(*b), 1);
    EXPECT_EQ(Serials(*b), serials) << "champion, the other units in order, the ship";
    EXPECT_EQ(Types(*b), (std::vector<int32_t>{C, P, P, S}));
    ASSERT_NE(b->units[0].artifacts, nullptr);
    EXPECT_EQ(b->units[0].artifacts->unique_id, 77) << "gathered on the champion";
    EXPECT_EQ(b->units[2].artifacts, nullptr);
    EXPECT_EQ(b->flags & kArmyStealthBits, 0u);
    EXPECT_EQ(b->hidden_from, 0u);
    EXPECT_EQ(MapArmy(a_id), nullptr) << "the merged army left the map";
    game().FreeRemovedSprites();

    // A refused merge changes neither.
    Army* c = ArmyOf(4, 4, {S, S});
    Army* d = ArmyOf(4, 5, {S, S});
    // Together they would hold 4 ships. The merge answers 0 for a refusal, not the blocker's code.
    EXPECT_EQ(c->MergeInto(*d), 0);
    EXPECT_EQ(c->unit_count, 2);
    EXPECT_EQ(d->unit_count, 2);
    EXPECT_EQ(MapArmy(c->id), c);
}

// The merged army ends up escorting every prisoner: the two prisoner armies become one.
TEST_F(ArmyMergeTest, AMergeKeepsThePrisonersWithTheMergedArmy) {
    Army* a = ArmyOf(1, 1, {W});
    Army* b = ArmyOf(1, 1, {C});
    Army* p = ArmyOf(2, 1, {P}, 3);
    Army* q = ArmyOf(3, 1, {P}, 3);
    p->owner_before_capture = q->owner_before_capture = 6;
    // The link is held on both sides, so the merge has to correct both: p survives with its own
    // unit first and q's after it, and b, which escorted q, now names p.
    a->prisoner = p->id, p->escort = a->id;
    b->prisoner = q->id, q->escort = b->id;
    const int32_t q_id = q->id;
    const std::vector<int32_t> held = {Serials(*p)[0], Serials(*q)[0]};
    ASSERT_EQ(a->MergeInto(*b), 1);
    EXPECT_EQ(b->prisoner, p->id);
    EXPECT_EQ(p->escort, b->id);
    EXPECT_EQ(Serials(*p), held);
    EXPECT_EQ(MapArmy(q_id), nullptr) << "the other prisoner army is gone";

    // An army told to attack once merged stops when its target is gone.
    Army* c = ArmyOf(6, 6, {P});
    Army* d = ArmyOf(6, 6, {P});
    d->flags |= kArmyAttackWhenMerged | kArmyMoving;
    // No army has this id, so the attack has no target once the merge is done.
    d->destination_army = 999;
    ASSERT_EQ(c->MergeInto(*d), 1);
    EXPECT_EQ(d->flags & kArmyMoving, 0u);
    EXPECT_EQ(d->destination_army, -1);
}

TEST_F(ArmyMergeTest, SplittingByMask) {
    Army* a = ArmyOf(3, 3, {P, C, P, S});
    a->facing = 6;
    a->owner_before_capture = 2;
    const std::vector<int32_t> serials = Serials(*a);
    int32_t id = 0;
    // A split has to leave units on both sides. Mask 0 keeps none, 0xf and 0xffffffff keep all
    // four, and 0x30 names only slots 4 and 5, which are empty.
    for (uint32_t keep : {0u, 0xfu, 0xffffffffu, 0x30u}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(a->Split(keep, &id), 0);
        EXPECT_EQ(id, -1);
        EXPECT_EQ(Serials(*a), serials);
    }
    // 0x5 is bits 0 and 2, so both soldiers stay and the champion and the ship leave as a new
    // army.
    ASSERT_EQ(a->Split(0x5u, &id), 1);
    EXPECT_EQ(Serials(*a), (std::vector<int32_t>{serials[0], serials[2]}));
    Army* split = MapArmy(id);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(Serials(*split), (std::vector<int32_t>{serials[1], serials[3]}));
    EXPECT_EQ(split->location, a->location);
    EXPECT_EQ(split->owner, a->owner);
    EXPECT_EQ(split->facing, 6);
    EXPECT_EQ(split->owner_before_capture, 2);
    EXPECT_TRUE(split->units[0].HasChampionRecord()) << "the record went with its unit";
    // Slot 1 held the champion before the split. A record left behind here would be shared by two
    // units.
    EXPECT_FALSE(a->units[1].HasChampionRecord());
}

TEST_F(ArmyMergeTest, UnitOrderInThreeGroups) {
    struct Row {
        const char* name;
        std::vector<int32_t> types, arranged;
    };
    // In the second row W leads the first group and C the second. The five soldiers are dealt to
    // them alternately, three and two, and closing the gaps gives W P P P, C P P.
    const Row rows[] = {
        {"a third ship takes group 3's ship slot without a champion there", {S, S, S, P, C}, {C, P, S, S, S}},
        {"champions lead the groups, other units fill them in turn",
         {P, P, P, P, W, C, P},
         {W, P, P, P, C, P, P}},
        {"a fourth champion overflows from slot 14", {C, C, C, C, S}, {C, S, C, C, C}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Army* a = ArmyOf(1, 1, r.types);
        a->ArrangeUnits();
        EXPECT_EQ(Types(*a), r.arranged);
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
    // An index map's entries of the key follow their units.
    Army* a = ArmyOf(1, 1, {P, S, C});
    Army::IndexMapEntry map[3] = {{10, 2, 7}, {11, 1, 7}, {12, 2, 8}};
    // {P, S, C} becomes {C, P, S}, so old slot 2 is now 0 and old slot 1 is now 2. The third entry
    // also names slot 2, but its key is 8 and it stays.
    a->ArrangeUnits(map, 7);
    EXPECT_EQ(map[0].unit, 0);
    EXPECT_EQ(map[1].unit, 2);
    EXPECT_EQ(map[2].unit, 2) << "another key";
}

TEST_F(ArmyMergeTest, WhichTypesAnArmyMayTake) {
    Army* a = ArmyOf(1, 1, {C, W});
    bool ship = true;
    EXPECT_TRUE(a->CanAcceptUnitType(kThiefType, &ship));
    EXPECT_FALSE(ship);
    a->AddUnit(NewUnit(*a, kThiefType));
    EXPECT_FALSE(a->CanAcceptUnitType(kWizardType)) << "three champions";
    EXPECT_TRUE(a->CanAcceptUnitType(P));
    EXPECT_FALSE(a->CanAcceptUnitType(S, &ship)) << "not on water";
    // The ship answer is written even when the type is refused.
    EXPECT_TRUE(ship);
    EXPECT_FALSE(a->CanAcceptUnitType(kScriptTypeCount));
    armies_->unit_types.Get(kSquadType)->code = 37;
    EXPECT_FALSE(a->CanAcceptUnitType(kSquadType)) << "a code above 36";

    map().Flags(Loc(8, 8)) |= 0x80000;
    Army* fleet = ArmyOf(8, 8, {S, S});
    // The ship type refused on 1,1 is taken here with the flag set on the cell, so the answer
    // depends on the cell as well as on the units.
    EXPECT_TRUE(fleet->CanAcceptUnitType(S));
    fleet->AddUnit(NewUnit(*fleet, S));
    EXPECT_FALSE(fleet->CanAcceptUnitType(S)) << "three ships";
    Army* crowd = ArmyOf(9, 9, {P, P, P, P, P, P, P, P, P});
    EXPECT_FALSE(crowd->CanAcceptUnitType(P));
    EXPECT_TRUE(crowd->CanAcceptUnitType(C));
}

TEST_F(ArmyMergeTest, TheChampionForABuilding) {
    Army* a = ArmyOf(1, 1, {W, C, W});
    a->units[0].experience = 2 * 256 + 200;
    a->units[2].experience = 5 * 256;
    a->units[1].experience = 9 * 256;
    const std::vector<int32_t> serials = Serials(*a);
    EXPECT_EQ(a->FindChampionForBuilding(10, false), 2) << "the most experienced warrior";
    EXPECT_EQ(a->FindChampionForBuilding(13, true), -1) << "no class wanted";
    EXPECT_EQ(Serials(*a), serials);
    // With true the champion found trades places with the first unit and the result is its new
    // slot. Slots 0 and 2 are swapped, not shifted, so the middle unit stays.
    EXPECT_EQ(a->FindChampionForBuilding(10, true), 0);
    EXPECT_EQ(Serials(*a), (std::vector<int32_t>{serials[2], serials[1], serials[0]}));
    EXPECT_EQ(a->FindChampionForBuilding(10, true), 0) << "already first";
    EXPECT_EQ(Serials(*a), (std::vector<int32_t>{serials[2], serials[1], serials[0]}));
    // No thief: the most experienced champion of any class goes first.
    EXPECT_EQ(a->FindChampionForBuilding(12, true), -1);
    // The -1 only says that the wanted class is missing. The units are still rearranged, unlike
    // for 13 above, and the wizard leads with 9 * 256 against 5 * 256.
    EXPECT_EQ(a->units[0].unique_id, serials[1]);
}

}  // namespace
}  // namespace qorse::testing
