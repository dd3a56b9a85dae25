#pragma once
// What the original asked of the system's memory status (free physical memory and free page
// file), answered on Linux by the kernel's estimate of available memory plus the free swap.

#include <cstdint>

namespace qorse::platform {

// Bytes still available; negative when the system does not say.
int64_t AvailableMemoryBytes();

}  // namespace qorse::platform
