// Running procedures, names, closing marks, the exit flag and checked hooks.

#include <algorithm>

#include "script/fast_operators.h"
#include "script_fixture.h"

namespace qorse::testing {
namespace {

class ExecutionTest : public ScriptTest {};

TEST_F(ExecutionTest, ProceduresAreDataInsideProcedures) {
    EXPECT_EQ(Run("{ { 1 } } exec"), "proc[1]");
}

TEST_F(ExecutionTest, ClosingMarks) {
    EXPECT_EQ(Run("[ 1 2 3 ]"), "array[3]");
    EXPECT_EQ(Joined(), "");
    in_->ClearStack();
    EXPECT_EQ(Run("]"), "");
    EXPECT_EQ(Joined(), "] : Mark Not Found");
    EXPECT_EQ(Run("<< /a 1 /b >>"), "mark:<< lit:/a int:1 lit:/b");
    EXPECT_EQ(Joined(), ">> : Odd # of Operands");
}

TEST_F(ExecutionTest, UndefinedNameReportsAndGoesOn) {
    EXPECT_EQ(Run("{ foo 2 } exec"), "int:2");
    EXPECT_EQ(Joined(), "foo : Name Not Found : foo");
}

TEST_F(ExecutionTest, SystemDictionaryShortcutHoldsForCoreOperators) {
    DictRec* sys = in_->SystemDict();
    auto core = CoreOperators();
    for (size_t i = 0; i < core.size(); ++i) {
        ASSERT_EQ(in_->Intern(core[i].name), static_cast<int32_t>(i));
        EXPECT_EQ(sys->entries[i].key.value, i);
    }
    EXPECT_EQ(in_->Count(), 0);
    EXPECT_EQ(in_->DictDepth(), 1);
}

TEST_F(ExecutionTest, ExecuteCheckedReportsBadStackChange) {
    ScriptObject proc = in_->Scan(std::string("1 2").data());
    in_->Pop();
    EXPECT_NE(in_->ExecuteChecked(proc, 1), 0);
    EXPECT_EQ(Stack(), "int:1 int:2");
    EXPECT_EQ(Joined(), "null : bad operand stack change");  // nothing named was executed
    EXPECT_EQ(in_->ExecuteChecked(proc, 2), 0);
}

TEST_F(ExecutionTest, EndlessRecursionIsStopped) {
    Run("{ 100 dict begin } exec /f { f } def");  // fails: no def into systemdict
    in_->ClearStack();
    Lines();
    EXPECT_EQ(Run("systemdict pop 10 dict begin /f { f } def f"), "");
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "f : Execution Stack Overflow");
}

TEST_F(ExecutionTest, NameBoundToItselfIsStopped) {
    Run("10 dict begin /x /x cvx def x");
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "x : Execution Stack Overflow");
}

// Operators run by name, bound into a procedure, and at the top level must agree, whatever
// their operands: procedures take a shortcut for plain integers and a roomy stack.
TEST_F(ExecutionTest, OperatorsAgreeInsideAndOutsideProcedures) {
    const char* const kCases[] = {
        "2147483647 1 add", "-2147483648 1 sub", "65536 65536 mul", "12 10 and", "12 10 or",
        "12 10 xor", "16777217 16777216 gt", "16777217 16777216 eq", "3 4 lt", "4 4 le",
        "4 3 ge", "3 3 ne", "1 cvlit 2 add", "1.5 2 add", "1 2.5 lt", "/a /a eq", "1 (x) add",
        "1 add", "add", "pop", "dup", "1 exch", "1 2 exch", "1 dup", "(s) 1 ne",
    };
    for (const char* text : kCases) {
        SCOPED_TRACE(text);
        const std::string top = Run(text);
        const std::string top_lines = Joined();
        in_->ClearStack();
        const std::string in_proc = Run(std::string("{ ") + text + " } exec");
        const std::string proc_lines = Joined();
        in_->ClearStack();
        const std::string bound = Run(std::string("{ ") + text + " } bind exec");
        const std::string bound_lines = Joined();
        in_->ClearStack();
        EXPECT_EQ(in_proc, top);
        EXPECT_EQ(bound, top);
        EXPECT_EQ(proc_lines.empty(), top_lines.empty());
        EXPECT_EQ(bound_lines.empty(), top_lines.empty());
    }
}

