/*
 * Reads, checks and builds pkx archives. Opening parses the header, then walks the directory
 * through a buffered reader and tests each entry before an Archive is handed out, so lookups and
 * reads need no further range checks against the file. Lookups go through one normalised spelling
 * and a sorted index, and lead to positioned reads on a descriptor the Archive holds until it is
 * destroyed. The writing side lays out the whole archive in memory under the same name and offset
 * limits, then hands the bytes to the file replacement.
 */
#include "platform/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/debug_output.h"
#include "platform/record_io.h"
#include "platform/replace_file.h"

namespace qorse::platform {

namespace {

// The smallest directory entry: a one-byte name with its length, offset and size.
constexpr uint64_t kMinEntrySize = 2 + 1 + 4 + 4;
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;

// Reads exactly n bytes at offset; false on an error or a short read.
bool ReadAt(int fd, uint64_t offset, void* destination, uint64_t n) {
    auto* p = static_cast<uint8_t*>(destination);
    while (n > 0) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, 1u << 30));
        ssize_t got = ::pread(fd, p, chunk, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before n bytes arrived, for example because it shrank after
        // its size was taken; bytes already copied stay in the destination.
        if (got <= 0) return false;
        p += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<uint64_t>(got);
    }
    return true;
}

// Reads the directory front to back in blocks, never past the end of the file; memory stays
// bounded whatever entry count the header claims. Each piece it hands out is read field by
// field through a RecordReader.
class DirectoryReader {
public:
    DirectoryReader(int fd, uint64_t file_size, uint64_t start)
        : fd_(fd), file_size_(file_size), pos_(start), block_start_(start) {}
    // A reader over the next n bytes, failed when the file ends first or cannot be read.
    RecordReader Take(size_t n) {
        // The reader is given a view into block_, not a copy, so what it yields must be copied out
        // before the next Take, which may refill the block.
        const uint8_t* p = TakeBytes(n);
        return p ? RecordReader(std::span<const uint8_t>(p, n)) : RecordReader::Failed();
    }
    // After the last entry has been taken, this is the offset at which the directory ends.
    uint64_t pos() const { return pos_; }
    // Tells a failed read from a directory that simply runs out, since Take gives a failed reader
    // for both.
    bool failed() const { return failed_; }

private:
    const uint8_t* TakeBytes(size_t n) {
        // Compared with what remains, so a large n cannot overflow a sum; pos_ never passes
        // file_size_ because it moves only after this test.
        if (n > file_size_ - pos_) return nullptr;
        // A piece that straddles the block's end reloads the block from pos_ instead of being
        // joined from two halves. With 65536 bytes loaded from offset 12, a 20-byte piece at 65540
        // would end at 65560, past 65548, so the block restarts at 65540.
        if (pos_ < block_start_ || pos_ + n > block_start_ + block_.size()) {
            block_start_ = pos_;
            uint64_t want = std::min<uint64_t>(file_size_ - pos_, std::max<size_t>(n, 65536));
            block_.resize(static_cast<size_t>(want));
            if (!ReadAt(fd_, pos_, block_.data(), block_.size())) {
                failed_ = true;
                block_.clear();
                return nullptr;
            }
        }
        const uint8_t* p = block_.data() + (pos_ - block_start_);
        pos_ += n;
        return p;
    }

    int fd_;
    uint64_t file_size_;
    uint64_t pos_;
    uint64_t block_start_;
    std::vector<uint8_t> block_;
    bool failed_ = false;
};

}  // namespace

std::string NormalizeArchiveName(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (c == '/')
            c = '\\';
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

bool ArchiveNameForPath(std::string_view path, std::string* name, std::string* reason) {
    auto refuse = [&](const char* why) {
        *reason = std::string(path) + ": " + why;
        return false;
    };
    if (path.find('\0') != std::string_view::npos) return refuse("the name holds a zero byte");
    bool drive = path.size() >= 2 && path[1] == ':' &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if ((!path.empty() && (path[0] == '/' || path[0] == '\\')) || drive)
        return refuse("an absolute path; name files relative to the current folder");
    std::string joined;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find_first_of("/\\", pos);
        if (next == std::string_view::npos) next = path.size();
        std::string_view part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") continue;
        // Refused wherever it stands, even in "a/../b", which would end up inside the folder
        // again.
        if (part == "..") return refuse("the name leaves the current folder (\"..\")");
        if (!joined.empty()) joined += '\\';
        joined += part;
    }
    if (joined.empty()) return refuse("the name names no file");
    if (joined.size() > kPkxMaxNameLength) return refuse("the name is longer than 259 bytes");
    *name = NormalizeArchiveName(joined);
    return true;
}

