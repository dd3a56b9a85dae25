// Thieves and stealth from the scripts: who may move stealthily, the thief levels, who sees a
// hidden army after the detection rolls, DETECT_THIEF's stance, the stolen-resource records
// and the feedback procedure at the robbed player's turn start; and the army questions and
// display switches that read the same flags.

#include <gtest/gtest.h>

#include <string>

#include "armies/army_stealth.h"
#include "army_script_fixture.h"

namespace qorse::testing {
namespace {

// Checks stealth and theft through script operators and direct calls on the same armies. An army's
// hidden_from holds one bit per player, set while that player cannot see it; a successful
// detection roll clears the bit. Procedures installed with setuserproc stand in for the game's
// own, so a roll can be fixed at 0 or 100 percent and the results do not hang on chance. Some
// operators only post a message, whose effect comes when Deliver applies it, so tests deliver
// before they read the new state.
class ThiefStealthTest : public ArmyScriptTest {
protected:
    static constexpr int32_t P = kPlainType, T = kThiefType, S = kSquadType;
    ThiefStealthTest() {
        runner_.Run("100 dict begin");
        // Gives the script types one sight radius, well above the 2 cells between thief and
        // watcher in the detection test.
        for (int32_t t = 0; t < kScriptTypeCount; ++t) armies_->unit_types.Get(t)->sight_radius = 5;
    }
    static std::string Id(const Army* a) { return std::to_string(a->id); }
    // Sets both halves of the hidden state by hand, the moving flag and the mask, without asking
    // whether the army may move stealthily.
    void Hide(Army* a) {
        a->flags |= kArmyMovingStealthily;
        a->hidden_from = kHiddenFromAll;
    }
};

// One thief can hide two companions, and a prisoner in tow counts as one. A thief with two plain
// units passes and with three fails; a thief with one plain unit and a prisoner passes, but a
// second plain unit is too many. Without a thief the answer is 0.
TEST_F(ThiefStealthTest, WhoMayMoveStealthily) {
    struct Case {
        std::vector<int32_t> army;
        std::vector<int32_t> prisoner;  // empty: none in tow
        const char* result;
    } cases[] = {
        {{T, P, P}, {}, "int:-1"},
        {{T, P, P, P}, {}, "int:0"},
        {{T, P, P}, {P}, "int:0"},
        {{T, P}, {P}, "int:-1"},
        {{P, P}, {}, "int:0"},
    };
    int32_t x = 1;
    for (const Case& c : cases) {
        Army* a = ArmyOf(x, 1, c.army);
        if (!c.prisoner.empty()) {
            Army* p = ArmyOf(x, 2, c.prisoner, 1);
            // The tie between captor and captive has two ends, so both are set: prisoner on the
            // captor and escort on the captive.
            a->prisoner = p->id;
            p->escort = a->id;
        }
        EXPECT_EQ(Typed(Id(a) + " canstealth?"), c.result) << x;
        x += 2;
    }
}

TEST_F(ThiefStealthTest, ThiefLevelsAndDexterity) {
    Army* none = ArmyOf(1, 1, {P, P});
    Army* thief = ArmyOf(3, 1, {P, T});
    // An army without a thief still answers with thief level 1, not 0, while its dexterity is 0.
    EXPECT_EQ(Typed(Id(none) + " armythieflevel " + Id(none) + " armythiefdex " + Id(none) + " armylevel"),
              "int:1 int:0 int:2");
    EXPECT_EQ(GetThiefLevel(app_.interpreter.get(), *none, 2), 12);
    EXPECT_EQ(GetThiefLevel(app_.interpreter.get(), *thief, 0), 1);
    // For an unknown army armythieflevel reports an error and pushes no result; the single 0 comes
    // from candetectthief?.
    EXPECT_EQ(Typed(Id(thief) + " candetectthief? 99 armythieflevel"), "int:0 | armythieflevel : no army");
}

TEST_F(ThiefStealthTest, AHiddenArmyIsSeenOnlyAfterADetectionRoll) {
    Army* thief = ArmyOf(4, 4, {T});
    Hide(thief);
    Army* watcher = ArmyOf(6, 4, {P}, 1);
    // The answer depends on the player asking: players 1 and 2 do not see the army, but its owner,
    // player 0, still does.
    EXPECT_EQ(Typed(Id(thief) + " 1 isseen? " + Id(thief) + " 0 isseen? " + Id(thief) + " 2 isseen?"),
              "int:0 int:-1 int:0");
    // A percent of 0 never sees, 100 always does; the hook gets level, ratio and distance.
    Typed("23 { pop pop pop 0 } setuserproc");
    Redetect(game(), *thief, false);
    EXPECT_EQ(thief->hidden_from, kHiddenFromAll);
    Typed("23 { /d exch def pop pop 100 } setuserproc");
    Redetect(game(), *thief, false);
    // Player 1 owns the watcher, and its bit is 1 << 1 = 2. Only that bit is cleared, so the army
    // stays hidden from the others.
    EXPECT_EQ(thief->hidden_from, kHiddenFromAll & ~2u);
    // The distance passed to the hook is that from (4, 4) to (6, 4), which is 2, and it arrives as
    // a real.
    EXPECT_EQ(Typed("d " + Id(thief) + " 1 isseen?"), "real:2 int:-1");
    // The owner's next turn start hides it from everyone again, and a watcher that rolls 0
    // leaves it hidden.
    Typed("23 { pop pop pop 0 } setuserproc");
    // The hook has to give 0 by now: hiding is followed by fresh rolls, and with 100 still in
    // place the watcher would clear its bit again at once.
    HideStealthedArmiesOf(game(), 0);
    EXPECT_EQ(thief->hidden_from, kHiddenFromAll);
    // A watcher's own step rolls against the hidden armies of the others.
    Typed("23 { pop pop pop 100 } setuserproc");
    DetectStealthyArmies(game(), *watcher);
    EXPECT_EQ(thief->hidden_from, kHiddenFromAll & ~2u);
}

TEST_F(ThiefStealthTest, StealthMakesStepsDearer) {
    Army* a = ArmyOf(2, 2, {T});
    EXPECT_EQ(a->AdjustMoveCost(10), 10);
    a->flags |= kArmyMovingStealthily;
    EXPECT_EQ(a->AdjustMoveCost(10), 12);
    Army* p = ArmyOf(3, 3, {P}, 1);
    a->prisoner = p->id;
    p->knockout_turns = 2;
    // The argument is the base cost again, so 15 is the whole price of stealth with a prisoner who
    // has knockout turns left, not a surcharge on the 12 above.
    EXPECT_EQ(a->AdjustMoveCost(10), 15);
}

TEST_F(ThiefStealthTest, DetectThiefTogglesTheStance) {
    Army* plain = ArmyOf(1, 1, {P});
    Army* thief = ArmyOf(3, 1, {T});
    Typed(Id(plain) + " detectthief");
    EXPECT_TRUE(network_.posted.empty());
    Typed(Id(thief) + " detectthief");
    // The operator only posts the change. Until Deliver applies it, isdetectthief? would still
    // give the old stance.
    EXPECT_EQ(Deliver(), 1);
    EXPECT_EQ(Typed(Id(thief) + " isdetectthief?"), "int:-1");
    Typed(Id(thief) + " detectthief");
    EXPECT_EQ(Deliver(), 1);
    EXPECT_EQ(Typed(Id(thief) + " isdetectthief?"), "int:0");
    // Without half of its type's movement points left a thief on the map sends nothing.
    thief->units[0].movement_points = 1;
    Typed(Id(thief) + " detectthief");
    EXPECT_TRUE(network_.posted.empty());
}

TEST_F(ThiefStealthTest, StolenResourceRecords) {
    // setstolenresource writes to the record at once, while sendthiefstoleresource posts a
    // message, so Deliver finds just one. Amounts of kind 0 add up, 25 + 5 = 30, but for kind 3
    // the number is an id kept as an entry of its own.
    Typed("0 1 0 25 setstolenresource 0 1 0 5 setstolenresource 0 1 3 77 sendthiefstoleresource");
    EXPECT_EQ(Deliver(), 1);
    // The record goes one way: 0 1 is true and 1 0 is not. Player number 16 gives 0 without an
    // error.
    EXPECT_EQ(Typed("0 1 isplayerstealingmyresource? 1 0 isplayerstealingmyresource? 16 0 isplayerstealingmyresource?"),
              "int:-1 int:0 int:0");
    EXPECT_EQ(Typed("0 1 { } enumstolenresource"), "int:30 int:0 int:77 int:3");
    // Every id entry in use: one more changes nothing.
    for (int i = 0; i < 47; ++i) Typed("2 3 3 " + std::to_string(i) + " setstolenresource");
    Typed("2 3 3 999 setstolenresource");
    const auto& words = game().Players[2].stolen_resources[3].words;
    EXPECT_EQ(words[3], 0);
    // The ids 0 to 46 fill words 3 to 49 in the order they came, so 999 finds no room. Id 0 keeps
    // its word, which means that 0 cannot be the mark of a free entry.
    EXPECT_EQ(words[49], 46);
    // The procedure leaves by exit in each run, yet n reaches 47: here exit ends the current run
    // and not the enumeration.
    EXPECT_EQ(Typed("/n 0 def 2 3 { pop pop /n n 1 add def exit } enumstolenresource n"), "int:47");
}

TEST_F(ThiefStealthTest, TheRobbedPlayerIsToldAtItsTurnStart) {
    game().Players[0].flags |= kPlayerActive;
    game().Players[1].flags |= kPlayerActive;
    game().CurrentPlayer = 0;
    Typed("/told [] def { 2 array astore /told exch def } stealingfeedbackproc");
    Typed("1 0 1 40 setstolenresource");
    // With player 0 current and both players active, the turn passes to player 1, the robbed
    // player, who is named first in the record above.
    game().NextTurn();
    EXPECT_EQ(Typed("told aload pop"), "int:1 int:-1");
}

TEST_F(ThiefStealthTest, ThiefMessagesRunTheResolveProcedure) {
    Army* thief = ArmyOf(1, 1, {T});
    Army* prisoner = ArmyOf(2, 1, {P}, 1);
    Typed("/got [] def 35 { 5 array astore /got exch def } setuserproc");
    Typed(Id(thief) + " " + Id(prisoner) + " 9 3 -2 send_thief_message");
    // Hook 35 runs on delivery and gets the five operands in the order they were sent.
    EXPECT_EQ(Deliver(), 1);
    EXPECT_EQ(Typed("got aload pop"), "int:" + Id(thief) + " int:" + Id(prisoner) + " int:9 int:3 int:-2");
    // The procedure only stores its operands, so this mark is set by the delivery itself.
    EXPECT_EQ(prisoner->prisoner_turn_mark, 1);
}

TEST_F(ThiefStealthTest, ArmyQuestionsAndDisplaySwitches) {
    Army* a = ArmyOf(2, 2, {P, S});
    const std::string id = Id(a);
    struct Case {
        std::string text;
        const char* result;
    } cases[] = {
        {id + " armyturnstodestination", "int:-1"},
        {id + " isthroughdoorway? " + id + " iscitygate?", "int:0 int:0"},
        {id + " 1 militaryunitsremaining " + id + " 0 militaryunitsremaining", "int:3 int:1"},
        {id + " 1 setarmydetectflag " + id + " getarmydetectflag " + id + " 0 setarmydetectflag " + id +
             " getarmydetectflag",
         "int:-1 int:0"},
        {"getarmycombatdisplayoptions 15.9 setarmycombatdisplayoptions getarmycombatdisplayoptions", "int:1 int:15"},
        {id + " 9 2 setspecialeffectflag", "int:0 | setspecialeffectflag : bad unit number"},
        {id + " 1 0 setspecialeffectflag " + id + " 1 hasspecialeffect? " + id + " 1 0 resetspecialeffectflag " + id +
             " 1 hasspecialeffect?",
         "int:-1 int:0"},
        {id + " 0 isairunit?", "int:0"},
        {"0 10 16 setformation", "int:0 int:10 | setformation : setform - invalid # units"},
    };
    // The cases share one army and run in order, so the display options are read as 1 before they
    // are changed. The operand 15.9 is cut to 15, not rounded. A formation of 16 is refused after
    // only the count has been popped, which leaves 0 and 10 on the stack.
    for (const Case& c : cases) EXPECT_EQ(Typed(c.text), c.result) << c.text;
}

TEST_F(ThiefStealthTest, FormationSlotsFromPairs) {
    // Each slot is given as an x and y pair and kept as angle and distance: 0 10 becomes atan2(10,
    // 0), a quarter turn, at distance 10, and 3 4 lies at distance 5.
    Typed("0 10 1 setformation 1 0 3 4 2 setformation");
    FormationTable& t = armies_->formations;
    EXPECT_FLOAT_EQ(t.GetSlot(1, 0)->angle, 1.5707964f);
    EXPECT_FLOAT_EQ(t.GetSlot(1, 0)->distance, 10.0f);
    EXPECT_FLOAT_EQ(t.GetSlot(2, 1)->distance, 5.0f);
    EXPECT_FLOAT_EQ(t.GetSlot(2, 1)->angle, std::atan2(4.0f, 3.0f));
    // Formations lie end to end, the one for n units starting after 1 + 2 + ... + (n - 1) slots.
    // The third starts at 1 + 2 = 3, the same place as index 3 counted from the first. The index
    // is held to 0..14 and not to the formation's own size.
    EXPECT_EQ(t.GetSlot(3, 0), t.GetSlot(1, 3));
    EXPECT_NE(t.GetSlot(15, 14), nullptr);
    EXPECT_EQ(t.GetSlot(16, 0), nullptr);
    EXPECT_EQ(t.GetSlot(1, 15), nullptr);
}

}  // namespace
}  // namespace qorse::testing
