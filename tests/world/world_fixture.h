#pragma once
// A world as the program builds it, with the stand-in classes of the map objects, on a small
// map; and an animation that tests can see through.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app.h"
#include "armies/follower.h"
#include "magic/missile.h"
#include "magic/spell_effect.h"
#include "support/program_world.h"
#include "world/map.h"

namespace qorse::testing {

// A frame of w x h pixels registered at its top-left corner, opaque where `opaque` says.
class FakeAnimation : public SpriteAnimation {
public:
    FakeAnimation(int32_t frames = 5, int32_t w = 10, int32_t h = 10) : frames_(frames), w_(w), h_(h) {}

    const Kel* GetKel() const override { return kel; }
    void SetKel(const Kel* k) override { kel = k; }
    int SetAction(int32_t a) override {
        action = a;
        actions.push_back(a);
        return 1;
    }
    int SetFacing(int32_t d) override {
        facing = d;
        return 1;
    }
    void ShowFrame(int32_t n) override { frame = n; }
    void Animate() override { ++animated; }
    int32_t SequenceFrameCount() const override { return frames_; }
    void Refresh() override { ++refreshed; }
    bool PixelOpaqueAt(int32_t x, int32_t y, int32_t at_x, int32_t at_y) const override {
        return opaque && x >= at_x && x < at_x + w_ && y >= at_y && y < at_y + h_;
    }
    ScreenRect FrameRect(int32_t at_x, int32_t at_y) const override {
        return {at_x, at_y, at_x + w_ - 1, at_y + h_ - 1};
    }
    void DrawOnPage(GraphicPage*, int32_t, int32_t) override { ++draws; }
    void DrawToScreen(int32_t, int32_t, int32_t, int32_t blit, bool clip) override {
        ++draws;
        last_blit = blit;
        clipped = clip;
    }
    void DrawMasked(const SpriteAnimation&, int32_t, int32_t, int32_t, bool clip) override {
        ++draws;
        clipped = clip;
    }

    const Kel* kel = nullptr;
    int32_t action = 0;
    std::vector<int32_t> actions;
    int32_t facing = 0;
    int32_t frame = 0;
    int animated = 0;
    int refreshed = 0;
    int draws = 0;
    int32_t last_blit = 0;
    bool clipped = false;
    bool opaque = true;

private:
    int32_t frames_, w_, h_;
};

// Depth grows by row, then by column, so draw order follows the map downward.
class RowProjection : public MapProjection {
public:
    bool ProjectCellCenter(int32_t column, int32_t row, float* x, float* y, float* depth) override {
        *x = static_cast<float>(column * 32);
        *y = static_cast<float>(row * 16);
        *depth = static_cast<float>(row) + static_cast<float>(column) / 1000.0f;
        return true;
    }
};

class WorldTest : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    WorldTest() {
        const ProgramWorld attached = AttachProgramWorld(game());
        world_ = attached.world;
        armies_ = attached.armies;
        cities_ = attached.cities;
        combat_ = attached.combat;
        EXPECT_EQ(map().Create(kWidth, kHeight, true), 1);
    }

    Game& game() { return app_.game; }
    Map& map() { return world_->map(); }
    SpriteList& list() { return world_->map().sprites; }
    int32_t Loc(int32_t x, int32_t y) { return x + kWidth * y; }

    // An army owned by `owner` added to the map at (x, y); the map owns it.
    Army* AddArmy(int32_t x, int32_t y, int32_t owner = 0) {
        auto* a = new Army(owner);
        EXPECT_GE(map().AddSprite(a, Loc(x, y)), 0);
        return a;
    }
    // A table of n unit types, type i of champion class specials[i] (a plain unit past the
    // list).
    void DefineUnitTypes(int32_t n, std::vector<int32_t> specials = {}) {
        ASSERT_EQ(armies_->unit_types.Allocate(n), 1);
        for (int32_t i = 0; i < n; ++i) {
            UnitType t;
            if (static_cast<size_t>(i) < specials.size()) t.special_unit_type = specials[static_cast<size_t>(i)];
            ASSERT_EQ(armies_->unit_types.Append(t), i);
        }
    }
    // A unit of the type with a champion record of the kind carrying the marks; the army it
    // is added to takes the record over.
    static Unit ChampionUnit(int32_t type, int32_t kind, uint32_t marks = 0) {
        Unit u;
        u.type = type;
        u.extension = CreateUnitExtension(kind).release();
        u.extension->flags = marks;
        return u;
    }
    template <class T>
    T* Add(int32_t x, int32_t y) {
        auto* s = new T();
        EXPECT_GE(map().AddSprite(s, Loc(x, y)), 0);
        return s;
    }

    App app_;
    World* world_ = nullptr;
    FixedArmies* armies_ = nullptr;
    CitiesState* cities_ = nullptr;
    CombatState* combat_ = nullptr;
};

}  // namespace qorse::testing
