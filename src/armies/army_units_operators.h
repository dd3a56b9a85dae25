#pragma once
// removeunits removearmy dismissunit addunit naddunit addunitnow addextramilitaryunitnow
// setresourcechangecallback getresourcechangecallback transformtouniqueunit.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> ArmyUnitsOperators();

}  // namespace qorse
