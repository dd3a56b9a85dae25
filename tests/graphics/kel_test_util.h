#pragma once
// Kels for the kel tests, written by the kel writer and loaded through the engine.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/kel.h"
#include "graphics/kel_engine.h"
#include "graphics/kel_file.h"
#include "kelwrite.h"

namespace qorse::testing {

namespace kw = kelwrite;

inline std::vector<uint8_t> Written(const kw::KelDescription& kel) {
    kw::EncodeResult r = kw::EncodeKel(kel);
    EXPECT_TRUE(r.error.empty()) << r.error;
    return std::move(r.bytes);
}

inline std::unique_ptr<KelFile> Parsed(std::vector<uint8_t> bytes) {
    std::string error;
    std::unique_ptr<KelFile> file = KelFile::Parse(bytes, &error);
    EXPECT_TRUE(file) << error;
    return file;
}

// A frame of one colour with an inline registration point.
inline kw::Frame Solid(int32_t w, int32_t h, uint8_t colour, uint8_t flags = 0) {
    kw::Frame f = kw::MakeFrame(w, h, [colour](int32_t, int32_t) { return colour; });
    f.flags = flags;
    return f;
}

// One sequence of the given directions, each a list of frames.
inline kw::Sequence SequenceOf(std::vector<std::vector<kw::Frame>> directions, uint8_t kind = kw::kLoop,
                               bool mirrored = false) {
    kw::Sequence s;
    s.kind = kind;
    s.mirrored = mirrored;
    for (auto& frames : directions) s.directions.push_back(kw::Direction{std::move(frames)});
    return s;
}

inline kw::KelDescription KelOf(std::vector<kw::Sequence> sequences, kw::Encoding e = kw::Encoding::kRaw) {
    kw::KelDescription kel;
    kel.encoding = e;
    kel.palette = kw::DemoPalette();
    kel.sequences = std::move(sequences);
    return kel;
}

// A fresh engine for each test.
class KelEngineTest : public ::testing::Test {
protected:
    void SetUp() override { InitKelEngine(); }
    void TearDown() override { ShutdownKelEngine(); }
    KelEngine& engine() { return *TheKelEngine(); }
};

// The pixels of a frame decoded into a tight buffer.
inline std::vector<uint8_t> DecodeTight(const KelEntry& entry, const KelFrame& frame,
                                        KelDecodeStatus expected = KelDecodeStatus::kDecoded) {
    std::vector<uint8_t> out(static_cast<size_t>(frame.pixel_count()), 0xEE);
    EXPECT_EQ(KelDecodeFrameToBuffer(entry, frame, out, false), expected);
    return out;
}

}  // namespace qorse::testing
