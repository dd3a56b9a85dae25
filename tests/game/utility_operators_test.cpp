// The utility operators against their table: strings and runes, the game's generator and
// seeds, files and disks, waiting for a click or key, message boxes, the checksum switch and
// the automatic play message; run through an App as the program runs them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/utility_operators.h"
#include "messages/message_types.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/window_queue.h"
#include "support/log_reader.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "support/recording_network.h"

namespace qorse {
namespace {

// The generator of replicated choices, written out as its definition: s := 16807 s mod
// (2^31 - 1), and a draw lo + s mod (hi - lo + 1).
struct ReferenceRandom {
    int64_t s;
    int32_t Next(int32_t lo, int32_t hi) {
        s = s * 16807 % 2147483647;
        const int64_t span = int64_t{hi} - lo + 1;
        return span <= 1 ? lo : static_cast<int32_t>(lo + s % span);
    }
};

using CapturingNet = testing::RecordingNetwork;

// Every wait of the program goes through the platform's sleeper: this one moves the test
// clock by the wait and remembers it, and at a chosen moment queues a message as if the
// player had pressed something meanwhile.
struct WaitLog {
    std::vector<int32_t> waits;
    uint32_t now = 1000;
    uint32_t press_at = 0;  // 0: never
    uint32_t press_message = 0;
};
WaitLog* g_waits = nullptr;

void RecordWait(int32_t ms) {
    if (!g_waits || ms <= 0) return;
    g_waits->waits.push_back(ms);
    g_waits->now += static_cast<uint32_t>(ms);
    platform::SetTestTime(g_waits->now);
    if (g_waits->press_at && g_waits->now >= g_waits->press_at) {
        platform::Message m;
        m.message = g_waits->press_message;
        platform::queue::Push(m);
        g_waits->press_at = 0;
    }
}

void op_testnull(Interpreter& in) { in.Push(kNullObject); }

std::vector<OperatorEntry> TestedOperators() {
    std::vector<OperatorEntry> ops(UtilityOperators().begin(), UtilityOperators().end());
    ops.push_back({"null", op_testnull});
    return ops;
}

class UtilityOperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        platform::UseTestClock(true);
        platform::SetTestTime(waits_.now);
        g_waits = &waits_;
        previous_sleeper_ = platform::SetSleeper(RecordWait);
        platform::queue::Clear();
        app.services.net = &net;
        app.AdoptInterpreter(std::make_unique<Interpreter>(ops_, std::span<const ConstantEntry>{}));
        runner_.Attach(*app.interpreter);
        ASSERT_TRUE(runner_.Execute("100 dict begin"));
    }
    void TearDown() override {
        app.services.net = nullptr;
        platform::SetSleeper(previous_sleeper_);
        g_waits = nullptr;
        platform::queue::Clear();
        platform::UseTestClock(false);
    }
    Interpreter& in() { return *app.interpreter; }
    Game& game() { return app.game; }

    // The stack left in typed form (bottom first), then " | " and each line written.
    std::string Run(std::string_view text) { return runner_.RunForTypes(text); }
    struct Case {
        std::string text;
        std::string result;
    };
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
    }

    std::vector<OperatorEntry> ops_ = TestedOperators();
    WaitLog waits_;
    platform::Sleeper previous_sleeper_ = nullptr;
    testing::TempFolder dir_{"utility_operators"};
    testing::ScriptRunner runner_{dir_ / "output.log"};
    CapturingNet net;
    App app;
};

TEST_F(UtilityOperatorsTest, FindInString) {
    Check({
        {R"("abcabc" "ca" findinstring)", "int:2"},
        {R"("abcabc" "abc" findinstring)", "int:0"},
        {R"("abcabc" "cab" findinstring)", "int:2"},
        {R"("abcabc" "x" findinstring)", "int:-1"},
        {R"("ab" "abc" findinstring)", "int:-1"},
        {R"(5 "a" findinstring)", "int:-1 | findinstring : Invalid Operand Type"},
        {R"("a" 5 findinstring)", "int:-1 | findinstring : Invalid Operand Type"},
        {R"(findinstring)",
         "int:-1 | findinstring : Operand Stack Underflow | findinstring : Operand Stack Underflow"},
    });
}

