// Tactical deployment: an army read onto the tactical map stands there as one figure per
// unit and per squad member, in the layout of the battle, on free cells the searches find.

#include <gtest/gtest.h>

#include <vector>

#include "battle_fixture.h"

namespace qorse::testing {
namespace {

class ArmyDeployTest : public BattleTest {
protected:
    std::vector<Army*> Deploy(Army& army) {
        Army* one[] = {&army};
        EXPECT_EQ(DeployOntoTacticalMap(game(), *armies_, one), 1);
        std::vector<Army*> out;
        for (int32_t id : FiguresOf(game(), army.owner)) out.push_back(ById(id));
        return out;
    }
    int32_t DistanceTo(const Army& a, int32_t x, int32_t y) { return map().Distance(a.location, Loc(x, y)); }
};

TEST_F(ArmyDeployTest, ASquadOfFourBecomesFourFiguresAndOnlyTheFirstCarriesTheArtifacts) {
    const int32_t types[] = {kFootType, kSquadOfFourType};
    auto army = SourceArmy(game(), 0, 0, types, 10);
    SquadExtension* squad = army->units[1].Squad();
    ASSERT_NE(squad, nullptr);
    ASSERT_EQ(squad->member_count, 4);
    for (int k = 0; k < 4; ++k) squad->member_hit_points[static_cast<size_t>(k)] = 3 + k;
    army->units[1].artifacts = NewArtifact();
    army->units[1].artifacts->type = 9;
    const std::vector<Army*> figures = Deploy(*army);
    ASSERT_EQ(figures.size(), 5u);
    for (size_t k = 0; k < figures.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(figures[k]->unit_count, 1);
        EXPECT_EQ(figures[k]->combat_slot, k == 0 ? 0 : 1);
        EXPECT_EQ(figures[k]->units[0].unique_id, k == 0 ? 10 : 11);
        EXPECT_EQ(figures[k]->units[1].artifacts, nullptr) << "only unit 0 owns anything";
    }
    for (int k = 0; k < 4; ++k) {
        const Unit& u = figures[static_cast<size_t>(1 + k)]->units[0];
        EXPECT_EQ(u.hit_points, 3 + k);
        EXPECT_EQ(u.extension, nullptr);
        EXPECT_EQ(u.artifacts != nullptr, k == 0);
    }
    // Every figure on a cell of its own.
    for (size_t i = 0; i < figures.size(); ++i)
        for (size_t j = i + 1; j < figures.size(); ++j) EXPECT_NE(figures[i]->location, figures[j]->location);
}

TEST_F(ArmyDeployTest, TheLayoutsPlaceTheFiguresAroundTheirOrigins) {
    const int32_t foot[] = {kFootType, kFootType, kFootType};
    // A land army facing north stands around column 24, row 36.
    auto north = SourceArmy(game(), 0, 0, foot, 10);
    for (Army* f : Deploy(*north)) {
        EXPECT_LE(DistanceTo(*f, 24, 36), 3);
        EXPECT_EQ(f->facing, 0);
        EXPECT_EQ(f->flags & kArmyAboardShip, 0u);
    }
    // A siege attacker facing north-west is turned north and stands around (25, 40).
    combat_->SetCombatKind(kCombatCitySiege);
    auto siege = SourceArmy(game(), 1, 7, foot, 20);
    armies_->FixedArmy(0)->owner = 1;
    Army* one[] = {siege.get()};
    std::vector<uint8_t> file = SpriteFileOf(one);
    RecordReader in(file);
    ASSERT_EQ(map().sprites.LoadOntoTacticalMap(in, true), 1);
    for (int32_t id : FiguresOf(game(), 1)) {
        EXPECT_EQ(ById(id)->facing, 0);
        EXPECT_LE(DistanceTo(*ById(id), 25, 40), 3);
    }
}

TEST_F(ArmyDeployTest, AnArmyWithAShipDeploysInTheNavalLayoutWithItsLandUnitsAboard) {
    for (int32_t y = 0; y < kBattleMapSize; ++y)
        for (int32_t x = 0; x < kBattleMapSize; ++x)
            if (y < 30) map().Cells()[static_cast<size_t>(Loc(x, y))].tile = BattleTerrain::kWaterTile;
    map().InitMovementFlags(true);
    const int32_t types[] = {kShipOfWarType, kFootType};
    auto army = SourceArmy(game(), 0, 4, types, 10);
    const std::vector<Army*> figures = Deploy(*army);
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0]->flags & kArmyAboardShip, 0u) << "the ship sails";
    EXPECT_NE(figures[1]->flags & kArmyAboardShip, 0u) << "the foot soldiers start aboard";
    EXPECT_LT(figures[0]->location / kBattleMapSize, 30) << "the ship on water";
}

TEST_F(ArmyDeployTest, WithNoAdmissibleFreeCellTheFigureStaysAtItsComputedCell) {
    CreateBattleMap(map(), terrain_, BattleTerrain::kWaterTile);
    const int32_t foot[] = {kFootType};
    auto army = SourceArmy(game(), 0, 0, foot, 10);
    const std::vector<Army*> figures = Deploy(*army);
    ASSERT_EQ(figures.size(), 1u);
    // The first plain unit takes slot 1 of its group: two rows ahead of the origin (24, 36).
    EXPECT_EQ(figures[0]->location, Loc(24, 34));
}

TEST_F(ArmyDeployTest, TheWaterSearchTakesTheNearestCellOfTheFirstRingThatHasOne) {
    Figure(10, 10, 0);
    Figure(11, 10, 0);
    // The location itself is taken; of ring 1 the nearest free cells by squared distance
    // are (10, 9), (9, 10) and (10, 11); along the top row first.
    EXPECT_EQ(map().FindFreeCellInWaters(Loc(10, 10), kMoveLand, true, 0), Loc(10, 9));
    EXPECT_EQ(map().FindFreeCellInWaters(Loc(12, 12), kMoveLand, true, 0), Loc(12, 12));
    EXPECT_EQ(map().FindFreeCellInWaters(Loc(12, 12), kMoveWater, false, 0), Loc(12, 12)) << "no water at all";
}

}  // namespace
}  // namespace qorse::testing
