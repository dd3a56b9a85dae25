#pragma once
// File names as the game's data writes them: "\" and "/" both separate folders, and loose
// files are found without regard to case.

#include <string>
#include <string_view>

namespace qorse::platform {

// "\" becomes "/".
std::string NormalizeSeparators(std::string_view path);

// The existing file or folder whose name matches path without regard to case, component by
// component; when none exists, the path with its separators normalised.
std::string ResolvePath(std::string_view path);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* out);

// Appends bytes to a file, creating it; "/dev/stdout" and "/dev/stderr" name this process's
// own streams, written in order with everything else the process writes there.
bool AppendToFile(const std::string& path, std::string_view data);

// The file this program runs from (its module path); empty when the system does not say.
std::string ProgramFilePath();

}  // namespace qorse::platform
