// Error reports, the error procedure, debug mode and its questions, and the debug-data file.

#include <filesystem>
#include <fstream>

#include "script_fixture.h"

namespace qorse::testing {
namespace {

// Replaces the interpreter's message hook, so debug mode can ask its questions with nobody there
// to answer.
class ErrorsTest : public ScriptTest {
protected:
    // Answers the debug-mode questions from a list and records them.
    void Answer(std::vector<int> answers) {
        answers_ = std::move(answers);
        // The hook captures this, so it must not be called after the fixture is gone. Each
        // question is kept as caption:text:style, and once the list is empty every further one is
        // answered with ignore.
        in_->show_message = [this](std::string_view text, std::string_view caption, uint32_t style) {
            asked_.push_back(std::string(caption) + ":" + std::string(text) + ":" + std::to_string(style));
            if (answers_.empty()) return kIdIgnore;
            int a = answers_.front();
            answers_.erase(answers_.begin());
            return a;
        };
    }
    std::vector<int> answers_;
    std::vector<std::string> asked_;
};

TEST_F(ErrorsTest, UnderflowThenTypeError) {
    EXPECT_EQ(Run("1 add"), "");
    // The 1 was consumed as the first operand; the second pop found nothing.
    EXPECT_EQ(Joined(), "add : Operand Stack Underflow|add : Invalid Operand Type");
    EXPECT_EQ(in_->error_count, 2);
}

// With an error procedure set, the error for foo goes to it and no line of its own is logged; the
// procedure prints the description and the operator. If the procedure itself fails, on bar here,
// that second error is logged instead, and the procedure stays installed.
TEST_F(ErrorsTest, ErrorProcedureTakesOverAndItsOwnErrorsGoToTheLog) {
    EXPECT_EQ(Run("{ errordescription print erroroperator print } seterrorproc foo"), "");
    EXPECT_EQ(Joined(), "\"Name Not Found : foo\"|foo (id=" + std::to_string(in_->Intern("foo")) + ")");
    Run("{ bar } seterrorproc foo");
    EXPECT_EQ(Joined(), "bar : Name Not Found : bar");
    EXPECT_TRUE(in_->error_proc.is_proc());
}

// Refusing 5 also drops the procedure set just before, so geterrorproc gives null and not the old
// one.
TEST_F(ErrorsTest, SetErrorProcRefusesNonProcedures) {
    Run("{ } seterrorproc 5 seterrorproc geterrorproc");
    EXPECT_EQ(Stack(), "null");
    EXPECT_EQ(Joined(), "seterrorproc : Invalid Operand");
}

TEST_F(ErrorsTest, ErrorOutputRaisesItsText) {
    Run("\"my own complaint\" erroroutput 7 erroroutput");
    EXPECT_EQ(Joined(), "erroroutput : my own complaint|erroroutput : Invalid Operand Type");
}

// Quit travels as an error code that is already marked handled, so it is neither counted nor
// logged, and it stays pending until TakeError fetches it.
TEST_F(ErrorsTest, QuitIsPendingAndHandledNotLogged) {
    Run("quit");
    EXPECT_EQ(in_->error_code, kErrQuit);
    EXPECT_TRUE(in_->handled);
    EXPECT_EQ(in_->error_count, 0);
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(in_->TakeError(), kErrQuit);
}

// Retry on a keeps debug mode on, so b is asked about too. Ignore on b turns it off, so c is only
// logged and the third answer is never used.
TEST_F(ErrorsTest, DebugModeIgnoreStopsTheQuestions) {
    Answer({kIdRetry, kIdIgnore, kIdRetry});
    in_->SetDebugMode(true);
    Run("a b c");
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[0], "Script Error!:a : Name Not Found : a:2");
    EXPECT_FALSE(in_->debug_mode);
    EXPECT_EQ(Joined(), "a : Name Not Found : a|b : Name Not Found : b|c : Name Not Found : c");
}

TEST_F(ErrorsTest, DebugModeAbortDumpsTheCallStackAndStops) {
    // Line and column count from 1: foo starts at column 10 of the first line and the exec after
    // it at column 16.
    std::ofstream("A.GS") << "/p { 1 { foo } exec 2 } def\np 3\n";
    bool quit_posted = false;
    in_->post_quit = [&] { quit_posted = true; };
    Answer({kIdAbort});
    in_->SetDebugMode(true);
    // The dictionary is there for the file's def, since definitions cannot go into the system
    // dictionary.
    Run("10 dict begin \"A.GS\" run");
    EXPECT_TRUE(quit_posted);
    EXPECT_EQ(in_->stop_flag, 1);
    EXPECT_EQ(Stack(), "int:1");  // nothing after the error ran
    std::vector<std::string> lines = Lines();
    // The error line, a heading, the four listed levels 5, 3, 2 and 0, and a closing rule.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "A.GS(line 1, column 10) : foo : Name Not Found : foo");
    EXPECT_EQ(lines[1], "-- last error call stack --");
    // Levels 4 (exec) and 1 (run) are operators and are not listed.
    EXPECT_EQ(lines[2], "5. A.GS, Line 1,Column 10");
    EXPECT_EQ(lines[3], "3. A.GS, Line 1,Column 16");  // the exec inside p
    EXPECT_EQ(lines[4], "2. A.GS, Line 2,Column 1");   // p in the file's procedure
    EXPECT_EQ(lines[5], "0. ?");                       // the console text itself
    EXPECT_EQ(lines[6], "---------------------------");
}

// Records are written as each procedure is closed, the inner one first, and within a procedure the
// last element comes first. The file's own procedure has a single element, the inner procedure,
// whose position is that of its closing brace at column 7.
TEST_F(ErrorsTest, DebugDataRecordsOfANestedProcedure) {
    std::ofstream("A.GS") << "{ 1 2 }";
    in_->SetDebugMode(true);
    Run("\"A.GS\" run");
    std::string data = ReadFileText("GSDEBUG.DAT");
    // Integers are stored with the lowest byte first.
    auto i32 = [](int32_t v) {
        std::string s(4, 0);
        for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // A file record is a type byte and a 260-byte name field, a position record a type byte and
    // two integers, an identity record a type byte and one integer. That makes 261 + 18 + 5 + 9 +
    // 5 = 298 bytes.
    ASSERT_EQ(data.size(), 1 + 260 + 2 * 9 + 5 + 9 + 5u);
    std::string name(260, 0);
    name.replace(0, 4, "A.GS");
    EXPECT_EQ(data.substr(0, 261), std::string(1, 0) + name);
    EXPECT_EQ(data.substr(261, 9), std::string(1, 2) + i32(1) + i32(5));  // the 2
    EXPECT_EQ(data.substr(270, 9), std::string(1, 2) + i32(1) + i32(3));  // the 1
    EXPECT_EQ(data[279], 1);
    EXPECT_EQ(data.substr(284, 9), std::string(1, 2) + i32(1) + i32(7));  // the inner "}"
    EXPECT_EQ(data[293], 1);
    // The four bytes behind each identity type byte must differ, or a lookup could not tell the
    // two procedures apart.
    EXPECT_NE(data.substr(280, 4), data.substr(294, 4));  // two identities
}

// The line break inside the procedure shows that the position is the element's own, not that of
// the procedure or of exec.
TEST_F(ErrorsTest, DebugPositionOfAnInnerElement) {
    std::ofstream("A.GS") << "{ 1\n  foo } exec";
    Answer({kIdRetry});
    in_->SetDebugMode(true);
    Run("\"A.GS\" run");
    EXPECT_EQ(Joined(), "A.GS(line 2, column 3) : foo : Name Not Found : foo");
    EXPECT_EQ(std::string(in_->error_source_file.data()), "A.GS");
    EXPECT_EQ(in_->error_line, 2);
}

TEST_F(ErrorsTest, NoPositionsOutsideDebugMode) {
    std::ofstream("A.GS") << "{ 1 foo } exec";
    Run("\"A.GS\" run");
    EXPECT_EQ(Joined(), "foo : Name Not Found : foo");
    EXPECT_FALSE(std::filesystem::exists("GSDEBUG.DAT"));
}

TEST_F(ErrorsTest, ConstructionDeletesAnOldDebugDataFile) {
    // The old interpreter goes first and the file is written after it, so only the new one's
    // constructor can have removed it.
    in_.reset();
    std::ofstream("GSDEBUG.DAT") << "old";
    in_ = std::make_unique<Interpreter>(GameOperatorTable(), ConstantTable());
    EXPECT_FALSE(std::filesystem::exists("GSDEBUG.DAT"));
}

TEST_F(ErrorsTest, DamagedDebugDataEndsTheLookupQuietly) {
    in_->SetDebugMode(true);
    // The hex escape ends at g, which is no hex digit, so the eight bytes are one byte of value 7
    // and seven letters. No record type is 7, and the error must then be reported without a
    // position.
    std::ofstream("GSDEBUG.DAT", std::ios::binary) << std::string("\x07garbage", 8);
    Answer({kIdRetry});
    Run("foo");
    EXPECT_EQ(Joined(), "foo : Name Not Found : foo");
}

// Nested arrays and procedures print as a short form without their elements. The name mark is not
// defined, so the last print finds an empty stack, reports underflow and prints null.
TEST_F(ErrorsTest, PrintShowsDetailedTexts) {
    Run("/abc print 1.5 print 7 print \"s\" print [ 1 ] print { } print mark print");
    std::string id = std::to_string(in_->Intern("abc"));
    EXPECT_EQ(Joined(), "/abc (id=" + id + ")|1.5|7|\"s\"|[ ... ]|{ ... }|mark : Name Not Found : mark|"
                        "print : Operand Stack Underflow|null");
}

// Names of up to 199 characters can be written. One of 200 is refused, and so is a literal name,
// even when its text would fit.
TEST_F(ErrorsTest, WriteAndReadName) {
    std::FILE* f = std::fopen("names.bin", "w+b");
    ASSERT_NE(f, nullptr);
    std::string long_name(199, 'n');
    ScriptObject name{kName, static_cast<uint32_t>(in_->Intern(long_name))};
    EXPECT_TRUE(in_->WriteName(name, f));
    EXPECT_FALSE(in_->WriteName(ScriptObject{kName | kLiteralBit, name.value}, f));
    ScriptObject too_long{kName, static_cast<uint32_t>(in_->Intern(std::string(200, 'x')))};
    EXPECT_FALSE(in_->WriteName(too_long, f));
    // Stands for a record with a length of 200, one more than WriteName accepts, so ReadName must
    // refuse it too.
    uint8_t bad[4] = {200, 0, 0, 0};
    std::fwrite(bad, 1, 4, f);
    // Also needed because C requires a repositioning between writing to an update stream and
    // reading from it.
    std::rewind(f);
    ScriptObject back;
    EXPECT_TRUE(in_->ReadName(&back, f));
    EXPECT_EQ(back, name);
    EXPECT_FALSE(in_->ReadName(&back, f));
    std::fclose(f);
}

}  // namespace
}  // namespace qorse::testing
