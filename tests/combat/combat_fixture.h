#pragma once
// A world as the program builds it, with the session's messages run through the game's, the
// armies' and the combat's handlers as each computer would run them at their tick.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "armies/army_messages.h"
#include "army_script_fixture.h"
#include "combat/combat_messages.h"
#include "combat/combat_state.h"
#include "world/terrain_sprite.h"

namespace qorse::testing {

class CombatTest : public ArmyScriptTest {
protected:
    // Runs the posted messages, and those their handlers post, through every handler.
    int DeliverAll() {
        int n = 0;
        for (int round = 0; round < 6 && !network_.posted.empty(); ++round) {
            std::vector<GameMessage> posted;
            posted.swap(network_.posted);
            for (GameMessage& msg : posted)
                for (auto table : {GameMessageHandlers(), ArmyMessageHandlers(), CombatMessageHandlers()})
                    for (const MessageHandlerEntry<Game>& row : table)
                        if (row.type == msg.type()) {
                            EXPECT_TRUE(row.handle(game(), msg));
                            ++n;
                        }
            game().FreeRemovedSprites();
        }
        return n;
    }
    Army* Fixed(int32_t id) { return game().FindArmy(id, kFindFixedArmy); }
    std::vector<Army*> MapArmies() {
        std::vector<Army*> out;
        for (int32_t id = list().NextIdOfType(-1, kSpriteArmy); id >= 0; id = list().NextIdOfType(id, kSpriteArmy))
            out.push_back(MapArmy(id));
        return out;
    }
    // An enterable place held by one keeper of the unit kind of `like`.
    Tree* KeptPlace(int32_t x, int32_t y, const Army& like) {
        Tree* place = Add<Tree>(x, y);
        place->procedure_id = 1;
        place->owner = kNeutralKeepers;
        place->occupant = std::make_unique<Army>(kNeutralKeepers);
        static_cast<Army&>(*place->occupant).AddUnit(NewUnit(like, kPlainType));
        return place;
    }
    std::string Battle(const Army* a, int32_t defender) {
        return std::to_string(a->id) + " " + std::to_string(defender) + " startcombat";
    }
};

}  // namespace qorse::testing
