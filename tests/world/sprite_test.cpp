// The sprite base: reset state, the animation countdown, lighting by the cell's shade, the
// base behaviour of the virtual operations and the 24-byte base record.

#include <gtest/gtest.h>

#include "world_fixture.h"

namespace qorse {
namespace {

using testing::FakeAnimation;
using testing::WorldTest;

FakeAnimation* Animate(Sprite* s, int32_t frames = 5) {
    auto a = std::make_unique<FakeAnimation>(frames);
    FakeAnimation* raw = a.get();
    s->animation = std::move(a);
    return raw;
}

TEST(SpriteTest, AFreshSpriteIsResetAndHitsNothing) {
    Sprite s;
    EXPECT_EQ(s.type, -1);
    EXPECT_EQ(s.id, -1);
    EXPECT_EQ(s.location, -1);
    EXPECT_EQ(s.flags, kSpriteFlagNew);
    EXPECT_EQ(s.drawn_x, -1000);
    EXPECT_EQ(s.repeat_countdown, -1);
    EXPECT_EQ(s.outline_colour, -1);
    EXPECT_FALSE(s.HitTestPixel(0, 0));
    EXPECT_FALSE(s.HitTestRect(0, 0));
    // With an animation but no id (not linked) the hit tests still fail.
    Animate(&s);
    s.drawn_x = 0;
    EXPECT_FALSE(s.HitTestRect(1, 1));
    s.id = 200;
    EXPECT_TRUE(s.HitTestRect(1, 1));
    EXPECT_TRUE(s.HitTestPixel(1, 1));
}

TEST(SpriteTest, BaseOperationsReportNothing) {
    Sprite s;
    std::array<int32_t, 5> delta{1, 2, 3, 4, 5};
    EXPECT_EQ(s.GetResourceDelta(&delta), 0);
    EXPECT_EQ(delta, (std::array<int32_t, 5>{}));
    EXPECT_EQ(s.GetOwner(), -1);
    EXPECT_EQ(s.EndTurn(), 1);
    EXPECT_EQ(s.GetSightRadius(), 0);
    EXPECT_EQ(s.Tick(0), 0);
    ScreenRect r;
    EXPECT_EQ(s.GetBounds(&r), 0);
    EXPECT_EQ(s.SetAction(3), 0);
    EXPECT_EQ(s.SetFrame(2), 0);
    EXPECT_EQ(s.UpdateScreenPosition(), 0);
}

TEST(SpriteTest, ZeroRepeatsPlayUntilAnotherActionIsChosen) {
    Sprite s;
    FakeAnimation* a = Animate(&s);
    s.PlayAnimation(4, 0);
    EXPECT_EQ(s.repeat_countdown, -1);
    for (int i = 0; i < 20; ++i) s.Tick(0);
    EXPECT_EQ(a->action, 4);
}

TEST(SpriteTest, TwoRepeatsOfFiveFramesReturnOnTheTenthTick) {
    Sprite s;
    FakeAnimation* a = Animate(&s);
    s.pending_action = 1;
    const int32_t before = s.play_animation_calls;
    s.PlayAnimation(7, 2);
    EXPECT_EQ(s.play_animation_calls, before + 1);
    EXPECT_EQ(s.repeat_countdown, 10);
    for (int i = 0; i < 9; ++i) s.Tick(0);
    EXPECT_EQ(a->action, 7);
    s.Tick(0);
    EXPECT_EQ(a->action, 1);
    EXPECT_EQ(s.repeat_countdown, -1);
}

TEST(SpriteTest, AStillFrameTicksWithoutBecomingDirty) {
    Sprite s;
    Animate(&s, 1);
    EXPECT_EQ(s.Tick(0), 1);
    EXPECT_EQ(s.draw_flags & kDrawDirty, 0);
    Sprite moving;
    Animate(&moving, 3);
    moving.Tick(0);
    EXPECT_NE(moving.draw_flags & kDrawDirty, 0);
}

using SpriteDrawTest = WorldTest;

TEST_F(SpriteDrawTest, ASpriteInUnseenDarknessIsNotDrawn) {
    Sprite* s = Add<SpellEffect>(2, 2);
    FakeAnimation* a = Animate(s);
    map().Cells()[static_cast<size_t>(Loc(2, 2))].shade = 64;
    EXPECT_EQ(s->Draw(10, 10, -1), 0);
    EXPECT_EQ(s->drawn_x, kOffScreen);
    EXPECT_EQ(a->draws, 0);
    map().Cells()[static_cast<size_t>(Loc(2, 2))].shade = 63;
    EXPECT_EQ(s->Draw(10, 10, -1), 1);
    EXPECT_EQ(a->last_blit, 1);  // dimmed
    EXPECT_EQ(s->drawn_x, 10);
}

TEST_F(SpriteDrawTest, FromADimCellToALitOneMarksTheSpriteDirty) {
    Sprite* s = Add<SpellEffect>(2, 2);
    FakeAnimation* a = Animate(s, 1);
    auto& cell = map().Cells()[static_cast<size_t>(Loc(2, 2))];
    map().incremental_drawing = true;
    cell.shade = 30;
    s->Draw(0, 0, -1);
    EXPECT_FALSE(a->clipped);  // first time at this place: drawn whole
    s->Draw(0, 0, -1);
    EXPECT_TRUE(a->clipped);  // unchanged and in place: only where something under it changed
    EXPECT_EQ(a->last_blit, 1);
    // The frame is unchanged; the light is not, so it is drawn whole again.
    cell.shade = 0;
    s->Draw(0, 0, -1);
    EXPECT_FALSE(a->clipped);
    EXPECT_EQ(a->last_blit, 2);
    EXPECT_NE(s->draw_flags & kDrawnNormal, 0);
    EXPECT_EQ(s->draw_flags & kDrawDirty, 0);
}

TEST_F(SpriteDrawTest, LightZeroOrNoAnimationTakesItOffScreen) {
    Sprite* s = Add<SpellEffect>(2, 2);
    s->draw_flags = kDrawDirty | kDrawnNormal | kDrawnThisPass;
    EXPECT_EQ(s->Draw(5, 5, 2), 0);
    EXPECT_EQ(s->drawn_x, kOffScreen);
    EXPECT_EQ(s->draw_flags, kDrawnThisPass);
    // A sprite without a cell of its own is not lit by anything.
    Sprite loose;
    Animate(&loose);
    EXPECT_EQ(loose.Draw(5, 5, -1), 0);
}

TEST_F(SpriteDrawTest, ScreenPositionComesFromTheProjection) {
    testing::RowProjection projection;
    map().hooks.projection = &projection;
    Sprite* s = Add<SpellEffect>(3, 2);
    Animate(s);
    ASSERT_EQ(s->UpdateScreenPosition(), 1);
    EXPECT_EQ(s->screen_x, 96);
    EXPECT_EQ(s->screen_y, 32);
    EXPECT_FLOAT_EQ(s->depth, 2.003f);
    // A path ball is drawn after the other sprites of its cell.
    PathIndicator* ball = list().PathBall(0);
    Animate(ball);
    ball->location = Loc(3, 2);
    ball->UpdateScreenPosition();
    EXPECT_FLOAT_EQ(ball->depth, 3.003f);
}

TEST(SpriteRecordTest, TheBaseRecordIsSixLittleEndianWords) {
    Sprite s;
    s.type = kSpriteFleeMark;
    s.location = 0x0102;
    s.repeat_countdown = -1;
    s.pending_action = 3;
    s.id = 260;
    s.flags = 0x80000001u;
    RecordWriter w;
    ASSERT_EQ(s.Save(w), 1);
    const std::vector<uint8_t> want = {10, 0, 0, 0, 2, 1, 0, 0, 0xff, 0xff, 0xff, 0xff,
                                       3,  0, 0, 0, 4, 1, 0, 0, 1,    0,    0,    0x80};
    EXPECT_EQ(w.bytes(), want);

    Sprite back;
    back.type = kSpriteFleeMark;
    back.depth = 5.0f;
    back.screen_x = 9;
    RecordReader r(w.bytes());
    ASSERT_EQ(back.Load(r), 1);
    EXPECT_EQ(back.location, 0x102);
    EXPECT_EQ(back.id, 260);
    EXPECT_EQ(back.flags, 0x80000001u);
    EXPECT_EQ(back.depth, 0.0f);
    EXPECT_EQ(back.screen_x, 0);

    // A short record, or one that claims another type than the object made for it, fails.
    RecordReader short_reader(std::span(w.bytes()).first(23));
    EXPECT_EQ(back.Load(short_reader), 0);
    Sprite other;
    other.type = kSpriteMissile;
    RecordReader r2(w.bytes());
    EXPECT_EQ(other.Load(r2), 0);
}

}  // namespace
}  // namespace qorse
