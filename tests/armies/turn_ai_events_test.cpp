// A computer player hears what happens to it between the steps of its turn: the event is made
// current for the getevent operators, and the brain's event-response procedure gets the code
// the scripts registered for its type; an army's arrival or merge runs the army's event
// alarm, a cancelled order runs the response and drops the alarm unrun. Only a computer
// player that this computer controls hears anything.

#include <gtest/gtest.h>

#include <string>

#include "ai/computer_players.h"
#include "army_script_fixture.h"
#include "cities/city.h"
#include "diplomacy/diplomacy_operators.h"

namespace qorse::testing {
namespace {

constexpr const char* kEventFields =
    "geteventtype geteventarmy geteventarmy2 geteventcity geteventbuilding geteventwinner geteventloser "
    "geteventattacker geteventdefender geteventleaderwhodied waseventaccepted? waseventdeclined?";

class TurnAIEventTest : public ArmyScriptTest {
protected:
    TurnAIEventTest() {
        game().Players[0].flags |= kPlayerActive | kPlayerComputer;
        game().Players[1].flags |= kPlayerActive;
        // The brain counts its questions and answers the event response with a procedure that
        // keeps the code it is given; every other question gets a number.
        Typed("100 dict begin /asked 0 def /codes [ ] def /fired [ ] def");
        Typed("0 { /asked asked 1 add def 11 eq { { /c exch def /codes [ codes aload pop c ] def } } { 0 } ifelse } "
              "setturnaibrain");
        Typed("/onevent { /fired [ fired aload pop geteventtype geteventarmy geteventarmy2 geteventcity ] def } def");
    }
    ComputerPlayers& ai() { return *ComputerPlayersOf(&game()); }
    std::string Ints(const std::string& name) { return runner_.RunForIntegers(name + " aload pop"); }
    // An event alarm of /onevent; its id.
    int32_t Alarm() {
        Interpreter& in = *app_.interpreter;
        in.ClearStack();
        EXPECT_TRUE(in.ExecuteText("/onevent cvx 1 eventalarm"));
        int32_t id = -1;
        EXPECT_TRUE(in.PopInt(&id));
        return id;
    }
    bool AlarmExists(int32_t id) { return ai().events().Find(id) >= 0; }
};

TEST_F(TurnAIEventTest, ResponseCodesAndTheEventBeforeAny) {
    EXPECT_EQ(runner_.RunForIntegers(kEventFields), "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 0");
    struct Row {
        const char* text;
        const char* result;
    };
    const Row rows[] = {
        {"0 5 77 setairesponse 0 5 getairesponse", "int:77"},
        {"0 21 getairesponse", "int:-1"},
        {"0 22 getairesponse", "int:-1"},
        {"0 -1 getairesponse", "int:-1"},
        {"16 5 1 setairesponse", " | setairesponse : player not found"},
        {"0 22 1 setairesponse", " | setairesponse : SetResponseCode failed"},
        {"-1 3 getairesponse", "int:-1 | getairesponse : player not found"},
        {"0 \"x\" 1 setairesponse", "int:0 | setairesponse : Invalid Operand Type"},
    };
    for (const Row& row : rows) EXPECT_EQ(Typed(row.text), row.result) << row.text;
    EXPECT_EQ(game().Players[0].turn_ai.response_codes[5], 77) << "kept in the saved record";
}

TEST_F(TurnAIEventTest, AnEventReachesTheResponseWithTheCodeOfItsType) {
    Typed("0 9 44 setairesponse");
    TurnAIEvent e;
    e.type = 9;
    e.city = 5;
    e.attacker = 1;
    e.accepted = 1;
    ai().HandleTurnAIEvent(0, e);
    e.type = 12;  // no code set for it: the response gets -1
    e.city = 6;
    ai().HandleTurnAIEvent(0, e);
    EXPECT_EQ(Ints("codes"), "44 -1");
    EXPECT_EQ(runner_.RunForIntegers(kEventFields), "12 -1 -1 6 -1 -1 -1 1 -1 -1 -1 0");

    // A barter move becomes the event of its type; the fields it does not name stay.
    const int32_t types[] = {0, 3, 4, 1, 2, 5};
    for (int32_t state = 1; state <= 6; ++state) {
        Typed("0 " + std::to_string(types[state - 1]) + " " + std::to_string(100 + state) + " setairesponse");
        ai().OnBarterMessage(0, state);
        EXPECT_EQ(runner_.RunForIntegers("geteventtype geteventarmy geteventcity"),
                  std::to_string(types[state - 1]) + " -1 6");
    }
    EXPECT_EQ(Ints("codes"), "44 -1 101 102 103 104 105 106");
    const std::string asked = runner_.RunForIntegers("asked");
    for (int32_t state : {0, 7}) ai().OnBarterMessage(0, state);
    EXPECT_EQ(runner_.RunForIntegers("asked"), asked) << "other states are ignored unasked";

    // Nobody else hears: a person, a player 16, a computer player controlled elsewhere.
    ai().HandleTurnAIEvent(1, e);
    ai().HandleTurnAIEvent(16, e);
    game().Players[0].controlling_computer = 2;
    ai().HandleTurnAIEvent(0, e);
    ai().OnBarterMessage(0, 1);
    EXPECT_EQ(runner_.RunForIntegers("asked"), asked);
    game().Players[0].controlling_computer = 1;

    // A brain that answers with no procedure: the event still becomes current, a barter
    // move does not.
    Typed("0 { pop 0 } setturnaibrain");
    e.type = 13;
    ai().HandleTurnAIEvent(0, e);
    ai().OnBarterMessage(0, 2);
    EXPECT_EQ(runner_.RunForIntegers("geteventtype"), "13");
    EXPECT_EQ(Ints("codes"), "44 -1 101 102 103 104 105 106");
}

TEST_F(TurnAIEventTest, AnArmyThatArrivesRunsItsEventAlarm) {
    // The event names what stands on the destination: the first army (a garrison by its
    // container's id), the city, the building and the place.
    Army* a = ArmyOf(2, 2, {kPlainType});
    Army* there = ArmyOf(5, 5, {kPlainType}, 1);
    a->destination = Loc(5, 5);
    a->destination_event = Alarm();
    ai().NotifyArmyAtDestination(*a);
    EXPECT_EQ(Ints("fired"), "18 " + std::to_string(a->id) + " " + std::to_string(there->id) + " -1");
    EXPECT_EQ(a->destination_event, -1);

    // Walking there: the last step raises the arrival of an army with EVENT_AT_DESTINATION.
    Army* walker = ArmyOf(7, 2, {kPlainType});
    walker->units[0].movement_points = 10;
    const int32_t alarm = Alarm();
    walker->destination = Loc(8, 2);
    walker->destination_event = alarm;
    ASSERT_TRUE(walker->SetPath(std::vector<uint8_t>{2}));
    walker->flags |= kArmyMoving | kArmyEventAtDestination;
    for (int i = 0; i < 40 && walker->location != Loc(8, 2); ++i) list().Tick(0);
    for (int i = 0; i < 40; ++i) list().Tick(0);
    // The walker itself stands there now.
    const std::string w = std::to_string(walker->id);
    EXPECT_EQ(Ints("fired"), "18 " + std::to_string(a->id) + " " + std::to_string(there->id) + " -1 18 " + w + " " +
                                 w + " -1");
    EXPECT_FALSE(AlarmExists(alarm)) << "it ran once and went";
}

TEST_F(TurnAIEventTest, ACancelledOrderRunsTheResponseAndDropsItsAlarm) {
    Typed("0 21 7 setairesponse");
    Army* a = ArmyOf(2, 2, {kPlainType});
    const int32_t alarm = Alarm();
    a->destination_event = alarm;
    a->Stop();
    EXPECT_EQ(Ints("codes"), "7");
    EXPECT_EQ(runner_.RunForIntegers("geteventtype geteventarmy"), "21 " + std::to_string(a->id));
    EXPECT_FALSE(AlarmExists(alarm));
    EXPECT_EQ(Ints("fired"), "") << "dropped unrun";
    a->Stop();
    EXPECT_EQ(Ints("codes"), "7") << "an army without an order cancels nothing";

    // A path order for another event cancels the old one; a path of no steps its own.
    const int32_t first = Alarm(), second = Alarm();
    a->destination_event = first;
    PathOrder order;
    order.head.army = a->id;
    order.head.start = a->location;
    order.head.target = Loc(3, 2);
    order.head.event_id = second;
    order.head.step_count = 0;
    game().OnMoveArmy(order);
    EXPECT_EQ(Ints("codes"), "7 7 7");
    EXPECT_FALSE(AlarmExists(first));
    EXPECT_FALSE(AlarmExists(second));
}

TEST_F(TurnAIEventTest, AMergeAskedForRunsItsAlarmAndOneThatEndsAnotherOrderCancelsIt) {
    Typed("0 21 9 setairesponse");
    Army* a = ArmyOf(2, 2, {kPlainType});
    Army* b = ArmyOf(3, 2, {kPlainType});
    const int32_t alarm = Alarm();
    a->flags |= kArmyMergeEvent;
    a->destination_event = b->destination_event = alarm;
    ASSERT_EQ(a->MergeInto(*b), 1);
    EXPECT_EQ(Ints("fired"), "19 " + std::to_string(b->id) + " -1 -1");
    EXPECT_EQ(Ints("codes"), "");

    // The merged army was on an order of its own: that order is over.
    Army* c = ArmyOf(5, 2, {kPlainType});
    Army* d = ArmyOf(6, 2, {kPlainType});
    const int32_t other = Alarm();
    c->flags |= kArmyMergeEvent;
    c->destination_event = other;
    ASSERT_EQ(c->MergeInto(*d), 1);
    EXPECT_EQ(Ints("codes"), "9");
    EXPECT_FALSE(AlarmExists(other));
    EXPECT_EQ(Ints("fired"), "19 " + std::to_string(b->id) + " -1 -1");
}

// A battle's outcome reaches every computer player played here: the attack at its site, then a
// leader who died, then a treaty the attacker broke, each event keeping what the one before
// it said.
TEST_F(TurnAIEventTest, ABattleReachesEveryComputerPlayerAsAttackLeaderAndTreatyEvents) {
    Typed("/heard [ ] def");
    for (int32_t p : {0, 1, 2}) {
        game().Players[static_cast<size_t>(p)].flags |= kPlayerActive | kPlayerComputer;
        Typed(std::to_string(p) + " { 11 eq { { pop /heard [ heard aload pop currentai geteventtype geteventarmy "
                                  "geteventarmy2 geteventcity geteventwinner geteventloser geteventattacker "
                                  "geteventdefender geteventleaderwhodied ] def } } { 0 } ifelse } setturnaibrain");
    }
    game().Players[1].controlling_computer = 2;  // played on another computer: it hears nothing here
    auto* city = new City();
    city->owner = 1;
    ASSERT_GE(map().AddSprite(city, Loc(4, 4)), 0);
    game().Players[0].relations[1].treaty_bits = 4;  // no attack in neutral regions
    CombatOutcomeFacts f;
    f.attacker = 0;
    f.defender = 1;
    f.attacker_has_units = true;
    f.attacker_leader_died = true;
    f.defender_location = Loc(4, 4);
    f.attacker_army = 300;
    f.defender_army = 301;
    f.site = city->id;
    RecordCombatOutcome(game(), f);
    const std::string c = std::to_string(city->id);
    EXPECT_EQ(Ints("heard"), "0 9 300 301 " + c + " 0 1 0 1 -1 2 9 300 301 " + c + " 0 1 0 1 -1 " +  // the attack
                                 "0 8 300 301 " + c + " 0 1 0 1 0 2 8 300 301 " + c + " 0 1 0 1 0 " +  // the leader
                                 "0 6 300 301 " + c + " 0 1 0 1 0 2 6 300 301 " + c + " 0 1 0 1 0");  // the treaty

    // A battle of armies alone, which neither side won.
    Typed("/heard [ ] def");
    f.attacker_has_units = f.attacker_leader_died = false;
    f.site = -1;
    game().Players[0].relations[1].treaty_bits = 0;
    RecordCombatOutcome(game(), f);
    EXPECT_EQ(Ints("heard"), "0 12 300 301 -1 -1 -1 0 1 -1 2 12 300 301 -1 -1 -1 0 1 -1");
}

}  // namespace
}  // namespace qorse::testing
