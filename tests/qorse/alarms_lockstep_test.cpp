// Script alarms, champion brains, callbacks, quests and treaties in whole games: the alarms of
// every kind fire at their moment and not otherwise; a procedure that cancels itself, sets
// another alarm or cancels a neighbour leaves the walk whole; a game with all of them saves,
// loads and saves to the same bytes and runs on as the original; damaged sections are
// refused; and on two and four computers the alarms and callbacks run at the same tick.

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarms/alarm_messages.h"
#include "alarms/alarms.h"
#include "game/player_save.h"
#include "support/lockstep_computer.h"
#include "support/log_reader.h"

namespace qorse {
namespace {

// Every computer runs it: `note` keeps a value in `log`, each alarm notes what it saw.
constexpr const char* kStartScript = R"(
100 dict begin
2 1 setmodeticktime
gamemode
/log [ ] def
/note { /v exch def /log [ log aload pop v ] def } def
/rings [ ] def
/ring { pop getgametick /r exch def /rings [ rings aload pop r ] def } def
/endless { getgametick 1000 add note } def
/selfcancel { getgametick 2000 add note getalarmself canceltickalarm } def
/spawn { getgametick 3000 add note /endless cvx getgametick 1 add 0 1 0 tickalarm pop } def
/neighbour { getgametick 4000 add note } def
/cancelother { other canceltickalarm } def
/turnbell { currentturn 100 mul currentplayer add 5000 add note } def
/moved { last 6000 add note } def
/anyarmy { dup /last exch def 44 lt { 1 } { 0 } ifelse } def
/args { add add 7000 add note } def
/callback { add 8000 add note getgametick note } def
/brain { 9000 add note } def
/reset { 10000 note } def
)";

class AlarmsTest : public ::testing::Test {
protected:
    explicit AlarmsTest(int computers = 1) : computers_(computers) {}
    testing::LockstepComputer& computer(int n = 1) { return computers_[static_cast<size_t>(n - 1)]; }
    void Start(int players) {
        for (auto& c : computers_) {
            c->Run(std::to_string(players) + " newgame");
            c->Run(kStartScript);
        }
    }
    void RunTo(int32_t tick) { ASSERT_TRUE(computers_.HoldAt(tick)); }
    std::vector<int32_t> Log(int n = 1, const char* name = "log") {
        Interpreter& in = *computer(n).app.interpreter;
        in.ClearStack();
        EXPECT_TRUE(in.ExecuteText(std::string(name) + " aload pop"));
        std::vector<int32_t> v(static_cast<size_t>(in.Count()));
        for (size_t i = v.size(); i-- > 0;) EXPECT_TRUE(in.PopInt(&v[i]));
        return v;
    }
    int32_t Top(int n, const std::string& text) {
        Interpreter& in = *computer(n).app.interpreter;
        in.ClearStack();
        EXPECT_TRUE(in.ExecuteText(text)) << text;
        int32_t v = 0;
        EXPECT_TRUE(in.PopInt(&v)) << text;
        return v;
    }
    std::string LastError(int n = 1) { return computer(n).app.interpreter->error_description.data(); }
    AlarmSystem& alarms(int n = 1) { return *AlarmsOf(&computer(n).app.game); }
    int32_t Tick(int n = 1) { return computer(n).app.game.TickCounter; }

