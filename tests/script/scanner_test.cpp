// Token syntax, source positions, strings and escapes, scan failures, script files,
// scrambling and the script checksum.

#include <fstream>

#include "script/descrambler.h"
#include "script_fixture.h"

namespace qorse::testing {
namespace {

using ScanCase = ScriptCase;

// Each row becomes a test of its own with a fresh interpreter from SetUp, so a row may leave an
// open mark or a failed scan behind without touching the next.
class ScannerTest : public ScriptTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScannerTest, Scans) {
    Check(GetParam());
}

// A number ends at the first character that cannot continue it: "12abc" is 12 and abc, "1.2.3" is
// 1.2 and .3. 4294967297 is 2^32 + 1, so it wraps to 1. A failed scan leaves a null below the
// tokens already scanned and logs the position: in "1 -" the lone minus stands at column 3.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ScannerTest,
    ::testing::Values(
        ScanCase{"1 2 add", "int:3", ""},
        ScanCase{"1.5x", "real:1.5", "x : Name Not Found : x"},
        ScanCase{"/x", "lit:/x", ""},
        ScanCase{"/", "lit:/", ""},
        ScanCase{"12abc", "int:12", "abc : Name Not Found : abc"},
        ScanCase{"1e5", "int:1", "e5 : Name Not Found : e5"},
        ScanCase{"1.2.3", "real:1.2 real:0.3", ""},
        ScanCase{"-.5 +7 -3", "real:-0.5 int:7 int:-3", ""},
        ScanCase{"1.5e2", "real:150", ""},
        ScanCase{"4294967297", "int:1", ""},  // integers wrap
        ScanCase{"a.b", "null", "null : Syntax Error|null : scan failed: line 1 column 1|"},
        ScanCase{"1 -", "null int:1", "null : Syntax Error|null : scan failed: line 1 column 3|"},
        ScanCase{"--5", "null", "null : Syntax Error|null : scan failed: line 1 column 1|"},
        ScanCase{"0x1.8", "null real:0", "null : Syntax Error|null : scan failed: line 1 column 2|"},
        ScanCase{"<</a 1>>", "int:1", "<</a : Name Not Found : <</a|>> : Mark Not Found"},
        ScanCase{"% note\n1", "int:1", ""},
        ScanCase{"; note\n1", "int:1", ""},
        ScanCase{"\"a\\\"b\"", "str:\"a\"b\"", ""},
        ScanCase{"\"a\\tb\\n\\\\\\q\"", "str:\"a\tb\n\\q\"", ""},
        ScanCase{"\"ab\\\r\ncd\"", "str:\"abcd\"", ""},
        ScanCase{"*", "str:\" line 1 column 1\"", ""},
        ScanCase{"\n  \t*", "str:\" line 2 column 5\"", ""},
        ScanCase{"{ 1 2", "mark:{ int:1 int:2", ""},
        ScanCase{"}", "", "null : Mark Not Found"},
        ScanCase{"1 \"abc", "int:1 str:\"abc\"", "null : unterminated quote: line 1 column 3|"}));

class ScannerDetailTest : public ScriptTest {};

TEST_F(ScannerDetailTest, PercentCommentsCanBeTurnedOff) {
    // With the switch at 0 the "%" itself logs nothing, but note is run as a name and fails, and
    // the 1 after it is still pushed. The ";" comment does not depend on the switch.
    in_->percent_comments = 0;
    EXPECT_EQ(Run("% note\n1"), "int:1");
    EXPECT_EQ(Joined(), "note : Name Not Found : note");
    in_->ClearStack();
    EXPECT_EQ(Run("; note\n1"), "int:1");
}

TEST_F(ScannerDetailTest, TabColumns) {
    // A tab at column 1 moves to 5; at column 4 (after three spaces) to 9.
    EXPECT_EQ(Run("\t*"), "str:\" line 1 column 5\"");
    // Run returns the whole stack, so the earlier position string must go before the next
    // comparison.
    in_->ClearStack();
    EXPECT_EQ(Run("   \t*"), "str:\" line 1 column 9\"");
    in_->ClearStack();
    // The cases above use stops at columns 1, 5 and 9, four apart. With a width of 8 the first
    // stop after column 1 is 9.
    in_->tab_width = 8;
    EXPECT_EQ(Run("\t*"), "str:\" line 1 column 9\"");
}

TEST_F(ScannerDetailTest, CallersTextIsNotChanged) {
    // The escape takes two characters here and one in the finished string, so a scanner that
    // unescaped in the caller's buffer would alter this text.
    std::string text = "\"a\\tb\" pop";
    in_->ExecuteText(text);
    EXPECT_EQ(text, "\"a\\tb\" pop");
}

