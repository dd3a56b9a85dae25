// The messages of the network start and the late join, each through its encoder, decoder
// and handler, with a network service that records what the Game asks of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/game_messages.h"
#include "game/network_start.h"
#include "platform/clock.h"
#include "support/log_reader.h"

namespace qorse {
namespace {

// Messages that the Game posts are copied into posted and are not delivered, so a message sent by
// one handler never runs another. The transfer, progress, arrival and provider calls leave a line
// of text in calls, in the order they came, which lets a test compare the whole list at once.
class RecordingNet : public NetworkService {
public:
    void PumpMessages() override {}
    void PulseLockstep() override {}
    void SendPulse() override {}
    void Disconnect() override {}
    int PostGameMessage(GameMessage& m) override {
        posted.push_back(m);
        return 1;
    }
    void OnServiceCommand(uint32_t, intptr_t) override {}
    bool GetLobbySessionName(std::string*) override { return false; }
    bool SpawnLobbyStub(const std::string&) override { return false; }
    int ThisComputer() override { return here; }
    int ComputerCount() override { return 3; }
    // Computers 1 to 3 are in the game, so 0 and 9 stand for computers that do not exist.
    bool ComputerPresent(int c) override { return c >= 1 && c <= 3; }
    void ReceiveXferChunk(MessageView) override { calls.push_back("chunk"); }
    void XferProgress(int percent) override { calls.push_back("progress " + std::to_string(percent)); }
    void ClearComputerBits(int c) override { calls.push_back("arrived " + std::to_string(c)); }
    void SetProviderActive(bool on) override { calls.push_back(on ? "active" : "inactive"); }
    // The request is written down before the failure is returned, so a test sees both which
    // transfer was asked for and how the Game takes the 0.
    int DoXfer(char kind, int computer, int32_t) override {
        calls.push_back(std::string("xfer ") + kind + std::to_string(computer));
        return 0;  // no transfer to send with
    }

    std::vector<GameMessage> posted;
    std::vector<std::string> calls;
    // Computer 1 acts as the host. A test sets 2 to see the side of a joining computer.
    int here = 1;
};

// The handler of a type from the game core's table.
bool Handle(Game& game, const GameMessage& msg) {
    // The first row of the type is run and its result passed on, so the tests go through the
    // table's entries and not straight to the Game's methods.
    for (const MessageHandlerEntry<Game>& row : GameMessageHandlers())
        if (row.type == msg.type()) return row.handle(game, msg);
    // ADD_FAILURE marks the test as failed but does not end it, so the false below is what the
    // caller goes on with.
    ADD_FAILURE() << "no row for " << GetMessageName(msg.type());
    return false;
}

// The net is declared before app, so it is destroyed after it and outlives the Game that points to
// it.
class NetworkStartMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UseTestClock(true);
        // The clock stands still at 20000, which makes the tick times exact: 21000 after a
        // transfer chunk, 20000 after a completed transfer.
        platform::SetTestTime(20000);
        app.services.net = &net;
        app.NetworkGame = 1;
    }
    void TearDown() override {
        app.services.net = nullptr;
        platform::UseTestClock(false);
    }
    RecordingNet net;
    App app;
};

// The type is passed apart from the record because one struct can serve several types, as
// SeedMessage does for START_GAME and COMPUTERS_ASSIGNED. A failed ASSERT_TRUE leaves this
// function only, so the caller still checks its next record.
template <class Message>
void ExpectRoundTrip(const Message& m, int type) {
    const GameMessage msg = Encode(m);
    EXPECT_EQ(msg.type(), type);
    // The encoder must fill exactly the length that the size table gives for the type.
    EXPECT_EQ(msg.used_length(), MessageSize(type));
    Message out;
    ASSERT_TRUE(Decode(msg, &out));
    EXPECT_EQ(out, m);
}

