// The kel engine: every encoding written by the kel writer decodes back to the same pixels in
// both decoders (mirrored too), the stages of the codecs at their edges, the 500 entries, the
// scratch buffer and the kel checksum.

#include "graphics/kel_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "graphics/graphic_page.h"
#include "kel_test_util.h"

namespace qorse {
namespace {

using namespace testing;

// Builds kels in memory with the kw writer, loads them into the engine and compares the decoders'
// output with pixels worked out from the same description. A typical test goes from a description
// through Written to Load, takes a KelFrame out of entry->file and hands both entry and frame to a
// decoder. The codec tests call kel_codec directly and need no engine. The tests of entries,
// scratch buffer and checksum depend on the order of their Load and Unload calls, because each
// call changes engine state that the next check reads.
class KelRoundTrip : public KelEngineTest, public ::testing::WithParamInterface<kw::Encoding> {
protected:
    // A failed load is recorded but does not end the test, since ASSERT macros cannot be used in a
    // function that returns a value. The entry can then be null, so callers follow up with
    // ASSERT_TRUE.
    KelEntry* Load(const kw::KelDescription& kel) {
        std::vector<uint8_t> bytes = Written(kel);
        KelEntry* entry = nullptr;
        std::string error;
        EXPECT_EQ(engine().Load(bytes, &entry, &error), kKelLoaded) << error;
        return entry;
    }
};

// Odd sizes, so that packed frames end inside a byte and rows start inside one.
TEST_P(KelRoundTrip, BothDecodersGiveTheWrittenPixels) {
    const kw::Encoding e = GetParam();
    // 13 x 7 gives 91 pixels. At four bits each they take 45.5 bytes, and row 1 starts at pixel
    // 13, in the second half of byte 6.
    constexpr int32_t W = 13, H = 7;
    // Two sequences of two directions with three frames each. The expected pixel is computed from
    // all three numbers, so a frame fetched from the wrong place shows up.
    kw::KelDescription kel = kw::TestPattern(e, W, H, 2, 2, 3);
    // With the fallback on, the writer may store small zlib frames in another encoding, and the
    // check of the code below would fail.
    kel.zlib_fallback = false;
    KelEntry* entry = Load(kel);
    ASSERT_TRUE(entry);
    const KelFile& file = *entry->file;
    EXPECT_EQ(file.code(), static_cast<uint8_t>(e));
    // Three spare columns and two spare rows catch writes past the right and bottom edges of the
    // frame.
    GraphicPage page(W + 3, H + 2);
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t d = 0; d < 2; ++d)
            for (int32_t k = 0; k < 3; ++k) {
                const KelFrame& frame = *file.frame(s, d, k);
                const std::vector<uint8_t> tight = DecodeTight(*entry, frame);
                for (bool mirror : {false, true}) {
                    // Refilled before each decode, so that pixels left by the previous pass cannot
                    // satisfy the checks.
                    std::fill(page.m_ptr, page.m_ptr + page.pitch * page.height, 0xEE);
                    EXPECT_EQ(KelDecodeFrame(*entry, frame, page, nullptr, mirror), KelDecodeStatus::kDecoded);
                    // Some codes may have a decoder that takes no notice of the mirror flag. For
                    // those the unmirrored picture is expected even when mirror is true.
                    const bool mirrored = mirror && KelDecoderMirrors(file.code());
                    for (int32_t y = 0; y < page.height; ++y)
                        for (int32_t x = 0; x < page.width; ++x) {
                            const uint8_t got = page.Row(y)[x];
                            if (x >= W || y >= H) {
                                ASSERT_EQ(got, 0xEE) << "outside the frame at " << x << "," << y;
                                continue;
                            }
                            // Mirroring reverses the columns within the frame's own width, not the
                            // page's: at x 0 the pixel of column 12 is expected.
                            const uint8_t want = kw::TestPatternPixel(e, s, d, k, mirrored ? W - 1 - x : x, y);
                            ASSERT_EQ(got, want) << kw::EncodingName(e) << " mirror " << mirror << " at " << x << "," << y;
                            // The tight buffer was decoded once without mirroring, so it is
                            // compared in that pass alone. Its rows follow each other without a
                            // gap: x 2 in row 1 is byte 1 * 13 + 2 = 15, whatever the pitch of the
                            // page.
                            if (!mirror) {
                                ASSERT_EQ(tight[static_cast<size_t>(y * W + x)], want);
                            }
                        }
                }
            }
}

// Large frames, as the game's animations have them, with the writer's fallback rule on.
TEST_P(KelRoundTrip, LargeFramesWithTheWritersRules) {
    const kw::Encoding e = GetParam();
    const kw::KelDescription kel = kw::TestPattern(e, 64, 48);
    const kw::EncodeResult written = kw::EncodeKel(kel);
    ASSERT_TRUE(written.error.empty());
    // If the writer had fallen back, the round trip would still succeed but would exercise a
    // different decoder from the one the test is named after.
    EXPECT_EQ(written.encoding, e) << "64 x 48 frames of the pattern need no fallback";
    KelEntry* entry = Load(kel);
    ASSERT_TRUE(entry);
    const std::vector<uint8_t> tight = DecodeTight(*entry, *entry->file->frame(0, 0, 0));
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(tight[static_cast<size_t>(y * 64 + x)], kw::TestPatternPixel(e, 0, 0, 0, x, y));
}

// The generated names become part of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllEncodings, KelRoundTrip, ::testing::ValuesIn(kw::AllEncodings()),
                         [](const auto& p) { return std::string(kw::EncodingName(p.param)); });

