#pragma once
// Runs script text in a fresh interpreter of the whole game-operator table inside a private
// working folder, and reports the stack in the typed form of TypedText.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "script/interpreter.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"

namespace qorse::testing {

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

    TempFolder dir_{"script", TempFolder::kEnter};
    std::unique_ptr<Interpreter> in_;
    ScriptRunner runner_{dir_ / "out.log"};
};

}  // namespace qorse::testing
