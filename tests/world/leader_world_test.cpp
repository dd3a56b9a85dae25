// The leader and heir marks on the world as the program builds it: units answer with their
// champion records, only a unit that has one can be marked, a city answers for its army's
// current unit, and SET_LEADER moves the mark between a city's army and a map army.

#include <gtest/gtest.h>

#include "world_fixture.h"

namespace qorse {
namespace {

using testing::WorldTest;

class LeaderWorldTest : public WorldTest {
protected:
    void SetUp() override {
        // Types 4, 5 and 6 are a warrior's, a wizard's and a thief's.
        DefineUnitTypes(10, {-1, -1, -1, -1, 1, 0, 2});
        army = AddArmy(1, 1, 2);
        Unit plain;
        plain.type = 9;
        army->AddUnit(plain);
        army->AddUnit(ChampionUnit(4, 1, kChampionHeir));
        city = Add<City>(3, 3);
        city->owner = 2;
        city->garrison = std::make_unique<Army>(-1);
        city->garrison->AddUnit(ChampionUnit(5, 0, kChampionLeader));
        city->garrison->AddUnit(ChampionUnit(6, 2));
        city->garrison->drawn_unit = 1;
    }
    Army* army = nullptr;
    City* city = nullptr;
};

TEST_F(LeaderWorldTest, OnlyAUnitWithAChampionRecordCarriesTheMarks) {
    WorldPart& w = *world_;
    UnitFacts u;
    ASSERT_TRUE(w.GetUnitFacts(army->id, 1, &u));
    EXPECT_EQ(u.type, 4);
    EXPECT_EQ(u.champion_type, 1);
    EXPECT_TRUE(u.heir);
    EXPECT_FALSE(u.leader);
    EXPECT_FALSE(w.GetUnitFacts(army->id, 2, &u));

    EXPECT_EQ(w.SetUnitLeader(army->id, 0, true), 0);
    EXPECT_EQ(w.SetUnitHeir(army->id, 0, true), 0);
    EXPECT_EQ(army->units[0].extension, nullptr);
    EXPECT_EQ(w.SetUnitLeader(army->id, 1, true), 1);
    EXPECT_EQ(w.SetUnitHeir(army->id, 1, false), 1);
    EXPECT_EQ(army->units[1].extension->flags, kChampionLeader);
    EXPECT_EQ(w.SetUnitLeader(army->id + 100, 1, true), 0);

    // A city answers for its army, whose current unit represents it.
    ArmyFacts f;
    ASSERT_TRUE(w.GetArmyFacts(city->id, &f));
    EXPECT_EQ(f.current_unit, 1);
    ASSERT_TRUE(w.GetUnitFacts(city->id, 0, &u));
    EXPECT_TRUE(u.leader);
    city->garrison->drawn_unit = 2;  // past its units: none
    ASSERT_TRUE(w.GetArmyFacts(city->id, &f));
    EXPECT_EQ(f.current_unit, -1);
}

TEST_F(LeaderWorldTest, SetLeaderMovesTheMarkBetweenACitysArmyAndAMapArmy) {
    Player& p = game().Players[2];
    int32_t at, unit;
    FindLeader(game(), p, &at, &unit);
    EXPECT_EQ(at, city->id);
    EXPECT_EQ(unit, 0);

    // Naming the city marks its army's current unit, whatever unit was named.
    game().OnSetLeader(city->id, 0);
    EXPECT_FALSE(city->garrison->units[0].IsLeader());
    EXPECT_TRUE(city->garrison->units[1].IsLeader());
    EXPECT_EQ(p.leader_type, 2);
    EXPECT_EQ(p.leader_unit_type, 6);

    game().OnSetLeader(army->id, 1);
    EXPECT_FALSE(city->garrison->units[1].IsLeader());
    EXPECT_TRUE(army->units[1].IsLeader());
    FindLeader(game(), p, &at, &unit);
    EXPECT_EQ(at, army->id);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(p.leader_army, army->id);

    // An heir raised in the city sends the map army's leader back to being an heir.
    city->garrison->units[0].extension->flags = kChampionHeir;
    EXPECT_EQ(SetHeirAsLeader(game(), p, city->id, 0), 1);
    EXPECT_EQ(army->units[1].extension->flags, kChampionHeir);
    EXPECT_EQ(city->garrison->units[0].extension->flags, kChampionLeader);
}

}  // namespace
}  // namespace qorse
