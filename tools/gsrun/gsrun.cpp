// The developers' script runner: one interpreter with the core operators, the constants and
// the script engine's own game operators (the console, `enumfiles`, the names that do
// nothing); `print` lines and error lines both go to standard output, in the order they
// happen. It links the script engine alone, none of the game's libraries and none of the
// display, sound or movie libraries below them, so that it starts in a few milliseconds.
// The game's other operators are there by name (written at build time from the game's own
// table): running one is an error that says it runs only in the game, and `systemdict`
// lists every operator the game registers.
//
//   gsrun [--debug] [-e TEXT]... [FILE]...
//
// Exit status: 0 when no error was raised, 1 when any was (a file not found or not scanned
// included, and an error that the script's error procedure took), 2 for a usage error.

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "script/game_operators.h"
#include "platform/clock.h"
#include "script/constant_table.h"
#include "script/interpreter.h"

namespace {

constexpr const char* kGameOnlyNames[] = {
#include "game_operator_names.inc"
};

void op_game_only(qorse::Interpreter& in) { in.RaiseError("a game operator: it runs only in the game"); }

std::vector<qorse::OperatorEntry> RunnerOperators() {
    const std::span<const qorse::OperatorEntry> own = qorse::ScriptEngineGameOperators();
    std::vector<qorse::OperatorEntry> all(own.begin(), own.end());
    for (const char* name : kGameOnlyNames) all.push_back({name, op_game_only});
    return all;
}

int Usage() {
    std::fprintf(stderr, "usage: gsrun [--debug] [-e TEXT]... [FILE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    struct Step {
        bool is_text;
        std::string arg;
    };
    std::vector<Step> steps;
    bool debug = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0) {
            debug = true;
        } else if (std::strcmp(argv[i], "-e") == 0) {
            if (++i >= argc) return Usage();
            steps.push_back({true, argv[i]});
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage();
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            return Usage();
        } else {
            steps.push_back({false, argv[i]});
        }
    }

    qorse::platform::ClockThread clock;
    const std::vector<qorse::OperatorEntry> operators = RunnerOperators();
    qorse::Interpreter in(operators, qorse::ConstantTable());
    in.SetOutputPath("/dev/stdout");
    in.SetErrorLogPath("/dev/stdout");
    // Debug mode would ask about every error; the runner always answers Retry, so every
    // error is logged with its position and the run goes on.
    in.show_message = [](std::string_view, std::string_view, uint32_t) { return qorse::kIdRetry; };
    in.post_quit = [] {};
    in.SetDebugMode(debug);

    std::fflush(stdout);
    for (const Step& s : steps) {
        if (in.stop_flag) break;
        if (s.is_text) {
            in.ExecuteText(s.arg);
            // As at the end of a file: an `exit` outside any loop ends only its own text.
            in.exit_flag = in.stop_flag;
        } else {
            in.RunFile(s.arg.c_str());
        }
    }
    return in.errors_raised > 0 ? 1 : 0;
}
