#pragma once
// The combat session's game messages: START_COMBAT (a battle set up on every computer), GO
// (the go countdown), LEAVE_COMBAT (the combat computers leave the combat map) and
// END_COMBAT (the outcome applied everywhere). Encoding, decoding and the handlers.

#include <span>

#include "combat/combat_session.h"
#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"

namespace qorse {

class Game;

// The messages' fields, in payload order.
inline constexpr auto kStartCombatWire = Wire<StartCombatMessage>(
    START_COMBAT, Int32<&StartCombatMessage::attacker>("attacker army id"),
    Int32<&StartCombatMessage::attacker_owner>("attacker owner"), Int32<&StartCombatMessage::defender>("defender id"),
    Int32<&StartCombatMessage::defender_owner>("defender owner"),
    Int32<&StartCombatMessage::attacker_location>("attacker location"),
    Int32<&StartCombatMessage::defender_location>("defender location"), Int32<&StartCombatMessage::seed>("random seed"),
    Int32<&StartCombatMessage::flags>("flags"));
inline constexpr auto kEndCombatWire = Wire<EndCombatMessage>(
    END_COMBAT, Int32<&EndCombatMessage::attacker>("attacker army id"),
    Int32<&EndCombatMessage::object>("object of combat"), Int32<&EndCombatMessage::seed>("random seed"),
    Int16Array<&EndCombatMessage::level_ids>("level ids"), Int16Array<&EndCombatMessage::level_status>("level status"),
    Int32<&EndCombatMessage::flags>("flags"), Int32Array<&EndCombatMessage::attacker_spoils>("attacker spoils"),
    Int32Array<&EndCombatMessage::defender_spoils>("defender spoils"));
inline constexpr auto kLeaveCombatWire =
    Wire<LeaveCombatMessage>(LEAVE_COMBAT, Byte<&LeaveCombatMessage::attacker_player>("attacker player"),
                             Byte<&LeaveCombatMessage::defender_player>("defender player"));
inline constexpr auto kGoWire = Wire<GoMessage>(GO, Int32<&GoMessage::kind>("kind"), Int32<&GoMessage::player>("player"),
                                                Int32<&GoMessage::countdown>("countdown"));

GameMessage Encode(const StartCombatMessage& m);
GameMessage Encode(const GoMessage& m);
GameMessage Encode(const LeaveCombatMessage& m);
GameMessage Encode(const EndCombatMessage& m);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, StartCombatMessage* out);
bool Decode(MessageView msg, GoMessage* out);
bool Decode(MessageView msg, LeaveCombatMessage* out);
bool Decode(MessageView msg, EndCombatMessage* out);

std::span<const MessageHandlerEntry<Game>> CombatMessageHandlers();

}  // namespace qorse
