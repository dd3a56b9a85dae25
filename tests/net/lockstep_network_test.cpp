// Two to four computers in one process: acknowledgement, merging, the stop tick, lost and
// silent computers, bad records from a peer, and the lockstep property over random delays.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "net/lockstep.h"
#include "messages/message_types.h"
#include "net_test_support.h"

namespace qorse::net {
namespace {

using testing::Cluster;
using testing::DebugCapture;
using testing::Executed;
using testing::Node;

GameMessage Make(int type, int32_t first = 0) {
    GameMessage m(type);
    m.SetPayloadI32(0, first);
    return m;
}

// Runs steps until every queue is empty and nothing is in flight; false after `limit` steps.
bool Drain(Cluster& cluster, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
        if (cluster.Idle()) return true;
        cluster.Step();
    }
    return cluster.Idle();
}

// No queued message of the current phase (estimates aside) lies behind the clock.
::testing::AssertionResult ClockBehindEveryWaitingMessage(Node& node) {
    const Lockstep& l = node.lockstep;
    int32_t cursor = node.queue.Head();
    while (const uint8_t* record = node.queue.Next(&cursor)) {
        MessageView m(record);
        if (m.type() == TIME_ESTIMATE || !l.HasLiveStamp(m) || m.phase() != l.LocalPhase()) continue;
        if (m.execute_tick() == kUnscheduled) continue;
        if (l.current_tick() > m.execute_tick())
            return ::testing::AssertionFailure() << "tick " << l.current_tick() << " passed " << DescribeMessage(GameMessage::FromRecord(record));
    }
    return ::testing::AssertionSuccess();
}

TEST(LockstepNetwork, RoadOfOneOrderInAThreeComputerGame) {
    Cluster cluster(3);
    for (int c = 1; c <= 3; ++c) cluster[c].LogTypes({ORDERS});
    std::vector<GameMessage> arrived[4];
    for (int c = 1; c <= 3; ++c)
        cluster[c].host.on_receive = [&arrived, c](const GameMessage& m) { arrived[c].push_back(m); };
    for (int i = 0; i < 5; ++i) cluster.Step();
    ASSERT_EQ(cluster[2].lockstep.current_tick(), 5u);

    GameMessage order = Make(ORDERS, 77);
    const uint32_t serial = cluster[2].lockstep.serial();  // pulses have taken some
    ASSERT_EQ(cluster[2].lockstep.PostGameMessage(order), 1);
    EXPECT_EQ(order.id(), 2u + 256u * (serial + 1));
    EXPECT_EQ(order.phase(), 1);
    EXPECT_EQ(order.stamp(), (TickStamp{6, (1u << 1) | (1u << 3), 5}));
    EXPECT_EQ(cluster[2].lockstep.stop_tick(), 6u);

    ASSERT_TRUE(Drain(cluster));
    // The copies that travelled: from the network, not the sender's own, trimmed; and each
    // link numbers what it carries from 0 on.
    for (int c : {1, 3}) {
        int from_sender = 0, orders = 0;
        for (const GameMessage& copy : arrived[c]) {
            if (copy.sender() == 2 && copy.type() != TIME_ESTIMATE) {
                EXPECT_EQ(copy.sequence(), from_sender++);
            }
            if (copy.type() != ORDERS) continue;
            ++orders;
            EXPECT_EQ(copy.id(), order.id());
            EXPECT_EQ(copy.flags(), kFlagFromNetwork);
            EXPECT_EQ(copy.used_length(), 22);
        }
        EXPECT_EQ(orders, 1);
    }
    ASSERT_EQ(cluster[1].log.size(), 1u);
    EXPECT_EQ(cluster[1].log, cluster[2].log);
    EXPECT_EQ(cluster[1].log, cluster[3].log);
    EXPECT_GE(cluster[1].log[0].tick, 6u);
    EXPECT_EQ(cluster[1].log[0].tick, cluster[1].log[0].execute_tick);
}

TEST(LockstepNetwork, EstimateThatOvertakesItsMessageWaitsAndMerges) {
    Cluster cluster(3);
    for (int c = 1; c <= 3; ++c) cluster[c].LogTypes({SET_ARMY_DATA});
    // The order's own link to computer 3 is slow; the estimates from computer 1 are quick.
    cluster.network.SetDelay([](int from, int to) { return from == 2 && to == 3 ? 8u : 1u; });
    GameMessage m = Make(SET_ARMY_DATA, 5);
    cluster[2].lockstep.PostGameMessage(m);
    bool estimate_waited = false;
    for (int i = 0; i < 8; ++i) {
        cluster.Step();
        estimate_waited |= cluster[3].lockstep.IsMessageTypePending(TIME_ESTIMATE) &&
                           !cluster[3].lockstep.IsMessageTypePending(SET_ARMY_DATA);
    }
    EXPECT_TRUE(estimate_waited);
    ASSERT_TRUE(Drain(cluster));
    ASSERT_EQ(cluster[1].log.size(), 1u);
    EXPECT_EQ(cluster[1].log, cluster[2].log);
    EXPECT_EQ(cluster[1].log, cluster[3].log);
}

TEST(LockstepNetwork, ComputerAheadOfTheSenderRunsAtHalfSpeed) {
    Cluster cluster(2);
    cluster[1].lockstep.set_current_tick(20);
    cluster[2].lockstep.set_current_tick(10);
    GameMessage m = Make(SET_ARMY_DATA);
    cluster[2].lockstep.PostGameMessage(m);
    cluster.network.Advance();
    cluster[1].lockstep.PumpMessages();
    EXPECT_EQ(cluster[1].lockstep.half_speed_ticks(), 20u);
}

// A notice for every other computer and a request for the host alone, each acknowledged by
// the computers that hold it: for 2000 ticks no queue keeps the estimates that nothing there
// could merge (the notice's sender, the third computer beside the host).
TEST(LockstepNetwork, MessagesForSomeComputersLeaveNoEstimatesBehind) {
    Cluster cluster(3);
    for (int c = 1; c <= 3; ++c) cluster[c].LogTypes({EVENT_ALARM_NOTIFICATION, REQUEST_LEADER});
    int most = 0;
    for (int i = 0; i < 2000; ++i) {
        if (i % 4 == 0) {
            GameMessage notice = Make(EVENT_ALARM_NOTIFICATION, i);
            cluster[2].lockstep.PostGameMessage(notice);
            GameMessage request = Make(REQUEST_LEADER, i);
            cluster[3].lockstep.PostGameMessage(request);
        }
        cluster.Step();
        for (int c = 1; c <= 3; ++c) most = std::max(most, cluster[c].queue.Count());
    }
    ASSERT_TRUE(Drain(cluster));
    EXPECT_LT(most, 20);
    EXPECT_EQ(cluster[1].log.size(), 1000u);
    EXPECT_EQ(cluster[2].log.size(), 0u);
    EXPECT_EQ(cluster[3].log.size(), 500u);
}

TEST(LockstepNetwork, LostComputerNoLongerHoldsTheOthers) {
    Cluster cluster(3);
    for (int c = 1; c <= 3; ++c) cluster[c].LogTypes({SET_ARMY_DATA});
    cluster.paused_mask = 1u << 3;  // computer 3 has stopped answering
    GameMessage m = Make(SET_ARMY_DATA, 1);
    cluster[1].lockstep.PostGameMessage(m);
    for (int i = 0; i < 50; ++i) cluster.Step();
    EXPECT_TRUE(cluster[1].log.empty());
    EXPECT_TRUE(cluster[2].log.empty());

    cluster.network.Disconnect(3);
    for (int i = 0; i < 20; ++i) cluster.Step();
    ASSERT_EQ(cluster[1].log.size(), 1u);
    EXPECT_EQ(cluster[1].log, cluster[2].log);
}

TEST(LockstepNetwork, SilentComputerIsGivenUpOncePerStallOfThirtySeconds) {
    DebugCapture debug;
    Cluster cluster(2);
    cluster[1].LogTypes({SET_ARMY_DATA});
    cluster.paused_mask = 1u << 2;
    GameMessage m = Make(SET_ARMY_DATA, 1);
    cluster[1].lockstep.PostGameMessage(m);
    uint32_t max_latency = 0;
    int steps = 0;
    while (cluster[1].log.empty() && steps < 1000) {
        cluster.Step();
        ++steps;
        max_latency = std::max(max_latency, cluster[1].lockstep.latency());
    }
    ASSERT_EQ(cluster[1].log.size(), 1u);
    // 100 ms steps: the masks are cleared on the first blocked call more than 30 s in.
    EXPECT_GE(steps, 300);
    EXPECT_LE(steps, 305);
    EXPECT_LE(max_latency, 10u);  // capped at 1000 / the 100 ms tick interval
    EXPECT_GE(max_latency, 10u);  // the blocked stretch drove it to the cap
    std::string text = debug.Text();
    EXPECT_EQ(text.find("lockstep stall"), text.rfind("lockstep stall"));
    EXPECT_NE(text.find("lockstep stall"), std::string::npos);
}

TEST(LockstepNetwork, BadRecordsFromAPeerAreRefusedAndTheGameGoesOn) {
    DebugCapture debug;
    Cluster cluster(2);
    for (int c = 1; c <= 2; ++c) cluster[c].LogTypes({SET_ARMY_DATA});

    GameMessage good = Make(SET_ARMY_DATA, 9);
    good.set_id(2 + 256 * 40);
    good.set_phase(1);
    TrimMessage(good);
    auto wire = [](const GameMessage& m, size_t length) {
        return std::vector<uint8_t>(m.data(), m.data() + length);
    };
    GameMessage unknown = good, bad_sender = good, bad_phase = good;
    unknown.set_type(99);
    bad_sender.set_id(7 + 256 * 41);
    bad_phase.set_phase(9);
    const std::vector<std::vector<uint8_t>> bad = {
        wire(unknown, 25), wire(bad_sender, 25), wire(bad_phase, 25), wire(good, 20),
        std::vector<uint8_t>(258, 1),
    };
    for (const auto& bytes : bad) cluster.network.SendRaw(2, 1, bytes);

    GameMessage after = Make(SET_ARMY_DATA, 3);
    cluster[2].lockstep.PostGameMessage(after);
    ASSERT_TRUE(Drain(cluster));
    ASSERT_EQ(cluster[1].log.size(), 1u);
    EXPECT_EQ(cluster[1].log, cluster[2].log);
    const std::string text = debug.Text();
    EXPECT_NE(text.find("unknown message type (type 99"), std::string::npos);
    EXPECT_NE(text.find("sender out of range"), std::string::npos);
    EXPECT_NE(text.find("phase out of range"), std::string::npos);
    EXPECT_NE(text.find("used length out of range (type 52, length 20"), std::string::npos);
    EXPECT_NE(text.find("length 258"), std::string::npos);
}

TEST(LockstepNetwork, CorruptedRecordsFromAPeerBreakNothing) {
    DebugCapture debug;
    Cluster cluster(3);
    for (int c = 1; c <= 3; ++c) cluster[c].LogTypes({SET_ARMY_DATA, ORDERS, MOVE_ARMY});
    // Good records of computer 2, damaged on their way: a header byte, the length, or the
    // payload (which the handlers must check themselves).
    std::mt19937 rng(12345);
    const int types[] = {SET_ARMY_DATA, ORDERS, MOVE_ARMY};
    for (int i = 0; i < 2000; ++i) {
        GameMessage m = Make(types[rng() % 3], i);
        m.set_id(2 + 256 * static_cast<uint32_t>(100000 + i));
        m.set_phase(1);
        m.set_stamp({kUnscheduled, 0, 0});
        for (int k = 0; k < 8; ++k) m.SetPayloadU8(static_cast<int>(rng() % 236), static_cast<uint8_t>(rng()));
        TrimMessage(m);
        std::vector<uint8_t> bytes(m.WireBytes().begin(), m.WireBytes().end());
        switch (rng() % 4) {
            case 0: bytes[rng() % 9] = static_cast<uint8_t>(rng()); break;
            case 1: bytes.resize(rng() % 300, static_cast<uint8_t>(rng())); break;
            default: break;
        }
        cluster.network.SendRaw(2, 1, bytes);
        if (i % 50 == 0) cluster.Step();
    }
    GameMessage after = Make(SET_ARMY_DATA, -3);
    cluster[2].lockstep.PostGameMessage(after);
    for (int i = 0; i < 200 && cluster[2].log.empty(); ++i) cluster.Step();
    ASSERT_EQ(cluster[2].log.size(), 1u);
    EXPECT_EQ(cluster[2].log.back().first_field, -3);
    EXPECT_GT(cluster[1].log.size(), 1u);  // the records that survived ran on computer 1
    EXPECT_EQ(cluster[1].log.back(), cluster[2].log.back());
}

TEST(LockstepNetwork, LeaveCombatWaitsForTheOtherCombatMessages) {
    Cluster cluster(2);
    Node& node = cluster[1];
    node.host.phase = 2;
    node.lockstep.SetCombatComputers(1, 2);
    auto received = [](int type, uint32_t id, uint32_t mask) {
        GameMessage m(type);
        m.set_id(id);
        m.set_phase(2);
        m.set_flags(kFlagFromNetwork);
        m.set_stamp({4, mask, 0});
        return m;
    };
    GameMessage leave = received(LEAVE_COMBAT, 2 + 256 * 3, 1u << 1);
    GameMessage other = received(ORDERS, 1 + 256 * 4, 1u << 2);  // still waits for computer 2
    node.queue.Push(leave.data());
    node.queue.Push(other.data());
    node.lockstep.PumpMessages();
    EXPECT_EQ(cluster.network.InFlight(), 0u);  // no estimate went out
    EXPECT_TRUE(node.lockstep.IsMessageTypePending(LEAVE_COMBAT));
    node.lockstep.ClearAcknowledgeBit(2);  // the other one is settled
    node.lockstep.PumpMessages();
    EXPECT_EQ(cluster.network.InFlight(), 1u);  // now the estimate for the LEAVE_COMBAT
}

// A tactical battle fought on computers 1 (the attacker's) and 2 of three, as the combat
// session drives the clock: START_COMBAT runs at one campaign tick everywhere; the battle's
// computers stop their clocks and start them together once the attacker's READY is
// acknowledged by the other one; computer 3, outside the battle, is never asked for READY and
// waits at the campaign tick, for longer than the stall limit, without giving anybody up.
// When the battle is left, computer 2 waits there too, and the attacker's END_COMBAT runs at
// that campaign tick on every computer; then the clocks go on together.
class BattleClock : public ::testing::Test {
protected:
    static constexpr uint32_t kNobody = 0xffffffffu;
    void SetUp() override {
        for (int c = 1; c <= 3; ++c) {
            Node& node = cluster[c];
            node.lockstep.Handlers().Register(START_COMBAT, [this, &node, c](const GameMessage&) {
                start_tick[c] = node.lockstep.current_tick();
                node.lockstep.SaveLockstepTick();
                node.lockstep.SetCombatComputers(1, 2);
                if (c != 1) node.lockstep.HoldForEndCombat(true);
                if (c == 3) return;
                node.host.phase = 2;  // the combat map
                node.lockstep.StopLockstepClock();
                node.lockstep.RecomputeStopTick();
                if (c == 1) {
                    GameMessage ready(READY);
                    node.lockstep.PostGameMessage(ready);
                }
            });
            node.lockstep.Handlers().Register(END_COMBAT, [this, &node, c](const GameMessage&) {
                end_tick[c] = node.lockstep.current_tick();
                node.lockstep.HoldForEndCombat(false);
            });
        }
        for (int i = 0; i < 10; ++i) cluster.Step();
        GameMessage start = Make(START_COMBAT);
        cluster[2].lockstep.PostGameMessage(start);
        auto started = [this] { return start_tick[1] != kNobody && start_tick[2] != kNobody && start_tick[3] != kNobody; };
        for (int i = 0; i < 200 && !started(); ++i) cluster.Step();
        ASSERT_TRUE(started());
    }
    bool Running(int c) { return !cluster[c].lockstep.stopped(); }

