#pragma once
// UNPAUSE_ARMY and UNPAUSEALL_ARMY: a paused army keeps its planned path until one of these
// releases it, on every computer at the same tick.

#include <cstdint>
#include <span>

#include "messages/game_message.h"
#include "messages/payloads.h"

namespace qorse {

class Game;

GameMessage EncodeUnpauseArmy(int32_t army);
GameMessage EncodeUnpauseAllArmies(int32_t player);
bool DecodeUnpauseArmy(MessageView msg, int32_t* army);
bool DecodeUnpauseAllArmies(MessageView msg, int32_t* player);

// Post the message; 0 when it could not be posted.
int SendUnpauseArmy(Game& game, int32_t army);
int SendUnpauseAllArmies(Game& game, int32_t player);

// The handlers' effects: the paused bit cleared (every army of the player, held ones too).
void OnUnpauseArmy(Game& game, int32_t army);
void OnUnpauseAllArmies(Game& game, int32_t player);

std::span<const MessageHandlerEntry<Game>> SelectionMessageHandlers();

}  // namespace qorse
