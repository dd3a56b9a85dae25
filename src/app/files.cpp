// The one loader of game data (archives first, loose files where allowed), loose-file
// lookups in the current folder and the second search folder, and the temporary files.

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/app.h"
#include "platform/archive.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "platform/temp_path.h"

namespace qorse {

namespace {

// Indexed by the kind given to GetTempFileName. Kind 0 has no entry because its path is built
// separately, and kind 7 is a format that takes a number: 12 gives QORD0012.TMP.
constexpr const char* kTempNames[kTempKinds] = {
    nullptr, "QORGSOUT.TMP", "QORXFERG.TMP", "QORXFERS.TMP", "QORXFERU.TMP",
    "APPLOG.TXT", "QOR_TSPR.TMP", "QORD%.4d.TMP",
};
// Longest name or path in characters, without the terminator, that the loader, the second search
// folder and the temporary folder accept.
constexpr size_t kMaxName = 259;

bool EndsInSeparator(const std::string& s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// Reads the whole of an open stream into the record's buffer (the caller's when it fits).
void ReadInto(LoadedFile& f, std::FILE* stream, char* buffer, int32_t buffer_size, int extra) {
    long size = -1;
    if (std::fseek(stream, 0, SEEK_END) == 0) size = std::ftell(stream);
    std::rewind(stream);
    // The limit stops one short of INT32_MAX so that adding the terminator byte to the size cannot
    // overflow.
    if (size < 0 || size > INT32_MAX - 1) {
        f.Status = kNoMemory;
        return;
    }
    f.Size = static_cast<int32_t>(size);
    // The terminator counts towards the fit: a 100-byte file loaded with kLoadTerminate needs a
    // 101-byte buffer. A buffer that is too small is passed over, not treated as an error, so
    // callers must read from f.Buffer and not from their own pointer.
    if (buffer && buffer_size >= f.Size + extra) {
        f.Buffer = buffer;
        f.Flags |= kLoadCallerBuffer;
    } else {
        // The nothrow form turns a failed allocation into a null buffer, reported as kNoMemory
        // below instead of an exception.
        f.owned.reset(new (std::nothrow) char[static_cast<size_t>(f.Size + extra)]);
        f.Buffer = f.owned.get();
    }
    if (!f.Buffer) {
        f.Status = kNoMemory;
        return;
    }
    // A short read counts as a failed load; no partial data is handed out.
    if (std::fread(f.Buffer, 1, static_cast<size_t>(f.Size), stream) != static_cast<size_t>(f.Size)) {
        f.Status = kNotFound;
        f.Free();
        return;
    }
    if (extra) f.Buffer[f.Size] = 0;
    f.Status = kLoaded;
}

}  // namespace

// The outcome is in Status. An archive hit is final, even if a loose file of that name exists;
// loose files are tried only when archives are off, or when the archive lacks the name and
// kLoadLooseAllowed is set. Size never includes the terminator.
LoadedFile App::LoadFile(const char* name, uint32_t flags, char* buffer, int32_t buffer_size,
                         int archive) {
    LoadedFile f;
    f.Flags = flags;
    const int extra = (flags & kLoadTerminate) ? 1 : 0;
    if (!name || std::strlen(name) > kMaxName) {
        f.Status = kNotFound;
        return f;
    }
    if (UseArchives) {
        // Archive lookups use backslashes, so "maps/a.dat" is searched as "maps\a.dat". The
        // loose-file path below still uses the name as given.
        std::string key = name;
        for (char& c : key)
            if (c == '/') c = '\\';
        int index = -1;
        // Besides returning the archive, this sets index for the entry found, so index belongs to
        // the latest call and is meaningful only when that call returned an archive.
        auto open_in = [&](int number) -> const platform::Archive* {
            if (number < 0 || number >= kArchiveCount) return nullptr;
            const platform::Archive* a = Archives[static_cast<size_t>(number)].get();
            index = a ? a->Find(key) : -1;
            return index >= 0 ? a : nullptr;
        };
        const platform::Archive* a = open_in(archive);
        // Names missing from the special archive are looked for among the sounds as well; no other
        // archive number has such a fallback.
        if (!a && archive == kArchiveSpecial) a = open_in(kArchiveSounds);
        if (a && a->Entry(index).size >= static_cast<uint32_t>(INT32_MAX)) {
            f.Status = kNoMemory;  // larger than a loaded file can say
            return f;
        }
        // A miss does not return, so the loose-file step below can still replace this status.
        // Failures to allocate or read do return, and never fall back to a loose file.
        if (!a) {
            f.Status = kNotFound;
        } else {
            f.Size = static_cast<int32_t>(a->Entry(index).size);
            if (buffer && buffer_size >= f.Size + extra) {
                f.Buffer = buffer;
                f.Flags |= kLoadCallerBuffer;
            } else {
                f.owned.reset(new (std::nothrow) char[static_cast<size_t>(f.Size) + static_cast<size_t>(extra)]);
                f.Buffer = f.owned.get();
            }
            if (!f.Buffer) {
                f.Status = kNoMemory;
                return f;
            }
            if (!a->Read(index, f.Buffer, static_cast<size_t>(f.Size) + static_cast<size_t>(extra))) {
                f.Status = kNotFound;
                f.Free();
                return f;
            }
            if (extra) f.Buffer[f.Size] = 0;
            f.Status = kLoaded;
            return f;
        }
    }
    if (!f.Buffer && (!UseArchives || (flags & kLoadLooseAllowed))) {
        std::FILE* stream = OpenFile(name);
        if (!stream) {
            f.Status = kNotFound;
            return f;
        }
        ReadInto(f, stream, buffer, buffer_size, extra);
        std::fclose(stream);
    }
    return f;
}

// Gives nothing when no second folder is set or when the joined path exceeds 259 characters, so
// callers treat an overlong path like a missing folder.
std::optional<std::string> App::CdPathName(const char* name) {
    if (!CdPath) return std::nullopt;
    std::string path = *CdPath;
    // A one-letter path named a drive on the original platform; here it is a folder name.
    if (!EndsInSeparator(path)) path += '/';
    path += name;
    if (path.size() > kMaxName) return std::nullopt;
    return path;
}

// The current folder wins over the second one. The caller owns the stream and must close it.
std::FILE* App::OpenFile(const char* name) {
    if (std::FILE* f = std::fopen(platform::ResolvePath(name).c_str(), "rb")) return f;
    if (auto other = CdPathName(name)) return std::fopen(platform::ResolvePath(*other).c_str(), "rb");
    return nullptr;
}

// Tests by opening for reading, in the same order as OpenFile, so a file that exists but cannot be
// read counts as absent. The result is the path before ResolvePath, which the caller still has to
// apply.
std::optional<std::string> App::FindFile(const char* name) {
    if (std::FILE* f = std::fopen(platform::ResolvePath(name).c_str(), "rb")) {
        std::fclose(f);
        return std::string(name);
    }
    if (auto other = CdPathName(name)) {
        if (std::FILE* f = std::fopen(platform::ResolvePath(*other).c_str(), "rb")) {
            std::fclose(f);
            return other;
        }
    }
    return std::nullopt;
}

// Builds the path for a kind and remembers it in that kind's slot. For kind 7 it also records the
// number, which is how RemoveWorkFiles knows what to delete. An unknown kind gets a fixed name and
// touches no slot.
std::string App::GetTempFileName(int kind, int number) {
    if (kind < 0 || kind >= kTempKinds) return "QOR$$$$$.$$$";
    std::string& slot = temp_slots_[static_cast<size_t>(kind)];
    if (kind == 0) {
        // The last save depends on the game mode and does not lie under TempDirectory.
        slot = NetworkGame ? "multisav/lastsave.qor" : "savegame/lastsave.qor";
        return slot;
    }
    char name[32];
    if (kind == 7) {
        std::snprintf(name, sizeof name, kTempNames[7], number);
        level_file_numbers_.insert(number);
    }
    else
        std::snprintf(name, sizeof name, "%s", kTempNames[kind]);
    slot = TempDirectory;
    if (!slot.empty() && !EndsInSeparator(slot)) slot += '/';
    slot += name;
    return slot;
}

void App::InitTempFiles() {
    // Comes first because the names removed below are built from this folder.
    TempDirectory = platform::TempPath();
    std::error_code ec;
    // Starts at 1 so that kind 0, the last save, survives. Errors go to ec and are ignored, as the
    // files are often not there.
    for (int kind = 1; kind < kTempKinds; ++kind)
        std::filesystem::remove(GetTempFileName(kind, -1), ec);
}

void App::RemoveWorkFiles() {
    std::error_code ec;
    std::filesystem::remove(GetTempFileName(6), ec);
    // The set is moved out first because GetTempFileName inserts each number into
    // level_file_numbers_ again, which must not happen to the set being walked. The clear
    // afterwards drops those fresh entries.
    const std::set<int> numbers = std::move(level_file_numbers_);
    for (const int n : numbers) std::filesystem::remove(GetTempFileName(7, n), ec);
    level_file_numbers_.clear();
}

bool App::SetTempDirectory(std::string_view path) {
    std::string dir(path);
    if (!dir.empty() && !EndsInSeparator(dir)) dir += '/';
    // Measured after the separator is added. On failure the old directory stays in force; an empty
    // path is accepted and makes the temporary names relative.
    if (dir.size() > kMaxName) return false;
    TempDirectory = dir;
    return true;
}

void App::TrimLogFile(int kind, int keep) {
    const std::string path = GetTempFileName(kind);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return;
    // Lines as a 1000-byte line reader sees them: a longer line counts as several.
    std::vector<std::string> lines;
    char buf[1000];
    while (std::fgets(buf, sizeof buf, in)) lines.emplace_back(buf);
    std::fclose(in);
    // A negative keep leaves the log alone, as does a log that is already short enough; 0 empties
    // it.
    if (keep < 0 || lines.size() <= static_cast<size_t>(keep)) return;

    // Written beside the log and renamed over it, so a failure never loses the whole log.
    std::string kept;
    // With 10 lines and keep at 3, copying starts at index 7. The lines still carry their own line
    // ends, so none are added.
    for (size_t i = lines.size() - static_cast<size_t>(keep); i < lines.size(); ++i) kept += lines[i];
    if (!platform::ReplaceFile(path, kept))
        platform::DebugOutput("App::TrimLogFile - could not rewrite " + path + "\r\n");
}

// With an App the data comes through LoadFile; without one only the loose file is tried, and flags
// and archive have no effect. On success the old contents of out are replaced, without any
// terminator, since Size leaves it out.
bool ReadDataFile(App* app, const char* name, uint32_t flags, int archive, std::vector<uint8_t>* out) {
    if (app) {
        LoadedFile file = app->LoadFile(name, flags, nullptr, 0, archive);
        if (file.Status != kLoaded || !file.Buffer || file.Size < 0) return false;
        out->assign(file.Buffer, file.Buffer + file.Size);
        file.Free();
        return true;
    }
    std::ifstream f(platform::ResolvePath(name), std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

}  // namespace qorse
