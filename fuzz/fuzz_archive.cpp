// Opens arbitrary bytes as a script archive and reads every entry it admits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "fuzz_archive_input.pkx";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (auto archive = qorse::platform::Archive::Open(path)) {
        std::string bytes;
        for (int i = 0; i < archive->Count(); ++i) archive->Read(i, &bytes);
    }
    return 0;
}
