// The player's leader and heirs, the leader's unit type and the indicator aura, through the
// script operators, on a world of armies and cities that the test describes: where the
// leader is found, the SET_LEADER message and its handler, heirs raised to leader, the walk
// over the heirs while its procedure removes armies, and auras made from an aura-type table.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/game_core_operators.h"
#include "messages/message_types.h"
#include "platform/clock.h"
#include "support/null_world.h"
#include "support/operator_tables.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "support/recording_network.h"

namespace qorse {
namespace {

struct TestUnit {
    int32_t type = -1;
    int32_t champion = -1;  // champion type; -1: no champion record
    bool leader = false;
    bool heir = false;
};

struct TestArmy {
    int32_t owner = -1;
    bool prisoner = false;
    int32_t current_unit = 0;
    std::vector<TestUnit> units;
};

// Armies by id; an id that is also in `cities` is a city, and its army is the city's army.
// Sprites are told apart by id only, so the tokens handed out are never looked into.
alignas(16) char sprite_token[16];

class LeaderWorld : public testing::NullWorld {
public:
    Sprite* FindSprite(int32_t id, int32_t type) override {
        const bool city = cities.count(id) != 0;
        const bool found = type == 3 ? city : type == 0 && !city && armies.count(id) != 0;
        return found ? reinterpret_cast<Sprite*>(sprite_token) : nullptr;
    }

    int32_t NextArmyId(int32_t after) override {
        auto it = armies.upper_bound(after);
        return it == armies.end() ? -1 : it->first;
    }
    bool GetArmyFacts(int32_t id, ArmyFacts* f) override {
        auto it = armies.find(id);
        if (it == armies.end()) return false;
        const TestArmy& a = it->second;
        f->owner = cities.count(id) ? cities[id] : a.owner;
        f->prisoner = a.prisoner;
        f->unit_count = static_cast<int32_t>(a.units.size());
        f->current_unit = a.current_unit < f->unit_count ? a.current_unit : -1;
        return true;
    }
    bool GetCityFacts(int32_t id, CityFacts* f) override {
        if (!cities.count(id)) return false;
        f->owner = cities[id];
        return true;
    }
    bool GetUnitFacts(int32_t id, int32_t u, UnitFacts* f) override {
        TestUnit* t = Unit(id, u);
        if (!t) return false;
        f->type = t->type;
        f->champion_type = t->champion;
        f->leader = t->leader;
        f->heir = t->heir;
        return true;
    }
    int SetUnitLeader(int32_t id, int32_t u, bool flag) override { return Mark(id, u, &TestUnit::leader, flag); }
    int SetUnitHeir(int32_t id, int32_t u, bool flag) override { return Mark(id, u, &TestUnit::heir, flag); }

    TestUnit* Unit(int32_t id, int32_t u) {
        auto it = armies.find(id);
        if (it == armies.end() || u < 0 || u >= static_cast<int32_t>(it->second.units.size())) return nullptr;
        return &it->second.units[static_cast<size_t>(u)];
    }
    int Mark(int32_t id, int32_t u, bool TestUnit::*mark, bool flag) {
        TestUnit* t = Unit(id, u);
        if (!t || t->champion < 0) return 0;
        t->*mark = flag;
        return 1;
    }

    std::map<int32_t, TestArmy> armies;
    std::map<int32_t, int32_t> cities;  // id -> owner
};

class TypeTables : public ArmiesPart {
public:
    Army* FixedArmy(int) override { return nullptr; }
    void ResetFixedArmies() override {}
    void ClearUnitRegistry() override {}
    int32_t UnitTypeCount() override { return unit_table ? static_cast<int32_t>(unit_types.size()) : -1; }
    bool GetUnitType(int32_t t, UnitTypeFacts* f) override {
        if (!unit_table || t < 0 || t >= static_cast<int32_t>(unit_types.size())) return false;
        *f = unit_types[static_cast<size_t>(t)];
        return true;
    }
    int32_t AuraTypeCount() override { return static_cast<int32_t>(aura_types.size()); }
    bool GetAuraType(Game& /*game*/, int32_t t, AuraTypeFacts* f) override {
        if (t < 0 || t >= static_cast<int32_t>(aura_types.size())) return false;
        *f = aura_types[static_cast<size_t>(t)];
        return true;
    }

