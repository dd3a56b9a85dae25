// KelPlayer: stepping by sequence kind, directions and mirroring, registration points,
// hotspots and hit tests, decoding every encoding, kels reloaded, unloaded and destroyed
// under a player, and drawing onto the back buffer with the cover and clip lists.

#include "graphics/kel_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "graphics/effect_palette.h"
#include "graphics/kel_engine.h"
#include "kel_player_util.h"
#include "page_util.h"
#include "picwrite.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

using testing::Columns;
using testing::Describe;
using testing::LoadKel;
using testing::SequenceOf;
using testing::Solid;
using testing::SolidFrames;
namespace kw = kelwrite;

// Base fixture of both groups of tests here. As a base class member, engine_ is built before
// anything a derived fixture or a test body makes and destroyed after it, so kels and players
// always live inside the scope.
class KelPlayerTest : public ::testing::Test {
protected:
    KelEngineScope engine_;
};

// Which stored frame shows: frames are solid 10, 11, 12 ...; -1 when none.
int32_t Shown(const KelPlayer& p) {
    // GetPixel answers with a negative number when there is no frame. That case is kept apart,
    // since subtracting 10 would turn -1 into -11; a pixel of 12 gives stored frame 2.
    const int32_t v = p.GetPixel(0, 0);
    return v < 0 ? -1 : v - 10;
}

// Each row starts a new player on frame 0 and steps it once per entry, comparing both the value
// NextFrame returns and the frame then shown. The return value is the end report, and its meaning
// depends on the kind.
TEST_F(KelPlayerTest, StepsByTheSequenceKind) {
    struct Case {
        const char* name;
        uint8_t kind;
        int32_t frames;
        // Entry i belongs to step i + 1; the starting frame 0 is checked apart and is not in the
        // list. The list ends must be at least as long, because it is read with the same index.
        std::vector<int32_t> shown;  // stored frame after each step
        std::vector<int> ends;
    };
    // With four frames, the step onto the last frame still returns 0. The fourth step finds no
    // further frame: the two play-once kinds stay on 3 and return 1 from then on, while a loop
    // returns 1 only for the step that goes back to 0. Ping-pong presents 0 1 2 1 0, so its fifth
    // step is the one that wraps, showing stored frame 0 twice in a row.
    const Case cases[] = {
        {"hold", kw::kPlayOnceHold, 4, {1, 2, 3, 3, 3, 3, 3, 3, 3, 3}, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1}},
        {"done", kw::kPlayOnceDone, 4, {1, 2, 3, 3, 3}, {0, 0, 0, 1, 1}},
        {"loop", kw::kLoop, 4, {1, 2, 3, 0, 1}, {0, 0, 0, 1, 0}},
        {"chain", kw::kChain, 2, {1, 0, 1}, {0, 1, 0}},
        // Five presented frames of three stored: forward, then back.
        {"ping-pong", kw::kPingPong, 3, {1, 2, 1, 0, 0, 1}, {0, 0, 0, 0, 1, 0}},
        // Kinds without a bound run off the end and show nothing there.
        {"kind 5", 5, 2, {1, -1, -1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kel is declared before the player, so the player is destroyed first at the end of
        // each round.
        auto kel = LoadKel(Describe({SequenceOf(c.kind, {SolidFrames(c.frames, 10)})}));
        KelPlayer player(kel.get());
        EXPECT_EQ(Shown(player), 0);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(player.NextFrame(), c.ends[i]) << "step " << i + 1;
            EXPECT_EQ(Shown(player), c.shown[i]) << "step " << i + 1;
        }
    }
}

// Covers two ways of dealing with a frame number that is too large: changing the action goes back
// to frame 0, whereas SetFrame takes the remainder by the frame count.
TEST_F(KelPlayerTest, ActionsKeepTheFrameNumberAndFramesWrapByTheCount) {
    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {SolidFrames(8, 10)}),
                                 SequenceOf(kw::kLoop, {SolidFrames(3, 10)}),
                                 SequenceOf(kw::kLoop, {SolidFrames(1, 10)})}));
    KelPlayer player(kel.get());
    player.SetFrame(5);
    EXPECT_EQ(player.frame(), 5);
    // Frame 5 lies beyond the three frames of action 1: the loop wraps and reports the end.
    EXPECT_EQ(player.SetAction(1), 1);
    // The old number 5 becomes 0 here, not 5 % 3 = 2.
    EXPECT_EQ(player.frame(), 0);
    // Three frames: 7 % 3 = 1.
    player.SetFrame(7);
    EXPECT_EQ(Shown(player), 1);
    // The new action has a single frame, so whatever number is asked for ends at 0.
    player.SetAction(2);
    player.SetFrame(7);
    EXPECT_EQ(Shown(player), 0);
    // Shown as the operator and the map objects ask: frame n - 1, then one step.
    player.SetAction(1);
    // Goes to frame 1 and steps to 2, which is no wrap, so the result is 0.
    EXPECT_EQ(player.ShowFrame(2), 0);
    EXPECT_EQ(Shown(player), 2);
    // Goes to frame 2, the last of three; the step wraps to 0 and the end report of that step
    // comes back as 1.
    EXPECT_EQ(player.ShowFrame(3), 1);
    EXPECT_EQ(Shown(player), 0);
}

