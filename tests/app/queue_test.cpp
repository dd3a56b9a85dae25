// The circular record queue: capacity, wrapping, walking, sorting, and a queue without buffers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/queue.h"
#include "support/log_reader.h"

namespace qorse {
namespace {

// Records of 8 bytes: a sort key and a sequence number.
struct Rec {
    // KeyOf reads the first four bytes of a record, so key has to stay the first member.
    int32_t key;
    int32_t seq;
};

// A slot is handed out as raw bytes; memcpy reads the key without assuming that the pointer is
// aligned for an int32_t.
int32_t KeyOf(const uint8_t* r) {
    int32_t k;
    std::memcpy(&k, r, 4);
    return k;
}

// The queue receives only an address, so it must have been set up with a record size of 8 to match
// Rec. r is gone after the return, which works because the queue keeps a copy.
int Push(Queue& q, int32_t key, int32_t seq) {
    Rec r{key, seq};
    return q.Push(&r);
}

// Pops until the queue reports empty, so the records are gone afterwards and any check of Head,
// Tail or Count has to come first.
std::vector<Rec> Drain(Queue& q) {
    std::vector<Rec> out;
    Rec r;
    while (q.Pop(&r)) out.push_back(r);
    return out;
}

TEST(QueueTest, HoldsOneRecordFewerThanItsCapacity) {
    Queue q;
    ASSERT_EQ(q.Init(1000, 261), 1);
    std::vector<uint8_t> record(261, 0xAB);
    // 999 records go into 1000 slots and the next push is refused, so Tail stops at 999 and does
    // not come round to Head at 0.
    for (int i = 0; i < 999; ++i) ASSERT_EQ(q.Push(record.data()), 1) << i;
    EXPECT_EQ(q.Push(record.data()), 0);
    EXPECT_EQ(q.Count(), 999);
    EXPECT_EQ(q.Tail(), 999);
}

TEST(QueueTest, CountAndOrderAcrossTheWrap) {
    Queue q;
    ASSERT_EQ(q.Init(1000, 8), 1);
    Rec r;
    // Each pair moves Head and Tail on by one, to slot 998. The five records that follow use slots
    // 998, 999, 0, 1 and 2, which leaves Tail at 3 and a count of 3 - 998 + 1000 = 5.
    for (int i = 0; i < 998; ++i) {
        Push(q, i, i);
        ASSERT_EQ(q.Pop(&r), 1);
    }
    for (int i = 0; i < 5; ++i) Push(q, 100 + i, i);
    EXPECT_EQ(q.Head(), 998);
    EXPECT_EQ(q.Tail(), 3);
    EXPECT_EQ(q.Count(), 5);
    std::vector<Rec> got = Drain(q);
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[static_cast<size_t>(i)].key, 100 + i);
    EXPECT_EQ(q.Pop(&r), 0);
}

TEST(QueueTest, WalkingLeavesRecordsAndTakeHeadKeepsThemReadable) {
    Queue q;
    ASSERT_EQ(q.Init(4, 8), 1);
    Push(q, 1, 0);
    Push(q, 2, 0);
    Push(q, 3, 0);
    std::vector<int32_t> walked;
    // The walk moves this copy and not the queue's own head, so all three records are still there
    // afterwards.
    int32_t cursor = q.Head();
    while (uint8_t* rec = q.Next(&cursor)) walked.push_back(KeyOf(rec));
    EXPECT_EQ(walked, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(q.Count(), 3);

    int32_t saved = q.Head();
    uint8_t* first = q.TakeHead();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KeyOf(first), 1);
    EXPECT_EQ(q.Count(), 2);
    // TakeHead only moves the head past the record and leaves its bytes in place, so restoring the
    // saved head brings the record back.
    q.SetHead(saved);
    EXPECT_EQ(q.Count(), 3);

    // The slots are 0 to 3, so 4 is the first invalid cursor; likewise a head of -1 is ignored.
    int32_t outside = 4;
    EXPECT_EQ(q.Next(&outside), nullptr);
    q.SetHead(-1);
    EXPECT_EQ(q.Head(), saved);
}

TEST(QueueTest, SortIsStableAndWorksAcrossTheWrap) {
    Queue q;
    ASSERT_EQ(q.Init(8, 8), 1);
    Rec r;
    for (int i = 0; i < 5; ++i) {  // start the records near the end of the slots
        Push(q, 0, 0);
        q.Pop(&r);
    }
    const int32_t keys[] = {3, 1, 2, 1, 3, 0, 2};
    // Seven records, the most that 8 slots hold, start at slot 5 and run through 7 into 0 to 3.
    // seq records the order of insertion, so equal keys must come out with seq rising, such as {1,
    // 1} before {1, 3}.
    for (int32_t i = 0; i < 7; ++i) Push(q, keys[i], i);
    q.Sort([](const uint8_t* a, const uint8_t* b) { return KeyOf(a) - KeyOf(b); });
    EXPECT_EQ(q.Head(), 5);
    std::vector<Rec> got = Drain(q);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const Rec& g : got) pairs.emplace_back(g.key, g.seq);
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{
                         {0, 5}, {1, 1}, {1, 3}, {2, 2}, {2, 6}, {3, 0}, {3, 4}}));
}

