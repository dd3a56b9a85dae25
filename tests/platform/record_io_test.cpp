// The bounded record reader: a short read fails and the reader stays failed; sub-readers over
// ranges outside the bytes are failed from the start; counts whose records cannot fit are
// refused without computing a product that could wrap; both byte orders; and the writer's
// fields read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/record_io.h"

namespace qorse {
namespace {

// Exercises RecordReader over small byte arrays whose results can be worked out by hand, and
// RecordWriter by reading its output back. A reader carries a position and a failed state through
// successive calls, so the order of reads in each test matters. The tests cover what happens to
// both, and to the output variable, when a read, a range or a count is refused.
TEST(RecordReader, AShortReadFailsAndEveryLaterReadFailsToo) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    RecordReader in(bytes);
    uint32_t a = 0;
    ASSERT_TRUE(in.ReadU32(&a));
    EXPECT_EQ(a, 0x04030201u);
    uint32_t b = 0xDEAD;
    EXPECT_FALSE(in.ReadU32(&b));  // two bytes left
    EXPECT_EQ(b, 0xDEADu);         // untouched
    EXPECT_TRUE(in.failed());
    uint8_t c = 0;
    EXPECT_FALSE(in.ReadU8(&c));  // a byte is there, but the reader has failed
    std::span<const uint8_t> rest;
    EXPECT_FALSE(in.ReadUntil('\n', &rest));
    EXPECT_FALSE(in.Holds(0, 1));
    // Rewinding clears the failure as well as moving the position. The next read takes bytes 4 and
    // 5, which hold 5 and 6, and gives 0x0605 with the low byte first.
    in.Rewind(4);
    uint16_t d = 0;
    EXPECT_TRUE(in.ReadU16(&d));
    EXPECT_EQ(d, 0x0605);
}

TEST(RecordReader, ReadsBothByteOrdersAndSignedFields) {
    // The fields are 12 34, then 12 34 56 78, both high byte first, then FE FF and FF FF FF 80,
    // low byte first. FE FF is 0xFFFE, which is -2 as a signed 16-bit value.
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
    RecordReader in(bytes);
    uint16_t be16 = 0;
    uint32_t be32 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    ASSERT_TRUE(in.ReadU16BE(&be16) && in.ReadU32BE(&be32) && in.ReadI16(&i16));
    EXPECT_EQ(be16, 0x1234);
    EXPECT_EQ(be32, 0x12345678u);
    EXPECT_EQ(i16, -2);
    ASSERT_TRUE(in.ReadI32(&i32));
    EXPECT_EQ(i32, static_cast<int32_t>(0x80FFFFFFu));
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(RecordReader, SubReadersCoverTheirRangeOnlyAndRefuseRangesOutsideTheBytes) {
    const std::vector<uint8_t> bytes = {10, 11, 12, 13, 14, 15, 16, 17};
    const RecordReader in(bytes);
    struct Case {
        uint64_t offset, length;
        bool failed;
    };
    const Case cases[] = {
        {0, 8, false},
        {8, 0, false},  // an empty range at the very end is inside
        {3, 5, false},
        {3, 6, true},
        {9, 0, true},
        {1, std::numeric_limits<uint64_t>::max(), true},  // offset + length wraps
        {std::numeric_limits<uint64_t>::max(), 2, true},
    };
    for (const Case& c : cases) {
        RecordReader sub = in.Sub(c.offset, c.length);
        EXPECT_EQ(sub.failed(), c.failed) << c.offset << " + " << c.length;
        if (!c.failed) {
            EXPECT_EQ(sub.size(), c.length);
            // One byte more than the range holds must be refused, even where the parent has
            // further bytes.
            EXPECT_FALSE(sub.Skip(static_cast<size_t>(c.length) + 1));
        }
    }
    // Offset 2 and length 3 cover the values 12, 13 and 14.
    RecordReader sub = in.Sub(2, 3);
    uint8_t b[3];
    ASSERT_TRUE(sub.ReadBytes(b, 3));
    EXPECT_EQ(b[0], 12);
    EXPECT_EQ(b[2], 14);
    uint8_t more = 0;
    EXPECT_FALSE(sub.ReadU8(&more));  // byte 15 is outside the range
    EXPECT_EQ(in.From(6).remaining(), 2u);
    EXPECT_TRUE(in.From(9).failed());
    // Making sub-readers and reading through them leaves the parent's own position at the start.
    EXPECT_EQ(in.position(), 0u);
}

TEST(RecordReader, CountsAreRefusedAboveTheirMaximumOrWhenTheirRecordsCannotFit) {
    struct Case {
        uint32_t count;
        uint32_t max;
        size_t element_size;
        size_t following;  // bytes after the count
        bool accepted;
    };
    // Three records of 4 bytes need 12, so 11 following bytes are too few. Records of size zero
    // need no bytes, so even the largest count passes when the maximum allows it.
    const Case cases[] = {
        {3, 10, 4, 12, true},
        {3, 10, 4, 11, false},
        {3, 2, 4, 12, false},
        {0, 0, 1u << 30, 0, true},
        {0xFFFFFFFFu, 0xFFFFFFFFu, size_t{1} << 40, 16, false},  // the product passes 64 bits
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, true},
    };
    for (const Case& c : cases) {
        RecordWriter w;
        w.WriteU32(c.count);
        w.WriteBytes(std::vector<uint8_t>(c.following, 0));
        RecordReader in(w.bytes());
        uint32_t count = 12345;
        EXPECT_EQ(in.ReadCount(c.max, c.element_size, &count), c.accepted) << c.count;
        // The count is stored even when it is refused, so only the return value or the failed
        // state tells whether it may be used.
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(in.failed(), !c.accepted);
    }
    RecordReader empty;
    uint32_t count = 7;
    // With no bytes for the count itself, the output becomes 0, whereas a failed ReadU32 leaves
    // its output untouched.
    EXPECT_FALSE(empty.ReadCount(10, 1, &count));
    EXPECT_EQ(count, 0u);
}

TEST(RecordReader, LinesAndFixedStringsComeBackAsWritten) {
    RecordWriter w;
    w.WriteFixedString("knight", 10);
    // A string longer than its field is cut to the field's width, here "a na", and the reader
    // takes all four characters as text.
    w.WriteFixedString("a name longer than its field", 4);
    w.WriteBytes(std::string_view("one\n\ntwo"));
    RecordReader in(w.bytes());
    std::string text;
    ASSERT_TRUE(in.ReadFixedString(10, &text));
    EXPECT_EQ(text, "knight");
    ASSERT_TRUE(in.ReadFixedString(4, &text));
    EXPECT_EQ(text, "a na");
    std::vector<std::string> lines;
    // The last piece, "two", has no newline after it but is still returned. The call after that
    // returns false without marking the reader as failed, so running out of lines is a normal end.
    for (std::span<const uint8_t> line; in.ReadUntil('\n', &line);) lines.emplace_back(line.begin(), line.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two"}));
    EXPECT_FALSE(in.failed());
}

TEST(RecordWriter, FieldsReadBackThroughTheReader) {
    RecordWriter w;
    w.WriteU8(0xAB);
    w.WriteU16(0xBEEF);
    w.WriteI16(-300);
    w.WriteI32(-7);
    w.WriteF32(1.5f);
    w.WriteI32(0);
    // The last four bytes are the zero just written, so the patch overwrites that field in place.
    // The fields take 1 + 2 + 2 + 4 + 4 + 4 = 17 bytes, which puts it at offset 13.
    w.PatchI32(w.size() - 4, 99);
    RecordReader in(w.bytes());
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0, patched = 0;
    float f = 0;
    ASSERT_TRUE(in.ReadU8(&u8) && in.ReadU16(&u16) && in.ReadI16(&i16) && in.ReadI32(&i32) && in.ReadF32(&f) &&
                in.ReadI32(&patched));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(patched, 99);
    EXPECT_EQ(in.remaining(), 0u);
}

}  // namespace
}  // namespace qorse
