// Writes the test and demo kels.
//
//   kelwrite figure OUT [--encoding=NAME] [--mirrored]
//                          the demo's walking figure as OUT, and its sequence-name header
//                          beside it (OUT cut at its first full stop, then ".H"); by default
//                          run-length encoded with eight stored directions, with --mirrored
//                          five stored and three mirrored
//   kelwrite tree OUT      the demo's tree
//   kelwrite pathball OUT  the demo's path balls
//   kelwrite siege OUT --piece=wall|ladder|gate|aura   a piece of the demo's siege
//   kelwrite unit OUT --look=NAME --colour=N
//                          a demo unit figure (spearman, archer, rider) in colour ramp N
//                          (1..14), and its header beside it
//   kelwrite flag OUT --colour=N
//                          a player's flag in colour ramp N, and its header beside it
//   kelwrite cursor OUT    the demo's pointer, a sequence for each cursor type, and its
//                          header beside it
//   kelwrite pattern OUT --encoding=NAME [--size=WxH] [--frames=N]
//                          the test pattern: one sequence, one direction, N frames (1)
//   kelwrite corpus FOLDER the seed kels and headers of the kel fuzzer
//   kelwrite --list        the encoding names
//
// Exit status: 0 done, 1 an error, 2 wrong usage.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "kelwrite.h"

namespace {

namespace kw = qorse::kelwrite;

int Usage() {
    std::fprintf(stderr,
                 "usage: kelwrite figure OUT [--encoding=NAME] [--mirrored]\n"
                 "       kelwrite tree OUT\n"
                 "       kelwrite pathball OUT\n"
                 "       kelwrite siege OUT --piece=wall|ladder|gate|aura\n"
                 "       kelwrite unit OUT --look=NAME --colour=N\n"
                 "       kelwrite flag OUT --colour=N\n"
                 "       kelwrite cursor OUT\n"
                 "       kelwrite pattern OUT --encoding=NAME [--size=WxH] [--frames=N]\n"
                 "       kelwrite corpus FOLDER\n"
                 "       kelwrite --list\n");
    return 2;
}

bool Write(const std::string& path, std::span<const uint8_t> bytes) {
    if (bytes.empty() || !kw::WriteFile(path, bytes)) {
        std::fprintf(stderr, "kelwrite: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int Corpus(const std::string& folder) {
    for (const kw::SeedFile& seed : kw::FuzzSeeds())
        if (!Write(folder + "/" + seed.name, seed.bytes)) return 1;
    return 0;
}

bool ParseSize(std::string_view v, int32_t* w, int32_t* h) {
    return std::sscanf(std::string(v).c_str(), "%dx%d", w, h) == 2 && *w > 0 && *h > 0 && *w <= 4096 &&
           *h <= 4096;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (kw::Encoding e : kw::AllEncodings()) {
            const std::string_view name = kw::EncodingName(e);
            std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "corpus") == 0) return Corpus(argv[2]);
    if (argc < 3) return Usage();
    const std::string_view what = argv[1];
    const std::string out = argv[2];
    std::optional<kw::Encoding> encoding;
    bool mirrored = false;
    int32_t w = 64, h = 64, frames = 1, colour = 1;
    std::optional<kw::UnitLook> look;
    std::optional<kw::SiegePiece> piece;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--encoding=")) {
            encoding = kw::EncodingFromName(arg.substr(11));
            if (!encoding) return Usage();
        } else if (arg.starts_with("--look=")) {
            look = kw::UnitLookFromName(arg.substr(7));
            if (!look) {
                std::fprintf(stderr, "kelwrite: no look named %s; the looks are spearman, archer and rider\n",
                             std::string(arg.substr(7)).c_str());
                return 2;
            }
        } else if (arg.starts_with("--piece=")) {
            piece = kw::SiegePieceFromName(arg.substr(8));
            if (!piece) return Usage();
        } else if (arg.starts_with("--colour=")) {
            colour = std::atoi(std::string(arg.substr(9)).c_str());
            if (colour < 1 || colour > 14) return Usage();
        } else if (arg == "--mirrored") {
            mirrored = true;
        } else if (arg.starts_with("--size=")) {
            if (!ParseSize(arg.substr(7), &w, &h)) return Usage();
        } else if (arg.starts_with("--frames=")) {
            frames = std::atoi(std::string(arg.substr(9)).c_str());
            if (frames < 1 || frames > 1000) return Usage();
        } else {
            return Usage();
        }
    }
    if (what == "figure") {
        const kw::EncodeResult kel = kw::EncodeKel(kw::DemoFigure(encoding.value_or(kw::Encoding::kRunLength), mirrored));
        const std::string header = kw::DemoFigureHeader();
        if (!Write(out, kel.bytes)) return 1;
        return Write(kw::HeaderName(out), std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size())) ? 0 : 1;
    }
    const auto with_header = [&out](const kw::KelDescription& kel, const std::string& header) {
        if (!Write(out, kw::EncodeKel(kel).bytes)) return 1;
        return Write(kw::HeaderName(out), std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size())) ? 0 : 1;
    };
    if (what == "unit" && look) return with_header(kw::DemoUnit(*look, colour), kw::DemoUnitHeader());
    if (what == "flag") return with_header(kw::DemoFlag(colour), kw::DemoFlagHeader());
    if (what == "cursor") return with_header(kw::DemoCursors(), kw::DemoCursorHeader());
    if (what == "tree") return Write(out, kw::EncodeKel(kw::DemoTree()).bytes) ? 0 : 1;
    if (what == "siege" && piece) return Write(out, kw::EncodeKel(kw::DemoSiegePiece(*piece)).bytes) ? 0 : 1;
    if (what == "pathball") return Write(out, kw::EncodeKel(kw::DemoPathBall()).bytes) ? 0 : 1;
    if (what == "pattern" && encoding) {
        const kw::EncodeResult kel = kw::EncodeKel(kw::TestPattern(*encoding, w, h, 1, 1, frames));
        if (!kel.error.empty()) std::fprintf(stderr, "kelwrite: %s\n", kel.error.c_str());
        return Write(out, kel.bytes) ? 0 : 1;
    }
    return Usage();
}