    Cluster cluster{3};
    uint32_t start_tick[4] = {kNobody, kNobody, kNobody, kNobody};
    uint32_t end_tick[4] = {kNobody, kNobody, kNobody, kNobody};
};

TEST_F(BattleClock, TheBattlesComputersStartTogetherAndTheOtherWaitsForTheOutcome) {
    DebugCapture debug;
    EXPECT_EQ(start_tick[1], start_tick[3]);
    EXPECT_EQ(start_tick[2], start_tick[3]);
    for (int i = 0; i < 50 && !(Running(1) && Running(2)); ++i) cluster.Step();
    ASSERT_TRUE(Running(1) && Running(2)) << "READY started the battle's clocks";
    EXPECT_FALSE(cluster[3].lockstep.IsMessageTypePending(READY)) << "the computer outside was not sent READY";
    for (int i = 0; i < 400; ++i) cluster.Step();  // 40 s of battle
    EXPECT_GT(cluster[1].lockstep.current_tick(), 300u);
    EXPECT_EQ(cluster[3].lockstep.current_tick(), start_tick[3]);
    EXPECT_EQ(debug.Text().find("lockstep stall"), std::string::npos);

    // The battle is left: the campaign tick comes back, and the attacker's END_COMBAT runs.
    for (int c = 1; c <= 2; ++c) {
        cluster[c].lockstep.DropPhaseMessages(2);
        cluster[c].lockstep.RestoreLockstepTick();
        cluster[c].host.phase = 1;
        cluster[c].lockstep.RecomputeStopTick();
    }
    GameMessage end = Make(END_COMBAT);
    cluster[1].lockstep.PostGameMessage(end);
    for (int i = 0; i < 50 && (end_tick[2] == kNobody || end_tick[3] == kNobody); ++i) cluster.Step();
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(end_tick[c], start_tick[3]) << "computer " << c;
    for (int i = 0; i < 30; ++i) cluster.Step();
    for (int c = 1; c <= 3; ++c) {
        EXPECT_GT(cluster[c].lockstep.current_tick(), start_tick[3] + 10) << "computer " << c;
        EXPECT_FALSE(cluster[c].lockstep.held_for_end_combat());
    }
}

// Nobody else sends the outcome: without the attacker's computer the wait ends.
TEST_F(BattleClock, TheWaitEndsWhenTheAttackersComputerIsGone) {
    for (int i = 0; i < 20; ++i) cluster.Step();
    ASSERT_TRUE(cluster[3].lockstep.held_for_end_combat());
    cluster.network.Disconnect(2);
    for (int i = 0; i < 20; ++i) cluster.Step();
    EXPECT_TRUE(cluster[3].lockstep.held_for_end_combat()) << "the attacker's computer still fights";
    EXPECT_EQ(cluster[3].lockstep.current_tick(), start_tick[3]);
    cluster.network.Disconnect(1);
    for (int i = 0; i < 20; ++i) cluster.Step();
    EXPECT_FALSE(cluster[3].lockstep.held_for_end_combat());
    EXPECT_GT(cluster[3].lockstep.current_tick(), start_tick[3]);
}

// A battle fought on all three computers whose attacker's computer, 1, leaves before its
// READY has reached some of the others (or any of them): each one left relays the READY it
// holds, and computer 2 then ends the battle with a LEAVE_COMBAT sent while its clock may
// still stand. Both leave the battle at the same combat tick and from the same state of the
// clock, and go on together from the campaign tick at which it began.
TEST(LockstepNetwork, BattleWhoseReadyDidNotReachEveryoneIsLeftAlike) {
    struct Case {
        const char* name;
        uint32_t reached;  // the computers that computer 1's READY reaches, one bit each
    };
    for (const Case& t : {Case{"nobody", 0}, Case{"computer 2", 1u << 2}, Case{"computer 3", 1u << 3},
                          Case{"both", (1u << 2) | (1u << 3)}}) {
        SCOPED_TRACE(t.name);
        constexpr uint32_t kNobody = 0xffffffffu;
        Cluster cluster(3);
        bool ready_sent = false;
        // Once the READY is out, computer 1's records no longer reach those it missed.
        cluster.network.SetDelay([&](int from, int to) {
            return from == 1 && ready_sent && !(t.reached & (1u << to)) ? 1000000u : 1u;
        });
        uint32_t start_tick[4] = {kNobody, kNobody, kNobody, kNobody};
        uint32_t leave_tick[4] = {kNobody, kNobody, kNobody, kNobody};
        bool left_stopped[4] = {};
        for (int c = 1; c <= 3; ++c) {
            Node& node = cluster[c];
            node.host.combat_computers_option = 1;
            node.lockstep.Handlers().Register(START_COMBAT, [&, c](const GameMessage&) {
                Node& n = cluster[c];
                start_tick[c] = n.lockstep.current_tick();
                n.lockstep.SaveLockstepTick();
                n.lockstep.SetCombatComputers(1, 1);
                n.host.phase = 2;
                n.lockstep.StopLockstepClock();
                n.lockstep.RecomputeStopTick();
                if (c == 1) {
                    ready_sent = true;
                    GameMessage ready(READY);
                    n.lockstep.PostGameMessage(ready);
                }
            });
            node.lockstep.Handlers().Register(LEAVE_COMBAT, [&, c](const GameMessage&) {
                Node& n = cluster[c];
                leave_tick[c] = n.lockstep.current_tick();
                left_stopped[c] = n.lockstep.stopped();
                n.lockstep.DropPhaseMessages(2);
                n.lockstep.RestoreLockstepTick();
                n.host.phase = 1;
                n.lockstep.RecomputeStopTick();
            });
        }
        for (int i = 0; i < 10; ++i) cluster.Step();
        GameMessage start = Make(START_COMBAT);
        cluster[2].lockstep.PostGameMessage(start);
        auto on_combat_map = [&] { return ready_sent && start_tick[2] != kNobody && start_tick[3] != kNobody; };
        for (int i = 0; i < 200 && !on_combat_map(); ++i) cluster.Step();
        ASSERT_TRUE(on_combat_map());
        // Computer 1 goes once all are on the combat map; as the session does, each one left
        // relays what it holds of computer 1's, and computer 2 ends the battle: at once while
        // its clock may stand, or else once it runs.
        cluster.network.Disconnect(1);
        for (int c = 2; c <= 3; ++c) cluster[c].lockstep.RelayDepartedReady(1);
        Lockstep& ender = cluster[2].lockstep;
        for (int i = 0; i < 100 && ender.stopped() && !ender.LeaveCombatWhileStopped(); ++i) cluster.Step();
        GameMessage leave = Make(LEAVE_COMBAT);
        ASSERT_EQ(cluster[2].lockstep.PostGameMessage(leave), 1);
        for (int i = 0; i < 100 && (leave_tick[2] == kNobody || leave_tick[3] == kNobody); ++i) cluster.Step();
        ASSERT_NE(leave_tick[2], kNobody);
        ASSERT_NE(leave_tick[3], kNobody);
        EXPECT_EQ(leave_tick[2], leave_tick[3]);
        EXPECT_EQ(left_stopped[2], left_stopped[3]);
        EXPECT_EQ(left_stopped[2], t.reached == 0) << "the clocks start when anyone held the READY";
        EXPECT_EQ(start_tick[2], start_tick[3]);
        for (int i = 0; i < 30; ++i) cluster.Step();
        for (int c = 2; c <= 3; ++c) {
            EXPECT_FALSE(cluster[c].lockstep.stopped()) << "computer " << c;
            EXPECT_GT(cluster[c].lockstep.current_tick(), start_tick[c] + 10) << "computer " << c;
            EXPECT_FALSE(cluster[c].lockstep.IsMessageTypePending(READY)) << "computer " << c;
        }
    }
}

// The lockstep property: with random delays on every link and messages posted on every
// computer at random moments, every computer runs the same messages in the same order at the
// same ticks, each exactly once, and its clock never passes a message that still waits.
class LockstepProperty : public ::testing::TestWithParam<int> {};

TEST_P(LockstepProperty, SameMessagesSameOrderSameTicks) {
    const int computers = GetParam();
    DebugCapture debug;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed * 7919u + static_cast<uint32_t>(computers));
        const uint32_t max_delay = rng() % 12;
        Cluster cluster(computers);
        cluster.network.SetDelay([&](int, int) { return static_cast<uint32_t>(rng() % (max_delay + 1)); });
        uint32_t skip_percent[5] = {};
        for (int c = 1; c <= computers; ++c) skip_percent[c] = rng() % 60;
        cluster.skips_frame = [&](int c) { return rng() % 100 < skip_percent[c]; };
        int posted = 0;
        for (int c = 1; c <= computers; ++c) {
            Node& node = cluster[c];
            node.LogTypes({SET_ARMY_DATA, ORDERS, MOVE_ARMY});
            // A handler that posts on one computer only, as the game's do for what is
            // controlled here.
            node.lockstep.Handlers().Register(END_TURN, [&node, &posted, c](const GameMessage& m) {
                node.log.push_back({m.id(), m.type(), node.lockstep.current_tick(), m.execute_tick(), m.PayloadI32(0)});
                if (m.PayloadI32(4) == c) {
                    GameMessage follow = Make(SET_ARMY_DATA, m.PayloadI32(0) + 1000000);
                    if (node.lockstep.PostGameMessage(follow)) ++posted;
                }
            });
        }
        bool broken = false;
        cluster.after_tick = [&](int c) {
            if (broken) return;
            auto ok = ClockBehindEveryWaitingMessage(cluster[c]);
            if (!ok) {
                ADD_FAILURE() << "computer " << c << ": " << ok.message();
                broken = true;
            }
        };
        const int types[] = {SET_ARMY_DATA, ORDERS, MOVE_ARMY, END_TURN};
        const uint32_t rate = 1 + rng() % 30;  // percent per computer and step
        for (int step = 0; step < 300 && !broken; ++step) {
            for (int c = 1; c <= computers; ++c) {
                if (rng() % 100 >= rate) continue;
                GameMessage m = Make(types[rng() % 4], posted + 1);
                m.SetPayloadI32(4, static_cast<int32_t>(1 + rng() % static_cast<uint32_t>(computers)));
                if (m.type() == MOVE_ARMY) m.SetPayloadU8(235, 1);  // a full-length record
                ASSERT_EQ(cluster[c].lockstep.PostGameMessage(m), 1);
                ++posted;
            }
            cluster.Step();
            for (int c = 1; c <= computers && !broken; ++c) {
                auto ok = ClockBehindEveryWaitingMessage(cluster[c]);
                if (!ok) {
                    ADD_FAILURE() << "after the step, computer " << c << ": " << ok.message();
                    broken = true;
                }
            }
        }
        auto all_ran = [&] {
            for (int c = 1; c <= computers; ++c)
                if (cluster[c].log.size() != static_cast<size_t>(posted) || cluster[c].queue.Count() != 0) return false;
            return true;
        };
        for (int step = 0; step < 5000 && !all_ran() && !broken; ++step) cluster.Step();
        ASSERT_TRUE(all_ran());
        ASSERT_FALSE(broken);
        const std::vector<Executed>& first = cluster[1].log;
        ASSERT_EQ(first.size(), static_cast<size_t>(posted));
        for (const Executed& e : first) ASSERT_EQ(e.tick, e.execute_tick) << e.id;
        for (int c = 2; c <= computers; ++c) ASSERT_EQ(cluster[c].log, first) << "computer " << c;
    }
    const std::string text = debug.Text();
    EXPECT_EQ(text.find("lockstep stall"), std::string::npos);
    EXPECT_EQ(text.find("Error: expected message#"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Computers, LockstepProperty, ::testing::Values(2, 3, 4));

}  // namespace
}  // namespace qorse::net
