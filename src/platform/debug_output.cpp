/*
 * Appends each text to the chosen file, reopened per call, under a lock that keeps threads' texts
 * apart; a file that cannot be opened yields to standard error.
 */
#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qorse::platform {

void DebugOutput(std::string_view text) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    const char* path = std::getenv("QORSE_DEBUG_OUTPUT");
    if (path && *path) {
        if (std::FILE* f = std::fopen(path, "ab")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            return;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace qorse::platform
