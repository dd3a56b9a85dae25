// The game object without the libraries above the frame: its start values, the new game,
// the players, the users, and the order in which it drives the parts of the world.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/game.h"
#include "support/null_world.h"

namespace qorse {
namespace {

TEST(GameTest, StartValues) {
    Game g;
    EXPECT_EQ(g.Version, 0);
    EXPECT_EQ(g.LastAudioSettings, (std::array<int32_t, 4>{55, 90, 90, 55}));
    EXPECT_EQ(g.FileActivity, -1);
    EXPECT_EQ(g.ExpectedFileSize, 600000);
    EXPECT_EQ(g.ViewMode, 2);
    EXPECT_EQ(g.DoorwayState, (std::array<int32_t, 6>{0, 0, 0, -1, 0, 0}));
    EXPECT_EQ(g.ScenarioProperties & 1, 1);
    EXPECT_STREQ(g.CombatTileSet.data(), "TILES.TIL");
    EXPECT_STREQ(g.MapTileSet.data(), "TILES.TIL");
    EXPECT_EQ(g.TickInterval, 100);
    EXPECT_EQ(g.CombatScrollX, 1280);
    EXPECT_EQ(g.CombatCountdown, 250);
    EXPECT_EQ(g.TerrainSpriteSlot, -1);
    EXPECT_EQ(g.CombatValue, -1);
    EXPECT_EQ(g.NewGameSeed, 1);
    // A player's index field has to match its place in the array.
    for (int i = 0; i < kPlayerCount; ++i) EXPECT_EQ(g.Players[static_cast<size_t>(i)].index, i);
    EXPECT_EQ(g.GetMap(), nullptr);
}

TEST(GameTest, ANewGameOfTwoPlayersActivatesThemAndTheWanderingMonsters) {
    App app;
    Game& g = app.game;
    // All sixteen players start with both flags set, so the checks below see flags being cleared
    // for the others and not just set for the three that play.
    for (Player& p : g.Players) p.flags = kPlayerActive | kPlayerSwornFealty;
    g.NewGameSeed = 5;
    g.Turn = 40;
    g.TickCounter = 900;
    g.CurrentPlayer = 3;
    app.CurrentSelection = 2;
    g.WorldUnitSerial = 7;
    g.CombatUnitSerial = 0;
    ASSERT_EQ(g.NewGame(2), 1);
    for (int i = 0; i < kPlayerCount; ++i) {
        // Players 0 and 1 come from the count of 2. Player 15 is active whatever the count, and
        // belongs to the wandering monsters.
        const bool active = i == 0 || i == 1 || i == 15;
        EXPECT_EQ((g.Players[static_cast<size_t>(i)].flags & kPlayerActive) != 0, active) << i;
        EXPECT_EQ(g.Players[static_cast<size_t>(i)].flags & kPlayerSwornFealty, 0u) << i;
    }
    EXPECT_EQ(app.Selections[0].player, 0);
    EXPECT_EQ(app.Selections[1].player, 1);
    // Each active person gets the selection of the same number, and the remaining selections are
    // marked with -1. Player 15 gets none.
    for (int i = 2; i < kSelections; ++i) EXPECT_EQ(app.Selections[static_cast<size_t>(i)].player, -1);
    EXPECT_EQ(app.CurrentSelection, 0);
    EXPECT_EQ(g.CurrentPlayer, 0);
    EXPECT_EQ(g.Turn, 1);
    EXPECT_EQ(g.TickCounter, 0);
    EXPECT_EQ(g.NewGameSeed, 1);
    EXPECT_EQ(g.CombatantPlayers[0], -1);
    // Outside a combat the old world serial moves to the combat serial before the world serial
    // restarts, so 7 ends up here and 0 there. Clearing first would lose the 7.
    EXPECT_EQ(g.CombatUnitSerial, 7);
    EXPECT_EQ(g.WorldUnitSerial, 0);

    // In a combat the combat serial is the combat's own.
    app.Selections[0].view_mode = kCombatScreen;
    // A different world serial makes the two cases distinguishable: if it were copied here too,
    // the combat serial would change from 7 to 3.
    g.WorldUnitSerial = 3;
    g.NewGame(2);
    EXPECT_EQ(g.CombatUnitSerial, 7);
    EXPECT_EQ(g.WorldUnitSerial, 0);
}

TEST(GameTest, MoreThanSixteenPlayersAreRefused) {
    Game g;
    g.Turn = 12;
    // The refusal comes before any state is touched, so the turn stays at 12 instead of restarting
    // at 1. Sixteen is the largest count accepted.
    EXPECT_EQ(g.NewGame(17), 0);
    EXPECT_EQ(g.Turn, 12);
    EXPECT_EQ(g.NewGame(16), 1);
    for (const Player& p : g.Players) EXPECT_NE(p.flags & kPlayerActive, 0u);
}

// A unit-type table of twenty types, the leader's fields made from the type's number.
class TwentyUnitTypes final : public ArmiesPart {
public:
    Army* FixedArmy(int) override { return nullptr; }
    void ResetFixedArmies() override {}
    void ClearUnitRegistry() override {}
    int32_t UnitTypeCount() override { return 20; }
    bool GetUnitType(int32_t type, UnitTypeFacts* facts) override {
        // An unknown type answers false and leaves facts as it was, so the caller must look at the
        // result before it uses the fields.
        if (type < 0 || type >= 20) return false;
        facts->special = type % 3;
        facts->faith = type % 8;
        facts->race = type % 5;
        return true;
    }
};

TEST(GameTest, PlayerQueriesAnswerNothingOutsideTheSixteen) {
    Game g;
    GameParts parts;
    parts.armies = std::make_unique<TwentyUnitTypes>();
    g.Attach(std::move(parts));
    g.SetPlayerAI(4, 1);
    EXPECT_EQ(g.IsAiPlayer(4), 1);
    // The comparison is with the whole flag word, so it also shows that a player of a fresh game
    // carries no other flag.
    EXPECT_EQ(g.Players[4].flags, kPlayerComputer);
    g.SetPlayerAI(4, 0);
    EXPECT_EQ(g.IsAiPlayer(4), 0);
    // The values just outside each end and one far beyond it: setters ignore such a player, and
    // the getters answer 0 for the computer question and -1 for the unit type.
    for (int32_t p : {-1, 16, 1000}) {
        g.SetPlayerAI(p, 1);
        EXPECT_EQ(g.IsAiPlayer(p), 0);
        g.SetPlayerLeaderUnitType(p, 3);
        EXPECT_EQ(g.GetPlayerLeaderUnitType(p), -1);
    }
    // The leader's fields are filled from the type table. For type 12 it gives special 12 % 3 = 0,
    // faith 12 % 8 = 4 and race 12 % 5 = 2, and special is what lands in leader_type.
    g.SetPlayerLeaderUnitType(2, 12);
    EXPECT_EQ(g.GetPlayerLeaderUnitType(2), 12);
    EXPECT_EQ(g.Players[2].leader_type, 0);
    EXPECT_EQ(g.Players[2].faith, 4);
    EXPECT_EQ(g.Players[2].race, 2);
    g.SetPlayerLeaderUnitType(2, -5);  // only a network game takes a negative type
    g.SetPlayerLeaderUnitType(2, 20);  // nor one beyond the table
    EXPECT_EQ(g.GetPlayerLeaderUnitType(2), 12);
}

TEST(GameTest, InitUsersEmptiesEverySelection) {
    App app;
    for (Selection& s : app.Selections) {
        s.slots[0].sprite_id = 201;
        s.slots[29].sprite_id = 3;
    }
    app.InitUsers();
    for (const Selection& s : app.Selections) EXPECT_EQ(s.CountFilled(), 0);
}

// Parts that record what the game asks of them. Their objects are never looked into here,
// so the pointers they hand out only need to be told apart.
std::vector<std::string> calls;
// Thirty-two places of 16 bytes, so Token takes 0 to 31 and each index has its own aligned
// address. The tests use 0 to 8 for the fixed armies, 10 and 11 for the automatic combat, 20 for
// the map army and 25 for the current army.
alignas(16) char tokens[32 * 16];
Army* Token(int i) { return reinterpret_cast<Army*>(&tokens[i * 16]); }

class FakeWorld : public testing::NullWorld {
public:
    void ReleaseMap() override { calls.push_back("world.release"); }
    void ClearGeography() override { calls.push_back("world.geography"); }
    void FreeRemovedSprites() override { calls.push_back("world.free"); }
    // Only id 300 is decided here. For any other id decided is false, which lets the game go on to
    // its own fixed ids.
    Army* FindMapArmy(int32_t id, int32_t, int32_t, bool* decided) override {
        *decided = id == 300;
        return id == 300 ? Token(20) : nullptr;
    }
    int32_t SpriteIdOf(const Sprite*) override { return 77; }
    // Every army gets 300 here, even one of the game's own. A different id from GetSpriteId
    // therefore shows that the game recognised the army before asking the world.
    int32_t ArmyIdOf(const Army*) override { return 300; }
    void RemoveSprite(Sprite*) override { calls.push_back("world.remove"); }
};

class FakeArmies : public ArmiesPart {
public:
    Army* FixedArmy(int i) override { return i >= 0 && i < kFixedArmyCount ? Token(i) : nullptr; }
    void ResetFixedArmies() override { calls.push_back("armies.fixed"); }
    void ClearUnitRegistry() override { calls.push_back("armies.registry"); }
};

class FakeCombat : public CombatPart {
public:
    Army* AutocalcArmy(int side) override { return Token(10 + side); }
};

class FakeMagic : public MagicPart {
public:
    void ClearSpellRequests() override { calls.push_back("magic.spells"); }
    int ProcessSpellRequests() override { return 0; }
    void InvokeCast(Army&) override {}
    void TickLightning() override {}
    void ClearLightning() override {}
};

class FakeAi : public ComputerPlayersPart {
public:
    void ResetBestEta() override { calls.push_back("ai.eta"); }
    void ClearAlarmLists() override { calls.push_back("ai.alarms"); }
    void ClearChampionBrains() override { calls.push_back("ai.brains"); }
};

class GamePartsTest : public ::testing::Test {
protected:
    GamePartsTest() {
        GameParts parts;
        parts.world = std::make_unique<FakeWorld>();
        parts.armies = std::make_unique<FakeArmies>();
        parts.combat = std::make_unique<FakeCombat>();
        parts.ai = std::make_unique<FakeAi>();
        parts.magic = std::make_unique<FakeMagic>();
        game.Attach(std::move(parts));
        // The record is one vector for the whole file, so it is emptied after Attach, and a test
        // sees only the calls it causes itself.
        calls.clear();
    }
    Game game;
};

TEST_F(GamePartsTest, ResetAndNewGameDriveThePartsInOrder) {
    game.Reset();
    EXPECT_EQ(calls, (std::vector<std::string>{"ai.eta", "world.release", "armies.fixed"}));
    // The two sequences are compared separately, because both contain world.release and whole
    // lists are compared.
    calls.clear();
    game.NewGame(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"ai.alarms", "ai.brains", "armies.registry",
                                               "magic.spells", "world.release", "world.geography"}));
}

