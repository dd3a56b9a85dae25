// START_COMBAT, GO, LEAVE_COMBAT and END_COMBAT: encoding, decoding and the handlers that
// every computer runs at the same tick. A message that names armies which no longer exist is
// dropped by its handler with a debug line; it still counts as handled.

#include "combat/combat_messages.h"

#include <array>

#include "platform/debug_output.h"

namespace qorse {

namespace {

bool msg_StartCombat(Game& game, MessageView msg) {
    StartCombatMessage m;
    if (!Decode(msg, &m)) return false;
    ApplyStartCombat(game, m);
    return true;
}

bool msg_Go(Game& game, MessageView msg) {
    GoMessage m;
    if (!Decode(msg, &m)) return false;
    ApplyGo(game, m);
    return true;
}

bool msg_LeaveCombat(Game& game, MessageView msg) {
    LeaveCombatMessage m;
    if (!Decode(msg, &m)) return false;
    ApplyLeaveCombat(game, m);
    return true;
}

bool msg_EndCombat(Game& game, MessageView msg) {
    EndCombatMessage m;
    if (!Decode(msg, &m)) return false;
    ApplyEndCombat(game, m);
    return true;
}

constexpr std::array<MessageHandlerEntry<Game>, 4> kCombatMessageHandlers = {{
    {START_COMBAT, msg_StartCombat},
    {END_COMBAT, msg_EndCombat},
    {LEAVE_COMBAT, msg_LeaveCombat},
    {GO, msg_Go},
}};

}  // namespace

std::span<const MessageHandlerEntry<Game>> CombatMessageHandlers() { return kCombatMessageHandlers; }

GameMessage Encode(const StartCombatMessage& m) { return EncodeWire(kStartCombatWire, m); }
GameMessage Encode(const GoMessage& m) { return EncodeWire(kGoWire, m); }
GameMessage Encode(const LeaveCombatMessage& m) { return EncodeWire(kLeaveCombatWire, m); }
GameMessage Encode(const EndCombatMessage& m) { return EncodeWire(kEndCombatWire, m); }

bool Decode(MessageView msg, StartCombatMessage* out) { return DecodeWire(kStartCombatWire, msg, out); }
bool Decode(MessageView msg, GoMessage* out) { return DecodeWire(kGoWire, msg, out); }
bool Decode(MessageView msg, LeaveCombatMessage* out) { return DecodeWire(kLeaveCombatWire, msg, out); }
bool Decode(MessageView msg, EndCombatMessage* out) { return DecodeWire(kEndCombatWire, msg, out); }

}  // namespace qorse