TEST_F(UtilityOperatorsTest, RunesAreTheTextsOwnAndSpendNoDraw) {
    game().RandomState = 4242;
    struct Row {
        std::string text, marker, alphabet;
        int percent;
        std::string expected;  // the text afterwards
    };
    // With percent 0 every character of the rewritten part draws and is replaced by
    // alphabet[byte mod length]; the text's spaces stay and draw nothing.
    const Row rows[] = {
        {"hello", "null", "\"xyz\"", 100, "hello"},
        {"hello", "null", "\"\"", 0, "hello"},
        {"hello", "null", "\"xyz\"", 0, "zzxxx"},     // h104 e101 l108 l108 o111 mod 3
        {"ab cd", "null", "\"01\"", 0, "10 10"},      // a97 b98 c99 d100 mod 2
        {"abcde", "\"c\"", "\"XY\"", 0, "abXY"},      // c removed; d100 e101 rewritten
        {"abcde", "\"cd\"", "\"XY\"", 0, "abXY"},     // only the first character goes
        {"abcde", "\"q\"", "\"XY\"", 0, "YXYXY"},     // a marker not in the text: the whole text
        {"abcde", "\"e\"", "\"XY\"", 0, "abcd"},      // nothing after the marker
        {"abcde", "\"c\"", "\"XY\"", 100, "abde"},    // the marker goes even when nothing else does
        {"", "null", "\"XY\"", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " " + row.marker + " " + std::to_string(row.percent));
        const std::string script = "/t \"" + row.text + "\" def t " + row.marker + " " + row.alphabet + " " +
                                   std::to_string(row.percent) + " runestring t";
        EXPECT_EQ(Run(script), "str:\"" + row.expected + "\"");
        EXPECT_EQ(game().RandomState, 4242);
    }
}

TEST_F(UtilityOperatorsTest, RunesOfEqualTextsAreEqualAndFollowTheTextsSeed) {
    const std::string text = "The runes of old";
    auto runes = [&](int percent) {
        return Run("/t \"" + text + "\" def t null \"abcdefghij\" " + std::to_string(percent) + " runestring t");
    };
    const std::string first = runes(40);
    EXPECT_EQ(runes(40), first);
    // The seed is the sum of each position times its signed byte, the draws 1..100 against
    // the percent, one per character that is not a space.
    int64_t sum = 0;
    for (size_t j = 0; j < text.size(); ++j) sum += static_cast<int64_t>(j) * static_cast<signed char>(text[j]);
    ReferenceRandom r{sum};
    std::string expected = text;
    for (char& c : expected)
        if (c != ' ' && r.Next(1, 100) > 40) c = "abcdefghij"[static_cast<unsigned char>(c) % 10];
    EXPECT_EQ(first, "str:\"" + expected + "\"");
    EXPECT_NE(expected, text);
}

TEST_F(UtilityOperatorsTest, RuneOperandsThatAreMissingOrWrong) {
    Check({
        {R"("abc" null "xy" /p runestring)", "str:\"abc\" null str:\"xy\" | runestring : Invalid Operand Type"},
        {R"(5 null "xy" 0 runestring)", " | runestring : Invalid Operand Type"},
        {R"("abc" null 5 0 runestring)", " | runestring : Invalid Operand Type"},
    });
}

TEST_F(UtilityOperatorsTest, SeedsAndDrawsAreTheGeneratorsDeterministicSequence) {
    Check({
        {"0 gameseed getgameseed", "int:1"},
        {"77 gameseed getgameseed", "int:77"},
        {"-5 gameseed getgameseed", "int:-5"},
        {"3.7 gameseed getgameseed", "int:3"},
        {"getnewgameseed", "int:1"},
        {"99 setnewgameseed getnewgameseed getgameseed", "int:99 int:3"},  // two seeds apart
        {"5 5 gamerand 7 3 gamerand", "int:5 int:7"},
        {"/a 1 gamerand", " | gamerand : Invalid Operand Type"},
    });
    ReferenceRandom r{12345};
    std::string expected;
    struct Range {
        int32_t lo, hi;
    };
    const Range ranges[] = {{1, 100}, {0, 0}, {-50, 50}, {0, 2147483646}, {1, 6}, {10, 3}, {1, 6}, {-2147483647 - 1, 2147483647}};
    std::string script = "12345 gameseed";
    for (const Range& range : ranges) {
        script += " " + std::to_string(range.lo) + " " + std::to_string(range.hi) + " gamerand";
        if (!expected.empty()) expected += ' ';
        expected += "int:" + std::to_string(r.Next(range.lo, range.hi));
    }
    EXPECT_EQ(Run(script), expected);
    EXPECT_EQ(game().RandomState, static_cast<int32_t>(r.s));
    // The new-game seed is only kept: drawing neither uses nor changes it.
    EXPECT_EQ(game().NewGameSeed, 99);
}

