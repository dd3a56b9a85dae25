// Where the game tick and the army tick reach the order rules: through the combat part,
// since the frame and the armies sit below the combat.

#include "app/game_scripts.h"
#include "armies/army.h"
#include "combat/close_combat.h"
#include "combat/combat_state.h"
#include "combat/order_replication.h"
#include "combat/orders.h"
#include "world/map.h"
#include "world/world.h"

namespace qorse {

void CombatState::SendPendingOrders(Game& game) { qorse::SendPendingOrders(game); }
void CombatState::ExecuteOrder(Army& army) { qorse::ExecuteOrder(army); }
void CombatState::StrikeTarget(Army& army) { qorse::StrikeTarget(army); }
void CombatState::FaceOrderTarget(Army& army) { qorse::FaceOrderTarget(army); }
void CombatState::RetinueBerserkOnKiller(Army& army) { qorse::RetinueBerserkOnKiller(army); }
void CombatState::CheckPursuit(Army& army) { qorse::CheckPursuit(army); }

void CombatState::ResolveAutocalc(Game& game) {
    Interpreter* in = ScriptsOf(game);
    World* world = WorldOf(game);
    if (in && world) session.autocalc.Resolve(*world, *in, true);
}

void CombatState::StartCombatAI(Game& game, int32_t player) {
    if (World* world = WorldOf(game)) tactical_ai.Start(*world, player);
}

void CombatState::GateFell(Army& gate) {
    Map* map = gate.GetMap();
    if (!map || gate.id != walls.gate_army) return;
    walls.gate_state = kGateDestroyed;
    walls.ClearGatePassage(*map);
}

}  // namespace qorse
