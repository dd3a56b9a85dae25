// moviewrite pattern OUT [--width=N] [--height=N] [--frames=N] [--fps=N] [--palette-change=N]
//                        [--border]
// The pattern movie of the tests and the demo's intro (see moviewrite.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "moviewrite.h"

// Options start at the third argument and are tried in order, so a repeated option takes its last
// value. Wrong usage or an unknown option returns 2 before the output file is touched; a failed
// write returns 1.
int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "pattern") != 0) {
        std::fprintf(stderr, "usage: moviewrite pattern OUT [--width=N --height=N --frames=N --fps=N --palette-change=N --border]\n");
        return 2;
    }
    int32_t width = 64, height = 48, count = 8, fps = 10, change = 4;
    bool border = false;
    for (int i = 3; i < argc; ++i) {
        const char* a = argv[i];
        // Matches NAME=NUMBER only when '=' follows the whole name: for "--fps=25" n is 5 and atoi
        // reads from the 6th index. Text that isn't a number gives 0.
        auto value = [a](const char* name, int32_t* out) {
            const size_t n = std::strlen(name);
            if (std::strncmp(a, name, n) != 0 || a[n] != '=') return false;
            *out = std::atoi(a + n + 1);
            return true;
        };
        if (value("--width", &width) || value("--height", &height) || value("--frames", &count) ||
            value("--fps", &fps) || value("--palette-change", &change))
            continue;
        if (std::strcmp(a, "--border") == 0) {
            border = true;
            continue;
        }
        std::fprintf(stderr, "moviewrite: unknown option %s\n", a);
        return 2;
    }
    std::string why;
    // A negative palette change keeps the first palette throughout.
    if (!moviewrite::Write(argv[2], width, height, fps, moviewrite::Pattern(width, height, count, change, border), &why)) {
        std::fprintf(stderr, "moviewrite: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
