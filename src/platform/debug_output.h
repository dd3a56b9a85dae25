#pragma once
// The debugger output: diagnostics that end in "\r\n". They go to standard error, or, when the
// environment variable QORSE_DEBUG_OUTPUT names a file, are appended to that file.

#include <string_view>

namespace qorse::platform {

void DebugOutput(std::string_view text);

}  // namespace qorse::platform
