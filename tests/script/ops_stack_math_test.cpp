// Stack, arithmetic, comparison, bit and math operators.

#include <cmath>
#include <cstring>

#include "script/equality.h"
#include "script_fixture.h"

namespace qorse::testing {
namespace {

using Case = ScriptCase;

class StackMathTest : public ScriptTest {
protected:
    // All cases share one interpreter, so an exit left over from an earlier script must not stop
    // the next one. Unlike in the control tests, the flag is not checked afterwards.
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            in_->exit_flag = 0;
            ScriptTest::Check(c);
        }
    }
};

// True is -1, all bits set, and false is 0. An operator that runs short goes on with null: `1
// exch` takes 1 and a null and pushes them back swapped, and `dup` on an empty stack pushes two
// nulls.
TEST_F(StackMathTest, StackOperators) {
    Check({
        {"1 2 pop", "int:1", ""},
        {"pop", "", "pop : Operand Stack Underflow"},
        {"1 2 exch", "int:2 int:1", ""},
        // A missing operand is the null object, as for every operator.
        {"1 exch", "int:1 null", "exch : Operand Stack Underflow"},
        {"\"s\" dup eq", "int:-1", ""},  // the copy is the same string
        {"dup", "null null", "dup : Operand Stack Underflow"},
        {"true false", "int:-1 int:0", ""},
        {"7 8 count", "int:7 int:8 int:2", ""},
        {"7 8 clear count", "int:0", ""},
    });
}

// A positive j moves the top object down: `3 1 roll` turns a b c into c a b. j is reduced modulo
// the count first, with a result that is not negative, so even the extreme values work: 2147483647
// is odd and swaps two objects. A failed roll takes its two numbers and leaves the objects below
// them as they were.
TEST_F(StackMathTest, Roll) {
    Check({
        {"/a /b /c 3 1 roll", "lit:/c lit:/a lit:/b", ""},
        {"/a /b /c 3 -1 roll", "lit:/b lit:/c lit:/a", ""},
        {"/a /b /c 2 1 roll", "lit:/a lit:/c lit:/b", ""},
        {"/a /b /c 3 0 roll", "lit:/a lit:/b lit:/c", ""},
        {"/a /b /c 3 6 roll", "lit:/a lit:/b lit:/c", ""},
        {"/a /b /c 3 -2147483648 roll", "lit:/c lit:/a lit:/b", ""},  // -2^31 mod 3 is 1
        {"/a /b 2 2147483647 roll", "lit:/b lit:/a", ""},
        // No objects named: nothing moves, whatever j is (no division by a zero count).
        {"/a /b 0 1 roll", "lit:/a lit:/b", ""},
        {"/a /b 0 0 roll", "lit:/a lit:/b", ""},
        {"/a /b -2 1 roll", "lit:/a lit:/b", ""},
        {"/a /b -1 -2147483648 roll", "lit:/a lit:/b", ""},
        {"/a /b 3 1 roll", "lit:/a lit:/b", "roll : Operand Stack Underflow"},
        {"/a /b 2 1.0 roll", "lit:/a lit:/b", "roll : Invalid Operand Type"},
        {"/a /b 2.0 1 roll", "lit:/a lit:/b", "roll : Invalid Operand Type"},
        {"/a /b 2 cvf 1 roll", "lit:/a lit:/b", "roll : Invalid Operand Type"},
        {"roll", "", "roll : Operand Stack Underflow|roll : Operand Stack Underflow|roll : Invalid Operand Type"},
    });
}

TEST_F(StackMathTest, RollOfTheWholeStack) {
    std::string text;
    for (int i = 0; i < 9000; ++i) text += "1 ";
    text += "2 9001 1 roll";
    Run(text);
    ASSERT_EQ(in_->Count(), 9001);
    // The 2 was on top of the 9000 ones and one step of roll puts it at the very bottom, at depth
    // 9000.
    EXPECT_EQ(in_->Peek(9000).as_int(), 2);
    EXPECT_EQ(in_->Peek(0).as_int(), 1);
}

