#pragma once
// The folder for temporary files, in the form the game's temp-file names are joined to.

#include <string>

namespace qorse::platform {

// $TMPDIR when it is set, not empty and a folder, else "/tmp" when that is a folder, always
// ending in "/"; empty when neither is a folder.
std::string TempPath();

}  // namespace qorse::platform