TEST(NetworkStartMessages, EachRecordDecodesToWhatWasEncoded) {
    ExpectRoundTrip(RequestStartGameMessage{1234, -5}, REQUEST_START_GAME);
    ExpectRoundTrip(RequestScenarioMessage{3, 99, 77777}, REQUEST_SCENARIO);
    ExpectRoundTrip(SeedMessage{START_GAME, 31000}, START_GAME);
    ExpectRoundTrip(SeedMessage{COMPUTERS_ASSIGNED, -1}, COMPUTERS_ASSIGNED);
    ExpectRoundTrip(ComputerMessage{GAME_STARTED, 4}, GAME_STARTED);
    ExpectRoundTrip(ComputerMessage{REQUEST_GAME, 2}, REQUEST_GAME);
    ExpectRoundTrip(SetPlayerMessage{2, 1, 5}, SET_PLAYER);
    // 250 is above 127, so it would come back negative if the byte were read as signed.
    ExpectRoundTrip(XferProgressMessage{250}, XFER_PROGRESS);
    ExpectRoundTrip(AutoplayMessage{1}, AUTOPLAY);
    // The progress is the payload's third byte.
    const GameMessage progress = Encode(XferProgressMessage{61});
    EXPECT_EQ(progress.PayloadU8(2), 61);
    EXPECT_EQ(progress.PayloadU8(0), 0);
    // A record of a type its decoder does not take is refused.
    SeedMessage seed;
    EXPECT_FALSE(Decode(Encode(ComputerMessage{GAME_STARTED, 1}), &seed));
    ComputerMessage computer;
    EXPECT_FALSE(Decode(Encode(SeedMessage{START_GAME, 1}), &computer));
}

// The valid range is 0 to 15 for both the player and the current player. One bad value refuses the
// whole record: {2, 16} names a good player, yet player 2 keeps its computer.
TEST_F(NetworkStartMessagesTest, SetPlayerRefusesAPlayerOutsideTheGameAndChangesNothing) {
    struct Case {
        int32_t player, current;
        bool taken;
    };
    for (const Case& c : {Case{-1, 3, false}, Case{16, 3, false}, Case{2, 16, false}, Case{2, -2, false},
                          Case{2, 3, true}, Case{15, 0, true}}) {
        // The trace number names the case: player 16 with current 3 gives 1603.
        SCOPED_TRACE(c.player * 100 + c.current);
        // 9 is the current player of no case and computer 1 is not the 3 in the message, so a
        // change to either one shows.
        app.game.CurrentPlayer = 9;
        for (Player& p : app.game.Players) p.SetControllingComputer(1);
        testing::DebugCapture debug;
        // A refused record still returns true: it counts as handled, and the debug line is the
        // sign of the refusal.
        EXPECT_TRUE(Handle(app.game, Encode(SetPlayerMessage{3, c.player, c.current})));
        if (c.taken) {
            EXPECT_EQ(app.game.CurrentPlayer, c.current);
            EXPECT_EQ(app.game.Players[static_cast<size_t>(c.player)].controlling_computer, 3);
            EXPECT_EQ(debug.Text().find("p==NULL"), std::string::npos);
        } else {
            EXPECT_EQ(app.game.CurrentPlayer, 9);
            for (const Player& p : app.game.Players) EXPECT_EQ(p.controlling_computer, 1);
            EXPECT_NE(debug.Text().find("p==NULL\r\n"), std::string::npos);
        }
    }
    // A player handed over after its computer left turns computer-controlled; the turn's
    // player stays.
    app.game.CurrentPlayer = 9;
    // The flag is cleared first, so that the check below can only see a flag set by the handler.
    app.game.SetPlayerAI(4, 0);
    EXPECT_TRUE(Handle(app.game, Encode(SetPlayerMessage{2, 4, kHandedOverPlayer})));
    EXPECT_EQ(app.game.CurrentPlayer, 9);
    EXPECT_EQ(app.game.Players[4].controlling_computer, 2);
    EXPECT_TRUE(app.game.IsAiPlayer(4));
}