// Direction d's frame: pixel x is 20 + 10 d + x, so both the direction and the mirroring show.
kw::KelDescription EightDirections(bool mirrored) {
    // With mirroring only directions 0 to 4 are stored, and the player presents 5, 6 and 7 by
    // reversing 3, 2 and 1. Without it all eight are stored.
    kw::Sequence s;
    s.mirrored = mirrored;
    for (int d = 0; d < (mirrored ? 5 : 8); ++d) {
        kw::Direction dir;
        // Columns makes pixel values rise from left to right, so direction 3 reads 50 51 52 53 as
        // stored and 53 52 51 50 when mirrored.
        dir.frames.push_back(Columns(4, 2, static_cast<uint8_t>(20 + 10 * d)));
        s.directions.push_back(dir);
    }
    return Describe({s});
}

// Checks the chain from facing to presented direction to stored direction, first on a kel with
// eight stored directions, then on one that stores five. The pixel value at the left edge tells
// which stored direction was used and which way round it was read.
TEST_F(KelPlayerTest, FacingsSelectDirectionsAndMirroredOnesReadBackwards) {
    auto plain = LoadKel(EightDirections(false));
    KelPlayer player(plain.get());
    EXPECT_EQ(player.GetDirectionCount(), 8);
    for (int32_t facing = 0; facing < 8; ++facing) {
        player.SetFacing(facing, 0);
        // Facings run one direction behind: facing 0 shows direction 1, with pixel 30, and facing
        // 7 comes round to direction 0, with pixel 20.
        EXPECT_EQ(player.GetPixel(0, 0), 20 + 10 * ((facing + 1) % 8)) << facing;
        EXPECT_FALSE(player.mirror());
    }
    // The map's rotation turns every facing with it.
    player.SetFacing(0, 2);
    // The rotation is added before the direction is chosen: 0 + 2 gives facing 2, hence direction
    // 3 and pixel 20 + 30 = 50.
    EXPECT_EQ(player.facing(), 2);
    EXPECT_EQ(player.GetPixel(0, 0), 50);

    auto mirrored = LoadKel(EightDirections(true));
    KelPlayer m(mirrored.get());
    // The count is of presented directions, so it stays 8 although the file holds five.
    EXPECT_EQ(m.GetDirectionCount(), 8);
    m.SetFacing(4, 0);  // presented direction 5: stored direction 3 mirrored
    EXPECT_TRUE(m.mirror());
    // Presented direction 5 reads stored direction 8 - 5 = 3, whose columns are 50 to 53, from the
    // right end.
    EXPECT_EQ(m.GetPixel(0, 0), 53);
    EXPECT_EQ(m.GetPixel(3, 0), 50);
    m.SetFacing(2, 0);  // presented direction 3, as stored
    EXPECT_FALSE(m.mirror());
    EXPECT_EQ(m.GetPixel(0, 0), 50);

    // Fractions of a turn round to the nearest direction; a fraction without parts is refused.
    EXPECT_EQ(m.GetDirectionIndex(1, 4), 2);
    // 15/16 of a turn is 7.5 directions, which rounds up to 8 and wraps to 0.
    EXPECT_EQ(m.GetDirectionIndex(15, 16), 0);
    // The refusal must leave the earlier fraction alone: facing 2 had set direction 3 of 8, and
    // that is what numerator and denominator still hold.
    EXPECT_EQ(m.SetDirection(1, 0), 0);
    EXPECT_EQ(m.numerator(), 3);
    EXPECT_EQ(m.denominator(), 8);
}

