// Kel resources: loading by name with the sequence-name header beside the file, the logical
// lookups, the generation and watch that players rely on, the memory count and the pixel
// table.

#include "graphics/kel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "graphics/palette_table.h"
#include "graphics/pixel_format.h"
#include "kel_test_util.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

using namespace testing;

// The position in this list is the logical sequence number the tests look up: MOVE is 0, RIDE 1,
// STAND 2 and DIE 8. The null pointer ends the list and is not counted, so nine names remain.
constexpr const char* kUnitNames[] = {"MOVE", "RIDE", "STAND", "MELEE_ATTACK", "RANGED_ATTACK", "SUBDUE_ATTACK",
                                      "DEFEND", "GET_HIT", "DIE", nullptr};

class KelResourceTest : public KelEngineTest {
protected:
    std::string Path(const std::string& name) const { return dir_.File(name); }
    void WriteText(const std::string& name, const std::string& text) const {
        // Binary mode keeps the \r\n and \n endings exactly as given. The temporary stream closes
        // at the end of the statement, so the text is complete on disk before a test loads it.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    void WriteKel(const std::string& name, const kw::KelDescription& kel) const {
        // A failed ASSERT here returns from this helper alone; the calling test goes on and then
        // fails at its own load.
        ASSERT_TRUE(kw::WriteFile(Path(name), Written(kel)));
    }
    // Sequence s is one frame of colour 10 + s.
    static kw::KelDescription Numbered(int sequences) {
        std::vector<kw::Sequence> list;
        // The colour differs per sequence, so the stored sequences have distinct contents as well
        // as distinct frame addresses.
        for (int s = 0; s < sequences; ++s) list.push_back(SequenceOf({{Solid(3, 2, static_cast<uint8_t>(10 + s))}}));
        return KelOf(std::move(list));
    }
    TempFolder dir_{"kel_resource"};
};

TEST_F(KelResourceTest, HeaderMapsNamesToSequences) {
    WriteKel("knight.kel", Numbered(5));
    // The header mixes line endings, letter case and a repeated name on purpose. The values stay
    // below the five stored sequences, so each could be a valid target.
    WriteText("knight.H", "#define UNIT_DIE 4\r\n#define unit_stand 3\n#define MOVE 2\n#define UNIT_DIE 1\n");
    const SequenceNames names(kUnitNames);
    EXPECT_EQ(names.count, 9);
    Kel kel;
    ASSERT_EQ(kel.Load(Path("knight.kel").c_str(), &names), 1);
    EXPECT_EQ(kel.map_count(), 9);
    EXPECT_EQ(kel.StoredSequence(8), 1) << "a later line for the same name wins";
    EXPECT_EQ(kel.StoredSequence(2), 3);
    EXPECT_EQ(kel.StoredSequence(0), 0) << "MOVE without an underscore maps nothing";
    EXPECT_EQ(kel.HasSequence(0), 1);
    EXPECT_EQ(kel.HasSequence(9), 0);
    // Logical 2 is STAND, which the header sends to stored sequence 3. Comparing addresses shows
    // that the lookup hands out the file's own frame, and a null mirror pointer is accepted.
    EXPECT_EQ(kel.GetFrame(2, 0, 0, nullptr), kel.file()->frame(3, 0, 0));
}

TEST_F(KelResourceTest, UnmappedNamesUseSequenceZeroOrNothing) {
    WriteKel("unit.kel", Numbered(2));
    WriteText("unit.H", "#define UNIT_MOVE 1\n");
    // The second argument decides what a name absent from the header gets: with 1 it falls back to
    // stored sequence 0, with 0 it has no sequence. MOVE is in the header and maps to 1 either
    // way.
    const SequenceNames with_default(kUnitNames, 1), without(kUnitNames, 0);
    Kel a(Path("unit.kel").c_str(), &with_default);
    Kel b(Path("unit.kel").c_str(), &without);
    ASSERT_TRUE(a.loaded() && b.loaded());
    EXPECT_EQ(a.StoredSequence(0), 1);
    EXPECT_EQ(a.StoredSequence(8), 0);
    EXPECT_EQ(a.HasSequence(8), 1);
    EXPECT_EQ(b.StoredSequence(0), 1);
    EXPECT_EQ(b.HasSequence(8), 0);
    EXPECT_EQ(b.GetSequence(8), nullptr);
    EXPECT_EQ(b.GetDirectionCount(8), 0);
}

