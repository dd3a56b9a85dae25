/*
 * Turns path texts into names that can be opened, and moves whole byte strings through C streams.
 * ResolvePath normalises separators, tries the name as it stands, and only then searches folder by
 * folder. The file functions take a path as given, so a caller that wants the case-blind lookup
 * resolves it first.
 */
#include "platform/paths.h"

#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <system_error>

namespace qorse::platform {

namespace fs = std::filesystem;

std::string NormalizeSeparators(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string ResolvePath(std::string_view path) {
    std::string norm = NormalizeSeparators(path);
    std::error_code ec;
    if (norm.empty() || fs::exists(norm, ec)) return norm;

    std::string result;
    size_t pos = 0;
    if (norm[0] == '/') {
        result = "/";
        pos = 1;
    }
    // A component with no match stays as written and the walk goes on: a missing "Data/new.txt"
    // beside a folder "data" gives "data/new.txt".
    while (pos <= norm.size()) {
        size_t next = norm.find('/', pos);
        if (next == std::string::npos) next = norm.size();
        std::string part = norm.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty()) continue;
        std::string base = result.empty() ? "." : result;
        std::string candidate = result + part;
        // An exact name wins over one that differs in case. Folder listings leave out "." and
        // "..", so these are kept as they are.
        if (!fs::exists(candidate, ec) && part != "." && part != "..") {
            for (const auto& entry : fs::directory_iterator(base, ec)) {
                std::string name = entry.path().filename().string();
                if (strcasecmp(name.c_str(), part.c_str()) == 0) {
                    candidate = result + name;
                    break;
                }
            }
        }
        result = candidate;
        // A slash is added only where one was, so a trailing one survives while doubled ones
        // shrink to one.
        if (next < norm.size()) result += "/";
    }
    return result;
}

bool AppendToFile(const std::string& path, std::string_view data) {
    std::FILE* stream = path == "/dev/stdout" ? stdout : path == "/dev/stderr" ? stderr : nullptr;
    if (stream) {
        bool ok = std::fwrite(data.data(), 1, data.size(), stream) == data.size();
        return std::fflush(stream) == 0 && ok;
    }
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose writes out what is still buffered, so its result counts too; it stands first so that
    // f is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string ProgramFilePath() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace qorse::platform
