#pragma once
// The armies that map objects hold and the procedures of terrain sprites: the rules of
// ADD_SPRITE_UNIT and SET_SPRITE_PROC, and the terrain sprites' brain.

#include <cstdint>

namespace qorse {

class World;

// A unit of the type into the army of the map object (a terrain sprite, a building or a
// city), the army made first when the object has none: for `owner` when it is a player
// 0..15, else for the object's owner. The unit's index after the army's units are arranged
// goes to *index (-1 when it cannot be found); 0, and the object as it was, when no unit was
// added.
int AddSpriteUnit(World& world, int32_t object, int32_t unit_type, int32_t owner, int32_t* index);
// The terrain sprite's procedure id; nothing when there is no such terrain sprite.
void SetTerrainSpriteProc(World& world, int32_t sprite_id, int32_t procedure_id);
// The brain of the terrain sprites, run when an army arrives at its destination: it is given
// the army's id and the value.
void RunTerrainSpriteBrain(World& world, int32_t army_id, int32_t value);

}  // namespace qorse
