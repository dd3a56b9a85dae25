/*
 * Keeps one bit per spell id, and saves, loads and walks that set. Resize sets the count and the
 * word array together; Test, Grant and Forget check an id against the count before they index a
 * word, so the array must reach as far as the count. Load goes through Resize and then cuts the
 * set to the current definitions.
 */
#include "state/spell_knowledge.h"

#include <algorithm>

#include "platform/debug_output.h"
#include "platform/record_io.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

void LogInvalidAccess() { platform::DebugOutput("Invalid access to SpellKnowledge\r\n"); }

void WriteI32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int SpellKnowledge::Resize(int32_t n) {
    if (n < 1) return 0;
    words_.assign(WordsFor(n), 0);
    count_ = n;
    return 1;
}

bool SpellKnowledge::Test(int32_t spell) const {
    if (spell < 0 || spell >= count_) {
        LogInvalidAccess();
        return false;
    }
    return (words_[static_cast<size_t>(spell) >> 5] >> (spell & 31)) & 1u;
}

int SpellKnowledge::Grant(int32_t spell, const int32_t* spell_type) {
    if (spell < 0 || spell >= count_) {
        LogInvalidAccess();
        return 0;
    }
    if (!spell_type || (*spell_type & 4)) return 0;
    words_[static_cast<size_t>(spell) >> 5] |= 1u << (spell & 31);
    return 1;
}

int SpellKnowledge::Forget(int32_t spell) {
    if (spell < 0 || spell >= count_) {
        LogInvalidAccess();
        return 0;
    }
    words_[static_cast<size_t>(spell) >> 5] &= ~(1u << (spell & 31));
    return 1;
}

// The count and the bit are read afresh at each step, so a higher id that the procedure grants is
// still visited in this walk.
void SpellKnowledge::Enumerate(Interpreter& in, ScriptObject proc) const {
    for (int32_t s = 0; s < count_; ++s) {
        if (!((words_[static_cast<size_t>(s) >> 5] >> (s & 31)) & 1u)) continue;
        in.PushInt(s);
        in.Execute(proc);
        if (in.LoopShouldEnd() || in.stop_flag) break;
    }
}

void SpellKnowledge::Save(std::vector<uint8_t>* out) const {
    WriteI32(out, static_cast<uint32_t>(count_));
    for (uint32_t w : words_) WriteI32(out, w);
}

int SpellKnowledge::Load(std::span<const uint8_t> in, size_t* pos, int32_t definitions) {
    RecordReader record = RecordReader(in).From(*pos);
    int32_t count = 0;
    if (!record.ReadI32(&count)) return 0;
    *pos += record.position();
    // An empty saved set succeeds and leaves the present bits and count alone; *pos has already
    // moved past the count.
    if (count < 1) return 1;
    // Every word the file claims must be there before anything changes.
    const size_t saved_words = WordsFor(count);
    if (!record.Holds(saved_words, 4)) return 0;
    // Sized for the larger of the two so that the saved words fit before the cut: 40 saved and 35
    // defined need two words.
    if (!Resize(std::max(count, definitions))) return 0;
    for (size_t i = 0; i < saved_words; ++i) record.ReadU32(&words_[i]);
    *pos += saved_words * 4;
    // Bits beyond the current definitions become unreachable and are cleared, so a later
    // growth does not bring them back.
    count_ = std::max(definitions, 0);
    words_.resize(WordsFor(count_));
    // For 35 definitions the last word keeps 35 & 31 = 3 bits, mask 7. A multiple of 32 fills its
    // last word and needs no mask.
    if (count_ > 0 && (count_ & 31)) words_.back() &= (1u << (count_ & 31)) - 1;
    return 1;
}

}  // namespace qorse
