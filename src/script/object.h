#pragma once
// The script language's value: a tag word and a value word, eight bytes, copied by value.
// Composite values (arrays, procedures, dictionaries, strings) are handles into the
// interpreter's store, never pointers, so a value can be saved, sent and checked for liveness.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qorse {

enum ObjectType : uint32_t {
    kNull = 0,
    kInteger = 1,
    kFixed = 2,
    kFile = 3,
    kReal = 4,
    kName = 5,
    kArray = 6,
    kDict = 7,
    kString = 8,
    kOperator = 9,
    kMarkArrayOpen = 10,   // "["
    kMarkArrayClose = 11,  // "]"
    kMarkProcOpen = 12,    // "{"
    kMarkProcClose = 13,   // "}"
    kMarkDictOpen = 14,    // "<<"
    kMarkDictClose = 15,   // ">>"
};

inline constexpr uint32_t kLiteralBit = 0x100;

struct ScriptObject {
    uint32_t tag = 0;
    uint32_t value = 0;

    constexpr uint32_t type() const { return tag & 0xff; }
    constexpr bool literal() const { return (tag & kLiteralBit) != 0; }
    constexpr bool is_null() const { return type() == kNull; }
    constexpr bool is_number() const {
        return type() == kInteger || type() == kFixed || type() == kReal;
    }
    constexpr bool is_proc() const { return type() == kArray && !literal(); }
    int32_t as_int() const { return static_cast<int32_t>(value); }
    float as_real() const { return std::bit_cast<float>(value); }

    friend constexpr bool operator==(const ScriptObject&, const ScriptObject&) = default;
};
static_assert(sizeof(ScriptObject) == 8);

inline constexpr ScriptObject kNullObject{};

constexpr ScriptObject MakeInt(int32_t v) { return {kInteger, static_cast<uint32_t>(v)}; }
constexpr ScriptObject MakeFixed(int32_t raw) { return {kFixed, static_cast<uint32_t>(raw)}; }
inline ScriptObject MakeReal(float f) { return {kReal, std::bit_cast<uint32_t>(f)}; }
constexpr ScriptObject MakeBool(bool b) { return MakeInt(b ? -1 : 0); }
constexpr ScriptObject MakeMark(ObjectType t) { return {t, 0}; }

// Signed 32-bit arithmetic wraps, as the scripts were written for; going through uint32
// keeps it defined in C++ and equal on every computer.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
constexpr int32_t ShiftLeft(int32_t a, int s) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << s);
}

// Real to integer the way the x86 conversion instruction does it: NaN and anything outside
// the int32 range give INT32_MIN instead of undefined behaviour.
inline int32_t TruncToInt32(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

// Fills the three forms of a number at once; false (outputs untouched) for a non-number.
inline bool CoerceNumber(ScriptObject o, int32_t* i, int32_t* fixed, float* real) {
    switch (o.type()) {
        case kInteger: {
            int32_t v = o.as_int();
            if (i) *i = v;
            if (fixed) *fixed = ShiftLeft(v, 8);
            if (real) *real = static_cast<float>(v);
            return true;
        }
        case kFixed: {
            int32_t v = o.as_int();
            if (i) *i = v >> 8;
            if (fixed) *fixed = v;
            if (real) *real = static_cast<float>(v) / 256.0f;
            return true;
        }
        case kReal: {
            float v = o.as_real();
            if (i) *i = TruncToInt32(v);
            if (fixed) *fixed = TruncToInt32(static_cast<double>(v) * 256.0);
            if (real) *real = v;
            return true;
        }
        default:
            return false;
    }
}

// Integer part of a number object; the caller has checked is_number().
inline int32_t IntegerPart(ScriptObject o) {
    int32_t i = 0;
    CoerceNumber(o, &i, nullptr, nullptr);
    return i;
}

}  // namespace qorse
