// The sprite list: ids and their reuse, lookups, walks, ticks, draw order, picking, the
// per-turn steps and the drag-box selection.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "script/interpreter.h"
#include "world_fixture.h"

namespace qorse {
namespace {

using testing::FakeAnimation;
using testing::WorldTest;

// A sprite whose tick runs what the test gives it, as a script hook would.
class Hooked : public SpellEffect {
public:
    // The count goes up before the hook runs, so a hook sees its own tick already counted. The
    // base tick runs after the hook, so the object has to outlive a hook that removes it. The
    // added bit 2 makes the result nonzero whatever the base returns.
    int Tick(int32_t arg) override {
        ++ticks;
        if (on_tick) on_tick();
        return SpellEffect::Tick(arg) | 2;
    }
    int EndTurn() override {
        ++end_turns;
        return 1;
    }
    // The default of -1 is what a plain sprite reports, so a hooked sprite belongs to nobody until
    // a test sets the field.
    int32_t GetOwner() override { return owner; }
    int UpdateGraphics() override { return ++graphics_updates; }
    std::function<void()> on_tick;
    int graphics_updates = 0;
    int ticks = 0;
    int end_turns = 0;
    int32_t owner = -1;
};

// A kind that notes which objects' begin-turn step it was asked to run.
class BeginTurnLog : public SpriteKind {
public:
    // The kind is used for its begin-turn step alone; the tests make the sprites themselves with
    // new.
    std::unique_ptr<Sprite> Create() const override { return nullptr; }
    void BeginTurn(Sprite& sprite) const override { begun.push_back(sprite.id); }
    // Mutable because BeginTurn is const and still has to add to the log.
    mutable std::vector<int32_t> begun;
};

using SpriteListTest = WorldTest;

// The list has room for one sprite per four map locations on top of the 200 reserved ids.
TEST_F(SpriteListTest, PathBallsHoldTheReservedIdsAndOthersStartAt200) {
    EXPECT_EQ(list().Capacity(), kWidth * kHeight / 4 + 200);
    EXPECT_EQ(list().Reserved(), 200);
    // Both ends of the reserved range 0..199 are probed, and 200 just below is the first id past
    // it.
    for (int32_t id : {0, 1, 199}) {
        Sprite* ball = list().GetSprite(id);
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->type, kSpritePathIndicator);
        EXPECT_TRUE(list().IsPathBall(ball));
    }
    EXPECT_EQ(list().GetSprite(200), nullptr);
    Sprite* s = Add<SpellEffect>(0, 0);
    EXPECT_EQ(s->id, 200);
    EXPECT_EQ(s->list, &list());
}

// Linking honours a preset id only if it is free and not reserved. Here 230 is kept, the second
// 230 falls back to 200, and the preset 5 falls back to 201 because 200 is taken by then.
TEST_F(SpriteListTest, ALinkKeepsAFreeIdOfItsRange) {
    auto* kept = new SpellEffect();
    kept->id = 230;
    EXPECT_EQ(map().AddSprite(kept, 0), 230);
    auto* clash = new SpellEffect();
    clash->id = 230;
    EXPECT_EQ(map().AddSprite(clash, 0), 200);
    // An id below the reserved count is not a sprite's: it gets the lowest free one.
    auto* low = new SpellEffect();
    low->id = 5;
    EXPECT_EQ(map().AddSprite(low, 0), 201);
    EXPECT_EQ(list().HighestId(), 230);
    // Linking a linked sprite again changes nothing.
    EXPECT_EQ(list().Link(kept), 230);
    // Neither the path balls nor the repeated link of the same sprite add to the count.
    EXPECT_EQ(list().Count(), 3);
}

// The three sprites get ids 200, 201 and 202. Removing the middle one leaves the highest id at
// 202; removing 202 while 201 is empty has to step down over the gap to 200.
TEST_F(SpriteListTest, UnlinkLowersTheHighestIdPastEmptySlots) {
    Sprite* a = Add<SpellEffect>(0, 0);
    Sprite* b = Add<SpellEffect>(0, 0);
    Sprite* c = Add<SpellEffect>(0, 0);
    ASSERT_EQ(c->id, 202);
    list().Unlink(b->id);
    EXPECT_EQ(list().HighestId(), 202);
    // The lowest free id is the next one given.
    SpellEffect reuse;
    // This sprite lives on the stack, so it has to leave the list again before the test ends, or
    // the list would keep a pointer to a dead object.
    EXPECT_EQ(list().Link(&reuse), 201);
    list().Unlink(201);
    list().Unlink(c->id);
    EXPECT_EQ(list().HighestId(), 200);
    list().Unlink(a->id);
    EXPECT_EQ(list().HighestId(), 199);  // the last path ball
    // An empty slot in range still reports 1; only an id outside the list, as in the next two
    // checks, reports 0.
    EXPECT_EQ(list().Unlink(a->id), 1);  // an empty slot is left alone
    EXPECT_EQ(list().Unlink(-1), 0);
    EXPECT_EQ(list().Unlink(list().Capacity()), 0);
    // Unlink gave up the list slots only. Each sprite must also leave the chain of its location
    // before it is deleted, or the chain would point at freed memory.
    for (Sprite* s : {a, b, c}) {
        map().UnlinkSpriteAt(s, s->location);
        delete s;
    }
}

TEST_F(SpriteListTest, LookupsOfNothing) {
    Sprite* s = Add<SpellEffect>(0, 0);
    EXPECT_EQ(list().GetSprite(-1), nullptr);
    EXPECT_EQ(list().GetSprite(list().Capacity()), nullptr);
    EXPECT_EQ(list().GetSprite(201), nullptr);
    EXPECT_EQ(list().GetSprite(200), s);
    // The slot still holds the sprite, so this shows that a lookup also compares the sprite's own
    // id and does not rely on the slot alone.
    s->id = -1;  // a sprite that says it has no id is not found
    EXPECT_EQ(list().GetSprite(200), nullptr);
    // The id is put back so that sprite and slot agree again before the world is torn down.
    s->id = 200;
}

TEST_F(SpriteListTest, AFullRangeRefusesTheLinkAndChangesNothing) {
    SpriteList small;
    // A capacity of 203 with 200 reserved leaves exactly the ids 200, 201 and 202, so the fourth
    // link has nowhere to go.
    ASSERT_EQ(small.Init(203, 200, nullptr), 1);
    SpellEffect a, b, c, d;
    EXPECT_EQ(small.Link(&a), 200);
    EXPECT_EQ(small.Link(&b), 201);
    EXPECT_EQ(small.Link(&c), 202);
    EXPECT_EQ(small.Link(&d), -1);
    EXPECT_EQ(d.id, -1);
    EXPECT_EQ(d.list, nullptr);
    // The sprites are declared after the list and so are destroyed before it; unlinking them first
    // keeps the list from holding dead pointers.
    for (Sprite* s : {&a, &b, &c}) small.Unlink(s->id);
}

TEST_F(SpriteListTest, ANewSpriteOnlyAsksForARedrawOnItsFirstTick) {
    Hooked* s = Add<Hooked>(0, 0);
    // Cleared here so that the request seen below can only come from the tick and not from adding
    // the sprite.
    game().RedrawRequest = 0;
    EXPECT_EQ(list().Tick(0), 0);
    EXPECT_EQ(s->ticks, 0);
    EXPECT_EQ(game().RedrawRequest, 1);
    EXPECT_FALSE(s->IsNew());
    // The 2 is the bit that Hooked::Tick adds, carried through into the list's own result.
    EXPECT_EQ(list().Tick(0), 2);
    EXPECT_EQ(s->ticks, 1);
}

TEST_F(SpriteListTest, ASpriteAddedDuringATickIsTickedOnTheNextOne) {
    Hooked* spawner = Add<Hooked>(0, 0);
    // This first walk only uses up the spawner's new state; without it the hook would not run in
    // the next one.
    list().Tick(0);
    Hooked* child = nullptr;
    Hooked* early = nullptr;
    spawner->on_tick = [&] {
        // The child lands in slot 201, which the running walk has yet to reach, so only its new
        // state keeps it from being ticked in the same pass.
        child = Add<Hooked>(1, 1);  // a slot after the spawner
        early = new Hooked();
        early->id = 200;  // the spawner's: it gets the next free one
        map().AddSprite(early, 2);
        spawner->on_tick = nullptr;
    };
    list().Tick(0);
    EXPECT_EQ(child->ticks, 0);
    EXPECT_EQ(early->ticks, 0);
    // The walk that added them has already used up their new state. Had it passed them over
    // entirely, this walk would only ask for a redraw and both counts would stay 0.
    list().Tick(0);
    EXPECT_EQ(child->ticks, 1);
    EXPECT_EQ(early->ticks, 1);
}

// The walk goes by slot: before is ticked first, then remover, whose hook takes out all three,
// then the slot that held after, which is empty by then.
TEST_F(SpriteListTest, SpritesRemovedDuringATickAreFreedOnlyAtTheFixedPoint) {
    Hooked* before = Add<Hooked>(0, 0);
    Hooked* remover = Add<Hooked>(0, 0);
    Hooked* after = Add<Hooked>(0, 0);
    list().Tick(0);
    // The ids are noted before the removal, for the lookups that follow it.
    const int32_t before_id = before->id, after_id = after->id;
    remover->on_tick = [&] {
        game().RemoveSprite(before);
        game().RemoveSprite(after);
        game().RemoveSprite(remover);
        game().RemoveSprite(remover);  // twice: still freed once
        // A fixed point reached inside the walk frees nothing yet.
        game().FreeRemovedSprites();
        // Reading the count shows that the removed object still exists in the middle of the walk;
        // it is 1 because this sprite's slot came before the remover's.
        EXPECT_EQ(before->ticks, 1);
    };
    list().Tick(0);
    EXPECT_EQ(before->ticks, 1);
    EXPECT_EQ(after->ticks, 0);  // gone from its slot before its turn
    EXPECT_EQ(list().GetSprite(before_id), nullptr);
    EXPECT_EQ(list().GetSprite(after_id), nullptr);
    // Removal empties the location's chain at once; only the freeing of the objects waits.
    EXPECT_FALSE(map().IsOccupied(Loc(0, 0)));
    game().FreeRemovedSprites();
    EXPECT_EQ(list().Count(), 0);
}

TEST_F(SpriteListTest, ClearingTheListInsideAWalkFreesNothingUnderIt) {
    Hooked* a = Add<Hooked>(0, 0);
    // A second sprite gives the walk a slot still to visit after the hook has cleared the list.
    Add<Hooked>(1, 0);
    list().Tick(0);
    a->on_tick = [&] { game().NewGame(2); };
    list().Tick(0);
    EXPECT_EQ(map().LocationCount(), 0);
    EXPECT_EQ(a->ticks, 1);  // still readable: freed at the next fixed point
    game().FreeRemovedSprites();
}

TEST_F(SpriteListTest, DrawOrderIsByDepthWithoutThePathBalls) {
    Sprite* deep = Add<SpellEffect>(0, 0);
    Sprite* shallow = Add<SpellEffect>(0, 0);
    Sprite* odd = Add<SpellEffect>(0, 0);
    deep->depth = 5.0f;
    shallow->depth = -1.0f;
    // A NaN compares false with everything, so a plain less-than gives no consistent order and the
    // sort has to treat such a depth separately.
    odd->depth = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(list().SortByDepth(), 3);
    auto order = list().DrawList();
    EXPECT_EQ(order[0], shallow);
    EXPECT_EQ(order[1], deep);
    EXPECT_EQ(order[2], odd);  // a depth that is no number is drawn last
    list().path_balls_shown = true;
    // The 200 path balls join the three sprites once they are shown.
    EXPECT_EQ(list().SortByDepth(), 203);
}

// The depths are chosen to contradict the layers: by depth alone the order would be plain (0.5),
// on_gate (1), in_city (2), outside (9). The ranks 1, 2, 4 and 6 put in_city first and plain third
// instead.
TEST_F(SpriteListTest, ASiegeOrdersByTheWallsDrawLayersThenDepth) {
    Army* on_gate = AddArmy(1, 1);
    Sprite* in_city = Add<SpellEffect>(1, 1);
    Sprite* outside = Add<SpellEffect>(2, 2);
    Sprite* plain = Add<SpellEffect>(3, 3);
    map().Flags(Loc(1, 1)) |= kLocCityWallHor;
    map().Flags(Loc(2, 2)) |= kLocOutsideCityVer;
    on_gate->flags |= kArmyCityGate;
    on_gate->depth = 1.0f;
    in_city->depth = 2.0f;
    plain->depth = 0.5f;
    outside->depth = 9.0f;
    combat_->SetCombatKind(kCombatKindSiege);
    // Corner 1 seen at rotation 0 ranks the outside-vertical band 6, the inside 4, a gate on
    // a horizontal wall 2 and any other figure there 1, with the horizontal band.
    combat_->walls.SetWallDirections(0, 2, 1);
    map().rotation_index = 0;
    ASSERT_EQ(list().SortForSiege(), 4);
    auto order = list().DrawList();
    EXPECT_EQ(order[0], in_city) << "a figure on a horizontal wall that is no gate";
    EXPECT_EQ(order[1], on_gate);
    EXPECT_EQ(order[2], plain);
    EXPECT_EQ(order[3], outside);
    combat_->SetCombatKind(0);
    // Outside a siege the sort does nothing and reports no entries.
    EXPECT_EQ(list().SortForSiege(), 0);
}

// One picking case: the drawn rectangle of each of two sprites, whether its pixels are opaque, and
// which one a click at (10, 10) should find.
struct PickCase {
    const char* what;
    int32_t ax, ay, aw, ah;
    bool a_opaque;
    int32_t bx, by, bw, bh;
    bool b_opaque;
    int winner;  // 0 a, 1 b (b is in front of a)
};

TEST_F(SpriteListTest, PickingPrefersPixelsThenNearnessThenSmallness) {
    const PickCase cases[] = {
        {"an opaque pixel beats a rectangle", 0, 0, 20, 20, true, 0, 0, 20, 20, false, 0},
        {"the front one of two equal", 0, 0, 20, 20, true, 0, 0, 20, 20, true, 1},
        {"nearer by more than 18", 0, 0, 20, 20, true, 5, 5, 20, 20, true, 0},
        {"within 18 the smaller", 0, 0, 20, 20, true, 0, 0, 30, 30, true, 0},
        {"within 18 the smaller, in front", 0, 0, 30, 30, true, 0, 0, 20, 20, true, 1},
    };
    for (const PickCase& c : cases) {
        // Each case starts from an empty list, so sprites of the previous case cannot be picked.
        list().Clear();
        Sprite* a = Add<SpellEffect>(0, 0);
        Sprite* b = Add<SpellEffect>(0, 0);
        auto fa = std::make_unique<FakeAnimation>(1, c.aw, c.ah);
        auto fb = std::make_unique<FakeAnimation>(1, c.bw, c.bh);
        fa->opaque = c.a_opaque;
        fb->opaque = c.b_opaque;
        a->animation = std::move(fa);
        b->animation = std::move(fb);
        a->drawn_x = c.ax, a->drawn_y = c.ay, a->depth = 0.0f;
        // The larger depth puts b later in the draw order and so in front. Depths have to be set
        // before the sort below.
        b->drawn_x = c.bx, b->drawn_y = c.by, b->depth = 1.0f;
        list().SortByDepth();
        EXPECT_EQ(list().SpriteIdAtScreen(10, 10), c.winner == 0 ? a->id : b->id) << c.what;
        // Both sprites are spell effects, so asking for an army at the same point finds nothing.
        EXPECT_EQ(list().SpriteIdAtScreenOfType(10, 10, kSpriteArmy), -1) << c.what;
        EXPECT_EQ(list().SpriteIdAtScreen(100, 100), -1) << c.what;
    }
    game().FreeRemovedSprites();
}

TEST_F(SpriteListTest, WalksWriteTheSlotBackAndSkipOtherKinds) {
    Army* a = AddArmy(0, 0, 1);
    Add<SpellEffect>(0, 0);
    Building* b = Add<Building>(1, 1);
    b->block.owner = 1;
    // The garrison starts with owner 5, so the owner 1 checked below can only have been written by
    // the walk.
    b->garrison = std::make_unique<Army>(5);
    Army* c = AddArmy(2, 2, 3);
    EXPECT_EQ(list().NextOfType(nullptr, kSpriteArmy), a);
    EXPECT_EQ(list().NextOfType(a, kSpriteArmy), c);
    EXPECT_EQ(list().NextOfType(c, kSpriteArmy), nullptr);
    EXPECT_EQ(list().NextOwnedBy(1, nullptr), a);
    // The spell effect in the slot between them has no owner and is passed over.
    EXPECT_EQ(list().NextOwnedBy(1, a), b);
    // The armies include a building's garrison, which takes the building's id and owner.
    EXPECT_EQ(list().NextArmy(nullptr), a);
    EXPECT_EQ(list().NextArmy(a), b->garrison.get());
    EXPECT_EQ(b->garrison->id, b->id);
    EXPECT_EQ(b->garrison->owner, 1);
    // The garrison is in no slot of its own; the walk resumes from the building's id written into
    // it, 202, and goes on to the army at 203.
    EXPECT_EQ(list().NextArmy(b->garrison.get()), c);
    EXPECT_EQ(list().NextArmy(c), nullptr);
}

TEST_F(SpriteListTest, TurnStepsRunForTheCurrentPlayerOnly) {
    City* mine = Add<City>(0, 0);
    mine->owner = 2;
    City* theirs = Add<City>(1, 0);
    theirs->owner = 3;
    Hooked* e = Add<Hooked>(2, 0);
    game().CurrentPlayer = 2;
    // Set to a city first, so that the null checked below shows the step cleared it.
    game().CurrentCity = theirs;
    list().BeginTurnCities();
    EXPECT_EQ(game().CurrentCity, nullptr);  // cleared once the cities' turns are begun
    list().EndTurnAll();
    // This sprite has owner -1, so the end-turn step is not limited to the current player's
    // objects.
    EXPECT_EQ(e->end_turns, 1);

    Army* a = AddArmy(3, 0, 2);
    // The death flag is set along with the mask to show that the reset leaves it alone.
    a->flags |= 0x80001282u | kArmyDeath;
    list().ResetArmyTurnFlags();
    EXPECT_EQ(a->flags & 0x80001282u, 0u);
    EXPECT_NE(a->flags & kArmyDeath, 0u);

    // Each begin-turn step on a world whose kinds note the objects they begin: of two objects
    // of the step's type, only the current player's begins its turn. The spell effects go
    // first, since the objects of every later step are parked as spell effects afterwards.
    BeginTurnLog log;
    struct Step {
        int32_t type;
        void (SpriteList::*run)();
    } steps[] = {
        {kSpriteSpellEffect, &SpriteList::BeginTurnSpellEffects},
        {kSpriteCity, &SpriteList::BeginTurnCities},
        {kSpriteArmy, &SpriteList::BeginTurnArmies},
        {kSpriteBuilding, &SpriteList::BeginTurnBuildings},
        {kSpriteTree, &SpriteList::BeginTurnTerrainSprites},
    };
    SpriteKinds kinds;
    // All five types share one log, which with the kinds is declared before the world and so
    // outlives it.
    for (const Step& step : steps) kinds.Set(step.type, &log);
    World noted(game(), kinds);
    ASSERT_EQ(noted.map().Create(kWidth, kHeight, true), 1);
    for (const Step& step : steps) {
        Hooked* own = new Hooked();
        Hooked* other = new Hooked();
        own->owner = 2;
        other->owner = 3;
        ASSERT_GE(noted.map().AddSprite(other, Loc(4, 1)), 0);  // the lower id: met first
        ASSERT_GE(noted.map().AddSprite(own, Loc(5, 1)), 0);
        // The type is changed only after linking, so the two pass for the step's type just while
        // that step runs.
        own->type = other->type = step.type;
        log.begun.clear();
        (noted.map().sprites.*step.run)();
        EXPECT_EQ(log.begun, std::vector<int32_t>{own->id}) << "type " << step.type;
        own->type = other->type = kSpriteSpellEffect;
    }
}

TEST_F(SpriteListTest, AZoomChangeChoosesEveryGraphicAgain) {
    Hooked* a = Add<Hooked>(0, 0);
    EXPECT_EQ(list().SetZoomMode(9), 0);
    EXPECT_EQ(list().SetZoomMode(-1), 0);
    EXPECT_EQ(a->graphics_updates, 0);
    // A value other than 10, so that the 10 checked below is known to come from the accepted
    // change.
    game().FileActivity = -1;
    EXPECT_EQ(list().SetZoomMode(8), 1);
    EXPECT_EQ(list().zoom_mode, 8);
    EXPECT_EQ(a->graphics_updates, 1);
    EXPECT_EQ(game().FileActivity, 10);
}

TEST_F(SpriteListTest, FollowersOfALeaderAreFoundAndRemoved) {
    for (int32_t second : {1, 2}) {
        Follower* f = Follower::Create();
        f->leader_key = 7;
        f->second_key = second;
        map().AddSprite(f, 0);
    }
    Follower* other = Follower::Create();
    other->leader_key = 8;
    map().AddSprite(other, 0);
    Sprite* found = list().FindFollower(7, 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<Follower*>(found)->second_key, 2);
    // Counted before the removal, because the two followers go back to their pool only at the
    // fixed point further down.
    const int32_t live = Follower::LiveCount();
    list().RemoveFollowersOf(7);
    EXPECT_EQ(list().FindFollower(7, 1), nullptr);
    EXPECT_EQ(list().FindFollower(8, 0), other);  // a new follower shows its leader's first unit
    game().FreeRemovedSprites();
    EXPECT_EQ(Follower::LiveCount(), live - 2);  // back to their pool
}

class DragBoxTest : public WorldTest {
protected:
    // Armies stand 20 pixels apart and are 10 wide: columns 0, 1 and 2 start at 0, 20 and 40,
    // inside the box that ends at 65, while column 5 starts at 100, outside it.
    Army* Boxed(int32_t x, int32_t owner) {
        Army* a = AddArmy(x, 0, owner);
        a->animation = std::make_unique<FakeAnimation>(1, 10, 10);
        a->screen_x = x * 20;
        a->screen_y = 0;
        return a;
    }
    Selection sel;
    const ScreenRect box{0, 0, 65, 20};
};

TEST_F(DragBoxTest, ModesChooseWhoseArmiesAreSelected) {
    Army* mine = Boxed(0, 1);
    Army* theirs = Boxed(1, 2);
    Army* dead = Boxed(2, 1);
    dead->flags |= kArmyDeath;
    Boxed(5, 1);  // outside the box
    sel.player = 1;

    // Mode 1 takes armies of both owners; the dead one lies inside the box too and is left out for
    // its flag alone.
    app_.MilitarySelectionMode = 1;
    EXPECT_EQ(list().SelectArmiesInRect(sel, box), 1);
    ASSERT_EQ(sel.CountFilled(), 2);
    EXPECT_EQ(sel.SlotId(0), mine->id);
    EXPECT_EQ(sel.SlotId(1), theirs->id);

    // Modes 0 and 2 keep only the armies of the selection's own player.
    for (uint8_t mode : {0, 2}) {
        app_.MilitarySelectionMode = mode;
        EXPECT_EQ(list().SelectArmiesInRect(sel, box), 1);
        ASSERT_EQ(sel.CountFilled(), 1) << int{mode};
        EXPECT_EQ(sel.SlotId(0), mine->id);
    }
    // Mode 3 selects nobody, yet the call still reports success and empties what the previous mode
    // had selected.
    app_.MilitarySelectionMode = 3;
    EXPECT_EQ(list().SelectArmiesInRect(sel, box), 1);
    EXPECT_EQ(sel.CountFilled(), 0);
}

TEST_F(DragBoxTest, AFullSelectionFailsAndTheHookRunsAfterwards) {
    for (int32_t x = 0; x < 3; ++x) Boxed(x, 1);
    sel.player = 1;
    app_.MilitarySelectionMode = 2;
    // All slots but one are filled; if they were kept, only one of the three armies would find
    // room.
    for (int32_t i = 0; i < kSelectionListSize - 1; ++i) sel.slots[static_cast<size_t>(i)].sprite_id = 1000 + i;
    // The box clears the selection first, so three fit.
    EXPECT_EQ(list().SelectArmiesInRect(sel, box), 1);
    EXPECT_EQ(sel.CountFilled(), 3);

    app_.AdoptInterpreter(std::make_unique<Interpreter>(std::span<const OperatorEntry>{},
                                                     std::span<const ConstantEntry>{}));
    // The braces leave a procedure on the stack without running it, so the Pop below stores the
    // procedure itself and 42 appears only when the selection runs it.
    ASSERT_TRUE(app_.interpreter->ExecuteText("{ 42 }"));
    app_.UserProcTable[1] = app_.interpreter->Pop();
    app_.MilitarySelectionMode = 1;
    EXPECT_EQ(list().SelectArmiesInRect(sel, box), 1);
    int32_t v = 0;
    ASSERT_TRUE(app_.interpreter->PopInt(&v));
    EXPECT_EQ(v, 42);
}

}  // namespace
}  // namespace qorse
