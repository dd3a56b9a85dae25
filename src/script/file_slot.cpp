#include "script/file_slot.h"

#include "script/interpreter.h"

namespace qorse {

std::unique_ptr<FileSlot> FileSlot::Open(const char* name, const char* mode) {
    std::FILE* f = std::fopen(name, mode);
    if (!f) return nullptr;
    return std::unique_ptr<FileSlot>(new FileSlot(f, false));
}

FileSlot::~FileSlot() {
    if (file_) std::fclose(file_);
}

int64_t FileSlotSize(Interpreter& in, ScriptObject file) {
    if (file.type() != kFile || file.value >= static_cast<uint32_t>(kFileSlots)) return -1;
    FileSlot* slot = in.files[file.value].get();
    if (!slot) return -1;
    std::FILE* f = slot->file();
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return size;
}

}  // namespace qorse