TEST_F(UtilityOperatorsTest, EnumeratedNumbersComeOnceEachInTheGeneratorsOrder) {
    // Each of 1..5 once, in the order the fill's draws put them: for each number in turn,
    // positions are drawn until a free one comes.
    ReferenceRandom r{31};
    std::vector<int32_t> table(5, -1);
    for (int32_t v = 1; v <= 5; ++v) {
        int32_t p;
        do p = r.Next(0, 4);
        while (table[static_cast<size_t>(p)] != -1);
        table[static_cast<size_t>(p)] = v;
    }
    std::string expected;
    for (int32_t v : table) expected += (expected.empty() ? "int:" : " int:") + std::to_string(v);
    EXPECT_EQ(Run("31 gameseed 1 5 { } enumrandonnumbers"), expected);
    EXPECT_EQ(game().RandomState, static_cast<int32_t>(r.s));
    // A range holding -1 (the free mark of the table) still gives each number once.
    const std::string around = Run("8 gameseed -3 1 { } enumrandonnumbers");
    for (const char* n : {"int:-3", "int:-2", "int:-1", "int:0", "int:1"})
        EXPECT_NE(around.find(n), std::string::npos) << around;
    Check({
        // exit ends the enumeration after the first number and does not leak out.
        {"31 gameseed 1 5 { exit } enumrandonnumbers 9", "int:" + std::to_string(table[0]) + " int:9"},
        {"3 3 { } enumrandonnumbers", "int:3"},
        {"4 3 { } enumrandonnumbers", ""},
        // A null procedure stops at once, leaving the range on the stack.
        {"1 5 null enumrandonnumbers", "int:1 int:5"},
        {"0 70000 { } enumrandonnumbers", " | enumrandonnumbers : a range of more than 65536 numbers"},
    });
}

TEST_F(UtilityOperatorsTest, FilesAndTheirTimes) {
    testing::TempFolder files{"utility_files"};
    const std::string a = files.Write("a.dat", std::string(1234, 'x'));
    files.Write("b.dat", "");
    files.Write("MixedCase.Dat", "12");
    const auto now = std::filesystem::last_write_time(a);
    std::filesystem::last_write_time(files / "b.dat", now + std::chrono::seconds(5));
    const std::string dir = files.string() + "/";
    Check({
        {"\"" + a + "\" fileexists", "int:-1"},
        {"\"" + dir + "mixedcase.dat\" fileexists", "int:-1"},
        {"\"" + dir + "none.dat\" fileexists", "int:0"},
        {"\"" + dir + "\" fileexists", "int:0"},  // a folder is no file
        {"7 fileexists", "int:0 | fileexists : Invalid Operand Type"},
        {"\"" + a + "\" filesize", "int:1234"},
        {"\"" + dir + "b.dat\" filesize", "int:0"},
        {"\"" + dir + "none.dat\" filesize", "int:0 | filesize : error opening file"},
        {"/x filesize", "int:0 | filesize : Invalid Operand Type"},
        {"\"a.dat\" \"b.dat\" \"" + dir + "\" chronocmp", "int:-1"},
        {"\"b.dat\" \"a.dat\" \"" + dir + "\" chronocmp", "int:1"},
        {"\"a.dat\" \"a.dat\" \"" + dir + "\" chronocmp", "int:0"},
        {"\"a.dat\" \"none.dat\" \"" + dir + "\" chronocmp", "int:0 | chronocmp : file error"},
        {"\"a.dat\" 3 \"" + dir + "\" chronocmp", "int:0 | chronocmp : Invalid Operand Type"},
    });
}

TEST_F(UtilityOperatorsTest, DiskSpaceAndTheTemporaryFiles) {
    const std::string disk = Run("\"" + dir_.string() + "\" getdiskfreespace");
    EXPECT_EQ(disk.find(" | "), std::string::npos) << disk;
    EXPECT_NE(disk.find("int:512"), std::string::npos) << disk;  // bytes per sector
    // A drive letter names the disk of the current folder.
    EXPECT_EQ(Run("\"C:\\\\\" getdiskfreespace").find(" | "), std::string::npos);
    Check({
        {"\"" + dir_.string() + "/none/deeper\" getdiskfreespace",
         "int:0 int:0 int:0 int:0 | getdiskfreespace : error getting info"},
        {"0 getdiskfreespace", "int:0 int:0 int:0 int:0 | getdiskfreespace : Invalid Operand Type"},
        {"gettempsavegamefilename", "str:\"savegame/lastsave.qor\""},
    });
    app.NetworkGame = 1;
    EXPECT_EQ(Run("gettempsavegamefilename"), "str:\"multisav/lastsave.qor\"");

    ASSERT_TRUE(app.SetTempDirectory(dir_.string()));
    const std::string output = dir_.Write("QORGSOUT.TMP", "old output\r\n");
    EXPECT_EQ(Run("clearscriptoutputfile"), "");
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(std::filesystem::file_size(output), 0u);
}

