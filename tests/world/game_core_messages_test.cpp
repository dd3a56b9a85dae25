// The game-core messages that change armies and the map, as every computer runs them: each
// row a record as the dispatcher gives it and what it must leave behind.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/computer_players.h"
#include "app/app.h"
#include "armies/army.h"
#include "armies/army_kinds.h"
#include "cities/city.h"
#include "combat/combat_state.h"
#include "magic/magic.h"
#include "game/game_messages.h"
#include "support/log_reader.h"
#include "support/program_world.h"
#include "world/map.h"

namespace qorse {
namespace {

// These tests build a whole app with a world attached, hand it records as if they had arrived over
// the network, and check the armies, cells and players left behind. A record is encoded into a
// GameMessage, and Run passes it to the handler of its type in the game's table. The two tests on
// combat messages skip the handlers and call the game's own checks directly. Most rows in a table
// share one world, so each starts from what the row before it left. The map is 10 by 8, and a
// location is x + kWidth * y.
constexpr int32_t kWidth = 10;

// Unit types 0..9; types 3 and 4 are a warrior's, type 2 a wizard's.
class TypedArmies : public FixedArmies {
public:
    // The number of types matters to the tests: type 10 is the first one outside the table. Types
    // not named here keep UnitType's default and must give units without a champion record.
    TypedArmies() {
        unit_types.Allocate(10);
        for (int32_t i = 0; i < 10; ++i) {
            UnitType t;
            if (i == 3 || i == 4) t.special_unit_type = 1;
            if (i == 2) t.special_unit_type = 0;
            unit_types.Append(t);
        }
    }
};

using testing::UnitOf;


class GameCoreMessagesTest : public ::testing::Test {
protected:
    // The world as the program builds it, with an armies part that has unit types.
    void SetUp() override {
        // The kinds are registered first because the World is constructed from them.
        SpriteKinds kinds;
        RegisterArmyKinds(kinds);
        RegisterCityKinds(kinds);
        RegisterMagicKinds(kinds);
        auto world = std::make_unique<World>(app_.game, kinds);
        // Ownership moves into the game's parts below, so the fixture keeps a plain pointer. It
        // stays good because only the unique_ptr moves, not the World.
        world_ = world.get();
        GameParts parts;
        parts.world = std::move(world);
        parts.armies = std::make_unique<TypedArmies>();
        auto cities = std::make_unique<CitiesState>();
        // The world uses the same cities object that the parts own, so the pointer is taken before
        // the move.
        world_->cities = cities.get();
        parts.cities = std::move(cities);
        parts.combat = std::make_unique<CombatState>();
        parts.ai = std::make_unique<ComputerPlayers>(app_.game);
        app_.game.Attach(std::move(parts));
        map().Create(kWidth, 8, true);
        app_.LocalSelection().view_mode = kScrollingMapScreen;
    }
    Map& map() { return world_->map(); }
    // Works on a copy, because the id is stamped into the message before a handler sees it. A type
    // with no row in the table runs nothing, so a new test should check an effect and not just
    // that Run returned.
    void Run(const GameMessage& m) {
        GameMessage msg = m;
        msg.set_id(1 + 256);
        for (const MessageHandlerEntry<Game>& row : GameMessageHandlers())
            if (row.type == msg.type()) {
                // A failed ASSERT leaves Run only; the calling test goes on.
                ASSERT_TRUE(row.handle(app_.game, msg));
            }
    }
    // The units are added before the army goes on the map. The tests never delete the army
    // themselves; they go on using the returned pointer after AddSprite.
    Army* ArmyWith(int32_t owner, int32_t location, std::initializer_list<Unit> units) {
        auto* a = new Army(owner);
        for (const Unit& u : units) a->AddUnit(u);
        map().AddSprite(a, location);
        return a;
    }

