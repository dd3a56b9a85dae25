// The game settings' operators against their table (results, errors and what they leave on
// the stack), the next active player, and the REENTER and NETMERGE messages.

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/game_settings.h"
#include "support/log_reader.h"
#include "support/null_world.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "support/recording_network.h"

namespace qorse {
namespace {

// Sprites and armies that exist by id. The handlers only ask whether each exists, so the
// objects answered are markers that nobody reads.
class MarkerWorld : public testing::NullWorld {
public:
    Sprite* FindSprite(int32_t id, int32_t type) override {
        for (const auto& [i, t] : sprites)
            if (i == id && t == type) return reinterpret_cast<Sprite*>(&marker_);
        return nullptr;
    }
    // The answer goes out twice: decided is true only for an id in armies, and the pointer is null
    // exactly when decided is false. The flags are kept whether or not the army is found, so a
    // test can see which scope the last lookup asked for.
    Army* FindMapArmy(int32_t id, int32_t flags, int32_t, bool* decided) override {
        *decided = armies.count(id) != 0;
        last_flags = flags;
        return *decided ? reinterpret_cast<Army*>(&marker_) : nullptr;
    }
    std::vector<std::pair<int32_t, int32_t>> sprites;  // id, type
    std::set<int32_t> armies;
    int32_t last_flags = 0;

private:
    // Sprite and army lookups both answer the address of this one buffer, so a result tells only
    // that the object exists, not which one it is. The bytes are never a real Sprite or Army and
    // must not be read through the cast pointer.
    alignas(16) std::array<unsigned char, 64> marker_{};
};

using CapturingNet = testing::RecordingNetwork;

class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto w = std::make_unique<MarkerWorld>();
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
        // The game then owns the world, and the pointer is good for as long as app lives.
        world = w.get();
        GameParts parts;
        parts.world = std::move(w);
        app.game.Attach(std::move(parts));
        app.services.net = &net;
        app.AdoptInterpreter(std::make_unique<Interpreter>(GameSettingsOperators(), std::span<const ConstantEntry>{}));
        // The runner is bound to the interpreter itself, so this has to follow AdoptInterpreter,
        // which puts one into app.
        runner_.Attach(*app.interpreter);
    }
    // The app borrows net through a raw pointer, so the link is cut before the fixture's members
    // are destroyed.
    void TearDown() override { app.services.net = nullptr; }
    Game& game() { return app.game; }

    struct Case {
        const char* text;
        const char* result;  // the integers left, bottom first, then " | " and each error line
    };
    // The rows run in order against the same app and nothing is reset between them, so a setting
    // made by one row is what the next row reads. The script text is printed with a failure to
    // tell the rows apart.
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(runner_.RunForIntegers(c.text), c.result) << c.text;
    }

    testing::TempFolder dir_{"game_settings"};
    // The log path is built from dir_, so dir_ must stay declared above this member.
    testing::ScriptRunner runner_{dir_ / "errors.log"};
    CapturingNet net;
    MarkerWorld* world = nullptr;
    App app;
};

