/*
 * Every overload ends in the Game one, whose dynamic_cast gives null both when the game has no
 * combat part and when that part is not a CombatState.
 */
#include "combat/combat_of.h"

#include "app/app.h"
#include "armies/army.h"
#include "combat/combat_state.h"
#include "game/game.h"
#include "world/world.h"

namespace qorse {

CombatState* CombatOf(Game& game) { return dynamic_cast<CombatState*>(game.combat()); }

CombatState* CombatOf(World& world) { return CombatOf(world.game()); }

CombatState* CombatOf(const Army& army) {
    Game* game = army.GetGame();
    return game ? CombatOf(*game) : nullptr;
}

CombatState* CombatOf(Interpreter& in) {
    Game* game = GameOf(in);
    return game ? CombatOf(*game) : nullptr;
}

}  // namespace qorse
