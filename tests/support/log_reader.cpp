/*
 * Cuts log files into lines and diverts the debug output through an environment variable.
 * LogReader reads the whole file at each call but splits only the bytes past its saved offset.
 * DebugCapture works through such a reader.
 */
#include "support/log_reader.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qorse::testing {
namespace {

// The variable that names the debug output's file.
constexpr const char* kDebugOutputVariable = "QORSE_DEBUG_OUTPUT";

}  // namespace

std::string ReadFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        // Lands past the end after an unterminated last line, ending the loop: "a\r\nb" gives 3,
        // then 6.
        pos = end + 2;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view separator) {
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) joined += separator;
        joined += line;
    }
    return joined;
}

std::vector<std::string> LogReader::NewLines() {
    const std::string all = ReadFileText(file_);
    // Without this reset, substr would throw for an offset beyond a shortened file.
    if (read_ > all.size()) read_ = 0;
    const std::string_view rest = std::string_view(all).substr(read_);
    read_ = all.size();
    return SplitLines(rest);
}

DebugCapture::DebugCapture() {
    // Copied before setenv, which may invalidate getenv's pointer.
    if (const char* old = std::getenv(kDebugOutputVariable)) previous_ = old;
    ::setenv(kDebugOutputVariable, reader_.file().c_str(), 1);
}

DebugCapture::~DebugCapture() {
    // An empty previous value is restored as empty, not unset.
    if (previous_)
        ::setenv(kDebugOutputVariable, previous_->c_str(), 1);
    else
        ::unsetenv(kDebugOutputVariable);
}

}  // namespace qorse::testing
