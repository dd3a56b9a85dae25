#pragma once
// File-name patterns as the game's scripts were written for them: the DOS rules of "*" and
// "?", without regard to case, and directory listings in one order on every computer.

#include <string>
#include <string_view>
#include <vector>

namespace qorse::platform {

// True when name matches the pattern the way the original platform's directory search
// matched it: "*" any run of characters, "?" one character (none before a "." or at the end
// of the name), "*.*" every name, "name.*" also "name", "*." only names without a dot, and
// letters without regard to case (ASCII only; other bytes compare exactly).
bool WildcardMatch(std::string_view pattern, std::string_view name);

enum class ListStatus {
    kOk,           // at least one name matched
    kNoMatch,      // the folder was read and nothing in it matches
    kInvalidFilespec,  // the folder does not exist, or the text cannot name files at all
    kError,        // the folder exists but could not be read
};

// Lists the names in the folder of filespec (a path whose last component is a pattern; "\"
// and "/" both separate, folders are found without regard to case) that match that
// pattern, sorted bytewise. The original search also reported the entries "." and ".."
// first; with dot_entries they are put at the start whenever the pattern matches them, so
// callers that have rules for them see them where they used to be.
ListStatus ListMatching(std::string_view filespec, bool dot_entries,
                        std::vector<std::string>* names);

}  // namespace qorse::platform
