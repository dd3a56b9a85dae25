// Arrays and strings: creation, access, copying, sorting, replacing, string writers and
// conversions, and what happens to storage after `kill`.

#include <algorithm>
#include <fstream>
#include <vector>

#include "script/file_slot.h"
#include "script_fixture.h"

namespace qorse::testing {
namespace {

using ArrayCase = ScriptCase;

// Parameterised fixture for the script cases below. A case holds a script text, the operand stack
// it should leave, written bottom to top, and the error lines it should report, joined by a bar.
// One text can expect several errors because a failing operator only reports and the rest of the
// text still runs, so the stack column also shows which operands a failure consumed and which it
// left.
class ArrayStringOperatorsTest : public ScriptTest,
                                 public ::testing::WithParamInterface<ArrayCase> {};

TEST_P(ArrayStringOperatorsTest, Runs) {
    Check(GetParam());
}

// A new string is empty whatever its capacity, so `5 string dup length` gives 0. Copying from an
// array with count -2 moves no elements and yields a result of length 0, not -2. A wrong type and
// a bad value are told apart: 1.5 is an Invalid Operand Type for `string`, while 0 and -3 are an
// Invalid Operand.
INSTANTIATE_TEST_SUITE_P(
    Create, ArrayStringOperatorsTest,
    ::testing::Values(
        ArrayCase{"3 array dup length exch 0 get", "int:3 null", ""},
        ArrayCase{"1.0 array", "", "array : Invalid Operand Type"},
        // A negative count is kept for `length` but holds no elements.
        ArrayCase{"-2 array dup length exch dup aload pop 0 get", "int:-2",
                  "get : Subscript Out of Range"},
        ArrayCase{"-2 array 2 array copy length", "int:0", ""},
        ArrayCase{"2000000000 array 16777217 string 2000000000 dict", "",
                  "array : Insufficient Memory|string : Insufficient Memory|"
                  "dict : Insufficient Memory"},
        ArrayCase{"0 string -3 string 1.5 string", "",
                  "string : Invalid Operand|string : Invalid Operand|"
                  "string : Invalid Operand Type"},
        ArrayCase{"5 string dup length", "str:\"\" int:0", ""}));

// A real index is truncated, so 1.7 reads element 1. For strings, `get` is bounded by the text but
// `put` by the capacity: a fresh `5 string` refuses `0 get` yet accepts `4 66 put`. With 65 at 0
// and 66 at 4 the length is 1, because the text ends at the first zero byte. A stored 200 reads
// back as 200 - 256 = -56, and 321 keeps 321 - 256 = 65. `astore` fills from the last element
// down: with only 1 on the stack, a 3-element array becomes null null 1 before the underflow is
// reported, and the array stays on the stack.
INSTANTIATE_TEST_SUITE_P(
    Access, ArrayStringOperatorsTest,
    ::testing::Values(
        ArrayCase{"[ 1 2 3 ] 1 get [ 1 2 3 ] 1.7 get", "int:2 int:2", ""},
        ArrayCase{"[ 1 2 3 ] 3 get [ 1 2 3 ] -1 get", "",
                  "get : Subscript Out of Range|get : Subscript Out of Range"},
        ArrayCase{"[ 1 2 3 ] /a get 5 0 get", "",
                  "get : Invalid Operand Type|get : Invalid Operand Type"},
        ArrayCase{"[ 1 2 ] dup 0 9 put aload", "int:9 int:2 array[2]", ""},
        ArrayCase{"[ 1 2 ] 2 9 put", "", "put : Subscript Out of Range"},
        ArrayCase{"<< /a 1 >> /a get << /a 1 >> /b get", "int:1", "get : Name Not Found : /b"},
        ArrayCase{"1 dict dup /a 1 put dup /a 2 put /a get", "int:2", ""},
        ArrayCase{"1 dict dup /a 1 put /b 2 put", "", "put : Dictionary Full"},
        ArrayCase{"\"abc\" 0 get \"abc\" 2 get \"abc\" 3 get", "int:97 int:99",
                  "get : Subscript Out of Range"},
        ArrayCase{"5 string dup 0 65 put dup 4 66 put dup length", "str:\"A\" int:1", ""},
        ArrayCase{"5 string 0 get", "", "get : Subscript Out of Range"},
        ArrayCase{"5 string dup 5 65 put dup -1 65 put", "str:\"\"",
                  "put : Subscript Out of Range|put : Subscript Out of Range"},
        ArrayCase{"5 string dup 0 65.0 put", "str:\"\"", "put : Invalid Operand Type"},
        // Bytes above 127 read back negative; only the low 8 bits are stored.
        ArrayCase{"5 string dup 0 200 put dup 1 -1 put dup 2 321 put dup 0 get exch dup 1 get "
                  "exch 2 get",
                  "int:-56 int:-1 int:65", ""},
        // The byte 1 is data like any other: the capacity stays 3.
        ArrayCase{"3 string dup 0 1 put dup \"abcdef\" strcpy", "str:\"abc\"",
                  "strcpy : Subscript Out of Range"},
        ArrayCase{"errordescription 0 65 put", "", "put : Subscript Out of Range"},
        ArrayCase{"[ 1 2 ] aload 1 2 3 3 array astore aload pop",
                  "int:1 int:2 array[2] int:1 int:2 int:3", ""},
        ArrayCase{"1 3 array astore aload", "null null int:1 array[3]",
                  "astore : Operand Stack Underflow"},
        ArrayCase{"5 aload 5 astore", "",
                  "aload : Invalid Operand Type|astore : Invalid Operand Type"},
        ArrayCase{"20000 array aload", "", "aload : Operand Stack Overflow"},
        ArrayCase{"[ 1 2 ] length << /a 1 /b 2 >> length \"abc\" length 5 length",
                  "int:2 int:2 int:3", "length : Invalid Operand Type"}));

// The operand decides the form: an integer duplicates that many stack entries, while a container
// is the destination with the source below it. The result has the source's count and the
// destination's executable flag, so copying `[ 1 2 ]` into `3 array` pushes a proc of 2, while the
// destination itself stays 3 long with null at the end. A destination that is too small is
// refused, but a longer string is cut to the source: "ab" into "xyz" gives "ab". Overwriting
// dictionary entries in use is refused too.
INSTANTIATE_TEST_SUITE_P(
    Copy, ArrayStringOperatorsTest,
    ::testing::Values(
        ArrayCase{"1 2 3 2 copy", "int:1 int:2 int:3 int:2 int:3", ""},
        ArrayCase{"1 0 copy", "int:1", ""},
        ArrayCase{"1 -1 copy", "int:1", "copy : Invalid Operand"},
        ArrayCase{"1 5 copy", "int:1", "copy : Operand Stack Underflow"},
        ArrayCase{"1 1.5 copy", "int:1", "copy : Invalid Operand Type"},
        ArrayCase{"[ 1 2 ] 3 array copy dup xcheck exch aload", "int:-1 int:1 int:2 proc[2]",
                  ""},
        ArrayCase{"[ 1 2 ] 3 array dup 3 1 roll copy pop aload pop", "int:1 int:2 null", ""},
        ArrayCase{"[ 1 2 3 ] 2 array copy", "", "copy : Subscript Out of Range"},
        ArrayCase{"5 [ 1 ] copy", "", "copy : Invalid Operand Type"},
        ArrayCase{"<< /a 1 >> 5 dict copy /a get", "int:1", ""},
        ArrayCase{"<< /a 1 /b 2 >> 1 dict copy", "", "copy : Subscript Out of Range"},
        ArrayCase{"<< /a 1 >> << /b 2 >> copy", "", "copy : Invalid Operand"},
        // An occupied entry further in would be overwritten: refused as well.
        ArrayCase{"10 dict begin /t 5 dict def t begin /x 1 def /y 2 def /x undef end "
                  "<< /a 1 /b 2 >> t copy t /y get",
                  "int:2", "copy : Invalid Operand"},
        ArrayCase{"\"abc\" 5 string copy \"ab\" \"xyz\" copy", "str:\"abc\" str:\"ab\"", ""},
        ArrayCase{"\"abcdef\" 3 string copy", "", "copy : Subscript Out of Range"},
        ArrayCase{"\"ab\" errordescription copy", "", "copy : Subscript Out of Range"}));

// `sort` takes the first and last index, both included: 1 and 3 on `[ 5 4 3 2 1 ]` reorder only 4
// 3 2. A negative comparison result puts the first operand earlier, so `sub` sorts upwards and
// `exch sub` downwards. `replace` descends into nested arrays and matches 1 with 1.0, and a name
// whether literal or executable, but not a string. In the array that contains itself, element 0 is
// already 9 when the error comes. The 60-level chain holds each array twice in the next, giving
// 2^60 paths, so shared arrays cannot be walked once per path; 5000 levels are refused.
INSTANTIATE_TEST_SUITE_P(
    SortAndReplace, ArrayStringOperatorsTest,
    ::testing::Values(
        ArrayCase{"[ 3 1 2 ] dup 0 2 { sub } sort aload pop", "int:1 int:2 int:3", ""},
        ArrayCase{"[ 3 1 2 ] dup 0 2 { exch sub } sort aload pop", "int:3 int:2 int:1", ""},
        ArrayCase{"[ 5 4 3 2 1 ] dup 1 3 { sub } sort aload pop",
                  "int:5 int:2 int:3 int:4 int:1", ""},
        ArrayCase{"[ 2 1 ] dup 1 1 { sub } sort aload pop", "int:2 int:1", ""},
        ArrayCase{"[ 2 1 ] 0 1 5 sort [ 2 1 ] 0 1 [ 1 ] sort", "",
                  "sort : Invalid Operand|sort : Invalid Operand"},
        ArrayCase{"[ 2 1 ] 0 2 { sub } sort [ 2 1 ] -1 1 { sub } sort", "",
                  "sort : Subscript Out of Range|sort : Subscript Out of Range"},
        ArrayCase{"5 0 1 { sub } sort [ 2 1 ] /a 1 { sub } sort", "",
                  "sort : Invalid Operand Type|sort : Invalid Operand Type"},
        // The comparison kills the array: nothing is written back, nothing breaks.
        ArrayCase{"10 dict begin /a [ 3 1 2 ] def "
                  "a 0 2 { /k knownanywhere? not { a kill /k 1 def } if sub } sort a",
                  "array[dead]", ""},
        // A sort inside the comparison.
        ArrayCase{"10 dict begin /b [ 9 8 7 ] def "
                  "[ 3 1 2 ] dup 0 2 { b 0 2 { sub } sort sub } sort aload pop b aload pop",
                  "int:1 int:2 int:3 int:7 int:8 int:9", ""},
        ArrayCase{"[ 1 [ 1 2 ] ] 1 9 replace aload pop aload pop", "int:9 int:9 int:2", ""},
        ArrayCase{"[ 1 [ 1 2 ] ] 1.0 9 replace aload pop aload pop", "int:9 int:9 int:2", ""},
        ArrayCase{"{ 1 add } 1 9 replace aload pop", "int:9 name:add", ""},
        ArrayCase{"{ /a a \"a\" } /a 7 replace aload pop", "int:7 int:7 str:\"a\"", ""},
        ArrayCase{"5 1 9 replace", "", "replace : Invalid Operand Type"},
        ArrayCase{"1 9 replace", "", "replace : Operand Stack Underflow"},
        ArrayCase{"[ 1 0 ] dup dup 1 exch put 1 9 replace 0 get", "int:9",
                  "replace : Invalid Operand"},
        ArrayCase{"[ 1 ] dup 1 1 60 { pop dup 2 array astore } for 1 9 replace pop 0 get",
                  "int:9", ""},
        ArrayCase{"[ 1 ] 1 1 5000 { pop 1 array astore } for 1 9 replace", "array[1]",
                  "replace : Invalid Operand"}));

// The destination lies below the source here, the reverse of `copy`, and nothing is pushed, hence
// the `dup`. Text that does not fit is cut at the capacity and still reported: "abc" plus "def" in
// 5 bytes leaves "abcde". Appending a string to itself must stop at the original end, giving
// "abab", although the write covers the zero that marked that end. `strcmp` compares bytes as
// unsigned: "a" is 97 and sorts before a byte 200, even though `get` reads that byte as -56.
INSTANTIATE_TEST_SUITE_P(
    Strings, ArrayStringOperatorsTest,
    ::testing::Values(
        ArrayCase{"3 string dup \"abcdef\" strcpy", "str:\"abc\"",
                  "strcpy : Subscript Out of Range"},
        ArrayCase{"10 string dup \"abcdef\" strcpy dup \"xy\" strcpy", "str:\"xy\"", ""},
        ArrayCase{"10 string dup \"ab\" strcpy dup \"cd\" strcat", "str:\"abcd\"", ""},
        ArrayCase{"5 string dup \"abc\" strcpy dup \"def\" strcat", "str:\"abcde\"",
                  "strcat : Subscript Out of Range"},
        ArrayCase{"10 string dup \"ab\" strcpy dup dup strcat", "str:\"abab\"", ""},
        ArrayCase{"5 \"a\" strcpy \"a\" 5 strcat", "",
                  "strcpy : Invalid Operand Type|strcat : Invalid Operand Type"},
        ArrayCase{"errordescription \"x\" strcpy", "", "strcpy : Subscript Out of Range"},
        ArrayCase{"\"abc\" \"abd\" strcmp \"abc\" \"abc\" strcmp \"b\" \"a\" strcmp "
                  "\"ab\" \"abc\" strcmp",
                  "int:-1 int:0 int:1 int:-1", ""},
        ArrayCase{"\"a\" 2 string dup 0 200 put strcmp", "int:-1", ""},
        ArrayCase{"\"a\" 5 strcmp", "", "strcmp : Invalid Operand Type"}));

// Fixed values are scaled by 256: 1.5 becomes 384 and -1.5 becomes -384. `cvi` truncates towards
// zero, so -3.7 gives -3; from a string it skips leading blanks and newlines and stops at the
// first character that is no digit, and "abc" gives 0 without an error. A name is an error for the
// numeric conversions, yet a zero is still pushed. `cvs` cuts 123456 to "123" in 3 bytes, reports
// it and still pushes the string, but a wrong destination type leaves both operands in place.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ArrayStringOperatorsTest,
    ::testing::Values(
        ArrayCase{"1 type 1.5 type 1.5 cvf type /a type [ ] type { } type",
                  "name:integertype name:realtype name:fixed8type name:nametype "
                  "name:arraytype name:arraytype",
                  ""},
        ArrayCase{"1 dict type \"s\" type /add load type 1 array 0 get type [ type << type",
                  "name:dicttype name:stringtype name:operatortype name:nulltype "
                  "name:marktype name:marktype",
                  ""},
        ArrayCase{"3.7 cvi -3.7 cvi 2.5 cvf cvi \"  42xyz\" cvi \"\n-12\" cvi \"abc\" cvi",
                  "int:3 int:-3 int:2 int:42 int:-12 int:0", ""},
        ArrayCase{"/a cvi", "int:0", "cvi : Invalid Operand Type"},
        ArrayCase{"3 cvr \" 2.5\" cvr \"x\" cvr /a cvr", "real:3 real:2.5 real:0 real:0",
                  "cvr : Invalid Operand Type"},
        ArrayCase{"3 cvf 1.5 cvf \"0.5\" cvf -1.5 cvr cvf /a cvf",
                  "fixed:768 fixed:384 fixed:128 fixed:-384 fixed:0",
                  "cvf : Invalid Operand Type"},
        ArrayCase{"\"abc\" cvn \"abc\" cvlit cvn 5 cvn", "name:abc lit:/abc",
                  "cvn : Invalid Operand Type"},
        ArrayCase{"123 10 string cvs /abc cvlit 10 string cvs /abc cvx 10 string cvs",
                  "str:\"123\" str:\"/abc\" str:\"abc\"", ""},
        ArrayCase{"1.5 10 string cvs 1.5 cvf 10 string cvs \"hi\" 10 string cvs "
                  "[ 1 ] 10 string cvs /add load 10 string cvs",
                  "str:\"1.5\" str:\"1.5\" str:\"hi\" str:\"[ ... ]\" str:\"add\"", ""},
        ArrayCase{"123456 3 string cvs", "str:\"123\"", "cvs : Subscript Out of Range"},
        ArrayCase{"1 5 cvs", "int:1 int:5", "cvs : Invalid Operand Type"},
        ArrayCase{"{ 1 } cvlit xcheck [ 1 ] cvx xcheck /a xcheck 5 xcheck",
                  "int:0 int:-1 int:0 int:-1", ""},
        ArrayCase{"[ 1 2 ] cvx exec", "int:1 int:2", ""}));

// `kill` takes effect through the other references as well: the copy kept by `dup` is reported as
// a wrong type by the operators that use it, and a second `kill` as an Invalid Operand. A killed
// comparison procedure is also an Invalid Operand for `sort`. The dictionaries and the error text
// that belong to the interpreter cannot be killed. `[ 2 1 ] dup copy` has the same array as source
// and destination and must leave it unchanged.
INSTANTIATE_TEST_SUITE_P(
    Kill, ArrayStringOperatorsTest,
    ::testing::Values(
        ArrayCase{"[ 1 2 ] dup kill length", "", "length : Invalid Operand Type"},
        ArrayCase{"[ 1 ] dup kill kill", "", "kill : Invalid Operand"},
        ArrayCase{"5 kill /a kill", "", "kill : Invalid Operand Type|kill : Invalid Operand Type"},
        ArrayCase{"currentdict kill systemdict kill errordescription kill", "",
                  "kill : Invalid Operand|kill : Invalid Operand|kill : Invalid Operand"},
        ArrayCase{"\"abc\" dup kill 0 get", "", "get : Invalid Operand Type"},
        ArrayCase{"[ 1 ] dup kill dup 0 5 put dup aload dup 0 0 { sub } sort 1 2 replace", "",
                  "put : Invalid Operand Type|aload : Invalid Operand Type|"
                  "sort : Invalid Operand Type|replace : Invalid Operand Type"},
        ArrayCase{"[ 1 ] dup kill [ 1 ] copy", "", "copy : Invalid Operand Type"},
        ArrayCase{"[ 2 1 ] 0 1 { sub } dup kill sort", "", "sort : Invalid Operand"},
        ArrayCase{"[ 2 1 ] dup copy aload pop", "int:2 int:1", ""},
        ArrayCase{"5 dict dup kill dup /a 1 put /a known", "",
                  "put : Invalid Operand Type|known : Invalid Operand Type"},
        ArrayCase{"5 string dup kill dup \"a\" strcpy 1 exch cvs", "int:1 str:\"\"",
                  "strcpy : Invalid Operand Type|cvs : Invalid Operand Type"}));

// Cases that need C++ access: objects a script text cannot easily push, or array contents too long
// or too variable to list as a stack.
class ArrayStringOperatorsUnitTest : public ScriptTest {};

// The inner block closes the output stream, so the 11 bytes are on disk before the file is opened
// for reading.
TEST_F(ArrayStringOperatorsUnitTest, LengthOfFiles) {
    { std::ofstream("eleven.txt", std::ios::binary) << "hello world"; }
    in_->files[0] = FileSlot::Open("eleven.txt", "rb");
    ASSERT_TRUE(in_->files[0]);
    // The value of a file object is its index in `files`, here the slot just filled.
    in_->Push(ScriptObject{kFile, 0});
    EXPECT_EQ(Run("length"), "int:11");
    // Slot 3 was not opened by this test: `length` reports a File Error and pushes nothing, so the
    // stack still shows only the first 11.
    in_->Push(ScriptObject{kFile, 3});
    EXPECT_EQ(Run("length"), "int:11");
    EXPECT_EQ(Joined(), "length : File Error");
}

TEST_F(ArrayStringOperatorsUnitTest, UnknownTypeName) {
    // Type tag 16 has no name of its own, and `type` must answer with a fallback name instead of
    // failing.
    in_->Push(ScriptObject{16, 0});
    EXPECT_EQ(Run("type"), "name:unknowntype");
}

TEST_F(ArrayStringOperatorsUnitTest, SortsLargeArray) {
    // Element i becomes i * 7919 mod 3001, so the array starts 0, 1917, 833. As 3001 is prime, the
    // 3000 values are distinct and well scattered. The largest product, 2999 * 7919, is about 23.7
    // million and fits in 32 bits.
    Run("10 dict begin /a 3000 array def 0 1 2999 { a exch dup 7919 mul 3001 mod put } for "
        "a 0 2999 { sub } sort");
    ASSERT_EQ(Joined(), "");
    // The script does not `end` its dictionary, so `a` can still be looked up by name from here.
    ArrayRec* a = in_->GetArray(in_->FindName(ScriptObject{kName, static_cast<uint32_t>(in_->Intern("a"))})->value);
    ASSERT_NE(a, nullptr);
    for (int i = 1; i < a->count; ++i) ASSERT_LE(a->elems[i - 1].as_int(), a->elems[i].as_int());
}

TEST_F(ArrayStringOperatorsUnitTest, LyingComparatorKeepsElements) {
    // The comparison ignores its operands and answers -1, 0 or 1 at random, so it defines no
    // consistent order. A sort that relies on one, as std::sort does, could run out of bounds or
    // lose elements. The fixed seed makes the run repeatable.
    Run("10 dict begin /a [ 5 3 8 1 9 2 7 4 6 0 ] def 1 srand "
        "a 0 9 { pop pop rand 3 mod 1 sub } sort");
    ASSERT_EQ(Joined(), "");
    ArrayRec* a = in_->GetArray(in_->FindName(ScriptObject{kName, static_cast<uint32_t>(in_->Intern("a"))})->value);
    ASSERT_NE(a, nullptr);
    std::vector<int> values;
    for (int i = 0; i < a->count; ++i) values.push_back(a->elems[i].as_int());
    // The order the script left is arbitrary; sorting a copy checks only that each of the ten
    // values is still there exactly once.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(ArrayStringOperatorsUnitTest, ComparisonLeavingNoNumberCountsAsEqual) {
    // The string left by the procedure counts as 0, so 2 and 1 keep their places.
    EXPECT_EQ(Run("[ 2 1 ] dup 0 1 { pop pop \"x\" } sort aload pop"), "int:2 int:1");
    // Searched for rather than matched whole, since the number of reports depends on how many
    // comparisons the sort makes.
    EXPECT_NE(Joined().find("Invalid Operand Type"), std::string::npos);
}

}  // namespace
}  // namespace qorse::testing