// A frame's left edge is the drawing point plus its registration x minus half its width, rounded
// down. A mirrored frame takes the registration x with the opposite sign, and an even width moves
// one further pixel to the left.
TEST_F(KelPlayerTest, RegistrationOffsetsOfEvenAndOddMirroredFrames) {
    struct Case {
        int32_t width;
        uint8_t flags;
        int32_t left;  // of a frame whose registration x is 2, drawn at x = 100
    };
    // At x = 100: width 10 gives 100 + 2 - 5 = 97, mirrored 100 - 2 - 5 - 1 = 92; width 9 gives
    // 100 + 2 - 4 = 98, mirrored 100 - 2 - 4 = 94.
    const Case cases[] = {
        {10, 0, 97}, {10, kw::kFrameMirror, 92}, {9, 0, 98}, {9, kw::kFrameMirror, 94},
    };
    for (const Case& c : cases) {
        kw::Frame f = Solid(c.width, 6, 12, 2, 1);
        f.flags = c.flags;
        kw::Direction d;
        d.frames.push_back(f);
        auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}));
        KelPlayer player(kel.get());
        DirtyRect r;
        player.GetRect(&r, 100, 50);
        // Mirroring leaves the vertical side alone: the top is 50 + 1 - 3 = 48. Right and bottom
        // are one past the last pixel, as left plus width and top plus height.
        EXPECT_EQ(r, (DirtyRect{c.left, 48, c.left + c.width, 54})) << c.width << " " << int{c.flags};
    }
}

TEST_F(KelPlayerTest, HotspotsAreFoundByIdAndMirroredWithTheFrame) {
    kw::Direction d;
    for (int i = 0; i < 4; ++i) {
        kw::Frame f = Solid(4, 4, 12);
        // Each entry is id, x, y. Id 5 occurs twice on purpose of the lookup order, and the entry
        // with id 0 holds numbers that differ from the registration offset, so the two cannot be
        // confused below.
        f.hotspots = {{0, static_cast<int16_t>(i), 0}, {5, 7, -3}, {5, 9, 9}, {6, -2, 4}};
        if (i == 1) f.flags = kw::kFrameMirror;
        d.frames.push_back(f);
    }
    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}));
    KelPlayer player(kel.get());
    int32_t x = 0, y = 0;
    // Frame -1 asks for the frame now shown, which is frame 0 and not mirrored.
    ASSERT_EQ(player.GetHotspot(&x, &y, 5, -1), 1);
    EXPECT_EQ(x, 7);  // the first entry with the id
    EXPECT_EQ(y, -3);
    // The mirror flag of the frame asked for counts, not that of the frame shown: x goes from -2
    // to 2 while y stays 4.
    EXPECT_EQ(player.GetHotspot(&x, &y, 6, 1), 1);  // a mirrored frame mirrors its hotspots
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(player.GetHotspot(&x, &y, 9, -1), 0);
    EXPECT_EQ(player.GetHotspot(&x, &y, 5, 4), 0);  // no frame 4
    // Id 0 of frame 3 is the current frame's registration offset: (0 - 2, 0 - 2).
    ASSERT_EQ(player.GetHotspot(&x, &y, 0, 3), 1);
    // The entry stored under id 0 of frame 3 is (3, 0), so this result shows that the stored entry
    // is not what id 0 returns.
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, -2);
}

TEST_F(KelPlayerTest, HitTestsFindOpaquePixelsAndRectanglesExcludeTheirFarEdges) {
    kw::Frame f = Solid(4, 4, 12);
    // Clears the pixel at column 1, row 1, which lies at (49, 49) when the frame is drawn at (50,
    // 50).
    f.pixels[1 * 4 + 1] = 0;
    kw::Direction d;
    d.frames.push_back(f);
    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}));
    KelPlayer player(kel.get());
    // Drawn at (50, 50), the frame covers 48..51 both ways.
    EXPECT_EQ(player.HitTest(48, 48, 50, 50), 1);
    EXPECT_EQ(player.HitTest(49, 49, 50, 50), 0);  // transparent
    EXPECT_EQ(player.HitTest(52, 48, 50, 50), 0);
    EXPECT_EQ(player.HitTest(47, 48, 50, 50), 0);
    // The same transparent point counts as inside here, because PointInRect looks at the rectangle
    // and not at pixels.
    EXPECT_EQ(player.PointInRect(49, 49, 50, 50), 1);
    EXPECT_EQ(player.PointInRect(52, 51, 50, 50), 0);
    EXPECT_EQ(player.PointInRect(51, 51, 50, 50), 1);
}