TEST_F(KelResourceTest, MissingHeaderLeavesTheDefaults) {
    WriteKel("lonely.kel", Numbered(2));
    const SequenceNames names(kUnitNames);
    Kel kel;
    // A header that does not exist is no load failure: the map is still made with nine entries,
    // all pointing at stored sequence 0.
    ASSERT_EQ(kel.Load(Path("lonely.kel").c_str(), &names), 1);
    EXPECT_EQ(kel.map_count(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(kel.StoredSequence(i), 0);
}

TEST_F(KelResourceTest, WithoutNamesLogicalNumbersAreStoredNumbers) {
    WriteKel("plain.kel", Numbered(3));
    Kel kel(Path("plain.kel").c_str(), nullptr);
    ASSERT_TRUE(kel.loaded());
    EXPECT_EQ(kel.map_count(), 0);
    EXPECT_EQ(kel.GetFrame(2, 0, 0, nullptr), kel.file()->frame(2, 0, 0));
    // HasSequence answers from the name map, so without names it says 0 even for sequence 2, whose
    // frame was just found. Test GetSequence or GetFrame for null instead when a kel has no names.
    EXPECT_EQ(kel.HasSequence(2), 0);
    EXPECT_EQ(kel.GetSequence(3), nullptr);
    EXPECT_EQ(kel.CopySequenceMapping(0, 1), 0);
}

TEST_F(KelResourceTest, SameNameInAnotherCaseIsNotReadAgain) {
    WriteKel("Case.kel", Numbered(1));
    Kel kel;
    ASSERT_EQ(kel.Load(Path("Case.kel").c_str(), nullptr), 1);
    const uint32_t generation = kel.generation();
    // With the file gone, a second read could not succeed, so the load below can return 1 only by
    // recognising the name.
    std::filesystem::remove(Path("Case.kel"));
    std::string other = Path("Case.kel");
    // "Case.kel" is eight characters long, so this replaces just the stem at the end of the path
    // and leaves the folder's spelling alone.
    other.replace(other.size() - 8, 4, "CASE");
    EXPECT_EQ(kel.Load(other.c_str(), nullptr), 1);
    EXPECT_EQ(kel.generation(), generation);
    EXPECT_TRUE(kel.loaded());
}

TEST_F(KelResourceTest, ReloadKeepsTheNamesOfTheCreation) {
    WriteKel("flag1.kel", Numbered(3));
    WriteKel("flag2.kel", Numbered(3));
    WriteText("flag1.H", "#define FLAG_RIDE 1\n");
    WriteText("flag2.H", "#define FLAG_RIDE 2\n");
    const SequenceNames names(kUnitNames);
    Kel kel(Path("flag1.kel").c_str(), &names);
    EXPECT_EQ(kel.StoredSequence(1), 1);
    // Null names on a reload do not drop the map: the names given to the constructor are matched
    // against the header beside the new file, moving RIDE from 1 to 2.
    ASSERT_EQ(kel.Load(Path("flag2.kel").c_str(), nullptr), 1);
    EXPECT_EQ(kel.StoredSequence(1), 2);
    // The first argument is the destination and the second the source: logical 0 takes over RIDE's
    // stored sequence 2. Index 9 is one past the map and is refused.
    EXPECT_EQ(kel.CopySequenceMapping(0, 1), 1);
    EXPECT_EQ(kel.StoredSequence(0), 2);
    EXPECT_EQ(kel.CopySequenceMapping(0, 9), 0);
}

TEST_F(KelResourceTest, EveryLoadAndUnloadChangesTheGeneration) {
    WriteKel("a.kel", Numbered(1));
    WriteKel("b.kel", Numbered(2));
    Kel kel;
    // The watch is taken before anything is loaded, and the check after Unload shows that it
    // follows the current generation instead of keeping a snapshot.
    KelWatch watch = kel.Watch();
    uint32_t g = kel.generation();
    ASSERT_EQ(kel.Load(Path("a.kel").c_str(), nullptr), 1);
    EXPECT_NE(kel.generation(), g);
    g = kel.generation();
    EXPECT_EQ(kel.Load(Path("missing.kel").c_str(), nullptr), 0);
    EXPECT_NE(kel.generation(), g) << "a failed reload unloaded the old file";
    EXPECT_FALSE(kel.loaded());
    g = kel.generation();
    ASSERT_EQ(kel.Load(Path("b.kel").c_str(), nullptr), 1);
    EXPECT_NE(kel.generation(), g);
    g = kel.generation();
    kel.Unload();
    EXPECT_NE(kel.generation(), g);
    EXPECT_EQ(watch.generation(), kel.generation());
    {
        // The inner scope destroys this kel while the watch outlives it. Afterwards the watch can
        // still be asked: it reports not alive, and its generation tests false.
        Kel gone;
        watch = gone.Watch();
        EXPECT_TRUE(watch.alive());
    }
    EXPECT_FALSE(watch.alive());
    EXPECT_FALSE(watch.generation());
}

TEST_F(KelResourceTest, EngineShutdownEmptiesTheKelsStillLoaded) {
    WriteKel("a.kel", Numbered(1));
    Kel kel(Path("a.kel").c_str(), nullptr);
    ASSERT_TRUE(kel.loaded());
    const uint32_t g = kel.generation();
    const int64_t before = live_bytes::kel;
    ShutdownKelEngine();
    EXPECT_FALSE(kel.loaded());
    EXPECT_EQ(kel.entry(), nullptr);
    EXPECT_NE(kel.generation(), g);
    // Only the file's bytes leave the count. The Kel object still exists, so its own record stays
    // counted, and there is no map to subtract because no names were given.
    EXPECT_EQ(live_bytes::kel, before - static_cast<int64_t>(std::filesystem::file_size(Path("a.kel"))));
    EXPECT_EQ(kel.Load(Path("a.kel").c_str(), nullptr), 0) << "no engine";
    // An engine is put back because the fixture's TearDown shuts one down after the test body.
    InitKelEngine();
}

TEST_F(KelResourceTest, MemoryCountsTheRecordTheFileAndTheMap) {
    WriteKel("m.kel", Numbered(2));
    const int64_t file_size = static_cast<int64_t>(std::filesystem::file_size(Path("m.kel")));
    const int64_t base = live_bytes::kel;
    {
        const SequenceNames names(kUnitNames);
        Kel kel;
        EXPECT_EQ(live_bytes::kel, base + 292);
        ASSERT_EQ(kel.Load(Path("m.kel").c_str(), &names), 1);
        // The total has three parts: 292 for the Kel object itself, the file's size on disk, and
        // four bytes for each of the nine map entries, 36 in all. Unload gives back the last two,
        // and the destructor the 292.
        EXPECT_EQ(kel.memory(), 292 + file_size + 4 * 9);
        EXPECT_EQ(live_bytes::kel, base + kel.memory());
        // The shadow index is set before Unload to show that it survives, while the file name is
        // cleared.
        kel.SetShadowIndex(-1);
        kel.Unload();
        EXPECT_EQ(live_bytes::kel, base + 292);
        EXPECT_EQ(kel.shadow_index(), -1);
        EXPECT_TRUE(kel.file_name().empty());
    }
    EXPECT_EQ(live_bytes::kel, base);
}

TEST_F(KelResourceTest, KelWithoutSequencesStaysLoadedWithoutPixelTable) {
    WriteKel("none.kel", KelOf({}));
    Kel kel;
    // The return value and loaded() disagree here: Load reports 0, yet the file is held. A caller
    // that must know whether a file is present has to ask loaded().
    EXPECT_EQ(kel.Load(Path("none.kel").c_str(), nullptr), 0);
    EXPECT_TRUE(kel.loaded());
    EXPECT_EQ(kel.pixel_table(), nullptr);
    EXPECT_EQ(kel.GetSequence(0), nullptr);
}

TEST_F(KelResourceTest, DamagedFileLeavesTheKelEmpty) {
    std::vector<uint8_t> bytes = Written(Numbered(1));
    // Losing the last three bytes is enough for the load to be refused, and the engine must not
    // keep an entry for the failed file.
    bytes.resize(bytes.size() - 3);
    ASSERT_TRUE(kw::WriteFile(Path("cut.kel"), bytes));
    Kel kel;
    EXPECT_EQ(kel.Load(Path("cut.kel").c_str(), nullptr), 0);
    EXPECT_FALSE(kel.loaded());
    EXPECT_EQ(TheKelEngine()->entries_in_use(), 0);
    EXPECT_EQ(kel.Load(nullptr, nullptr), 0);
    const std::string too_long(300, 'k');
    EXPECT_EQ(kel.Load(too_long.c_str(), nullptr), 0);
}

TEST_F(KelResourceTest, EqualPalettesShareOnePixelTable) {
    kw::KelDescription one = Numbered(1), two = Numbered(2), other = Numbered(1);
    // One changed colour out of the whole palette is enough for a separate table, while the
    // differing sequence counts of the first two kels do not matter.
    other.palette[5] = kw::Colour{1, 2, 3};
    Kel a, b, c;
    ASSERT_EQ(a.LoadBytes("a.kel", Written(one), nullptr), 1);
    ASSERT_EQ(b.LoadBytes("b.kel", Written(two), nullptr), 1);
    ASSERT_EQ(c.LoadBytes("c.kel", Written(other), nullptr), 1);
    EXPECT_EQ(a.pixel_table(), b.pixel_table());
    EXPECT_NE(a.pixel_table(), c.pixel_table());
    const kw::Colour white = kw::DemoPalette()[1];
    int32_t r, g, bl;
    PaletteTableOf(nullptr).format().PixelToRGB(&r, &g, &bl, a.pixel_table()[1]);
    // A 5-6-5 pixel keeps the top five bits of red and the top six of green, so the expected
    // values are masked: 255 would come back as 248 and 252.
    EXPECT_EQ(r, white.red & 0xF8);
    EXPECT_EQ(g, white.green & 0xFC);
}

TEST_F(KelResourceTest, LookupsFoldLikeTheFile) {
    std::vector<std::vector<kw::Frame>> dirs;
    // Five stored directions with mirroring answer as eight: 6 shows stored 2 and 7 shows stored
    // 1, both mirrored. Three ping-pong frames answer as five, where step 3 goes back to stored
    // frame 1.
    for (int d = 0; d < 5; ++d) dirs.push_back({Solid(2, 2, 1), Solid(2, 2, 2), Solid(2, 2, 3)});
    const SequenceNames names(kUnitNames);
    Kel kel;
    ASSERT_EQ(kel.LoadBytes("fold.kel", Written(KelOf({SequenceOf(dirs, kw::kPingPong, true)})), &names,
                            std::string_view("#define X_DIE 0\n")),
              1);
    EXPECT_EQ(kel.GetDirectionCount(8), 8);
    EXPECT_EQ(kel.GetFrameCount(8, 6), 5);
    int32_t mirror = -1;
    ASSERT_EQ(kel.GetDirection(8, 6, &mirror), kel.file()->direction(0, 2));
    EXPECT_EQ(mirror, 1);
    // Resetting to -1 proves that GetFrame writes the flag itself and does not just leave
    // GetDirection's answer in place.
    mirror = -1;
    EXPECT_EQ(kel.GetFrame(8, 7, 3, &mirror), kel.file()->frame(0, 1, 1));
    EXPECT_EQ(mirror, 1);
    // Numbers outside the folded ranges give null; they are not wrapped round.
    EXPECT_EQ(kel.GetFrame(8, 9, 0, &mirror), nullptr);
    EXPECT_EQ(kel.GetFrame(8, 0, 5, &mirror), nullptr);
    EXPECT_EQ(kel.GetFrame(-1, 0, 0, &mirror), nullptr);
}

// With a display, every load makes the decode buffer large enough for the kel's largest
// frame; it never shrinks. Encoded frames decode into it as into any 8-bit surface.
TEST(KelDecodeBufferTest, GrowsWithTheLargestFrameLoaded) {
    // This test does without the fixture because Init makes the engine. The display is declared
    // before the kels, so it is destroyed after them.
    Display display;
    ASSERT_TRUE(display.Init(platform::WindowHandle::kNone, false));
    ASSERT_TRUE(display.kel_engine()) << "the display's start-up makes the engine";
    // This refers to the display's slot, not to a surface, so it shows whatever surface the later
    // loads put there.
    const auto& surface = display.DDSURFACE[DECODEBUFFER];
    Kel wide, tall;
    ASSERT_EQ(wide.LoadBytes("wide.kel", Written(KelOf({SequenceOf({{Solid(30, 5, 2)}})}, kw::Encoding::kRunLength)),
                             nullptr, std::nullopt, &display),
              1);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->width(), 30);
    EXPECT_EQ(surface->height(), 5);
    ASSERT_EQ(tall.LoadBytes("tall.kel", Written(KelOf({SequenceOf({{Solid(4, 40, 6)}})}, kw::Encoding::kPacked4)),
                             nullptr, std::nullopt, &display),
              1);
    EXPECT_EQ(surface->width(), 30);
    // Width and height grow separately: 30x5 followed by 4x40 gives 30x40, which neither frame
    // needs by itself.
    EXPECT_EQ(surface->height(), 40);
    ASSERT_EQ(KelDecodeFrame(*tall.entry(), *tall.file()->frame(0, 0, 0), surface.get(), nullptr, false),
              KelDecodeStatus::kDecoded);
    // Row 39, column 3 is the last pixel of the 4x40 frame. Column 4 lies just outside it and must
    // stay 0, so the decode steps by the surface's pitch and writes no wider than the frame.
    EXPECT_EQ(surface->pixels()[39 * surface->pitch() + 3], 6);
    EXPECT_EQ(surface->pixels()[39 * surface->pitch() + 4], 0);
    EXPECT_EQ(surface->lock_count(), 0);
}

}  // namespace
}  // namespace qorse
