#pragma once
// The storage behind composite script values. Every array, procedure, dictionary and string
// lives in a slot of one of three tables; a value word holds (generation << 24 | index), so a
// value that outlived its storage (after `kill`) is recognised instead of followed.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "script/object.h"

namespace qorse {

// Sizes of the original records, which the memory counters (and `memorystatistics`) count.
inline constexpr int32_t kArrayHeaderBytes = 16;
inline constexpr int32_t kDictHeaderBytes = 16;
inline constexpr int32_t kObjectBytes = 8;
inline constexpr int32_t kEntryBytes = 16;
inline constexpr int32_t kAllocRecordBytes = 8;

inline constexpr uint32_t kHandleIndexBits = 24;
inline constexpr uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;

// Slots live in fixed chunks so that a record's address stays put while the table grows:
// the interpreter keeps raw pointers to the dictionaries on its dictionary stack. Chunks are
// small, so that a new interpreter (one per fuzz input) costs little.
template <class T>
class SlotTable {
public:
    static constexpr uint32_t kChunk = 64;

    // Returns the handle, or 0 when the table is full.
    uint32_t Add(T&& rec) {
        uint32_t index;
        if (free_head_ < free_.size()) {
            index = free_[free_head_++];
            if (free_head_ > 4096 && free_head_ * 2 > free_.size()) {
                free_.erase(free_.begin(), free_.begin() + static_cast<std::ptrdiff_t>(free_head_));
                free_head_ = 0;
            }
        } else {
            index = next_index_;
            if (index > kHandleIndexMask) return 0;
            if (index / kChunk >= chunks_.size()) chunks_.push_back(std::make_unique<Slot[]>(kChunk));
            ++next_index_;
        }
        Slot& s = slot(index);
        s.rec = std::move(rec);
        s.stamp |= kLive;
        return (static_cast<uint32_t>(s.stamp & 0xff) << kHandleIndexBits) | index;
    }

    // Every procedure run starts here: one compare for the index (0 wraps to the top) and
    // one for liveness and generation together.
    T* Get(uint32_t handle) {
        const uint32_t index = handle & kHandleIndexMask;
        if (index - 1 >= next_index_ - 1) return nullptr;
        Slot& s = slot(index);
        if (s.stamp != (kLive | handle >> kHandleIndexBits)) return nullptr;
        return &s.rec;
    }

    // Frees the record; the slot is reused only after every older free slot (first in, first
    // out), so a stale handle needs 256 reuses of its own slot before it could match again.
    bool Remove(uint32_t handle) {
        if (!Get(handle)) return false;
        Slot& s = slot(handle & kHandleIndexMask);
        s.rec = T{};
        s.stamp = static_cast<uint16_t>((s.stamp + 1) & 0xff);  // dead, next generation
        free_.push_back(handle & kHandleIndexMask);
        return true;
    }

    template <class F>
    void ForEachLive(F&& f) {
        for (uint32_t i = 1; i < next_index_; ++i)
            if (slot(i).stamp & kLive) f(slot(i).rec);
    }

private:
    static constexpr uint16_t kLive = 0x100;
    struct Slot {
        T rec{};
        uint16_t stamp = 0;  // the generation in the low byte, kLive while the record lives
    };
    Slot& slot(uint32_t index) { return chunks_[index / kChunk][index % kChunk]; }

    std::vector<std::unique_ptr<Slot[]>> chunks_;
    std::vector<uint32_t> free_;
    size_t free_head_ = 0;
    uint32_t next_index_ = 1;  // index 0 is never handed out: a zero value word is no handle
};

// The element, entry and character blocks of script values. They start as zero bytes (a null
// object, an empty entry, an empty string) and come from calloc, so that the system can hand
// out untouched zero pages for a large block: `16777216 array` costs nothing until it is used.
struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Block = std::unique_ptr<T[], FreeBlock>;

// Throws std::bad_alloc when the system refuses.
template <class T>
Block<T> AllocateZeroed(size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    void* p = std::calloc(n ? n : 1, sizeof(T));
    if (!p) throw std::bad_alloc();
    return Block<T>(static_cast<T*>(p));
}

struct ArrayRec {
    Block<ScriptObject> elems;
    int32_t count = 0;       // as created; a negative count holds no elements
    int32_t hits = 0;        // times run as a procedure
    int32_t ms = 0;          // tick-count milliseconds spent running it
    uint32_t serial = 0;     // identity in the debug-data file, never reused in a run
    // What the procedure loop does with each element, decoded from the elements when the
    // array first runs as a procedure (null before). It stays where it is while the record
    // lives, so that every run of the procedure in progress can keep reading it; a change of
    // an element in place (Wrote) sends every element to the plain path until the next
    // lookup decodes them again.
    std::unique_ptr<uint8_t[]> kinds;
    bool kinds_stale = false;
    void Wrote() {
        if (!kinds) return;
        std::memset(kinds.get(), 0, static_cast<size_t>(size()));
        kinds_stale = true;
    }
    int32_t size() const { return count > 0 ? count : 0; }
};

struct DictEntry {
    ScriptObject key;
    ScriptObject value;
};

struct DictRec {
    Block<DictEntry> entries;
    int32_t capacity = 0;
    int32_t lowest_id = 0;
    int32_t highest_id = -1;
};

struct StringRec {
    // Owned strings keep the characters, a zero byte and the end byte 1, as scripts and the
    // engine's older code expect; the capacity is kept here and never derived from the bytes.
    Block<char> owned;
    char* data = nullptr;
    int32_t capacity = 0;
    bool read_only = false;  // views of engine text (the error record, search names)

    int32_t length() const {
        if (!data) return 0;
        const void* z = std::memchr(data, 0, static_cast<size_t>(capacity) + 1);
        return z ? static_cast<int32_t>(static_cast<const char*>(z) - data) : capacity;
    }
};

}  // namespace qorse
