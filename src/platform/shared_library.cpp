/*
 * Keeps one dlopen handle for a library and works out the folder and file name under which it is
 * looked for.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/debug_output.h"
#include "platform/paths.h"

namespace qorse::platform {

SharedLibrary::~SharedLibrary() { Unload(); }

bool SharedLibrary::Load(const std::string& path) {
    // The earlier library goes first, even if the new one then fails to load; addresses taken from
    // it must not be used afterwards.
    Unload();
    // RTLD_NOW resolves the library's symbols here, so a missing function fails the load and not a
    // later call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        DebugOutput("cannot load " + path + ": " + (why ? why : "unknown reason") + "\r\n");
    }
    return handle_ != nullptr;
}

void SharedLibrary::Unload() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

void* SharedLibrary::Entry(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

std::string LibraryFolder() {
    if (const char* d = std::getenv("QORSE_SERVICE_DIR"); d && *d) {
        std::string folder = d;
        return folder.back() == '/' ? folder : folder + "/";
    }
    const std::string program = ProgramFilePath();
    return program.substr(0, program.rfind('/') + 1);
}

std::string LibraryFileName(const std::string& windows_name) {
    std::string base = windows_name;
    // The length test keeps a bare ".dll" whole: it becomes ".dll.so", while "abc.dll" becomes
    // "abc.so".
    if (base.size() > 4 && (base.ends_with(".dll") || base.ends_with(".DLL"))) base.resize(base.size() - 4);
    return base + ".so";
}

}  // namespace qorse::platform