TEST_F(UtilityOperatorsTest, WaitingForAClickOrAKey) {
    struct Row {
        const char* text;
        uint32_t press_at;  // ms after the start, 0 none
        uint32_t message;
        std::vector<int32_t> waits;
    };
    const Row rows[] = {
        {"0 keydelay", 0, 0, {250}},
        {"100 keydelay", 0, 0, {250}},
        {"-1 keydelay", 0, 0, {}},
        // The deadline is taken after the first 250 ms, and each look waits 100 ms first.
        {"600 keydelay", 0, 0, {250, 100, 100, 100, 100}},
        {"1000 keydelay", 0, 0, {250, 100, 100, 100, 100, 100, 100, 100, 100}},
        // A key or a released button ends the wait at the next look; a press alone does not.
        {"1000 keydelay", 450, platform::WM_KEYDOWN, {250, 100, 100}},
        {"1000 keydelay", 350, platform::WM_LBUTTONUP, {250, 100}},
        {"1000 keydelay", 350, 0x0105 /* WM_SYSKEYUP */, {250, 100}},
        {"1000 keydelay", 350, platform::WM_LBUTTONDOWN, {250, 100, 100, 100, 100, 100, 100, 100, 100}},
        // What was pending before the wait is swallowed by its first 250 ms.
        {"1000 keydelay", 1, platform::WM_KEYDOWN, {250, 100, 100, 100, 100, 100, 100, 100, 100}},
        {"40 sleep -5 sleep 0 sleep 2.5 sleep", 0, 0, {40, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.press_at));
        platform::queue::Clear();
        waits_.waits.clear();
        waits_.press_at = row.press_at ? waits_.now + row.press_at : 0;
        waits_.press_message = row.message;
        if (row.press_at == 1) RecordWait(1), waits_.waits.clear();  // pending before the wait
        EXPECT_EQ(Run(row.text), "");
        EXPECT_EQ(waits_.waits, row.waits);
    }
    // A press pending before the wait and the release that ends it are both taken.
    platform::queue::Clear();
    platform::Message m;
    m.message = platform::WM_LBUTTONDOWN;
    platform::queue::Push(m);
    waits_.press_at = waits_.now + 350;
    waits_.press_message = platform::WM_LBUTTONUP;
    EXPECT_EQ(Run("1000 keydelay"), "");
    EXPECT_TRUE(platform::queue::Empty());
}

TEST_F(UtilityOperatorsTest, MessageBoxesSwitchesAndTheSpecialEdition) {
    platform::ClearMessageBoxAnswers();
    Check({
        {R"("All is lost" "Caption" messagebox)", ""},
        {R"(3 "Caption" messagebox)", " | messagebox : Invalid Operand Type"},
        {"specialversion?", "int:0"},
        {"gschecksumon", ""},
    });
    EXPECT_EQ(platform::LastMessageBoxText(), "All is lost");
    EXPECT_EQ(platform::LastMessageBoxCaption(), "Caption");
    EXPECT_EQ(in().script_checksum_on, 1);
    EXPECT_EQ(Run("gschecksumoff"), "");
    EXPECT_EQ(in().script_checksum_on, 0);
    app.SpecialEdition = 2;
    EXPECT_EQ(Run("specialversion?"), "int:2");
    testing::DebugCapture debug;
    EXPECT_EQ(Run("break minimize updatescriptwindow"), "");
    EXPECT_EQ(debug.Text(), "Minimized window.\r\n");
}

TEST_F(UtilityOperatorsTest, AutomaticPlayIsAskedForOnlyOnTheCampaignMap) {
    const std::map<int32_t, bool> posts = {{0, false}, {2, true}, {3, false}, {5, true}, {6, true}, {8, false}};
    for (const auto& [mode, posted] : posts) {
        net.posted.clear();
        app.LocalSelection().view_mode = mode;
        EXPECT_EQ(Run("autoplay"), "");
        ASSERT_EQ(net.posted.size(), posted ? 1u : 0u) << mode;
        if (!posted) continue;
        EXPECT_EQ(net.posted[0].type(), AUTOPLAY);
        EXPECT_EQ(net.posted[0].used_length(), MessageSize(AUTOPLAY));
        EXPECT_EQ(net.posted[0].PayloadI32(0), 1);
    }
}

// Without an App the operators take their operands and give what they give without a game.
TEST(UtilityOperatorsWithoutAGame, TakeTheirOperandsAndChangeNothing) {
    testing::TempFolder dir{"utility_bare"};
    const std::vector<OperatorEntry> ops = TestedOperators();
    Interpreter in(ops, std::span<const ConstantEntry>{});
    testing::ScriptRunner runner(dir / "out.log");
    runner.Attach(in);
    ASSERT_TRUE(runner.Execute("10 dict begin"));
    EXPECT_EQ(runner.RunForIntegers("5 gameseed getgameseed 2 9 gamerand getnewgameseed specialversion? autoplay"),
              "1 2 1 0");
    EXPECT_EQ(runner.RunForIntegers("1 4 { } enumrandonnumbers"), "1 2 3 4");
    EXPECT_EQ(runner.RunForIntegers("/t \"abc\" def t null \"xy\" 0 runestring"), "");
}

}  // namespace
}  // namespace qorse