TEST(QueueTest, SortWithAllEqualChangesNothingInOnePass) {
    Queue q;
    ASSERT_EQ(q.Init(10, 8), 1);
    for (int32_t i = 0; i < 6; ++i) Push(q, 6 - i, i);
    int calls = 0;
    q.Sort([&](const uint8_t*, const uint8_t*) {
        ++calls;
        return 0;
    });
    // Six records have five neighbouring pairs; a pass that finds nothing to swap ends the sort.
    EXPECT_EQ(calls, 5);
    std::vector<Rec> got = Drain(q);
    ASSERT_EQ(got.size(), 6u);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(got[static_cast<size_t>(i)].seq, i);

    Push(q, 1, 0);
    q.Sort([&](const uint8_t*, const uint8_t*) {
        ++calls;
        return 1;
    });
    EXPECT_EQ(calls, 5);  // a single record is never compared
}

TEST(QueueTest, InvalidParametersAreReportedAndLeaveNoBuffers) {
    testing::DebugCapture debug;
    Queue q;
    ASSERT_EQ(q.Init(4, 8), 1);
    // Gives the first bad Init something to discard: the count must drop to 0 even though the
    // earlier setup was valid.
    Push(q, 1, 1);
    const std::pair<int32_t, int32_t> bad[] = {{0, 8}, {4, 0}, {-1, 8}, {4, -8}};
    for (const auto& [capacity, size] : bad) {
        EXPECT_EQ(q.Init(capacity, size), 0);
        EXPECT_EQ(q.Count(), 0);
        EXPECT_EQ(Push(q, 1, 1), 0);
    }
    std::string line = "Queue::Init - invalid parameters\r\n";
    // One line for each of the four failed Init calls; the refused pushes add none.
    EXPECT_EQ(debug.Text(), line + line + line + line);
}

TEST(QueueTest, WithoutBuffersEveryOperationDoesNothing) {
    Queue fresh;
    Queue freed;
    ASSERT_EQ(freed.Init(16, 8), 1);
    Push(freed, 1, 1);
    freed.Free();
    // Free keeps the capacity and record size, so these do not tell whether the queue has buffers.
    EXPECT_EQ(freed.Capacity(), 16);
    EXPECT_EQ(freed.RecordSize(), 8);
    Queue huge;
    // The product is about 4.6e18 bytes and would wrap to 1 in 32 bits, so it must be refused and
    // not allocated as a tiny buffer.
    EXPECT_EQ(huge.Init(INT32_MAX, INT32_MAX), 0);

    for (Queue* q : {&fresh, &freed, &huge}) {
        Rec r{};
        EXPECT_EQ(q->Push(&r), 0);
        EXPECT_EQ(q->Pop(&r), 0);
        q->SetHead(3);
        EXPECT_EQ(q->Count(), 0);
        int32_t cursor = 0;
        EXPECT_EQ(q->Next(&cursor), nullptr);
        EXPECT_EQ(q->TakeHead(), nullptr);
        q->Sort([](const uint8_t*, const uint8_t*) { return 1; });
        q->Clear();
        EXPECT_EQ(q->Count(), 0);
    }
}

}  // namespace
}  // namespace qorse
