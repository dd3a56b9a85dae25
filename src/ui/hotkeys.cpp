/*
 * Binds key codes to script procedures in one fixed array and runs them on demand. The operators
 * turn a script's key and character flag into one code and use it to change or read the table;
 * Dispatch looks a code up with Get and executes what it finds. Until SetMax succeeds there are no
 * slots, so Add answers -1 and Dispatch false.
 */
#include "ui/hotkeys.h"

#include <new>

#include "platform/window.h"
#include "ui/interface.h"

namespace qorse {

namespace {

// A table of more slots than any script can use is refused like one that cannot be had.
constexpr int32_t kMaxHotkeys = 65536;

}  // namespace

int HotkeyTable::SetMax(int32_t n) {
    if (n <= 0) return 0;
    slots_.reset();
    // Zeroed before the size checks, so that after a refusal no loop touches the null slots_.
    // SetMax(70000) drops the old bindings and returns 0, while SetMax(0) keeps them.
    maximum_ = add_count_ = 0;
    if (n > kMaxHotkeys) return 0;
    slots_.reset(new (std::nothrow) Hotkey[static_cast<size_t>(n)]);
    if (!slots_) return 0;
    maximum_ = n;
    return 1;
}

// The first pass looks for the key's own slot, so rebinding replaces the procedure; only then is a
// free slot taken. With 3 slots, new keys fill 2, 1, 0. add_count_ also rises on a replacement,
// and Remove does not lower it.
int32_t HotkeyTable::Add(int32_t key, ScriptObject proc) {
    int32_t slot = -1;
    for (int32_t i = maximum_ - 1; i >= 0 && slot < 0; --i)
        if (slots_[static_cast<size_t>(i)].key == key) slot = i;
    for (int32_t i = maximum_ - 1; i >= 0 && slot < 0; --i)
        if (slots_[static_cast<size_t>(i)].key == -1) slot = i;
    if (slot < 0) return -1;
    slots_[static_cast<size_t>(slot)] = Hotkey{key, proc};
    ++add_count_;
    return slot;
}

void HotkeyTable::Remove(int32_t key) {
    for (int32_t i = 0; i < maximum_; ++i)
        if (slots_[static_cast<size_t>(i)].key == key) slots_[static_cast<size_t>(i)] = Hotkey{};
}

bool HotkeyTable::Get(int32_t key, ScriptObject* proc) const {
    for (int32_t i = 0; i < maximum_; ++i)
        if (slots_[static_cast<size_t>(i)].key == key) {
            *proc = slots_[static_cast<size_t>(i)].proc;
            return true;
        }
    return false;
}

bool HotkeyTable::Dispatch(int32_t key, Interpreter& in) {
    if (maximum_ <= 0 || !enabled) return false;
    // Get fills a copy, so the procedure can rebind keys or resize the table while it runs.
    ScriptObject proc;
    if (!Get(key, &proc)) return false;
    platform::Message pending;
    // The result is ignored: with no key message waiting there is nothing to drop.
    platform::PeekMessage(&pending, platform::kMessageKeyDown, platform::kMessageLastKey,
                          platform::PM_REMOVE);
    in.Execute(proc);
    return true;
}

// ---------------------------------------------------------------- operators

namespace {

// is character, key -> the key code; false when a pop failed.
bool PopKeyCode(Interpreter& in, int32_t* code) {
    int32_t is_character, key;
    // The key lies on top of the flag. Flag 0 with key 112 gives 1112; flag 1 with key 65 gives
    // 65.
    if (!in.PopInt(&key) || !in.PopInt(&is_character)) return false;
    *code = is_character == 0 ? key + kKeyDownHotkeyBase : key;
    return true;
}

void op_setmaxhotkeys(Interpreter& in) {
    int32_t n;
    if (!in.PopInt(&n)) return;
    if (Interface* ui = InterfaceOf(in)) ui->hotkeys.SetMax(n);
}

void op_addhotkey(Interpreter& in) {
    if (in.Count() == 0) {
        in.Pop();  // reports the underflow
        return;
    }
    ScriptObject proc = in.Pop();
    int32_t code;
    if (!PopKeyCode(in, &code)) return;
    // A wrong operand is reported, and the key is then bound to an empty object in its place.
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidOperand);
        proc = ScriptObject{};
    }
    if (Interface* ui = InterfaceOf(in)) ui->hotkeys.Add(code, proc);
}

void op_removehotkey(Interpreter& in) {
    int32_t code;
    if (!PopKeyCode(in, &code)) return;
    if (Interface* ui = InterfaceOf(in)) ui->hotkeys.Remove(code);
}

void op_gethotkey(Interpreter& in) {
    int32_t code;
    if (!PopKeyCode(in, &code)) return;
    Interface* ui = InterfaceOf(in);
    ScriptObject proc;
    if (ui && ui->hotkeys.Get(code, &proc)) in.Push(proc);
    else in.PushInt(-1);
}

constexpr OperatorEntry kHotkeyOperators[] = {
    {"setmaxhotkeys", op_setmaxhotkeys},
    {"addhotkey", op_addhotkey},
    {"removehotkey", op_removehotkey},
    {"gethotkey", op_gethotkey},
};

}  // namespace

std::span<const OperatorEntry> HotkeyOperators() { return kHotkeyOperators; }

}  // namespace qorse