// A packed pixel is an index into a map of colours. The same stored bits are decoded twice, first
// with the map in the kel and then with one handed in by the caller.
TEST_F(KelEngineTest, PixelMapOfTheCallerReplacesTheKels) {
    kw::KelDescription kel = KelOf({SequenceOf({{kw::MakeFrame(4, 2, [](int32_t x, int32_t) { return uint8_t(x < 2 ? 7 : 9); })}})},
                                   kw::Encoding::kPacked1);
    // Columns 0 and 1 are stored as index 0 and columns 2 and 3 as index 1, which this map turns
    // back into 7 and 9.
    kel.pixel_map = {7, 9};
    std::vector<uint8_t> bytes = Written(kel);
    KelEntry* entry = nullptr;
    ASSERT_EQ(engine().Load(bytes, &entry), kKelLoaded);
    const KelFrame& frame = *entry->file->frame(0, 0, 0);
    EXPECT_EQ(DecodeTight(*entry, frame), (std::vector<uint8_t>{7, 7, 9, 9, 7, 7, 9, 9}));
    // One-bit pixels reach just the first two entries: index 0 becomes 100 and index 1 becomes
    // 200. Elsewhere a null map selects the kel's own.
    const uint8_t other[16] = {100, 200};
    std::vector<uint8_t> out(8);
    ASSERT_EQ(KelDecodeFrame(*entry, frame, KelTarget{out.data(), 4, 2, 4}, other, false), KelDecodeStatus::kDecoded);
    EXPECT_EQ(out, (std::vector<uint8_t>{100, 100, 200, 200, 100, 100, 200, 200}));
}

// Two results are told apart here: kNothing for a frame that has no picture to show, and kFailed
// for a real picture that does not fit the target.
TEST_F(KelEngineTest, FramesThatCannotBeDecodedLeaveTheTargetAlone) {
    kw::Frame empty = Solid(3, 3, 5, kw::kFrameEmpty);
    kw::Frame no_data = Solid(3, 3, 5);
    no_data.no_data = true;
    std::vector<uint8_t> bytes = Written(KelOf({SequenceOf({{empty, no_data, Solid(3, 3, 5)}})}, kw::Encoding::kRunLength));
    KelEntry* entry = nullptr;
    ASSERT_EQ(engine().Load(bytes, &entry), kKelLoaded);
    const KelFile& file = *entry->file;
    // Exactly 3 x 3 bytes, so the size of the buffer cannot be the reason for the first two
    // results.
    std::vector<uint8_t> out(9, 0xEE);
    EXPECT_EQ(KelDecodeFrameToBuffer(*entry, *file.frame(0, 0, 0), out, false), KelDecodeStatus::kNothing);
    EXPECT_EQ(KelDecodeFrameToBuffer(*entry, *file.frame(0, 0, 1), out, false), KelDecodeStatus::kNothing);
    EXPECT_EQ(out, std::vector<uint8_t>(9, 0xEE));
    // One byte short of the nine needed. The buffer must still be untouched afterwards, so a
    // decoder may not fill eight pixels and then give up.
    std::vector<uint8_t> small(8, 0xEE);
    EXPECT_EQ(KelDecodeFrameToBuffer(*entry, *file.frame(0, 0, 2), small, false), KelDecodeStatus::kFailed);
    EXPECT_EQ(small, std::vector<uint8_t>(8, 0xEE));
    // The nine bytes and the pitch of three would hold the frame, but the target's width of two is
    // narrower than the frame's three columns.
    EXPECT_EQ(KelDecodeFrame(*entry, *file.frame(0, 0, 2), KelTarget{out.data(), 2, 3, 3}, nullptr, false),
              KelDecodeStatus::kFailed);
}

