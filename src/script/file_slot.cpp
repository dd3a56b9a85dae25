/*
 * Opens, reads, writes and measures a disk file through a C stream kept in binary mode,
 * translating text byte by byte. ReadLine draws on ReadByte, so lines get the same translation as
 * single bytes. Reads and writes both go through Switch, which remembers the last direction, and
 * the slot owns the stream until Close, which the destructor also calls.
 */
#include "script/file_slot.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "script/interpreter.h"

namespace qorse {

namespace {
constexpr int kCtrlZ = 26;
}

std::unique_ptr<FileSlot> FileSlot::Open(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    char kind = mode[0];
    if (kind != 'r' && kind != 'w' && kind != 'a') return nullptr;
    bool plus = false, binary = false, text = false;
    for (const char* p = mode + 1; *p; ++p) {
        switch (*p) {
            case '+': plus = true; break;
            case 'b': binary = true; break;
            case 't': text = true; break;
            // Commit, caching and temporary-file hints of the original library change
            // nothing a script can see here.
            case 'c': case 'n': case 'N': case 'S': case 'R': case 'T': case 'D': break;
            default: return nullptr;
        }
    }
    if (binary && text) return nullptr;

    std::string path = platform::ResolvePath(name);
    std::error_code ec;
    // The C library here opens a folder for reading; the original refused it, and reading
    // one only fails.
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    // Without "b" the slot is a text slot, yet the C stream is still binary: "r+t" opens as "r+b"
    // and "w" as "wb".
    std::string open_mode(1, kind);
    if (plus) open_mode += '+';
    open_mode += 'b';  // the translation is ours
    std::FILE* f = std::fopen(path.c_str(), open_mode.c_str());
    if (!f) return nullptr;
    return std::unique_ptr<FileSlot>(new FileSlot(f, !binary));
}

bool FileSlot::Close() {
    if (!file_) return true;
    // Both results are taken before the return, so a failed flush still closes the stream.
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
}

FileSlot::~FileSlot() { Close(); }

void FileSlot::Switch(Last to) {
    // Seeking by zero keeps the position. After kNone no seek is needed: nothing was transferred
    // yet, or Size has just repositioned the stream.
    if (last_ != Last::kNone && last_ != to) std::fseek(file_, 0, SEEK_CUR);
    last_ = to;
}

int FileSlot::RawRead() {
    int c = std::fgetc(file_);
    if (c == EOF) {
        eof_ = true;
        return -1;
    }
    return c;
}

int FileSlot::ReadByte() {
    // The stream already stands past the Ctrl-Z, so without this test the next call would return
    // the bytes behind it.
    if (ctrl_z_) {
        eof_ = true;
        return -1;
    }
    Switch(Last::kRead);
    int c = RawRead();
    if (c < 0 || !text_) return c;
    if (c == kCtrlZ) {
        ctrl_z_ = true;
        eof_ = true;
        return -1;
    }
    if (c == '\r') {
        // Read directly rather than through RawRead, so that eof_ stays clear while the CR is
        // still being delivered. CR CR LF comes out as CR, then LF.
        int next = std::fgetc(file_);
        if (next == '\n') return '\n';
        // A lone CR stays; an end right after it is met by the next read.
        if (next != EOF) std::ungetc(next, file_);
    }
    return c;
}

bool FileSlot::WriteByte(uint8_t byte) {
    Switch(Last::kWrite);
    if (text_ && byte == '\n' && std::fputc('\r', file_) == EOF) return false;
    return std::fputc(byte, file_) != EOF;
}

bool FileSlot::ReadLine(char* buffer, int32_t size) {
    if (size < 2) return false;  // room for no byte at all
    int32_t n = 0;
    // With size 4, "abcdef" and LF arrive as "abc", "def" and a lone LF in three calls.
    while (n < size - 1) {
        int c = ReadByte();
        if (c < 0) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (n == 0) return false;
    buffer[n] = '\0';
    return true;
}

int64_t FileSlot::Size() {
    long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file_);
    // Returns to the caller's place, so measuring does not disturb reading or writing.
    std::fseek(file_, here, SEEK_SET);
    last_ = Last::kNone;
    return size;
}

FileSlot* FileSlotOf(Interpreter& in, ScriptObject file) {
    // The value is unsigned, so one comparison guards the index.
    if (file.type() != kFile || file.value >= static_cast<uint32_t>(kFileSlots)) return nullptr;
    return in.files[file.value].get();
}

int64_t FileSlotSize(Interpreter& in, ScriptObject file) {
    FileSlot* slot = FileSlotOf(in, file);
    return slot ? slot->Size() : -1;
}

}  // namespace qorse
