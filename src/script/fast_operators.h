#pragma once
// The fast operators: the stack and integer operators that procedures and decoded loop bodies
// run in their own loop, without the handler's call, when their operands are plain and they
// cannot fail. This list is the one place that names them; the procedure loop, the loop
// decoder and the tests that compare the fast paths with the handlers all take them from it.
//
// Nothing they do is observable but their result: the call record an operator call writes is
// seen only when that call reports an error, and these cannot. Everything else (a short
// stack, other types, a full stack) takes the handler's path.

#include <cstdint>
#include <utility>

#include "script/operators.h"

// Inlined into the procedure loop when optimizing. Unoptimized builds keep them out of line:
// there every inlined copy keeps its own stack slots (with the sanitizer's red zones), and
// the loop's frame is paid once for every level of nested procedures.
#if defined(__OPTIMIZE__)
#define QORSE_LOOP_INLINE inline __attribute__((always_inline))
#else
#define QORSE_LOOP_INLINE inline
#endif

// STACK(name): an operator on the stack's shape, run by FastStack_name below.
// BINARY(name, result): an operator on two integers, x the deeper and y the topmost.
// Each runs in place of the handler op_name. Integers compare as single-precision values, as
// the comparison operators do; equality compares them exactly.
#define QORSE_FAST_OPERATORS(STACK, BINARY)                 \
    STACK(pop)                                              \
    STACK(dup)                                              \
    STACK(exch)                                             \
    BINARY(add, MakeInt(WrapAdd(x, y)))                     \
    BINARY(sub, MakeInt(WrapSub(x, y)))                     \
    BINARY(mul, MakeInt(WrapMul(x, y)))                     \
    BINARY(and, MakeInt(x & y))                             \
    BINARY(or, MakeInt(x | y))                              \
    BINARY(xor, MakeInt(x ^ y))                             \
    BINARY(lt, MakeBool(Single(x) < Single(y)))             \
    BINARY(gt, MakeBool(Single(x) > Single(y)))             \
    BINARY(le, MakeBool(Single(x) <= Single(y)))            \
    BINARY(ge, MakeBool(Single(x) >= Single(y)))            \
    BINARY(eq, MakeBool(x == y))                            \
    BINARY(ne, MakeBool(x != y))

namespace qorse {

#define QORSE_FAST_ENUM(name, ...) kFast_##name,
enum FastKind : uint8_t {
    kFastNone,
    QORSE_FAST_OPERATORS(QORSE_FAST_ENUM, QORSE_FAST_ENUM)
};
#undef QORSE_FAST_ENUM

#define QORSE_FAST_NAME(name, ...) #name,
inline constexpr const char* kFastOperatorNames[] = {
    QORSE_FAST_OPERATORS(QORSE_FAST_NAME, QORSE_FAST_NAME)
};
#undef QORSE_FAST_NAME

// The kind that runs in place of a handler, or kFastNone.
inline FastKind FastKindOf(OperatorHandler h) {
#define QORSE_FAST_KIND_OF(name, ...) \
    if (h == op_##name) return kFast_##name;
    QORSE_FAST_OPERATORS(QORSE_FAST_KIND_OF, QORSE_FAST_KIND_OF)
#undef QORSE_FAST_KIND_OF
    return kFastNone;
}

namespace fast {

// `sp` points at the top of the operand stack `s`. The two sentinels below the deepest
// operand are no integers and mark the bottom, so a short stack needs no count.
QORSE_LOOP_INLINE bool FastStack_pop(ScriptObject*, ScriptObject*& sp) {
    if (sp[0].tag == kStackSentinel) return false;
    ++sp;
    return true;
}

QORSE_LOOP_INLINE bool FastStack_dup(ScriptObject* s, ScriptObject*& sp) {
    if (sp[0].tag == kStackSentinel || sp == s) return false;
    sp[-1] = sp[0];
    --sp;
    return true;
}

QORSE_LOOP_INLINE bool FastStack_exch(ScriptObject*, ScriptObject*& sp) {
    if (sp[1].tag == kStackSentinel) return false;
    std::swap(sp[0], sp[1]);
    return true;
}

template <class Op>
QORSE_LOOP_INLINE bool FastBinary(ScriptObject*& sp, Op op) {
    const ScriptObject yo = sp[0], xo = sp[1];
    if (xo.type() != kInteger || yo.type() != kInteger) return false;
    sp[1] = op(xo.as_int(), yo.as_int());
    ++sp;
    return true;
}

inline float Single(int32_t v) { return static_cast<float>(v); }

}  // namespace fast

// Runs the fast operator `kind` on the stack `s` with top `sp`; false (nothing changed) when
// it cannot run here.
QORSE_LOOP_INLINE bool RunFastOperator(uint8_t kind, ScriptObject* s, ScriptObject*& sp) {
    using namespace fast;
    switch (static_cast<FastKind>(kind)) {
        case kFastNone:
            return false;
#define QORSE_FAST_STACK_CASE(name) \
    case kFast_##name:              \
        return FastStack_##name(s, sp);
#define QORSE_FAST_BINARY_CASE(name, result) \
    case kFast_##name:                       \
        return FastBinary(sp, [](int32_t x, int32_t y) { return result; });
        QORSE_FAST_OPERATORS(QORSE_FAST_STACK_CASE, QORSE_FAST_BINARY_CASE)
#undef QORSE_FAST_STACK_CASE
#undef QORSE_FAST_BINARY_CASE
    }
    __builtin_unreachable();  // the table holds FastKind values only
}

}  // namespace qorse
