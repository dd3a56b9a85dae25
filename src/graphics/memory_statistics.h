#pragma once
// The memory statistics: the live-byte counter of each class of the game's objects, the
// terrain view's and the interpreter's, in the order scripts see them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/interpreter.h"

namespace qorse {

struct MemoryStatistic {
    const char* label;
    int32_t value;
};

// The 49 counters in table order. Classes whose objects do not exist here yet count 0.
std::vector<MemoryStatistic> CollectMemoryStatistics(Interpreter& in);

// `memorystatistics`, `enummemorystatistics`.
std::span<const OperatorEntry> MemoryStatisticsOperators();

}  // namespace qorse