// SET_PLAYER that gives the player shown here to another computer moves the interface on,
// on the campaign map only.
TEST_F(NetworkStartMessagesTest, SetPlayerMovesTheInterfaceOffAPlayerGivenAway) {
    app.game.NewGame(3);
    // Selection p shows player p, so making selection 2 current shows player 2, the one given away
    // below.
    for (int32_t p = 0; p < 3; ++p) app.Selections[static_cast<size_t>(p)].SetPlayer(p);
    app.game.Players[0].SetControllingComputer(1);
    app.game.Players[1].SetControllingComputer(1);
    for (const auto& [mode, moved] : {std::pair{1, false}, std::pair{2, true}}) {
        SCOPED_TRACE(mode);
        app.CurrentSelection = 2;
        app.LocalSelection().view_mode = mode;
        // Selection 0 gets the same mode because the interface may end on it after the move.
        app.Selections[0].view_mode = mode;
        // The pass before gave player 2 to computer 2. It has to be back on this computer, or
        // there would be nothing to give away.
        app.game.Players[2].SetControllingComputer(1);
        Handle(app.game, Encode(SetPlayerMessage{2, 2, 0}));
        EXPECT_EQ(app.game.Players[2].controlling_computer, 2);
        EXPECT_EQ(app.LocalSelection().player, moved ? 0 : 2);
    }
}

TEST_F(NetworkStartMessagesTest, TransfersPauseTheTickAndReportTheirEnd) {
    // The chunk is built by hand with only its type and length, since the handler passes it on to
    // the service.
    GameMessage chunk(XFER);
    chunk.set_used_length(MessageSize(XFER));
    EXPECT_TRUE(Handle(app.game, chunk));
    EXPECT_EQ(app.game.LastTickTime, 21000u) << "no tick during the next second";
    EXPECT_EQ(net.calls, std::vector<std::string>{"chunk"});
    EXPECT_TRUE(Handle(app.game, Encode(XferProgressMessage{42})));
    EXPECT_EQ(net.calls.back(), "progress 42");

    struct Case {
        char kind;
        const char* log;
        size_t posts;
        const char* call;
    };
    // The end of an 'M' transfer posts REQUEST_SCENARIO again. This closes the loop with the host,
    // which answers a file that does not match by sending 'M', and can then compare the new file.
    // An unknown kind is logged but still sets the tick time.
    for (const Case& c : {Case{'G', nullptr, 0, "active"}, Case{'M', nullptr, 1, nullptr}, Case{'D', nullptr, 0, nullptr},
                          Case{'S', nullptr, 0, nullptr}, Case{'Q', "unknown transfer\r\n", 0, nullptr}}) {
        SCOPED_TRACE(c.kind);
        net.posted.clear();
        net.calls.clear();
        // Starting from 0 shows that the completion itself sets the time to the clock's 20000.
        app.game.LastTickTime = 0;
        testing::DebugCapture debug;
        app.game.OnXferComplete(c.kind, 0);
        EXPECT_EQ(app.game.LastTickTime, 20000u);
        EXPECT_EQ(net.posted.size(), c.posts);
        if (c.posts) {
            EXPECT_EQ(net.posted[0].type(), REQUEST_SCENARIO);
        }
        EXPECT_EQ(net.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        if (c.log) {
            EXPECT_NE(debug.Text().find(c.log), std::string::npos);
        }
    }
}

// The host's side of REQUEST_SCENARIO: only while its request runs, and only a sender
// whose file matches is taken out of the masks.
TEST_F(NetworkStartMessagesTest, RequestScenarioClearsOnlyAMatchingSender) {
    app.game.ScenarioFileLength = 10;
    app.game.ScenarioFileSum = 500;
    // The first word is 1 while a request runs; the other two are masks with bit c for computer c.
    // 0b1100 is computers 2 and 3.
    app.game.StartRequest = {0, 0b1100, 0b1100};
    Handle(app.game, Encode(RequestScenarioMessage{2, 10, 500}));
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{0, 0b1100, 0b1100})) << "no request runs";
    app.game.StartRequest[0] = 1;
    testing::DebugCapture debug;
    // The length matches but the sum is 501 instead of 500, so the masks keep computer 3 and the
    // file is sent to it.
    Handle(app.game, Encode(RequestScenarioMessage{3, 10, 501}));
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{1, 0b1100, 0b1100}));
    EXPECT_EQ(net.calls, std::vector<std::string>{"xfer M3"});
    EXPECT_NE(debug.Text().find("DoXfer failed\r\n"), std::string::npos) << "no transfer to send it with";
    Handle(app.game, Encode(RequestScenarioMessage{9, 10, 500}));
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{1, 0b1100, 0b1100})) << "no such computer";
    // Computer 2 is bit 0b0100; taking it out of both masks leaves 0b1000, computer 3.
    Handle(app.game, Encode(RequestScenarioMessage{2, 10, 500}));
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{1, 0b1000, 0b1000}));
    Handle(app.game, Encode(RequestScenarioMessage{3, 10, 500}));
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{1, 0, 0}));
    // The tick's check sends START_GAME and ends the request.
    net.posted.clear();
    // Both masks are empty now, which is the state in which the check posts the start.
    app.game.CheckStartGame();
    ASSERT_EQ(net.posted.size(), 1u);
    EXPECT_EQ(net.posted[0].type(), START_GAME);
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST_F(NetworkStartMessagesTest, ARequestThatEndsUnconfirmedSendsNoStart) {
    // The first mask is empty but computer 2 is still in the second. The check ends the request
    // and posts nothing, where two empty masks would have started the game.
    app.game.StartRequest = {1, 0, 0b100};
    app.game.CheckStartGame();
    EXPECT_TRUE(net.posted.empty());
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{0, 0, 0}));
    // Outside a network game the check does nothing.
    app.NetworkGame = 0;
    app.game.StartRequest = {1, 0, 0};
    app.game.CheckStartGame();
    EXPECT_EQ(app.game.StartRequest[0], 1);
}

