#pragma once
// Files the game keeps for the user between runs (the configuration file), in the folder that
// holds the settings file: the user's configuration folder, or the folder of the file that
// QORSE_SETTINGS names. A run never depends on the folder it was started in for them.

#include <string>
#include <string_view>

namespace qorse::platform {

// The path of `name` in that folder; empty when no folder can be had (neither
// QORSE_SETTINGS, XDG_CONFIG_HOME nor HOME gives one).
std::string UserFilePath(std::string_view name);

// Makes the folder that will hold `path`, and the folders above it; false, with the reason,
// when one cannot be made.
bool MakeFolderFor(const std::string& path, std::string* reason = nullptr);

}  // namespace qorse::platform
