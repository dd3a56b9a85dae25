/*
 * Trims trailing zero payload bytes before a message is sent and undoes this on arrival.
 * RestoreReceived zeroes the whole record before copying the bytes, so RaiseToFullSize later needs
 * to change only the length.
 */
#include "net/message_wire.h"

#include <algorithm>
#include <cstdio>

#include "messages/message_types.h"

namespace qorse::net {

void TrimMessage(GameMessage& msg) {
    const int last = kHeaderSize + MessageTypeOf(msg.type()).payload_bytes - 1;
    const uint8_t* bytes = msg.data();
    // With 8 payload bytes the scan starts at offset 28; if offset 23 holds the last non-zero
    // byte, the used length becomes 24. Zeros before that byte are kept.
    int used = kHeaderSize;
    for (int i = last; i >= kHeaderSize; --i) {
        if (bytes[i] != 0) {
            used = i + 1;
            break;
        }
    }
    msg.set_used_length(used);
}

void RaiseToFullSize(GameMessage& msg) {
    const int full = MessageSize(msg.type());
    // A length already above the type's full size stays as it is.
    if (msg.used_length() < full) msg.set_used_length(full);
}

const char* CheckRecord(const GameMessage& msg) {
    if (!IsValidMessageType(msg.type())) return "unknown message type";
    if (msg.used_length() < kHeaderSize || msg.used_length() > kMaxUsedLength) return "used length out of range";
    if (msg.sender() < 1 || msg.sender() > 4) return "sender out of range";
    if (msg.phase() > 2) return "phase out of range";
    return nullptr;
}

const char* RestoreReceived(std::span<const uint8_t> wire, GameMessage* out) {
    if (wire.size() < static_cast<size_t>(kHeaderSize) || wire.size() > static_cast<size_t>(kMaxUsedLength))
        return "used length out of range";
    // Everything past the received bytes is 0, which covers the restoring of trimmed payload.
    GameMessage m;
    std::memset(m.data(), 0, kGameMessageSize);
    std::memcpy(m.data(), wire.data(), wire.size());
    m.set_used_length(static_cast<int32_t>(wire.size()));
    // The caller's record is written only after this check, so a refused message leaves it
    // unchanged.
    if (const char* reason = CheckRecord(m)) return reason;
    *out = m;
    return nullptr;
}

std::string DescribeMessage(const GameMessage& msg) {
    char text[64];
    // The tick prints as signed: 0xFFFFFFFF shows as -1.
    std::snprintf(text, sizeof text, " id=%u tick=%d", msg.id(), static_cast<int32_t>(msg.execute_tick()));
    return GetMessageName(msg.type()) + text;
}

}  // namespace qorse::net
