// Conditionals, loops, exec, exit and quit, output and the procedure readouts.

#include "script_fixture.h"

namespace qorse::testing {
namespace {

using Case = ScriptCase;

// Cases run one after another on a single interpreter, so the loop state one case leaves behind
// would be seen by the next. The Check here hides the one of ScriptTest and guards that state
// around each case; the tests that end with exit_flag set use Run directly instead.
class ControlTest : public ScriptTest {
protected:
    // The flag is cleared before each case and must be clear again after it, so a loop has to
    // consume the exit that ended it. A script that runs exit outside a loop leaves the flag at 1
    // and cannot be listed here.
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            in_->exit_flag = 0;
            ScriptTest::Check(c);
            EXPECT_EQ(in_->exit_flag, 0) << c.text;
        }
    }
    // The interned id of the name serves directly as the index into the entries of the system
    // dictionary, so the name must be one that is defined there.
    ScriptObject SystemValue(const char* name) {
        return in_->SystemDict()->entries[static_cast<size_t>(in_->Intern(name))].value;
    }
};

// The condition is cut to its integer part: 0.5 becomes 0 and skips the body, while -1.5 becomes
// -1 and runs it. A missing operand reads as the null object, which is why `{ 7 } if` logs two
// lines, the underflow and then the type error for that null. Log lines are joined with a bar in
// the expected text.
TEST_F(ControlTest, ExecIfIfelse) {
    Check({
        {"{ 1 2 add } exec", "int:3", ""},
        {"{ { 1 } } exec", "proc[1]", ""},
        {"5 exec", "int:5", ""},
        {"exec", "", "exec : Operand Stack Underflow"},
        {"1 { 7 } if", "int:7", ""},
        {"0 { 7 } if", "", ""},
        {"0.5 { 7 } if", "", ""},  // the integer part decides
        {"-1.5 { 7 } if", "int:7", ""},
        {"0.5 cvf { 7 } if", "", ""},
        {"1 cvf { 7 } if", "int:7", ""},
        {"1 8 if", "int:8", ""},  // any body: a number is pushed
        {"\"x\" { 7 } if", "", "if : Invalid Operand Type"},
        {"{ 7 } if", "", "if : Operand Stack Underflow|if : Invalid Operand Type"},
        {"1 { 1 } { 2 } ifelse", "int:1", ""},
        {"0 { 1 } { 2 } ifelse", "int:2", ""},
        {"0.9 { 1 } { 2 } ifelse", "int:2", ""},
        {"/x { 1 } { 2 } ifelse", "", "ifelse : Invalid Operand Type"},
    });
}

// The count is cut to an integer, so 2.9 gives two passes, and zero or a negative count gives
// none. In the nested case each outer pass pushes a fresh 0 and the inner loop counts it up to 3
// before its exit, which leaves 3 twice and shows that the outer repeat went on.
TEST_F(ControlTest, RepeatAndLoop) {
    Check({
        {"3 { 1 } repeat", "int:1 int:1 int:1", ""},
        {"2.9 { 1 } repeat", "int:1 int:1", ""},
        {"0 { exit } repeat", "", ""},
        {"-5 { 1 } repeat", "", ""},
        {"5 { 1 exit 2 } repeat", "int:1", ""},
        {"\"x\" { 1 } repeat", "", "repeat : Invalid Operand Type"},
        {"{ 1 exit 2 } loop", "int:1", ""},
        {"{ exit } loop", "", ""},
        {"0 { 1 add dup 5 eq { exit } if } loop", "int:5", ""},
        // exit leaves only the innermost loop
        {"2 { 0 { 1 add dup 3 eq { exit } if } loop } repeat", "int:3 int:3", ""},
        // nothing to run could never end the loop: the underflow ends it instead
        {"loop", "", "loop : Operand Stack Underflow"},
    });
}

