// The kel file model: the structure a written file parses into, the frame lookup with its
// folds, copy frames, hotspots, refusals of files that do not hold together, and the
// sequence-name header.

#include "graphics/kel_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kel_test_util.h"

namespace qorse {
namespace {

using namespace testing;

// Writes kel descriptions to bytes, parses them and compares the resulting records with what was
// described. States the writer does not produce are made by patching the bytes: Le32 follows the
// stored offsets from the header to the sequence, direction and frame tables, and Put32 overwrites
// a field there. Lookup tests then ask for presented directions and frames and check which stored
// ones come back. No engine takes part, and the last tests work on plain header text.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Stores the low byte first, the order Le32 reads. The vector is not enlarged, so the four bytes
// from at must already exist. Putting 7 writes 07 00 00 00.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(KelFileTest, ParsesEveryFieldTheWriterSets) {
    kw::KelDescription kel = KelOf({SequenceOf({{Solid(5, 3, 7)}}, kw::kChain)});
    kw::Sequence& s = kel.sequences[0];
    // The numbers set here differ from one another, so two fields read from each other's place
    // would be noticed.
    s.reverse = true;
    s.rate = 45;
    s.repeats = 3;
    s.chain = 9;
    kel.transparent_index = 12;
    // Wider than the frame's five columns, while the height is left to the writer. The maximum
    // width must therefore come from the header.
    kel.width = 20;
    // A negative value shows that the coordinate is read back as signed.
    kel.sequences[0].directions[0].frames[0].reg_x = -4;
    kel.sequences[0].directions[0].frames[0].reg_y = 6;
    const auto file = Parsed(Written(kel));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->transparent_index(), 12);
    EXPECT_EQ(file->header_width(), 20);
    EXPECT_EQ(file->max_width(), 20);
    EXPECT_EQ(file->max_height(), 3);
    ASSERT_EQ(file->sequence_count(), 1);
    const KelSequence& seq = file->sequences()[0];
    EXPECT_EQ(seq.kind, kKelChain);
    EXPECT_TRUE(seq.reverse);
    EXPECT_FALSE(seq.mirrored);
    EXPECT_EQ(seq.rate, 45);
    EXPECT_EQ(seq.repeats, 3);
    EXPECT_EQ(seq.chain, 9);
    const KelFrame* f = file->frame(0, 0, 0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, 5);
    EXPECT_EQ(f->height, 3);
    EXPECT_EQ(f->reg_x, -4);
    EXPECT_EQ(f->reg_y, 6);
    // A registration point alone does not count as a hotspot.
    EXPECT_EQ(f->hotspot_count, 0);
    EXPECT_TRUE(file->has_palette());
    const kw::Palette palette = kw::DemoPalette();
    // The parsed palette has three bytes per colour in the order red, green, blue, so colour 2
    // occupies bytes 6 to 8.
    EXPECT_EQ(file->palette()[3 * 2], palette[2].red);
    EXPECT_EQ(file->palette()[3 * 2 + 1], palette[2].green);
    EXPECT_EQ(file->palette()[3 * 2 + 2], palette[2].blue);
    // One byte per pixel: 5 x 3.
    EXPECT_EQ(file->FrameData(*f).size(), 15u);
}

TEST(KelFileTest, FileWithoutPaletteIsDrawnInGrey) {
    kw::KelDescription kel = KelOf({SequenceOf({{Solid(2, 2, 7)}})});
    kel.write_palette = false;
    const auto file = Parsed(Written(kel));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->has_palette());
    // The replacement palette gives colour i the value i in its components, so colour 200 starts
    // at byte 600 with 200. Callers can use palette() without asking has_palette() first.
    EXPECT_EQ(file->palette()[3 * 200], 200);
    EXPECT_EQ(file->palette()[3 * 200 + 2], 200);
}

TEST(KelFileTest, FrameLargerThanTheHeaderSaysWidensTheMaxima) {
    // The widest frame is 9 x 4 and the tallest 3 x 11. Width and height are widened separately,
    // giving 9 and 11, a size that no single frame has.
    kw::KelDescription kel = KelOf({SequenceOf({{Solid(9, 4, 1), Solid(3, 11, 1)}})});
    kel.width = 2;
    kel.height = 2;
    const auto file = Parsed(Written(kel));
    ASSERT_TRUE(file);
    // The header's own value is kept as written beside the widened maximum.
    EXPECT_EQ(file->header_width(), 2);
    EXPECT_EQ(file->max_width(), 9);
    EXPECT_EQ(file->max_height(), 11);
}

