#pragma once
// Scenarios: the number chosen on the intro screen, which GAME_SETUP carries to every computer
// so that all of them hold it before START_GAME; the procedure that builds the scenario's
// world when the game begins; and the two scenario property bits that every scenario map and
// save game keeps. The scenario maps themselves are the world's (world/scenario_map.h).

#include <cstdint>
#include <span>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "state/scenario_properties.h"

namespace qorse {

class Game;
struct OperatorEntry;


struct GameSetupMessage {
    int32_t scenario = 1;
    bool operator==(const GameSetupMessage&) const = default;
};
inline constexpr auto kGameSetupWire =
    Wire<GameSetupMessage>(GAME_SETUP, Int32<&GameSetupMessage::scenario>("scenario"));
GameMessage Encode(const GameSetupMessage& m);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, GameSetupMessage* out);

// Posts GAME_SETUP with the scenario number; 0 without an App to post through.
int SendGameSetup(Game& game, int32_t scenario);
// GAME_SETUP on every computer: the scenario number is taken, and the local interface goes to
// the set-up screen unless it shows it already.
void OnGameSetup(Game& game, int32_t scenario);

std::span<const MessageHandlerEntry<Game>> ScenarioMessageHandlers();

// selectscenario, currentscenario, setscenarioprocedure, getscenarioprocedure, startgame,
// setscenarioproperty, getscenarioproperty.
std::span<const OperatorEntry> ScenarioOperators();

}  // namespace qorse