TEST_F(KelPlayerTest, CopyFramesShowTheirSourceWithTheirOwnMirror) {
    kw::Direction first;
    first.frames.push_back(Columns(4, 1, 30));
    kw::Frame copy;
    // The source is frame 0 of the file, which belongs to the other sequence. The source has no
    // mirror flag, so the reversal seen below can come only from the copy's own flags.
    copy.copy_of = 0;
    copy.flags = kw::kFrameMirror;
    kw::Direction second;
    second.frames.push_back(copy);
    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {first}), SequenceOf(kw::kLoop, {second})}));
    KelPlayer player(kel.get());
    EXPECT_EQ(player.GetPixel(0, 0), 30);
    player.SetAction(1);
    EXPECT_TRUE(player.mirror());
    EXPECT_EQ(player.GetPixel(0, 0), 33);
    EXPECT_EQ(player.GetPixel(3, 0), 30);
}

// Every encoding decodes to the same pixels, and mirrored frames of every small width are
// reversed row by row.
TEST_F(KelPlayerTest, EveryEncodingDecodesAndMirrorsFramesOfEveryWidth) {
    for (kw::Encoding e : kw::AllEncodings()) {
        const int bits = kw::BitsPerPixel(e);
        // Packed encodings can hold only 1 << bits different values, so the test pattern is
        // reduced to that range; when BitsPerPixel gives 0 the range is 200. With one bit, the
        // first row reads 1 0 1 0.
        const int32_t values = bits == 0 ? 200 : 1 << bits;
        auto value = [values](int32_t x, int32_t y) { return static_cast<uint8_t>((1 + x + 2 * y) % values); };
        for (int32_t w = 1; w <= 4; ++w) {
            kw::Direction d;
            kw::Frame plain = kw::MakeFrame(w, 3, value);
            kw::Frame mirrored = plain;
            mirrored.flags = kw::kFrameMirror;
            // Frame 0 is stored plainly and frame 1 has the same pixels with the mirror flag, so
            // for width 3 pixel 0 of frame 1 must equal pixel 2 of frame 0.
            d.frames = {plain, mirrored};
            auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}, e));
            KelPlayer player(kel.get());
            for (int frame = 0; frame < 2; ++frame) {
                player.SetFrame(frame);
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        EXPECT_EQ(player.GetPixel(x, y), value(frame ? w - 1 - x : x, y))
                            << kw::EncodingName(e) << " width " << w << " frame " << frame << " at " << x << "," << y;
            }
        }
    }
}

// Keeps one player alive while its kel goes through every change of contents and is finally
// destroyed. After each change the player is simply used again, and it has to notice by itself
// that its frame is no longer valid.
TEST_F(KelPlayerTest, AKelReloadedUnloadedOrDestroyedUnderThePlayerIsNeverReadStale) {
    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {SolidFrames(2, 10)})}), "a.kel");
    KelPlayer player(kel.get());
    player.NextFrame();
    EXPECT_EQ(Shown(player), 1);

    // Another file in place, larger and encoded: no refresh is called, the player looks again.
    kw::Direction big;
    big.frames = {Solid(8, 8, 40), Solid(8, 8, 41), Solid(8, 8, 42)};
    ASSERT_EQ(kel->LoadBytes("b.kel", testing::Encode(Describe({SequenceOf(kw::kLoop, {big})},
                                                               kw::Encoding::kRunLength)),
                             nullptr, ""),
              1);
    // The player was on frame 1 and keeps that number across the reload, so it shows 41.
    EXPECT_EQ(player.GetPixel(7, 7), 41);
    // Run-length frames cannot be read in place, so the player now owns a surface to decode into.
    EXPECT_TRUE(player.has_frame_surface());
    EXPECT_EQ(player.changed() & 1, 1);

    // A file that does not load leaves the kel empty: nothing to draw.
    std::vector<uint8_t> junk(40, 0xEE);
    EXPECT_EQ(kel->LoadBytes("c.kel", junk, nullptr, ""), 0);
    EXPECT_EQ(player.GetPixel(0, 0), -1);
    // With no frames to step through, NextFrame reports no end and has_frame turns false.
    EXPECT_EQ(player.NextFrame(), 0);
    EXPECT_FALSE(player.has_frame());

    ASSERT_EQ(kel->LoadBytes("a.kel", testing::Encode(Describe({SequenceOf(kw::kLoop, {SolidFrames(2, 10)})})),
                             nullptr, ""),
              1);
    // The frame number did not survive the empty kel: the player starts again at frame 0, although
    // it showed frame 1 of this same content earlier.
    EXPECT_EQ(Shown(player), 0);
    kel->Unload();
    EXPECT_EQ(player.GetPixel(0, 0), -1);

    // The Kel itself goes: the player becomes blank.
    kel.reset();
    // The player must not touch the destroyed Kel; kel() turning null shows that it has let go of
    // the pointer.
    EXPECT_EQ(player.NextFrame(), 0);
    EXPECT_EQ(player.kel(), nullptr);
    EXPECT_EQ(player.GetFrameCount(), 0);
}

