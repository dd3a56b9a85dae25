#pragma once
// The combat session's game messages: START_COMBAT (a battle set up on every computer), GO
// (the go countdown), LEAVE_COMBAT (the combat computers leave the combat map) and
// END_COMBAT (the outcome applied everywhere). Encoding, decoding and the handlers.

#include <span>

#include "combat/combat_session.h"
#include "messages/game_message.h"
#include "messages/payloads.h"

namespace qorse {

class Game;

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
