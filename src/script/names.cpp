#include "script/names.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "script/interpreter.h"

namespace qorse {

// The copy leaves room, so that its first names need no move.
NameTable::NameTable(const NameTable& other)
    : chunks_(other.chunks_), slots_(other.slots_), mask_(other.mask_) {
    texts_.reserve(other.texts_.size() + 512);
    texts_.insert(texts_.end(), other.texts_.begin(), other.texts_.end());
}

uint32_t NameTable::Hash(std::string_view text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

int32_t NameTable::Find(std::string_view text) const {
    if (slots_.empty()) return -1;
    for (uint32_t slot = Hash(text) & mask_;; slot = (slot + 1) & mask_) {
        const int32_t id = slots_[slot];
        if (id < 0 || Text(id) == text) return id;
    }
}

int32_t NameTable::Add(std::string_view text) {
    // Everything that can fail comes first, so that a failure adds nothing.
    if (texts_.size() == texts_.capacity()) texts_.reserve(texts_.empty() ? 2048 : 2 * texts_.size());
    // At most half full, so that probes stay short and always end at an empty slot.
    if (2 * (texts_.size() + 1) > slots_.size()) Grow();
    const size_t need = text.size() + 1;
    if (left_ < need) {
        const size_t size = std::max(need, kChunk);
        chunks_.push_back(std::make_shared_for_overwrite<char[]>(size));
        next_ = chunks_.back().get();
        left_ = size;
    }
    char* at = next_;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = 0;
    next_ += need;
    left_ -= need;
    const int32_t id = Count();
    texts_.push_back(TextRef{at, text.size()});
    uint32_t slot = Hash(text) & mask_;
    while (slots_[slot] >= 0) slot = (slot + 1) & mask_;
    slots_[slot] = id;
    return id;
}

void NameTable::Grow() {
    std::vector<int32_t> slots(slots_.empty() ? 4096 : 2 * slots_.size(), -1);
    const uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
    for (size_t id = 0; id < texts_.size(); ++id) {
        uint32_t slot = Hash(Text(static_cast<int32_t>(id))) & mask;
        while (slots[slot] >= 0) slot = (slot + 1) & mask;
        slots[slot] = static_cast<int32_t>(id);
    }
    slots_ = std::move(slots);
    mask_ = mask;
}

// The interpreter's side: names within the memory limit, and names in files.

int32_t Interpreter::Intern(std::string_view text) {
    const int32_t found = names_.Find(text);
    if (found >= 0) return found;
    if (NameCount() >= kNameCapacity) return -1;
    const int64_t bytes = NameKeyBytes(text);
    if (!WithinMemoryLimit(bytes)) return kInternNoMemory;
    int32_t id;
    try {
        // Room first, so that nothing after the name is added can fail.
        if (name_cache_.size() == name_cache_.capacity()) name_cache_.reserve(2 * name_cache_.size() + 512);
        id = names_.Add(text);
    } catch (const std::bad_alloc&) {
        return kInternNoMemory;
    }
    name_cache_.push_back(NameCache{});
    memory[kMemKeys] += bytes;
    return id;
}

bool Interpreter::WriteName(ScriptObject o, std::FILE* f) {
    if (o.type() != kName || o.literal() || !ValidName(o.value)) return false;
    const std::string_view text = NameText(static_cast<int32_t>(o.value));
    // The reader refuses 200 bytes or more; refusing here makes the failure show when saving.
    if (text.size() >= 200) return false;
    uint8_t len[4];
    uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) len[i] = static_cast<uint8_t>(n >> (8 * i));
    return std::fwrite(len, 1, 4, f) == 4 && std::fwrite(text.data(), 1, n, f) == n;
}

bool Interpreter::ReadName(ScriptObject* out, std::FILE* f) {
    uint8_t len[4];
    if (std::fread(len, 1, 4, f) != 4) return false;
    int32_t n = static_cast<int32_t>(len[0] | (len[1] << 8) | (len[2] << 16) |
                                     (static_cast<uint32_t>(len[3]) << 24));
    if (n < 0 || n >= 200) return false;
    char buf[200];
    if (std::fread(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) return false;
    int32_t id = Intern(std::string_view(buf, static_cast<size_t>(n)));
    if (id < 0) return false;
    *out = ScriptObject{kName, static_cast<uint32_t>(id)};
    return true;
}

}  // namespace qorse