// Checks the two sides of the player's memory: the record, whose block is kept for the next player
// after a delete, and the decoding surface, which is counted along with it while the player lives.
TEST_F(KelPlayerTest, PlayersComeFromAndGoBackToTheFreeList) {
    // Players of earlier tests may have left blocks in the list, and the sizes below are exact.
    // The byte count is compared with a starting value for the same reason.
    KelPlayer::DrainFreeList();
    const int64_t before = live_bytes::kel_player;
    auto* a = new KelPlayer;
    EXPECT_EQ(live_bytes::kel_player, before + kKelPlayerRecordSize);
    void* block = a;
    delete a;
    // The count of live bytes drops at once, even though the block stays in the free list.
    EXPECT_EQ(live_bytes::kel_player, before);
    EXPECT_EQ(KelPlayer::FreeListSize(), 1);
    auto* b = new KelPlayer;
    // The list holds just the one block, so the next player has to get it.
    EXPECT_EQ(static_cast<void*>(b), block);
    EXPECT_EQ(KelPlayer::FreeListSize(), 0);
    delete b;

    // An encoded kel's player owns a frame surface of the kel's largest frame.
    kw::Direction d;
    d.frames = {Solid(5, 3, 12), Solid(2, 7, 12)};
    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}, kw::Encoding::kRunLength));
    {
        KelPlayer player(kel.get());
        // The surface takes the largest width and the largest height, which come from different
        // frames here: 5 from the first and 7 from the second, 35 bytes in all.
        EXPECT_EQ(live_bytes::kel_player, before + kKelPlayerRecordSize + 5 * 7);
    }
    EXPECT_EQ(live_bytes::kel_player, before);
    KelPlayer::DrainFreeList();
}

// Players with the same reference palette and strength hold one palette between them, and the pool
// counts the holders. Changing the tint of one player must release only its own hold.
TEST_F(KelPlayerTest, EffectPalettesAreSharedByPlayersTintedAlike) {
    const testing::TempFolder folder("kel_player");
    const std::filesystem::path lbm = folder / "ref.lbm";
    ASSERT_TRUE(picwrite::WriteFile(lbm.string(), picwrite::EncodeLBM(picwrite::MakeImage(
                                                      2, 2, picwrite::RampPalette(), [](int32_t, int32_t) { return uint8_t{0}; }))));
    ReferencePalettes table;
    ASSERT_EQ(table.SetMax(2), 1);
    const int32_t ref = table.Add(nullptr, lbm.string().c_str());
    // The table has read the picture by now, so the tints below work without the file.
    std::filesystem::remove(lbm);
    ASSERT_EQ(ref, 0);

    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {SolidFrames(1, 12)})}));
    KelPlayer a(kel.get()), b(kel.get());
    a.SetReferencePalette(&table, ref, 100);
    b.SetReferencePalette(&table, ref, 100);
    ASSERT_NE(a.effect_palette(), nullptr);
    EXPECT_EQ(a.effect_palette(), b.effect_palette());
    EXPECT_EQ(TheEffectPalettePool().HolderCount(a.effect_palette()), 2);

    GraphicPage page;
    ASSERT_EQ(page.Create(8, 8, true), 1);
    EXPECT_EQ(a.Draw(page, 0, 0, -1, 0), 1);
    // On a 16-bit page the pixel value 12 is looked up in the effect palette in place of the kel's
    // own table.
    EXPECT_EQ(testing::Pixel(page, 1, 1), a.effect_palette()[12]);

    b.SetReferencePalette(&table, ref, 0);
    EXPECT_EQ(b.effect_palette(), nullptr);
    // A strength of 0 gives up b's hold; a still has the palette, so the count falls from 2 to 1.
    EXPECT_EQ(TheEffectPalettePool().HolderCount(a.effect_palette()), 1);
    b.SetReferencePalette(&table, 7, 50);  // no such reference palette
    EXPECT_EQ(b.effect_palette(), nullptr);
}