// Presented direction -> stored direction and mirror, for a mirrored sequence of five.
TEST(KelFileTest, MirroredDirectionsFoldOntoTheStoredOnes) {
    std::vector<std::vector<kw::Frame>> dirs;
    for (int d = 0; d < 5; ++d) dirs.push_back({Solid(4, 4, static_cast<uint8_t>(10 + d))});
    const auto file = Parsed(Written(KelOf({SequenceOf(dirs, kw::kLoop, true)})));
    ASSERT_TRUE(file);
    // Stored directions 0 and 4 have no mirrored twin, so five stored ones present 2 * 5 - 2 = 8.
    EXPECT_EQ(file->sequences()[0].PresentedDirections(), 8);
    // From 5 upwards the stored direction is 8 minus the presented one, shown mirrored: 5 gives 3
    // and 7 gives 1.
    const struct {
        int presented, stored;
        bool mirror;
    } cases[] = {{0, 0, false}, {4, 4, false}, {5, 3, true}, {6, 2, true}, {7, 1, true},
                 {8, 0, true}};  // 2n - 2 itself folds onto stored 0, as the lookup is defined
    for (const auto& c : cases) {
        const auto ref = file->Lookup(0, c.presented, 0);
        ASSERT_TRUE(ref) << c.presented;
        EXPECT_EQ(ref->direction, c.stored) << c.presented;
        EXPECT_EQ(ref->mirror, c.mirror) << c.presented;
    }
    // Direction 9 would fold to 8 - 9 = -1, so it is refused like any number outside the range.
    EXPECT_FALSE(file->Lookup(0, 9, 0));
    EXPECT_FALSE(file->Lookup(0, -1, 0));
    EXPECT_FALSE(file->Lookup(1, 0, 0));
}

TEST(KelFileTest, MirroredSequenceOfOneDirectionPresentsNone) {
    const auto file = Parsed(Written(KelOf({SequenceOf({{Solid(2, 2, 3)}}, kw::kLoop, true)})));
    ASSERT_TRUE(file);
    // The same formula gives 2 * 1 - 2 = 0. The lookup below still finds the stored direction, so
    // a count of zero does not mean that there is no frame.
    EXPECT_EQ(file->sequences()[0].PresentedDirections(), 0);
    EXPECT_TRUE(file->Lookup(0, 0, 0));
}

TEST(KelFileTest, PingPongPresentsTheFramesBackAgain) {
    std::vector<kw::Frame> frames;
    for (int k = 0; k < 4; ++k) frames.push_back(Solid(2, 2, static_cast<uint8_t>(k + 1)));
    const auto file = Parsed(Written(KelOf({SequenceOf({frames}, kw::kPingPong)})));
    ASSERT_TRUE(file);
    // Four stored frames give 2 * 4 - 1 = 7 positions, because the turning frame is shown once.
    // From position 4 on the stored frame is 6 minus the position.
    EXPECT_EQ(file->PresentedFrames(0, 0), 7);
    std::vector<int> shown;
    // The result is used without a check because the seven positions are within the count just
    // confirmed.
    for (int k = 0; k < 7; ++k) shown.push_back(file->Lookup(0, 0, k)->frame);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 2, 1, 0}));
    EXPECT_FALSE(file->Lookup(0, 0, 7));
}

TEST(KelFileTest, FrameMirrorBitInvertsTheDirectionFold) {
    // The frame's own mirror bit and the mirroring by the fold cancel each other. With three
    // stored directions, presented 3 folds onto 4 - 3 = 1, the direction whose frame has the bit.
    std::vector<std::vector<kw::Frame>> dirs = {{Solid(2, 2, 1)}, {Solid(2, 2, 2, kw::kFrameMirror)}, {Solid(2, 2, 3)}};
    const auto file = Parsed(Written(KelOf({SequenceOf(dirs, kw::kLoop, true)})));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Lookup(0, 1, 0)->mirror);   // stored 1 with its own bit
    EXPECT_FALSE(file->Lookup(0, 3, 0)->mirror);  // folded onto stored 1: mirrored twice
}

