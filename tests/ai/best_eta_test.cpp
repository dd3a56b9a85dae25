// The best-ETA estimator with the real path worker on a painted map: one flood per request
// whatever the number of armies, ETAs read from it, a lone army or a combination of units
// sent by the request's flags, the ring's limit, dropped requests, a reset during a
// calculation, and closest-army requests answered to script procedures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimator_fixture.h"

namespace qorse::testing {
namespace {

// Plains, with rock along the right and the bottom edges, so that no way wraps around.
const std::vector<std::string> kPlains = {
    "............#",
    "............#",
    "............#",
    "............#",
    "............#",
    "............#",
    "#############",
};

class BestEtaTest : public EstimatorTest {
protected:
    BestEtaTest() {
        PaintFlat(kPlains);
        StartWorker();
        // The player's leader stays home: its army goes only when a request involves it.
        leader_ = Walkers(0, 5, {1}, 0, {kChampionLeader});
        target_ = AddCityAt(11, 2, 1);
    }
    std::string Id(const Army* a) const { return std::to_string(a->id); }
    std::string Target() const { return std::to_string(target_->id); }
    // "player target strength flags addbestetaattackrequest", then the estimator runs.
    void Attack(int32_t strength, int32_t flags) {
        ASSERT_TRUE(runner_.Execute("0 " + Target() + " " + std::to_string(strength) + " " + std::to_string(flags) +
                                    " addbestetaattackrequest"));
        RunEstimator();
    }
    std::string Move(const Army* a, uint32_t units, int32_t x, int32_t y, uint32_t flags) const {
        char line[96];
        std::snprintf(line, sizeof line, "%d:%x->%d,%d %x %d", a->id, units, x, y, flags, target_->id);
        return line;
    }

