#pragma once

#include <cstdint>
#include <span>

namespace qorse {

struct ConstantEntry {
    const char* name;
    int32_t value;
};

// The named integer constants every script sees, in the order the system dictionary takes them.
std::span<const ConstantEntry> ConstantTable();

inline constexpr int kConstantCount = 1175;

}  // namespace qorse