    bool unit_table = true;
    std::vector<UnitTypeFacts> unit_types{{1, 2, 0}, {3, 5, 1}, {4, 6, -1}};
    std::vector<AuraTypeFacts> aura_types;
};

// Every posted message is kept; SET_LEADER is delivered at once, as a game on one computer
// would run it.
class DeliveringNet : public testing::RecordingNetwork {
public:
    int PostGameMessage(GameMessage& m) override {
        words.push_back({m.type(), m.PayloadI32(0), m.PayloadI32(4)});
        if (m.type() == SET_LEADER && game) game->OnSetLeader(m.PayloadI32(0), m.PayloadI32(4));
        return 1;
    }

    std::vector<std::array<int32_t, 3>> words;  // type, first and second payload word
    Game* game = nullptr;                         // whose SET_LEADER handler runs
};

// A layer remembers which slot it plays and its action.
struct FakeLayer : OwnedKelPlayer {
    int SetKel(int32_t s) override {
        slot = s;
        return 1;
    }
    int SetAction(int32_t a) override {
        action = a;
        return 1;
    }
    void Refresh() override {}
    int32_t slot = -1;
    int32_t action = -1;
};

class FakeKels : public KelService {
public:
    int32_t CreateFlagKel(const char*) override { return -1; }
    int ReloadKel(int32_t, const char*) override { return 0; }
    int UnloadKel(int32_t) override { return 0; }
    std::unique_ptr<OwnedKelPlayer> CreateKelPlayer(int32_t slot) override {
        ++created;
        auto layer = std::make_unique<FakeLayer>();
        layer->SetKel(slot);
        return layer;
    }
    int created = 0;
};

// army ->: the army goes from the world, as a script's disband would take it.
void op_testremovearmy(Interpreter& in) {
    int32_t id;
    if (in.PopInt(&id)) static_cast<LeaderWorld*>(GameOf(in)->world())->armies.erase(id);
}

void op_testnull(Interpreter& in) { in.Push(kNullObject); }

constexpr OperatorEntry kTestOperators[] = {{"testremovearmy", op_testremovearmy}, {"testnull", op_testnull}};

class PlayerLeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseTestClock(true);
        app = std::make_unique<App>();
        auto w = std::make_unique<LeaderWorld>();
        world = w.get();
        auto t = std::make_unique<TypeTables>();
        tables = t.get();
        GameParts parts;
        parts.world = std::move(w);
        parts.armies = std::move(t);
        app->game.Attach(std::move(parts));
        ops = testing::OperatorsOf({GameCoreOperators(), PlayerOperators(), kTestOperators});
        app->AdoptInterpreter(std::make_unique<Interpreter>(ops, std::span<const ConstantEntry>{}));
        runner_.Attach(in());
        app->services.net = &net;
        net.game = &app->game;
        app->game.Kels = &kels;
        app->game.NewGame(5);
        Describe();
    }
    void TearDown() override {
        app.reset();
        platform::UseTestClock(false);
    }
    Interpreter& in() { return *app->interpreter; }
    Game& game() { return app->game; }

