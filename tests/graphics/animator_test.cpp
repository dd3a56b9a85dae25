// Animator: directions from angles, the fractional frame position by sequence kind (repeats,
// reverse, ping-pong, chaining), and the software blit: placement, colour key, mirroring,
// flipping, scaling and the clip rectangle, alike for every encoding.

#include "graphics/animator.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/kel_engine.h"
#include "kel_player_util.h"
#include "page_util.h"

namespace qorse {
namespace {

using testing::Columns;
using testing::Describe;
using testing::LoadKel;
using testing::SequenceOf;
using testing::Solid;
using testing::SolidFrames;
namespace kw = kelwrite;

// Keeps the engine scope open for the whole test body. The kels and Animators are locals of the
// tests, so they are gone before it closes.
class AnimatorTest : public ::testing::Test {
protected:
    KelEngineScope engine_;
};

// Of eight directions, 0 faces 135 degrees and each further one is 45 degrees less: 90 gives 1, 0
// gives 3, and 180 wraps round to 7. Five stored directions cover the same eight by mirroring: 180
// would be place 7 and is drawn as 8 - 7 = 1, mirrored. A single direction is mirrored from 180
// degrees up.
TEST(AnimatorDirections, AnglesPickDirectionsAndMirroring) {
    struct Case {
        int directions;
        bool mirrored_storage;
        float angle;
        int32_t index;
        bool mirror;
    };
    const Case cases[] = {
        {1, false, 0, 0, false},   {1, false, 179.5f, 0, false}, {1, false, 180, 0, true},
        {1, false, 359, 0, true},  {8, false, 135, 0, false},    {8, false, 90, 1, false},
        {8, false, 180, 7, false}, {8, false, 0, 3, false},      {5, true, 135, 0, false},
        {5, true, 0, 3, false},    {5, true, 315, 4, true},      {5, true, 270, 3, true},
        {5, true, 180, 1, true},
    };
    for (const Case& c : cases) {
        KelSequence s;
        s.direction_count = static_cast<uint8_t>(c.directions);
        s.mirrored = c.mirrored_storage;
        const auto [index, mirror] = Animator::DirectionForAngle(s, c.angle);
        EXPECT_EQ(index, c.index) << c.directions << " at " << c.angle;
        EXPECT_EQ(mirror, c.mirror) << c.directions << " at " << c.angle;
    }
    // Angles that are no number, or far beyond a turn, face no stored direction or a valid one.
    KelSequence eight;
    eight.direction_count = 8;
    // A negative index is how the function says that no direction fits.
    EXPECT_LT(Animator::DirectionForAngle(eight, std::numeric_limits<float>::quiet_NaN()).first, 0);
    const int32_t far = Animator::DirectionForAngle(eight, 1e30f).first;
    EXPECT_TRUE(far >= 0 && far < 8) << far;
}

// Builds a sequence with one direction. A rate of 60 moves one frame per Step and 30 half a frame,
// which the "half rate" case below depends on.
kw::Sequence Timed(uint8_t kind, int32_t frames, uint8_t repeats, uint8_t rate = 60) {
    kw::Sequence s = SequenceOf(kind, {SolidFrames(frames, 10)});
    s.repeats = repeats;
    s.rate = rate;
    return s;
}

TEST_F(AnimatorTest, StepsByTheSequenceKind) {
    struct Case {
        const char* name;
        kw::Sequence sequence;
        std::vector<int32_t> frames;  // CurrentFrameIndex after each step
        // What each Step returns. It needs as many entries as frames, because the loop runs over
        // frames and indexes both.
        std::vector<int> ends;
    };
    kw::Sequence reverse = Timed(kw::kLoop, 3, 0);
    reverse.reverse = true;
    // Step returns 1 on the step that completes the last pass: two frames with two repeats end on
    // step 4. A held sequence goes on returning 1 while it stands on its last frame. At half rate
    // the position runs 0.5, 1, 1.5 and then wraps, so frame 1 shows twice.
    const Case cases[] = {
        {"loop without repeats never ends", Timed(kw::kLoop, 3, 0), {1, 2, 0, 1, 2, 0}, {0, 0, 0, 0, 0, 0}},
        {"loop of two passes", Timed(kw::kLoop, 2, 2), {1, 0, 1, 0}, {0, 0, 0, 1}},
        {"half rate", Timed(kw::kLoop, 2, 1, 30), {0, 1, 1, 0}, {0, 0, 0, 1}},
        {"hold", Timed(kw::kPlayOnceHold, 3, 1), {1, 2, 2, 2}, {0, 0, 1, 1}},
        {"done wraps", Timed(kw::kPlayOnceDone, 3, 1), {1, 2, 0}, {0, 0, 1}},
        // A forward pass, then a backward one, then forward again.
        {"ping-pong", Timed(kw::kPingPong, 3, 1), {1, 2, 2, 1, 0, 0}, {0, 0, 0, 0, 0, 1}},
        {"reverse", reverse, {1, 0, 2}, {0, 0, 0}},
        {"kind 6 stands", Timed(6, 3, 1), {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Animator is built on the kel's entry and pixel table, so the kel is declared first
        // and destroyed last.
        auto kel = LoadKel(Describe({c.sequence}));
        Animator a(kel->entry(), 0, kel->pixel_table());
        if (c.sequence.reverse) {
            // A reversed sequence starts on its last frame, 2, and counts down from there.
            EXPECT_EQ(a.CurrentFrameIndex(), 2);
        }
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(a.Step(), c.ends[i]) << "step " << i + 1;
            EXPECT_EQ(a.CurrentFrameIndex(), c.frames[i]) << "step " << i + 1;
        }
    }
}

TEST_F(AnimatorTest, DoneSetsItsFlagAndChainsGoOn) {
    kw::Sequence chain = Timed(kw::kChain, 2, 1);
    // The number of the sequence to go on with once this one has finished its pass.
    chain.chain = 2;
    auto kel = LoadKel(Describe({Timed(kw::kPlayOnceDone, 2, 1), chain, Timed(kw::kLoop, 4, 0)}));
    Animator done(kel->entry(), 0, kel->pixel_table());
    done.Step();
    EXPECT_EQ(done.flags() & kAnimatorDone, 0);
    // The first step reached frame 1; the second completes the pass, sets the flag and brings the
    // position back to 0.
    EXPECT_EQ(done.Step(), 1);
    EXPECT_EQ(done.flags() & kAnimatorDone, kAnimatorDone);
    EXPECT_EQ(done.position(), 0.0f);

    Animator chained(kel->entry(), 1, kel->pixel_table());
    chained.Step();
    // The end is reported here too, but the Animator already stands at the start of sequence 2.
    EXPECT_EQ(chained.Step(), 1);
    EXPECT_EQ(chained.sequence_number(), 2);
    EXPECT_EQ(chained.position(), 0.0f);
}

TEST_F(AnimatorTest, SequenceNumbersAndFramesOutsideTheFileAreBroughtInside) {
    auto kel = LoadKel(Describe({Timed(kw::kLoop, 3, 0), Timed(kw::kLoop, 5, 0)}));
    // The file has sequences 0 and 1, so 9 becomes the last one, 1.
    Animator a(kel->entry(), 9, kel->pixel_table());
    EXPECT_EQ(a.sequence_number(), 1);
    // Frame 7 of a three-frame sequence becomes its last, 2, and -4 below becomes 0.
    a.SetSequence(0, 7);
    EXPECT_EQ(a.position(), 2.0f);
    a.SetSequence(0, -4);
    EXPECT_EQ(a.position(), 0.0f);
    a.SetSequence(1, 3);
    a.SetSequence(1, 1000);  // keeps the position
    EXPECT_EQ(a.position(), 3.0f);
    a.SetSequence(-1, 0);
    EXPECT_EQ(a.sequence_number(), 1);

    // Without a loaded kel nothing moves or draws.
    Animator none(nullptr, 0, nullptr);
    EXPECT_EQ(none.Step(), 0);
    GraphicPage page;
    ASSERT_EQ(page.Create(8, 8, true), 1);
    EXPECT_EQ(none.DrawOn(page, 4, 4, {}), 0);
    // DrawOn returns 0 after a successful draw as well, so the flag is what tells whether
    // something was drawn.
    EXPECT_EQ(none.flags() & kAnimatorDrawn, 0);
}

// ---------------------------------------------------------------- drawing

class AnimatorDrawTest : public AnimatorTest {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws on a page
    // that was not created.
    void SetUp() override { ASSERT_EQ(page_.Create(640, 480, true), 1); }
    // Rows y0..y0+rows-1, columns x0..x0+cols-1: '.' untouched, a letter 'a' + v - base for
    // pixel table entry v, '?' for anything else.
    std::vector<std::string> Read(const Kel& kel, int32_t x0, int32_t y0, int32_t cols, int32_t rows,
                                  int base) {
        std::vector<std::string> out;
        for (int32_t y = y0; y < y0 + rows; ++y) {
            std::string row;
            for (int32_t x = x0; x < x0 + cols; ++x) {
                const uint32_t v = testing::Pixel(page_, x, y);
                // Zero is tested before the table, so '.' means untouched only on a page that was
                // filled with 0.
                char c = v == 0 ? '.' : '?';
                // The search stops at the first matching entry, because c is then no longer '?'.
                for (int i = 0; i < 26 && c == '?'; ++i)
                    if (v == kel.pixel_table()[base + i]) c = static_cast<char>('a' + i);
                row += c;
            }
            out.push_back(row);
        }
        return out;
    }
    GraphicPage page_;
};

// One frame of 4 x 3, pixel (x, y) = 20 + x + 4 y, with a transparent top-left corner.
kw::Frame Pattern(uint8_t flags = 0) {
    kw::Frame f = kw::MakeFrame(4, 3, [](int32_t x, int32_t y) {
        return static_cast<uint8_t>(x == 0 && y == 0 ? 0 : 20 + x + 4 * y);
    });
    // The registration point is the pixel that is placed by the drawing position. Being off
    // centre, it makes mirroring and flipping move the frame, which the expected rows below depend
    // on.
    f.reg_x = 1;
    f.reg_y = 1;
    f.flags = flags;
    return f;
}

TEST_F(AnimatorDrawTest, FramesLandByTheirRegistrationPointAlikeInEveryEncoding) {
    struct Case {
        const char* name;
        uint8_t flags;
        float angle;  // 180 and up mirrors a one-direction sequence
        std::vector<std::string> drawn;  // columns 98..103, rows 99..103, drawn at (100, 100)
    };
    // Read with base 20, the pixels 21 to 31 show as 'b' to 'l'. The corner that would be 'a' is
    // transparent and stays '.'.
    const Case cases[] = {
        // Corner at (100 + 1 - 2, 100 + 1 - 1).
        {"plain", 0, 0, {"......", "..bcd.", ".efgh.", ".ijkl.", "......"}},
        // Mirrored: registration x becomes -1 + 1 (even width), so the corner is at 98.
        {"mirrored", 0, 180, {"......", "dcb...", "hgfe..", "lkji..", "......"}},
        {"frame mirror bit", kw::kFrameMirror, 0, {"......", "dcb...", "hgfe..", "lkji..", "......"}},
        {"mirrored twice", kw::kFrameMirror, 180, {"......", "..bcd.", ".efgh.", ".ijkl.", "......"}},
        // Flipped: registration y becomes -1: rows 98..100, bottom row first.
        {"flipped", kw::kFrameFlip, 0, {".ijkl.", ".efgh.", "..bcd.", "......", "......"}},
    };
    for (kw::Encoding e : {kw::Encoding::kRaw, kw::Encoding::kRunLength, kw::Encoding::kZlib}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kw::EncodingName(e)) + " " + c.name);
            kw::Direction d;
            d.frames.push_back(Pattern(c.flags));
            auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}, e));
            Animator a(kel->entry(), 0, kel->pixel_table());
            a.SetAngle(c.angle);
            // The page is shared by all the cases, so the last drawing has to be wiped first.
            testing::Fill(page_, 0);
            EXPECT_EQ(a.DrawOn(page_, 100, 100, {}), 0);
            EXPECT_EQ(a.flags() & kAnimatorDrawn, kAnimatorDrawn);
            // The flipped case reads from row 98.
            const int32_t top = c.flags & kw::kFrameFlip ? 98 : 99;
            EXPECT_EQ(Read(*kel, 98, top, 6, 5, 20), c.drawn);
        }
    }
}

