#pragma once
// Game data archives in our own ".pkx" format.
//
// The data files the game reads (scripts, pictures, sounds, kel animations) come packed in
// five archives. The layout, all little-endian:
//   "QPKX", u32 version (1), u32 entry count,
//   per entry: u16 name length (1..259), the name bytes, u32 offset, u32 size,
//   then the entries' data.
// Names are stored upper case with "\" between folders, the way the scripts spell them, and
// are looked up without regard to case, "/" and "\" alike.
//
// An archive is untrusted input: the whole directory is read and checked against the file's
// length when it opens, and a damaged archive is refused as a whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorse::platform {

inline constexpr char kPkxMagic[4] = {'Q', 'P', 'K', 'X'};
inline constexpr uint32_t kPkxVersion = 1;
inline constexpr size_t kPkxMaxNameLength = 259;
inline constexpr size_t kPkxHeaderSize = 12;

// Upper case ASCII, "/" turned into "\"; the form names have inside an archive.
std::string NormalizeArchiveName(std::string_view name);

// The archive name of a file given relative to the current folder ("demo/title.gs" gives
// "DEMO\TITLE.GS"; "." components are dropped). False with a reason for an absolute path, a
// ".." component, a zero byte, or a name that ends up empty or longer than 259 bytes.
bool ArchiveNameForPath(std::string_view path, std::string* name, std::string* reason);

struct ArchiveEntry {
    std::string name;  // normalised
    uint32_t offset = 0;
    uint32_t size = 0;
};

class Archive {
public:
    // Null when the file cannot be opened or is damaged; the reason goes to the debug output
    // and, when asked for, to *reason.
    static std::unique_ptr<Archive> Open(const std::string& path, std::string* reason = nullptr);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    int Count() const { return static_cast<int>(entries_.size()); }
    // In the order of the directory.
    const ArchiveEntry& Entry(int index) const { return entries_[static_cast<size_t>(index)]; }
    // Index of the entry, -1 when the archive holds no such name.
    int Find(std::string_view name) const;

    // Reads the entry's bytes into destination, which must hold its size. False (with a debug
    // line) for a bad index, a destination too small, or a read that came up short.
    bool Read(int index, void* destination, size_t capacity) const;
    bool Read(std::string_view name, void* destination, size_t capacity) const;
    // Reads the whole entry into *out.
    bool Read(int index, std::string* out) const;

private:
    Archive(int fd, std::string path, std::vector<ArchiveEntry> entries);

    int fd_;
    std::string path_;
    std::vector<ArchiveEntry> entries_;
    std::vector<int> by_name_;  // entry indices sorted by name, for Find
};

// One file to pack: its name (normalised on writing) and its bytes.
struct ArchiveInput {
    std::string name;
    std::string data;
};

// The archive bytes for the entries, in the order given, data in the same order directly
// behind the directory. False with a reason for a bad or duplicate name, or when the archive
// would not fit the 32-bit offsets.
bool BuildArchive(const std::vector<ArchiveInput>& entries, std::string* out, std::string* reason);

// BuildArchive written to path through a temporary file beside it that is renamed over path
// only when every write succeeded; nothing half-written is left behind.
bool WriteArchiveFile(const std::string& path, const std::vector<ArchiveInput>& entries,
                      std::string* reason);

}  // namespace qorse::platform