TEST_F(KelPlayerTest, DrawsOntoAnyPageByTheFrameCornerWithKeyZeroAndOutline) {
    kw::Frame f = Solid(3, 3, 12);
    f.pixels[4] = 0;  // a transparent centre
    kw::Direction d;
    d.frames.push_back(f);
    auto kel = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}));
    // No pixel value can equal -1, so every non-zero pixel is drawn as plain colour.
    kel->SetShadowIndex(-1);
    KelPlayer player(kel.get());
    GraphicPage page;
    ASSERT_EQ(page.Create(7, 5, false), 1);
    testing::Fill(page, 3);
    // Here x and y are the frame's top-left corner, so registration plays no part: the frame fills
    // columns 2 to 4 and rows 1 to 3. The letter c in the picture is value 12, and the 3 in the
    // middle is the page showing through.
    EXPECT_EQ(player.Draw(page, 2, 1, -1, 0), 1);
    EXPECT_EQ(testing::Picture(page), (std::vector<std::string>{
                                          "3333333",
                                          "33ccc33",
                                          "33c3c33",
                                          "33ccc33",
                                          "3333333",
                                      }));
    // The outline (on 16-bit pages) lies around the frame's body.
    GraphicPage screen;
    ASSERT_EQ(screen.Create(7, 5, true), 1);
    EXPECT_EQ(player.Draw(screen, 2, 1, 9, 1), 1);
    // The outline colour is written as it is, without a lookup in the pixel table. It goes on
    // empty pixels that share an edge with the body.
    EXPECT_EQ(testing::Pixel(screen, 1, 2), 9u);
    EXPECT_EQ(testing::Pixel(screen, 3, 2), 9u);  // the transparent centre touches the body
    EXPECT_EQ(testing::Pixel(screen, 2, 2), kel->pixel_table()[12]);
    EXPECT_EQ(testing::Pixel(screen, 1, 0), 0u);  // diagonal to the corner
    KelPlayer blank;
    EXPECT_EQ(blank.Draw(page, 0, 0, -1, 0), 0);
    // Positions far off the page draw nothing there and wrap nowhere.
    testing::Fill(page, 3);
    // Adding the frame's size to such positions would overflow 32-bit integers. The call still
    // returns 1, since having nothing visible on the page is no failure.
    EXPECT_EQ(player.Draw(page, INT32_MAX, INT32_MIN, -1, 0), 1);
    // In 32 bits the distance INT32_MAX - INT32_MIN would wrap to -1, which is the frame's left
    // column and top row, and would be a false hit.
    EXPECT_EQ(player.HitTest(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN), 0);
    EXPECT_EQ(testing::Picture(page)[2], "3333333");
}

// ---------------------------------------------------------------- the back buffer

class KelPlayerScreenTest : public KelPlayerTest {
protected:
    // Gives each test a display with no window, an empty screen list, a black back buffer and one
    // player with a 4 by 4 frame. The list is emptied after Init so that the counts in the tests
    // cover only their own drawing.
    void SetUp() override {
        display_ = std::make_unique<Display>();
        ASSERT_TRUE(display_->Init(platform::WindowHandle::kNone, false));
        display_->ScreenList().Empty();
        Clear();
        kw::Direction d;
        d.frames.push_back(Solid(4, 4, 12));  // drawn at (100, 100): 98..101 both ways
        kel_ = LoadKel(Describe({SequenceOf(kw::kLoop, {d})}));
        kel_->SetShadowIndex(-1);
        player_ = std::make_unique<KelPlayer>(kel_.get());
    }
    // Goes from user to used: the player before its kel, then the display. Resetting here also
    // keeps all of them inside the life of engine_.
    void TearDown() override {
        player_.reset();
        kel_.reset();
        display_.reset();
    }
    void Clear() {
        GraphicPage* back = display_->LockBackBuffer();
        testing::Fill(*back, 0);
        display_->UnlockBackBuffer(back);
    }
    // Locks the back buffer for this one pixel and copies the value before unlocking, so no page
    // pointer outlives its lock.
    uint32_t At(int32_t x, int32_t y) {
        GraphicPage* back = display_->LockBackBuffer();
        const uint32_t v = testing::Pixel(*back, x, y);
        display_->UnlockBackBuffer(back);
        return v;
    }
    uint32_t Colour() const { return kel_->pixel_table()[12]; }
    KelScreen& screen() { return display_->kel_screen; }
    // The drawn pixels of rows 96..103, columns 96..103: '#' frame colour, '.' untouched,
    // 'o' anything else.
    std::vector<std::string> Around() {
        // Index i of a row is column 96 + i, so the frame at 98 to 101 fills places 2 to 5 of
        // strings 2 to 5. Zero is tested first, which means the buffer must have been cleared for
        // '.' to mean untouched.
        std::vector<std::string> rows;
        for (int32_t y = 96; y < 104; ++y) {
            std::string row;
            for (int32_t x = 96; x < 104; ++x) {
                const uint32_t v = At(x, y);
                row += v == 0 ? '.' : v == Colour() ? '#' : 'o';
            }
            rows.push_back(row);
        }
        return rows;
    }