// The reader as first built passed inflate only w x h bytes; ours reads to the end of the file,
// so a stream longer than its frame still decodes.
TEST_F(KelEngineTest, ZlibStreamLongerThanItsFrameDecodes) {
    // The six pixels are 1, 8, 15, 32, 39 and 46. With no repeats there is nothing to compress,
    // and the zlib header and checksum alone already take 2 + 4 bytes.
    kw::KelDescription kel = KelOf({SequenceOf({{kw::MakeFrame(3, 2, [](int32_t x, int32_t y) { return uint8_t(x * 7 + y * 31 + 1); })}})},
                                   kw::Encoding::kZlib);
    EXPECT_EQ(kw::EncodeKel(kel).encoding, kw::Encoding::kRunLength) << "the writer falls back";
    // Has to come after the check above, which needs the fallback on, and before Written, which
    // must store real zlib data.
    kel.zlib_fallback = false;
    std::vector<uint8_t> bytes = Written(kel);
    KelEntry* entry = nullptr;
    ASSERT_EQ(engine().Load(bytes, &entry), kKelLoaded);
    // Makes sure the stream really exceeds the 3 x 2 pixels; otherwise the decode below would
    // prove nothing about long streams.
    EXPECT_GT(entry->file->FrameData(*entry->file->frame(0, 0, 0)).size(), 6u);
    EXPECT_EQ(DecodeTight(*entry, *entry->file->frame(0, 0, 0)), kel.sequences[0].directions[0].frames[0].pixels);
}

// ---------------------------------------------------------------- codec stages

TEST(KelCodecTest, RunLengthControlBytes) {
    // The control byte is read as signed. From 0 to 127 it repeats the next byte that many times
    // plus three; below zero it copies as many bytes as its absolute value.
    const struct {
        std::vector<uint8_t> in;
        size_t out_size;
        std::vector<uint8_t> out;
        // Input bytes used, or -1 when the input ends before the output is full. A packet cut by
        // the end of the output counts whole: 0xFD announces three bytes, two fit, and all four
        // input bytes are used.
        int64_t consumed;
    } cases[] = {
        {{0x00, 5}, 3, {5, 5, 5}, 2},                              // 0 repeats 3 times
        {{0x7F, 6}, 130, std::vector<uint8_t>(130, 6), 2},         // 127 repeats 130 times
        {{0xFE, 1, 2, 0x00, 3}, 5, {1, 2, 3, 3, 3}, 5},            // -2 copies two
        {{0x02, 9}, 4, {9, 9, 9, 9}, 2},                           // a run cut at the end
        {{0xFD, 1, 2, 3}, 2, {1, 2}, 4},                           // a literal cut at the end
        {{0x05}, 4, {}, -1},                                       // the repeated byte is missing
        {{0xFC, 1, 2}, 4, {}, -1},                                 // the literal is short
        {{}, 1, {}, -1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.out_size);
        EXPECT_EQ(kel_codec::ExpandRunLength(c.in, out), c.consumed);
        // What a failed call leaves in the output is not laid down, so it is not compared.
        if (c.consumed >= 0) {
            EXPECT_EQ(out, c.out);
        }
    }
    std::vector<uint8_t> literal(129, 0);
    literal[0] = 0x80;  // -128 copies 128 bytes
    // The values 0 to 127 are all different, so a copy shifted by one byte would be noticed.
    std::iota(literal.begin() + 1, literal.end(), uint8_t{0});
    std::vector<uint8_t> out(128);
    EXPECT_EQ(kel_codec::ExpandRunLength(literal, out), 129);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), literal.begin() + 1));
}

TEST(KelCodecTest, WriterRunsStayWithinTheirLimits) {
    std::vector<uint8_t> data(1000, 4);
    // Leaves 300 equal bytes, 400 changing ones and 300 equal ones again. Neighbours in the middle
    // differ by 37, so they form no run. Both kinds exceed what one control byte can express, 130
    // repeats or 128 literals, and the writer has to split them.
    for (size_t i = 300; i < 700; ++i) data[i] = static_cast<uint8_t>(i * 37);
    const std::vector<uint8_t> runs = kw::RunLengthEncode(data);
    std::vector<uint8_t> back(data.size());
    // Equality with the full size also shows that the writer adds no bytes after the last packet
    // it needs.
    ASSERT_EQ(kel_codec::ExpandRunLength(runs, back), static_cast<int64_t>(runs.size()));
    EXPECT_EQ(back, data);
}

