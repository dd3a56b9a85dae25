#pragma once
// A library loaded at run time and the entries found in it by name: what the game once asked
// of LoadLibrary and GetProcAddress. The library is unloaded when the object goes.

#include <string>

namespace qorse::platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the file; false (with the system's reason in the debug output) when it cannot.
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    // The address of the named entry; null when the library has none.
    void* Entry(const char* name) const;

private:
    void* handle_ = nullptr;
};

// The folder that libraries loaded by name are looked for in (the system folder of the
// original): QORSE_SERVICE_DIR when set, else the folder of this program; it ends in "/".
std::string LibraryFolder();

// The file name of a library for this system: "NAME.so" for the name of a ".dll".
std::string LibraryFileName(const std::string& windows_name);

}  // namespace qorse::platform
