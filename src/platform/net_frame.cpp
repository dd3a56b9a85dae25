#include "platform/net_frame.h"

#include "platform/record_io.h"

namespace qorse::platform {

namespace {

constexpr size_t kRosterEntrySize = 1 + kPlayerNameSize;

// The body sizes a kind allows: [minimum, maximum].
bool BodySizeFits(FrameKind kind, size_t n) {
    switch (kind) {
        case FrameKind::kHello: return n == 4 + kPlayerNameSize;
        case FrameKind::kWelcome: return n == 1 + kGameNameSize + kDescriptionSize;
        case FrameKind::kRefuse: return n == 1;
        case FrameKind::kRoster: return n >= 1 + kRosterEntrySize && (n - 1) % kRosterEntrySize == 0 &&
                                        (n - 1) / kRosterEntrySize <= kMaxPlayers;
        case FrameKind::kData: return n >= 1 && n <= kMaxDataBody;
    }
    return false;
}

bool KnownKind(uint8_t k) { return k >= 1 && k <= 5; }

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

bool DecodeRoster(std::span<const uint8_t> body, std::vector<RosterEntry>* out) {
    RecordReader in(body);
    uint8_t count = 0;
    if (!in.ReadU8(&count) || count < 1 || count > kMaxPlayers) return false;
    out->clear();
    unsigned seen = 0;
    for (int i = 0; i < count; ++i) {
        RosterEntry e;
        if (!in.ReadU8(&e.id) || e.id >= kMaxPlayers || (seen & (1u << e.id)) ||
            !in.ReadFixedString(kPlayerNameSize, &e.name))
            return false;
        seen |= 1u << e.id;
        out->push_back(std::move(e));
    }
    return in.remaining() == 0;
}

std::vector<uint8_t> EncodeRoster(std::span<const RosterEntry> players) {
    RecordWriter w;
    w.WriteU8(static_cast<uint8_t>(players.size()));
    for (const RosterEntry& e : players) {
        w.WriteU8(e.id);
        w.WriteFixedString(e.name, kPlayerNameSize);
    }
    return w.Take();
}

}  // namespace qorse::platform