// One real among start, increment and limit makes the control value real; failing that, one fixed
// makes it fixed, even if it is the limit. With `0 1 0.5 cvf` the limit is 128 in 1/256 units and
// the step 256, so only fixed:0 is pushed. In the wrapping case the value after 2147483647 is
// -2147483648, still below the limit, so only the exit at three objects ends the loop.
TEST_F(ControlTest, For) {
    Check({
        {"1 1 3 { } for", "int:1 int:2 int:3", ""},
        {"3 -1 1 { } for", "int:3 int:2 int:1", ""},
        {"0 0.5 1 { } for", "real:0 real:0.5 real:1", ""},
        {"1 1.0 2 { } for", "real:1 real:2", ""},
        {"0 0.5 cvf 1 { } for", "fixed:0 fixed:128 fixed:256", ""},
        {"0 1 0.5 cvf { } for", "fixed:0", ""},
        {"1 1 0 { } for", "", ""},
        {"0 -1 1 { } for", "", ""},
        {"5 0 5 { exit } for", "int:5", ""},  // a zero increment runs until exit
        {"1 1 10 { dup 3 eq { exit } if } for", "int:1 int:2 int:3", ""},
        // the control value wraps in 32 bits
        {"2147483647 1 2147483647 { count 3 eq { exit } if } for",
         "int:2147483647 int:-2147483648 int:-2147483647", ""},
        {"1 /x 3 { } for", "", "for : Invalid Operand Type"},
        {"\"a\" 1 3 { } for", "", "for : Invalid Operand Type"},
    });
}

// A dictionary pushes key and value for each pass, an array one element. String bytes are taken as
// signed: 0xe9 is 233, which arrives as 233 - 256 = -23.
TEST_F(ControlTest, ForallCollections) {
    Check({
        {"[ 1 2 ] { } forall", "int:1 int:2", ""},
        {"{ 1 { 9 } } { } forall", "int:1 proc[1]", ""},  // elements are pushed, never run
        {"[ ] { 1 } forall", "", ""},
        {"3 array dup 1 7 put { } forall", "int:7", ""},  // null elements are skipped
        {"<< /a 1 >> { } forall", "lit:/a int:1", ""},
        {"<< /a 1 /b 2 >> { exch pop } forall", "int:1 int:2", ""},
        {"\"AB\" { } forall", "int:65 int:66", ""},
        {"\"\xe9\" { } forall", "int:-23", ""},
        {"\"\" { 1 } forall", "", ""},
        {"[ 1 2 3 ] { dup 2 eq { exit } if } forall", "int:1 int:2", ""},
        {"5 { } forall", "", "forall : Invalid Operand Type"},
        {"forall", "", "forall : Operand Stack Underflow|forall : Operand Stack Underflow|forall : Invalid Operand Type"},
    });
}

// In the array case the first pass has the array and 1 on the stack; exch brings the array up, dup
// and kill destroy it, and count finds two objects. In the case that writes a zero, the second
// pass pushes that 0 and the third still pushes 99, though the string now prints as "a".
TEST_F(ControlTest, ForallSurvivesABodyThatChangesTheCollection) {
    Check({
        // killed in the first pass: the walk stops at once
        {"[ 1 2 3 ] dup { exch dup kill } forall count", "int:1 array[dead] int:2", ""},
        {"<< /a 1 /b 2 >> dup { 3 -1 roll dup kill } forall count",
         "lit:/a int:1 dict<dead> int:3", ""},
        {"\"abc\" dup { exch dup kill } forall count", "int:97 str:\"\" int:2", ""},
        // a string's length is taken at the start: a zero written into it ends nothing
        {"\"abc\" dup { exch dup 1 0 put } forall", "int:97 int:0 int:99 str:\"a\"", ""},
        // a killed collection is no collection
        {"[ 1 ] dup kill { } forall", "", "forall : Invalid Operand Type"},
    });
}

