#pragma once
// A world as the program builds it, run by an interpreter with every game operator, on a
// network that keeps what is posted and delivers it when asked; with unit types of every
// kind the army rules tell apart: plain units, the champion classes, ships, squads, and
// the wizards of the transform.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "armies/army_messages.h"
#include "armies/army_prisoners.h"
#include "game/game_messages.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world_fixture.h"

namespace qorse::testing {

enum : int32_t {
    kPlainType = 0,
    kWizardType = 1,
    kWarriorType = 2,
    kShipType = 3,
    kDeathWizardType = 4,
    kUniqueWizardType = 5,
    kSquadType = 6,
    kThiefType = 7,
    kScriptTypeCount = 8,
};

class ArmyScriptTest : public WorldTest {
protected:
    ArmyScriptTest() {
        app_.AdoptInterpreter(std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        app_.services.net = &network_;
        app_.LocalSelection().view_mode = kScrollingMapScreen;
        armies_->unit_types.Allocate(kScriptTypeCount);
        for (int32_t i = 0; i < kScriptTypeCount; ++i) {
            UnitType t;
            t.max_hit_points = 10;
            t.max_mps = 4;
            t.military_units = 1;
            switch (i) {
                case kWizardType: t.special_unit_type = 0, t.code = 3; break;
                case kWarriorType: t.special_unit_type = 1, t.code = 4; break;
                case kThiefType: t.special_unit_type = 2, t.code = 5; break;
                case kShipType: t.flags = kUnitTypeWater, t.carrying_capacity = 3, t.code = 15; break;
                case kDeathWizardType: t.special_unit_type = 0, t.code = 3, t.faith = 1; break;
                case kUniqueWizardType: t.special_unit_type = 0, t.code = 36, t.faith = 1; break;
                case kSquadType: t.military_units = 3; break;
                default: break;
            }
            armies_->unit_types.Append(t);
        }
    }
    ~ArmyScriptTest() override { app_.services.net = nullptr; }

    Unit NewUnit(const Army& army, int32_t type) {
        Unit u;
        u.unique_id = game().WorldUnitSerial++;
        EXPECT_EQ(u.InitFromType(army.MakeUnitContext(kArmyWrittenVersion), type, kUnitRatingStale), 1);
        return u;
    }
    Army* ArmyOf(int32_t x, int32_t y, std::vector<int32_t> types, int32_t owner = 0) {
        Army* a = AddArmy(x, y, owner);
        for (int32_t t : types) a->AddUnit(NewUnit(*a, t));
        return a;
    }
    std::vector<int32_t> Types(const Army& a) {
        std::vector<int32_t> t;
        for (int32_t i = 0; i < a.unit_count; ++i) t.push_back(a.units[static_cast<size_t>(i)].type);
        return t;
    }
    std::vector<int32_t> Serials(const Army& a) {
        std::vector<int32_t> s;
        for (int32_t i = 0; i < a.unit_count; ++i) s.push_back(a.units[static_cast<size_t>(i)].unique_id);
        return s;
    }
    Army* MapArmy(int32_t id) { return static_cast<Army*>(game().FindSprite(id, kSpriteArmy)); }

    // The stack the text leaves in typed form, then " | " and each line it wrote.
    std::string Typed(const std::string& text) { return runner_.RunForTypes(text); }
    // Runs every message posted so far through the handlers, as each computer would at its
    // tick, and frees what they removed.
    int Deliver() {
        int n = 0;
        std::vector<GameMessage> posted;
        posted.swap(network_.posted);
        for (GameMessage& msg : posted) {
            msg.set_id(1 + 256);
            for (auto table : {GameMessageHandlers(), ArmyMessageHandlers(), PrisonerMessageHandlers()})
                for (const MessageHandlerEntry<Game>& row : table)
                    if (row.type == msg.type()) {
                        EXPECT_TRUE(row.handle(game(), msg));
                        ++n;
                    }
        }
        game().FreeRemovedSprites();
        return n;
    }

    TempFolder dir_{"army_script", TempFolder::kEnter};
    ScriptRunner runner_{dir_.path() / "errors.log"};
    RecordingNetwork network_;
};

}  // namespace qorse::testing
