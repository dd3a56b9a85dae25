// Field descriptor tables: conversion by kind, the range check and refused operands.

#include "script/data_id.h"

#include <cstddef>

#include "script_fixture.h"

namespace qorse::testing {
namespace {

// One field for each kind the table can convert, with differing widths, so a write of the wrong
// size or at the wrong offset reaches a neighbour.
struct Record {
    int32_t count = 0;
    int16_t small = 0;
    uint8_t byte = 0;
    float weight = 0;
    int32_t speed = 0;  // 24.8 fixed point
    uint32_t title = 0;
    ScriptObject hook{};
    ScriptObject extra{};
};

// A data id is the row's index here: count is 0, title is 5, extra is 7. Reordering rows changes
// the ids the tests use, while the order of the members in Record does not matter.
constexpr DataIdField kRecordFields[] = {
    {offsetof(Record, count), kDataInt32},  {offsetof(Record, small), kDataInt16},
    {offsetof(Record, byte), kDataUint8},   {offsetof(Record, weight), kDataFloat},
    {offsetof(Record, speed), kDataFixed},  {offsetof(Record, title), kDataString},
    {offsetof(Record, hook), kDataObject},  {offsetof(Record, extra), kDataObject7},
    {0, kDataEnd},
};

class DataIdTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Init returns the number of fields without the end row. A fatal failure here keeps the
        // test body from running.
        ASSERT_EQ(table_.Init(kRecordFields), 8);
    }
    DataIdTable table_;
    Record rec_;
};

