// The unit group layouts of an army, the ship questions answered from them, drag and drop in
// the selection, and the combat groups of the figures standing on a battle map.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armies/unit_group_operators.h"
#include "army_script_fixture.h"

namespace qorse::testing {
namespace {

class UnitGroupTest : public ArmyScriptTest {
protected:
    static constexpr int32_t C = kWizardType, I = kPlainType, S = kShipType;
    static std::string Id(const Army* a) { return std::to_string(a->id) + " "; }
    // The slots that hold a unit, in unit order.
    static std::vector<int32_t> Slots(const UnitLayout& layout, int32_t units) {
        std::vector<int32_t> slots(static_cast<size_t>(units), -1);
        for (int32_t s = 0; s < kLayoutSlots; ++s)
            if (layout[static_cast<size_t>(s)] >= 0) slots[static_cast<size_t>(layout[static_cast<size_t>(s)])] = s;
        return slots;
    }
};

TEST_F(UnitGroupTest, Layouts) {
    struct Case {
        std::vector<int32_t> units;
        std::vector<int32_t> slots;
        int32_t last_group;
    };
    const Case cases[] = {
        {{C, I, I, S, C, I}, {0, 1, 2, 4, 5, 6}, 1},
        {{I, I, I, I}, {1, 2, 3, 6}, 1},
        {{S, I}, {4, 6}, 1},
        {{C, C, C, I}, {0, 5, 10, 11}, 2},
        {{I}, {1}, 0},
    };
    for (const Case& c : cases) {
        Army* a = ArmyOf(2, 2, c.units);
        UnitLayout layout;
        EXPECT_EQ(BuildUnitGroups(*a, layout), c.last_group);
        EXPECT_EQ(Slots(layout, a->unit_count), c.slots) << c.units.size();
        EXPECT_EQ(Typed(Id(a) + "getgenericarmycontainers"), "int:" + std::to_string(c.last_group));
        game().RemoveSprite(a);
        game().FreeRemovedSprites();
    }
}

TEST_F(UnitGroupTest, GroupOperatorsAndShips) {
    Army* a = ArmyOf(2, 2, {C, I, I, S, C, I});
    EXPECT_EQ(Typed(Id(a) + "3 ui2gp " + Id(a) + "5 ui2gp " + Id(a) + "numunitgroups"), "int:0 int:3 int:1 int:1 int:2");
    EXPECT_EQ(Typed(Id(a) + "7 0 gp2ui " + Id(a) + "0 4 gp2ui " + Id(a) + "2 4 gp2ui"), "int:-1 int:3 int:-1");
    EXPECT_EQ(Typed(Id(a) + "3 isboat? " + Id(a) + "1 isboat? " + Id(a) + "getnumboats " + Id(a) + "getshipfaith"),
              "int:-1 int:0 int:1 int:0");
    EXPECT_EQ(Typed(Id(a) + "3 isshiphaspassenger? " + Id(a) + "0 isshiphaspassenger?"), "int:-1 int:0");
    EXPECT_EQ(Typed("4 genericbitgetunit 31 genericbitgetunit 40 genericbitgetunit"), "int:3 int:-1 int:-1");
    Army* b = ArmyOf(5, 5, {I});
    EXPECT_EQ(Typed(Id(b) + "getshipfaith 999 getarmycontainers"), "int:-1 int:0");
    EXPECT_EQ(Typed(Id(b) + "combat_numgroupinarmy"), "int:1");
}

// Drag and drop: unit 0 before the unit of a later slot, or last.
TEST_F(UnitGroupTest, MovingInTheSelection) {
    Army* a = ArmyOf(2, 2, {I, I, I, I, I});
    const std::vector<int32_t> s = Serials(*a);
    EXPECT_EQ(Typed(Id(a) + "getarmycontainers pop " + Id(a) + "1 6 moveselectedunit"), "");
    // Slot 6 holds unit 3 (slots 1, 2, 3, 6, 7): unit 0 goes to index 2.
    EXPECT_EQ(Serials(*a), (std::vector<int32_t>{s[1], s[2], s[0], s[3], s[4]}));
    EXPECT_EQ(Typed(Id(a) + "getarmycontainers pop " + Id(a) + "1 20 moveselectedunit"), "");
    EXPECT_EQ(Serials(*a), (std::vector<int32_t>{s[2], s[0], s[3], s[4], s[1]}));
}

// Figures on a battle map: each combat army stands for a unit of its side's combat-time army
// by its combat index.
TEST_F(UnitGroupTest, CombatGroupsAndTargets) {
    Army* side = ArmyOf(1, 1, {C, I, I}, 2);
    std::vector<Army*> figures;
    for (int32_t i = 0; i < 3; ++i) {
        Army* f = ArmyOf(3 + i, 3, {i == 0 ? C : I}, 2);
        f->combat_slot = static_cast<uint8_t>(i);
        figures.push_back(f);
    }
    figures[2]->units[0].hit_points = 4;
    Army* twin = ArmyOf(7, 3, {I}, 2);
    twin->combat_slot = 2;
    twin->units[0].hit_points = 6;
    EXPECT_EQ(Typed("2 2 militaryunitsremainingincombat 2 2 getaveunithealth 2 2 unitindex2realarmy 2 9 unitindex2realarmy"),
              "int:2 int:100 int:" + std::to_string(figures[2]->id) + " int:-1");
    twin->flags |= kArmyDeath;
    EXPECT_EQ(Typed("2 2 militaryunitsremainingincombat 2 2 getaveunithealth UNITTYPE_MAX_HIT_POINTS 2 2 getavecombatunitdata"),
              "int:1 int:40 int:10");
    EXPECT_EQ(Typed(Id(side) + "0 { } combat_enumgrouparmies " + Id(side) + "0 combat_grouploc " + Id(side) + "3 combat_grouploc"),
              "int:" + std::to_string(figures[0]->id) + " int:" + std::to_string(figures[1]->id) + " int:" +
                  std::to_string(figures[2]->id) + " int:" + std::to_string(figures[0]->location) + " int:-1");
    EXPECT_EQ(Typed("20 dict begin /n 0 def " + Id(side) + "0 { pop /n n 1 add def } combat_enumgrouparmies n"), "int:3")
        << "the live figures of the group's units";
    EXPECT_EQ(Typed(Id(side) + "0 3 combat_enumgrouparmies"),
              "int:" + std::to_string(side->id) + " int:0 | combat_enumgrouparmies : Invalid Operand");

    // Dead targets: a dead leader goes first, even after a dead wizard.
    figures[0]->flags |= kArmyDeath;
    figures[1]->flags |= kArmyDeath;
    figures[1]->units[0].type = C;
    figures[1]->units[0].extension = CreateUnitExtension(kExtensionWizard).release();
    figures[1]->units[0].SetChampionMark(kChampionLeader, true);
    EXPECT_EQ(Typed("-1 -1 0 2 combat_playerdeadtarget"), "int:" + std::to_string(figures[1]->id));
    EXPECT_EQ(Typed(std::to_string(figures[1]->id) + " -1 0 2 combat_playerdeadtarget"),
              "int:" + std::to_string(figures[0]->id));
    EXPECT_EQ(Typed("-1 -1 0 combat_deadtarget"), "int:" + std::to_string(figures[0]->id)) << "the first champion";
    EXPECT_EQ(Typed("-1 -1 0 9 combat_playerdeadtarget"), "int:-1");
}

TEST_F(UnitGroupTest, TheSidesOfTheComputerPlayer) {
    armies_->FixedArmyOfId(kAttackerArmyId)->owner = 3;
    armies_->combat_ai_player = 3;
    EXPECT_EQ(Typed("getmyarmy getopponentarmy"), "int:-4 int:-5");
    armies_->combat_ai_player = 1;
    EXPECT_EQ(Typed("getmyarmy getopponentarmy"), "int:-5 int:-4");
}

}  // namespace
}  // namespace qorse::testing

namespace qorse::testing {
namespace {

// A copy of part of an army moves as the copied units allow; a whole copy as the army does.
TEST_F(UnitGroupTest, APartialCopyTakesItsUnitsMovementClasses) {
    Army* a = ArmyOf(2, 2, {S, I});
    a->movement_classes = 0x12345;
    Army copy;
    for (uint32_t mask : {0x1u, 0x2u}) {
        a->CopyUnitsTo(copy, mask);
        EXPECT_EQ(copy.movement_classes, a->MovementMaskOfUnits(mask)) << mask;
    }
    a->CopyUnitsTo(copy, 0);
    EXPECT_EQ(copy.movement_classes, 0u);
    a->CopyUnitsTo(copy, 0xffffffffu);
    EXPECT_EQ(copy.movement_classes, 0x12345u);
    copy.DetachUnits(0);
}

}  // namespace
}  // namespace qorse::testing