TEST_F(ScannerDetailTest, BaseMarkerConsumedIsAnUnderflow) {
    // A "{" left by an earlier scan lies below this scan's base marker.
    Run("{ 1");
    EXPECT_EQ(Stack(), "mark:{ int:1");
    // The "}" is at column 3, and the position reported is the column just after it.
    EXPECT_FALSE(in_->ExecuteText("2 }"));
    EXPECT_EQ(Joined(), "null : Operand Stack Underflow|null : scan failed: line 1 column 4|");
}

TEST_F(ScannerDetailTest, StopFlagEndsScanning) {
    EXPECT_EQ(Run("1 quit 2"), "int:1");
    // The stop flag outlasts the text that raised it: a later text returns false, pushes nothing
    // and logs nothing.
    EXPECT_FALSE(in_->ExecuteText("3"));
    EXPECT_EQ(Stack(), "int:1");
    EXPECT_EQ(Joined(), "");
}

// Replaces any earlier content. Binary mode keeps line ends and scrambled bytes exact, and the
// temporary stream closes at the end of the statement, so the file is complete before a script
// runs it.
void WriteFile(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

TEST_F(ScannerDetailTest, RunFileAndMissingFile) {
    WriteFile("A.GS", "1 2 add *");
    // The file is stored as A.GS and asked for as a.gs, so the lookup has to ignore case, and the
    // position string shows the name as it was asked for.
    EXPECT_EQ(Run("\"a.gs\" run"), "int:3 str:\"a.gs line 1 column 9\"");
    // A missing file uses up its name and pushes nothing, so the stack reads the same as before.
    EXPECT_EQ(Run("\"nothere.gs\" run"), "int:3 str:\"a.gs line 1 column 9\"");
    EXPECT_EQ(Joined(), "run : nothere.gs run - file not found");
}

// A file whose procedure never closes fails to scan where the first open "{" is, as other
// scan failures do: nothing of it runs, the tokens scanned stay on the stack. A text that is
// no file keeps the end-of-text close (the "{ 1 2" case above).
TEST_F(ScannerDetailTest, AnUnclosedBraceInAFileIsAScanFailure) {
    struct Case {
        const char* text;
        const char* stack;
        const char* log;
    } cases[] = {
        {"3 print {", "null int:3 name:print mark:{",
         "null : Syntax Error|null : scan failed: unclosed.gs: line 1 column 9|"},
        {"1\n{ 2 { 3 }\n4", "null int:1 mark:{ int:2 proc[1] int:4",
         "null : Syntax Error|null : scan failed: unclosed.gs: line 2 column 1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        in_->ClearStack();
        WriteFile("unclosed.gs", c.text);
        EXPECT_EQ(in_->RunFile("unclosed.gs"), Interpreter::FileRun::kNotScanned);
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_EQ(Joined(), c.log);
    }
    in_->ClearStack();
    WriteFile("closed.gs", "{ 1 } exec");
    EXPECT_EQ(in_->RunFile("closed.gs"), Interpreter::FileRun::kRan);
    EXPECT_EQ(in_->RunFile("nothere.gs"), Interpreter::FileRun::kNotFound);
    // The 1 comes from closed.gs; the file that was not found added nothing.
    EXPECT_EQ(Stack(), "int:1");
}

TEST_F(ScannerDetailTest, ExitAtTopLevelEndsOnlyThatFile) {
    WriteFile("inner.gs", "1 exit 2");
    // The exit skips the 2 in inner.gs, yet the calling text goes on to push 3.
    EXPECT_EQ(Run("\"inner.gs\" run 3"), "int:1 int:3");
}

TEST_F(ScannerDetailTest, ScrambledFilesRunAndTheChecksumSumsStoredBytes) {
    std::string plain = "40 2 add";
    std::string scrambled = plain;
    Descrambler d;
    ASSERT_TRUE(d.Scramble(reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size()));
    // If the bytes had not changed, the run below would prove nothing about descrambling.
    EXPECT_NE(scrambled, plain);
    WriteFile("s.gs", scrambled);
    WriteFile("p.gs", plain);

    int32_t expected = 0;
    // Bytes count as signed: 0xC3 adds -61, not 195. The cast fixes this whatever the sign of
    // plain char on the platform.
    for (char c : scrambled) expected += static_cast<signed char>(c);
    in_->script_checksum = 0;
    in_->script_checksum_on = 1;
    EXPECT_EQ(Run("\"s.gs\" run"), "int:42");
    // Switched off before p.gs runs, so that the sum covers the bytes of s.gs alone.
    in_->script_checksum_on = 0;
    EXPECT_EQ(in_->script_checksum, expected);
    EXPECT_EQ(Run("\"p.gs\" run"), "int:42 int:42");

    // The tool refuses text that would read as scrambled already.
    std::string high = "\xc3\xa9";
    EXPECT_FALSE(d.Scramble(reinterpret_cast<unsigned char*>(high.data()), high.size()));
}

}  // namespace
}  // namespace qorse::testing
