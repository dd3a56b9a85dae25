#pragma once
// The per-tick handlers of the move orders (with the sidestep), flight, waypoint walks,
// distraction, parry, and the breath and web abilities.

namespace qorse {

class Army;

// Runs the handler of the army's order code when it is one of those; false otherwise.
bool ExecuteMoveAndSpecialOrder(Army& army);

}  // namespace qorse