// Every fast operator, on operands that let it run fast and on operands that send it to its
// handler, agrees with its handler (called through `exec` of the operator itself, which no
// shortcut takes): at the top level, inside a procedure, bound, and in decoded loop bodies.
TEST_F(ExecutionTest, EveryFastOperatorAgreesWithItsHandler) {
    const char* const kOperands[] = {
        "", "7", "7 3", "-2147483648 -1", "16777217 16777216", "3 3", "1.5 2", "2 1.5",
        "(s) 1", "1 (s)", "/a /a", "1 cvlit 2",
    };
    for (const char* op : kFastOperatorNames) {
        for (const char* operands : kOperands) {
            const std::string text = std::string(operands) + " " + op;
            const std::string handler_text = std::string(operands) + " /" + op + " load exec";
            SCOPED_TRACE(text);
            const std::string handler = Run(handler_text);
            const std::string handler_lines = Joined();
            in_->ClearStack();
            const std::string handler_twice = Run("2 { " + handler_text + " } repeat");
            const std::string handler_twice_lines = Joined();
            in_->ClearStack();
            for (const std::string& fast : {text, "{ " + text + " } exec", "{ " + text + " } bind exec"}) {
                SCOPED_TRACE(fast);
                EXPECT_EQ(Run(fast), handler);
                EXPECT_EQ(Joined().empty(), handler_lines.empty());
                in_->ClearStack();
            }
            for (const std::string& fast : {"2 { " + text + " } repeat", "2 { " + text + " } bind repeat"}) {
                SCOPED_TRACE(fast);
                EXPECT_EQ(Run(fast), handler_twice);
                EXPECT_EQ(Joined().empty(), handler_twice_lines.empty());
                in_->ClearStack();
            }
        }
    }
}

// Procedures store a plain `def` without the handler's call; whatever its operands and the
// dictionary (full, the system one, a short stack), it must leave what the handler leaves,
// called through `exec` of the operator itself, with the same lines.
TEST_F(ExecutionTest, DefinitionsAgreeWithTheHandler) {
    const char* const kCases[] = {
        "/x 1 @ x",
        "/x 1 @ /x 2 @ x",
        "/x 1 @ /y /x load @ y",
        "1 dict begin /a 1 @ /b 2 @ currentdict length end",
        "1 dict begin /a 1 @ /a 3 @ a end",
        "systemdict begin /x 1 @ end",
        "1 2 @",
        "/x cvx 1 @",
        "(x) 1 @",
        "1 @",
        "@",
        "/x [ 1 2 ] @ x length",
    };
    for (const char* text : kCases) {
        auto with = [&](const char* def) {
            std::string t = text;
            for (size_t at; (at = t.find('@')) != std::string::npos;) t.replace(at, 1, def);
            return "10 dict begin { " + t + " } exec end";
        };
        SCOPED_TRACE(text);
        const std::string handler = Run(with("/def load exec"));
        const std::string handler_lines = Joined();
        in_->ClearStack();
        const std::string fast = Run(with("def"));
        const std::string fast_lines = Joined();
        in_->ClearStack();
        EXPECT_EQ(fast, handler);
        EXPECT_EQ(fast_lines, handler_lines);
    }
}