TEST_F(NetworkStartMessagesTest, StartGameClearsTheCombatWordsAndAutoplay) {
    app.game.LeaveCombatFlags = {1, 1, 1};
    app.game.LeaveCombatMessageId = 5;
    app.game.LeaveCombatExecuteTick = 6;
    app.game.LockstepWord = 7;
    app.game.Autoplay = 1;
    app.game.RandomState = 3;
    net.here = 2;  // not the host: the seed comes with COMPUTERS_ASSIGNED
    app.LocalSelection().view_mode = 2;
    // On a joining computer START_GAME resets the state and takes the view from mode 2 to 1, but
    // leaves the seed at 3. The seed 999 and mode 2 come with COMPUTERS_ASSIGNED.
    EXPECT_TRUE(Handle(app.game, Encode(SeedMessage{START_GAME, 999})));
    EXPECT_EQ(app.game.LeaveCombatFlags, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(app.game.LeaveCombatMessageId + app.game.LeaveCombatExecuteTick + app.game.LockstepWord, 0);
    EXPECT_EQ(app.game.Autoplay, 0);
    EXPECT_EQ(app.LocalSelection().view_mode, 1);
    EXPECT_EQ(app.game.RandomState, 3);
    EXPECT_TRUE(Handle(app.game, Encode(SeedMessage{COMPUTERS_ASSIGNED, 999})));
    EXPECT_EQ(app.game.RandomState, 999);
    EXPECT_EQ(app.LocalSelection().view_mode, 2);
    // The host ignores COMPUTERS_ASSIGNED: it began with START_GAME.
    net.here = 1;
    Handle(app.game, Encode(SeedMessage{COMPUTERS_ASSIGNED, 5}));
    EXPECT_EQ(app.game.RandomState, 999);
    // GAME_STARTED takes the sender off the awaited computers.
    net.calls.clear();
    Handle(app.game, Encode(ComputerMessage{GAME_STARTED, 3}));
    // Computer 0 is not present, so only computer 3 is reported as arrived.
    Handle(app.game, Encode(ComputerMessage{GAME_STARTED, 0}));
    EXPECT_EQ(net.calls, std::vector<std::string>{"arrived 3"});
}

// A computer speaks only for itself: a record that names another computer than the one that
// posted it is ignored, with a debug line.
TEST_F(NetworkStartMessagesTest, ARecordNamingAnotherComputerThanItsSenderIsIgnored) {
    app.game.ScenarioFileLength = 10;
    app.game.ScenarioFileSum = 500;
    app.game.StartRequest = {1, 0b1100, 0b1100};
    GameMessage scenario = Encode(RequestScenarioMessage{3, 10, 500});
    GameMessage started = Encode(ComputerMessage{GAME_STARTED, 3});
    // The sender is the low byte of the id: 2 + 256 * 5 is 1282, and 1282 modulo 256 is 2. The
    // other tests set no id, and their records are taken for whatever computer they name.
    for (GameMessage* m : {&scenario, &started}) m->set_id(2 + 256 * 5);  // posted by computer 2
    testing::DebugCapture debug;
    EXPECT_TRUE(Handle(app.game, scenario));
    EXPECT_TRUE(Handle(app.game, started));
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{1, 0b1100, 0b1100}));
    EXPECT_TRUE(net.calls.empty());
    EXPECT_NE(debug.Text().find("REQUEST_SCENARIO from computer 2 names computer 3: ignored\r\n"), std::string::npos);
    EXPECT_NE(debug.Text().find("GAME_STARTED from computer 2 names computer 3: ignored\r\n"), std::string::npos);
    // The same record, now posted by the computer it names, is accepted, and bit 3 leaves both
    // masks.
    scenario.set_id(3 + 256 * 5);
    Handle(app.game, scenario);
    EXPECT_EQ(app.game.StartRequest, (std::array<int32_t, 3>{1, 0b0100, 0b0100}));
}

