// The multiplayer session on two and three whole games of the in-process network: the
// divergence checks and their report, whole files sent deflated in chunks, the options block's rules and the loss of a computer.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "net/multiplayer.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/lockstep_computer.h"
#include "support/log_reader.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse {
namespace {

using net::ChecksumRecord;
using net::Multiplayer;
using testing::LockstepComputer;

class Session : public ::testing::Test {
protected:
    void Make(int n) {
        network = std::make_unique<net::InProcessNetwork>(n);
        for (int c = 1; c <= n; ++c) {
            computers.push_back(std::make_unique<LockstepComputer>(*network, c));
            const std::filesystem::path tmp = folder / ("tmp" + std::to_string(c));
            std::filesystem::create_directories(tmp);
            computers.back()->app.TempDirectory = tmp.string() + "/";
            computers.back()->Run("100 dict begin");
        }
    }
    Multiplayer& mp(int c) { return computers[static_cast<size_t>(c - 1)]->frame.multiplayer(); }
    LockstepComputer& at(int c) { return *computers[static_cast<size_t>(c - 1)]; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            network->Advance();
            for (auto& c : computers) c->Frame();
        }
    }
    int32_t Int(int c, const std::string& text) {
        Interpreter& in = *at(c).app.interpreter;
        in.ClearStack();
        EXPECT_TRUE(in.ExecuteText(text)) << text;
        int32_t v = -999;
        in.PopInt(&v);
        return v;
    }

    testing::TempFolder folder{"session", testing::TempFolder::kEnter};
    testing::DebugCapture debug;
    std::unique_ptr<net::InProcessNetwork> network;
    std::vector<std::unique_ptr<LockstepComputer>> computers;
};

ChecksumRecord Record(int computer, int32_t gs, int32_t seed) {
    ChecksumRecord r;
    r.computer = computer;
    r.message_id = 4 + 256 * 9;
    r.type = END_TURN;
    r.tick = 40;
    r.values = {111, gs, seed, 0, 0, 0};
    return r;
}

