// wavwrite tone OUT [--rate=N] [--bits=8|16] [--channels=1|2] [--ms=N] [--period=N]
//          [--amplitude=F] [--noise] [--seed=N]
// wavwrite damaged KIND OUT
// wavwrite corpus DIR       every damaged kind and a few good files, for the fuzzer
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wavwrite.h"

namespace {

// Matches only when '=' follows the whole name, so "--rate=8000" with the name "--rate" leaves
// value at "8000". Otherwise value stays untouched. arg[n] is read only after the first n
// characters have matched, so it stays within the string.
bool Option(const char* arg, const char* name, const char** value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    *value = arg + n + 1;
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: wavwrite tone OUT [--rate=N --bits=N --channels=N --ms=N --period=N --amplitude=F --noise --seed=N]\n"
                         "       wavwrite damaged KIND OUT\n       wavwrite corpus DIR\n");
    return 2;
}

}  // namespace

// Every command needs at least one argument after its name, so argv[2] is present past the first
// check. The status is 0 when done, 1 when a file can't be written and 2 for wrong usage or an
// unknown kind.
int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    if (command == "tone") {
        wavwrite::Tone t;
        int32_t ms = 100;
        for (int i = 3; i < argc; ++i) {
            const char* v;
            if (Option(argv[i], "--rate", &v)) t.rate = std::atoi(v);
            else if (Option(argv[i], "--bits", &v)) t.bits = std::atoi(v);
            else if (Option(argv[i], "--channels", &v)) t.channels = std::atoi(v);
            else if (Option(argv[i], "--ms", &v)) ms = std::atoi(v);
            else if (Option(argv[i], "--period", &v)) t.period = std::atoi(v);
            else if (Option(argv[i], "--amplitude", &v)) t.amplitude = t.right_amplitude = std::atof(v);
            else if (Option(argv[i], "--seed", &v)) t.seed = static_cast<uint32_t>(std::atoi(v));
            else if (std::strcmp(argv[i], "--noise") == 0) t.noise = true;
            else return Usage();
        }
        // Worked out after the loop so that --rate and --ms may come in either order. The product
        // is 64-bit because 44100 * 60000 exceeds 32 bits; the defaults give 22050 * 100 / 1000 =
        // 2205 frames.
        t.frames = static_cast<int32_t>(static_cast<int64_t>(t.rate) * ms / 1000);
        return wavwrite::WriteFile(argv[2], wavwrite::File(t)) ? 0 : 1;
    }
    if (command == "damaged" && argc == 4) {
        const std::vector<uint8_t> bytes = wavwrite::Damaged(argv[2]);
        // No known kind yields an empty file, so empty bytes mean an unknown name.
        if (bytes.empty()) {
            std::string kinds;
            for (const std::string& kind : wavwrite::DamagedKinds()) kinds += (kinds.empty() ? "" : ", ") + kind;
            std::fprintf(stderr, "wavwrite: no damaged kind named %s; the kinds are %s\n", argv[2], kinds.c_str());
            return 2;
        }
        return wavwrite::WriteFile(argv[3], bytes) ? 0 : 1;
    }
    if (command == "corpus") {
        const std::string dir = argv[2];
        // The folder must already exist, as fopen creates none. The first failed write ends the
        // run.
        for (const std::string& kind : wavwrite::DamagedKinds())
            if (!wavwrite::WriteFile(dir + "/" + kind + ".wav", wavwrite::Damaged(kind))) return 1;
        wavwrite::Tone t;
        t.frames = 64;
        if (!wavwrite::WriteFile(dir + "/mono16.wav", wavwrite::File(t))) return 1;
        t.bits = 8;
        t.channels = 2;
        // Still 64 frames, now with a LIST chunk between "fmt " and "data" that a reader has to
        // step over.
        if (!wavwrite::WriteFile(dir + "/stereo8.wav", wavwrite::File(t, {wavwrite::Chunk("LIST", {1, 2, 3})}))) return 1;
        return 0;
    }
    return Usage();
}