TEST(KelCodecTest, FourBitFrameOfThreeByThree) {
    // Pixels 0..8 hold values 1..9: 5 bytes, low nibble first.
    std::vector<uint8_t> pixels(9);
    std::iota(pixels.begin(), pixels.end(), uint8_t{1});
    // Maps each index to itself, so the nibbles in the packed bytes are the pixel values and can
    // be checked directly.
    std::array<uint8_t, 16> identity{};
    std::iota(identity.begin(), identity.end(), uint8_t{0});
    const auto packed = kw::Pack(pixels, 4, identity);
    ASSERT_TRUE(packed);
    // Nine nibbles are four and a half bytes, rounded up once for the whole frame. Padding each
    // row to a full byte would give six.
    ASSERT_EQ(packed->size(), 5u);
    EXPECT_EQ((*packed)[0] >> 4, 2);  // pixel 1
    EXPECT_EQ((*packed)[1] >> 4, 4);  // pixel 3, the first of row 1
    std::vector<uint8_t> back(9);
    ASSERT_TRUE(kel_codec::Unpack(*packed, 4, identity.data(), back));
    EXPECT_EQ(back, pixels);
    // Four bytes hold eight pixels, so the ninth has no data.
    EXPECT_FALSE(kel_codec::Unpack(std::span(*packed).first(4), 4, identity.data(), back));
}

TEST(KelCodecTest, DamagedZlibFails) {
    std::vector<uint8_t> data(100, 3);
    std::vector<uint8_t> z = kw::Deflate(data);
    std::vector<uint8_t> out(100);
    ASSERT_TRUE(kel_codec::Inflate(z, out));
    // Must run before the byte is flipped below, so that the missing half is the sole damage.
    EXPECT_FALSE(kel_codec::Inflate(std::span(z).first(z.size() / 2), out));
    // A zlib stream opens with a two-byte header, so this byte belongs to the compressed data
    // behind it.
    z[3] ^= 0x55;
    // Inflate may refuse the stream or give other pixels; what must not happen is success with the
    // original data.
    EXPECT_FALSE(kel_codec::Inflate(z, out) && out == data);
    std::vector<uint8_t> longer(101);
    // An intact stream of 100 bytes cannot fill 101, and an output that is not filled counts as a
    // failure.
    EXPECT_FALSE(kel_codec::Inflate(kw::Deflate(data), longer));
}

// ---------------------------------------------------------------- entries, scratch, checksum

std::vector<uint8_t> SmallKel(int32_t w = 2, int32_t h = 2, kw::Encoding e = kw::Encoding::kRaw) {
    // One sequence, one direction, one frame filled with 3. Tests ask for a new copy for each load
    // because a successful Load empties the vector.
    return Written(KelOf({SequenceOf({{Solid(w, h, 3)}})}, e));
}

TEST_F(KelEngineTest, FiveHundredEntriesThenFull) {
    std::vector<KelEntry*> entries;
    for (int i = 0; i < kKelEntryCount; ++i) {
        std::vector<uint8_t> bytes = SmallKel();
        KelEntry* e = nullptr;
        ASSERT_EQ(engine().Load(bytes, &e), kKelLoaded) << i;
        // Slots are handed out in ascending order from 0.
        EXPECT_EQ(e->index, i);
        entries.push_back(e);
    }
    std::vector<uint8_t> bytes = SmallKel();
    const std::vector<uint8_t> copy = bytes;
    KelEntry* e = nullptr;
    EXPECT_EQ(engine().Load(bytes, &e), kKelEngineFull);
    EXPECT_EQ(bytes, copy) << "the bytes stay the caller's";
    EXPECT_EQ(e, nullptr);
    // The entry object outlives its kel: the pointer stays usable after Unload, and in_use tells
    // that the slot is free.
    entries[123]->Unload();
    EXPECT_FALSE(entries[123]->in_use());
    // The bytes refused above are offered again unchanged. The single free slot, 123, is the one
    // they get.
    EXPECT_EQ(engine().Load(bytes, &e), kKelLoaded);
    EXPECT_EQ(e->index, 123);
    EXPECT_TRUE(bytes.empty()) << "taken over";
}