TEST_F(Session, ChecksumsReportThePairThatDiffersOnceAndRunTheDivergenceProcedure) {
    Make(3);
    at(1).Run("/diverged 0 def /fatal 1 def { /fatal exch def /diverged diverged 1 add def } setdivergecallback");
    // Computers 1 and 2 agree; 3 has other scripts.
    mp(1).CheckChecksum(Record(2, 7, 5), 1);
    mp(1).CheckChecksum(Record(1, 7, 5), 1);
    EXPECT_EQ(debug.Text().find("Computer #"), std::string::npos) << "nothing to compare before every record is in";
    mp(1).CheckChecksum(Record(3, 8, 5), 1);
    const std::string text = debug.Text();
    EXPECT_NE(text.find("* Computer #1 () has different 'GS' files than computer #3 () *\r\n"
                        "Value for computer #1=7, value for computer #3=8\r\n"
                        "Divergence occurred after processing message ID #2308 (END_TURN), which occurred at Tick #40\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("computer #2 ()"), std::string::npos);
    EXPECT_EQ(Int(1, "diverged"), 1);
    EXPECT_EQ(Int(1, "fatal"), -1) << "different scripts are fatal";
    EXPECT_TRUE(std::filesystem::exists(folder / "multisav" / "multi")) << "the host keeps the game";

    // The seed alone is not fatal; a record from outside 1..4 is ignored.
    at(2).Run("/fatal 1 def { /fatal exch def } setdivergecallback");
    ChecksumRecord a = Record(1, 7, 5), b = Record(2, 7, 6), c = Record(3, 7, 5);
    a.message_id = b.message_id = c.message_id = 99;
    for (const ChecksumRecord& r : {a, b, c}) mp(2).CheckChecksum(r, 1);
    EXPECT_NE(debug.Text().find("now has a different 'Random-Seed' than computer #2"), std::string::npos);
    EXPECT_EQ(Int(2, "fatal"), 0);
    ChecksumRecord d = Record(5, 1, 1);
    mp(2).CheckChecksum(d, 1);
    EXPECT_NE(debug.Text().find("outside 1..4"), std::string::npos);
}

TEST_F(Session, AComputerThatLeavesIsNoLongerAwaitedByTheChecks) {
    Make(3);
    at(1).Run("/diverged 0 def { pop /diverged diverged 1 add def } setdivergecallback");
    mp(1).CheckChecksum(Record(1, 7, 5), 1);
    mp(1).CheckChecksum(Record(2, 7, 5), 1);
    mp(1).MarkComputerLeft(3);
    mp(1).ProcessLeftComputers();
    EXPECT_NE(debug.Text().find("computer 3 left the game"), std::string::npos);
    // Its entry was freed: a hundred further messages still find room.
    for (int id = 1; id <= net::kChecksumQueueEntries; ++id) {
        ChecksumRecord r = Record(1, 7, 5);
        r.message_id = 1000 + id;
        mp(1).CheckChecksum(r, 1);
    }
    EXPECT_EQ(debug.Text().find("Checksum queue is full"), std::string::npos);
    ChecksumRecord more = Record(1, 7, 5);
    more.message_id = 5000;
    mp(1).CheckChecksum(more, 1);
    EXPECT_NE(debug.Text().find("Error: Checksum queue is full for ID #5000..."), std::string::npos);
}

// With option 8 at 0 computers 1 and 2 fight a battle on their combat maps while 3 stays on
// the world map: the records of the two places are not compared, and the battle's own
// messages are awaited from its two computers alone.
TEST_F(Session, ChecksOfABattleFoughtByTwoOfThreeCompareTheRecordsOfOnePlace) {
    Make(3);
    at(3).app.game.CombatComputersOption = 0;
    at(3).frame.lockstep().SetCombatComputers(1, 2);
    at(3).Run("/diverged 0 def { pop /diverged diverged 1 add def } setdivergecallback");
    // The battle's start, answered from the combat map by 1 and 2 (reseeded alike there) and
    // from the world map by 3.
    for (int c = 1; c <= 3; ++c) {
        ChecksumRecord r = Record(c, 7, c == 3 ? 5 : 9);
        r.type = START_COMBAT;
        mp(3).CheckChecksum(r, c == 3 ? 1 : 2);
    }
    EXPECT_EQ(Int(3, "diverged"), 0) << debug.Text();
    // More of the battle's messages than the queue has entries: 3 runs none of them, and each
    // entry is done once both of the battle's computers are in.
    for (int id = 1; id <= 2 * net::kChecksumQueueEntries; ++id)
        for (int c = 1; c <= 2; ++c) {
            ChecksumRecord r = Record(c, 7, 9);
            r.message_id = 1000 + id;
            r.type = ORDERS;
            mp(3).CheckChecksum(r, 2);
        }
    EXPECT_EQ(debug.Text().find("Checksum queue is full"), std::string::npos);
    EXPECT_EQ(Int(3, "diverged"), 0);
    // The battle's computers are still compared with each other.
    for (int c = 1; c <= 2; ++c) {
        ChecksumRecord r = Record(c, 7, c);
        r.message_id = 7777;
        r.type = ORDERS;
        mp(3).CheckChecksum(r, 2);
    }
    EXPECT_EQ(Int(3, "diverged"), 1);
    EXPECT_NE(debug.Text().find("* Computer #1 () now has a different 'Random-Seed' than computer #2 () *"),
              std::string::npos);
}

std::string ReadAll(const std::filesystem::path& p) {
    std::string s;
    return platform::ReadWholeFile(p.string(), &s) ? s : std::string("<missing>");
}

TEST_F(Session, AFileTravelsDeflatedInChunksToItsTargetOnly) {
    Make(3);
    std::string data;
    uint32_t x = 1;
    for (int i = 0; i < 10000; ++i) {
        x = x * 1103515245u + 12345u;
        data += static_cast<char>('a' + (x >> 16) % 16);  // half of it compresses away
    }
    std::ofstream(at(1).app.GetTempFileName(4), std::ios::binary) << data;
    uint64_t before = network->records_sent();
    ASSERT_EQ(mp(1).DoXfer('U', 2, 0), 1);
    const uint64_t chunks = network->records_sent() - before;
    EXPECT_GE(chunks, 10000u / 2 / 120) << "120 bytes a chunk";
    Frames(8);
    EXPECT_EQ(ReadAll(at(2).app.GetTempFileName(4)), data);
    EXPECT_FALSE(std::filesystem::exists(at(3).app.GetTempFileName(4))) << "target 2 only";
    // An empty file travels too, to every other computer.
    std::ofstream(at(1).app.GetTempFileName(3), std::ios::binary).flush();
    ASSERT_EQ(mp(1).DoXfer('S', 0, 0), 1);
    Frames(8);
    for (int c = 2; c <= 3; ++c) EXPECT_EQ(ReadAll(at(c).app.GetTempFileName(3)), "");
}

TEST_F(Session, TransferChunksWithoutTheirStartOrWithAPathAreRefused) {
    Make(2);
    net::XferChunk chunk;
    chunk.kind = 'U';
    chunk.offset = 120;
    chunk.size = 10;
    EXPECT_EQ(mp(2).ReceiveXferChunk(chunk), 0);
    EXPECT_NE(debug.Text().find("transfer chunk without its start: refused"), std::string::npos);
    chunk.offset = 1;
    chunk.size = 0;
    EXPECT_EQ(mp(2).ReceiveXferChunk(chunk), 0) << "an end marker alone";
    EXPECT_FALSE(std::filesystem::exists(at(2).app.GetTempFileName(4)));
    // The scenario's name comes from the host: only its last part, in the temporary folder.
    at(2).Run("{ \"../../evil.gs\" } setscenarionameproc");
    EXPECT_EQ(mp(2).XferFileName('M', 0), at(2).app.TempDirectory + "evil.gs");
    at(2).Run("{ \"..\" } setscenarionameproc");
    EXPECT_EQ(mp(2).XferFileName('M', 0), "");
    chunk.kind = 'M';
    chunk.offset = 0;
    EXPECT_EQ(mp(2).ReceiveXferChunk(chunk), 0);
    EXPECT_NE(debug.Text().find("transfer file name refused"), std::string::npos);
}

TEST_F(Session, OptionsKeepTheirRangesAndTravelFromTheHost) {
    Make(2);
    at(1).Run("1 setmultiplayerflag");
    struct Case {
        const char* text;
        int32_t want;
    } cases[] = {
        {"3 getmultiplayeroption", 500},
        {"3 incmultiplayeroption 3 getmultiplayeroption", 550},
        {"3 30 setmultiplayeroption 3 getmultiplayeroption", 1000},
        {"3 -5 setmultiplayeroption 3 getmultiplayeroption", 0},
        {"42 getmultiplayeroption", 50},
        {"9 getmultiplayeroption", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Int(1, c.text), c.want) << c.text;
    at(1).Run("2 1 setmultiplayeroption");
    EXPECT_EQ(mp(1).TurnTimeLimit(), 60000);
    at(1).Run("2 4 setmultiplayeroption");
    EXPECT_EQ(mp(1).TurnTimeLimit(), 0);
    Frames(6);
    EXPECT_EQ(Int(2, "3 getmultiplayeroption"), 0) << "the host's block reached computer 2";
    at(2).Run("3 7 setmultiplayeroption sendoptionsmessage");
    Frames(6);
    EXPECT_EQ(Int(1, "3 getmultiplayeroption"), 0) << "a non-host sends nothing";
}

// What is meant for the host goes to the one that hosts now: a computer's hello (its machine
// identifier) reaches the computer that took over from the first host.
TEST_F(Session, AMessageForTheHostGoesToTheComputerThatHostsNow) {
    platform::UseTestClock(true);
    uint32_t now = 50000;
    Make(3);
    for (auto& c : computers) c->app.LocalSelection().view_mode = 1;  // the setup screen
    for (int c : {2, 3}) {
        mp(c).MarkComputerLeft(1);
        mp(c).ProcessLeftComputers();
        ASSERT_EQ(mp(c).net()->HostComputer(), 2);
    }
    at(3).app.game.MachineId.fill(0x5a);
    mp(3).JustEntered(3);
    std::array<uint8_t, net::kGuidSize> guid{};
    for (int i = 0; i < 100 && !mp(2).GetComputerGuid(3, &guid); ++i) {
        platform::SetTestTime(now += 10);
        Frames(1);
    }
    ASSERT_TRUE(mp(2).GetComputerGuid(3, &guid)) << "the new host heard the hello";
    EXPECT_EQ(guid[0], 0x5a);
}

TEST_F(Session, WhenTheHostLeavesTheNextComputerHostsAndTakesItsPlayersAtOneTickEverywhere) {
    // On the map, where the lockstep ticks run with the game's clock.
    platform::UseTestClock(true);
    uint32_t now = 50000;
    Make(3);
    for (auto& c : computers) {
        c->app.game.Players[0].controlling_computer = 1;
        c->app.game.Players[1].controlling_computer = 2;
        c->app.LocalSelection().view_mode = kScrollingMapScreen;
        c->frame.lockstep().StartLockstepClock();
    }
    at(2).Run("/left -1 def { /left exch def } exitmessageproc");
    // Computer 2 notices the loss first; computer 3 has not noticed it yet.
    mp(2).MarkComputerLeft(1);
    mp(2).ProcessLeftComputers();
    EXPECT_EQ(mp(2).net()->HostComputer(), 2);
    EXPECT_EQ(Int(2, "left"), 0);
    EXPECT_EQ(Int(2, "ishost"), 1);
    // The players are handed over by the host's message, not at the moment of noticing: until
    // it runs, what computer 1 sent before it went is still its own on every computer.
    EXPECT_EQ(at(2).app.game.Players[0].controlling_computer, 1);
    EXPECT_FALSE(at(2).app.game.IsAiPlayer(0));
    const auto handed_over = [&] {
        return at(2).app.game.Players[0].controlling_computer == 2 && at(3).app.game.Players[0].controlling_computer == 2;
    };
    for (int i = 0; i < 400 && !handed_over(); ++i) {
        platform::SetTestTime(now += 10);
        Frames(1);
    }
    for (int c : {2, 3}) {
        const Game& g = at(c).app.game;
        EXPECT_EQ(g.Players[0].controlling_computer, 2) << "computer " << c;
        EXPECT_TRUE(g.IsAiPlayer(0)) << "computer " << c;
        EXPECT_EQ(g.Players[1].controlling_computer, 2) << "computer " << c;
        EXPECT_FALSE(g.IsAiPlayer(1)) << "computer " << c;
        EXPECT_EQ(g.CurrentPlayer, at(2).app.game.CurrentPlayer);
    }
    // The last one left alone loses everyone and disconnects.
    mp(2).MarkComputerLeft(2);
    mp(2).ProcessLeftComputers();
    EXPECT_EQ(mp(2).net(), nullptr);
}

// Leaders are asked of the host, which alone decides, and assigned on every computer: a faith
// is held by one player at a time, giving a leader up frees its faith, and each computer's
// assign-leader procedure hears of every change. The same before the game (unstamped
// messages) and on the map (in lockstep).
TEST_F(Session, LeadersAreAskedOfTheHostAndAssignedEverywhere) {
    // The game's clock moves with the network's: on the map the lockstep ticks run.
    platform::UseTestClock(true);
    uint32_t now = 50000;
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            platform::SetTestTime(now += 10);
            Frames(1);
        }
    };
    for (const bool on_the_map : {false, true}) {
        SCOPED_TRACE(on_the_map ? "on the map" : "setting up");
        computers.clear();
        network.reset();
        Make(3);
        for (auto& c : computers) {
            // Two leader types, of Life (0) and of Death (1); the procedure keeps what it heard.
            c->Run("2 maxunittypes unittype UNITTYPE_FAITH LIFE setunittypedata "
                   "unittype UNITTYPE_FAITH DEATH setunittypedata "
                   "/heard 0 def { exch 10 mul add exch 100 mul add /heard exch def } setassignleadercallback");
            c->app.LocalSelection().view_mode = on_the_map ? kScrollingMapScreen : 1;  // the setup screen
            if (on_the_map) c->frame.lockstep().StartLockstepClock();
        }
        const auto leaders = [&](int c) {
            return std::to_string(Int(c, "0 netleadertype")) + " " + std::to_string(Int(c, "1 netleadertype")) + " " +
                   std::to_string(Int(c, "2 netleadertype"));
        };
        // A joiner asks for Life's leader: its player gets it everywhere, and only it hears
        // that the faith is its own (-1 -1 LIFE; the others 0 -1 LIFE).
        at(2).Run("0 requestleader pop");
        frames(200);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(leaders(c), "-1 0 -1") << "computer " << c;
        EXPECT_EQ(Int(2, "heard"), -110);
        EXPECT_EQ(Int(3, "heard"), -10);
        // Another asks for the same faith and is refused; then for Death's.
        at(3).Run("0 requestleader pop");
        frames(200);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(leaders(c), "-1 0 -1") << "computer " << c;
        at(3).Run("1 requestleader pop");
        frames(200);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(leaders(c), "-1 0 1") << "computer " << c;
        // The first gives its leader up: Life is free (0 0 LIFE), and the host takes it.
        at(2).Run("deselectfaith");
        frames(200);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(leaders(c), "-1 -1 1") << "computer " << c;
        EXPECT_EQ(Int(3, "heard"), 0);
        at(1).Run("0 requestleader pop");
        frames(200);
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(leaders(c), "0 -1 1") << "computer " << c;
            EXPECT_EQ(Int(c, "enumnetworkleaders"), 2);
            EXPECT_EQ(Int(c, "LIFE getfaithtype"), Int(c, "0 UNITTYPE_SPECIAL_UNIT_TYPE getunittypedata"));
        }
    }
    platform::UseTestClock(false);
}

TEST_F(Session, OperatorsWithoutAConnection) {
    Make(1);
    at(1).frame.lockstep().SetInterface(nullptr);
    struct Case {
        const char* text;
        int32_t want;
    } cases[] = {
        {"enumproviders", 1},  {"enumnetworkgames", 1}, {"thiscomputer", 1}, {"numcomputers", 1},
        {"ishost", 1},         {"5 5 singlerand", 5},   {"9 3 singlerand", 9}, {"getrandcnt", 0},
        {"debugbuild?", 0},    {"0 netleadertype", -1}, {"getnumaiplayers", 7}, {"getmyfaithtype", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Int(1, c.text), c.want) << c.text;
    const int32_t r = Int(1, "-2000000000 2000000000 singlerand");
    EXPECT_GE(r, -2000000000);
}

}  // namespace
}  // namespace qorse