    App app_;
    World* world_ = nullptr;
};

TEST_F(GameCoreMessagesTest, UnitsAreExchangedOnlyWithinTheArmy) {
    // The third argument makes a champion: 0 the wizard with serial 11, 1 the warrior with serial
    // 12. Serial 10 is a plain unit.
    Army* a = ArmyWith(0, 5, {UnitOf(1, 10), UnitOf(2, 11, 0), UnitOf(4, 12, 1)});
    struct Row {
        const char* name;
        UnitPairMessage msg;
        std::vector<int32_t> serials;  // of the units afterwards
    };
    // The rows run in order on one army. Serials 10, 11, 12 become 12, 11, 10 by exchanging units
    // 0 and 2. Index 3 is the first past the end and changes nothing. In the last row unit 1,
    // serial 10, goes to the champion at index 2, serial 12, and so ends up behind it.
    const Row rows[] = {
        {"two units", {SWITCH_UNITS, a->id, 0, 2}, {12, 11, 10}},
        {"a unit index beyond the army", {SWITCH_UNITS, a->id, 0, 3}, {12, 11, 10}},
        {"no such army", {SWITCH_UNITS, a->id + 1, 0, 1}, {12, 11, 10}},
        // The wizard's group (itself and the plain unit) comes before the warrior.
        {"two champions", {SWITCH_COMMANDERS, a->id, 0, 1}, {11, 10, 12}},
        {"a champion and a plain unit", {SWITCH_COMMANDERS, a->id, 0, 1}, {11, 10, 12}},
        {"a unit into a champion's group", {SET_UNIT_COMMANDER, a->id, 1, 2}, {11, 12, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Run(Encode(row.msg));
        std::vector<int32_t> serials;
        for (int32_t i = 0; i < a->unit_count; ++i) serials.push_back(a->units[static_cast<size_t>(i)].unique_id);
        EXPECT_EQ(serials, row.serials);
    }
}

TEST_F(GameCoreMessagesTest, StopArmyStopsItOrSaysThereIsNone) {
    Army* a = ArmyWith(0, 5, {UnitOf(1, 1)});
    // Step 2 goes one cell to the right, so three of them lead from location 5 to the destination
    // 8 set below.
    const uint8_t steps[] = {2, 2, 2};
    ASSERT_TRUE(a->SetPath(steps));
    a->destination = 8;
    a->flags |= kArmyMoving | kArmyThinking | kArmyLongMove;
    Run(Encode(StopArmyMessage{a->id, 99}));
    EXPECT_TRUE(a->PathSteps().empty());
    EXPECT_EQ(a->path_position, -1);
    EXPECT_EQ(a->destination, a->location) << "it stands where it stopped";
    // All three flags were set before the stop; moving and long move must go, thinking must stay.
    EXPECT_EQ(a->flags & (kArmyMoving | kArmyThinking | kArmyLongMove), kArmyThinking)
        << "a path still awaited arrives";
    // The capture has to exist before Run, or the handler's line would not be in its text.
    testing::DebugCapture debug;
    Run(Encode(StopArmyMessage{a->id + 7, 0}));
    EXPECT_NE(debug.Text().find("msg_StopArmy: no army\r\n"), std::string::npos);
}

TEST_F(GameCoreMessagesTest, MoveArmyTakesOverOnlyItsFlagsAndMovesTheArmyToItsStart) {
    Army* a = ArmyWith(2, 3, {UnitOf(1, 1)});
    // These flags are set beforehand to show which survive an order: selected does, thinking and
    // decision pending do not.
    a->flags |= kArmyThinking | kArmySelected | kArmyDecisionPending;
    app_.game.Players[2].SetControllingComputer(1);
    PathOrder order;
    // The order starts at 13 while the army stands at 3, one row higher, so the move to the start
    // can be seen. Three steps to the right then lead from 13 to 16.
    order.head = {a->id, 77, 0x1u, 3, 13, 16, kArmyMergeAtDestination | kArmyDeath | kArmyConfused, 5, 0};
    order.steps[0] = order.steps[1] = order.steps[2] = 2;
    Run(Encode(MoveArmyMessage{order}));
    EXPECT_EQ(a->location, 13) << "moved to the start first";
    EXPECT_EQ(a->PathSteps(), (std::vector<uint8_t>{2, 2, 2}));
    EXPECT_EQ(a->destination, 16);
    EXPECT_EQ(a->destination_army, 77);
    EXPECT_EQ(a->destination_event, 5);
    // Merge and confused come over from the order, but kArmyDeath does not, although the order
    // carries it. The new-sprite flag is masked out because it is not under test.
    EXPECT_EQ(a->flags & ~kSpriteFlagNew,
              kArmySelected | kArmyMoving | kArmyMergeAtDestination | kArmyConfused) << std::hex << a->flags;
    EXPECT_EQ(app_.game.ActionThisTick, 1);
    // A prisoner mask drops the target army; zero steps give no path.
    order.head.prisoner_mask = 0x2;
    order.head.step_count = 0;
    // The same order is sent again with only the head changed. The three steps are still in the
    // array, so the empty path comes from the step count alone.
    Run(Encode(MoveArmyMessage{order}));
    EXPECT_EQ(a->destination_army, -1);
    EXPECT_TRUE(a->PathSteps().empty());
    EXPECT_EQ(a->path_position, -1);
}

TEST_F(GameCoreMessagesTest, AddUnitJoinsTheOwnersArmyOrMakesOneBesideAnotherPlayers) {
    Army* mine = ArmyWith(1, 2 + kWidth * 2, {UnitOf(1, 100)});
    Army* theirs = ArmyWith(4, 6 + kWidth * 2, {UnitOf(1, 101)});
    // A known start for the serials: the three rows that succeed use 40, 41 and 42.
    app_.game.WorldUnitSerial = 40;
    struct Row {
        const char* name;
        AddUnitMessage msg;
        int32_t army_at;  // where the unit must end up; -1 nowhere
        int32_t units_there;
    };
    // A record holds x, y, owner, type and facing. The third row asks for (6, 2), where player 4's
    // army stands, and the new army must appear at (5, 1), location 15. Type 10 and owner 16 are
    // refused.
    const Row rows[] = {
        {"into the player's army", {2, 2, 1, 3, -1}, 2 + kWidth * 2, 2},
        {"a new army on an empty cell", {0, 5, 1, 0, 6}, kWidth * 5, 1},
        {"beside another player's army", {6, 2, 1, 0, -1}, 5 + kWidth * 1, 1},
        {"a type outside the table", {0, 0, 1, 10, -1}, -1, 0},
        {"no player", {0, 0, 16, 0, -1}, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Read before the message, since adding a unit gives it this serial and moves the counter
        // on by one.
        const int32_t serial = app_.game.WorldUnitSerial;
        Run(Encode(row.msg));
        if (row.army_at < 0) {
            // A refused record must not use up a serial. Later units take their ids from this
            // counter, so it has to move in the same way on every computer.
            EXPECT_EQ(app_.game.WorldUnitSerial, serial);
            continue;
        }
        Sprite* s = map().SpriteAt(row.army_at, kSpriteArmy);
        ASSERT_NE(s, nullptr);
        auto* army = static_cast<Army*>(s);
        EXPECT_EQ(army->owner, 1);
        ASSERT_EQ(army->unit_count, row.units_there);
        // The units are arranged in their groups: the new unit is found by its serial, and a
        // champion leads the first group.
        int32_t at = -1;
        // Adding a champion can move it ahead of units already there, so the last index is not a
        // reliable place to look.
        for (int32_t i = 0; i < army->unit_count; ++i)
            if (army->units[static_cast<size_t>(i)].unique_id == serial) at = i;
        ASSERT_GE(at, 0);
        const Unit& added = army->units[static_cast<size_t>(at)];
        EXPECT_EQ(added.type, row.msg.unit_type);
        EXPECT_EQ(added.unique_id, serial);
        EXPECT_EQ(added.HasChampionRecord(), row.msg.unit_type == 3);
        if (added.HasChampionRecord()) {
            EXPECT_EQ(at, 0);
        }
        EXPECT_EQ(app_.game.WorldUnitSerial, serial + 1);
        // A facing of -1 asks for none in particular, so there is nothing to compare.
        if (row.msg.facing >= 0) {
            EXPECT_EQ(army->facing, row.msg.facing);
        }
        EXPECT_TRUE(app_.game.Players[1].flags & kPlayerPredictionStale);
    }
    EXPECT_EQ(theirs->unit_count, 1) << "another player's army takes no unit";
    EXPECT_EQ(mine->unit_count, 2);
    // Here the type comes before the owner, the other way round from the record: 10 is the type, 1
    // the player.
    EXPECT_EQ(app_.game.SendAddUnit(0, 0, 10, 1), 0) << "not posted for a type outside the table";
}

TEST_F(GameCoreMessagesTest, TerrainEditsChangeTheCellsOnTheMapOnly) {
    // Tile t shows type t and fits beside anything: the fitted tile of a type is its number.
    std::string text = "TILES=8,1\nTILESIZE=32,32\n";
    // Types 0 to 5 get one tile each with the same number, so the tile found in a cell tells which
    // type was set.
    for (int t = 0; t < 6; ++t) {
        text += "TERRAINTYPE=" + std::to_string(t) + ",0,\"T\",0,0,0,0,0,0,0,0\n";
        text += "TILE=" + std::to_string(t) + "," + std::to_string(t) + ",*,*,*,*,*,*,*,*\n";
    }
    ASSERT_EQ(map().tile_set.LoadText({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "T.TIL"), 1);
    // Column 12 wraps to 2 and row -1 to 7, which is location 72.
    Run(Encode(SetTerrainMessage{kWidth + 2, -1, 5}));  // wraps to (2, 7)
    EXPECT_EQ(map().Cells()[static_cast<size_t>(2 + kWidth * 7)].tile, 5);
    Run(Encode(PaintTerrainMessage{3, 4}));
    EXPECT_EQ(map().Cells()[3].tile, 4);
    // Location 80 is the first past the grid, whose cells run from 0 to 79.
    Run(Encode(PaintTerrainMessage{kWidth * 8, 4}));  // outside: nothing
    Run(Encode(PaintElevationMessage{kWidth + 1, 6, 1.5f}));
    // Painting location 11 raises four cells: itself, the one to its right, the one below and the
    // one diagonal to it, 11, 12, 21 and 22.
    for (int32_t l : {kWidth + 1, kWidth + 2, 2 * kWidth + 1, 2 * kWidth + 2})
        EXPECT_FLOAT_EQ(map().Cells()[static_cast<size_t>(l)].elevation, 1.5f) << l;
    EXPECT_EQ(map().paint_terrain, 6);
    // The change is added to what is there: 1.5 - 1.495 leaves 0.005, which is under the limit and
    // becomes exactly 0.
    Run(Encode(PaintElevationMessage{kWidth + 1, 6, -1.495f}));
    EXPECT_EQ(map().Cells()[static_cast<size_t>(kWidth + 1)].elevation, 0.0f) << "below 0.01 is sea level";
    // The paints smooth the ground around them; a location before the grid changes nothing.
    const float corner = map().Cells()[0].elevation;
    Run(Encode(PaintElevationMessage{-1, 6, 3.0f}));
    EXPECT_EQ(map().Cells()[0].elevation, corner);
}

// The computers as the posting filter sees them.
class Computers : public NetworkService {
public:
    // The interface requires these overrides, but the test depends only on ThisComputer and
    // HostComputer, which answer with the two fields each row sets.
    void PumpMessages() override {}
    void PulseLockstep() override {}
    void SendPulse() override {}
    void Disconnect() override {}
    int PostGameMessage(GameMessage&) override { return 1; }
    void OnServiceCommand(uint32_t, intptr_t) override {}
    bool GetLobbySessionName(std::string*) override { return false; }
    bool SpawnLobbyStub(const std::string&) override { return false; }
    int ThisComputer() override { return here; }
    int HostComputer() override { return host; }
    int here = 1;
    int host = 1;
};

// In a battle, army orders go out only from the computer that decides for its sides: both
// people, anyone; one computer player, the person's computer; two, the host.
TEST_F(GameCoreMessagesTest, CombatOrdersArePostedOnlyByTheComputerThatDecidesForTheSides) {
    Computers computers;
    // The services hold a plain pointer to a local object. It is cleared at the end of the test,
    // before the object goes, so nothing in between may return early, as a failed ASSERT would.
    app_.services.net = &computers;
    Game& g = app_.game;
    g.FindArmy(kAttackerArmyId, kFindFixedArmy)->owner = 0;
    g.FindArmy(kDefenderArmyId, kFindFixedArmy)->owner = 1;
    // The attacker's player is on computer 1 and the defender's on computer 2, so the rows can
    // tell the two sides' computers apart.
    g.Players[0].SetControllingComputer(1);
    g.Players[1].SetControllingComputer(2);
    g.Players[2].SetControllingComputer(1);
    struct Row {
        const char* name;
        int type;
        bool attacker_ai, defender_ai;
        int here, host;
        bool allowed;
    };
    // When a computer player attacks, the defender's person decides, on computer 2; computer 1 is
    // refused even though it is the host. END_TURN is no army order, so it passes from computer 1
    // while the host is 3.
    const Row rows[] = {
        {"two people, any computer", MOVE_ARMY, false, false, 3, 1, true},
        {"a computer player attacks: the defender's computer", ORDERS, true, false, 2, 1, true},
        {"a computer player attacks: the host", BATCH_ORDERS, true, false, 1, 1, false},
        {"a computer player defends: the attacker's computer", WIELD_ARTIFACT, false, true, 1, 1, true},
        {"a computer player defends: another computer", MOVE_ARMY, false, true, 2, 1, false},
        {"two computer players: the host", MOVE_ARMY, true, true, 3, 3, true},
        {"two computer players: not the host", ORDERS, true, true, 1, 3, false},
        {"other messages always", END_TURN, true, true, 1, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both sides are set for every row, since the last row's settings would otherwise remain.
        g.SetPlayerAI(0, row.attacker_ai);
        g.SetPlayerAI(1, row.defender_ai);
        computers.here = row.here;
        computers.host = row.host;
        GameMessage msg(row.type);
        EXPECT_EQ(g.MayPostCombatMessage(msg) != 0, row.allowed);
    }
    app_.services.net = nullptr;
}

TEST_F(GameCoreMessagesTest, ARecordedLeaveCombatDropsLaterCombatMessages) {
    Game& g = app_.game;
    g.GoCountdown = 40;
    GameMessage leave(LEAVE_COMBAT);
    // The id's low part is 2, and the flag checked below is at index 1, one less.
    leave.set_id(2 + 256 * 9);
    leave.set_phase(2);
    leave.set_execute_tick(50);
    ASSERT_EQ(g.CheckLeaveCombatMessage(leave), 1);
    EXPECT_EQ(g.LeaveCombatFlags[1], 1);
    EXPECT_EQ(g.GoCountdown, 0);
    struct Row {
        const char* name;
        int type;
        int phase;
        uint32_t tick;
        bool passes;
    };
    // The limit is tick 50 itself: 50 and 60 are dropped, 49 passes. The tick counts only for
    // phase 2, and messages such as READY pass whatever their tick.
    const Row rows[] = {
        {"combat orders for a later tick", ORDERS, 2, 60, false},
        {"combat orders for the recorded tick", MOVE_ARMY, 2, 50, false},
        {"combat orders for an earlier tick", ORDERS, 2, 49, true},
        {"orders without a tick stamp", ORDERS, 2, kUnscheduled, true},
        {"campaign messages", MOVE_ARMY, 1, 60, true},
        {"time estimates", TIME_ESTIMATE, 2, 60, true},
        {"ready", READY, 2, 60, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameMessage msg(row.type);
        msg.set_phase(row.phase);
        msg.set_execute_tick(row.tick);
        EXPECT_EQ(g.CheckLeaveCombatMessage(msg) != 0, row.passes);
    }
    // It has phase 2 and tick 50 like the orders that were dropped, so it needs an exception of
    // its own.
    EXPECT_EQ(g.CheckLeaveCombatMessage(leave), 1) << "the recorded one itself";
    // The check may change the message it is given: a transfer is kept by rewriting its phase from
    // 2 to 1.
    GameMessage xfer(XFER);
    xfer.set_phase(2);
    xfer.set_execute_tick(60);
    EXPECT_EQ(g.CheckLeaveCombatMessage(xfer), 1);
    EXPECT_EQ(xfer.phase(), 1) << "moved to the campaign phase";
}

}  // namespace
}  // namespace qorse