    std::unique_ptr<Display> display_;
    std::unique_ptr<Kel> kel_;
    std::unique_ptr<KelPlayer> player_;
};

TEST_F(KelPlayerScreenTest, DrawsTheFrameAndListsItsRectangle) {
    // KelInvalidate makes drawing add its rectangle to the display's screen list. With no clip
    // list set, the frame is drawn whole.
    screen().KelInvalidate = 1;
    screen().SpriteClipList = nullptr;
    EXPECT_EQ(player_->DrawToScreen(screen(), 100, 100, -1, false, kKelBlitNormal), 1);
    EXPECT_EQ(Around(), (std::vector<std::string>{
                            "........",
                            "........",
                            "..####..",
                            "..####..",
                            "..####..",
                            "..####..",
                            "........",
                            "........",
                        }));
    ASSERT_EQ(display_->ScreenList().count, 1);
    // Listed rectangles include their last row and column, unlike those from GetRect: 98 to 101 is
    // four pixels.
    EXPECT_EQ(display_->ScreenList().Rects()[0], (DirtyRect{98, 98, 101, 101}));

    // Outlined, the listed rectangle grows by one on each side.
    display_->ScreenList().Empty();
    Clear();
    const int32_t white = display_->RGBToPixel(255, 255, 255);
    EXPECT_EQ(player_->DrawToScreen(screen(), 100, 100, white, false, kKelBlitNormal), 1);
    EXPECT_EQ(At(97, 99), static_cast<uint32_t>(white));
    EXPECT_EQ(display_->ScreenList().Rects()[0], (DirtyRect{97, 97, 102, 102}));

    // Without KelInvalidate nothing is listed; kinds the player does not know draw nothing.
    display_->ScreenList().Empty();
    Clear();
    screen().KelInvalidate = 0;
    // A blit kind of 0 still returns 1, but the buffer stays black.
    EXPECT_EQ(player_->DrawToScreen(screen(), 100, 100, -1, false, 0), 1);
    EXPECT_EQ(display_->ScreenList().count, 0);
    EXPECT_EQ(At(99, 99), 0u);
}

TEST_F(KelPlayerScreenTest, AWhollyCoveredPlayerIsNotDrawnAndAPartlyCoveredOneIsDrawnWhole) {
    // The engine's start points the players at the display's cover list (the dialogs).
    screen().AttachDisplay(display_.get());
    EXPECT_EQ(screen().SpriteClipList, nullptr);
    DirtyRectList& cover = display_->SpriteCoverList();
    ASSERT_EQ(screen().SpriteCoverList, &cover);
    // Neither rectangle covers the frame alone. Edges are inclusive, so columns 90 to 99 and 100
    // to 110 meet without a gap and together hide 98 to 101; the result 0 shows that the cover is
    // judged as a whole.
    cover.Add(90, 90, 99, 120);
    cover.Add(100, 90, 110, 120);
    EXPECT_EQ(player_->DrawToScreen(screen(), 100, 100, -1, false, kKelBlitNormal), 0);
    EXPECT_EQ(At(99, 99), 0u);
    cover.Empty();
    cover.Add(90, 90, 99, 120);
    EXPECT_EQ(player_->DrawToScreen(screen(), 100, 100, -1, false, kKelBlitNormal), 1);
    EXPECT_EQ(At(98, 98), Colour());
    // Only columns 98 and 99 are covered now, and the frame is drawn over them too, so the cover
    // list decides whether to draw and does not cut the drawing.
    EXPECT_EQ(At(101, 101), Colour());
    screen().AttachDisplay(nullptr);
    // Detaching clears the pointer, so the screen no longer refers to the display's cover list.
    EXPECT_EQ(screen().SpriteCoverList, nullptr);
}

