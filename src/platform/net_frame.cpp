#include "platform/net_frame.h"

#include "platform/record_io.h"

namespace qorse::platform {

namespace {

constexpr size_t kRosterEntrySize = 1 + kPlayerNameSize + 6 + 4;
constexpr size_t kRosterHeadSize = 1 + 4 + 1;  // count, flags, next id

// The body sizes a kind allows: [minimum, maximum].
bool BodySizeFits(FrameKind kind, size_t n) {
    switch (kind) {
        case FrameKind::kHello: return n == kHelloBodySize;
        case FrameKind::kWelcome: return n == kWelcomeBodySize;
        case FrameKind::kRefuse: return n == 1;
        case FrameKind::kRoster: return n >= kRosterHeadSize + kRosterEntrySize &&
                                        (n - kRosterHeadSize) % kRosterEntrySize == 0 &&
                                        (n - kRosterHeadSize) / kRosterEntrySize <= kMaxPlayers;
        case FrameKind::kData: return n >= 1 && n <= kMaxDataBody;
        case FrameKind::kPeer: return n == kPeerBodySize;
        case FrameKind::kAlive: return n == 0;
        case FrameKind::kLostLink:
        case FrameKind::kDropped: return n == 1;
    }
    return false;
}

bool KnownKind(uint8_t k) { return k >= 1 && k <= 9; }

bool ValidId(uint8_t id) { return id < kMaxPlayers || id == kNoPlayer; }

}  // namespace

FrameResult ParseFrame(std::span<const uint8_t> bytes, Frame* out, size_t* consumed, const char** why) {
    RecordReader in(bytes);
    uint16_t length = 0;
    if (!in.ReadU16(&length)) return FrameResult::kNeedMore;
    // The smallest frame has its three header bytes; the largest is a whole game message.
    if (length < kFrameHeaderSize - 2 || length > kFrameHeaderSize - 2 + kMaxDataBody) {
        *why = "frame length out of range";
        return FrameResult::kBad;
    }
    if (bytes.size() < 2u + length) return FrameResult::kNeedMore;
    *consumed = 2u + length;
    uint8_t kind = 0, from = 0, to = 0;
    in.ReadU8(&kind);
    in.ReadU8(&from);
    in.ReadU8(&to);
    std::span<const uint8_t> body;
    in.ReadSpan(length - 3u, &body);
    if (!KnownKind(kind)) {
        *why = "unknown frame kind";
        return FrameResult::kUnknown;
    }
    if (!ValidId(from) || !ValidId(to)) {
        *why = "player id out of range";
        return FrameResult::kUnknown;
    }
    const auto k = static_cast<FrameKind>(kind);
    if (!BodySizeFits(k, body.size())) {
        *why = "wrong body size for its kind";
        return FrameResult::kUnknown;
    }
    out->kind = k;
    out->from = from;
    out->to = to;
    out->body = body;
    return FrameResult::kFrame;
}

std::vector<uint8_t> BuildFrame(FrameKind kind, uint8_t from, uint8_t to, std::span<const uint8_t> body) {
    RecordWriter w;
    w.WriteU16(static_cast<uint16_t>(3 + body.size()));
    w.WriteU8(static_cast<uint8_t>(kind));
    w.WriteU8(from);
    w.WriteU8(to);
    w.WriteBytes(body);
    return w.Take();
}

bool DecodeRoster(std::span<const uint8_t> body, Roster* out) {
    RecordReader in(body);
    uint8_t count = 0;
    if (!in.ReadU8(&count) || count < 1 || count > kMaxPlayers || !in.ReadU32(&out->flags) ||
        !in.ReadU8(&out->next_id) || out->next_id > kMaxPlayers)
        return false;
    out->players.clear();
    unsigned seen = 0;
    for (int i = 0; i < count; ++i) {
        RosterEntry e;
        if (!in.ReadU8(&e.id) || e.id >= kMaxPlayers || e.id >= out->next_id || (seen & (1u << e.id)) ||
            !in.ReadFixedString(kPlayerNameSize, &e.name) || !in.ReadBytes(reinterpret_cast<uint8_t*>(&e.address.ip), 4) ||
            !in.ReadU16(&e.address.port) || e.address.port == 0 || !in.ReadU32(&e.key))
            return false;
        seen |= 1u << e.id;
        out->players.push_back(std::move(e));
    }
    return in.remaining() == 0;
}

std::vector<uint8_t> EncodeRoster(const Roster& roster) {
    RecordWriter w;
    w.WriteU8(static_cast<uint8_t>(roster.players.size()));
    w.WriteU32(roster.flags);
    w.WriteU8(roster.next_id);
    for (const RosterEntry& e : roster.players) {
        w.WriteU8(e.id);
        w.WriteFixedString(e.name, kPlayerNameSize);
        w.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(&e.address.ip), 4));
        w.WriteU16(e.address.port);
        w.WriteU32(e.key);
    }
    return w.Take();
}

}  // namespace qorse::platform