// Loops run bodies of plain pushes and fast operators in a form decoded once for many passes;
// whatever a pass meets there (other operand types, a short or full stack, an error), every
// loop must leave what the same body leaves when it cannot be decoded (`[ ] pop` sees to
// that), pass counts included.
TEST_F(ExecutionTest, DecodedLoopBodiesAgreeWithPlainOnes) {
    const char* const kCases[] = {
        "0 1 1 5 { add } for",
        "0 [ 1 2 3.5 4 ] { add } forall",
        "[ 1 \"x\" 3 ] { 1 add } forall",
        "0 [ 1 2 3 ] { xor 1023 and dup mul 65535 and } forall",
        "3 { pop } repeat",
        "1 4 { dup exch pop 1 add } repeat",
        "/x 2 def /y \"s\" def 4 { x y pop pop x } repeat",
        "1 1 4 { dup 3 eq { } pop pop } for",
        "0 1 1 6 { 2 gt { 1 } { 0 } pop pop add } for",
        "/v /add load def 1 1 1 3 { v } for",
        "1 1 3 { 1 lt } for",
        "0 1 5 { exit } for",
        "0 { 1 add dup 4 eq { exit } if } loop",
        "2 { [ 1.5 } repeat",
        "1 1 6 { 1023 and 3 lt } for",
        "0 [ 1 2.5 \"s\" 4 ] { 3 mul add } forall",
        "10 -3 -4 { 1 sub } for",
        "/k 5 def 1 1 4 { k mul k 2 add ge } for",
        "9997 { 0 } repeat 1 1 3 { 1 add 2 } for",
        "/p { 1 add } def 0 1 1 5 { p } for",
        "/p { 1 add } def 0 [ 1 (s) 3 ] { p 2 mul } forall",
        "/p { exch 3 } def /q { } def 1 3 { q p } repeat",
        "/p { 2 mul } def /q { pop 1 } def 0 1 1 4 { p q 3 p add } for",
        "/p { 1 2 } def 9997 { 0 } repeat 1 3 { p } repeat",
        "/p { dup } def /v /p load def 1 2 { v } repeat",
    };
    for (const char* text : kCases) {
        SCOPED_TRACE(text);
        std::string body_text = text;
        const size_t open = body_text.rfind("{ ");
        const std::string plain_text =
            body_text.substr(0, open + 2) + "[ ] pop " + body_text.substr(open + 2);
        const std::string decoded = Run(text);
        const std::string decoded_lines = Joined();
        in_->ClearStack();
        const std::string plain = Run(plain_text);
        const std::string plain_lines = Joined();
        in_->ClearStack();
        EXPECT_EQ(decoded, plain);
        EXPECT_EQ(decoded_lines, plain_lines);
    }
    Run("10 dict begin /p { pop } def /q { add } def");
    EXPECT_EQ(Run("1 1 7 /p load for /p load proc_hits"), "int:7");
    EXPECT_EQ(Run("clear 0 [ 1 2.5 3 ] /q load forall pop /q load proc_hits"), "int:3");
    EXPECT_EQ(Run("clear 1 1 5 { dup p } for clear /p load proc_hits"), "int:12");
    // The operator a loop ran last is the one an error report would name.
    Run("clear 1 1 3 { pop } for");
    EXPECT_EQ(in_->current_object, in_->SystemDict()->entries[in_->Intern("pop")].value);
    Run("clear 1 1 3 { 2 mul } for");
    EXPECT_EQ(in_->current_object, in_->SystemDict()->entries[in_->Intern("mul")].value);
    Run("clear 0 1 1 3 { 2 mul add 7 } for");
    EXPECT_EQ(in_->current_object, in_->SystemDict()->entries[in_->Intern("add")].value);
}

// A push that meets a full stack between two passes reports, and the error procedure may
// change what the body's names find: the next pass must see it.
TEST_F(ExecutionTest, LoopBodiesSeeWhatTheErrorProcedureChanged) {
    Run("10 dict begin /f 5 def { clear /f 7 def } seterrorproc");
    Run("9996 { 0 } repeat 1 1 3 { f f f } for");
    EXPECT_EQ(Stack(), "int:7 int:7 int:7 int:3 int:7 int:7 int:7");
}

// Once the run budget is spent, a pass stops after its first element that can report.
TEST_F(ExecutionTest, SpentBudgetStopsDecodedPassesToo) {
    Run("10 dict begin /x 1 def");
    for (int budget = 2; budget <= 5; ++budget) {
        SCOPED_TRACE(budget);
        in_->ClearStack();
        in_->stop_flag = in_->exit_flag = 0;
        in_->SetRunBudget(budget);
        Run("5 { x pop } repeat");
        EXPECT_EQ(Stack(), "int:1");
    }
    in_->stop_flag = in_->exit_flag = 0;
    // While a budget lasts, the depth limit still holds.
    in_->SetRunBudget(1000000);
    Lines();
    Run("/f { f } def f");
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "f : Execution Stack Overflow");
    EXPECT_GT(in_->run_budget(), 0);
    in_->SetRunBudget(0);
}