TEST_F(GameSettingsTest, DifficultyAndStartingLeaderTypes) {
    // The rows build on one another. 2.9 loses its fraction and stores 2, and the three refused
    // values after it leave that 2 for the getter to push. On an empty stack one operator reports
    // two errors, the underflow and then the missing number. The accepted values are 0 to 2 for
    // the difficulty and for the leader type, and 0 to 7 for the faith.
    Check({
        {"getdifficultylevel", "1"},
        {"0 setdifficultylevel getdifficultylevel", "0"},
        {"2.9 setdifficultylevel getdifficultylevel", "2"},
        {"3 setdifficultylevel getdifficultylevel", "2 | setdifficultylevel : invalid difficulty level"},
        {"-1 setdifficultylevel getdifficultylevel", "2 | setdifficultylevel : invalid difficulty level"},
        {"/x setdifficultylevel getdifficultylevel", "2 | setdifficultylevel : Invalid Operand Type"},
        {"setdifficultylevel", " | setdifficultylevel : Operand Stack Underflow | setdifficultylevel : Invalid Operand Type"},
        {"7 getfaithstartingleadertype", "0"},
        {"7 2 setfaithstartingleadertype 7 getfaithstartingleadertype", "2"},
        {"0 1 setfaithstartingleadertype 0 getfaithstartingleadertype", "1"},
        {"8 1 setfaithstartingleadertype", " | setfaithstartingleadertype : no such faith"},
        {"-1 1 setfaithstartingleadertype", " | setfaithstartingleadertype : no such faith"},
        // The faith is checked first: a bad faith with a bad type names the faith.
        {"9 5 setfaithstartingleadertype", " | setfaithstartingleadertype : no such faith"},
        {"0 3 setfaithstartingleadertype 0 getfaithstartingleadertype",
         "1 | setfaithstartingleadertype : must be WIZARD,WARRIOR,or THIEF"},
        {"0 -1 setfaithstartingleadertype", " | setfaithstartingleadertype : must be WIZARD,WARRIOR,or THIEF"},
        {"8 getfaithstartingleadertype", " | getfaithstartingleadertype : no such faith"},
    });
    // Faith 0 holds the 1 and faith 7 the 2 from the accepted rows. The zeros between them show
    // that no refused row wrote to another faith.
    EXPECT_EQ(game().FaithStartingLeaderType, (std::array<int32_t, 8>{1, 0, 0, 0, 0, 0, 0, 2}));
}

TEST_F(GameSettingsTest, SwitchesCountersAndReservedIntegers) {
    // The cheat switch keeps 0 or 1, whatever number is given: 5 reads back as 1. The fraction
    // goes before the test for zero, so 0.5 counts as off, while -2.5 still counts as on.
    Check({
        {"getcheatmode", "0"},
        {"5 setcheatmode getcheatmode", "1"},
        {"0.5 setcheatmode getcheatmode", "0"},
        {"-2.5 setcheatmode getcheatmode", "1"},
        {"getvorlachkillcounter", "0"},
        {"get_show_completed_quests", "1"},
        {"49 7 setgamereservedint 49 getgamereservedint 0 getgamereservedint", "7 0"},
        {"0 -9 setgamereservedint 0 getgamereservedint", "-9"},
        // Outside 0..49 nothing changes, nothing is raised, and a read gives -1.
        {"50 7 setgamereservedint 50 getgamereservedint -1 getgamereservedint", "-1 -1"},
        {"initgamereservedints 49 getgamereservedint 0 getgamereservedint", "0 0"},
        {"4 settickreport", ""},
    });
    EXPECT_EQ(game().TickReport, 4);
    game().VorlachCounter = 12;
    EXPECT_EQ(runner_.RunForIntegers("getvorlachkillcounter"), "12");
    // Slots 49 and 0 held 7 and -9 before initgamereservedints ran in the table above, so this
    // loop shows the reset reaching the whole array.
    for (int32_t v : game().ReservedInts) EXPECT_EQ(v, 0);
}

TEST_F(GameSettingsTest, TheFuturePlayerIsTheNextActiveOneAfterTheCurrent) {
    struct Row {
        std::vector<int> active;
        int32_t current;
        int32_t expected;
    };
    // The search starts one past the current player and goes round through 0. With players 2 and
    // 15 active and 15 current, it passes 0 and 1 and stops at 2.
    const Row rows[] = {
        {{0, 3, 9}, 0, 3},
        {{0, 3, 9}, 3, 9},
        {{0, 3, 9}, 9, 0},     // round past 15
        {{0, 3, 9}, 5, 9},     // the current player need not be active
        {{4}, 4, 4},           // only the current player: itself
        {{}, 6, 6},            // nobody: the current player
        {{15}, 15, 15},
        {{2, 15}, 15, 2},
    };
    for (const Row& row : rows) {
        // The rows share one game, so the active flags of the row before are cleared first. The
        // other flag bits are left alone.
        for (Player& p : game().Players) p.flags &= ~kPlayerActive;
        for (int p : row.active) game().Players[static_cast<size_t>(p)].flags |= kPlayerActive;
        game().CurrentPlayer = row.current;
        EXPECT_EQ(runner_.RunForIntegers("futureplayer"), std::to_string(row.expected)) << row.current;
    }
}

