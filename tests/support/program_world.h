#pragma once
// The parts of a Game as the program builds them (qorse/program.h): the world with every kind
// of map object, the fixed armies, the cities, the combat and the computer players. Header
// only, so that the fuzz targets, which are built without the tests, can build a world too.

#include <memory>

#include "ai/computer_players.h"
#include "armies/army_kinds.h"
#include "armies/unit_extension.h"
#include "cities/city.h"
#include "combat/combat_state.h"
#include "game/game.h"
#include "qorse/program.h"
#include "world/find_move_service.h"
#include "world/world.h"

namespace qorse::testing {

using qorse::ProgramWorld;

// A unit of the type with the unique id, and a champion record of the kind when one is
// given; the army it is added to takes the record over.
inline Unit UnitOf(int32_t type, int32_t unique_id, int32_t champion = -1) {
    Unit u;
    u.type = type;
    u.unique_id = unique_id;
    if (champion >= 0) u.extension = CreateUnitExtension(champion).release();
    return u;
}

inline ProgramWorld AttachProgramWorld(Game& game) { return BuildProgramWorld(game); }

}  // namespace qorse::testing
