#pragma once
// The game core's messages: the tick interval, the end of a turn, a player's resource, name
// and leader. Each is encoded by its sender, decoded from a received record and handled by
// the Game, all in game_messages.cpp; the dispatcher enters the rows of GameMessageHandlers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "messages/game_message.h"
#include "messages/payloads.h"

namespace qorse {

class Game;

struct TickTimeMessage {
    int32_t ms = 0;
    bool operator==(const TickTimeMessage&) const = default;
};

struct EndTurnMessage {
    int32_t player = 0;
    bool operator==(const EndTurnMessage&) const = default;
};

struct SetPlayerDataMessage {
    int32_t player = 0;
    int32_t kind = 0;
    int32_t resource = 0;
    int32_t value = 0;
    bool operator==(const SetPlayerDataMessage&) const = default;
};

struct SetPlayerNameMessage {
    int32_t player = 0;
    std::string name;  // up to 31 characters travel; the handler keeps 30
    bool operator==(const SetPlayerNameMessage&) const = default;
};

struct SetLeaderMessage {
    int32_t sprite_id = 0;
    int32_t unit_index = 0;
    bool operator==(const SetLeaderMessage&) const = default;
};

// A record built for posting, its used length the type's full size; a name longer than its
// field is cut.
GameMessage Encode(const TickTimeMessage& m);
GameMessage Encode(const EndTurnMessage& m);
GameMessage Encode(const SetPlayerDataMessage& m);
GameMessage Encode(const SetPlayerNameMessage& m);
GameMessage Encode(const SetLeaderMessage& m);

// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, TickTimeMessage* out);
bool Decode(MessageView msg, EndTurnMessage* out);
bool Decode(MessageView msg, SetPlayerDataMessage* out);
bool Decode(MessageView msg, SetPlayerNameMessage* out);
bool Decode(MessageView msg, SetLeaderMessage* out);

// The handlers of the game core's messages, one row per type.
std::span<const MessageHandlerEntry<Game>> GameMessageHandlers();

}  // namespace qorse
