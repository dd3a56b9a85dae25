// Dictionaries, the dictionary stack and its protection, defining and looking up names,
// and binding procedures to the built-in operators.

#include "script_fixture.h"

namespace qorse::testing {
namespace {

using DictCase = ScriptCase;

// Cases leave dictionaries open, protect the stack or remove system names, so each one is a test
// of its own, with a new fixture object, and not a step in a shared loop.
class DictOperatorsTest : public ScriptTest, public ::testing::WithParamInterface<DictCase> {};

TEST_P(DictOperatorsTest, Runs) {
    Check(GetParam());
}

// `length` of a dictionary is its capacity and not its number of entries: an empty `3 dict` gives
// 3, and a negative size gives 0. In the overflow case the pop drops the control value, and the
// final count of 0 shows that `begin` also takes the dictionary it refuses.
INSTANTIATE_TEST_SUITE_P(
    Dictionaries, DictOperatorsTest,
    ::testing::Values(
        DictCase{"3 dict length 0 dict length -5 dict length", "int:3 int:0 int:0", ""},
        DictCase{"1.5 dict", "", "dict : Invalid Operand Type"},
        DictCase{"2000000000 dict", "", "dict : Insufficient Memory"},
        DictCase{"systemdict currentdict eq", "int:-1", ""},
        DictCase{"5 begin", "", "begin : Invalid Operand Type"},
        DictCase{"1 1 200 { pop 1 dict begin } for count", "int:0",
                 "begin : Dictionary Stack Overflow"},
        DictCase{"end", "", "end : Dictionary Stack Underflow"},
        DictCase{"10 dict begin end currentdict systemdict eq", "int:-1", ""}));

// The capacity identifies which dictionary is current: 10 means that the protected one was kept.
// Dictionaries opened after the protection can still be closed, so in the second case the first
// `end` removes the one of size 5 and only the second `end` is refused.
INSTANTIATE_TEST_SUITE_P(
    Protection, DictOperatorsTest,
    ::testing::Values(
        DictCase{"10 dict begin protectdictstack end currentdict length", "int:10",
                 "end : dictionary stack protection error"},
        DictCase{"10 dict begin protectdictstack 5 dict begin end end currentdict length",
                 "int:10", "end : dictionary stack protection error"},
        DictCase{"10 dict begin protectdictstack unprotectdictstack end "
                 "currentdict systemdict eq",
                 "int:-1", ""},
        // Protecting with only the system dictionary: underflow is what `end` reports.
        DictCase{"protectdictstack end", "", "end : Dictionary Stack Underflow"}));

// `def` needs a dictionary above the system one, and its key must be a literal name. A full
// dictionary refuses new keys but still updates old ones: with room for one entry, /b fails and /a
// changes to 3. A redefined `add` hides the operator only until `end`: the first `1 2 add` leaves
// 1 2 0, the second gives 3.
INSTANTIATE_TEST_SUITE_P(
    Define, DictOperatorsTest,
    ::testing::Values(
        DictCase{"/x 1 def", "", "def : Dictionary Stack Underflow"},
        DictCase{"10 dict begin /x 1 def x", "int:1", ""},
        DictCase{"1 dict begin /a 1 def /b 2 def /a 3 def a", "int:3", "def : Dictionary Full"},
        DictCase{"10 dict begin 5 1 def /x cvx 1 def \"s\" 1 def", "",
                 "def : Invalid Operand Type|def : Invalid Operand Type|"
                 "def : Invalid Operand Type"},
        DictCase{"10 dict begin /add { 0 } def 1 2 add end 1 2 add",
                 "int:1 int:2 int:0 int:3", ""},
        DictCase{"10 dict begin /x 1 def 10 dict begin /x 2 def x end x", "int:2 int:1", ""},
        // The stored key is the literal name whatever form found the entry.
        DictCase{"10 dict begin /x 1 def currentdict { pop } forall", "lit:/x", ""},
        DictCase{"10 dict begin /x 1 def currentdict /x known /x undef currentdict /x known",
                 "int:-1 int:0", ""},
        DictCase{"10 dict begin /x 1 def /x undef /x 2 def x", "int:2", ""},
        DictCase{"10 dict begin /q undef", "", "undef : Name Not Found : /q"},
        // With the system dictionary current, `undef` reaches into it.
        DictCase{"/add undef 1 2 add", "int:1 int:2", "add : Name Not Found : add"}));

// `load` and `knownanywhere?` search the whole dictionary stack, `known` just the dictionary it is
// given, and `increment` and `decrement` just the current one. They work on integers and wrap in
// 32 bits. In the last case the outer /x is therefore not found and stays 1.
INSTANTIATE_TEST_SUITE_P(
    Lookup, DictOperatorsTest,
    ::testing::Values(
        DictCase{"10 dict begin /p { 1 } def /p load /add load", "proc[1] op:add", ""},
        DictCase{"/nope load", "", "load : Name Not Found : /nope"},
        DictCase{"systemdict /add known 5 dict /add known", "int:-1 int:0", ""},
        DictCase{"5 /x known", "", "known : Invalid Operand Type"},
        DictCase{"<< 7 1 >> 7 known", "int:-1", ""},
        DictCase{"/add knownanywhere? /zzz knownanywhere? "
                 "10 dict begin /zzz 1 def /zzz knownanywhere?",
                 "int:-1 int:0 int:-1", ""},
        DictCase{"10 dict begin /x 5 def /x increment x /x decrement /x decrement x",
                 "int:6 int:4", ""},
        DictCase{"10 dict begin /x 2147483647 def /x increment x", "int:-2147483648", ""},
        DictCase{"10 dict begin /y 1.5 def /y increment", "", "increment : Invalid Operand Type"},
        DictCase{"10 dict begin /z decrement", "", "decrement : Name Not Found : /z"},
        // Only the current dictionary is searched.
        DictCase{"10 dict begin /x 1 def 5 dict begin /x increment end x", "int:1",
                 "increment : Name Not Found : /x"}));

// Only executable names of system operators are replaced, at each depth; literal names, user names
// and unknown names stay. Bind goes by the system dictionary, so a bound `add` gives 3 although
// the current dictionary redefines it as `{ 0 }`. A failed bind leaves its operand on the stack.
// In the self-containing case element 0 is bound although the error for element 1 is logged.
INSTANTIATE_TEST_SUITE_P(
    Bind, DictOperatorsTest,
    ::testing::Values(
        DictCase{"{ 1 2 add } bind 2 get", "op:add", ""},
        DictCase{"{ { add } } bind 0 get 0 get", "op:add", ""},
        DictCase{"10 dict begin /add { 0 } def /p { 1 2 add } bind def p", "int:3", ""},
        DictCase{"10 dict begin /add { 0 } def /p { 1 2 add } def p", "int:1 int:2 int:0", ""},
        DictCase{"10 dict begin /foo 1 def { /add foo nothing } bind aload pop",
                 "lit:/add name:foo name:nothing", ""},
        DictCase{"[ 1 ] bind 5 bind", "array[1] int:5",
                 "bind : Invalid Operand Type|bind : Invalid Operand Type"},
        DictCase{"{ 1 } dup kill bind", "proc[dead]", "bind : Invalid Operand Type"},
        // A procedure that contains itself is refused instead of followed forever.
        DictCase{"{ add 0 } dup dup 1 exch put bind 0 get", "op:add", "bind : Invalid Operand"},
        // Sixty levels sharing one procedure twice each: bound once, not 2^60 times.
        DictCase{"{ add } dup 1 1 60 { pop dup 2 array astore cvx } for bind pop 0 get",
                 "op:add", ""},
        DictCase{"{ add } 1 1 5000 { pop 1 array astore cvx } for bind", "proc[1]",
                 "bind : Invalid Operand"}));

// These tests read DictRec fields and take no parameter, so they need a fixture without the
// parameter interface.
class DictOperatorsUnitTest : public ScriptTest {};

// The three names are first used in this order, so their ids rise from aa to cc and the range can
// be checked at both ends.
TEST_F(DictOperatorsUnitTest, UndefKeepsRangeCoveringRemovedKey) {
    Run("10 dict begin /aa 1 def /bb 2 def /cc 3 def /cc undef");
    DictRec* d = in_->CurrentDict();
    EXPECT_EQ(d->lowest_id, in_->Intern("aa"));
    // Removing the highest key does not shrink the range. A range that is too wide does no harm to
    // a lookup, while one cut too far would hide entries, so aa and bb must still be found.
    EXPECT_EQ(d->highest_id, in_->Intern("cc"));
    EXPECT_EQ(Run("aa bb"), "int:1 int:2");
    EXPECT_EQ(Joined(), "");
}

TEST_F(DictOperatorsUnitTest, DefLeavesNameCacheAlone) {
    // `x` is cached at its entry in the first dictionary; a definition in another one must
    // still be found first although the cache points elsewhere.
    EXPECT_EQ(Run("10 dict begin /x 1 def x 10 dict begin /x 2 def x"), "int:1 int:2");
    // The second x yields 2, so the cached entry in the outer dictionary did not win over the
    // inner definition, and neither lookup logged an error.
    EXPECT_EQ(Joined(), "");
}

}  // namespace
}  // namespace qorse::testing