TEST_F(KelEngineTest, ScratchBufferFollowsTheLoadedKels) {
    std::vector<uint8_t> small = SmallKel(4, 3), large = SmallKel(10, 20);
    KelEntry *a = nullptr, *b = nullptr;
    // No buffer exists until a kel is loaded. Its size then follows the largest frame area: 4 x 3
    // gives 12 and 10 x 20 gives 200.
    EXPECT_EQ(engine().scratch_size(), 0u);
    ASSERT_EQ(engine().Load(small, &a), kKelLoaded);
    EXPECT_EQ(engine().scratch_size(), 12u);
    ASSERT_EQ(engine().Load(large, &b), kKelLoaded);
    EXPECT_EQ(engine().scratch_size(), 200u);
    b->Unload();
    EXPECT_EQ(engine().scratch_size(), 200u) << "only grows while kels are loaded";
    a->Unload();
    // The buffer is released with the last kel, not with the largest one.
    EXPECT_EQ(engine().scratch_size(), 0u);
    std::vector<uint8_t> again = SmallKel(4, 3);
    ASSERT_EQ(engine().Load(again, &a), kKelLoaded);
    // The size starts afresh from this kel; the earlier 200 is not remembered.
    EXPECT_EQ(engine().scratch_size(), 12u);
}

TEST_F(KelEngineTest, WithoutScratchBufferOnlyTheTwoStageAnimatorDecoderFails) {
    const kw::KelDescription kel = kw::TestPattern(kw::Encoding::kRunLengthPacked2, 8, 8);
    std::vector<uint8_t> bytes = Written(kel);
    // Has to precede Load, which is where the scratch buffer is allocated.
    engine().FailNextScratchAllocation();
    KelEntry* entry = nullptr;
    // Lack of scratch memory does not refuse the kel; it shows later, when a decoder needs the
    // buffer.
    ASSERT_EQ(engine().Load(bytes, &entry), kKelLoaded);
    EXPECT_EQ(engine().scratch_size(), 0u);
    const KelFrame& frame = *entry->file->frame(0, 0, 0);
    std::vector<uint8_t> out(64);
    EXPECT_EQ(KelDecodeFrame(*entry, frame, KelTarget{out.data(), 8, 8, 8}, nullptr, false), KelDecodeStatus::kFailed);
    EXPECT_EQ(KelDecodeFrameToBuffer(*entry, frame, out, false), KelDecodeStatus::kDecoded);
    // With rows of eight bytes, index 9 is column 1 of row 1.
    EXPECT_EQ(out[9], kw::TestPatternPixel(kw::Encoding::kRunLengthPacked2, 0, 0, 0, 1, 1));
}

TEST_F(KelEngineTest, ChecksumAddsEveryByteOfEveryLoad) {
    const std::vector<uint8_t> kel = SmallKel();
    const uint32_t sum = std::accumulate(kel.begin(), kel.end(), 0u);
    engine().KelChecksum = 0;
    engine().KelChecksumEnabled = 1;
    // Loading the same bytes twice tells a running total from one that restarts with each load.
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes = kel;
        KelEntry* e = nullptr;
        ASSERT_EQ(engine().Load(bytes, &e), kKelLoaded);
    }
    EXPECT_EQ(engine().KelChecksum, 2 * sum);
    // Twenty bytes are less than the kel header. This is tried while the checksum is still
    // enabled, since otherwise an unchanged total would prove nothing.
    std::vector<uint8_t> bad(kel.begin(), kel.begin() + 20);
    KelEntry* e = nullptr;
    EXPECT_EQ(engine().Load(bad, &e), kKelBadFile);
    EXPECT_EQ(engine().KelChecksum, 2 * sum) << "a refused file is not loaded";
    engine().KelChecksumEnabled = 0;
    std::vector<uint8_t> bytes = kel;
    ASSERT_EQ(engine().Load(bytes, &e), kKelLoaded);
    // Switching the checksum off stops the adding but keeps the total reached so far.
    EXPECT_EQ(engine().KelChecksum, 2 * sum);
}

TEST(KelEngineLifeTest, TheMapViewIsTheScreensAndShutdownUnloads) {
    EXPECT_EQ(KelScreen{}.KelViewRect, (KelRect{0, 0, 639, 383}));
    {
        KelEngineScope scope;
        ASSERT_TRUE(TheKelEngine());
        std::vector<uint8_t> bytes = SmallKel();
        KelEntry* e = nullptr;
        ASSERT_EQ(TheKelEngine()->Load(bytes, &e), kKelLoaded);
        bool told = false;
        // The callback tells the holder of an entry that its engine is going away. It is set on a
        // loaded entry, as shutdown has to reach kels nobody unloaded.
        e->on_engine_gone = [&told] { told = true; };
        // Called inside the scope on purpose: the end of the scope then finds no engine, and the
        // pointer must still be null afterwards.
        ShutdownKelEngine();
        EXPECT_TRUE(told);
        EXPECT_FALSE(TheKelEngine());
    }
    EXPECT_FALSE(TheKelEngine());
}

}  // namespace
}  // namespace qorse
