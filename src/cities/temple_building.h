#pragma once
// What SET_CITY_BUILDING does for a temple (a terrain sprite whose type names a faith).

#include "cities/building_messages.h"

namespace qorse {

class Tree;
class World;

// Raises the building of the message's type and level next to the temple's city (the first
// city of its faith), for the payer, who pays; payer -1 builds it free for the city's owner.
// Faith -1 gives the building the temple's faith. 0 when the temple cannot build for the
// payer, the payer cannot afford it, or no cell near the city takes it.
int AddTempleBuilding(World& world, Tree& temple, const SetCityBuildingMessage& m);

}  // namespace qorse
