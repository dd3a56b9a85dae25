#include "platform/memory_status.h"

#include <fstream>
#include <sstream>
#include <string>

namespace qorse::platform {

int64_t AvailableMemoryBytes() {
    std::ifstream f("/proc/meminfo");
    if (!f) return -1;
    int64_t available = -1, swap = 0;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream fields(line);
        std::string key;
        int64_t kb = 0;
        if (!(fields >> key >> kb)) continue;
        if (key == "MemAvailable:") available = kb * 1024;
        if (key == "SwapFree:") swap = kb * 1024;
    }
    return available < 0 ? -1 : available + swap;
}

}  // namespace qorse::platform