TEST(KelFileTest, CopyFramesTakeTheirSourceAndKeepTheirFlags) {
    kw::Frame source = Solid(6, 3, 9);
    // Entry 0 supplies the registration point, here 1, 2. Entry 1 is an ordinary hotspot with the
    // id 5.
    source.hotspots = {{0, 1, 2}, {5, -3, 4}};
    kw::Frame copy;
    // The number counts frames of sequence 0, direction 0, wherever the copy itself stands. From
    // sequence 2 it still means the 6 x 3 source.
    copy.copy_of = 0;
    // The source has no mirror flag, so a mirrored lookup shows that the copy kept its own flags.
    copy.flags = kw::kFrameMirror;
    const auto file = Parsed(Written(KelOf({SequenceOf({{source, Solid(2, 2, 1)}}), SequenceOf({{Solid(1, 1, 1)}}),
                                            SequenceOf({{copy}})})));
    ASSERT_TRUE(file);
    const auto ref = file->Lookup(2, 0, 0);
    ASSERT_TRUE(ref);
    EXPECT_TRUE(ref->mirror);
    const KelFrame& f = file->frames()[ref->index];
    const KelFrame& src = *file->frame(0, 0, 0);
    EXPECT_TRUE(f.is_copy());
    EXPECT_FALSE(f.empty());
    EXPECT_EQ(f.copy_of, 0);
    EXPECT_EQ(f.width, 6);
    EXPECT_EQ(f.height, 3);
    // A copy refers to the same bytes in the file; the pixels are not duplicated.
    EXPECT_EQ(f.data_offset, src.data_offset);
    EXPECT_EQ(f.reg_x, 1);
    // Size, registration point and hotspots come from the source as well, so callers can treat the
    // copy like a plain frame.
    ASSERT_TRUE(file->FindHotspot(f, 5));
    EXPECT_EQ(file->FindHotspot(f, 5)->x, -3);
}

// Copies that name no earlier plain frame of sequence 0, direction 0 show nothing.
TEST(KelFileTest, CopiesOfNothingAreEmpty) {
    kw::Frame copy_of_later;
    // Frame 1 exists and is plain, but it stands after the copy that names it.
    copy_of_later.copy_of = 1;
    kw::Frame copy_of_copy;
    // Names the frame above, which is a copy too. Copies are not followed through other copies.
    copy_of_copy.copy_of = 0;
    kw::Frame out_of_range;
    // Frame 0 of sequence 0, direction 0 is itself a copy of a later frame.
    const auto file = Parsed(Written(KelOf({SequenceOf({{copy_of_later, Solid(2, 2, 1)}}),
                                            SequenceOf({{copy_of_copy, Solid(2, 2, 2)}})})));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->frame(0, 0, 0)->empty());
    EXPECT_TRUE(file->frame(1, 0, 0)->empty());
    // The writer keeps copies in range; the index is changed in the file afterwards.
    out_of_range.copy_of = 0;
    std::vector<uint8_t> bytes = Written(KelOf({SequenceOf({{Solid(2, 2, 1)}}), SequenceOf({{out_of_range}})}));
    // The header keeps the offset of the sequence table at byte 28. Sequence records are 16 bytes
    // long, so the second starts 16 further on.
    const size_t second_sequence = Le32(bytes, 28) + 16;
    // A sequence record has the offset of its direction table at byte 12, and a direction record
    // has that of its frame table at byte 4.
    const size_t frame_record = Le32(bytes, Le32(bytes, second_sequence + 12) + 4);
    // In a copy this field holds the number of the source frame, not a data offset. Sequence 0 has
    // one frame, so 7 names nothing.
    Put32(bytes, frame_record + 12, 7);
    const auto other = Parsed(bytes);
    // A copy without a source costs that one frame its picture; the rest of the file is still
    // accepted.
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->frame(1, 0, 0)->empty());
    // The stored 7 must not be taken for a data offset, which would return bytes from the header.
    EXPECT_TRUE(other->FrameData(*other->frame(1, 0, 0)).empty());
}

TEST(KelFileTest, HotspotsAreFoundFromEntryOne) {
    kw::Frame only_registration = Solid(2, 2, 1);
    only_registration.hotspots = {{4, 7, 8}};
    kw::Frame listed = Solid(2, 2, 1);
    // The id 3 occurs three times. Entry 0 is passed over, entry 1 answers, and entry 3 is never
    // reached. The search is by id, in the order of the list.
    listed.hotspots = {{3, 1, 1}, {3, 10, 11}, {2, 20, 21}, {3, 30, 31}};
    const auto file = Parsed(Written(KelOf({SequenceOf({{only_registration, listed}})})));
    ASSERT_TRUE(file);
    const KelFrame& a = *file->frame(0, 0, 0);
    EXPECT_EQ(a.reg_x, 7);
    EXPECT_EQ(a.reg_y, 8);
    EXPECT_FALSE(file->FindHotspot(a, 4));  // the registration point's id is not looked at
    const KelFrame& b = *file->frame(0, 0, 1);
    // The full list still contains entry 0; it is the search that skips it.
    EXPECT_EQ(file->Hotspots(b).size(), 4u);
    EXPECT_EQ(file->FindHotspot(b, 3)->x, 10);  // the first of the list after entry 0
    EXPECT_EQ(file->FindHotspot(b, 2)->y, 21);
    EXPECT_FALSE(file->FindHotspot(b, 9));
}

