// A barter in a network game on the in-process network: proposed by one computer's player and
// accepted by another computer's, it moves the same gold and the same unit at the same
// lockstep tick everywhere, and the computers' saved worlds are the same bytes; a peer's
// record that gives away what its player does not hold moves nothing anywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "armies/army.h"
#include "cities/barter.h"
#include "cities/city.h"
#include "support/lockstep_computer.h"
#include "world/map.h"

namespace qorse {
namespace {

constexpr int32_t kWidth = 16;

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        Watch(BarterMessageHandlers());
    }
    Map& map() { return world.world->map(); }
    BarterSession& barter() { return world.cities->barter; }
};

class BarterLockstepTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const int n = GetParam();
        for (auto& computer : computers_) {
            Computer& c = *computer;
            c.Run(std::to_string(n) + " newgame gamemode");
            ASSERT_EQ(c.map().Create(kWidth, 12, true), 1);
            for (int32_t l = 0; l < c.map().LocationCount(); ++l) c.map().Flags(l) |= kArmyMovesOnLand;
            c.world.armies->unit_types.Allocate(1);
            c.world.armies->unit_types.Append(UnitType{});
            // Player 0 plays on the last computer, player 1 on the first.
            for (int32_t p : {0, 1}) {
                Player& player = c.app.game.Players[static_cast<size_t>(p)];
                player.flags |= kPlayerActive;
                player.controlling_computer = p == 0 ? n : 1;
                player.stocks[kGold] = 300 << 8;
            }
            std::vector<int32_t> ids;
            for (int32_t owner : {0, 1}) {
                auto* a = new Army(owner);
                ASSERT_GE(c.map().AddSprite(a, (3 + owner) + kWidth * 3), 0);
                for (int i = 0; i < 3; ++i) {
                    Unit u;
                    u.unique_id = c.app.game.WorldUnitSerial++;
                    ASSERT_EQ(u.InitFromType(a->MakeUnitContext(kArmyWrittenVersion), 0, kUnitRatingStale), 1);
                    a->AddUnit(u);
                }
                ids.push_back(a->id);
            }
            mine_ = ids[0];
            theirs_ = ids[1];
            city_ = new City();
            city_->owner = 1;
            ASSERT_GE(c.map().AddSprite(city_, 9 + kWidth * 8), 0);
        }
    }
    std::string Code(int32_t kind, int32_t quantity, int32_t id, int32_t index = 0) {
        return std::to_string(EncodeBarterItem(kind, quantity, id, index));
    }
    // The saved worlds from their sprites on. (The map's cells before them keep each
    // computer's own shading of what its player sees.)
    static std::vector<uint8_t> FromSprites(const std::vector<uint8_t>& save) {
        const std::string tag = "LS_SPR_";
        auto at = std::search(save.begin(), save.end(), tag.begin(), tag.end());
        return std::vector<uint8_t>(at, save.end());
    }
    void ExpectSameWorlds() {
        // Compared at one game tick: the worlds differ in their tick counts until then.
        ASSERT_TRUE(computers_.HoldAt(computers_.LatestTick() + 2));
        const std::vector<uint8_t> first = FromSprites(computers_.front().SavedWorld());
        ASSERT_GT(first.size(), 100u);
        for (auto& c : computers_) {
            const std::vector<uint8_t> w = FromSprites(c->SavedWorld());
            EXPECT_TRUE(w == first) << "computer " << c->app.game.ThisComputer();
        }
    }

    testing::LockstepGames<Computer> computers_{GetParam()};
    int32_t mine_ = -1;
    int32_t theirs_ = -1;
    City* city_ = nullptr;
};

TEST_P(BarterLockstepTest, ATradeProposedOnOneComputerAndAcceptedOnAnotherMovesTheSameItemsEverywhere) {
    Computer& proposer = computers_.back();
    Computer& answerer = computers_.front();
    proposer.Run(std::to_string(mine_) + " " + std::to_string(theirs_) + " startbartersession 0 " +
                 Code(kBarterGold, 100, 0) + " addtobarter pop 1 " + Code(kBarterUnit, 1, theirs_, 2) +
                 " addtobarter pop 0 playerbarterpropose");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(BARTER_PROPOSE));
    EXPECT_EQ(answerer.barter().record.state, kBarterProposed) << "the answering player's computer takes it over";
    answerer.Run("1 playerbarteraccept");
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(BARTER_PROPOSE, 2));
    const int32_t unique = [&] {
        Army* a = proposer.map().ArmyAt(3 + kWidth * 3);
        return a ? a->units[0].unique_id : -1;
    }();
    for (auto& c : computers_) {
        EXPECT_EQ(c->ticks[BARTER_PROPOSE][1], answerer.ticks[BARTER_PROPOSE][1]) << "the same lockstep tick";
        EXPECT_EQ(c->app.game.Players[0].stocks[kGold], 200 << 8);
        EXPECT_EQ(c->app.game.Players[1].stocks[kGold], 400 << 8);
        Army* theirs = c->app.game.FindArmy(theirs_, kFindWriteScope);
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(theirs->unit_count, 2);
        EXPECT_EQ(c->barter().record.state, kBarterInactive);
    }
    EXPECT_NE(unique, -1);
    ExpectSameWorlds();
}

TEST_P(BarterLockstepTest, APeersRecordThatGivesWhatItsPlayerDoesNotHoldMovesNothing) {
    Computer& peer = computers_.back();
    // Player 0 "gives" the city of player 1, and the gold goes the other way: refused on
    // every computer, and the session ends everywhere.
    BarterRecord r;
    r.army1 = mine_;
    r.army2 = theirs_;
    r.initiator = 0;
    r.other = 1;
    r.slots[0] = {100, -1, kBarterGold, 0};
    r.slots[7] = {static_cast<int16_t>(city_->id), -1, kBarterCity, 0};
    r.session_id = 0;
    r.state = kBarterProposed;
    ASSERT_TRUE(r.Accept(1));
    ASSERT_EQ(SendBarterPropose(peer.app.game, r), 1);
    r.slots[7] = {};
    r.responding = 9;  // a player who is not playing
    ASSERT_EQ(SendBarterPropose(peer.app.game, r), 1);
    ASSERT_TRUE(computers_.RunUntilEveryComputerRan(BARTER_PROPOSE, 2));
    for (auto& c : computers_) {
        EXPECT_EQ(c->app.game.Players[0].stocks[kGold], 300 << 8);
        EXPECT_EQ(c->app.game.Players[1].stocks[kGold], 300 << 8);
        City* city = c->app.game.FindCity(city_->id, kFindSprite);
        ASSERT_NE(city, nullptr);
        EXPECT_EQ(city->owner, 1);
    }
    ExpectSameWorlds();
}

INSTANTIATE_TEST_SUITE_P(Computers, BarterLockstepTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
