#pragma once
// Runs script text in a fresh interpreter inside a private working folder and reports the
// stack in a typed form that does not depend on "%g" or name ids:
//   int:3 fixed:768 real:3.5 name:x lit:/x str:"abc" proc[3] array[3] dict<5> op:add mark:[
//   null file:0
// Output and error lines both go to one file, so their order is the order they happened.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "log_tail.h"
#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "script/interpreter.h"

namespace qorse::testing {

std::string TypedText(Interpreter& in, ScriptObject o);

// One row of a table of script cases: the text, the stack it leaves (bottom first, as Run
// returns it) and the output and error lines it writes (joined by "|").
struct ScriptCase {
    const char* text;
    const char* stack;
    const char* lines;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the text and returns the whole stack, bottom first, space separated.
    std::string Run(std::string_view text);
    // Lines written to the output file since the last call (CR LF removed).
    std::vector<std::string> Lines();
    // The stack, bottom first, as Run returns it.
    std::string Stack();
    // The whole output so far as one string, lines joined by "|".
    std::string Joined();
    // Runs one row on an empty stack and checks its stack and lines.
    void Check(const ScriptCase& c);

    std::filesystem::path dir_;
    std::filesystem::path old_cwd_;
    std::unique_ptr<Interpreter> in_;
    LogTail log_;
};

}  // namespace qorse::testing