// One real operand makes add, sub and mul real. Otherwise a fixed operand makes add and sub fixed,
// in 1/256 units, so 1 plus fixed 1 is 512, while mul cuts both to integers: 1.5 times 2.5 in
// fixed is 1 * 2. `div` gives a real, and idiv cuts its operands before dividing, so 0.5 is a zero
// divisor. `mod` accepts a fixed number only as its first operand. -2147483648 by -1 needs care,
// as the quotient does not fit in 32 bits.
TEST_F(StackMathTest, Arithmetic) {
    Check({
        {"1 2 add", "int:3", ""},
        {"1 2.5 add", "real:3.5", ""},
        {"1 1 cvf add", "fixed:512", ""},
        {"1 cvf 0.5 add", "real:1.5", ""},
        {"2147483647 1 add", "int:-2147483648", ""},
        {"-2147483648 1 sub", "int:2147483647", ""},
        {"8388607 cvf 1 cvf add", "fixed:-2147483648", ""},
        {"5 7 sub", "int:-2", ""},
        {"1 /x add", "", "add : Invalid Operand Type"},
        {"\"x\" 1 sub", "", "sub : Invalid Operand Type"},
        {"6 7 mul", "int:42", ""},
        {"65536 65536 mul", "int:0", ""},
        {"1.5 cvf 2.5 cvf mul", "int:2", ""},  // integer parts without a real operand
        {"3 1.5 cvf mul", "int:3", ""},
        {"1.5 2 mul", "real:3", ""},
        {"7 2 div", "real:3.5", ""},
        {"1 cvf 4 div", "real:0.25", ""},
        {"7 0 div", "real:0", "div : divide by zero"},
        {"7 0.0 div", "real:0", "div : divide by zero"},
        {"7 0 cvf div", "real:0", "div : divide by zero"},
        {"7 2 idiv", "int:3", ""},
        {"-7 2 idiv", "int:-3", ""},
        {"7.9 2.9 idiv", "int:3", ""},
        {"7 0 idiv", "int:0", "idiv : divide by zero"},
        {"7 0.5 idiv", "int:0", "idiv : divide by zero"},
        {"-2147483648 -1 idiv", "int:-2147483648", ""},
        {"-7 2 mod", "int:-1", ""},
        {"7 -2 mod", "int:1", ""},
        {"7 0 mod", "int:7", "mod : divide by zero"},
        {"3 1.5 mod", "int:0", ""},
        {"3 1.5 cvf mod", "", "mod : Invalid Operand Type"},
        {"7.5 cvf 2 mod", "int:1", ""},
        {"-2147483648 -1 mod", "int:0", ""},
        {"5 neg", "int:-5", ""},
        {"-2147483648 neg", "int:-2147483648", ""},
        {"1.5 neg", "real:-1.5", ""},
        {"1.5 cvf neg", "fixed:-384", ""},
        {"-5 abs", "int:5", ""},
        {"-2147483648 abs", "int:-2147483648", ""},
        {"-1.5 abs", "real:1.5", ""},
        {"-1.5 cvf abs", "fixed:384", ""},
        {"\"x\" neg", "", "neg : Invalid Operand Type"},
        {"1 add", "", "add : Operand Stack Underflow|add : Invalid Operand Type"},
    });
}

// The square root of -1 is NaN, which has no integer value. Fixing the result at -2147483648 makes
// it predictable: halved it is -1073741824, and its lowest bit is 0.
TEST_F(StackMathTest, RealToIntegerOutOfRangeGivesInt32Min) {
    Check({
        {"-1 sqrt 2 idiv", "int:-1073741824", ""},  // NaN counts as INT32_MIN
        {"3000000000.0 1 idiv", "int:-2147483648", ""},
        {"-1 sqrt 1 and", "int:0", ""},
    });
}

// Ordering goes through single precision, where 2^24 + 1 rounds to 2^24, so 16777217 is not
// greater than 16777216. NaN makes both lt and ge false. Shift counts use their low five bits and
// negative ones shift right keeping the sign: 33 shifts by 1, and -36 shifts right by 4, taking 16
// to 1.
TEST_F(StackMathTest, ComparisonAndLogic) {
    Check({
        {"1 2 lt", "int:-1", ""},
        {"2 2 lt", "int:0", ""},
        {"2 2 le", "int:-1", ""},
        {"3 2 gt", "int:-1", ""},
        {"2 3 ge", "int:0", ""},
        {"16777217 16777216 gt", "int:0", ""},  // both become the same single-precision real
        {"1 1.5 cvf lt", "int:-1", ""},
        {"-1 sqrt 0 lt", "int:0", ""},
        {"-1 sqrt 0 ge", "int:0", ""},
        {"1 \"a\" lt", "", "lt : Invalid Operand Type"},
        {"12 10 and", "int:8", ""},
        {"12 10 or", "int:14", ""},
        {"12 10 xor", "int:6", ""},
        {"7.9 3 and", "int:3", ""},
        {"true not", "int:0", ""},
        {"0 not", "int:-1", ""},
        {"2.5 cvf not", "int:-3", ""},
        {"/a not", "", "not : Invalid Operand Type"},
        {"1 3 bitshift", "int:8", ""},
        {"-8 -1 bitshift", "int:-4", ""},
        {"1 31 bitshift", "int:-2147483648", ""},
        {"1 32 bitshift", "int:1", ""},
        {"1 33 bitshift", "int:2", ""},
        {"16 -36 bitshift", "int:1", ""},
        {"-1 -2147483648 bitshift", "int:-1", ""},
        {"3 2147483647 bitshift", "int:-2147483648", ""},
        {"8 0 bitshift", "int:8", ""},
    });
}

