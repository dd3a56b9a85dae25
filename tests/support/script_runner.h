#pragma once
// Runs script text on an interpreter and collects what it printed and every error line it
// reported. Output and error lines go to one file, so their order is the order they
// happened in.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "script/interpreter.h"
#include "support/log_reader.h"

namespace qorse::testing {

// One stack element in a form that does not depend on "%g" or name ids:
//   int:3 fixed:768 real:3.5 name:x lit:/x str:"abc" proc[3] array[3] dict<5> op:add mark:[
//   null file:0
std::string TypedText(Interpreter& in, ScriptObject o);
// The whole stack in that form, bottom first, space separated.
std::string TypedStack(Interpreter& in);
// The stack's values as signed integers, bottom first, space separated, for operators whose
// results are all integers.
std::string IntegerStack(Interpreter& in);

class ScriptRunner {
public:
    // `log_file` receives the output and the error lines of the interpreters attached; an
    // absolute name, so that a script that changes the current folder still writes there.
    explicit ScriptRunner(std::filesystem::path log_file) : log_(std::move(log_file)) {}

    // Sends the interpreter's output and errors to the log file and keeps a script's quit from
    // reaching the test program. The interpreter must outlive the runs.
    void Attach(Interpreter& in);
    Interpreter& interpreter() { return *in_; }

    // Runs the text on what the stack holds; true when it ran to its end without an error.
    bool Execute(std::string_view text);
    // The lines printed or reported since the last look.
    std::vector<std::string> Lines() { return log_.NewLines(); }
    // Runs the text and returns the lines it wrote, joined by "|".
    std::string Run(std::string_view text);
    // Runs the text on an empty stack: the integers it leaves (bottom first), then " | " and
    // each line it wrote.
    std::string RunForIntegers(std::string_view text);
    // The same with the whole stack in its typed form (`TypedStack`).
    std::string RunForTypes(std::string_view text);

    const std::filesystem::path& log_file() const { return log_.file(); }

private:
    std::string RunOnEmptyStack(std::string_view text, std::string (*stack_text)(Interpreter&));

    Interpreter* in_ = nullptr;
    LogReader log_;
};

}  // namespace qorse::testing
