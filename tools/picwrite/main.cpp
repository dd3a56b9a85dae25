// Writes the test and demo pictures.
//
//   picwrite NAME OUT [--ilbm] [--packing=runs|literals|rows|noops|none]
//                                   one named picture (see --list) as an IFF picture; by
//                                   default chunky "PBM " packed with ByteRun1
//   picwrite corpus FOLDER           the seed pictures of the picture fuzzer
//   picwrite --list                  the names, with each picture's size
//
// The font picture holds the characters 32 to 126 in that order, in one row of cells of
// 6 x 10 pixels. Exit status: 0 done, 1 an error, 2 wrong usage.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "picwrite.h"

namespace {

namespace pw = qorse::picwrite;

int Usage() {
    std::fprintf(stderr,
                 "usage: picwrite NAME OUT [--ilbm] [--packing=runs|literals|rows|noops|none]\n"
                 "       picwrite corpus FOLDER\n"
                 "       picwrite --list\n");
    return 2;
}

bool ParsePacking(std::string_view v, pw::Packing* out) {
    if (v == "runs") *out = pw::Packing::kRuns;
    else if (v == "literals") *out = pw::Packing::kLiterals;
    else if (v == "rows") *out = pw::Packing::kAcrossRows;
    else if (v == "noops") *out = pw::Packing::kWithNoOps;
    else if (v == "none") *out = pw::Packing::kNone;
    else return false;
    return true;
}

int List() {
    for (std::string_view name : pw::FixtureNames()) {
        pw::IndexedImage image;
        pw::MakeFixture(name, &image);
        std::printf("%.*s\t%d x %d\n", static_cast<int>(name.size()), name.data(), image.width, image.height);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Corpus(const std::string& folder) {
    for (const pw::SeedFile& seed : pw::FuzzSeeds()) {
        const std::string path = folder + "/" + seed.name;
        if (!pw::WriteFile(path, seed.bytes)) {
            std::fprintf(stderr, "picwrite: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) return List();
    if (argc == 3 && std::strcmp(argv[1], "corpus") == 0) return Corpus(argv[2]);
    if (argc < 3 || argv[1][0] == '-') return Usage();
    pw::LbmOptions options;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--ilbm") {
            options.form = pw::Form::kIlbm;
        } else if (arg.starts_with("--packing=")) {
            if (!ParsePacking(arg.substr(10), &options.packing)) return Usage();
        } else {
            return Usage();
        }
    }
    pw::IndexedImage image;
    if (!pw::MakeFixture(argv[1], &image)) {
        std::fprintf(stderr, "picwrite: no picture named %s (see picwrite --list)\n", argv[1]);
        return 1;
    }
    if (!pw::WriteFile(argv[2], pw::EncodeLBM(image, options))) {
        std::fprintf(stderr, "picwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
