/*
 * Checks the fixed byte layout of a game message and its way over the wire. A record is built with
 * setters, trimmed to its last non-zero payload byte, and sent as that many bytes; the receiver
 * validates them, restores the record and raises it to full size. The tests follow that path, with
 * the refusals at each bound. The used length lies behind the payload and does not travel, so the
 * receiver takes it from the number of bytes that arrived.
 */
#include "net/message_wire.h"

#include <gtest/gtest.h>

#include <vector>

#include "messages/message_types.h"

namespace qorse::net {
namespace {

// Takes the half-open range from `from` up to but not including `to`. The braces pick the vector's
// range constructor, because pointers cannot become uint8_t elements.
std::vector<uint8_t> Bytes(const GameMessage& m, int from, int to) {
    return {m.data() + from, m.data() + to};
}

TEST(GameMessage, FreshRecordForBuilding) {
    const GameMessage m(SET_ARMY_DATA);
    EXPECT_EQ(m.type(), SET_ARMY_DATA);
    EXPECT_EQ(m.posted_marker(), 255);
    EXPECT_EQ(m.stamp(), (TickStamp{kUnscheduled, 0, kNoTick}));
    // The stamp's -2, 0, -1 little-endian at offset 9; everything else 0.
    const std::vector<uint8_t> stamp = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(m, 9, 21), stamp);
    // The payload starts at offset 21, and the used length behind it is 0 as well until the
    // message is trimmed.
    for (int i = 21; i < kGameMessageSize; ++i) ASSERT_EQ(m.data()[i], 0) << i;
}

TEST(GameMessage, FieldsAtTheirOffsetsLittleEndian) {
    GameMessage m;
    // Every byte written to the head is different, so a swapped byte order or a shifted field
    // shows up in the comparison.
    m.set_id(0x04030201);
    m.set_type(0x05);
    m.set_sequence(0x06);
    m.set_posted_marker(0x07);
    m.set_phase(0x08);
    m.set_flags(0x09);
    m.set_stamp({0x13121110, 0x17161514, 0x1B1A1918});
    m.SetPayloadI32(0, 0x24232221);
    m.SetPayloadI16(4, 0x2625);
    // 235 is the last payload offset: 21 + 235 = 256, directly before the used length at 257.
    m.SetPayloadU8(235, 0x99);
    m.set_used_length(0x30201);
    const std::vector<uint8_t> head = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                       0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26};
    EXPECT_EQ(Bytes(m, 0, 27), head);
    EXPECT_EQ(m.data()[256], 0x99);
    EXPECT_EQ(Bytes(m, 257, 261), (std::vector<uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(m.PayloadI16(4), 0x2625);
    // The sender is the low byte of the id 0x04030201.
    EXPECT_EQ(m.sender(), 1);
}

TEST(GameMessage, PayloadFieldsOutsideThePayloadAreRefused) {
    GameMessage m;
    m.SetPayloadI32(233, -1);  // would reach byte 237
    m.SetPayloadI32(-1, -1);
    for (int i = 21; i < kGameMessageSize; ++i) ASSERT_EQ(m.data()[i], 0) << i;
    // A refused read gives 0, the same as a field that really holds 0.
    EXPECT_EQ(m.PayloadI32(233), 0);
    uint8_t out[4];
    // Four bytes from 234 would end at 238, past the 236 payload bytes; from 232 they end exactly
    // at 236.
    EXPECT_FALSE(m.ReadPayload(234, out));
    EXPECT_TRUE(m.ReadPayload(232, out));
}

TEST(GameMessage, TrimmingKeepsUpToTheLastNonZeroMeaningfulByte) {
    struct Case {
        int type;
        int set_offset;  // payload offset of a byte set to 1, -1 none
        int used;
    };
    const Case cases[] = {
        {SET_ARMY_DATA, -1, 21},   // all zero
        {SET_ARMY_DATA, 0, 22},
        {SET_ARMY_DATA, 15, 37},   // the last of 16 bytes
        {SET_ARMY_DATA, 16, 21},   // beyond the payload size: not looked at
        {MOVE_ARMY, 235, 257},
        {READY, 0, 22},
    };
    for (const Case& c : cases) {
        GameMessage m(c.type);
        if (c.set_offset >= 0) m.SetPayloadU8(c.set_offset, 1);
        TrimMessage(m);
        // The length is 21 plus the last non-zero offset plus one, so offset 15 gives 37. An
        // all-zero payload leaves the bare header of 21, even for a type that has a payload.
        EXPECT_EQ(m.used_length(), c.used) << c.type << " " << c.set_offset;
        EXPECT_EQ(m.WireBytes().size(), static_cast<size_t>(c.used));
    }
}

TEST(GameMessage, TrimmedCopyIsRestoredBitIdentical) {
    GameMessage sent(SET_UNIT_DATA);  // 20 payload bytes
    sent.set_id(2 + 256 * 7);
    sent.set_phase(1);
    sent.SetPayloadI32(0, 12345);
    sent.SetPayloadI32(8, -2);
    // bytes 12..19 are a zero last field
    TrimMessage(sent);
    // -2 fills bytes 8 to 11 with non-zero values, so 12 payload bytes stay and the 8 zero bytes
    // behind them are cut.
    ASSERT_EQ(sent.used_length(), 21 + 12);

    GameMessage received;
    ASSERT_EQ(RestoreReceived(sent.WireBytes(), &received), nullptr);
    EXPECT_EQ(received.used_length(), 33);
    RaiseToFullSize(received);
    EXPECT_EQ(received.used_length(), MessageSize(SET_UNIT_DATA));
    // 41 is 21 + 20, the full message. The comparison has to end before the used length field,
    // which is 33 in the sent record and 41 in the raised one.
    EXPECT_EQ(Bytes(received, 0, 41), Bytes(sent, 0, 41));
}

TEST(GameMessage, ReceivedCopiesAreChecked) {
    struct Case {
        const char* what;
        int length;
        int type;
        int sender;
        int phase;
        bool accepted;
    };
    const Case cases[] = {
        {"good", 25, SET_ARMY_DATA, 3, 1, true},
        {"shortest", 21, READY, 1, 2, true},
        {"longest", 257, MOVE_ARMY, 4, 0, true},
        {"too short", 20, SET_ARMY_DATA, 1, 1, false},
        {"too long", 258, MOVE_ARMY, 1, 1, false},
        {"type 0", 25, 0, 1, 1, false},
        {"type 98", 25, 98, 1, 1, false},
        {"sender 0", 25, SET_ARMY_DATA, 0, 1, false},
        {"sender 5", 25, SET_ARMY_DATA, 5, 1, false},
        {"phase 3", 25, SET_ARMY_DATA, 1, 3, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> wire(static_cast<size_t>(c.length), 0);
        if (wire.size() > 8) {
            wire[0] = static_cast<uint8_t>(c.sender);
            // Gives the id a serial of 9 above the sender byte, so "sender 0" is a non-zero id
            // that still has no valid computer.
            wire[1] = 9;
            wire[4] = static_cast<uint8_t>(c.type);
            wire[7] = static_cast<uint8_t>(c.phase);
        }
        // Starts as a record of another type, so a refused copy that had written even part of its
        // data would differ from `before`.
        GameMessage out(ORDERS);
        const GameMessage before = out;
        const char* reason = RestoreReceived(wire, &out);
        EXPECT_EQ(reason == nullptr, c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(out.used_length(), c.length) << c.what;
        } else {
            EXPECT_EQ(out, before) << c.what;
        }
    }
}

}  // namespace
}  // namespace qorse::net
