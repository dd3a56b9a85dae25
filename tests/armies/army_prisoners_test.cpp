// Prisoners from the scripts and their messages: taking a prisoner (its squads destroyed,
// its champions kept), joining a second prisoner army, knock-outs up to the removal, the
// questioning limit, freeing and executing, the stealth switch of an escort and its
// prisoner, and what a prisoner costs its captor.

#include <gtest/gtest.h>

#include <string>

#include "army_script_fixture.h"

namespace qorse::testing {
namespace {

class ArmyPrisonerTest : public ArmyScriptTest {
protected:
    static constexpr int32_t P = kPlainType, C = kWizardType, W = kWarriorType, T = kThiefType;
    ArmyPrisonerTest() { runner_.Run("100 dict begin"); }
    static std::string Id(int32_t id) { return std::to_string(id); }
    // The prisoner army of the escort after PRISONER_ESCORT.
    Army* Capture(Army* prisoner, Army* escort) {
        EXPECT_EQ(Typed(Id(prisoner->id) + " " + Id(escort->id) + " prisonerandescort"), "");
        Deliver();
        return escort->prisoner >= 0 ? MapArmy(escort->prisoner) : nullptr;
    }
};

TEST_F(ArmyPrisonerTest, TakingAPrisonerKeepsOnlyItsChampions) {
    Army* escort = ArmyOf(2, 2, {W});
    Army* captive = ArmyOf(3, 2, {C, P, W}, 1);
    const int32_t id = captive->id;
    EXPECT_EQ(Typed(Id(id) + " " + Id(id) + " prisonerandescort"), " | prisonerandescort : prisoner & escort cannot be same army");
    // The captive's champion loses its brain.
    const std::string champion = Id(captive->UnitAt(0)->unique_id);
    ASSERT_EQ(Typed("/brain cvx " + champion + " 6 setchampionbrain pop " + champion + " championbrainresponsecode"),
              "int:6");
    Army* p = Capture(captive, escort);
    EXPECT_EQ(Typed(champion + " championbrainresponsecode"), "int:-1");
    ASSERT_EQ(p, captive);
    EXPECT_EQ(Types(*p), (std::vector<int32_t>{C, W}));
    EXPECT_EQ(p->owner, 0);
    EXPECT_EQ(p->owner_before_capture, 1);
    EXPECT_EQ(Typed(Id(id) + " isprisoner? " + Id(escort->id) + " hasprisoners? " + Id(escort->id) + " getprisoner"),
              "int:-1 int:-1 int:" + Id(id));
    // A prisoner costs nothing and never enters anything.
    std::array<int32_t, 5> delta{};
    EXPECT_EQ(p->GetResourceDelta(&delta), 0);
    EXPECT_EQ(delta, (std::array<int32_t, 5>{}));
    // A second capture joins the first prisoner army, up to three units in all.
    Army* second = ArmyOf(4, 2, {C, W}, 1);
    const int32_t second_id = second->id;
    EXPECT_EQ(Capture(second, escort), p);
    game().FreeRemovedSprites();
    EXPECT_EQ(MapArmy(second_id), nullptr);
    EXPECT_EQ(p->unit_count, 3);
}

TEST_F(ArmyPrisonerTest, KnockOutsQuestioningAndRemoval) {
    Army* escort = ArmyOf(2, 2, {W, T});
    Army* p = Capture(ArmyOf(3, 2, {C}, 1), escort);
    ASSERT_NE(p, nullptr);
    const int32_t pid = p->id, eid = escort->id;
    Typed("/calls 0 def 37 { pop pop /calls calls 1 add def } setuserproc");
    Typed(Id(eid) + " knockoutprisoners");
    EXPECT_EQ(Typed(Id(pid) + " isunconscious? calls"), "int:-1 int:1");
    // Knocked out already: nothing more this turn.
    Typed(Id(eid) + " knockoutprisoners");
    EXPECT_EQ(p->knockouts, 1);
    for (int i = 0; i < 3; ++i) {
        p->knockout_turns = 0;
        Typed(Id(eid) + " knockoutprisoners");
    }
    EXPECT_EQ(p->knockouts, 4);
    ASSERT_EQ(network_.posted.size(), 1u);
    EXPECT_EQ(network_.posted[0].type(), REMOVE_PRISONERS);
    Deliver();
    EXPECT_EQ(MapArmy(pid), nullptr);
    EXPECT_EQ(escort->prisoner, -1);
    EXPECT_EQ(Typed("calls"), "int:5");
}

TEST_F(ArmyPrisonerTest, QuestioningIsLimitedToThreeReportsATurn) {
    Army* escort = ArmyOf(2, 2, {W, T});
    Army* p = Capture(ArmyOf(3, 2, {C}, 1), escort);
    ASSERT_NE(p, nullptr);
    const std::string pid = Id(p->id);
    Typed(Id(escort->id) + " interrogateprisoners");
    EXPECT_EQ(escort->GetMovePointsLeft(), 0);
    for (int i = 0; i < 3; ++i) Typed(Id(escort->id) + " " + pid + " 0 3 -2 send_thief_message");
    Deliver();
    EXPECT_EQ(Typed(pid + " cantortureorinterrogate?"), "int:0");
    p->PrisonerTurnStart();
    EXPECT_EQ(Typed(pid + " cantortureorinterrogate?"), "int:-1");
    EXPECT_EQ(p->turns_held, 1);
}

TEST_F(ArmyPrisonerTest, FreeingAndExecuting) {
    Army* escort = ArmyOf(2, 2, {W});
    Army* p = Capture(ArmyOf(3, 2, {C, W}, 1), escort);
    ASSERT_NE(p, nullptr);
    const int32_t pid = p->id;
    Typed(Id(escort->id) + " freeprisoners");
    Deliver();
    EXPECT_EQ(p->owner, 1);
    EXPECT_EQ(p->escort, -1);
    EXPECT_EQ(escort->prisoner, -1);
    EXPECT_EQ(Typed(Id(pid) + " isprisoner?"), "int:0");
    // Taken again, then executed: the army leaves the game and the escort keeps no link.
    ASSERT_EQ(Capture(p, escort), p);
    Typed(Id(escort->id) + " executeprisoners");
    EXPECT_EQ(escort->prisoner, -1);
    Deliver();
    EXPECT_EQ(MapArmy(pid), nullptr);
}

TEST_F(ArmyPrisonerTest, AnEscortsStealthCoversItsPrisoner) {
    Army* escort = ArmyOf(2, 2, {T});
    Army* p = Capture(ArmyOf(3, 2, {C}, 1), escort);
    ASSERT_NE(p, nullptr);
    Typed(Id(escort->id) + " startmovingstealthily");
    Deliver();
    EXPECT_EQ(Typed(Id(escort->id) + " ismovingstealthily? " + Id(p->id) + " ismovingstealthily?"), "int:-1 int:-1");
    EXPECT_EQ(p->hidden_from, escort->hidden_from);
    EXPECT_EQ(escort->AdjustMoveCost(8), 10);
    Typed(Id(escort->id) + " stopmovingstealthily");
    Deliver();
    EXPECT_EQ(Typed(Id(escort->id) + " ismovingstealthily? 999 ismovingstealthily?"),
              "int:0 int:0 | ismovingstealthily? : no army");
    // A plain escort cannot start.
    Army* plain = ArmyOf(6, 6, {P});
    Typed(Id(plain->id) + " startmovingstealthily");
    EXPECT_TRUE(network_.posted.empty());
}

}  // namespace
}  // namespace qorse::testing
