// Speed of the script interpreter on small programs that each stress one path: counted
// loops, operator dispatch, name lookup through a begun dictionary, procedure calls,
// `forall`, string building and recursion. Each reports ns_per_iter, the time of one pass
// of the program's inner loop (one element for `forall`, one call for the recursion), so
// the figures compare directly with bench/compare.sh and with other interpreters.
//
//   script_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=5] ...

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qorse/game_operator_table.h"
#include "platform/clock.h"
#include "script/constant_table.h"
#include "script/interpreter.h"

namespace {

struct Program {
    const char* name;
    // Run once before timing (definitions); untimed.
    const char* setup;
    // Timed; "@N" stands for the loop count. Must leave the operand stack as it found it.
    const char* body;
    int64_t loop_count;
    // Passes of the measured thing per unit of loop count.
    int64_t units_per_loop;
};

// Calls that `15 fib` makes: c(0) = c(1) = 1, c(n) = 1 + c(n-1) + c(n-2).
constexpr int64_t FibCalls(int n) { return n < 2 ? 1 : 1 + FibCalls(n - 1) + FibCalls(n - 2); }

// Kept in step with bench/compare.sh, which runs the same programs in other interpreters.
const Program kPrograms[] = {
    {"for_empty", "", "1 1 @N { pop } for", 200000, 1},
    {"repeat_empty", "", "@N { } repeat", 200000, 1},
    {"for_add", "", "0 1 1 @N { add } for pop", 200000, 1},
    {"for_arith", "", "0 1 1 @N { 1023 and dup mul add 65535 and } for pop", 100000, 1},
    // `bind` takes the name lookups out: what is left is dispatch and the operators.
    {"for_add_bound", "", "0 1 1 @N { add } bind for pop", 200000, 1},
    {"for_arith_bound", "", "0 1 1 @N { 1023 and dup mul add 65535 and } bind for pop", 100000, 1},
    {"repeat_stack", "", "1 @N { dup exch pop } repeat pop", 200000, 1},
    {"dict_lookup", "100 dict begin /x 0 def", "@N { x pop } repeat", 200000, 1},
    {"dict_def", "100 dict begin /x 0 def", "@N { /x x 1 add def } repeat", 100000, 1},
    {"proc_call", "100 dict begin /p { 1 add } def", "0 @N { p } repeat pop", 100000, 1},
    {"forall_array", "100 dict begin /a [ 0 1 999 { } for ] def", "0 @N { a { xor } forall } repeat pop",
     200, 1000},
    {"string_cvs", "100 dict begin /s 64 string def /t 16 string def",
     "1 1 @N { t cvs s \"\" strcpy s exch strcat s \",\" strcat } for", 50000, 1},
    {"fib_recursion",
     "100 dict begin /fib { dup 2 lt { pop 1 } { dup 1 sub fib exch 2 sub fib add } ifelse } def",
     "@N { 15 fib pop } repeat", 20, FibCalls(15)},
    // What a computer player's brain procedure does most: fields of a game object read by
    // their data ids and compared (an array of the fields, as the getters see the record),
    // a forall over a dictionary, and a line of text put together with cvs and strcat.
    {"brain_fields",
     "100 dict begin /me 1 def /city [ 40 2 0 3 55 30 4 3 0 0 0 0 ] def /weak { /c exch def "
     "c CITY_OWNER get me ne c CITY_MORALE get c CITY_LOYALTY get lt and c CITY_LEVEL get 3 ge and } def",
     "@N { city weak pop } repeat", 100000, 1},
    {"brain_forall",
     "100 dict begin /dd << /a 1 /b 2 /c 3 /d 4 /e 5 /f 6 /g 7 /h 8 /i 9 /j 10 /k 11 /l 12 /m 13 "
     "/n 14 /o 15 /p 16 >> def",
     "0 @N { dd { exch pop xor } forall } repeat pop", 10000, 16},
    {"brain_string", "100 dict begin /s 64 string def /t 16 string def",
     "1 1 @N { s \"Army \" strcpy s exch t cvs strcat s \": \" strcat s 5 t cvs strcat s \" units\" strcat } for",
     50000, 1},
    {"fib_bound",
     "100 dict begin /fib { dup 2 lt { pop 1 } { dup 1 sub fib exch 2 sub fib add } ifelse } bind def",
     "@N { 15 fib pop } repeat", 20, FibCalls(15)},
};

std::string Expand(std::string_view text, int64_t n) {
    std::string out(text);
    const std::string count = std::to_string(n);
    for (size_t at; (at = out.find("@N")) != std::string::npos;) out.replace(at, 2, count);
    return out;
}

// One interpreter as the script runner builds it, with output and the error log thrown away;
// an error is noticed through the error record instead.
std::unique_ptr<qorse::Interpreter> NewInterpreter() {
    auto in = std::make_unique<qorse::Interpreter>(qorse::GameOperatorTable(),
                                                   qorse::ConstantTable());
    in->SetOutputPath("/dev/null");
    in->SetErrorLogPath("/dev/null");
    in->show_message = [](std::string_view, std::string_view, uint32_t) { return qorse::kIdRetry; };
    in->post_quit = [] {};
    return in;
}

bool ErrorSeen(const qorse::Interpreter& in, int errors_before) {
    return in.error_description[0] != 0 || in.error_count != errors_before;
}

std::string ErrorText(const qorse::Interpreter& in) {
    return std::string("script error: ") + in.error_description.data();
}

void RunProgram(benchmark::State& state, const Program& prog) {
    auto in = NewInterpreter();
    in->error_description[0] = 0;
    const int errors_before = in->error_count;
    in->ExecuteText(prog.setup);
    if (ErrorSeen(*in, errors_before)) {
        state.SkipWithError((ErrorText(*in) + " (setup)").c_str());
        return;
    }

    // Scanned once: the timed part is execution only, and no storage is made per run.
    std::string text = Expand(prog.body, prog.loop_count);
    const int depth_before = in->Count();
    qorse::ScriptObject proc = in->Scan(text.data());
    if (in->error_code || !proc.is_proc()) {
        state.SkipWithError("scan failed");
        return;
    }
    in->Pop();

    // A first run proves the program works and leaves the stack as it found it.
    in->Execute(proc);
    if (ErrorSeen(*in, errors_before)) {
        state.SkipWithError(ErrorText(*in).c_str());
        return;
    }
    if (in->Count() != depth_before) {
        state.SkipWithError("the program changed the operand stack depth");
        return;
    }

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) in->Execute(proc);
    const auto stop = std::chrono::steady_clock::now();

    if (ErrorSeen(*in, errors_before)) {
        state.SkipWithError(ErrorText(*in).c_str());
        return;
    }
    const double units = static_cast<double>(state.iterations()) *
                         static_cast<double>(prog.loop_count * prog.units_per_loop);
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
    state.counters["ns_per_iter"] = ns / units;
    state.SetItemsProcessed(static_cast<int64_t>(units));
}

}  // namespace

int main(int argc, char** argv) {
    // Procedures read the tick count twice per run; keep it moving as in the game.
    qorse::platform::ClockThread clock;
    for (const Program& p : kPrograms)
        benchmark::RegisterBenchmark(p.name, [&p](benchmark::State& s) { RunProgram(s, p); })
            ->Unit(benchmark::kMillisecond)
            // With --benchmark_repetitions, the best run is the one least disturbed by other load.
            ->ComputeStatistics("min", [](const std::vector<double>& v) {
                return *std::min_element(v.begin(), v.end());
            });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
