#pragma once
// A growable bit set over spell ids: the spells a player knows, and in each relation record
// the spells of the other player that this one knows of. Bit b lives in word b >> 5 at bit
// b & 31, which is also how the set is saved.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qorse {

class Interpreter;
struct ScriptObject;

class SpellKnowledge {
public:
    // 0 for n < 1 (nothing changes); otherwise every bit is cleared and the count is n.
    int Resize(int32_t n);
    int32_t Count() const { return count_; }
    // Out-of-range ids never touch memory: false, or 0, and a debug line.
    bool Test(int32_t spell) const;
    // `spell_type` is the definition's type word, null when the spell has no definition; a
    // type with bit value 4 cannot be granted.
    int Grant(int32_t spell, const int32_t* spell_type);
    int Forget(int32_t spell);
    // Pushes each known id in ascending order and runs the procedure; an `exit` in it ends
    // the walk.
    void Enumerate(Interpreter& in, ScriptObject proc) const;
    // The saved form: int32 count, then the words (little-endian).
    void Save(std::vector<uint8_t>* out) const;
    // Reads the saved form at *pos; 0 on a short read. `definitions` is the current number
    // of spell definitions, which the loaded set takes as its count.
    int Load(std::span<const uint8_t> in, size_t* pos, int32_t definitions);

private:
    static size_t WordsFor(int32_t n) { return n < 1 ? 0 : (static_cast<size_t>(n) + 31) >> 5; }
    std::vector<uint32_t> words_;
    int32_t count_ = 0;
};

}  // namespace qorse
