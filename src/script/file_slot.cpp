#include "script/file_slot.h"

namespace qorse {

std::unique_ptr<FileSlot> FileSlot::Open(const char* name, const char* mode) {
    std::FILE* f = std::fopen(name, mode);
    if (!f) return nullptr;
    return std::unique_ptr<FileSlot>(new FileSlot(f, false));
}

FileSlot::~FileSlot() {
    if (file_) std::fclose(file_);
}

}  // namespace qorse