    testing::DebugCapture debug_;
    testing::LockstepGames<> computers_;
};

TEST_F(AlarmsTest, TickAlarmsRunAtTheirTicksAndTheWalkSurvivesWhatTheyDo) {
    Start(2);
    RunTo(5);
    const int32_t t = Tick();
    // Due at t+10, every 5 ticks, three times; its argument reaches it.
    computer().Run("/ring cvx 7 " + std::to_string(t + 10) + " 5 3 0 tickalarm pop");
    RunTo(t + 30);
    EXPECT_EQ(Log(1, "rings"), (std::vector<int32_t>{t + 10, t + 15, t + 20}));
    EXPECT_TRUE(alarms().ticks().records.empty());

    // Side by side on one tick: a neighbour, one that cancels itself, one that sets another
    // alarm (first run on the next walk), one that tries to cancel the neighbour (refused
    // while the list fires), and the neighbour again.
    computer().Run("/log [ ] def");
    const int32_t u = Tick() + 3;
    const std::string at = " " + std::to_string(u) + " ";
    computer().Run("/neighbour cvx" + at + "0 1 0 tickalarm pop");
    computer().Run("/other /neighbour cvx" + at + "0 1 0 tickalarm def");
    computer().Run("/selfcancel cvx" + at + "0 0 0 tickalarm pop");
    computer().Run("/spawn cvx" + at + "0 1 0 tickalarm pop");
    computer().Run("/cancelother cvx" + at + "0 1 0 tickalarm pop");
    RunTo(u + 3);
    const std::vector<int32_t> log = Log();
    // Newest first: spawn, selfcancel and both neighbours ran once at u; the spawned alarm
    // at u+1.
    EXPECT_EQ(log, (std::vector<int32_t>{u + 3000, u + 2000, u + 4000, u + 4000, u + 1 + 1000}));
    EXPECT_TRUE(alarms().ticks().records.empty());
    computer().Run("/cancelother cvx 0 0 1 0 tickalarm pop");
    RunTo(Tick() + 2);
    EXPECT_EQ(LastError(), "delete failed");
}

TEST_F(AlarmsTest, TurnEventMoveAlarmsAndTheCurrentAlarmsRecord) {
    Start(2);
    RunTo(3);
    // The first player's turn 2 and the second player's turn 1, each once.
    computer().Run("/turnbell cvx 2 0 0 1 0 turnalarm pop /turnbell cvx 1 1 0 1 0 turnalarm pop");
    computer().Run("endturn");
    RunTo(Tick() + 20);
    computer().Run("endturn");
    RunTo(Tick() + 20);
    EXPECT_EQ(Log(), (std::vector<int32_t>{5101, 5200}));
    EXPECT_TRUE(alarms().turns().records.empty());

    // An event alarm's id keeps its type in the low byte; it runs once, by its id.
    const int32_t id = Top(1, "/args cvx 1 2 3 5 eventalarm");
    EXPECT_EQ(id & 0xff, 5);
    EXPECT_EQ(Top(1, "/args cvx findeventalarm"), id);
    computer().Run("/log [ ] def");
    alarms().FireEvent(id);
    alarms().FireEvent(id);
    EXPECT_EQ(Log(), (std::vector<int32_t>{7006}));
    EXPECT_EQ(Top(1, "/args cvx findeventalarm"), -1);

    // A move alarm runs for an army's step when its test answers non-zero, the army's id
    // given.
    computer().Run("/log [ ] def /moved cvx /anyarmy cvx 2 movealarm pop");
    alarms().FireMoveAlarms(42);
    alarms().FireMoveAlarms(43);
    alarms().FireMoveAlarms(44);
    EXPECT_EQ(Log(), (std::vector<int32_t>{6042, 6043}));

    // The current alarm reads and moves its own record: next due at 500 + interval.
    computer().Run("/log [ ] def /mover { getgametick note 0 500 setcurrenttickalarmdata "
                   "1 getcurrenttickalarmdata note } def");
    computer().Run("/mover cvx " + std::to_string(Tick() + 1) + " 10 2 0 tickalarm pop");
    RunTo(Tick() + 3);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(alarms().ticks().records.back().due, 510u);
    computer().Run("0 getcurrenttickalarmdata");
    EXPECT_EQ(LastError(), "no current alarm");
    // Eleven arguments are too many: no alarm.
    const size_t before = alarms().ticks().records.size();
    computer().Run("/ring cvx 1 2 3 4 5 6 7 8 9 10 11 0 0 0 0 tickalarm");
    EXPECT_EQ(alarms().ticks().records.size(), before);
    EXPECT_EQ(LastError(), "too many args");
}

TEST_F(AlarmsTest, BrainsQuestsAndTreatiesKeepTheirRecords) {
    Start(2);
    RunTo(3);
    computer().Run("/brain cvx 10 20 30 77 5 setchampionbrain pop");
    EXPECT_EQ(Top(1, "77 0 getchampionbrainarg"), 10);
    EXPECT_EQ(Top(1, "77 2 getchampionbrainarg"), 30);
    EXPECT_EQ(Top(1, "77 3 getchampionbrainarg"), 0);
    EXPECT_EQ(Top(1, "77 championbrainresponsecode"), 5);
    computer().Run("77 1 setchampionbrainavailable 77 0 setchampionbrainavailable");
    EXPECT_EQ(Top(1, "77 getchampionbrainavailable"), -1);
    computer().Run("/brain cvx 4 77 6 setchampionbrain pop");
    EXPECT_EQ(alarms().brains().size(), 1u);
    EXPECT_EQ(Top(1, "77 championbrainresponsecode"), 6);
    computer().Run("/log [ ] def 77 rerunbrain");
    EXPECT_EQ(Log(), (std::vector<int32_t>{9004}));

    computer().Run("3 setmaxquesttypes \"a\" addquestdefinition pop \"b\" addquestdefinition pop \"c\" addquestdefinition pop");
    EXPECT_EQ(Top(1, "\"d\" addquestdefinition"), -1);
    EXPECT_EQ(Top(1, "\"e\" addquestdefinition pop 2 getquestdefinition length"), 1);
    computer().Run("/reset cvx setquestresetproc 0 1 addquest 1 1 addquest 2 0 addquest 1 removequest 2 2 setqueststatus");
    EXPECT_EQ(Top(1, "0 getqueststatus"), 1);
    EXPECT_EQ(Top(1, "1 getqueststatus"), -1);
    EXPECT_EQ(Top(1, "2 getqueststatus"), 2);

    computer().Run("0 1 5 addpromise pop");  // a short call: nothing
    computer().Run("0 1 5 3 3 4 addpromise 0 1 5 3 4 6 addpromise");
    EXPECT_EQ(Top(1, "0 1 5 3 findpromise"), -1);
    EXPECT_EQ(Top(1, "2 getpromisedata"), 7);
    EXPECT_EQ(Top(1, "3 getpromisedata"), 6);
    computer().Run("0 1 1 createtreaty");
    EXPECT_EQ(Top(1, "0 1 gettreaty"), 1);
    EXPECT_EQ(Top(1, "0 1 5 3 findpromise"), 0);
    computer().Run("0 1 185 setdiplomaticlevel 0 1 3 10 setplayerintelinfo");
    EXPECT_EQ(Top(1, "0 1 0 getplayerintelinfo"), 55);
    EXPECT_EQ(Top(1, "0 1 3 getplayerintelinfo"), 50);  // the floor
    EXPECT_EQ(Top(1, "0 1 3 80 changeplayerintelinfo 0 1 3 getplayerintelinfo"), 100);
}

// Every kind of alarm, a brain, quests and a treaty, as the demo sets them.
constexpr const char* kEveryKind = R"(
/ring cvx 1 getgametick 7 add 7 0 0 tickalarm pop
/turnbell cvx 3 0 1 0 0 turnalarm pop
/args cvx 1 2 3 9 eventalarm pop
/moved cvx /anyarmy cvx 0 movealarm pop
/brain cvx 1 2 55 1 setchampionbrain pop
2 setmaxquesttypes "q" addquestdefinition pop 0 1 addquest 1 setplayingquest
0 1 3 createtreaty 0 1 5 1 4 1 addpromise
)";