// Numbers of different types compare by value and names by identity, literal or not. Strings,
// arrays and dictionaries are equal only to themselves, whatever they contain. Two integers are
// compared exactly, so 16777217 and 16777216 differ here although `gt` cannot tell them apart.
TEST_F(StackMathTest, Equality) {
    Check({
        {"1 1 eq", "int:-1", ""},
        {"1 2 eq", "int:0", ""},
        {"1 2 ne", "int:-1", ""},
        {"1 1.0 eq", "int:-1", ""},
        {"1 1 cvf eq", "int:-1", ""},
        {"1.5 1.5 cvf eq", "int:-1", ""},
        {"0.0 -0.0 eq", "int:-1", ""},
        {"16777217 16777216 eq", "int:0", ""},  // integers compare as integers
        {"/a /a cvx eq", "int:-1", ""},
        {"/a /b eq", "int:0", ""},
        {"/a 1 eq", "int:0", ""},
        {"\"abc\" \"abc\" eq", "int:0", ""},
        {"\"abc\" dup eq", "int:-1", ""},
        {"\"abc\" dup ne", "int:0", ""},
        {"[ 1 ] [ 1 ] eq", "int:0", ""},
        {"[ 1 ] dup eq", "int:-1", ""},
        {"<< >> dup eq", "int:-1", ""},
        {"1 eq", "int:0", "eq : Operand Stack Underflow"},
    });
}

TEST_F(StackMathTest, ObjectsEqualIsTheSharedRule) {
    ScriptObject lit{kName | kLiteralBit, 7}, exe{kName, 7};
    EXPECT_TRUE(ObjectsEqual(*in_, lit, exe));
    EXPECT_FALSE(ObjectsEqual(*in_, exe, ScriptObject{kName, 8}));
    // Fixed values are given in 1/256 units: 768 is 3 * 256, and 128 is one half.
    EXPECT_TRUE(ObjectsEqual(*in_, MakeInt(3), MakeFixed(768)));
    EXPECT_TRUE(ObjectsEqual(*in_, MakeFixed(128), MakeReal(0.5f)));
    // Null is equal only to null and does not pass as the number zero.
    EXPECT_FALSE(ObjectsEqual(*in_, MakeInt(0), kNullObject));
    EXPECT_TRUE(ObjectsEqual(*in_, kNullObject, kNullObject));
    // A literal and an executable view of one string are different tag words.
    ScriptObject s = in_->NewStringFrom("x");
    ScriptObject lit_s{s.tag | kLiteralBit, s.value};
    // Names ignore the literal bit, as checked above, but strings do not: the value is the same
    // and only the tag differs.
    EXPECT_FALSE(ObjectsEqual(*in_, s, lit_s));
}

TEST_F(StackMathTest, MathIsSinglePrecisionReal) {
    Check({
        {"4 sqrt", "real:2", ""},
        {"0 cos", "real:1", ""},
        {"0 sin", "real:0", ""},
        {"0 tan", "real:0", ""},
        {"1 atan", "real:0.785398", ""},
        {"4 cvf sqrt", "real:2", ""},
        {"sqrt", "", "sqrt : Operand Stack Underflow|sqrt : Invalid Operand Type"},
        {"/x atan", "", "atan : Invalid Operand Type"},
    });
    Run("clear 2 sqrt 1 sin 1 cos 1 tan 2 atan -1 sqrt");
    ASSERT_EQ(in_->Count(), 6);
    // The expected values come from the float overloads, as the arguments have the f suffix.
    const float want[] = {std::sqrt(2.0f), std::sin(1.0f), std::cos(1.0f), std::tan(1.0f),
                          std::atan(2.0f)};
    for (int i = 0; i < 5; ++i) {
        // The first result lies deepest, at depth 5, and the NaN of the last sqrt is on top at
        // depth 0.
        ScriptObject o = in_->Peek(5 - i);
        EXPECT_EQ(o.type(), kReal);
        // The bit patterns are compared, so a result that is off in the last place fails too.
        EXPECT_EQ(o.value, std::bit_cast<uint32_t>(want[i])) << i;
    }
    // NaN is not equal to itself, so it needs its own check instead of a place in the list.
    EXPECT_TRUE(std::isnan(in_->Peek(0).as_real()));
}

// Seeding restarts the sequence and the seed is cut to an integer, so 2.9 and 2 give the same
// first number.
TEST_F(StackMathTest, RandFollowsItsSeed) {
    Check({
        {"1 srand rand rand", "int:41 int:18467", ""},
        {"2.9 srand rand 2 srand rand eq", "int:-1", ""},
        {"\"x\" srand", "", "srand : Invalid Operand Type"},
    });
    // Every value lies in 0..32767: the running and of the range tests stays true.
    Run("clear 7 srand -1 1 1 1000 { pop rand dup 0 ge exch 32767 le and and } for");
    EXPECT_EQ(Stack(), "int:-1");
}

}  // namespace
}  // namespace qorse::testing