    // Player 1: a warrior leader (10/1); two heirs and a plain unit (11); a prisoner's heir
    // (13); a city whose army shows its warrior (20, current unit 1) with a thief heir first.
    // Player 2 has its own leader (12); an army without owner holds an heir (14); player 4 has
    // an heir and no leader (15); city 21 of player 1 has an empty army.
    void Describe() {
        world->armies = {
            {10, {1, false, 0, {{2}, {1, 1, true}}}},
            {11, {1, false, 0, {{0, 0, false, true}, {2}, {0, 0, false, true}}}},
            {12, {2, false, 0, {{1, 1, true}}}},
            {13, {1, true, 0, {{0, 0, false, true}}}},
            {14, {-1, false, 0, {{0, 0, false, true}}}},
            {15, {4, false, 0, {{0, 0, false, true}}}},
            {20, {-1, false, 1, {{0, 2, false, true}, {1, 1}}}},
            {21, {-1, false, 0, {}}},
        };
        world->cities = {{20, 1}, {21, 1}};
    }

    // Runs the text on an empty stack: the integers it leaves (bottom first) and then, after
    // " | ", the error lines it wrote.
    std::string Run(std::string_view text) { return runner_.RunForIntegers(text); }

    struct Case {
        const char* text;
        const char* result;
    };
    // Each case on the world as Describe makes it.
    void CheckEach(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            Describe();
            for (Player& p : game().Players) {
                p.leader_army = -1;
                p.leader_type = -1;
                p.leader_unit_type = -1;
            }
            EXPECT_EQ(Run(c.text), c.result) << c.text;
        }
    }

    testing::TempFolder dir_{"player_leader"};
    testing::ScriptRunner runner_{dir_ / "errors.log"};
    LeaderWorld* world = nullptr;
    TypeTables* tables = nullptr;
    DeliveringNet net;
    FakeKels kels;
    std::vector<OperatorEntry> ops;
    std::unique_ptr<App> app;
};

TEST_F(PlayerLeaderTest, TheLeaderIsSoughtInItsLastArmyFirstThenInEveryArmy) {
    Player& p = game().Players[1];
    EXPECT_EQ(Run("1 getleaderlocation"), "10 1");
    EXPECT_EQ(p.leader_army, 10);
    EXPECT_EQ(p.leader_type, 1);
    EXPECT_EQ(p.leader_unit_type, 1);

    // The leader joined army 11: the walk finds it there and remembers that army.
    world->armies[10].units.pop_back();
    world->armies[11].units.push_back({0, 2, true});
    EXPECT_EQ(Run("1 getleaderlocation"), "11 3");
    EXPECT_EQ(p.leader_army, 11);
    EXPECT_EQ(p.leader_type, 2);
    EXPECT_EQ(p.leader_unit_type, 0);

    // The remembered army is asked before the walk would reach an earlier army.
    world->armies[10].units.push_back({1, 1, true});
    EXPECT_EQ(Run("1 getleaderlocation"), "11 3");
    // A remembered army that changed hands is not the player's any more.
    world->armies[11].owner = 2;
    EXPECT_EQ(Run("1 getleaderlocation"), "10 1");

    // No leader anywhere: -1 -1, and what the record knew of its leader stays.
    Player& q = game().Players[3];
    q.leader_army = 12;
    q.leader_type = 2;
    EXPECT_EQ(Run("3 getleaderlocation 16 getleaderlocation"), "-1 -1 | getleaderlocation : No such player");
    EXPECT_EQ(q.leader_army, 12);
    EXPECT_EQ(q.leader_type, 2);
}

TEST_F(PlayerLeaderTest, LeaderAndHeirMarksOfUnits) {
    CheckEach({
        {"10 1 isleader? 10 0 isleader? 11 0 isheir? 11 1 isheir? 20 0 isheir?", "-1 0 -1 0 -1"},
        {"99 0 isleader?", " | isleader? : no army"},
        {"10 2 isleader?", " | isleader? : bad unit number"},
        {"10 -1 isheir?", " | isheir? : bad unit number"},
        {"21 0 isheir?", " | isheir? : bad unit number"},
        {"10 \"x\" isleader?", "10 | isleader? : Invalid Operand Type"},
    });
}

