#pragma once
// The game's rules over a player record that reach beyond it: the leader and the heirs are
// units of the player's armies, found by sprite id through the Game's world part and looked up
// again after anything that may have changed them; the flag kel and the aura's layers live in
// the graphic pool, reached through the Game's kel service; the flag source is a procedure of
// the Game's interpreter. The record itself is state/player.h.

#include <cstdint>

#include "script/object.h"
#include "state/player.h"

namespace qorse {

class Game;
class Interpreter;

// ---- leader and heirs (player_leader.cpp) ----
// Where the player's leader is: the id of its army (as `Game::FindArmy` knows it, the holder's
// id for an army in a city, building or terrain sprite) and its unit index; -1 and -1 when the
// player has none. Finding it updates the leader army, type and unit type.
void FindLeader(Game& game, Player& p, int32_t* army_id, int32_t* unit_index);
// A negative type only in a network game, and then nothing else changes. Otherwise the type
// must be in the unit-type table (without a table no type is) and gives the leader type,
// faith and race.
int SetLeaderUnitType(Game& game, Player& p, int32_t unit_type, bool network_game);
// The unit has become the player's leader: the leader type and unit type are its, and the race
// and faith its type's.
void SetLeaderFromUnit(Game& game, Player& p, int32_t army_id, int32_t unit_index);
// The heir takes the leader's mark, the leader (if any) the heir's. No message is sent and the
// leader fields stay: the next search finds the new leader. 0 when the unit is no heir.
int SetHeirAsLeader(Game& game, Player& p, int32_t army_id, int32_t unit_index);
// Runs the procedure with (army id, unit index) of every heir in the player's armies that are
// not prisoners, until a pass ends with `exit`.
void EnumHeirs(Game& game, Player& p, Interpreter& in, ScriptObject proc);

// ---- the flag (player_flag.cpp) ----
// Stores the source (a file name, or a procedure that answers one for a graphics set) and the
// offsets, and plays the kel it names; 0 when there is no such kel or no player.
int SetFlagKel(Game& game, Player& p, ScriptObject source, int32_t offset_x, int32_t offset_y);
// The graphic-pool slot of the player's flag kel for the current graphics set, made or reloaded
// first when needed (the source procedure runs then); -1 when there is none.
int32_t GetFlagKel(Game& game, Player& p);
// Unloads the flag kel; its slot is kept for the next one.
void ReleaseFlagKel(Game& game, Player& p);

// ---- the aura (player_aura.cpp) ----
// A negative type, or one the aura-type table does not hold, clears the aura and leaves the
// owner data as it was. Otherwise the layers play the type's kels and the speed is the type's.
// Without an aura-type table a type that is not negative is kept as given, with no layers. The
// type's sound is the sound manager's, which does not play auras yet. The types and kels are
// those of `game` (null: none).
void SetAuraType(Game* game, Aura& aura, int32_t type, int32_t owner_data, int32_t sound_id);

}  // namespace qorse
