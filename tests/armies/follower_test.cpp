// Followers: the formation figures an army's tick keeps beside it, a figure stepping after
// its leader, ghosts flying to their target, the scripts' figures, and the saved record.

#include <gtest/gtest.h>

#include "armies/follower.h"
#include "army_script_fixture.h"
#include "platform/record_io.h"

namespace qorse {
namespace {

using testing::ArmyScriptTest;
using testing::kPlainType;
using testing::kShipType;
using testing::kWarriorType;
using testing::kWizardType;

// Exercises follower figures through armies on the map: a test places armies, ticks them so that
// they make their figures, then ticks the figures by hand and compares fields. A figure refers to
// its leader by id in leader_key, and the helpers find figures through that key. Removed sprites
// are freed in a separate step, so tests call FreeRemovedSprites before they look again. Typed
// runs script text and returns the operands left on the stack, then the error text.
class FollowerTest : public ArmyScriptTest {
protected:
    // Opens a dictionary for the names a test defines, such as /hits. The empty result shows that
    // this ran without an error and left nothing on the stack.
    FollowerTest() { EXPECT_EQ(Typed("10 dict begin"), ""); }
    // The followers whose leader is the army, in sprite-list order.
    std::vector<Follower*> Of(int32_t leader) {
        std::vector<Follower*> found;
        // The walk starts from -1 and ends at a negative id. The cast relies on the type filter,
        // and GetSprite is checked for null before leader_key is read.
        for (int32_t f = list().NextIdOfType(-1, kSpriteFollower); f >= 0; f = list().NextIdOfType(f, kSpriteFollower))
            if (auto* s = static_cast<Follower*>(list().GetSprite(f)); s && s->leader_key == leader) found.push_back(s);
        return found;
    }
    // In a formation figure second_key is the index of the unit it stands for, so the index of the
    // unit that the army itself draws is absent from this list.
    std::vector<int32_t> Units(int32_t leader) {
        std::vector<int32_t> u;
        for (Follower* f : Of(leader)) u.push_back(f->second_key);
        return u;
    }
};

TEST_F(FollowerTest, AnArmysFurtherUnitsWalkBesideItAsFollowers) {
    Army* one = ArmyOf(1, 1, {kPlainType});
    Army* five = ArmyOf(4, 4, {kPlainType, kWizardType, kPlainType, kWarriorType, kPlainType});
    // The ships are units 1 and 3: the army is drawn as 1, which leaves 3 as the only figure.
    Army* fleet = ArmyOf(8, 8, {kPlainType, kShipType, kPlainType, kShipType});
    for (Army* a : {one, five, fleet}) a->Tick(0);
    EXPECT_EQ(Units(one->id), std::vector<int32_t>{});
    // The wizard, the first champion, is drawn; a fleet is drawn by its first ship.
    EXPECT_EQ(Units(five->id), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(Units(fleet->id), (std::vector<int32_t>{3})) << "the land units ride aboard";
    for (Follower* f : Of(five->id)) {
        EXPECT_EQ(f->location, five->location);
        EXPECT_EQ(f->unit_type, five->units[static_cast<size_t>(f->second_key)].type);
    }
    // The figures follow the units: a split leaves each part one figure fewer than units,
    // and a tick that changed nothing makes none.
    const std::vector<Follower*> before = Of(five->id);
    five->Tick(0);
    // Compares pointers, not just unit numbers, so that figures replaced by equal new ones would
    // show up as a difference.
    EXPECT_EQ(Of(five->id), before);
    int32_t split = -1;
    // The mask 0x7 covers units 0 to 2, which stay. They are plain, wizard, plain, with the wizard
    // drawn, so figures 0 and 2 remain. The new army has the warrior and a plain unit; the warrior
    // is drawn as unit 0, which leaves figure 1.
    ASSERT_EQ(five->Split(0x7, &split), 1);
    five->Tick(0);
    MapArmy(split)->Tick(0);
    game().FreeRemovedSprites();
    EXPECT_EQ(Units(five->id), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(Units(split), std::vector<int32_t>{1});
    // Into a container: a garrison has none.
    five->RemoveFromMap();
    game().FreeRemovedSprites();
    EXPECT_TRUE(Of(five->id).empty());
    // Once off the map the army is no longer the sprite list's to free, so the test deletes it.
    delete five;
}

TEST_F(FollowerTest, AFigureStepsAfterItsLeaderCellByCell) {
    Army* a = ArmyOf(5, 5, {kPlainType, kPlainType});
    a->Tick(0);
    ASSERT_EQ(Of(a->id).size(), 1u);
    Follower* f = Of(a->id)[0];
    EXPECT_EQ(f->Tick(0), 0) << "standing at its place";
    // MoveSprite needs the cell the army leaves as well as the one it enters, so it runs before
    // location is overwritten.
    map().MoveSprite(a, a->location, Loc(7, 6));
    a->location = Loc(7, 6);
    // Toward (7, 6): east and south-east are both one step nearer; the lower direction wins.
    for (int32_t i = 0; i < 20 && f->location != Loc(7, 6); ++i) f->Tick(0);
    EXPECT_EQ(f->location, Loc(7, 6));
    EXPECT_EQ(f->Tick(0), 1) << "arrived: it stands";
    // A step_total of 0 means that no step is under way. A standing figure takes the low three
    // bits of its leader's facing as its direction.
    EXPECT_EQ(f->step_total, 0);
    EXPECT_EQ(f->direction, a->facing & 7);
    EXPECT_EQ(f->target_location, Loc(7, 6));
    // A figure whose leader is gone does nothing.
    const int32_t id = a->id;
    DeleteArmy(game(), id);
    EXPECT_EQ(f->Tick(0), 0);
}

TEST_F(FollowerTest, TheFirstStepGoesToTheNearestNeighbourTheLowestDirectionFirst) {
    Army* a = ArmyOf(5, 5, {kPlainType, kPlainType});
    a->Tick(0);
    Follower* f = Of(a->id)[0];
    map().MoveSprite(a, a->location, Loc(7, 6));
    a->location = Loc(7, 6);
    // Distance here is the larger of the column and row gaps. To (7, 6) it is max(1, 1) = 1 from
    // (6, 5) and max(1, 0) = 1 from (6, 6), so the two tie.
    f->Tick(0);
    EXPECT_EQ(f->location, Loc(6, 5)) << "east (2) before south-east (3) at the same distance";
    EXPECT_EQ(f->direction, 2);
    // The cell changes when a step begins, not when it ends: location is already (6, 5) while
    // step_total still shows a step under way.
    EXPECT_GE(f->step_total, 1);
}

TEST_F(FollowerTest, AGhostFliesToItsTargetAndHitsOnce) {
    Army* caster = ArmyOf(2, 2, {kWizardType});
    Army* target = ArmyOf(6, 2, {kPlainType, kPlainType});
    const std::string c = std::to_string(caster->id), t = std::to_string(target->id);
    // The roll count of 6 is the five operands plus the mark: the mark moves from above them to
    // below them, so the closing bracket gathers just those five into hit.
    EXPECT_EQ(Typed("1 setmaxspells 0 0 \"ghost\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 addspelldef "
                    "SD_GHOST_HIT_PROC { [ 6 1 roll ] /hit exch def /hits hits 1 add def } "
                    "setspelldefdata /hits 0 def"),
              "");
    EXPECT_EQ(Typed(c + " 0 " + std::to_string(Loc(3, 2)) + " " + t + " 1 " + std::to_string(kPlainType) +
                    " 0 100 7 " + std::to_string(kGhostNeedsSameFacing | 0x1000) + " createghost"),
              "");
    // A ghost's leader is its target, not its caster, so it turns up among the target's followers,
    // and the kFollowerGhost bit sets it apart from formation figures.
    std::vector<Follower*> ghosts;
    for (Follower* f : Of(target->id))
        if (f->flags & kFollowerGhost) ghosts.push_back(f);
    ASSERT_EQ(ghosts.size(), 1u);
    Follower* g = ghosts[0];
    EXPECT_EQ(g->flags & (kGhostFlags | 0x1000), kGhostNeedsSameFacing) << "only the ghost bits are taken";
    EXPECT_EQ(g->source_army, caster->id);
    EXPECT_EQ(g->ghost_value, 7);
    const int32_t id = g->id;
    // Looking the id up before each tick keeps g from being used after the ghost has been removed.
    // The limit of 40 ends the loop if it never arrives.
    for (int32_t i = 0; i < 40 && game().FindSprite(id, kSpriteFollower); ++i) g->Tick(0);
    game().FreeRemovedSprites();
    EXPECT_EQ(game().FindSprite(id, kSpriteFollower), nullptr);
    EXPECT_EQ(Typed("hits hit aload pop"), "int:1 int:0 int:" + c + " int:0 int:" + t + " int:1");
    EXPECT_EQ(Typed("999 0 0 " + t + " 1 0 0 100 7 0 createghost"),
              " | createghost : no army");
}

TEST_F(FollowerTest, ScriptsAttachFiguresAndTheRecordRoundTrips) {
    Army* a = ArmyOf(3, 3, {kPlainType});
    const std::string id = std::to_string(a->id);
    EXPECT_EQ(Typed("999 0 0 1 -1 0.5 0.25 addfollower"), "int:-1 | addfollower : addfollower - no such army");
    const std::string made = Typed(id + " 0 " + std::to_string(kPlainType) + " 1 -1 0.5 0.25 addfollower");
    ASSERT_EQ(Of(a->id).size(), 1u);
    Follower* f = Of(a->id)[0];
    EXPECT_EQ(made, "int:" + std::to_string(f->id));
    EXPECT_EQ(f->location, a->location);
    // The offset is relative to the leader: the figure starts on the army's cell (3, 3) and makes
    // for (3 + 1, 3 - 1) = (4, 2).
    EXPECT_EQ(f->cell_x, 1);
    EXPECT_EQ(f->cell_y, -1);
    EXPECT_EQ(f->sub_x, 0.5f);
    EXPECT_EQ(f->sub_y, 0.25f);
    f->Tick(0);  // steps toward (4, 2)

    RecordWriter out;
    ASSERT_EQ(f->Save(out), 1);
    ASSERT_EQ(out.bytes().size(), static_cast<size_t>(kFollowerRecordSize));
    Follower* copy = Follower::Create();
    RecordReader in(out.bytes());
    ASSERT_EQ(copy->Load(in), 1);
    RecordWriter again;
    copy->Save(again);
    // Comparing the second record with the first covers each field that Save writes without naming
    // them one by one.
    EXPECT_EQ(again.bytes(), out.bytes());
    EXPECT_EQ(copy->step_total, f->step_total);
    EXPECT_EQ(copy->target_location, Loc(4, 2));
    // A record with a direction outside 0..7 is none of ours; onto a tactical map none come.
    std::vector<uint8_t> bad = out.bytes();
    // The direction lies seven four-byte words past the base record. A 9 in its first byte is
    // enough to take it out of range.
    bad[kSpriteBaseRecordSize + 7 * 4] = 9;
    RecordReader bad_in(bad);
    EXPECT_EQ(copy->Load(bad_in), 0);
    RecordReader tactical(out.bytes());
    EXPECT_EQ(copy->LoadOntoTacticalMap(tactical), 0);
    // The copy was made with Create and not put on the sprite list here, so the test has to
    // destroy it.
    Follower::Destroy(copy);
}

TEST_F(FollowerTest, AWorldWithFollowersSavesLoadsAndSavesTheSameBytes) {
    Army* a = ArmyOf(3, 3, {kPlainType, kPlainType, kWizardType});
    const int32_t id = a->id;
    a->Tick(0);
    map().MoveSprite(a, a->location, Loc(6, 3));
    for (Follower* f : Of(id)) f->Tick(0);  // mid-step
    // The wizard, unit 2, is the one drawn, so units 0 and 1 get figures.
    ASSERT_EQ(Of(id).size(), 2u);
    EXPECT_GT(Of(id)[0]->step_total, 0);
    RecordWriter saved;
    ASSERT_EQ(list().Save(saved), 1);
    RecordReader in(saved.bytes());
    // Loading replaces the sprites, so pointers taken earlier, such as a, must not be used below;
    // the test goes by id from here on.
    ASSERT_EQ(list().Load(in, false, nullptr), 1) << list().LastLoadError();
    RecordWriter again;
    ASSERT_EQ(list().Save(again), 1);
    EXPECT_EQ(again.bytes(), saved.bytes());
    // The loaded army finds its loaded figures: its tick makes none and leaves their steps.
    struct Seen {
        // Plain values that can be compared across a tick: equal ids show that no figure was
        // replaced, and equal counters that no step was restarted.
        int32_t id, unit, direction, counter, total;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [&] {
        std::vector<Seen> v;
        for (Follower* f : Of(id)) v.push_back({f->id, f->second_key, f->direction, f->step_counter, f->step_total});
        return v;
    };
    const std::vector<Seen> loaded = seen();
    ASSERT_NE(MapArmy(id), nullptr);
    MapArmy(id)->Tick(0);
    EXPECT_EQ(seen(), loaded);
}

}  // namespace
}  // namespace qorse