TEST_F(PlayerLeaderTest, SetLeaderMovesTheMarkOnEveryComputerThroughItsMessage) {
    CheckEach({
        {"11 0 setleader 1 getleaderlocation 10 1 isleader?", "11 0 0"},
        // A city's leader is its army's current unit, whatever unit was named.
        {"20 0 setleader 1 getleaderlocation 10 1 isleader?", "20 1 0"},
        // The old leader in a city loses its mark too.
        {"20 0 setleader 11 2 setleader 1 getleaderlocation 20 1 isleader?", "11 2 0"},
        // Nothing changes for an unknown sprite, a bad unit index, an army of no player or a
        // city whose army has no unit.
        {"99 0 setleader 11 3 setleader 11 -1 setleader 14 0 setleader 21 0 setleader 1 getleaderlocation",
         "10 1"},
        {"14 0 isleader?", "0"},
        // A unit without a champion record cannot be marked: the old leader has lost its mark
        // already and the player has none.
        {"11 1 setleader 1 getleaderlocation 10 1 isleader?", "-1 -1 0"},
    });
    ASSERT_FALSE(net.words.empty());
    EXPECT_EQ(net.words.front(), (std::array<int32_t, 3>{71, 11, 0}));
}

TEST_F(PlayerLeaderTest, TheNewLeadersTypeGivesTheRecordItsRaceAndFaith) {
    Player& p = game().Players[1];
    EXPECT_EQ(Run("11 0 setleader 1 getleadertype 1 getleaderunittype 1 getplayerrace 1 getplayerfaith"),
              "0 0 1 2");
    // Without a unit-type table the type is unknown: race and faith stay.
    tables->unit_table = false;
    EXPECT_EQ(Run("20 0 setleader 1 getleadertype 1 getleaderunittype"), "1 1");
    EXPECT_EQ(p.race, 1);
    EXPECT_EQ(p.faith, 2);
}

TEST_F(PlayerLeaderTest, SetLeaderUnitTypeTakesTheTypesFieldsFromTheTable) {
    CheckEach({
        {"1 1 setleaderunittype 1 getleaderunittype 1 getleadertype 1 getplayerrace 1 getplayerfaith",
         "1 1 3 5"},
        {"1 3 setleaderunittype 1 getleaderunittype", "-1 | setleaderunittype : error setting leader type"},
        {"1 -2 setleaderunittype", " | setleaderunittype : error setting leader type"},
        {"16 1 setleaderunittype", " | setleaderunittype : No such player"},
    });
    // A network game takes a negative type, and nothing else changes.
    app->NetworkGame = 1;
    EXPECT_EQ(Run("1 1 setleaderunittype 1 -2 setleaderunittype 1 getleaderunittype 1 getleadertype"), "-2 1");
    // Without a table no type is known, not even one that was in it.
    tables->unit_table = false;
    app->NetworkGame = 0;
    EXPECT_EQ(Run("1 0 setleaderunittype 1 getleaderunittype 1 getleadertype"),
              "-2 1 | setleaderunittype : error setting leader type");
}

TEST_F(PlayerLeaderTest, AnHeirRaisedToLeaderSwapsMarksWithTheOldLeader) {
    CheckEach({
        {"11 2 setheirasleader 1 getleaderlocation 10 1 isheir? 10 1 isleader? 11 2 isheir?", "11 2 -1 0 0"},
        // Nobody to demote.
        {"15 0 setheirasleader 4 getleaderlocation", "15 0"},
        {"11 1 setheirasleader", " | setheirasleader : setheirasleader failed - not an heir?"},
        {"14 0 setheirasleader", " | setheirasleader : army has no owner?!"},
        {"11 5 setheirasleader", " | setheirasleader : bad unit number"},
        {"98 0 setheirasleader", " | setheirasleader : no army"},
    });
    // No message, and the record keeps its leader's fields until the leader is sought again.
    Describe();
    net.words.clear();
    Player& p = game().Players[1];
    p.race = 7;
    p.faith = 4;
    EXPECT_EQ(Run("11 0 setheirasleader"), "");
    EXPECT_TRUE(net.words.empty());
    EXPECT_EQ(p.leader_type, 1);
    EXPECT_EQ(p.race, 7);
    EXPECT_EQ(p.faith, 4);
}

