/*
 * Starts a combat state with both result records entirely free.
 */
#include "combat/combat_state.h"

#include "world/map.h"

namespace qorse {

CombatState::CombatState() {
    for (CombatRecord& r : result_records) ClearResultRecord(r);
}

}  // namespace qorse
