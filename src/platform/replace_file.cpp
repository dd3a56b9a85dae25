#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qorse::platform {

namespace {

long SystemWrite(int fd, const void* data, size_t size) { return static_cast<long>(::write(fd, data, size)); }

std::atomic<FileWriter> g_writer{nullptr};
std::atomic<unsigned> g_serial{0};

bool WriteAll(int fd, std::string_view bytes) {
    const FileWriter hook = g_writer.load();
    const FileWriter write = hook ? hook : SystemWrite;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        errno = 0;
        const long put = write(fd, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0 || errno == 0) errno = ENOSPC;
            return false;
        }
        p += put;
        left -= static_cast<size_t>(put);
    }
    return true;
}

void SetReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// The temporary file of one replacement: the target's name, the writing process and a
// number of that process's own.
std::string TemporaryName(const std::string& path, long pid, unsigned serial) {
    return path + "." + std::to_string(pid) + "-" + std::to_string(serial) + ".tmp";
}

// The process that wrote `name` when it is a temporary file of `base` ("BASE.PID-N.tmp"),
// else 0.
long TemporaryWriter(std::string_view name, std::string_view base) {
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return 0;
    std::string_view rest = name.substr(base.size() + 1);
    constexpr std::string_view kSuffix = ".tmp";
    if (rest.size() <= kSuffix.size() || rest.substr(rest.size() - kSuffix.size()) != kSuffix) return 0;
    rest.remove_suffix(kSuffix.size());
    const size_t dash = rest.find('-');
    auto digits = [](std::string_view d) {
        return !d.empty() && d.size() <= 10 && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
        return 0;
    const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
    return pid <= INT32_MAX ? pid : 0;
}

// A replacement of the same target that was killed before its rename left its temporary
// file; the next replacement removes those whose process has ended. A live writer's file
// (another process saving the same target right now, or this one on another thread) stays.
void RemoveStaleTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const long writer = TemporaryWriter(entry->d_name, base);
        if (writer <= 0 || writer == self) continue;
        if (::kill(static_cast<pid_t>(writer), 0) == 0 || errno != ESRCH) continue;
        const std::string stale = folder + "/" + entry->d_name;
        struct stat st;
        if (::lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(stale.c_str());
    }
    ::closedir(dir);
}

}  // namespace

void SetFileWriterForTests(FileWriter writer) { g_writer.store(writer); }

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* reason) {
    // The temporary file is made with the mode a new file gets (the user's umask applies), as
    // writing the file in place would have done.
    RemoveStaleTemporaries(path);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TemporaryName(path, static_cast<long>(::getpid()), g_serial++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        SetReason(reason, "cannot create a temporary file beside " + path + ": " + std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int saved = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    if (ok) saved = errno;
    ::unlink(temp.c_str());
    SetReason(reason, "cannot write " + path + ": " + std::strerror(saved));
    return false;
}

}  // namespace qorse::platform
