#pragma once
// The operators of regions: drawing borders and finding or growing regions, their names,
// peoples and owners, and walks over the armies, cities, neighbours and border cells of a
// region. A region id outside the list stands for the default region, so no operator fails
// on a bad id.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> RegionOperators();

}  // namespace qorse
