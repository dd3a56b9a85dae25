#pragma once
// One of the interpreter's ten open-file slots.

#include <cstdint>
#include <cstdio>
#include <memory>

namespace qorse {

class FileSlot {
public:
    // Opens with a standard open mode ("r", "w", "a", "rb", "r+", ...); null when it fails.
    static std::unique_ptr<FileSlot> Open(const char* name, const char* mode);
    ~FileSlot();

    std::FILE* file() const { return file_; }

private:
    explicit FileSlot(std::FILE* f, bool text) : file_(f), text_(text) {}
    std::FILE* file_;
    bool text_;
};

class Interpreter;
struct ScriptObject;

// The size in bytes of the file open in a file object's slot; -1 when the slot is free or
// the object is no file of this interpreter.
int64_t FileSlotSize(Interpreter& in, ScriptObject file);

}  // namespace qorse
