#pragma once
// One of the interpreter's ten open-file slots.
//
// The scripts were written for a platform whose text mode changed bytes on the way: a file
// opened without "b" writes LF as CR LF, reads CR LF as LF and ends at the byte 26 (Ctrl-Z).
// The slot does that translation itself, so scripts see the same bytes on every computer;
// with "b" bytes pass unchanged.

#include <cstdint>
#include <cstdio>
#include <memory>

namespace qorse {

class FileSlot {
public:
    // Opens with a standard open mode ("r", "w", "a", "rb", "r+", "wt", ...); null when the
    // mode is not one, the name is a folder, or the open fails. Names are found without
    // regard to case and "\" separates folders, as the scripts expect.
    static std::unique_ptr<FileSlot> Open(const char* name, const char* mode);
    // Closes the file now; false when the last buffered bytes could not be written or the
    // close failed (a full disk shows up here, since writes are buffered). The slot holds no
    // file afterwards either way.
    bool Close();
    ~FileSlot();
    FileSlot(const FileSlot&) = delete;
    FileSlot& operator=(const FileSlot&) = delete;

    std::FILE* file() const { return file_; }
    bool text() const { return text_; }

    // The end-of-file indicator: set by the read that met the end (or a Ctrl-Z in text
    // mode, or a read error, so that a read loop always ends).
    bool Eof() const { return eof_; }
    // The next byte 0..255, or -1 when the read met the end of the file.
    int ReadByte();
    // False when the write failed.
    bool WriteByte(uint8_t byte);
    // The standard line reading: at most size - 1 bytes, up to and including the first LF,
    // then a zero byte. False (buffer untouched) when nothing could be read.
    bool ReadLine(char* buffer, int32_t size);
    // Size on disk in bytes (untranslated), -1 when it cannot be found.
    int64_t Size();

private:
    FileSlot(std::FILE* f, bool text) : file_(f), text_(text) {}
    enum class Last { kNone, kRead, kWrite };
    // The C library requires a positioning call between reading and writing the same stream.
    void Switch(Last to);
    int RawRead();

    std::FILE* file_;
    bool text_;
    bool eof_ = false;
    bool ctrl_z_ = false;  // text mode met Ctrl-Z: the file has ended for good
    Last last_ = Last::kNone;
};

class Interpreter;
struct ScriptObject;

// The size in bytes of the file open in a file object's slot; -1 when the slot is free or
// the object is no file of this interpreter.
int64_t FileSlotSize(Interpreter& in, ScriptObject file);

// The slot of a file object, null when the object is no file or its slot is free.
FileSlot* FileSlotOf(Interpreter& in, ScriptObject file);

}  // namespace qorse
