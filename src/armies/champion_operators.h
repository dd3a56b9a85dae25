#pragma once
// The operators of champions, infection and polymorph, the unit order, healing and the
// indicator images.

#include <cstdint>
#include <span>

#include "script/interpreter.h"

namespace qorse {

class World;

// The first unit with the unique id, walking every army the world holds in list order and
// its units in order; false (-1 and -1) when none has it.
bool FindUnitByUniqueId(World& world, int32_t unique_id, int32_t* army_id, int32_t* unit);

std::span<const OperatorEntry> ChampionOperators();

}  // namespace qorse
