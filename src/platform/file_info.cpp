#include "platform/file_info.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/paths.h"

namespace qorse::platform {

namespace {

// Reads fstat of the file opened for reading, as the game's checks opened it.
bool StatOpened(const std::string& path, struct stat* st) {
    const int fd = ::open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fstat(fd, st) == 0 && !S_ISDIR(st->st_mode);
    ::close(fd);
    return ok;
}

int32_t Clamp(uint64_t v) { return static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX)); }

bool IsDriveRoot(const std::string& root) {
    const bool letter = root.size() >= 2 && root[1] == ':' &&
                        ((root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z'));
    return letter && (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/')));
}

}  // namespace

bool FileSize(const std::string& path, int64_t* size) {
    struct stat st;
    if (!StatOpened(path, &st)) return false;
    *size = static_cast<int64_t>(st.st_size);
    return true;
}

bool FileWriteTime(const std::string& path, int64_t* ns) {
    struct stat st;
    if (!StatOpened(path, &st)) return false;
    *ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool GetDiskSpace(const std::string& root, DiskSpace* out) {
    *out = DiskSpace{};
    const std::string path = IsDriveRoot(root) ? std::string(".") : ResolvePath(root);
    struct statvfs vfs;
    if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return false;
    const uint64_t fragment = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (fragment == 0) return false;
    const uint64_t sector = fragment % 512 == 0 ? 512 : fragment;
    out->bytes_per_sector = Clamp(sector);
    out->sectors_per_cluster = Clamp(fragment / sector);
    out->free_clusters = Clamp(vfs.f_bavail);
    out->total_clusters = Clamp(vfs.f_blocks);
    return true;
}

bool DebuggerAttached() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

void BreakIntoDebugger() {
    if (DebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace qorse::platform
