// Scans and runs arbitrary text. Each input gets a fresh interpreter, so one input's
// definitions (or its `quit`) do not hide another's faults; the built-in names and the system
// dictionary it starts from are made once, and it copies them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "script/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qorse::SystemImage image(qorse::GameOperatorTable(), qorse::ConstantTable());
    qorse::Interpreter in(image);
    in.SetOutputPath("");  // no file: reports and output cost no system calls
    in.SetErrorLogPath("");
    in.show_message = [](std::string_view, std::string_view, uint32_t) { return qorse::kIdIgnore; };
    in.post_quit = [] {};
    in.SetRunBudget(20000);
    in.max_composite_size = 1 << 16;
    // Far below the fuzzer's memory limit, so that a runaway input reports instead.
    in.memory_limit = int64_t{256} << 20;
    in.ExecuteText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
