// The road on one computer: posting, stamping, the order of a pump, refusals, dispatch
// rules and the replay file.

#include <gtest/gtest.h>

#include <filesystem>

#include "net/lockstep.h"
#include "messages/message_types.h"
#include "net_test_support.h"
#include "platform/paths.h"
#include "support/temp_folder.h"

namespace qorse::net {
namespace {

using testing::DebugCapture;
using testing::Executed;
using testing::Node;

// Writes `first` into the first four payload bytes, the field that Node's log keeps, so a test can
// tell its messages apart by a small number.
GameMessage Make(int type, int32_t first = 0) {
    GameMessage m(type);
    m.SetPayloadI32(0, first);
    return m;
}

// Reduces a log to its first fields in the order of execution, which is all that the ordering
// tests compare.
std::vector<int32_t> Firsts(const std::vector<Executed>& log) {
    std::vector<int32_t> out;
    for (const Executed& e : log) out.push_back(e.first_field);
    return out;
}

TEST(LockstepSingle, IdsCarryTheComputerAndAProcessSerialFromTwo) {
    Node node;
    GameMessage a = Make(SET_ARMY_DATA), b = Make(SET_ARMY_DATA);
    ASSERT_EQ(node.lockstep.PostGameMessage(a), 1);
    ASSERT_EQ(node.lockstep.PostGameMessage(b), 1);
    // The low byte of an id is the computer and the rest is the serial: 1 + 2 * 256 = 513, then 1
    // + 3 * 256 = 769. A node without an interface counts as computer 1.
    EXPECT_EQ(a.id(), 1u + 2u * 256u);
    EXPECT_EQ(b.id(), 1u + 3u * 256u);

    InProcessNetwork net(4);
    Node third;
    third.lockstep.SetInterface(&net.Computer(3));
    GameMessage c = Make(SET_ARMY_DATA);
    third.lockstep.PostGameMessage(c);
    // 3 + 2 * 256 = 515. This node's serial starts at 2 again, so ids of different computers stay
    // distinct by their low byte alone.
    EXPECT_EQ(c.id(), 515u);
}

TEST(LockstepSingle, PostedMessageRunsAtTheNextPumpOnceAtTheCurrentTick) {
    // Having no interface and having one for a single computer must give the same stamp, clock and
    // execution.
    for (bool with_interface : {false, true}) {
        SCOPED_TRACE(with_interface);
        Node node;
        SingleComputerNet single;
        if (with_interface) node.lockstep.SetInterface(&single);
        node.LogTypes({SET_ARMY_DATA});
        node.lockstep.set_current_tick(5);

        GameMessage m = Make(SET_ARMY_DATA, 42);
        ASSERT_EQ(node.lockstep.PostGameMessage(m), 1);
        EXPECT_EQ(m.phase(), 1);
        // With no other computer to wait for, the message is scheduled for the current tick, 5,
        // and its acknowledge mask is already 0.
        EXPECT_EQ(m.stamp(), (TickStamp{5, 0, 5}));
        // 21 header bytes plus one: 42 fits in the lowest payload byte, and the zero bytes behind
        // it are trimmed off.
        EXPECT_EQ(m.used_length(), 22);
        EXPECT_EQ(node.lockstep.stop_tick(), 5u);
        EXPECT_TRUE(node.log.empty());
        // The clock may not pass a queued message.
        EXPECT_EQ(node.lockstep.LockstepClockTick(), 0);

        node.lockstep.PumpMessages();
        ASSERT_EQ(node.log.size(), 1u);
        EXPECT_EQ(node.log[0], (Executed{m.id(), SET_ARMY_DATA, 5, 5, 42}));
        // The pump emptied the queue, so no tick holds the clock back any more and
        // LockstepClockTick can move from 5 to 6 below.
        EXPECT_EQ(node.lockstep.stop_tick(), kNoTick);
        node.lockstep.PumpMessages();
        EXPECT_EQ(node.log.size(), 1u);
        EXPECT_EQ(node.lockstep.LockstepClockTick(), 1);
        EXPECT_EQ(node.lockstep.current_tick(), 6u);
    }
}

TEST(LockstepSingle, OnePumpRunsUnstampedFirstThenByTickThenById) {
    Node node;
    node.LogTypes({SET_ARMY_DATA, TICK_TIME, END_TURN});
    node.lockstep.set_current_tick(3);
    // The tick 3 messages a and c are ordered by id, and b, though posted between them, overtakes
    // a. The payload numbers follow the order of posting, so the expected log is 2, 1, 3.
    GameMessage a = Make(SET_ARMY_DATA, 1), b = Make(TICK_TIME, 2), c = Make(END_TURN, 3);
    node.lockstep.PostGameMessage(a);
    node.lockstep.PostGameMessage(b);  // never stamped: due at once and sorted first
    node.lockstep.PostGameMessage(c);
    node.lockstep.PumpMessages();
    EXPECT_EQ(Firsts(node.log), (std::vector<int32_t>{2, 1, 3}));
}

TEST(LockstepSingle, PhaseZeroMessagesAreUnstampedAndStayHomeOnRouteG) {
    InProcessNetwork net(2);
    Node node;
    node.host.phase = 0;
    node.host.network_game = true;
    node.lockstep.SetInterface(&net.Computer(1));
    node.LogTypes({SET_ARMY_DATA, SET_PLAYER});
    GameMessage g = Make(SET_ARMY_DATA, 1);
    GameMessage a = Make(SET_PLAYER, 2);  // route A goes to everyone in every phase
    node.lockstep.PostGameMessage(g);
    node.lockstep.PostGameMessage(a);
    EXPECT_EQ(g.execute_tick(), kUnscheduled);
    // One message in flight is the route A copy of a. In phase 0 the route G message is queued
    // here but not sent, even though this is a network game with a second computer.
    EXPECT_EQ(net.InFlight(), 1u);
    node.lockstep.PumpMessages();
    EXPECT_EQ(Firsts(node.log), (std::vector<int32_t>{1, 2}));
}

TEST(LockstepSingle, RefusedPostsQueueAndSendNothing) {
    DebugCapture debug;
    InProcessNetwork net(2);
    // The queue holds one record fewer than it is given, so 4 records take three messages and
    // refuse the fourth.
    Node node(4);  // three usable records
    node.host.network_game = true;
    node.lockstep.SetInterface(&net.Computer(1));

    GameMessage bad(98);
    EXPECT_EQ(node.lockstep.PostGameMessage(bad), 0);
    EXPECT_NE(debug.Text().find("Unknown message type\r\n"), std::string::npos);

    // The host is asked about a message in the combat phase, 2, and here it turns ORDERS down. The
    // phase goes back to 1 afterwards so that the posts below are not put to that question.
    node.host.phase = 2;
    node.host.refuse_combat_type = ORDERS;
    GameMessage order = Make(ORDERS);
    EXPECT_EQ(node.lockstep.PostGameMessage(order), 0);
    node.host.phase = 1;
    EXPECT_EQ(node.queue.Count(), 0);
    EXPECT_EQ(net.InFlight(), 0u);

    for (int i = 0; i < 3; ++i) {
        GameMessage m = Make(SET_ARMY_DATA, i);
        ASSERT_EQ(node.lockstep.PostGameMessage(m), 1);
    }
    // Room in the queue has to be settled before anything is sent. Otherwise the other computer
    // would run a message that this one lost, and the two games would drift apart.
    GameMessage overflow = Make(SET_ARMY_DATA, 3);
    EXPECT_EQ(node.lockstep.PostGameMessage(overflow), 0);
    EXPECT_NE(debug.Text().find("message queue full (type 52)"), std::string::npos);
    EXPECT_EQ(node.queue.Count(), 3);
    EXPECT_EQ(net.InFlight(), 3u);  // the other computer got only what this one kept
}

TEST(LockstepSingle, GameOverLetsOnlyScriptCallbacksRun) {
    Node node;
    node.LogTypes({SET_ARMY_DATA, SCRIPTCALLBACK});
    node.host.game_over = 1;
    GameMessage a = Make(SCRIPTCALLBACK, 1), b = Make(SET_ARMY_DATA, 2), c = Make(SCRIPTCALLBACK, 3);
    node.lockstep.PostGameMessage(a);
    node.lockstep.PostGameMessage(b);
    node.lockstep.PostGameMessage(c);
    node.lockstep.PumpMessages();
    // The pump stops at the first message it may not run instead of skipping it. Running c ahead
    // of b would break the common order, so c waits although its own type is allowed.
    EXPECT_EQ(Firsts(node.log), (std::vector<int32_t>{1}));  // b holds back c
    node.host.game_over = 0;
    node.lockstep.PumpMessages();
    // The log still holds the 1 from the first pump; b and c follow once the game is no longer
    // over.
    EXPECT_EQ(Firsts(node.log), (std::vector<int32_t>{1, 2, 3}));
}

TEST(LockstepSingle, QuittingRunsNothing) {
    Node node;
    node.LogTypes({SET_ARMY_DATA});
    GameMessage m = Make(SET_ARMY_DATA);
    node.lockstep.PostGameMessage(m);
    node.host.quitting = true;
    node.lockstep.PumpMessages();
    // A direct dispatch while quitting reports 1, yet the empty log shows that no handler ran.
    EXPECT_EQ(node.lockstep.DispatchGameMessage(m), 1);
    EXPECT_TRUE(node.log.empty());
    EXPECT_EQ(node.queue.Count(), 1);
    // The post at tick 0 set the stop tick to 0. A pump that got as far as recomputing it would
    // show a change only if the queue had changed, so the queued message and this value are
    // checked together.
    EXPECT_EQ(node.lockstep.stop_tick(), 0u);  // not recomputed
}

TEST(LockstepSingle, MessagePostedByAHandlerRunsBehindItInTheSamePump) {
    Node node;
    node.LogTypes({SET_ARMY_DATA});
    // Posting from inside a handler changes the queue while it is being pumped. The new message
    // gets the same tick and a higher id, so it sorts behind the running one and the same pump
    // still reaches it. END_TURN is not logged here, which is why the log holds just the 7.
    node.lockstep.Handlers().Register(END_TURN, [&node](const GameMessage&) {
        GameMessage follow = Make(SET_ARMY_DATA, 7);
        node.lockstep.PostGameMessage(follow);
    });
    GameMessage m = Make(END_TURN);
    node.lockstep.PostGameMessage(m);
    node.lockstep.PumpMessages();
    EXPECT_EQ(Firsts(node.log), (std::vector<int32_t>{7}));
    EXPECT_EQ(node.queue.Count(), 0);
}

TEST(LockstepSingle, DispatchRules) {
    Node node;
    node.LogTypes({ORDERS, SET_ARMY_DATA});
    // A checksum record follows the marked types only.
    GameMessage orders = Make(ORDERS), data = Make(SET_ARMY_DATA);
    node.lockstep.PostGameMessage(orders);
    node.lockstep.PostGameMessage(data);
    node.lockstep.PumpMessages();
    // Both messages ran, but just the ORDERS id reached the host's SendChecksum.
    EXPECT_EQ(node.host.checksums, (std::vector<uint32_t>{orders.id()}));

    // READY starts the stopped clock from tick 0.
    node.lockstep.set_current_tick(9);
    node.lockstep.StopLockstepClock();
    EXPECT_EQ(node.lockstep.LockstepClockTick(), 0);
    // Dispatched directly, without the queue: a stopped clock returns 0 from each tick call until
    // READY is handled.
    node.lockstep.DispatchGameMessage(Make(READY));
    EXPECT_FALSE(node.lockstep.stopped());
    EXPECT_EQ(node.lockstep.LockstepClockTick(), 1);

    // A pulse far behind this computer slows its clock: every other call skips.
    node.lockstep.set_current_tick(20);
    GameMessage pulse(PULSE);
    pulse.SetPayloadI32(0, 2);
    pulse.SetPayloadI32(4, 14);
    node.lockstep.DispatchGameMessage(pulse);
    EXPECT_EQ(node.lockstep.half_speed_ticks(), 12u);
    int advanced = 0;
    // The queue is empty, so half speed is the one thing holding the clock. The twelve calls bring
    // the counter from 12 to 0 while 6 of them advance the tick.
    for (int i = 0; i < 12; ++i) advanced += node.lockstep.LockstepClockTick();
    EXPECT_EQ(advanced, 6);
    EXPECT_EQ(node.lockstep.half_speed_ticks(), 0u);
}

TEST(LockstepSingle, JoinerBeforeActivationRunsOnlyWhatDoesNotWait) {
    InProcessNetwork net(2);
    Node joiner;
    joiner.lockstep.SetInterface(&net.Computer(2));
    net.Computer(2).SetActive(false);
    joiner.LogTypes({SET_ARMY_DATA, SET_PLAYER});
    // A message that waits for activation is dropped on an inactive computer, not kept for later:
    // its 1 is missing from the log even after SetActive(true).
    joiner.lockstep.DispatchGameMessage(Make(SET_ARMY_DATA, 1));  // waits for activation
    joiner.lockstep.DispatchGameMessage(Make(SET_PLAYER, 2));     // does not
    net.Computer(2).SetActive(true);
    joiner.lockstep.DispatchGameMessage(Make(SET_ARMY_DATA, 3));
    EXPECT_EQ(Firsts(joiner.log), (std::vector<int32_t>{2, 3}));
}

TEST(LockstepSingle, RegistryRefusesTypesWithoutAHandlerOfTheirOwn) {
    DebugCapture debug;
    MessageHandlers handlers;
    // 0 and 98 lie outside the valid types 1 to 97. The others are valid types whose dispatch kind
    // is not a handler, so registering one must fail and leave a debug line with its name.
    for (int type : {0, 34, 61, 62, 63, 64, 74, 80, 98})
        EXPECT_FALSE(handlers.Register(type, [](const GameMessage&) {})) << type;
    EXPECT_TRUE(handlers.Register(SET_ARMY_DATA, [](const GameMessage&) {}));
    EXPECT_NE(handlers.Find(SET_ARMY_DATA), nullptr);
    // A valid type that nobody registered gives a null handler, so a caller of Find has to test
    // for it.
    EXPECT_EQ(handlers.Find(ORDERS), nullptr);
    EXPECT_NE(debug.Text().find("refused for TIME_ESTIMATE"), std::string::npos);
}

TEST(LockstepSingle, NetworkCopiesOfAnotherPhaseAreDroppedAtExecution) {
    struct Case {
        int local_phase, message_phase, type;
        // `runs` is the expected return of ExecuteMessage: 1 when the message was executed, 0 when
        // it was dropped.
        bool from_network, runs;
    };
    const Case cases[] = {
        {1, 1, SET_ARMY_DATA, true, true},
        {1, 2, SET_ARMY_DATA, true, false},  // a combat copy while on the campaign map
        {2, 1, SET_ARMY_DATA, true, true},   // a campaign copy still runs during a combat
        {2, 1, PULSE, true, false},
        {1, 2, SET_ARMY_DATA, false, true},  // a local message always runs
    };
    for (const Case& c : cases) {
        Node node;
        node.LogTypes({SET_ARMY_DATA});
        node.host.phase = c.local_phase;
        GameMessage m = Make(c.type);
        m.set_phase(c.message_phase);
        // This flag alone separates the second case from the last one: both are phase 2 messages
        // in phase 1, but the unflagged one runs.
        if (c.from_network) m.set_flags(kFlagFromNetwork);
        EXPECT_EQ(node.lockstep.ExecuteMessage(m), c.runs ? 1 : 0)
            << c.local_phase << " " << c.message_phase << " " << c.type;
    }
}

TEST(LockstepSingle, OrderIsTotalAndHoldsDueMessagesBehindWaitingOnesOfTheirTick) {
    Node node;
    node.lockstep.set_current_tick(10);
    // Sets id, tick and acknowledge mask by hand, which posting would derive itself. A set mask
    // bit means the message still waits for that computer.
    auto queued = [](uint32_t id, uint32_t tick, uint32_t mask, int phase = 1, int type = SET_ARMY_DATA) {
        GameMessage m(type);
        m.set_id(id);
        m.set_phase(phase);
        m.set_stamp({tick, mask, 0});
        return m;
    };
    const Lockstep& l = node.lockstep;
    // Same tick: the one still waiting sorts first, however the ids lie.
    EXPECT_LT(l.CompareMessages(queued(900, 10, 4), queued(300, 10, 0)), 0);
    EXPECT_LT(l.CompareMessages(queued(300, 10, 0), queued(900, 10, 0)), 0);
    // A lower tick wins over a lower id: tick 9 with id 900 comes before tick 10 with id 300.
    EXPECT_LT(l.CompareMessages(queued(900, 9, 0), queued(300, 10, 0)), 0);
    // kUnscheduled is stored as -2, so it has to sort below tick 0; compared as a plain unsigned
    // number it would come last.
    EXPECT_LT(l.CompareMessages(queued(900, kUnscheduled, 0), queued(300, 0, 0)), 0);
    // The local phase first; two other phases by phase; estimates last.
    EXPECT_LT(l.CompareMessages(queued(900, 50, 0, 1), queued(300, 1, 0, 0)), 0);
    EXPECT_LT(l.CompareMessages(queued(900, 50, 0, 0), queued(300, 1, 0, 2)), 0);
    // A TIME_ESTIMATE goes behind even a message of another phase, although its id, tick and phase
    // would all put it first.
    EXPECT_GT(l.CompareMessages(queued(1, 1, 0, 1, TIME_ESTIMATE), queued(900, 50, 0, 2)), 0);
    // Unstamped types before stamped ones.
    EXPECT_LT(l.CompareMessages(queued(900, 0, 0, 1, TICK_TIME), queued(300, 1, 0)), 0);

    // In the queue: neither of two messages of one tick runs until both are due.
    node.LogTypes({SET_ARMY_DATA});
    // The ids are 2 + 256 * 9 = 2306 and 1 + 256 * 5 = 1281. Bit 2 of the mask makes the first
    // wait for computer 2, which puts it at the head of tick 10 and blocks the other.
    GameMessage waiting = queued(2 + 256 * 9, 10, 1u << 2), ready = queued(1 + 256 * 5, 10, 0);
    waiting.SetPayloadI32(0, 1);
    ready.SetPayloadI32(0, 2);
    node.queue.Push(ready.data());
    node.queue.Push(waiting.data());
    node.lockstep.PumpMessages();
    EXPECT_TRUE(node.log.empty());
    // Clears bit 2 in the queued message. Both masks are then 0, so the ids decide and 1281, with
    // payload 2, runs before 2306, with payload 1.
    node.lockstep.ClearAcknowledgeBit(2);
    node.lockstep.PumpMessages();
    EXPECT_EQ(Firsts(node.log), (std::vector<int32_t>{2, 1}));  // then by id
}

class ReplayFile : public ::testing::Test {
protected:
    ::qorse::testing::TempFolder dir_{"net_replay"};
    // Built from dir_, so it must stay declared after it.
    std::string path_ = dir_.File("MESSAGE.DAT");
};

TEST_F(ReplayFile, RunsWholeGoodRecordsInOrderRefusesBadOnesAndDeletesTheFile) {
    DebugCapture debug;
    Node node;
    node.LogTypes({SET_ARMY_DATA});
    std::vector<GameMessage> records;
    for (int i = 0; i < 3; ++i) {
        GameMessage m = Make(SET_ARMY_DATA, 10 + i);
        node.lockstep.PostGameMessage(m);  // a posted record, as it would be recorded
        records.push_back(m);
    }
    // Takes the posted originals out, so whatever reaches the log later comes from the file.
    node.queue.Clear();
    // Each copy breaks one field of a good record: type 98 is past 97, length 300 is past the
    // longest message of 257 bytes, and sender 5 is past computer 4. They keep payload 10, so one
    // that slipped through would show as an extra 10.
    GameMessage bad_type = records[0], bad_length = records[0], bad_sender = records[0];
    bad_type.set_type(98);
    bad_length.set_used_length(300);
    bad_sender.set_id(5 + 256);
    // The file order becomes 10, bad type, bad length, 11, 12, bad sender, which shows that a
    // refused record does not end the replay.
    records.insert(records.begin() + 1, bad_type);
    records.insert(records.begin() + 2, bad_length);
    records.push_back(bad_sender);
    ASSERT_TRUE(WriteMessageFile(path_, records));
    platform::AppendToFile(path_, "tail");  // a partial record

    EXPECT_EQ(node.lockstep.ReplayMessageFile(path_), 1);
    EXPECT_EQ(Firsts(node.log), (std::vector<int32_t>{10, 11, 12}));
    EXPECT_FALSE(std::filesystem::exists(path_));
    const std::string text = debug.Text();
    EXPECT_NE(text.find("unknown message type"), std::string::npos);
    EXPECT_NE(text.find("used length out of range"), std::string::npos);
    EXPECT_NE(text.find("sender out of range"), std::string::npos);
    EXPECT_NE(text.find("4 trailing bytes ignored"), std::string::npos);

    // No file: nothing happens; outside the campaign phase it is not even looked for.
    EXPECT_EQ(node.lockstep.ReplayMessageFile(path_), 1);
    // The file is written anew because the first replay deleted it. In phase 2 the call returns 0
    // and leaves the file in place.
    ASSERT_TRUE(WriteMessageFile(path_, std::vector<GameMessage>(1, records[0])));
    node.host.phase = 2;
    EXPECT_EQ(node.lockstep.ReplayMessageFile(path_), 0);
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(node.log.size(), 3u);
}

}  // namespace
}  // namespace qorse::net
