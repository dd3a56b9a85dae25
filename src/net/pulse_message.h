#pragma once
// PULSE: a computer's lockstep tick, sent to the others every little while so that each knows
// how far the slowest one has got.

#include <cstdint>

#include "messages/game_message.h"
#include "messages/wire_fields.h"

namespace qorse::net {

struct PulseMessage {
    int32_t computer = 0;
    uint32_t tick = 0;  // the sender's lockstep tick
    bool operator==(const PulseMessage&) const = default;
};

inline constexpr auto kPulseWire =
    Wire<PulseMessage>(PULSE, Int32<&PulseMessage::computer>("computer"), Int32<&PulseMessage::tick>("tick"));

inline GameMessage Encode(const PulseMessage& m) { return EncodeWire(kPulseWire, m); }
// False when the record is of another type or does not carry the whole payload (a received
// copy is raised to its full size first).
inline bool Decode(MessageView msg, PulseMessage* out) { return DecodeWire(kPulseWire, msg, out); }

}  // namespace qorse::net
