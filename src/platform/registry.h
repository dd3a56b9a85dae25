#pragma once
// Writing keys of the machine settings (platform/settings.h) the way the registry's keys
// under HKEY_LOCAL_MACHINE were written: a key is a section of the settings file named by its
// path, a key exists when its section or one below it does, values are texts. Every change
// reads the file, changes it and replaces it whole, so a failed write leaves it as it was.
// The file's other lines (comments, other keys) stay as they are.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorse::platform {

bool RegistryKeyExists(std::string_view path);
// Creates the key when it is absent; true when it exists afterwards.
bool RegistryCreateKey(std::string_view path);
// Sets one text value of an existing key (replacing an earlier one of that name).
bool RegistrySetString(std::string_view path, std::string_view name, std::string_view value);
std::optional<std::string> RegistryGetString(std::string_view path, std::string_view name);
// Deletes the key with every key below it; false when it did not exist or the file could
// not be written.
bool RegistryDeleteKey(std::string_view path);
// The names of the keys right below the path, in file order.
std::vector<std::string> RegistrySubkeys(std::string_view path);

}  // namespace qorse::platform