// Reals are cut toward zero, then narrowed to the field's width: 70000.9 becomes 70000, less 65536
// is 4464; 40000 becomes -25536; 300 in a byte is 44. Fixed point multiplies by 256, so -0.7 gives
// -179.2 and is stored as -179.
TEST_F(DataIdTest, SetThenGetConvertsByKind) {
    struct Case {
        int32_t id;
        const char* value;
        const char* got;
    } cases[] = {
        {0, "3.9", "int:3"},         {0, "-2.5", "int:-2"},         {0, "7", "int:7"},
        {1, "70000.9", "int:4464"},  {1, "40000", "int:-25536"},    {2, "300", "int:44"},
        {2, "-1", "int:255"},        {3, "3", "real:3"},            {3, "1.5", "real:1.5"},
        {4, "3", "fixed:768"},       {4, "1.5", "fixed:384"},       {4, "-0.7", "fixed:-179"},
        {6, "/x", "lit:/x"},         {7, "[ 1 2 ]", "array[2]"},    {5, "\"abc\"", "str:\"abc\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The Get of the previous case left its result on the stack.
        in_->ClearStack();
        Run(c.value);
        ASSERT_EQ(in_->Count(), 1);
        EXPECT_TRUE(table_.Set(*in_, c.id, &rec_));
        EXPECT_EQ(in_->Count(), 0);
        EXPECT_TRUE(table_.Get(*in_, c.id, &rec_));
        EXPECT_EQ(Stack(), c.got);
        EXPECT_EQ(Joined(), "");
    }
    // The record is shared by all cases, so each field holds what the last case for its id stored:
    // 40000 for id 1 and -0.7 for id 4.
    EXPECT_EQ(rec_.small, -25536);
    EXPECT_EQ(rec_.speed, -179);
}

// The byte field is the narrowest, so a store of two or four bytes would spill over its end.
TEST_F(DataIdTest, FieldsOfOtherKindsStayPut) {
    rec_.count = 11;
    Run("3");
    EXPECT_TRUE(table_.Set(*in_, 2, &rec_));
    EXPECT_EQ(rec_.count, 11);
    EXPECT_EQ(rec_.small, 0);
    EXPECT_EQ(rec_.byte, 3);
}

TEST_F(DataIdTest, DataIdOutOfRange) {
    Run("5");
    // Valid ids are 0 to 7, so 8 is the first one past the end.
    for (int32_t id : {8, -1, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(table_.Get(*in_, id, &rec_));
        EXPECT_FALSE(table_.Set(*in_, id, &rec_));
        EXPECT_EQ(Stack(), "int:5");  // nothing pushed or popped
        std::vector<std::string> lines = Lines();
        // One line from Get and one from Set.
        ASSERT_EQ(lines.size(), 2u);
        for (const std::string& l : lines) EXPECT_TRUE(l.ends_with(" : invalid data_id")) << l;
    }
}

// A refused operand is still popped, so a script cannot count on finding it on the stack after the
// error.
TEST_F(DataIdTest, WrongOperandConsumedFieldUnchanged) {
    rec_.count = 9;
    Run("\"abc\"");
    EXPECT_FALSE(table_.Set(*in_, 0, &rec_));
    EXPECT_EQ(Stack(), "");
    EXPECT_EQ(rec_.count, 9);
    EXPECT_NE(Joined().find("Invalid Operand Type"), std::string::npos);

    Run("12");
    EXPECT_FALSE(table_.Set(*in_, 5, &rec_));
    EXPECT_EQ(rec_.title, 0u);
    EXPECT_NE(Joined().find("Invalid Operand Type"), std::string::npos);

    // Empty stack: underflow, then the type report.
    EXPECT_FALSE(table_.Set(*in_, 3, &rec_));
    std::string lines = Joined();
    EXPECT_NE(lines.find("Operand Stack Underflow|"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Invalid Operand Type"), std::string::npos) << lines;
}

// Object fields differ from the others: on an empty stack Set fails, yet the old value is replaced
// by null, and a later Get succeeds and pushes that null.
TEST_F(DataIdTest, ObjectFieldFromEmptyStackStoresNull) {
    rec_.hook = MakeInt(4);
    EXPECT_FALSE(table_.Set(*in_, 6, &rec_));
    EXPECT_EQ(rec_.hook, kNullObject);
    EXPECT_NE(Joined().find("Operand Stack Underflow"), std::string::npos);
    EXPECT_TRUE(table_.Get(*in_, 6, &rec_));
    EXPECT_EQ(Stack(), "null");
}

TEST_F(DataIdTest, StringFieldHoldsTheHandle) {
    // Never set: an empty string of its own.
    EXPECT_TRUE(table_.Get(*in_, 5, &rec_));
    EXPECT_EQ(Stack(), "str:\"\"");
    in_->ClearStack();

    Run("\"name\"");
    // Taken before Set, which pops the operand.
    ScriptObject s = in_->Peek();
    EXPECT_TRUE(table_.Set(*in_, 5, &rec_));
    EXPECT_EQ(rec_.title, s.value);
    EXPECT_TRUE(table_.Get(*in_, 5, &rec_));
    EXPECT_EQ(in_->Pop(), s);  // the same string, not a copy

    // Killed afterwards: the record reads an empty string, not freed storage.
    EXPECT_EQ(in_->Kill(s), 0);
    EXPECT_TRUE(table_.Get(*in_, 5, &rec_));
    EXPECT_EQ(Stack(), "str:\"\"");
    // The empty string pushed for a dead handle is a new object, not the killed one under its old
    // handle.
    EXPECT_NE(in_->Peek(), s);
    in_->ClearStack();

    // A dead handle is no string to store either.
    in_->Push(s);
    EXPECT_FALSE(table_.Set(*in_, 5, &rec_));
    EXPECT_NE(Joined().find("Invalid Operand Type"), std::string::npos);
}

// Init counts a row of unknown kind without refusing it. Get and Set then fail silently, leaving
// the stack as it was and writing no line, unlike an id out of range.
TEST_F(DataIdTest, UnknownKindTouchesNothing) {
    constexpr DataIdField fields[] = {{0, 9}, {0, kDataEnd}};
    DataIdTable odd;
    ASSERT_EQ(odd.Init(fields), 1);
    Run("5");
    EXPECT_FALSE(odd.Get(*in_, 0, &rec_));
    EXPECT_FALSE(odd.Set(*in_, 0, &rec_));
    EXPECT_EQ(Stack(), "int:5");
    EXPECT_EQ(Joined(), "");
}

TEST_F(DataIdTest, FullStackReportsOverflowAndStillSucceeds) {
    while (in_->Count() < kOperandStackSize) in_->PushInt(1);
    // The result tells whether the field could be read, not whether the push found room. The value
    // is dropped and only the overflow line shows it.
    EXPECT_TRUE(table_.Get(*in_, 0, &rec_));
    EXPECT_EQ(in_->Count(), kOperandStackSize);
    EXPECT_NE(Joined().find("Operand Stack Overflow"), std::string::npos);
}

}  // namespace
}  // namespace qorse::testing