TEST_F(NetworkStartMessagesTest, AutoplayHandsEveryPlayerToTheComputerOnTheCampaignMap) {
    app.AdoptInterpreter(
        std::make_unique<Interpreter>(std::span<const OperatorEntry>{}, std::span<const ConstantEntry>{}));
    // The dictionary stays open after begin, so the procedure's def and the later lookups use the
    // same ran. The procedure itself is left on the stack for the Pop below.
    ASSERT_TRUE(app.interpreter->ExecuteText("10 dict begin /ran 0 def { /ran 1 def }"));
    app.game.AutoCombatProc = app.interpreter->Pop();
    struct Case {
        int32_t mode, option;
        bool taken, ran;
    };
    // Modes 1 and 3 refuse the message altogether. In mode 2 with option 1 the players are handed
    // over but the procedure does not run; in mode 5 with option 2 both happen.
    for (const Case& c : {Case{1, 2, false, false}, Case{3, 2, false, false}, Case{2, 1, true, false},
                          Case{5, 2, true, true}}) {
        SCOPED_TRACE(c.mode * 10 + c.option);
        // The cases share one app, so ran, the players' flags and Autoplay are put back before
        // each message.
        ASSERT_TRUE(app.interpreter->ExecuteText("/ran 0 def"));
        for (int32_t p = 0; p < kPlayerCount; ++p) app.game.SetPlayerAI(p, 0);
        app.game.Autoplay = 0;
        app.game.CombatComputersOption = c.option;
        app.LocalSelection().view_mode = c.mode;
        EXPECT_TRUE(Handle(app.game, Encode(AutoplayMessage{1})));
        EXPECT_EQ(app.game.Autoplay, c.taken ? 1 : 0);
        for (int32_t p = 0; p < kPlayerCount; ++p) EXPECT_EQ(app.game.IsAiPlayer(p) != 0, c.taken) << p;
        // Anything left on the stack is dropped, so the value popped below is the one that ran
        // pushes.
        app.interpreter->ClearStack();
        ASSERT_TRUE(app.interpreter->ExecuteText("ran"));
        // -1 is neither expected value, so a pop that stores nothing fails the check.
        int32_t ran = -1;
        app.interpreter->PopInt(&ran);
        EXPECT_EQ(ran, c.ran ? 1 : 0);
    }
}

}  // namespace
}  // namespace qorse
