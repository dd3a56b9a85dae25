// Scrambles script files the way the engine's loader unscrambles them.
//
//   gsscramble INPUT OUTPUT

#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "script/descrambler.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gsscramble INPUT OUTPUT\n");
        return 2;
    }
    std::string data;
    // The whole file is in memory before the output is opened, so INPUT and OUTPUT may name the
    // same file.
    if (!qorse::platform::ReadWholeFile(argv[1], &data)) {
        std::fprintf(stderr, "gsscramble: cannot read %s\n", argv[1]);
        return 1;
    }
    qorse::Descrambler d;
    // Works in place on the buffer, whose length stays the same; a refusal leaves an existing
    // OUTPUT untouched.
    if (!d.Scramble(reinterpret_cast<unsigned char*>(data.data()), data.size())) {
        std::fprintf(stderr, "gsscramble: %s is empty or its first byte is 128 or more; it would read as scrambled already\n", argv[1]);
        return 1;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    // Closing is part of the test because buffered bytes may reach the disk only then.
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "gsscramble: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
