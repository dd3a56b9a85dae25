// Opens arbitrary bytes as a movie file. A movie that opens has a size inside the limits and
// at least one frame, and every frame it gives fills the size.

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoders read files: the input becomes one, in the fuzzer's own folder.
    static const std::string path = "fuzz_movie_input." + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string why;
    auto movie = qorse::platform::MovieDecoder::Open(path, &why);
    if (!movie) {
        Check(!why.empty());
        return 0;
    }
    Check(movie->width() >= 1 && movie->width() <= qorse::platform::kMaxMovieSide);
    Check(movie->height() >= 1 && movie->height() <= qorse::platform::kMaxMovieSide);
    Check(movie->frame_count() >= 1);
    std::vector<uint8_t> frame;
    std::array<uint8_t, 768> palette{};
    for (int32_t n = 0; n < movie->frame_count() && movie->DecodeNext(&frame, &palette); ++n)
        Check(frame.size() == static_cast<size_t>(movie->width()) * static_cast<size_t>(movie->height()));
    return 0;
}