// A procedure of pushes and fast operators, run by name or as the branch of `if` and
// `ifelse`, makes its call records only when an element needs them. Whatever stops it there
// (an operand of another type, a short or full stack, a name that finds something else, an
// exit), it must leave what the plain run leaves (a run budget takes every shortcut away):
// the stack, the lines, the call records an error report saw and the procedures' hit counts.
TEST_F(ExecutionTest, ProceduresWithoutCallRecordsAgreeWithPlainOnes) {
    const char* const kCases[] = {
        "/p { 1 add } def 5 p p",
        "/p { 1 add } def (s) p",
        "/p { pop } def p",
        "/p { 1 2 } def p",
        "/x 3 def /p { x 1 add /y } def p",
        "/p { y 1 } def p",
        "/q { 1 add } def /p { q 2 mul } def 5 p (s) p",
        "5 1 { 1 add } { 2 add } ifelse",
        "(s) 0 { 1 add } { 2 add } ifelse",
        "7 1 { pop } if 0 { pop } if 1 { pop } if",
        "1 { 1 (s) exch } { } ifelse",
        "0 { 1 { exit } if 2 } loop",
        "1.5 { 1 } { 2 } ifelse 1 /p { 2 } def /p load { 3 } ifelse",
        "/f { dup 2 lt { pop 1 } { dup 1 sub f exch 2 sub f add } ifelse } def 7 f",
        "9998 { 0 } repeat /p { 1 2 } def p",
        "/p { 1 add } def 0 [ 1 (s) 3 ] { p 2 mul } forall",
        "/p { 1 2 } def 9997 { 0 } repeat 1 3 { p } repeat",
        "/p { 1 add } def 0 1 1 4 { p p } for",
    };
    auto state = [&](const std::string& text) {
        in_->ClearStack();
        Lines();
        in_->error_depth = 0;
        Run("10 dict begin " + text);
        std::string out = "count " + std::to_string(in_->Count()) + ":";
        for (int n = 0; n < std::min(in_->Count(), 4); ++n)
            out += " " + in_->ObjectText(in_->Peek(n), true);
        for (const std::string& line : Lines()) out += " | " + line;
        out += " | depth " + std::to_string(in_->error_depth) + " current " +
               in_->ObjectText(in_->current_object, true);
        for (int level = 0; level < in_->error_depth; ++level)
            out += " " + in_->ObjectText(in_->call_records[static_cast<size_t>(level)], true) +
                   "@" + std::to_string(in_->element_index[static_cast<size_t>(level) + 1]);
        in_->ClearStack();
        in_->exit_flag = 0;
        out += " hits " + Run("currentdict /p known { /p load proc_hits } if "
                              "currentdict /f known { /f load proc_hits } if end");
        return out;
    };
    for (const char* text : kCases) {
        SCOPED_TRACE(text);
        const std::string fast = state(text);
        in_->SetRunBudget(int64_t{1} << 40);
        const std::string plain = state(text);
        in_->SetRunBudget(0);
        EXPECT_EQ(fast, plain);
    }
}

// A procedure runs the elements it holds now, however they were changed in place since
// it last ran, or while it runs: bound operators become other operators, names become
// operators, and a procedure that changes its own later element runs the new one. (Their
// procedures are longer than the short ones that run inside their caller's loop.)
TEST_F(ExecutionTest, ProceduresRunTheirElementsAsChanged) {
    const struct {
        const char* text;
        const char* stack;
    } kCases[] = {
        {"/p { 0 pop 1 2 add } bind def p /p load 4 /sub load put p", "int:3 int:-1"},
        {"/p { 0 pop 1 2 add } bind def p 0 /pop load 4 5 /mul load /p load astore pop p",
         "int:3 int:20"},
        {"/p { 0 pop 1 2 add } bind def p { 0 pop 6 2 sub } bind /p load copy pop p",
         "int:3 int:4"},
        {"/p { 0 pop 1 2 add } def p /p load bind pop p", "int:3 int:3"},
        {"/p { /p load 8 /sub load put 5 2 add } bind def p p", "int:3 int:3"},
        {"/p { 0 pop 3 4 mul } bind def /q { p } def q /p load 4 /add load put q",
         "int:12 int:7"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        in_->ClearStack();
        Lines();
        Run(std::string("10 dict begin ") + c.text + " end");
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_EQ(Joined(), "");
    }
}

// A full stack is the one case where `dup` of plain values must still report.
TEST_F(ExecutionTest, DupOnAFullStackReportsInsideProcedures) {
    Run("1 9999 { 1 } repeat");
    EXPECT_EQ(in_->Count(), 10000);
    Lines();
    Run("{ dup } exec");
    EXPECT_EQ(in_->Count(), 10000);
    EXPECT_FALSE(Lines().empty());
}

}  // namespace
}  // namespace qorse::testing