TEST_F(KelPlayerScreenTest, WithAClipListOnlyItsRectanglesChange) {
    // The screen keeps only a pointer to this local list, so nothing may be drawn through it once
    // the test body ends.
    DirtyRectList clip;
    ASSERT_EQ(clip.SetUp(10, 0, 0, 639, 383), 1);
    clip.Add(90, 98, 98, 98);     // the frame's top-left pixel
    clip.Add(100, 100, 120, 120);  // its bottom-right quarter
    screen().SpriteCoverList = nullptr;
    screen().SpriteClipList = &clip;
    screen().KelInvalidate = 1;
    // Of the first rectangle only column 98 of row 98 meets the frame; of the second, columns and
    // rows 100 and 101. That makes one pixel and a 2 by 2 block.
    EXPECT_EQ(player_->DrawToScreen(screen(), 100, 100, -1, false, kKelBlitNormal), 1);
    EXPECT_EQ(Around(), (std::vector<std::string>{
                            "........",
                            "........",
                            "..#.....",
                            "........",
                            "....##..",
                            "....##..",
                            "........",
                            "........",
                        }));
    // Drawing through a clip list adds nothing to the screen list, even with KelInvalidate set.
    EXPECT_EQ(display_->ScreenList().count, 0);
}

TEST_F(KelPlayerScreenTest, MapViewOnlyDrawingStopsAtTheMapViewAndCrossesMarkTheDrawingPoint) {
    screen().SpriteClipList = nullptr;
    screen().KelInvalidate = 0;
    // Drawn at y = 384, the frame covers rows 382 to 385 and so straddles the lower edge of the
    // map view, whose last row is 383. The flag set to true cuts off the two lower rows.
    EXPECT_EQ(player_->DrawToScreen(screen(), 100, 384, -1, true, kKelBlitNormal), 1);
    EXPECT_EQ(At(100, 383), Colour());
    EXPECT_EQ(At(100, 384), 0u);
    // The same call without the restriction fills in the rows below 383.
    EXPECT_EQ(player_->DrawToScreen(screen(), 100, 384, -1, false, kKelBlitNormal), 1);
    EXPECT_EQ(At(100, 384), Colour());

    Clear();
    screen().ShowRegistrationPoints = 1;
    EXPECT_EQ(player_->DrawToScreen(screen(), 300, 200, -1, false, kKelBlitNormal), 1);
    screen().ShowRegistrationPoints = 0;
    const uint32_t white = static_cast<uint32_t>(display_->RGBToPixel(255, 255, 255));
    // The cross has its centre on the drawing point (300, 200) and reaches five pixels each way,
    // beyond the 4 by 4 frame.
    EXPECT_EQ(At(295, 200), white);
    EXPECT_EQ(At(305, 200), white);
    EXPECT_EQ(At(300, 195), white);
    EXPECT_EQ(At(300, 205), white);
    // This pixel lies in the frame but on neither arm, so it keeps the frame's colour.
    EXPECT_EQ(At(299, 199), Colour());
}

// Draws one player through the frame of another at the same point. The colours come from the drawn
// player, and the mask only decides where they appear.
TEST_F(KelPlayerScreenTest, MaskedDrawingBlendsOnlyWhereTheMaskOverlaps) {
    kw::Direction own;
    own.frames.push_back(Solid(6, 6, 12));  // at (100, 100): 97..102
    auto big = LoadKel(Describe({SequenceOf(kw::kLoop, {own})}));
    kw::Direction m;
    // Registration x 1 moves the mask to (100 + 1 - 2, 100 + 0 - 2) = (99, 98), so it covers
    // columns 99 to 102 and rows 98 to 101, all within the own frame.
    m.frames.push_back(Solid(4, 4, 15, 1, 0));  // opaque, registration offset (-1, -2)
    auto mask_kel = LoadKel(Describe({SequenceOf(kw::kLoop, {m})}));
    KelPlayer player(big.get()), mask(mask_kel.get());
    screen().SpriteClipList = nullptr;
    screen().KelInvalidate = 1;
    EXPECT_EQ(player.DrawMasked(screen(), mask, 100, 100, -1, false, 0), 1);
    // The mask starts 2 right and 1 down of the own frame's corner.
    EXPECT_EQ(At(98, 98), 0u);
    // The value is that of pixel 12 in the own kel's table, not the mask's 15.
    EXPECT_EQ(At(99, 98), big->pixel_table()[12]);
    EXPECT_EQ(At(102, 101), big->pixel_table()[12]);
    // Inside the own frame but one row below the mask, so it stays untouched.
    EXPECT_EQ(At(102, 102), 0u);
    ASSERT_EQ(display_->ScreenList().count, 1);
    // Only the overlap is listed, not the whole own frame from 97 to 102.
    EXPECT_EQ(display_->ScreenList().Rects()[0], (DirtyRect{99, 98, 102, 101}));
}

}  // namespace
}  // namespace qorse