    Army* leader_ = nullptr;
    City* target_ = nullptr;
};

TEST_F(BestEtaTest, OneFloodServesEveryArmyAndTheNearestStrongEnoughGoesAlone) {
    Army* weak = Walkers(9, 2, {3});
    Army* middle = Walkers(7, 1, {2, 3});
    Army* strong = Walkers(5, 4, {9});
    Walkers(8, 3, {20}, 1);  // another player's army is no candidate

    Attack(4, 0);
    EXPECT_EQ(planner_.floods, 1);
    std::vector<std::string> etas;
    for (const EtaCandidate& c : eta().candidates()) etas.push_back(std::to_string(c.army) + "@" + std::to_string(c.eta));
    // A step on the plains costs 2 in the flood's table.
    EXPECT_EQ(etas, (std::vector<std::string>{Id(weak) + "@4", Id(middle) + "@8", Id(strong) + "@12"}))
        << "the leader's army is no candidate without BESTETA_INVOLVE_LEADER";
    EXPECT_EQ(Moves(), std::vector<std::string>{Move(middle, 0x3, 11, 2, 0x10040)});

    // Moving armies are not available; the strongest is the only one left that suffices.
    middle->flags |= kArmyThinking;
    Attack(8, 0);
    EXPECT_EQ(planner_.floods, 2);
    EXPECT_EQ(Moves(), std::vector<std::string>{Move(strong, 0x1, 11, 2, 0x10040)});

    // With the leader involved its army is a candidate, and the cheapest unit goes alone
    // (every unit is worth 1 without a barter hook: the first).
    Attack(1, 0x100 | 0x1000);
    EXPECT_EQ(eta().candidates().size(), 2u);
    EXPECT_EQ(Moves(), std::vector<std::string>{Move(weak, 0x1, 11, 2, 0x10040)});
}

// A move of a combination: the army (0..3 for a, b, c, d), its units and the meeting cell.
struct Sent {
    int army;
    uint32_t units;
    int32_t x, y;
};

struct CombinationCase {
    const char* name;
    int32_t strength;
    int32_t flags;
    std::vector<Sent> moves;
};

// Nobody is strong enough alone. In the lists: the champion b0 (rating 4, 3 steps away); the
// others d0 (9, 8 steps), c0 (6, 5 steps), a0 and a1 (2, 1 step), c1 (1, 5 steps); 24 in all.
TEST_F(BestEtaTest, CombinationsFollowTheFlags) {
    Army* armies[] = {Walkers(10, 2, {2, 2}), Walkers(8, 2, {4}, 0, {0}), Walkers(6, 2, {6, 1}), Walkers(3, 2, {9})};
    enum { a, b, c, d };
    const std::vector<Sent> everyone = {{b, 0x1, 9, 2}, {d, 0x1, 9, 2}, {c, 0x3, 9, 2}, {a, 0x3, 9, 2}};
    const CombinationCase cases[] = {
        // The slowest spare units go while 10 remain: d0, then c1, then b0; c0, a0 and a1
        // meet beside c, the first group, toward the target.
        {"the fastest units that suffice", 10, 0, {{c, 0x1, 7, 2}, {a, 0x3, 7, 2}}},
        {"all out: every chosen unit, champions first, beside b", 10, 0x800, everyone},
        {"too weak: nothing goes", 30, 0, {}},
        {"too weak, but attacking without full strength", 30, 0x400, everyone},
        // Every unit is worth 1: the nearest of the other units, beside the city.
        {"the cheapest unit", 10, 0x1000, {{a, 0x1, 11, 1}}},
    };
    for (const CombinationCase& k : cases) {
        SCOPED_TRACE(k.name);
        for (Army* army : armies) army->flags &= ~kArmyThinking;  // as if their moves were done
        Attack(k.strength, k.flags);
        std::vector<std::string> want;
        for (const Sent& m : k.moves) want.push_back(Move(armies[m.army], m.units, m.x, m.y, 0x300040));
        EXPECT_EQ(Moves(), want);
    }
    EXPECT_EQ(planner_.floods, 5);
}

TEST_F(BestEtaTest, TheRingHolds115RequestsAndEachCostsOneFlood) {
    Walkers(9, 2, {3});
    ASSERT_TRUE(runner_.Execute("116 { 0 " + Target() + " 99 0 addbestetaattackrequest } repeat"));
    RunEstimator();
    EXPECT_EQ(planner_.floods, 115) << "the 116th request was dropped";
    EXPECT_TRUE(Moves().empty());
}

TEST_F(BestEtaTest, RequestsThatCannotBeAnsweredAreDroppedWithoutAFlood) {
    Walkers(9, 2, {30}, 1);
    game().CurrentPlayer = 1;
    // Player 1 has no leader; a target that names nothing queues nothing.
    ASSERT_TRUE(runner_.Execute("1 " + Target() + " 1 0 addbestetaattackrequest 0 999 1 0 addbestetaattackrequest"));
    players().TickBestEta();
    EXPECT_FALSE(players().BestEtaBusy());
    EXPECT_EQ(planner_.floods, 0);
    EXPECT_EQ(runner_.RunForIntegers("99 " + Target() + " 1 0 addbestetaattackrequest"),
              " | addbestetaattackrequest : player not found");
}

TEST_F(BestEtaTest, AResetDuringTheCalculationDropsItsResult) {
    Army* near = Walkers(9, 2, {30});
    planner_.Hold();
    ASSERT_TRUE(runner_.Execute("0 " + Target() + " 1 0 addbestetaattackrequest"));
    players().TickBestEta();
    planner_.WaitUntilEntered();
    EXPECT_EQ(eta().state(), BestEta::kCalculating);
    EXPECT_TRUE(game().IsBusy()) << "the turn AI waits for the estimator";
    players().ResetBestEta();  // a battle begins
    planner_.Release();
    while (service().Busy() || service().HasRequests()) std::this_thread::yield();
    EXPECT_EQ(eta().state(), BestEta::kIdle);
    players().TickBestEta();
    EXPECT_EQ(eta().candidates().front().army, near->id);
    EXPECT_EQ(eta().candidates().front().eta, kEtaUnreachable) << "the late flood wrote nothing";
    EXPECT_TRUE(Moves().empty());
}

TEST_F(BestEtaTest, TheClosestArmyThatTheFilterAcceptsGoesToTheResultProcedure) {
    Army* asking = Walkers(0, 2, {1});
    Army* far = Walkers(6, 2, {1});
    Army* near = Walkers(2, 3, {1});
    // The filter accepts the armies of the array `accepted`.
    const std::string filter = "{ /candidate exch def pop pop 0 accepted { candidate eq { pop 1 } if } forall }";
    const std::string text = Id(asking) + " 1 " + filter + " { /answer exch def /mask exch def /asker exch def } " +
                             "addclosestarmyrequest";
    ASSERT_TRUE(runner_.Execute("/accepted [ " + Id(far) + " " + Id(near) + " ] def " + text));
    RunEstimator();
    EXPECT_EQ(runner_.RunForIntegers("asker mask answer"), Id(asking) + " 1 " + Id(near) + "");
    ASSERT_TRUE(runner_.Execute("/accepted [ " + Id(far) + " " + Id(leader_) + " 999 ] def " + text));
    RunEstimator();
    EXPECT_EQ(runner_.RunForIntegers("answer"), Id(leader_) + "");
    ASSERT_TRUE(runner_.Execute(Id(asking) + " 1 { pop pop pop 0 } { /answer exch def pop pop } addclosestarmyrequest"));
    RunEstimator();
    EXPECT_EQ(runner_.RunForIntegers("answer"), "-1") << "the filter refused every army";
    EXPECT_EQ(planner_.floods, 2) << "a request without candidates needs no flood";
    EXPECT_EQ(runner_.RunForIntegers(Id(asking) + " 1 5 getturnaibrain { } addclosestarmyrequest 999 1 { } { } addclosestarmyrequest"),
              " | addclosestarmyrequest : no army");
    EXPECT_FALSE(players().BestEtaBusy()) << "a null procedure queues nothing";
}

}  // namespace
}  // namespace qorse::testing
