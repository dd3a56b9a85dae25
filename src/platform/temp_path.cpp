/*
 * Chooses the temporary folder anew at each call, keeping nothing between calls.
 */
#include "platform/temp_path.h"

#include <cstdlib>
#include <sys/stat.h>

namespace qorse::platform {

namespace {

bool IsFolder(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string TempPath() {
    std::string path;
    if (const char* env = std::getenv("TMPDIR"); env && *env && IsFolder(env))
        path = env;
    else if (IsFolder("/tmp"))
        path = "/tmp";
    else
        return {};
    // Either branch leaves path non-empty, so back() is valid: "/tmp" becomes "/tmp/", "/tmp/"
    // stays.
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace qorse::platform