// Sorts indices rather than the entries, so Entry keeps the directory's order while Find can
// search by halves. The names must already be normalised, because Find compares them with a
// normalised key.
Archive::Archive(int fd, std::string path, std::vector<ArchiveEntry> entries)
    : fd_(fd), path_(std::move(path)), entries_(std::move(entries)) {
    by_name_.resize(entries_.size());
    for (size_t i = 0; i < by_name_.size(); ++i) by_name_[i] = static_cast<int>(i);
    std::sort(by_name_.begin(), by_name_.end(),
              [this](int a, int b) { return Entry(a).name < Entry(b).name; });
}

Archive::~Archive() { ::close(fd_); }

std::unique_ptr<Archive> Archive::Open(const std::string& path, std::string* reason) {
    int fd = -1;
    // The checks below fail through this helper, which logs, fills the reason and closes fd while
    // Open still owns it.
    auto refuse = [&](const std::string& why) -> std::unique_ptr<Archive> {
        DebugOutput("Archive::Open - " + path + ": " + why + "\r\n");
        if (reason) *reason = why;
        if (fd >= 0) ::close(fd);
        return nullptr;
    };
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(std::string("cannot open: ") + std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) return refuse(std::string("cannot stat: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    const uint64_t file_size = static_cast<uint64_t>(st.st_size);

    uint8_t header_bytes[kPkxHeaderSize];
    if (file_size < kPkxHeaderSize || !ReadAt(fd, 0, header_bytes, kPkxHeaderSize))
        return refuse("truncated header");
    RecordReader header(header_bytes);
    std::span<const uint8_t> magic;
    uint32_t version = 0, count = 0;
    header.ReadSpan(sizeof kPkxMagic, &magic);
    header.ReadU32(&version);
    header.ReadU32(&count);
    if (std::memcmp(magic.data(), kPkxMagic, sizeof kPkxMagic) != 0) return refuse("not a pkx archive");
    if (version != kPkxVersion) return refuse("unsupported version " + std::to_string(version));
    const uint64_t after_header = file_size - kPkxHeaderSize;
    // Rejects an impossible count before the loop starts. A 40-byte file leaves 28 bytes after the
    // header, room for at most two entries of 11 bytes, so a count of 3 is refused.
    if (count > after_header / kMinEntrySize)
        return refuse("entry count " + std::to_string(count) + " cannot fit in " +
                      std::to_string(file_size) + " bytes");

    std::vector<ArchiveEntry> entries;
    DirectoryReader dir(fd, file_size, kPkxHeaderSize);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string at = "entry " + std::to_string(i);
        auto truncated = [&] {
            return refuse(dir.failed() ? "cannot read the directory" : "directory truncated at " + at);
        };
        uint16_t length = 0;
        if (!dir.Take(2).ReadU16(&length)) return truncated();
        if (length == 0) return refuse(at + " has an empty name");
        if (length > kPkxMaxNameLength)
            return refuse(at + " has a name of " + std::to_string(length) + " bytes");
        RecordReader fields = dir.Take(length + 8u);
        std::span<const uint8_t> name;
        ArchiveEntry e;
        fields.ReadSpan(length, &name);
        fields.ReadU32(&e.offset);
        fields.ReadU32(&e.size);
        if (fields.failed()) return truncated();
        e.name.assign(reinterpret_cast<const char*>(name.data()), length);
        if (e.name.find('\0') != std::string::npos) return refuse(at + " has a zero byte in its name");
        e.name = NormalizeArchiveName(e.name);
        // Added in 64 bits, because two 32-bit values can wrap: 0xFFFFFFF0 plus 0x20 would come
        // out as 0x10 and pass both tests.
        uint64_t end = uint64_t{e.offset} + e.size;
        if (end > kMaxOffset) return refuse(at + " (" + e.name + ") ends beyond 32-bit offsets");
        if (end > file_size)
            return refuse(at + " (" + e.name + ") runs past the end of the file: offset " +
                          std::to_string(e.offset) + ", size " + std::to_string(e.size) + ", file " +
                          std::to_string(file_size));
        entries.push_back(std::move(e));
    }
    // The directory's end is known only after the last entry, so overlap with it needs a second
    // pass, which entries of size zero must satisfy too. With at least 11 bytes per entry below a
    // 32-bit offset, the number of entries also fits the int of Count.
    const uint64_t data_start = dir.pos();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].offset < data_start)
            return refuse("entry " + std::to_string(i) + " (" + entries[i].name +
                          ") lies inside the directory");

    std::unique_ptr<Archive> archive(new Archive(fd, path, std::move(entries)));
    fd = -1;  // the archive owns it now
    // Two entries of one name would make the data a lookup gives depend on which one is
    // found; the packer never writes them, so such a file is damaged.
    for (size_t i = 1; i < archive->by_name_.size(); ++i) {
        // by_name_ is sorted, so equal names are neighbours. On a refusal here the archive's
        // destructor closes the descriptor, as fd is already -1.
        const std::string& name = archive->Entry(archive->by_name_[i]).name;
        if (name == archive->Entry(archive->by_name_[i - 1]).name)
            return refuse("duplicate name " + name);
    }
    return archive;
}

