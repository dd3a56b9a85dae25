#pragma once
// The one equality rule of the language, shared by `eq`, `ne` and the operators that search
// for a value: names by id whatever their literal bit, numbers by value after promotion,
// everything else (strings, arrays, dictionaries) by identity of the tag word and value.

#include "script/interpreter.h"

namespace qorse {

bool ObjectsEqual(Interpreter& in, ScriptObject a, ScriptObject b);

}  // namespace qorse