TEST_F(AlarmsTest, AGameWithItsAlarmsSavesLoadsAndRunsOnAsTheOriginal) {
    Start(2);
    RunTo(3);
    computer().Run(kEveryKind);
    RunTo(12);
    const std::vector<uint8_t> saved = computer().SavedWorld();
    ASSERT_TRUE(computer().app.game.ReadSaveGame(saved));
    // A loaded player's prediction is out of date until it is made again.
    for (int32_t p = 0; p < kPlayerCount; ++p) computer().app.game.UpdatePrediction(p);
    EXPECT_TRUE(computer().SavedWorld() == saved) << "the same bytes again";
    // A second game loaded from the bytes runs on beside the first and saves the same.
    testing::LockstepGames<> other(1);
    other.front().Run("2 newgame");
    other.front().Run(kStartScript);
    ASSERT_TRUE(other.front().app.game.ReadSaveGame(saved));
    for (int32_t p = 0; p < kPlayerCount; ++p) other.front().app.game.UpdatePrediction(p);
    other.front().app.game.TickCounter = computer().app.game.TickCounter;
    const int32_t end = Tick() + 200;
    computers_.StopAt(end);
    other.StopAt(end);
    ASSERT_TRUE(computers_.RunTo(end));
    ASSERT_TRUE(other.RunTo(end));
    EXPECT_GT(Log(1, "rings").size(), 20u);
    const std::vector<uint8_t> a = other.front().SavedWorld(), b = computer().SavedWorld();
    {
        auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
        std::string tags;
        for (size_t i = 0; i + 3 < b.size() && static_cast<ptrdiff_t>(i) < at; ++i)
            if (b[i] == 'L' && b[i + 1] == 'S' && b[i + 2] == '_') tags = std::string(b.begin() + i, b.begin() + i + 7) + std::to_string(i);
        std::string near;
        for (ptrdiff_t i = at - 8; i < at + 16 && i < (ptrdiff_t)a.size(); ++i) near += std::to_string(b[i]) + "/" + std::to_string(a[i]) + " ";
        if (at != (ptrdiff_t)a.size()) ADD_FAILURE() << tags << " at " << at << " " << near;
    }
    EXPECT_TRUE(a == b) << "the same bytes after 200 ticks";
    // New ids go on above the loaded ones.
    EXPECT_GT(Top(1, "/ring cvx 0 0 1 0 tickalarm"), 0);
    EXPECT_EQ(alarms().brains().size(), 1u);
    EXPECT_GE(computer().app.game.WorldUnitSerial, 56);
}

