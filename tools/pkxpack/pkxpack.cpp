// Packs game data files into a .pkx archive, or lists one.
//
//   pkxpack ARCHIVE FILE...    files named relative to the current folder; "demo/title.gs" is
//                              stored as "DEMO\TITLE.GS", entries in the order given
//   pkxpack --list ARCHIVE     one line per entry: its name, a tab, its size in bytes
//
// Exit status: 0 done, 1 an error, 2 wrong usage.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/archive.h"
#include "platform/paths.h"

namespace {

namespace platform = qorse::platform;

int Usage() {
    std::fprintf(stderr, "usage: pkxpack ARCHIVE FILE...\n       pkxpack --list ARCHIVE\n");
    return 2;
}

int List(const char* path) {
    std::string reason;
    auto archive = platform::Archive::Open(path, &reason);
    if (!archive) {
        std::fprintf(stderr, "pkxpack: %s: %s\n", path, reason.c_str());
        return 1;
    }
    for (int i = 0; i < archive->Count(); ++i) {
        const platform::ArchiveEntry& e = archive->Entry(i);
        std::printf("%s\t%u\n", e.name.c_str(), e.size);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Pack(const char* path, int count, char** files) {
    std::vector<platform::ArchiveInput> inputs;
    for (int i = 0; i < count; ++i) {
        platform::ArchiveInput in;
        std::string reason;
        if (!platform::ArchiveNameForPath(files[i], &in.name, &reason)) {
            std::fprintf(stderr, "pkxpack: %s\n", reason.c_str());
            return 1;
        }
        std::error_code ec;
        auto status = std::filesystem::status(files[i], ec);
        if (!std::filesystem::is_regular_file(status)) {
            const char* what = !std::filesystem::exists(status)        ? "no such file"
                               : std::filesystem::is_directory(status) ? "a folder; name its files"
                                                                       : "not a regular file";
            std::fprintf(stderr, "pkxpack: %s: %s\n", files[i], what);
            return 1;
        }
        if (!platform::ReadWholeFile(files[i], &in.data)) {
            std::fprintf(stderr, "pkxpack: cannot read %s\n", files[i]);
            return 1;
        }
        inputs.push_back(std::move(in));
    }
    std::string reason;
    if (!platform::WriteArchiveFile(path, inputs, &reason)) {
        std::fprintf(stderr, "pkxpack: %s\n", reason.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) return argc == 3 ? List(argv[2]) : Usage();
    if (argc < 3 || argv[1][0] == '-') return Usage();
    return Pack(argv[1], argc - 2, argv + 2);
}
