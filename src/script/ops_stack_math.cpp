// Stack, arithmetic, comparison, bit and math operators.
//
// Integer and fixed results wrap in 32 bits through the Wrap* helpers and real results are
// computed and kept in single precision: scripts on every computer of a game must see the same
// numbers, so nothing here may depend on signed-overflow behaviour or on wider intermediates.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rand15.h"
#include "script/equality.h"
#include "script/operators.h"

namespace qorse {

namespace {

// The arithmetic a pair of operands is done in: real beats fixed beats integer.
enum class NumKind { kInt, kFixed, kReal };

NumKind KindOf(ScriptObject o) {
    switch (o.type()) {
        case kReal: return NumKind::kReal;
        case kFixed: return NumKind::kFixed;
        default: return NumKind::kInt;
    }
}

NumKind Promote(ScriptObject a, ScriptObject b) {
    return std::max(KindOf(a), KindOf(b));
}

// Both operands of a binary operator, bottom one in *a. A missing operand has already been
// reported as underflow by Pop; one type report covers both operands.
bool PopTwoNumbers(Interpreter& in, ScriptObject* a, ScriptObject* b) {
    *b = in.Pop();
    *a = in.Pop();
    if (!a->is_number() || !b->is_number()) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    return true;
}

float RealOf(ScriptObject o) {
    float r = 0.0f;
    CoerceNumber(o, nullptr, nullptr, &r);
    return r;
}

int32_t FixedOf(ScriptObject o) {
    int32_t f = 0;
    CoerceNumber(o, nullptr, &f, nullptr);
    return f;
}

// Two integers on top, the common case of every binary operator: it is computed in place
// without the general conversions.
bool TopTwoIntegers(Interpreter& in, int32_t* a, int32_t* b) {
    if (in.Count() < 2) return false;
    const ScriptObject y = in.Peek(0), x = in.Peek(1);
    if (x.type() != kInteger || y.type() != kInteger) return false;
    *a = x.as_int();
    *b = y.as_int();
    return true;
}

void ReplaceTopTwo(Interpreter& in, ScriptObject result) {
    in.Drop(1);
    in.Peek(0) = result;
}

template <class IntOp, class RealOp>
void Arithmetic(Interpreter& in, IntOp int_op, RealOp real_op) {
    int32_t x, y;
    if (TopTwoIntegers(in, &x, &y)) {
        ReplaceTopTwo(in, MakeInt(int_op(x, y)));
        return;
    }
    ScriptObject a, b;
    if (!PopTwoNumbers(in, &a, &b)) return;
    switch (Promote(a, b)) {
        case NumKind::kReal: in.Push(MakeReal(real_op(RealOf(a), RealOf(b)))); break;
        case NumKind::kFixed: in.Push(MakeFixed(int_op(FixedOf(a), FixedOf(b)))); break;
        case NumKind::kInt: in.Push(MakeInt(int_op(a.as_int(), b.as_int()))); break;
    }
}

template <class Cmp>
void Compare(Interpreter& in, Cmp cmp) {
    int32_t x, y;
    if (TopTwoIntegers(in, &x, &y)) {
        ReplaceTopTwo(in, MakeBool(cmp(static_cast<float>(x), static_cast<float>(y))));
        return;
    }
    ScriptObject a, b;
    if (!PopTwoNumbers(in, &a, &b)) return;
    in.PushBool(cmp(RealOf(a), RealOf(b)));
}

template <class Op>
void Bitwise(Interpreter& in, Op op) {
    int32_t x, y;
    if (TopTwoIntegers(in, &x, &y)) {
        ReplaceTopTwo(in, MakeInt(op(x, y)));
        return;
    }
    ScriptObject a, b;
    if (!PopTwoNumbers(in, &a, &b)) return;
    in.PushInt(op(IntegerPart(a), IntegerPart(b)));
}

template <class F>
void MathOp(Interpreter& in, F f) {
    ScriptObject x;
    if (!PopNumber(in, &x)) return;
    in.Push(MakeReal(f(RealOf(x))));
}


}  // namespace

bool ObjectsEqual(Interpreter&, ScriptObject a, ScriptObject b) {
    if (a.tag == b.tag && a.value == b.value) return true;
    if (a.type() == kName && b.type() == kName) return a.value == b.value;
    if (a.is_number() && b.is_number()) {
        switch (Promote(a, b)) {
            case NumKind::kReal: return RealOf(a) == RealOf(b);
            case NumKind::kFixed: return FixedOf(a) == FixedOf(b);
            case NumKind::kInt: return a.as_int() == b.as_int();
        }
    }
    return false;
}

// ---------------------------------------------------------------- stack

void op_pop(Interpreter& in) { in.Pop(); }

void op_exch(Interpreter& in) {
    if (in.Count() >= 2) {
        std::swap(in.Peek(0), in.Peek(1));
        return;
    }
    ScriptObject b = in.Pop();
    ScriptObject a = in.Pop();
    in.Push(b);
    in.Push(a);
}

void op_dup(Interpreter& in) {
    if (in.Count() >= 1) {
        in.Push(in.Peek(0));
        return;
    }
    ScriptObject a = in.Pop();
    in.Push(a);
    in.Push(a);
}

void op_roll(Interpreter& in) {
    ScriptObject jo = in.Pop();
    ScriptObject no = in.Pop();
    // Count and shift must be integers proper: a fixed or real one is a type error.
    if (jo.type() != kInteger || no.type() != kInteger) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    const int32_t n = no.as_int(), j = jo.as_int();
    // A count of zero or less names no objects: nothing to rotate (and nothing to divide by).
    if (n <= 0) return;
    if (n > in.Count()) {
        in.RaiseCode(kErrStackUnderflow);
        return;
    }
    int64_t d = static_cast<int64_t>(j) % n;
    if (d < 0) d += n;
    if (d == 0) return;
    // Peek(0) is the top and the n objects lie contiguously from it towards the bottom, so one
    // step (top object down to the deepest place) is a rotation by one towards the end.
    ScriptObject* first = &in.Peek(0);
    std::rotate(first, first + d, first + n);
}

void op_count(Interpreter& in) { in.PushInt(in.Count()); }

void op_clear(Interpreter& in) { in.ClearStack(); }

void op_true(Interpreter& in) { in.PushBool(true); }

void op_false(Interpreter& in) { in.PushBool(false); }

// ---------------------------------------------------------------- arithmetic

void op_add(Interpreter& in) {
    Arithmetic(in, WrapAdd, [](float x, float y) { return x + y; });
}

void op_sub(Interpreter& in) {
    Arithmetic(in, WrapSub, [](float x, float y) { return x - y; });
}

void op_mul(Interpreter& in) {
    int32_t x, y;
    if (TopTwoIntegers(in, &x, &y)) {
        ReplaceTopTwo(in, MakeInt(WrapMul(x, y)));
        return;
    }
    // Without a real operand the product is of the integer parts, even for two fixed values.
    ScriptObject a, b;
    if (!PopTwoNumbers(in, &a, &b)) return;
    if (Promote(a, b) == NumKind::kReal)
        in.Push(MakeReal(RealOf(a) * RealOf(b)));
    else
        in.PushInt(WrapMul(IntegerPart(a), IntegerPart(b)));
}

void op_div(Interpreter& in) {
    ScriptObject a, b;
    if (!PopTwoNumbers(in, &a, &b)) return;
    const float divisor = RealOf(b);
    if (divisor == 0.0f) {
        in.RaiseError("divide by zero");
        in.Push(MakeReal(0.0f));
        return;
    }
    in.Push(MakeReal(RealOf(a) / divisor));
}

void op_idiv(Interpreter& in) {
    ScriptObject a, b;
    if (!PopTwoNumbers(in, &a, &b)) return;
    const int32_t x = IntegerPart(a), y = IntegerPart(b);
    if (y == 0) {
        in.RaiseError("divide by zero");
        in.PushInt(0);
        return;
    }
    // INT32_MIN / -1 traps on the hardware; the wrapped negation is the 32-bit answer.
    in.PushInt(y == -1 ? WrapNeg(x) : x / y);
}

void op_mod(Interpreter& in) {
    ScriptObject a, b;
    if (!PopTwoNumbers(in, &a, &b)) return;
    if (b.type() == kFixed) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    const int32_t x = IntegerPart(a), y = IntegerPart(b);
    if (y == 0) {
        in.RaiseError("divide by zero");
        in.PushInt(x);
        return;
    }
    in.PushInt(y == -1 ? 0 : x % y);  // INT32_MIN % -1 traps as the division does
}

void op_neg(Interpreter& in) {
    ScriptObject a;
    if (!PopNumber(in, &a)) return;
    switch (a.type()) {
        case kReal: in.Push(MakeReal(-a.as_real())); break;
        case kFixed: in.Push(MakeFixed(WrapNeg(a.as_int()))); break;
        default: in.PushInt(WrapNeg(a.as_int())); break;
    }
}

void op_abs(Interpreter& in) {
    ScriptObject a;
    if (!PopNumber(in, &a)) return;
    const int32_t v = a.as_int();
    switch (a.type()) {
        case kReal: in.Push(MakeReal(std::fabs(a.as_real()))); break;
        case kFixed: in.Push(MakeFixed(v < 0 ? WrapNeg(v) : v)); break;
        default: in.PushInt(v < 0 ? WrapNeg(v) : v); break;  // INT32_MIN stays INT32_MIN
    }
}

// ---------------------------------------------------------------- comparison and logic

void op_lt(Interpreter& in) {
    Compare(in, [](float x, float y) { return x < y; });
}

void op_gt(Interpreter& in) {
    Compare(in, [](float x, float y) { return x > y; });
}

void op_le(Interpreter& in) {
    Compare(in, [](float x, float y) { return x <= y; });
}

void op_ge(Interpreter& in) {
    Compare(in, [](float x, float y) { return x >= y; });
}

void op_eq(Interpreter& in) {
    ScriptObject b = in.Pop();
    ScriptObject a = in.Pop();
    in.PushBool(ObjectsEqual(in, a, b));
}

void op_ne(Interpreter& in) {
    ScriptObject b = in.Pop();
    ScriptObject a = in.Pop();
    in.PushBool(!ObjectsEqual(in, a, b));
}

void op_and(Interpreter& in) {
    Bitwise(in, [](int32_t x, int32_t y) { return x & y; });
}

void op_or(Interpreter& in) {
    Bitwise(in, [](int32_t x, int32_t y) { return x | y; });
}

void op_xor(Interpreter& in) {
    Bitwise(in, [](int32_t x, int32_t y) { return x ^ y; });
}

void op_not(Interpreter& in) {
    ScriptObject a;
    if (!PopNumber(in, &a)) return;
    in.PushInt(~IntegerPart(a));
}

void op_bitshift(Interpreter& in) {
    ScriptObject a, s;
    if (!PopTwoNumbers(in, &a, &s)) return;
    const int32_t v = IntegerPart(a);
    const int64_t count = IntegerPart(s);
    // The count is reduced before shifting (as the hardware masks it), and negated in 64 bits
    // so that INT32_MIN is a valid count too.
    if (count > 0)
        in.PushInt(ShiftLeft(v, static_cast<int>(count % 32)));
    else
        in.PushInt(v >> static_cast<int>((-count) % 32));
}

// ---------------------------------------------------------------- math

void op_sqrt(Interpreter& in) {
    MathOp(in, [](float x) { return std::sqrt(x); });
}

void op_sin(Interpreter& in) {
    MathOp(in, [](float x) { return std::sin(x); });
}

void op_cos(Interpreter& in) {
    MathOp(in, [](float x) { return std::cos(x); });
}

void op_tan(Interpreter& in) {
    MathOp(in, [](float x) { return std::tan(x); });
}

void op_atan(Interpreter& in) {
    MathOp(in, [](float x) { return std::atan(x); });
}

void op_rand(Interpreter& in) { in.PushInt(platform::Rand15()); }

void op_srand(Interpreter& in) {
    int32_t seed = 0;
    if (!in.PopInt(&seed)) return;
    platform::SRand15(static_cast<uint32_t>(seed));
}

}  // namespace qorse