TEST_F(PlayerLeaderTest, HeirsAreWalkedInArmyOrderWhileTheProcedureChangesTheWorld) {
    CheckEach({
        // Prisoners and other players' armies are left out; a city's army is the player's.
        {"1 { } enumplayerheirs", "11 0 11 2 20 0"},
        {"1 { exit } enumplayerheirs", "11 0"},
        {"4 { } enumplayerheirs 0 { } enumplayerheirs", "15 0"},
        // The procedure removes the army it is given: its second heir is not visited.
        {"1 { exch dup testremovearmy exch } enumplayerheirs", "11 0 20 0"},
        {"1 testnull enumplayerheirs", ""},
        {"16 { } enumplayerheirs", " | enumplayerheirs : No such player"},
    });
}

TEST_F(PlayerLeaderTest, IndicatorAurasAreMadeFromTheirTypes) {
    AuraTypeFacts flame;
    flame.layer_kels[0] = 5;
    flame.layer_kels[2] = 7;
    flame.speed = 9;
    AuraTypeFacts glow;
    glow.layer_kels[3] = 6;
    tables->aura_types = {flame, glow};
    const Aura& aura = game().Players[1].aura;
    auto layer = [&](int i) { return static_cast<const FakeLayer*>(aura.layers[static_cast<size_t>(i)].get()); };

    EXPECT_EQ(Run("1 0 42 setplayerindicatoraura 1 getplayerindicatoraura"), "0 42");
    ASSERT_TRUE(layer(0) && layer(2));
    EXPECT_FALSE(layer(1) || layer(3));
    EXPECT_EQ(layer(0)->slot, 5);
    EXPECT_EQ(layer(2)->slot, 7);
    EXPECT_EQ(layer(2)->action, 3);
    EXPECT_EQ(aura.speed, 9);

    struct SpeedCase {
        int32_t action, speed;
    } speeds[] = {{0, 4}, {1, 2}, {2, 9}, {5, 9}};
    for (const SpeedCase& c : speeds) {
        game().Players[1].aura.SetAction(c.action);
        EXPECT_EQ(aura.speed, c.speed) << c.action;
        EXPECT_EQ(layer(0)->action, c.action);
    }

    // After a screen-mode change the auras take their types again: layers follow the table,
    // the players that stay are kept.
    tables->aura_types[0].layer_kels[0] = 8;
    tables->aura_types[0].layer_kels[2] = -1;
    const FakeLayer* kept = layer(0);
    const int created = kels.created;
    game().RefreshPlayerAuras();
    EXPECT_EQ(layer(0), kept);
    EXPECT_EQ(layer(0)->slot, 8);
    EXPECT_EQ(layer(0)->action, 3);
    EXPECT_EQ(layer(2), nullptr);
    EXPECT_EQ(kels.created, created);
    EXPECT_EQ(game().Players[2].aura.type, -1) << "an aura never set stays clear";

    // A type the table does not hold clears the aura and keeps the owner data.
    EXPECT_EQ(Run("1 2 5 setplayerindicatoraura 1 getplayerindicatoraura"), "-1 42");
    for (int i = 0; i < kAuraLayers; ++i) EXPECT_EQ(layer(i), nullptr) << i;
    EXPECT_EQ(Run("1 1 6 setplayerindicatoraura 1 getplayerindicatoraura"), "1 6");
    EXPECT_EQ(layer(3)->slot, 6);
    game().Reset();
    EXPECT_EQ(aura.type, -1);
    EXPECT_EQ(layer(3), nullptr);
}

}  // namespace
}  // namespace qorse
