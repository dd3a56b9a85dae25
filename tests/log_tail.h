#pragma once
// Reads what a script's log file has gained since the last look, line by line, for tests
// that check the error and output lines a run wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorse::testing {

class LogTail {
public:
    // The lines (without their CR LF) written to `file` since the last call; a file that
    // shrank is read again from its start.
    std::vector<std::string> NewLines(const std::filesystem::path& file) {
        std::ifstream f(file, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string all = ss.str();
        if (read_ > all.size()) read_ = 0;
        const std::string rest = all.substr(read_);
        read_ = all.size();
        std::vector<std::string> lines;
        for (size_t pos = 0; pos < rest.size();) {
            size_t end = rest.find("\r\n", pos);
            if (end == std::string::npos) end = rest.size();
            lines.push_back(rest.substr(pos, end - pos));
            pos = end + 2;
        }
        return lines;
    }

private:
    size_t read_ = 0;
};

}  // namespace qorse::testing
