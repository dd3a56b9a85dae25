#pragma once
// Typed pops and lookups shared by the operators of every subsystem, so that each operator
// states what it takes and what it reports, and the popping order is written once.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "script/interpreter.h"

namespace qorse {

// Pops integer operands into the variables, the last variable taking the top of the stack (the
// order in which the operands are written). False at the first operand that is not a number,
// its error raised: the variables after it are set, it and those before it are not.
template <std::same_as<int32_t>... Ints>
bool PopInts(Interpreter& in, Ints&... out) {
    int32_t* slots[] = {&out...};
    for (size_t i = sizeof...(Ints); i-- > 0;)
        if (!in.PopInt(slots[i])) return false;
    return true;
}

// The same into a row of integers (the last element takes the top of the stack).
inline bool PopInts(Interpreter& in, std::span<int32_t> out) {
    for (size_t i = out.size(); i-- > 0;)
        if (!in.PopInt(&out[i])) return false;
    return true;
}

// Numbers as floats in the same order: integers as they are, 24.8 fixed point by its value,
// reals unchanged. The variables are 0 until popped; false at the first operand that is not
// a number, its error raised.
template <std::same_as<float>... Floats>
bool PopFloats(Interpreter& in, Floats&... out) {
    float* slots[] = {&out...};
    for (float* slot : slots) *slot = 0.0f;
    for (size_t i = sizeof...(Floats); i-- > 0;) {
        ScriptObject o;
        if (!PopNumber(in, &o)) return false;
        CoerceNumber(o, nullptr, nullptr, slots[i]);
    }
    return true;
}

// Whether a table of `count` records of `record_bytes` each, sized by a script's operand, fits
// the script memory bound. The game's tables live outside the interpreter's store and are not
// counted with it: one table alone may take up to the bound, so that a huge count is refused
// with the operator's own failure before anything is allocated.
inline bool FitsMemoryBound(const Interpreter& in, int64_t count, size_t record_bytes) {
    if (count < 0) return false;
    return record_bytes == 0 || count <= in.memory_limit / static_cast<int64_t>(record_bytes);
}

// What a lookup found; null after raising `error` when it found nothing.
template <class T>
T* FoundOrRaise(Interpreter& in, T* found, std::string_view error) {
    if (!found) in.RaiseError(error);
    return found;
}

}  // namespace qorse