TEST_F(ControlTest, ExitOutsideALoopEndsTheEnclosingProcedures) {
    // Neither 3, 4 nor 5 is pushed: without a loop to consume it, the flag ends both procedures
    // and also the rest of the script text.
    EXPECT_EQ(Run("{ 1 { 2 exit 3 } exec 4 } exec 5"), "int:1 int:2");
    EXPECT_EQ(in_->exit_flag, 1);  // stays set until the next loop clears it
    in_->ClearStack();
    in_->exit_flag = 0;
    EXPECT_EQ(Run("{ 1 exit 2 } loop 3"), "int:1 int:3");
}

TEST_F(ControlTest, QuitEndsEverythingForTheRestOfTheRun) {
    // The body is scanned before anything quits, and the Pop takes the scanned procedure off the
    // stack again so that only the copy in `body` remains.
    ScriptObject body = in_->Scan(std::string("7").data());
    in_->Pop();
    EXPECT_EQ(Run("1 { 2 { quit 3 } loop 4 } exec 5"), "int:1 int:2");
    EXPECT_EQ(Joined(), "");  // 22 is never logged
    // A quit is recorded in error_code but is not counted as an error. Both stop_flag and
    // exit_flag stay set, unlike after a plain exit in a loop.
    EXPECT_EQ(in_->error_count, 0);
    EXPECT_EQ(in_->error_code, kErrQuit);
    EXPECT_TRUE(in_->handled);
    EXPECT_EQ(in_->stop_flag, 1);
    EXPECT_EQ(in_->exit_flag, 1);

    // Every later loop ends after one pass.
    in_->ClearStack();
    in_->Push(MakeInt(5));
    in_->Push(body);
    // The operator is executed directly, without going through script text. Five passes were asked
    // for, yet only one 7 is pushed; the loop below has no exit at all and would not return if the
    // stop did not end it.
    in_->Execute(SystemValue("repeat"));
    EXPECT_EQ(Stack(), "int:7");
    in_->Push(body);
    in_->Execute(SystemValue("loop"));
    EXPECT_EQ(Stack(), "int:7 int:7");
}

TEST_F(ControlTest, PrintAndTrace) {
    Check({
        {"42 print", "", "42"},
        {"1.5 print", "", "1.5"},
        {"\"hi\" print", "", "\"hi\""},
        {"{ 1 } print [ 1 ] print", "", "{ ... }|[ ... ]"},
        {"/add load print", "", "add(operator)"},
        {"trace", "", "trace disabled in this EXE"},
    });
    // The id printed for a name depends on what was interned before, so the expected line is built
    // from the same Intern call and not written as a constant.
    Run("/x print");
    EXPECT_EQ(Joined(), "/x (id=" + std::to_string(in_->Intern("x")) + ")");
}

// Each pass of a loop counts as a hit, so `3 exch repeat` gives 3. An array that was not run reads
// 0, while -1 means that there is no live array or procedure to ask, as for a number, a string or
// a killed procedure.
TEST_F(ControlTest, ProcReadouts) {
    Check({
        {"{ } dup exec dup exec proc_hits", "int:2", ""},
        {"{ } dup 3 exch repeat proc_hits", "int:3", ""},
        {"[ 1 ] proc_hits", "int:0", ""},
        {"5 proc_hits", "int:-1", ""},
        {"\"s\" proc_ms", "int:-1", ""},
        {"{ } dup kill proc_hits", "int:-1", ""},
        {"proc_hits", "", "proc_hits : Operand Stack Underflow"},
        {"proc_ms", "", "proc_ms : Operand Stack Underflow"},
    });
    Run("clear { }");
    ArrayRec* a = in_->GetArray(in_->Peek(0));
    ASSERT_NE(a, nullptr);
    // Writing the field by hand gives proc_ms a known value to return. The hit count stays 0
    // because the procedure is only pushed and never run.
    a->ms = 1234;
    EXPECT_EQ(Run("dup proc_ms exch proc_hits"), "int:1234 int:0");
}

}  // namespace
}  // namespace qorse::testing
