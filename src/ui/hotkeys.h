#pragma once
// The script's key bindings: a typed character (its code 0..255) or a key pressed (its
// virtual-key code + 1000) runs the bound procedure when nothing before the hotkeys in the
// key routing took the key. One fixed-size table, sized by `setmaxhotkeys`.

#include <cstdint>
#include <memory>
#include <span>

#include "script/interpreter.h"

namespace qorse {

struct Hotkey {
    int32_t key = -1;  // -1: a free slot
    ScriptObject proc{};
};

inline constexpr int32_t kKeyDownHotkeyBase = 1000;

class HotkeyTable {
public:
    // n <= 0 changes nothing (0). Otherwise every binding goes and n free slots take their
    // place; a table that cannot be had has no slots, so nothing binds.
    int SetMax(int32_t n);
    // The slot that already holds the key (the highest such), else the highest free slot;
    // -1 when the table is full or has no slots.
    int32_t Add(int32_t key, ScriptObject proc);
    void Remove(int32_t key);
    // The procedure of the lowest slot holding the key; false when none does.
    bool Get(int32_t key, ScriptObject* proc) const;
    // Runs the key's procedure (after taking the next key message off the queue, so that the
    // character a bound key-down produced is not taken for a second key); false when the
    // table is off, has no slots or does not hold the key.
    bool Dispatch(int32_t key, Interpreter& in);

    int32_t maximum() const { return maximum_; }
    int32_t add_count() const { return add_count_; }
    std::span<const Hotkey> slots() const { return {slots_.get(), static_cast<size_t>(maximum_)}; }
    // Off while the chat input line is open.
    int32_t enabled = 1;

private:
    int32_t maximum_ = 0;
    int32_t add_count_ = 0;
    std::unique_ptr<Hotkey[]> slots_;
};

// setmaxhotkeys, addhotkey, removehotkey, gethotkey.
std::span<const OperatorEntry> HotkeyOperators();

}  // namespace qorse
