/*
 * Places user files beside the settings file. UserFilePath only computes a path and creates
 * nothing, so a caller about to write there needs MakeFolderFor first when the folder may be
 * absent.
 */
#include "platform/user_files.h"

#include <filesystem>
#include <system_error>

#include "platform/settings.h"

namespace qorse::platform {

std::string UserFilePath(std::string_view name) {
    const std::string settings = Settings::DefaultPath();
    if (settings.empty()) return {};
    const std::filesystem::path folder = std::filesystem::path(settings).parent_path();
    return (folder / std::filesystem::path(name)).string();
}

bool MakeFolderFor(const std::string& path, std::string* reason) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An error alone is not failure: a folder that exists all the same is enough.
    if (ec && !std::filesystem::is_directory(folder)) {
        if (reason) *reason = "cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace qorse::platform