TEST_F(GamePartsTest, FixedIdsComeAfterTheMapObjects) {
    EXPECT_EQ(game.FindArmy(300, kFindReadScope), Token(20));
    // The turn object's id stands for CurrentArmy, so it finds nothing until that pointer is set.
    EXPECT_EQ(game.FindArmy(kTurnObjectId, kFindFixedArmy), nullptr);
    game.CurrentArmy = Token(25);
    EXPECT_EQ(game.FindArmy(kTurnObjectId, kFindFixedArmy), Token(25));
    // Id -4 - i names fixed army i: -4 is army 0 and -12 is army 8. The two ids after them, -13
    // and -14, are the sides of the automatic combat, answered by the combat part.
    for (int i = 0; i < kFixedArmyCount; ++i) EXPECT_EQ(game.FindArmy(-4 - i, kFindFixedArmy), Token(i));
    EXPECT_EQ(game.FindArmy(-13, kFindFixedArmy), Token(10));
    EXPECT_EQ(game.FindArmy(-14, kFindFixedArmy), Token(11));
    // Id -5 is a valid fixed army, but the write scope does not take in fixed armies. Id -15 lies
    // past the last fixed id, so the wider read scope finds nothing either.
    EXPECT_EQ(game.FindArmy(-5, kFindWriteScope), nullptr);
    EXPECT_EQ(game.FindArmy(-15, kFindReadScope), nullptr);

    // The way back from pointer to id: the game compares with the armies it knows itself, and only
    // an army it does not recognise gets its id from the world.
    EXPECT_EQ(game.GetSpriteId(Token(25)), kTurnObjectId);
    EXPECT_EQ(game.GetSpriteId(Token(8)), kTemporaryArmyId);
    EXPECT_EQ(game.GetSpriteId(Token(11)), kAutocalcDefenderId);
    EXPECT_EQ(game.GetSpriteId(Token(20)), 300);
    // The cast picks the overload for armies, as a bare nullptr would fit the sprite one as well.
    EXPECT_EQ(game.GetSpriteId(static_cast<const Army*>(nullptr)), -1);
}

TEST(GameWithoutWorldTest, LookupsFindNothing) {
    Game g;
    EXPECT_EQ(g.FindSprite(200, 0), nullptr);
    EXPECT_EQ(g.FindArmy(200, kFindReadScope), nullptr);
    EXPECT_EQ(g.FindArmy(-4, kFindReadScope), nullptr);
    EXPECT_EQ(g.FindBuilding(kTempBuildingId, kFindStaticBuilding), nullptr);
    EXPECT_EQ(g.FindCity(200, kFindSprite), nullptr);
    EXPECT_EQ(g.GetSpriteId(static_cast<const Sprite*>(nullptr)), -1);
    // These three calls have no result to compare. The test passes if they return with no part
    // attached.
    g.RemoveSprite(nullptr);
    g.Reset();
    g.FreeRemovedSprites();
}

}  // namespace
}  // namespace qorse
