// Reads arbitrary bytes as the TCP stand-in reads a connection: frame after frame, skipping
// the frames it refuses, until a frame needs more bytes or the stream cannot be followed. A
// frame never reaches past the bytes, its body fits its kind, and a roster that decodes
// names each player once and encodes back to a body of the same size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "platform/net_frame.h"

using namespace qorse::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    size_t at = 0;
    while (at < bytes.size()) {
        Frame frame;
        size_t consumed = 0;
        const char* why = "";
        const FrameResult r = ParseFrame(bytes.subspan(at), &frame, &consumed, &why);
        if (r == FrameResult::kNeedMore || r == FrameResult::kBad) break;
        Check(consumed >= 5 && consumed <= bytes.size() - at);
        if (r == FrameResult::kFrame) {
            Check(frame.body.data() >= bytes.data() + at && frame.body.data() + frame.body.size() <= bytes.data() + at + consumed);
            Check(frame.body.size() <= kMaxDataBody);
            if (frame.kind == FrameKind::kRoster) {
                Roster roster;
                if (DecodeRoster(frame.body, &roster)) {
                    unsigned seen = 0;
                    for (const RosterEntry& e : roster.players) {
                        Check(e.id < kMaxPlayers && e.id < roster.next_id && !(seen & (1u << e.id)) &&
                              e.name.size() <= kPlayerNameSize && e.address.port != 0);
                        seen |= 1u << e.id;
                    }
                    Check(EncodeRoster(roster).size() == frame.body.size());
                }
            }
            const std::vector<uint8_t> again = BuildFrame(frame.kind, frame.from, frame.to, frame.body);
            Check(again.size() == consumed);
        }
        at += consumed;
    }
    return 0;
}
