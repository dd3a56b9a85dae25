#pragma once
// The operators of several tables in one list, in the order given, for an interpreter that
// runs the operators of more than one file together.

#include <initializer_list>
#include <span>
#include <vector>

#include "script/interpreter.h"

namespace qorse::testing {

inline std::vector<OperatorEntry> OperatorsOf(std::initializer_list<std::span<const OperatorEntry>> tables) {
    std::vector<OperatorEntry> ops;
    for (std::span<const OperatorEntry> table : tables) ops.insert(ops.end(), table.begin(), table.end());
    return ops;
}

}  // namespace qorse::testing
