#pragma once
// The 261-byte game message: the one unit of the local message queue, of every network send
// and receive, and of the replay file "MESSAGE.DAT". It is kept as its wire bytes and every
// field is read and written little-endian at its fixed offset, so the record in memory, in
// the queue, on the wire and in the file is the same sequence of bytes on every computer.
//
//   0  u32 id (sender computer + 256 x serial)    8  u8 flags (bit 0 from the network,
//   4  u8  type (1..97; 0 = no message)                        bit 1 the sender's own copy)
//   5  u8  sequence (per link)                    9  TickStamp (12 bytes)
//   6  u8  posted marker (255 = built for posting) 21 payload (236 bytes)
//   7  u8  phase (0 none, 1 campaign, 2 combat)  257 i32 used length (21..257)

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qorse {

inline constexpr int kGameMessageSize = 261;
inline constexpr int kHeaderSize = 21;  // everything before the payload
inline constexpr int kPayloadCapacity = 236;
inline constexpr int kMaxUsedLength = kHeaderSize + kPayloadCapacity;  // 257

inline constexpr int kOffsetId = 0;
inline constexpr int kOffsetType = 4;
inline constexpr int kOffsetSequence = 5;
inline constexpr int kOffsetPostedMarker = 6;
inline constexpr int kOffsetPhase = 7;
inline constexpr int kOffsetFlags = 8;
inline constexpr int kOffsetStamp = 9;
inline constexpr int kOffsetPayload = 21;
inline constexpr int kOffsetUsedLength = 257;

inline constexpr uint8_t kPostedMarker = 255;
inline constexpr uint8_t kFlagFromNetwork = 1;
inline constexpr uint8_t kFlagOwnCopy = 2;

// Ticks are unsigned 32-bit values; these two sentinels sort above every real tick.
inline constexpr uint32_t kUnscheduled = 0xFFFFFFFEu;  // an execute tick not given yet (-2)
inline constexpr uint32_t kNoTick = 0xFFFFFFFFu;       // no stop tick, no sent tick (-1)

// The scheduling data at offset 9: execute tick, pending-acknowledge mask (bit n = computer n
// has not acknowledged), the sender's tick when it posted.
struct TickStamp {
    uint32_t execute_tick = kUnscheduled;
    uint32_t pending_mask = 0;
    uint32_t sent_tick = kNoTick;

    bool operator==(const TickStamp&) const = default;
};

namespace message_detail {
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace message_detail

// The field accessors, shared by a record of its own (`GameMessage`) and a view of a record
// held elsewhere (`MessageRef`, a slot of the message queue). `Self::data()` gives the bytes.
template <class Self>
class MessageFields {
    static uint32_t ReadU32(const uint8_t* p) { return message_detail::ReadU32(p); }
    static void WriteU32(uint8_t* p, uint32_t v) { message_detail::WriteU32(p, v); }

public:
    uint32_t id() const { return ReadU32(b() + kOffsetId); }
    void set_id(uint32_t v) { WriteU32(mb() + kOffsetId, v); }
    // The low byte of the id: the computer that built the message.
    int sender() const { return b()[kOffsetId]; }
    int type() const { return b()[kOffsetType]; }
    void set_type(int v) { mb()[kOffsetType] = static_cast<uint8_t>(v); }
    int sequence() const { return b()[kOffsetSequence]; }
    void set_sequence(int v) { mb()[kOffsetSequence] = static_cast<uint8_t>(v); }
    int posted_marker() const { return b()[kOffsetPostedMarker]; }
    void set_posted_marker(int v) { mb()[kOffsetPostedMarker] = static_cast<uint8_t>(v); }
    int phase() const { return b()[kOffsetPhase]; }
    void set_phase(int v) { mb()[kOffsetPhase] = static_cast<uint8_t>(v); }
    int flags() const { return b()[kOffsetFlags]; }
    void set_flags(int v) { mb()[kOffsetFlags] = static_cast<uint8_t>(v); }
    bool from_network() const { return (flags() & kFlagFromNetwork) != 0; }
    bool own_copy() const { return (flags() & kFlagOwnCopy) != 0; }

    TickStamp stamp() const { return {execute_tick(), pending_mask(), sent_tick()}; }
    void set_stamp(const TickStamp& s) {
        set_execute_tick(s.execute_tick);
        set_pending_mask(s.pending_mask);
        set_sent_tick(s.sent_tick);
    }
    uint32_t execute_tick() const { return ReadU32(b() + kOffsetStamp); }
    void set_execute_tick(uint32_t v) { WriteU32(mb() + kOffsetStamp, v); }
    uint32_t pending_mask() const { return ReadU32(b() + kOffsetStamp + 4); }
    void set_pending_mask(uint32_t v) { WriteU32(mb() + kOffsetStamp + 4, v); }
    uint32_t sent_tick() const { return ReadU32(b() + kOffsetStamp + 8); }
    void set_sent_tick(uint32_t v) { WriteU32(mb() + kOffsetStamp + 8, v); }

    int32_t used_length() const { return static_cast<int32_t>(ReadU32(b() + kOffsetUsedLength)); }
    void set_used_length(int32_t v) { WriteU32(mb() + kOffsetUsedLength, static_cast<uint32_t>(v)); }

    // Payload fields by offset from the start of the payload. A field that does not lie
    // wholly inside the 236 payload bytes reads as 0 and is not written.
    uint8_t PayloadU8(int offset) const { return Fits(offset, 1) ? b()[kOffsetPayload + offset] : 0; }
    int16_t PayloadI16(int offset) const {
        if (!Fits(offset, 2)) return 0;
        const uint8_t* p = b() + kOffsetPayload + offset;
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    }
    int32_t PayloadI32(int offset) const {
        return Fits(offset, 4) ? static_cast<int32_t>(ReadU32(b() + kOffsetPayload + offset)) : 0;
    }
    void SetPayloadU8(int offset, uint8_t v) {
        if (Fits(offset, 1)) mb()[kOffsetPayload + offset] = v;
    }
    void SetPayloadI16(int offset, int16_t v) {
        if (!Fits(offset, 2)) return;
        uint8_t* p = mb() + kOffsetPayload + offset;
        p[0] = static_cast<uint8_t>(static_cast<uint16_t>(v));
        p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    void SetPayloadI32(int offset, int32_t v) {
        if (Fits(offset, 4)) WriteU32(mb() + kOffsetPayload + offset, static_cast<uint32_t>(v));
    }
    // False (and nothing copied) unless the range lies inside the payload.
    bool ReadPayload(int offset, std::span<uint8_t> out) const {
        if (!Fits(offset, out.size())) return false;
        if (!out.empty()) std::memcpy(out.data(), b() + kOffsetPayload + offset, out.size());
        return true;
    }
    bool WritePayload(int offset, std::span<const uint8_t> in) {
        if (!Fits(offset, in.size())) return false;
        if (!in.empty()) std::memcpy(mb() + kOffsetPayload + offset, in.data(), in.size());
        return true;
    }

    // The used length as it is sent: the record's field clamped to 21..257.
    int WireLength() const {
        const int32_t n = used_length();
        return n < kHeaderSize ? kHeaderSize : n > kMaxUsedLength ? kMaxUsedLength : n;
    }
    // The first WireLength() bytes: what a provider sends.
    std::span<const uint8_t> WireBytes() const { return {b(), static_cast<size_t>(WireLength())}; }

private:
    static bool Fits(int offset, size_t size) {
        return offset >= 0 && static_cast<size_t>(offset) + size <= static_cast<size_t>(kPayloadCapacity);
    }
    const uint8_t* b() const { return static_cast<const Self*>(this)->data(); }
    uint8_t* mb() { return static_cast<Self*>(this)->data(); }
};

class GameMessage : public MessageFields<GameMessage> {
public:
    // A record for building: every byte 0 except the posted marker (255) and a fresh stamp.
    GameMessage() {
        set_posted_marker(kPostedMarker);
        set_stamp(TickStamp{});
    }
    explicit GameMessage(int type) : GameMessage() { set_type(type); }

    // The record exactly as the bytes give it (a queue slot, a file record, a received copy).
    static GameMessage FromRecord(const uint8_t* record) {
        GameMessage m;
        std::memcpy(m.bytes_.data(), record, m.bytes_.size());
        return m;
    }

    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }
    std::span<const uint8_t, kGameMessageSize> bytes() const { return bytes_; }

    bool operator==(const GameMessage& other) const { return bytes_ == other.bytes_; }

private:
    std::array<uint8_t, kGameMessageSize> bytes_{};
};

// A record of 261 bytes owned by someone else, read in place.
class MessageView : public MessageFields<MessageView> {
public:
    explicit MessageView(const uint8_t* record) : p_(record) {}
    MessageView(const GameMessage& msg) : p_(msg.data()) {}  // NOLINT: a record is a view of itself
    const uint8_t* data() const { return p_; }

private:
    const uint8_t* p_;
};

// A record of 261 bytes owned by someone else (a queue slot), read and changed in place.
class MessageRef : public MessageFields<MessageRef> {
public:
    explicit MessageRef(uint8_t* record) : p_(record) {}
    explicit MessageRef(GameMessage& msg) : p_(msg.data()) {}
    operator MessageView() const { return MessageView(p_); }  // NOLINT
    const uint8_t* data() const { return p_; }
    uint8_t* data() { return p_; }

private:
    uint8_t* p_;
};

}  // namespace qorse
