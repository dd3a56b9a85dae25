#pragma once
// A world as the program builds it with an interpreter of the buildings' operators and the
// script constants, and a network that queues what is posted and delivers it, on request,
// through the buildings' message handlers as every computer would.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "armies/unit_rule_operators.h"
#include "cities/barter.h"
#include "cities/building.h"
#include "cities/building_messages.h"
#include "cities/building_operators.h"
#include "cities/city.h"
#include "cities/city_messages.h"
#include "cities/city_operators.h"
#include "cities/research.h"
#include "cities/faith_building.h"
#include "script/constant_table.h"
#include "support/log_reader.h"
#include "support/operator_tables.h"
#include "support/program_world.h"
#include "support/recording_network.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "world/map.h"

namespace qorse::testing {

class QueueNetwork : public RecordingNetwork {
public:
    int PostGameMessage(GameMessage& msg) override {
        RecordingNetwork::PostGameMessage(msg);
        queue.push_back(msg);
        return 1;
    }
    // Runs the queued messages, and those they post, through the handlers; false when one
    // was refused.
    bool Deliver(Game& game) {
        bool ok = true;
        while (!queue.empty()) {
            const GameMessage msg = queue.front();
            queue.pop_front();
            for (auto table : {BuildingMessageHandlers(), CityMessageHandlers(), BarterMessageHandlers(),
                                SpecialBuildingMessageHandlers()})
                for (const MessageHandlerEntry<Game>& row : table)
                    if (row.type == msg.type()) ok = row.handle(game, msg) && ok;
        }
        game.FreeRemovedSprites();
        return ok;
    }
    std::deque<GameMessage> queue;
};

// Every operator of the buildings, as the game's table holds them.
inline std::span<const OperatorEntry> AllBuildingOperators() {
    static const std::vector<OperatorEntry> all =
        OperatorsOf({BuildingOperators(), BuildingPlaceOperators(), BuildingLevelOperators()});
    return all;
}

// And those of the cities, which the fixture's interpreter holds too, with the hook setters
// that the buildings' rules run.
inline std::span<const OperatorEntry> AllCitiesOperators() {
    static const std::vector<OperatorEntry> all = [] {
        std::vector<OperatorEntry> v(AllBuildingOperators().begin(), AllBuildingOperators().end());
        for (auto part : {CityOperators(), CityModOperators(), TrainingOperators(), ResearchOperators(), BarterOperators(), SpecialBuildingOperators(),
                          HookOperators(), UnitRuleOperators()}) v.insert(v.end(), part.begin(), part.end());
        return v;
    }();
    return all;
}

struct Case {
    std::string text;
    std::string result;
};

class BuildingTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 24;
    static constexpr int32_t kHeight = 16;

    BuildingTest() {
        const ProgramWorld attached = AttachProgramWorld(game());
        world_ = attached.world;
        cities_ = attached.cities;
        armies_ = attached.armies;
        app_.AdoptInterpreter(std::make_unique<Interpreter>(AllCitiesOperators(), ConstantTable()));
        runner_.Attach(*app_.interpreter);
        app_.services.net = &net_;
        EXPECT_EQ(map().Create(kWidth, kHeight, true), 1);
        // All land, so that children find their cells.
        for (int32_t l = 0; l < map().LocationCount(); ++l) map().Flags(l) |= kArmyMovesOnLand;
    }
    ~BuildingTest() override { app_.services.net = nullptr; }

    Game& game() { return app_.game; }
    Map& map() { return world_->map(); }
    Interpreter& in() { return *app_.interpreter; }
    BuildingRules& rules() { return cities_->building_rules; }
    int32_t Loc(int32_t x, int32_t y) const { return x + kWidth * y; }

    City* AddCity(int32_t x, int32_t y, int32_t owner, int32_t faith, int32_t keep = 1) {
        auto* c = new City();
        c->owner = owner;
        c->faith = faith;
        c->buildings[kKeepSlot].level = keep;
        EXPECT_GE(map().AddSprite(c, Loc(x, y)), 0);
        return c;
    }
    Building* AddBuildingAt(int32_t x, int32_t y, int32_t owner, int32_t type, int32_t level, int32_t parent = -1,
                            int32_t faith = 0) {
        auto* b = new Building(&rules(), owner, 0, faith, type, level, parent, parent, parent);
        EXPECT_GE(map().AddSprite(b, Loc(x, y)), 0);
        b->block.location = b->location;
        return b;
    }
    void DefineUnitTypes(int32_t n) {
        ASSERT_EQ(armies_->unit_types.Allocate(n), 1);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(armies_->unit_types.Append(UnitType{}), i);
    }
    Building* At(int32_t x, int32_t y) {
        return static_cast<Building*>(map().SpriteAt(Loc(x, y), kSpriteBuilding));
    }

    // Runs the text on an empty stack: the stack it leaves (bottom first), then " | " and
    // each line it wrote.
    std::string Run(const std::string& text) { return runner_.RunForTypes(text); }
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }
    bool Deliver() { return net_.Deliver(game()); }

    TempFolder dir_{"buildings"};
    ScriptRunner runner_{dir_ / "out.log"};
    QueueNetwork net_;
    App app_;
    World* world_ = nullptr;
    CitiesState* cities_ = nullptr;
    FixedArmies* armies_ = nullptr;
};

}  // namespace qorse::testing