TEST_F(GameSettingsTest, ReenterAndMergeTravelWithTheirTwoIds) {
    ASSERT_EQ(SendReenter(game(), 7, 12), 1);
    ASSERT_EQ(SendNetMerge(game(), 7, -4), 1);
    // Both messages are read by index below, so the test has to stop here if one was not posted.
    ASSERT_EQ(net.posted.size(), 2u);
    const GameMessage& reenter = net.posted[0];
    EXPECT_EQ(reenter.type(), REENTER);
    EXPECT_EQ(reenter.used_length(), MessageSize(REENTER));
    // The two ids lie one after the other in the payload as 32-bit values, at byte offsets 0 and
    // 4.
    EXPECT_EQ(reenter.PayloadI32(0), 7);
    EXPECT_EQ(reenter.PayloadI32(4), 12);
    ReenterMessage r;
    ASSERT_TRUE(Decode(reenter, &r));
    EXPECT_EQ(r, (ReenterMessage{7, 12}));
    NetMergeMessage m;
    ASSERT_TRUE(Decode(net.posted[1], &m));
    EXPECT_EQ(m, (NetMergeMessage{7, -4}));
    EXPECT_FALSE(Decode(net.posted[1], &r));  // not a REENTER
}

TEST_F(GameSettingsTest, TheHandlersActOnlyWhenBothObjectsExist) {
    testing::DebugCapture debug;
    // Id 7 is both a sprite of type 0 and a map army, while 30 is a map army without a sprite.
    // That difference decides the merge rows: 7 into 30 succeeds, but 30 into 7 fails, because the
    // first id must be found as a sprite of type 0 and the second as a map army.
    world->sprites = {{7, 0}, {12, 2}, {13, 3}, {20, 1}};
    world->armies = {7, 30};
    struct Row {
        bool merge;
        int32_t army, other;
        int expected;
        const char* line;  // the refusal, or "" when none
    };
    const Row rows[] = {
        {false, 7, 12, 1, ""},
        {false, 7, 13, 1, ""},   // a city
        {false, 7, 20, 1, ""},   // any sprite of the id
        {false, 12, 13, 0, "Error: Army #12 failed to re-enter building #13"},  // not an army
        {false, 7, 99, 0, "Error: Army #7 failed to re-enter building #99"},
        {true, 7, 30, 1, ""},
        {true, 7, 31, 0, "Error: Army #7 failed to merge with army #31"},
        {true, 30, 7, 0, "Error: Army #30 failed to merge with army #7"},  // 30 is no army sprite
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.army) + " " + std::to_string(row.other));
        const int got = row.merge ? OnNetMerge(game(), row.army, row.other) : OnReenter(game(), row.army, row.other);
        EXPECT_EQ(got, row.expected);
        // The lines are fetched on every row, also when none is expected, so that a refusal is
        // counted only for the row that caused it.
        const std::vector<std::string> lines = debug.NewLines();
        if (*row.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], row.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // The other army is looked for among the kinds an order may change.
    OnNetMerge(game(), 7, 30);
    EXPECT_EQ(world->last_flags, kFindWriteScope);
    // Through the table rows, which decode first.
    EXPECT_TRUE(msg_Reenter(game(), Encode(ReenterMessage{7, 12})));
    // Army 99 does not exist, yet the answer is true: the result tells that the message was
    // decoded, not that the merge was done. The next call is false because the message is of the
    // other type.
    EXPECT_TRUE(msg_NetMerge(game(), Encode(NetMergeMessage{7, 99})));
    EXPECT_FALSE(msg_NetMerge(game(), Encode(ReenterMessage{7, 12})));
}

}  // namespace
}  // namespace qorse
