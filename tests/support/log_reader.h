#pragma once
// Reading what the code under test wrote to a log: a script's output and error file, or the
// debug output. Lines end in CR LF, as the program writes them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace qorse::testing {

// The whole file, byte for byte; empty when it does not exist.
std::string ReadFileText(const std::filesystem::path& file);

// The lines of `text` without their CR LF; a last line without one counts too.
std::vector<std::string> SplitLines(std::string_view text);

// The lines joined by `separator`, for comparing a run's output with one expected string.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view separator = "|");

// Reads what a log file has gained since the last look.
class LogReader {
public:
    explicit LogReader(std::filesystem::path file) : file_(std::move(file)) {}

    // The lines written since the last call; a file that shrank is read again from its start.
    std::vector<std::string> NewLines();
    // Everything the file holds.
    std::string Text() const { return ReadFileText(file_); }
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    size_t read_ = 0;
};

// While it lives, the debug output goes to a file of its own in a folder of its own; the
// output's previous destination comes back afterwards.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // What has arrived so far.
    std::string Text() const { return reader_.Text(); }
    std::vector<std::string> NewLines() { return reader_.NewLines(); }

private:
    TempFolder folder_{"debug"};
    LogReader reader_{folder_ / "debug.txt"};
    std::optional<std::string> previous_;
};

}  // namespace qorse::testing
