// Damaged kels: thousands of truncated and byte-flipped copies of the writer's seed kels and
// headers are either refused whole or load and decode every frame within the frame's bounds.
// The buffers are exactly as large as the frames, so that the sanitizer build catches any
// write or read outside them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kel_test_util.h"

namespace qorse {
namespace {

using namespace testing;

// A small deterministic generator: the same mutations on every run.
struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

struct Outcome {
    int loaded = 0;
    int refused = 0;
    int frames = 0;
};

void LoadAndDecodeEverything(std::vector<uint8_t> bytes, Outcome* outcome) {
    KelEntry* entry = nullptr;
    const int result = TheKelEngine()->Load(bytes, &entry);
    if (result != kKelLoaded) {
        ASSERT_EQ(result, kKelBadFile);
        ++outcome->refused;
        return;
    }
    ++outcome->loaded;
    const KelFile& file = *entry->file;
    for (const KelFrame& frame : file.frames()) {
        ASSERT_LE(frame.width, file.max_width());
        ASSERT_LE(frame.height, file.max_height());
        std::vector<uint8_t> tight(static_cast<size_t>(frame.pixel_count()));
        KelDecodeFrameToBuffer(*entry, frame, tight, false);
        for (bool mirror : {false, true}) {
            std::vector<uint8_t> rows(static_cast<size_t>(frame.pixel_count()));
            KelDecodeFrame(*entry, frame, KelTarget{rows.data(), frame.width, frame.height, frame.width}, nullptr,
                           mirror);
        }
        for (const KelHotspot& h : file.Hotspots(frame)) (void)h;
        ++outcome->frames;
    }
    // Every presented lookup of every sequence stays inside the file.
    for (int32_t s = 0; s < file.sequence_count(); ++s) {
        const int32_t directions = file.sequences()[static_cast<size_t>(s)].PresentedDirections();
        for (int32_t d = -1; d <= directions; ++d)
            for (int32_t k = -1; k <= file.PresentedFrames(s, d); ++k)
                if (const auto ref = file.Lookup(s, d, k)) {
                    ASSERT_LT(ref->index, file.frames().size());
                }
    }
    entry->Unload();
}

TEST_F(KelEngineTest, TruncatedAndFlippedKelsAreRefusedOrStayInBounds) {
    Outcome outcome;
    Lcg rng{12345};
    for (const kw::SeedFile& seed : kw::FuzzSeeds()) {
        if (!seed.name.ends_with(".kel")) continue;
        ASSERT_FALSE(seed.bytes.empty()) << seed.name;
        // Every length below the header's, and every eleventh beyond it.
        for (size_t n = 0; n < seed.bytes.size(); n += n < 40 ? 1 : 11)
            LoadAndDecodeEverything(std::vector<uint8_t>(seed.bytes.begin(), seed.bytes.begin() + static_cast<ptrdiff_t>(n)),
                                    &outcome);
        for (int i = 0; i < 400; ++i) {
            std::vector<uint8_t> bytes = seed.bytes;
            const int flips = 1 + static_cast<int>(rng.Next() % 4);
            for (int f = 0; f < flips; ++f) {
                // Half the flips land in the structure and data behind the palette.
                const size_t span = bytes.size() > 1056 && rng.Next() % 2 ? bytes.size() - 1056 : bytes.size();
                const size_t at = bytes.size() - span + rng.Next() % span;
                bytes[at] = static_cast<uint8_t>(rng.Next());
            }
            LoadAndDecodeEverything(std::move(bytes), &outcome);
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(outcome.loaded, 1000);
    EXPECT_GT(outcome.refused, 1000);
    EXPECT_EQ(engine().entries_in_use(), 0);
}

TEST(KelHeaderMutationTest, DamagedHeadersParseToDefinesOrNothing) {
    Lcg rng{777};
    std::string seed;
    for (const kw::SeedFile& s : kw::FuzzSeeds())
        if (s.name.ends_with(".H")) seed.assign(s.bytes.begin(), s.bytes.end());
    ASSERT_FALSE(seed.empty());
    size_t defines = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = seed.substr(0, rng.Next() % (seed.size() + 1));
        for (int f = 0; f < 3 && !text.empty(); ++f) text[rng.Next() % text.size()] = static_cast<char>(rng.Next());
        for (const KelHeaderDefine& d : ParseKelHeader(text)) {
            EXPECT_LT(d.name.size(), 200u);
            ++defines;
        }
    }
    EXPECT_GT(defines, 1000u);
}

}  // namespace
}  // namespace qorse
