#include "platform/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

void SetFileWriterForTests(FileWriter writer) { g_writer.store(writer); }

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* reason) {
    // The temporary file is made with the mode a new file gets (the user's umask applies), as
    // writing the file in place would have done.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(g_serial++) + ".tmp";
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
