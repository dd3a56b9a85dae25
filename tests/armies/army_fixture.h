#pragma once
// A world as the program builds it with a unit-type table of every kind of unit, and armies
// made of them: plain units, champions of the three classes and a squad, with modifiers,
// artifacts, names and a path, so that a record holds every part it can hold.

#include <gtest/gtest.h>

#include <vector>

#include "world_fixture.h"

namespace qorse::testing {

// The fixture's unit types.
enum : int32_t { kPlain = 0, kWizard = 1, kWarrior = 2, kThief = 3, kSquad = 4, kTypeCount = 5 };

class ArmyTest : public WorldTest {
protected:
    ArmyTest() {
        armies_->unit_types.Allocate(kTypeCount);
        UnitType plain, wizard, warrior, thief, squad;
        plain.max_hit_points = 12;
        wizard.special_unit_type = 0;
        wizard.maximum_mana = 30;
        wizard.max_hit_points = 8;
        warrior.special_unit_type = 1;
        thief.special_unit_type = 2;
        squad.military_units = 3;
        squad.max_hit_points = 10;
        for (const UnitType& t : {plain, wizard, warrior, thief, squad}) armies_->unit_types.Append(t);
    }

    // A new unit of the type, stamped with the next unique id, as the game makes one.
    Unit NewUnit(const Army& army, int32_t type) {
        Unit u;
        u.unique_id = game().WorldUnitSerial++;
        EXPECT_EQ(u.InitFromType(army.MakeUnitContext(kArmyWrittenVersion), type, kUnitRatingStale), 1);
        return u;
    }

    // Fifteen units of every kind with every part a unit record holds: at most one modifier
    // on each list, since lists read back reversed.
    Army* FullArmy(int32_t x, int32_t y, int32_t owner = 2) {
        Army* a = AddArmy(x, y, owner);
        for (int32_t i = 0; i < kMaxUnits; ++i) {
            Unit u = NewUnit(*a, i % kTypeCount);
            u.movement_points = i;
            u.experience = 256 * i + 3;
            u.flags |= static_cast<uint32_t>(i) << 24;
            u.cached_level = i % 3 - 1;
            if (i % 4 == 1) u.SetName(("Champion " + std::to_string(i)).c_str());
            UnitModifier m;
            m.data_id = i;
            m.amount = -i;
            m.source_id = 40 + i;
            m.flags = 0x20000;
            m.effect_id = i % 2 ? 7 : -1;
            m.effect_parameter = i;
            m.priority = i % 3;
            if (i % 3 != 2) u.AddModifier(m, false);
            if (i % 5 == 2) {
                Artifact** tail = &u.artifacts;
                for (int32_t k = 0; k < 2; ++k) {
                    *tail = NewArtifact();
                    (*tail)->type = 10 + k;
                    (*tail)->charges = k;
                    (*tail)->mana = 5 * k;
                    (*tail)->unique_id = 100 * i + k;
                    (*tail)->flags = 0x3;
                    tail = &(*tail)->next;
                }
            }
            if (auto* wizard = dynamic_cast<WizardExtension*>(u.extension)) {
                wizard->current_spells = {1, 2, -1, 4};
                wizard->portrait = 6;
            }
            if (i == 2) u.SetChampionMark(kChampionLeader, true);
            if (i == 7) u.SetChampionMark(kChampionHeir, true);
            a->AddUnit(u);
        }
        a->facing = 6;
        a->drawn_unit = 3;
        a->movement_classes = 0xc0000;
        a->attack_countdown = 5;
        a->recovery_countdown = 7;
        a->order.code = 8;
        a->order.target_army = 301;
        a->order.target_cell = 17;
        a->order.marks = 0x15;
        a->order.spotted = 1;
        a->order.flags = 0x42;
        for (size_t k = 0; k < a->order.payload.size(); ++k) a->order.payload[k] = static_cast<uint8_t>(k * 3);
        a->step_progress = 2;
        a->step_length = 9;
        a->action = 0;
        a->destination = Loc(5, 5);
        a->destination_army = 300;
        a->destination_event = 9;
        a->escort = 250;
        a->prisoner = 251;
        a->owner_before_capture = 4;
        a->knockout_turns = 1;
        a->turns_held = 2;
        a->knockouts = 3;
        a->hidden_from = 0x12345;
        a->detected_in_combat = 1;
        a->prisoner_turn_mark = 2;
        const uint8_t steps[] = {2, 2, 3, 4, 4};
        EXPECT_TRUE(a->SetPath(steps));
        return a;
    }

    std::vector<uint8_t> SaveList() {
        RecordWriter w;
        EXPECT_EQ(list().Save(w), 1);
        return w.Take();
    }
    int LoadList(const std::vector<uint8_t>& bytes) {
        RecordReader r(bytes);
        return list().Load(r, false, nullptr);
    }
    static std::vector<uint8_t> RecordOf(Army& a) {
        RecordWriter w;
        EXPECT_EQ(a.Save(w), 1);
        return w.Take();
    }
};

}  // namespace qorse::testing
