#pragma once
// The map and sprite operators of the scripts: positioning the map view, the location view's
// settings, and the enumerations of map objects.

#include <span>

#include "script/interpreter.h"

namespace qorse {

std::span<const OperatorEntry> MapScriptOperators();

}  // namespace qorse
