// The byte ring of length-prefixed records: room, reads that are too small, wrapping, and one
// writer thread with one reader thread on the same ring.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/ring_buffer.h"

namespace qorse {
namespace {

// Writes records into a byte ring and checks that they come back whole, in order and with the
// right length. Each byte depends on both the seed and its position, for example 31, 38, 45 for
// seed 1, so a shifted or mixed-up record does not compare equal. The single-threaded tests pin
// down how much room a record takes and what a refused call leaves behind. The last test relies on
// those results to tell an empty ring from a failed read while a second thread writes.
std::string Bytes(int n, int seed) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((seed * 31 + i * 7) & 0xFF));
    return s;
}

// Returns 0 when the ring refuses the record, which the threaded test takes as a sign to try
// again.
int Write(RingBuffer& ring, const std::string& s) {
    return ring.Write(s.data(), static_cast<int32_t>(s.size()));
}

// The next record, or "<none>".
std::string ReadOne(RingBuffer& ring) {
    std::string s(1000, '\0');
    int32_t length = static_cast<int32_t>(s.size());
    if (!ring.Read(s.data(), &length)) return "<none>";
    s.resize(static_cast<size_t>(length));
    return s;
}

TEST(RingBufferTest, ARecordNeverFillsTheRingCompletely) {
    RingBuffer ring;
    ASSERT_EQ(ring.Allocate(100), 1);
    // The length prefix takes 4 bytes: 96 + 4 would fill all 100, while 95 + 4 = 99 leaves one
    // free.
    EXPECT_EQ(Write(ring, Bytes(96, 1)), 0);
    EXPECT_EQ(Write(ring, Bytes(95, 1)), 1);
    EXPECT_EQ(ReadOne(ring), Bytes(95, 1));
    EXPECT_EQ(ring.IsEmpty(), 1);

    EXPECT_EQ(Write(ring, ""), 1);  // 4 bytes of length
    EXPECT_EQ(Write(ring, Bytes(95, 1)), 0);
    // With the empty record's 4 bytes in place, 92 + 4 + 4 = 100 is refused and 91 + 4 + 4 = 99
    // fits.
    EXPECT_EQ(Write(ring, Bytes(92, 2)), 0);
    EXPECT_EQ(Write(ring, Bytes(91, 2)), 1);
    EXPECT_EQ(ReadOne(ring), "");
    EXPECT_EQ(ReadOne(ring), Bytes(91, 2));
    EXPECT_EQ(ReadOne(ring), "<none>");
}

TEST(RingBufferTest, ATooSmallReadReportsTheSizeAndKeepsTheRecord) {
    RingBuffer ring;
    ASSERT_EQ(ring.Allocate(64), 1);
    ASSERT_EQ(Write(ring, "twelve bytes"), 1);
    ASSERT_EQ(Write(ring, "next"), 1);

    // A null buffer with length 0 asks for the size only; the record stays in the ring for the
    // reads below.
    int32_t length = 0;
    EXPECT_EQ(ring.Read(nullptr, &length), 1);
    EXPECT_EQ(length, 12);
    char small[11];
    length = sizeof small;
    EXPECT_EQ(ring.Read(small, &length), 0);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(ReadOne(ring), "twelve bytes");
    EXPECT_EQ(ReadOne(ring), "next");

    // On an empty ring the length comes back as 0, which tells "nothing there" apart from "buffer
    // too small", where it is the size needed.
    length = 55;
    EXPECT_EQ(ring.Read(small, &length), 0);
    EXPECT_EQ(length, 0);
}

TEST(RingBufferTest, RecordsStraddlingTheEndReadBackWhole) {
    RingBuffer ring;
    ASSERT_EQ(ring.Allocate(32), 1);
    // A filler moves the next record's start through every position from 4 to 31, so that
    // first its bytes and then its length prefix cross the end of the buffer.
    for (int filler = 0; filler <= 27; ++filler) {
        SCOPED_TRACE(filler);
        ring.Clear();
        ASSERT_EQ(Write(ring, Bytes(filler, filler)), 1);
        ASSERT_EQ(ReadOne(ring), Bytes(filler, filler));
        // This record takes 24 of the 32 bytes and starts at 4 + filler. Its data crosses the end
        // from filler 5 on, and its prefix does from 25 on, where the start is 29 or later.
        ASSERT_EQ(Write(ring, Bytes(20, 100 + filler)), 1);
        EXPECT_EQ(ReadOne(ring), Bytes(20, 100 + filler));
        EXPECT_EQ(ring.IsEmpty(), 1);
    }
}

TEST(RingBufferTest, RefusesNegativeLengthsAndWorksOnlyWithABuffer) {
    RingBuffer ring;
    EXPECT_EQ(Write(ring, ""), 0);
    EXPECT_EQ(ReadOne(ring), "<none>");
    EXPECT_EQ(ring.IsEmpty(), 1);
    EXPECT_EQ(ring.Allocate(0), 0);
    EXPECT_EQ(ring.Allocate(-5), 0);
    EXPECT_EQ(Write(ring, ""), 0);

    ASSERT_EQ(ring.Allocate(64), 1);
    EXPECT_EQ(ring.Write("abc", -1), 0);
    // Adding the 4-byte prefix to this length overflows 32 bits, so the check for room must not
    // rest on that sum.
    EXPECT_EQ(ring.Write("abc", INT32_MAX), 0);
    EXPECT_EQ(ring.IsEmpty(), 1);
    ASSERT_EQ(Write(ring, "abc"), 1);
    ring.Clear();
    EXPECT_EQ(ring.IsEmpty(), 1);
    ASSERT_EQ(Write(ring, "abc"), 1);
    ring.Free();
    EXPECT_EQ(ring.IsEmpty(), 1);
    EXPECT_EQ(Write(ring, "abc"), 0);
}

TEST(RingBufferTest, OneWriterAndOneReaderThreadPassEveryRecordInOrder) {
    constexpr int kRecords = 20000;
    RingBuffer ring;
    ASSERT_EQ(ring.Allocate(257), 1);
    // 37 and 120 share no factor, so 120 records in a row have every size from 0 to 119 once, the
    // empty record included.
    auto size_of = [](int i) { return (i * 37) % 120; };

    // Lets the reader release a writer that is waiting for room; without it the join below would
    // never return after a failure.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < kRecords && !stop; ++i) {
            std::string s = Bytes(size_of(i), i);
            while (!Write(ring, s) && !stop) std::this_thread::yield();
        }
    });
    std::vector<int> wrong;
    std::string buffer(120, '\0');
    for (int i = 0; i < kRecords;) {
        int32_t length = static_cast<int32_t>(buffer.size());
        if (!ring.Read(buffer.data(), &length)) {
            if (length != 0) {  // never a record too large for the buffer
                ADD_FAILURE() << "record " << i << " claims " << length << " bytes";
                stop = true;
                break;
            }
            // The ring is empty for now; i is not advanced, so the same record is asked for again.
            std::this_thread::yield();
            continue;
        }
        if (buffer.substr(0, static_cast<size_t>(length)) != Bytes(size_of(i), i)) wrong.push_back(i);
        ++i;
    }
    writer.join();
    // wrong[0] is evaluated only when the check fails, and then there is at least one entry.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " records came back wrong, the first " << wrong[0];
    EXPECT_EQ(ring.IsEmpty(), 1);
}

}  // namespace
}  // namespace qorse
