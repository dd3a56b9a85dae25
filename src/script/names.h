#pragma once
// The name table: every name text a script or the engine uses, interned once and never
// removed, with ids given in order from 0.
//
// Texts live in chunks that never move, each text followed by a zero byte. A copy of a table
// shares the chunks its original had filled and writes later texts into chunks of its own,
// so that every interpreter can start from one table of the built-in names (see
// SystemImage) without sharing anything that changes.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qorse {

// What a name adds to the "keys" memory counter: the text and its node, and one id slot.
constexpr int64_t NameKeyBytes(std::string_view text) {
    return static_cast<int64_t>(text.size()) + 25 + 4;
}

class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable& other);
    NameTable& operator=(const NameTable&) = delete;

    // The id of the text, or -1 when it is not in the table.
    int32_t Find(std::string_view text) const;
    // Adds a text that Find did not find and returns its id; throws std::bad_alloc (and then
    // adds nothing) when its storage cannot be had.
    int32_t Add(std::string_view text);
    std::string_view Text(int32_t id) const {
        const TextRef& t = texts_[static_cast<size_t>(id)];
        return std::string_view(t.data, t.size);
    }
    int32_t Count() const { return static_cast<int32_t>(texts_.size()); }

private:
    static constexpr size_t kChunk = 16384;
    static uint32_t Hash(std::string_view text);
    void Grow();  // doubles the slot table (the first has 4096 slots)

    std::vector<std::shared_ptr<char[]>> chunks_;
    char* next_ = nullptr;  // free room in the last chunk, written by this table alone
    size_t left_ = 0;
    struct TextRef {  // trivial, so that a copy of the table copies bytes
        const char* data;
        size_t size;
    };
    std::vector<TextRef> texts_;  // by id
    // Ids by text: open addressing over a table at least twice the name count, looked up
    // only, never walked, so its order cannot leak into anything.
    std::vector<int32_t> slots_;  // -1 empty
    uint32_t mask_ = 0;
};

}  // namespace qorse