TEST_F(AnimatorDrawTest, TheClipRectangleCutsFramesAndHidesThoseOutsideIt) {
    kw::Direction d;
    d.frames = {Solid(4, 4, 12), Solid(4, 4, 12)};
    // The second frame has pixels but is marked empty, so the flag and not the content must keep
    // it from showing.
    d.frames[1].flags = kw::kFrameEmpty;
    auto kel = LoadKel(Describe({SequenceOf(kw::kPlayOnceHold, {d})}));
    Animator a(kel->entry(), 0, kel->pixel_table());
    const uint32_t c = kel->pixel_table()[12];
    // Left edge at -1 and bottom edge past row 476: cut on both sides.
    a.DrawOn(page_, 1, 476, {});
    // The frame covers columns -1 to 2 and rows 474 to 477. Columns 0 to 2 and rows 474 to 476
    // remain, and the bounds give the far edges exclusively, as 3 and 477.
    EXPECT_EQ(testing::Pixel(page_, 0, 474), c);
    EXPECT_EQ(testing::Pixel(page_, 2, 476), c);
    EXPECT_EQ(testing::Pixel(page_, 2, 477), 0u);
    EXPECT_EQ(testing::Pixel(page_, 3, 476), 0u);
    EXPECT_EQ(a.bounds(), (AnimatorRect{0, 474, 3, 477}));

    a.DrawOn(page_, 700, 10, {});
    // The draw before this one set the flag, so a frame outside the rectangle has to clear it.
    EXPECT_EQ(a.flags() & kAnimatorDrawn, 0);
    // At the ends of the integer range the frame must still count as outside, whatever is added to
    // the position.
    a.DrawOn(page_, INT32_MAX, INT32_MIN, {});
    EXPECT_EQ(a.flags() & kAnimatorDrawn, 0);

    // An empty frame shows nothing; the bounds become a box around the drawing point.
    a.SetSequence(0, 1);
    testing::Fill(page_, 0);
    a.DrawOn(page_, 50, 60, {});
    // The box reaches 16 pixels each way: 50 - 16 = 34 and 50 + 16 = 66 across, 44 and 76 down.
    EXPECT_EQ(a.bounds(), (AnimatorRect{34, 44, 66, 76}));
    EXPECT_EQ(testing::Pixel(page_, 50, 60), 0u);
}

TEST_F(AnimatorDrawTest, ScaledFramesGrowAroundTheirRegistrationPoint) {
    kw::Direction d;
    d.frames.push_back(Pattern());
    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}));
    Animator a(kel->entry(), 0, kel->pixel_table());
    // The scale is a percentage: at 200 each pixel becomes a 2 by 2 block, the transparent corner
    // included, and the registration point doubles with it.
    a.set_scale(200);
    a.DrawOn(page_, 100, 100, {});
    // 8 x 6 with its corner at (100 + 2 - 4, 100 + 2 - 3).
    EXPECT_EQ(Read(*kel, 98, 99, 8, 6, 20),
              (std::vector<std::string>{"..bbccdd", "..bbccdd", "eeffgghh", "eeffgghh", "iijjkkll",
                                        "iijjkkll"}));
}

}  // namespace
}  // namespace qorse
