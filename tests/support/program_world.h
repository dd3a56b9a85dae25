#pragma once
// The parts of a Game as the program's main builds them: the world with every kind of map
// object, the fixed armies, the cities, the combat and the computer players. Header only, so
// that the fuzz targets, which are built without the tests, can build a world too.

#include <memory>

#include "ai/computer_players.h"
#include "armies/army_kinds.h"
#include "cities/city.h"
#include "combat/combat_state.h"
#include "game/game.h"
#include "world/find_move_service.h"
#include "world/world.h"

namespace qorse::testing {

// What was attached, for tests that look into the parts; the game owns them.
struct ProgramWorld {
    World* world = nullptr;
    FixedArmies* armies = nullptr;
    CitiesState* cities = nullptr;
    CombatState* combat = nullptr;
    FindMoveService* find_move = nullptr;  // its worker starts with StartFindMoveThread
};

// A unit of the type with the unique id, and a champion record of the kind when one is
// given; the army it is added to takes the record over.
inline Unit UnitOf(int32_t type, int32_t unique_id, int32_t champion = -1) {
    Unit u;
    u.type = type;
    u.unique_id = unique_id;
    if (champion >= 0) u.extension = CreateUnitExtension(champion).release();
    return u;
}

inline ProgramWorld AttachProgramWorld(Game& game) {
    SpriteKinds kinds;
    RegisterArmyKinds(kinds);
    RegisterCityKinds(kinds);
    RegisterCombatKinds(kinds);
    auto world = std::make_unique<World>(game, kinds);
    auto armies = std::make_unique<FixedArmies>();
    auto cities = std::make_unique<CitiesState>();
    auto combat = std::make_unique<CombatState>();
    auto find_move = std::make_unique<FindMoveService>(game, *world);
    const ProgramWorld attached{world.get(), armies.get(), cities.get(), combat.get(), find_move.get()};
    // A siege is fought on the world's map, whose sprites the combat tells to draw by wall layers.
    combat->map = &world->map();
    GameParts parts;
    parts.world = std::move(world);
    parts.armies = std::move(armies);
    parts.cities = std::move(cities);
    parts.combat = std::move(combat);
    parts.ai = std::make_unique<ComputerPlayers>(game);
    parts.find_move = std::move(find_move);
    game.Attach(std::move(parts));
    return attached;
}

}  // namespace qorse::testing
