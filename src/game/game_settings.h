#pragma once
// The small settings and services the Game keeps for the scripts: the difficulty level, each
// faith's starting leader type, the cheat switch, the villain's death counter, fifty reserved
// integers, the show-completed-quests switch, the tick report, the next player to move, and
// the two messages that put an army back into a building and merge two armies.

#include <cstdint>
#include <span>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "script/interpreter.h"

namespace qorse {

class Game;

inline constexpr int32_t kEasyLevel = 0;
inline constexpr int32_t kMediumLevel = 1;
inline constexpr int32_t kHardLevel = 2;
inline constexpr int kFaithCount = 8;
inline constexpr int32_t kLeaderWizard = 0;
inline constexpr int32_t kLeaderWarrior = 1;
inline constexpr int32_t kLeaderThief = 2;

// `Game::NextActivePlayer`: starting after the current player, the first of the next sixteen
// players (cyclic) that is active; the current player when none is. The search of
// `Game::NextTurn`.
int32_t NextActivePlayer(const Game& game);

struct ReenterMessage {
    int32_t army = -1;
    int32_t building = -1;
    bool operator==(const ReenterMessage&) const = default;
};

struct NetMergeMessage {
    int32_t army = -1;
    int32_t other_army = -1;
    bool operator==(const NetMergeMessage&) const = default;
};

// The messages' fields, in payload order.
inline constexpr auto kReenterWire = Wire<ReenterMessage>(
    REENTER, Int32<&ReenterMessage::army>("army id"), Int32<&ReenterMessage::building>("building id"));
inline constexpr auto kNetMergeWire = Wire<NetMergeMessage>(
    NETMERGE, Int32<&NetMergeMessage::army>("army id"), Int32<&NetMergeMessage::other_army>("other army id"));

GameMessage Encode(const ReenterMessage& m);
bool Decode(MessageView msg, ReenterMessage* out);
GameMessage Encode(const NetMergeMessage& m);
bool Decode(MessageView msg, NetMergeMessage* out);

// `Game::SendReenter`, `Game::SendNetMerge`: 0 when the message could not be posted.
int SendReenter(Game& game, int32_t army, int32_t building);
int SendNetMerge(Game& game, int32_t army, int32_t other_army);
// Their handlers on every computer: 1 when both objects exist; otherwise 0, and the
// refusal ("Error: Army #%d failed to re-enter building #%d", "Error: Army #%d failed to
// merge with army #%d") goes to the debug output.
int OnReenter(Game& game, int32_t army, int32_t building);
int OnNetMerge(Game& game, int32_t army, int32_t other_army);
// The rows the game core's handler table enters.
bool msg_Reenter(Game& game, MessageView msg);
bool msg_NetMerge(Game& game, MessageView msg);

// The operators of these settings that need nothing beyond the game core.
std::span<const OperatorEntry> GameSettingsOperators();

}  // namespace qorse
