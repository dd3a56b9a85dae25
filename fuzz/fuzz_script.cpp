// Scans and runs arbitrary text. Each input gets a fresh interpreter, so one input's
// definitions (or its `quit`) do not hide another's faults.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qorse/game_operator_table.h"
#include "script/constant_table.h"
#include "script/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qorse::Interpreter in(qorse::GameOperatorTable(), qorse::ConstantTable());
    in.SetOutputPath("/dev/null");
    in.SetErrorLogPath("/dev/null");
    in.show_message = [](std::string_view, std::string_view, uint32_t) { return qorse::kIdIgnore; };
    in.post_quit = [] {};
    in.SetRunBudget(20000);
    in.max_composite_size = 1 << 16;
    in.ExecuteText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