int Archive::Find(std::string_view name) const {
    if (name.empty() || name.size() > kPkxMaxNameLength) return -1;
    std::string key = NormalizeArchiveName(name);
    auto it =
        std::lower_bound(by_name_.begin(), by_name_.end(), key,
                         [this](int index, const std::string& k) { return Entry(index).name < k; });
    // lower_bound gives the first name not less than the key, which is merely the next one in
    // order when the key is absent; hence the test for equality.
    if (it == by_name_.end() || Entry(*it).name != key) return -1;
    return *it;
}

// ReadAt passes explicit offsets and moves no file position, so reads do not depend on the order
// of earlier ones. On a short read the destination may be partly written.
bool Archive::Read(int index, void* destination, size_t capacity) const {
    if (index < 0 || index >= Count()) {
        DebugOutput("Archive::Read - " + path_ + ": no entry " + std::to_string(index) + "\r\n");
        return false;
    }
    const ArchiveEntry& e = Entry(index);
    // An empty entry may be read with a null destination. A larger capacity is accepted, and the
    // bytes beyond the entry's size stay untouched.
    if (capacity < e.size || (e.size > 0 && !destination)) {
        DebugOutput("Archive::Read - " + path_ + ": " + e.name + ": buffer of " +
                    std::to_string(capacity) + " bytes for " + std::to_string(e.size) + "\r\n");
        return false;
    }
    if (!ReadAt(fd_, e.offset, destination, e.size)) {
        DebugOutput("Archive::Read - " + path_ + ": " + e.name + ": short read\r\n");
        return false;
    }
    return true;
}

bool Archive::Read(std::string_view name, void* destination, size_t capacity) const {
    int index = Find(name);
    if (index < 0) {
        DebugOutput("Archive::Read - " + path_ + ": no entry " + std::string(name) + "\r\n");
        return false;
    }
    return Read(index, destination, capacity);
}

bool Archive::Read(int index, std::string* out) const {
    // A bad index goes to the other overload for its debug line, before *out is touched.
    if (index < 0 || index >= Count()) return Read(index, nullptr, 0);
    out->resize(Entry(index).size);
    return Read(index, out->data(), out->size());
}

// Names and sizes are checked in full first, so a refusal leaves *out unchanged and the offsets
// and sizes written later fit their 32-bit fields.
bool BuildArchive(const std::vector<ArchiveInput>& entries, std::string* out, std::string* reason) {
    if (entries.size() > 0xFFFFFFFFu) {
        *reason = "too many entries";
        return false;
    }
    std::vector<std::string> names;
    std::set<std::string> seen;
    uint64_t directory_size = 0;
    for (const ArchiveInput& in : entries) {
        std::string name = NormalizeArchiveName(in.name);
        if (name.empty() || name.size() > kPkxMaxNameLength) {
            *reason = "\"" + in.name + "\": names must be 1 to 259 bytes long";
            return false;
        }
        if (name.find('\0') != std::string::npos) {
            *reason = "\"" + in.name + "\": the name holds a zero byte";
            return false;
        }
        // Compared after normalising: "a/b" and "A\B" count as the same name.
        if (!seen.insert(name).second) {
            *reason = "duplicate name " + name;
            return false;
        }
        directory_size += 2 + name.size() + 8;
        names.push_back(std::move(name));
    }
    // With one entry named "A" holding 5 bytes, the directory takes 2 + 1 + 8 = 11 bytes, the data
    // starts at 12 + 11 = 23 and the total is 28.
    uint64_t offset = kPkxHeaderSize + directory_size;
    uint64_t total = offset;
    for (const ArchiveInput& in : entries) total += in.data.size();
    if (total > kMaxOffset) {
        *reason = "the archive would pass the 32-bit offsets (" + std::to_string(total) + " bytes)";
        return false;
    }

    RecordWriter directory;
    directory.WriteBytes(std::string_view(kPkxMagic, sizeof kPkxMagic));
    directory.WriteU32(kPkxVersion);
    directory.WriteU32(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        directory.WriteU16(static_cast<uint16_t>(names[i].size()));
        directory.WriteBytes(names[i]);
        directory.WriteU32(static_cast<uint32_t>(offset));
        directory.WriteU32(static_cast<uint32_t>(entries[i].data.size()));
        // Advances in the same order in which the data is appended below; an empty entry shares
        // its offset with the next one.
        offset += entries[i].data.size();
    }
    out->clear();
    out->reserve(static_cast<size_t>(total));
    out->append(directory.bytes().begin(), directory.bytes().end());
    for (const ArchiveInput& in : entries) out->append(in.data);
    return true;
}

bool WriteArchiveFile(const std::string& path, const std::vector<ArchiveInput>& entries,
                      std::string* reason) {
    std::string bytes;
    if (!BuildArchive(entries, &bytes, reason)) return false;
    return ReplaceFile(path, bytes, reason);
}

}  // namespace qorse::platform
