// The attack planner with the real path worker on a painted map: each city that the
// player's treaties leave open costs one flood and scores the sum of strength / (ETA + 1)
// over the player's available armies; the best city's region is proposed, and the brain may
// replace it.

#include <gtest/gtest.h>

#include <chrono>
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

struct Placed {
    int32_t x, y, rating;
};

class AttackPlannerTest : public EstimatorTest {
protected:
    AttackPlannerTest() {
        PaintFlat(kPlains);
        StartWorker();
        leader_ = Walkers(0, 2, {1}, 0, {kChampionLeader});
        north_ = AddCityAt(11, 0, 1);
        own_ = AddCityAt(1, 4, 0);       // the player's own: under treaty
        promised_ = AddCityAt(6, 5, 2);  // protected by a treaty with player 2
        south_ = AddCityAt(11, 5, 1);
        game().Players[0].relations[2].treaty_bits = 32;
        MakeRegions();
    }
    int32_t RegionOf(const City* c) { return world_->geography().RegionAt(c->location); }
    // The turn AI at its planning step until the planner moves it on.
    void Plan() {
        ai().record().state = 6;
        ai().Restart();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ai().state() == 6 && std::chrono::steady_clock::now() < until) {
            ai().planner().Tick();
            std::this_thread::yield();
        }
        ASSERT_EQ(ai().state(), 7);
    }

    Army* leader_ = nullptr;
    City* north_ = nullptr;
    City* own_ = nullptr;
    City* promised_ = nullptr;
    City* south_ = nullptr;
};

struct PlanCase {
    const char* name;
    std::vector<Placed> armies;
    bool north_best;  // else the south city
    int32_t score;
};

TEST_F(AttackPlannerTest, TheOpenCityThatIsReachedSoonestAndStrongestIsProposed) {
    // Scores: strength / (ETA + 1) per army, a step on the plains costing 2; the leader's 1
    // adds 0 from 11 steps away.
    const PlanCase cases[] = {
        // North: 10/3 + 9/9 = 4; south: 10/11 + 9/3 = 3.
        {"the nearer strength", {{10, 0, 10}, {11, 4, 9}}, true, 4},
        // North: 9/9 + 10/9 = 2; south: 9/3 + 10/3 = 6.
        {"the other way round", {{11, 4, 9}, {10, 4, 10}}, false, 6},
        // Both score 8/3 + 8/9 = 2: the first city in sprite order stays best.
        {"a tie keeps the first", {{10, 1, 8}, {10, 4, 8}}, true, 2},
        // On the city the whole strength, nine steps away 38/19: 7 + 2; north 7/11 + 2.
        {"on the city and far from it", {{11, 5, 7}, {2, 0, 38}}, false, 9},
    };
    int floods = 0;
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Army*> placed;
        for (const Placed& p : c.armies) placed.push_back(Walkers(p.x, p.y, {p.rating}));
        Plan();
        floods += 2;
        EXPECT_EQ(planner_.floods, floods) << "one flood for each open city";
        EXPECT_EQ(ai().planner().best_city(), c.north_best ? north_->id : south_->id);
        EXPECT_EQ(ai().planner().best_score(), c.score);
        EXPECT_EQ(ai().region_to_invade(), RegionOf(c.north_best ? north_ : south_));
        for (Army* a : placed) {
            a->RemoveFromMap();
            delete a;
        }
    }
}

TEST_F(AttackPlannerTest, WithoutALeaderOrAnOpenCityNoRegionIsProposed) {
    Walkers(10, 0, {10});
    for (City* c : {north_, south_}) c->owner = 2;  // every foreign city now under the treaty
    Plan();
    EXPECT_EQ(ai().region_to_invade(), -1);
    EXPECT_EQ(planner_.floods, 0);

    for (City* c : {north_, south_}) c->owner = 1;
    leader_->RemoveFromMap();
    delete leader_;
    Plan();
    EXPECT_EQ(ai().region_to_invade(), -1);
    EXPECT_EQ(planner_.floods, 0);
}

TEST_F(AttackPlannerTest, TheBrainMayReplaceTheProposedRegion) {
    Walkers(10, 0, {10});
    ASSERT_TRUE(runner_.Execute("0 { /code exch def { getregiontoinvade 100 add setregiontoinvade } } setturnaibrain"));
    Plan();
    EXPECT_EQ(ai().region_to_invade(), RegionOf(north_) + 100);
    EXPECT_EQ(runner_.RunForIntegers("code"), "4") << "asked for BRAIN_SET_REGION_TO_INVADE";
}

}  // namespace
}  // namespace qorse::testing
