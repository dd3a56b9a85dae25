#pragma once
// Small kels for the player, animator and operator tests, written with kelwrite and loaded
// from memory. Frames are filled with values that tell which frame (and which half) shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/kel.h"
#include "kelwrite.h"

namespace qorse::testing {

namespace kw = kelwrite;

// Every pixel `value`.
inline kw::Frame Solid(int32_t w, int32_t h, uint8_t value, int16_t rx = 0, int16_t ry = 0) {
    kw::Frame f = kw::MakeFrame(w, h, [value](int32_t, int32_t) { return value; });
    f.reg_x = rx;
    f.reg_y = ry;
    return f;
}

// Pixel (x, y) is base + x: a mirrored frame reads backwards.
inline kw::Frame Columns(int32_t w, int32_t h, uint8_t base) {
    return kw::MakeFrame(w, h, [base](int32_t x, int32_t) { return static_cast<uint8_t>(base + x); });
}

// One direction of `count` solid frames of values first, first + 1, ...
inline kw::Direction SolidFrames(int32_t count, uint8_t first, int32_t w = 4, int32_t h = 4) {
    kw::Direction d;
    for (int32_t i = 0; i < count; ++i) d.frames.push_back(Solid(w, h, static_cast<uint8_t>(first + i)));
    return d;
}

inline kw::Sequence SequenceOf(uint8_t kind, std::vector<kw::Direction> directions) {
    kw::Sequence s;
    s.kind = kind;
    s.directions = std::move(directions);
    return s;
}

inline kw::KelDescription Describe(std::vector<kw::Sequence> sequences,
                                   kw::Encoding encoding = kw::Encoding::kRaw) {
    kw::KelDescription k;
    k.encoding = encoding;
    k.palette = kw::DemoPalette();
    k.sequences = std::move(sequences);
    return k;
}

inline std::vector<uint8_t> Encode(const kw::KelDescription& k) {
    kw::EncodeResult r = kw::EncodeKel(k);
    EXPECT_FALSE(r.bytes.empty()) << r.error;
    return std::move(r.bytes);
}

// A kel loaded from the description; the engine must exist.
inline std::unique_ptr<Kel> LoadKel(const kw::KelDescription& k, const char* name = "test.kel",
                                    const SequenceNames* names = nullptr,
                                    std::string_view header = "") {
    auto kel = std::make_unique<Kel>();
    EXPECT_EQ(kel->LoadBytes(name, Encode(k), names, header), 1);
    return kel;
}

}  // namespace qorse::testing
