// Two whole games in one process: each its own App, Game, interpreter and world, the two
// computers of one network game on the in-process network, started by the same script. The
// game's state must come out the same on both, and nothing one game does may reach the other.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "messages/message_types.h"
#include "support/lockstep_computer.h"

namespace qorse {
namespace {

// The message of this test's replicated rule: each computer that runs it draws from its
// game's generator and adds the draw to the player's gold, as a rule of the game would.
constexpr int kDrawType = ORDERS;

constexpr const char* kStartScript = R"(
100 dict begin
2 newgame
2 1 setmodeticktime
gamemode
/turns 0 def
{ /turns turns 1 add def } turnchangeproc
)";

struct Computer : testing::LockstepComputer {
    Computer(net::InProcessNetwork& network, int number) : LockstepComputer(network, number) {
        frame.lockstep().Handlers().Register(kDrawType, [this](const GameMessage& m) {
            const int32_t player = m.PayloadI32(0);
            const int32_t draw = app.game.Random(0, 999);
            draws.push_back(draw);
            Player* p = app.game.GetPlayer(player);
            int32_t gold = 0;
            if (p && p->GetResourceValue(kGold, kStock, &gold))
                app.game.OnSetPlayerData(player, kStock, kGold, gold + draw * 256);
        });
    }

    Interpreter& in() { return *app.interpreter; }
    Game& game() { return app.game; }
    // The player of this computer's interface.
    int32_t local_player() const { return app.LocalSelection().player; }
    int32_t Variable(const char* name) {
        in().ClearStack();
        in().ExecuteText(name);
        int32_t v = -1;
        in().PopInt(&v);
        return v;
    }
    void PostDraw(int32_t player) {
        GameMessage m(kDrawType);
        m.SetPayloadI32(0, player);
        frame.lockstep().PostGameMessage(m);
    }
    std::vector<int32_t> draws;
};

// What both computers must agree on.
struct GameState {
    int32_t tick, turn, current_player, random_state, turns_seen;
    std::vector<int32_t> draws;
    std::vector<int32_t> stocks;  // player, resource, kind
    bool operator==(const GameState&) const = default;
};

GameState StateOf(Computer& c) {
    GameState s{c.game().TickCounter, c.game().Turn, c.game().CurrentPlayer, c.game().RandomState,
                c.Variable("turns"), c.draws, {}};
    for (Player& p : c.game().Players)
        for (int32_t r = 0; r < kResourceCount; ++r)
            for (int32_t k : {kTurnStartStock, kStock}) {
                int32_t v = 0;
                p.GetResourceValue(r, k, &v);
                s.stocks.push_back(v);
            }
    return s;
}

class TwoGamesTest : public ::testing::Test {
protected:
    Computer& computer(int n) { return computers_[static_cast<size_t>(n - 1)]; }
    // One pass of every computer's main loop, in which a game that has reached the tick
    // ticks no more; the injected clocks move on by a tick time.
    void Step(int32_t last_tick) {
        computers_.StepWith([last_tick](Computer& c) { c.Frame(c.game().TickCounter < last_tick); });
    }

    testing::LockstepGames<Computer> computers_{2};
};

TEST_F(TwoGamesTest, TwoGamesSideBySideStayEqualAndKeepTheirOwnRandomState) {
    for (int n = 1; n <= 2; ++n) computer(n).Run(kStartScript);
    // The second computer's interface plays the second player.
    computer(2).app.CurrentSelection = 1;
    ASSERT_EQ(computer(1).local_player(), 0);
    ASSERT_EQ(computer(2).local_player(), 1);

    constexpr int32_t kTicks = 1000;
    int steps = 0;
    while (computer(1).game().TickCounter < kTicks || computer(2).game().TickCounter < kTicks) {
        ASSERT_LT(++steps, 20 * kTicks) << "the games stopped advancing";
        // While it is its player's turn, a computer's interface changes stocks, asks for
        // draws and, now and then, ends the turn: each through a game message. The wandering
        // monsters end their turn by themselves, on the first computer, which controls them.
        if (steps % 37 == 0 && computer(1).game().TickCounter < kTicks - 100) {
            for (int n = 1; n <= 2; ++n) {
                Computer& c = computer(n);
                const int32_t p = c.local_player();
                if (c.game().CurrentPlayer != p) continue;
                c.Run(std::to_string(p) + " 1 " + std::to_string(steps % 5) + " " +
                      std::to_string(steps % 11 - 3) + " nsetplayerdata");
                c.PostDraw(p);
                if (steps % 2 == 0) c.Run("endturn");
            }
        }
        Step(kTicks);
    }
    // The messages in flight are done.
    for (int i = 0; i < 200; ++i) Step(kTicks);

    const GameState one = StateOf(computer(1));
    const GameState two = StateOf(computer(2));
    EXPECT_EQ(one.tick, kTicks);
    EXPECT_GT(one.turns_seen, 5) << "turns passed";
    EXPECT_GT(one.draws.size(), 5u) << "draws were made";
    EXPECT_NE(one.random_state, 1);
    EXPECT_TRUE(one == two) << "tick " << one.tick << "/" << two.tick << ", turn " << one.turn << "/"
                            << two.turn << ", random " << one.random_state << "/" << two.random_state;

    // The generators are the games' own: a change to one shows up there alone.
    Game probe;
    probe.RandomState = computer(2).game().RandomState;
    computer(1).game().RandomState = 12345;
    EXPECT_EQ(computer(2).game().RandomState, probe.RandomState);
    const int32_t draw_two = computer(2).game().Random(0, 999999);
    EXPECT_EQ(draw_two, probe.Random(0, 999999));
    EXPECT_EQ(computer(1).game().RandomState, 12345);
    Game fresh;
    fresh.RandomState = 12345;
    EXPECT_EQ(computer(1).game().Random(0, 999999), fresh.Random(0, 999999));
    EXPECT_EQ(computer(2).game().RandomState, probe.RandomState);
}

}  // namespace
}  // namespace qorse
