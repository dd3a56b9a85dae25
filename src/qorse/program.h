#pragma once
// The program as it is wired, in one place: the world's content that the Game takes over and
// the message handlers of every subsystem. `main`, the tests, the fuzz targets and the
// benchmarks all build their games through it, so that each runs the program's own world.

#include <vector>

#include "game/game.h"

namespace qorse {

class CitiesState;
class CombatState;
class FindMoveService;
class FixedArmies;
class World;

namespace net {
class MessageHandlers;
}

// What was attached, for those that look into the parts; the game owns them.
struct ProgramWorld {
    World* world = nullptr;
    FixedArmies* armies = nullptr;
    CitiesState* cities = nullptr;
    CombatState* combat = nullptr;
    FindMoveService* find_move = nullptr;  // its worker starts with Game::StartFindMoveThread
};

// The world's content: every library registers the kinds of map object it owns, and the
// Game takes over the world, the fixed armies, the cities, the combat, the computer players
// and the find-move service.
ProgramWorld BuildProgramWorld(Game& game);

// The one list of the game's message tables: every subsystem's handlers, applied to the game
// or to its world (the program's world must be attached first).
// The network's own session messages are its own (NetworkFrame enters them).
void RegisterGameMessageHandlers(net::MessageHandlers& handlers, Game& game);
// The type of every row of those tables, in the order they are entered.
std::vector<int> GameMessageHandlerTypes();

}  // namespace qorse