// Damaged alarm records are refused whole, and the running lists stay as they were.
TEST_F(AlarmsTest, DamagedAlarmSectionsAreRefused) {
    Start(2);
    RunTo(3);
    computer().Run(kEveryKind);
    RecordWriter good;
    ASSERT_EQ(alarms().SaveAlarms(good), 1);
    const std::vector<uint8_t> bytes = good.Take();
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // The tick list's count, its first record's name length and argument count.
    const Case cases[] = {{"count", 0, 0x7fffffff}, {"name length", 20, 5000}, {"argument count", 20 + 4 + 4, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = bytes;
        for (int i = 0; i < 4; ++i) bad[c.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
        RecordReader in(bad);
        EXPECT_EQ(alarms().LoadAlarms(in, kSaveGameVersion), 0);
        RecordWriter again;
        alarms().SaveAlarms(again);
        EXPECT_EQ(again.Take(), bytes);
    }
    // Cut short anywhere: refused.
    for (size_t cut : {size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
        RecordReader in(std::span<const uint8_t>(bytes.data(), cut));
        EXPECT_EQ(alarms().LoadAlarms(in, kSaveGameVersion), 0) << cut;
    }
    EXPECT_TRUE(debug_.Text().find("error loading tick_alarm_list") != std::string::npos);
}

class NetworkAlarmsTest : public AlarmsTest, public ::testing::WithParamInterface<int> {
protected:
    NetworkAlarmsTest() : AlarmsTest(GetParam()) {}
};

TEST_P(NetworkAlarmsTest, AlarmsAndCallbacksRunAtTheSameTickEverywhere) {
    constexpr int32_t kEnd = 300;
    computers_.StopAt(kEnd);
    Start(2);
    for (auto& c : computers_) c->Run(kEveryKind);
    // Callbacks and a replicated event alarm posted by two computers. The first one's user
    // has come to the end of the game: a plain callback does not run there, a game-over one
    // does.
    computer(2).Run("/callback cvx 1 2 sendcallbackmessage /args cvx 4 5 6 3 neventalarm pop");
    computer(1).Run("gameoverforcurrentuser");
    computer(1).Run("/callback cvx 1 1 sendcallbackmessage /callback cvx 2 2 sendgameovercallbackmessage");
    // A peer's message naming a procedure or brain that does not exist is dropped.
    ScriptCallbackMessage unknown;
    unknown.proc = ScriptObject{kName, 0x7ffffff0u};
    ASSERT_TRUE(Post(&computer(1).app, unknown));
    ChampionBrainMessage remove;
    remove.brain.champion = 999;
    remove.brain.flags = kBrainRemove;
    ASSERT_TRUE(Post(&computer(1).app, remove));
    // A computer whose user's game is over runs callbacks only and holds every other message,
    // so the others wait for it: once the callbacks have run there, its user plays on.
    for (int i = 0; i < 20000; ++i) computers_.Step();
    computer(1).app.game.GameOver = 0;
    ASSERT_TRUE(computers_.RunTo(kEnd));
    for (int i = 0; i < 200; ++i) computers_.Step();  // the others' frames settle

    // Each callback notes its value and its tick.
    const std::vector<int32_t> log = Log(2);
    ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
    std::vector<int32_t> game_over_only;
    for (size_t i = 0; i + 1 < log.size(); i += 2)
        if (log[i] == 8004) game_over_only = {log[i], log[i + 1]};
    // There the messages were held while the user's game was over and ran once it played on.
    const std::vector<int32_t> first = Log(1);
    EXPECT_NE(std::find(first.begin(), first.end(), game_over_only.at(0)), first.end());
    EXPECT_FALSE(Log(1, "rings").empty());
    for (int n = 1; n <= GetParam(); ++n) {
        SCOPED_TRACE("computer " + std::to_string(n));
        if (n > 2) {
            EXPECT_EQ(Log(n), log);
        }
        EXPECT_EQ(Log(n, "rings"), Log(1, "rings"));
        EXPECT_EQ(computer(n).app.game.TickCounter, kEnd);
        EXPECT_EQ(alarms(n).events().records.size(), 2u);
    }
    EXPECT_TRUE(debug_.Text().find("SCRIPTCALLBACK: no such procedure") != std::string::npos);
    EXPECT_TRUE(debug_.Text().find("champion 999 has no brain") != std::string::npos);
    for (int n = 2; n <= GetParam(); ++n) EXPECT_TRUE(computer(n).SavedWorld() == computer(1).SavedWorld()) << n;
}

INSTANTIATE_TEST_SUITE_P(Computers, NetworkAlarmsTest, ::testing::Values(2, 4));

}  // namespace
}  // namespace qorse
