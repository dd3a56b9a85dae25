#pragma once
// A folder of the test's own under the system's temporary folder, removed with everything in
// it when the folder object goes. Its name is drawn at random and taken only when no other
// folder has it, so tests that ctest runs side by side (each in its own process, possibly
// with the same fixture) never share one.

#include <filesystem>
#include <string>
#include <string_view>

namespace qorse::testing {

class TempFolder {
public:
    enum Use {
        kStayOutside,
        // The folder is the current folder while it lives, for code that opens relative names;
        // the previous current folder comes back before the folder is removed.
        kEnter,
    };

    // `label` starts the folder's name, so that a folder left by a crashed test says whose it is.
    explicit TempFolder(std::string_view label = "test", Use use = kStayOutside);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Wherever a folder's name is taken.
    operator const std::filesystem::path&() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // The full name of a file in the folder, for the functions that take a string.
    std::string File(std::string_view name) const { return (path_ / name).string(); }
    // Writes `bytes` to the file `name` in the folder (exactly those bytes); its full name.
    std::string Write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
    std::filesystem::path entered_from_;
};

}  // namespace qorse::testing