// ---------------------------------------------------------------- refusals


TEST(KelFileTest, RefusesFilesThatDoNotHoldTogether) {
    kw::Frame f = Solid(4, 4, 3);
    f.hotspots = {{0, 0, 0}, {1, 2, 2}};
    // Four-bit pixels bring a pixel map into the file, so its offset can be damaged too. The 4 x 4
    // frame takes 8 bytes of data.
    const std::vector<uint8_t> good = Written(KelOf({SequenceOf({{f}})}, kw::Encoding::kPacked4));
    // The undamaged file has to parse, otherwise the refusals below could have another cause than
    // the change under test.
    ASSERT_TRUE(Parsed(good));
    // These offsets hold for each case, since the cases start from copies of the same file.
    const size_t sequences = Le32(good, 28);
    const size_t directions = Le32(good, sequences + 12);
    const size_t frames = Le32(good, directions + 4);
    const uint32_t size = static_cast<uint32_t>(good.size());
    // Each case breaks one rule. Several offsets leave just too little room: a frame table at size
    // - 15 lacks one byte of its 16-byte record, and frame data at size - 7 lacks one of its eight
    // bytes.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"short header", [](auto& b) { b.resize(31); }},
        {"palette outside", [&](auto& b) { Put32(b, 8, size - 1000); }},
        {"pixel map outside", [&](auto& b) { Put32(b, 12, size - 8); }},
        {"sequence table outside", [&](auto& b) { Put32(b, 28, size - 8); }},
        {"sequence count too large", [&](auto& b) { b[26] = 0xFF; }},
        {"direction table outside", [&](auto& b) { Put32(b, sequences + 12, 0xFFFFFFF0u); }},
        {"direction count too large", [&](auto& b) { b[sequences + 11] = 200; }},
        {"frame table outside", [&](auto& b) { Put32(b, directions + 4, size - 15); }},
        {"hotspot list outside", [&](auto& b) { b[frames + 1] = 250; }},
        {"frame data outside", [&](auto& b) { Put32(b, frames + 12, size - 7); }},
        {"frame too large", [&](auto& b) { b[frames + 3] = 0xFF; }},
        {"header too large", [&](auto& b) { b[5] = 0x7F; b[7] = 0x7F; }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        // Taken after the damage, because the bytes handed to Parse are the ones that must come
        // back unchanged.
        const std::vector<uint8_t> before = bytes;
        std::string error;
        EXPECT_FALSE(KelFile::Parse(bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(bytes, before) << c.what << ": a refused file stays the caller's";
    }
}

TEST(KelFileTest, SharedTablesCannotMultiplyIntoMillionsOfRecords) {
    // 65535 sequences that all use one direction table of 255 entries, each naming one frame
    // table of many frames: small on disk, enormous once expanded.
    std::vector<uint8_t> b(32 + 16 * 65535 + 8 * 255 + 16 * 4096, 0);
    // The file has about 1.1 million bytes, yet it describes 65535 * 255 * 4096 frames, more than
    // 68 thousand million. The total has to be limited before memory is set aside for the records.
    const uint32_t seqs = 32, dirs = 32 + 16 * 65535, frames = dirs + 8 * 255;
    b[26] = 0xFF;
    b[27] = 0xFF;
    Put32(b, 28, seqs);
    for (uint32_t s = 0; s < 65535; ++s) {
        // Byte 11 of a sequence record is its direction count. The tables lie wholly inside the
        // file, so checking offsets alone would let them pass.
        b[seqs + 16 * s + 11] = 255;
        Put32(b, seqs + 16 * s + 12, dirs);
    }
    for (uint32_t d = 0; d < 255; ++d) {
        b[dirs + 8 * d + 2] = 0x00;
        b[dirs + 8 * d + 3] = 0x10;  // 4096 frames
        Put32(b, dirs + 8 * d + 4, frames);
    }
    std::string error;
    EXPECT_FALSE(KelFile::Parse(b, &error));
    // The wording is checked so that a refusal for some other reason does not pass for the limit
    // on records.
    EXPECT_NE(error.find("too many"), std::string::npos) << error;
}

// ---------------------------------------------------------------- the header

TEST(KelHeaderTest, NameIsCutAtTheFullStopOfTheFileName) {
    // The cut is made at the first full stop after the last slash or backslash. Thus two.dots.kel
    // loses both endings, while the full stop in the folder data.v2 is left alone.
    const struct {
        const char* kel;
        const char* header;
    } cases[] = {
        {"knight.kel", "knight.H"},
        {"KEL\\knight.kel", "KEL\\knight.H"},
        {"data.v2\\knight.kel", "data.v2\\knight.H"},
        {"./kel/knight.kel", "./kel/knight.H"},
        {"noextension", "noextension.H"},
        {"two.dots.kel", "two.H"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KelHeaderName(c.kel), c.header) << c.kel;
        // Writer and reader work out the name separately and must agree, or a header written for a
        // kel would not be found again.
        EXPECT_EQ(kw::HeaderName(c.kel), c.header) << c.kel;
    }
}

TEST(KelHeaderTest, LinesDefineNamesAfterTheFirstUnderscore) {
    // The text before the blanks has 17 characters, so the digit comes after 17 + 190 = 207
    // others.
    const std::string long_line = "#define UNIT_MOVE" + std::string(190, ' ') + "3";
    // The keyword may be in either case and needs no blank after it, but it must start the line.
    // The name keeps its case and may contain further underscores, as in CITY_SELECTED. A number
    // beyond 32 bits defines nothing.
    const struct {
        // A std::string with an explicit length can carry the zero byte of the last case. The line
        // counts as ending there, before its number.
        std::string line;
        const char* name;  // null: nothing defined
        int32_t number;
    } cases[] = {
        {"#define UNIT_MOVE 3", "MOVE", 3},
        {"#define unit_move 3", "move", 3},
        {"#DEFINE FLAG_CITY_SELECTED 0", "CITY_SELECTED", 0},
        {"#define\tUNIT_DIE\t-2", "DIE", -2},
        {"#defineUNIT_X 4", "X", 4},
        {"#define UNIT_ 5 6", "5", 6},  // "%s %d" skips the space after the underscore
        {"#define MOVE 3", nullptr, 0},
        {"#define UNIT_MOVE", nullptr, 0},
        {"#define UNIT_MOVE x", nullptr, 0},
        {" #define UNIT_MOVE 3", nullptr, 0},
        {"// #define UNIT_MOVE 3", nullptr, 0},
        {"#define UNIT_MOVE 99999999999", nullptr, 0},
        {long_line, nullptr, 0},  // the number lies beyond the 199 characters looked at
        {std::string("#define UNIT_MOVE\0 3", 20), nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto define = ParseKelHeaderLine(c.line);
        if (!c.name) {
            EXPECT_FALSE(define) << c.line;
            // Leaves before the comparisons below, which need a name and a result.
            continue;
        }
        ASSERT_TRUE(define) << c.line;
        EXPECT_EQ(define->name, c.name) << c.line;
        EXPECT_EQ(define->number, c.number) << c.line;
    }
}

TEST(KelHeaderTest, EveryKindOfLineBreakEndsOneLine) {
    // A carriage return and a line feed next to each other, in either order, form one break. Two
    // carriage returns are two breaks with an empty line between them, which defines nothing. The
    // last line has no break and still counts.
    const std::string text = "#define A_ONE 1\r#define A_TWO 2\n#define A_THREE 3\r\n#define A_FOUR 4\n\r"
                             "#define A_FIVE 5\r\r#define A_SIX 6";
    const std::vector<KelHeaderDefine> defines = ParseKelHeader(text);
    ASSERT_EQ(defines.size(), 6u);
    // The numbers follow the order of the text, so a line lost, doubled or joined to its neighbour
    // shifts the sequence.
    for (size_t i = 0; i < defines.size(); ++i) EXPECT_EQ(defines[i].number, static_cast<int32_t>(i + 1));
    EXPECT_EQ(defines[5].name, "SIX");
    EXPECT_EQ(ParseKelHeader(kw::DemoFigureHeader()),
              (std::vector<KelHeaderDefine>{{"MOVE", 0}, {"STAND", 1}}));
}

}  // namespace
}  // namespace qorse
