#pragma once
// The game core's messages: map edits, units added and exchanged, path requests and paths,
// stopped armies, the tick interval, the end of a turn, a player's resource, name and leader. Each is encoded by its sender, decoded from a received record and handled by
// the Game, all in game_messages.cpp; the dispatcher enters the rows of GameMessageHandlers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/game_parts.h"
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

struct SetElevationMessage {
    int32_t x = 0;
    int32_t y = 0;
    float elevation = 0.0f;
    // Bit for bit, so that a NaN compares equal to itself.
    bool operator==(const SetElevationMessage& o) const;
};

struct SetTerrainMessage {
    int32_t x = 0;
    int32_t y = 0;
    int32_t type = 0;
    bool operator==(const SetTerrainMessage&) const = default;
};

struct AddUnitMessage {
    int32_t x = 0;
    int32_t y = 0;
    int32_t player = 0;
    int32_t unit_type = 0;
    int32_t facing = -1;
    bool operator==(const AddUnitMessage&) const = default;
};

// SWITCH_UNITS, SWITCH_COMMANDERS and SET_UNIT_COMMANDER: an army and two of its indexes.
struct UnitPairMessage {
    int type = SWITCH_UNITS;
    int32_t army = 0;
    int32_t first = 0;
    int32_t second = 0;
    bool operator==(const UnitPairMessage&) const = default;
};

struct FindMoveMessage {
    PathRequestHead head;
    uint32_t mode = 0;
    bool operator==(const FindMoveMessage&) const = default;
};

// MOVE_ARMY: the order with its steps unpacked, one direction a byte. A step count outside
// 0..400 or a step that is not a direction 0..7 does not decode.
struct MoveArmyMessage {
    PathOrder order;
    bool operator==(const MoveArmyMessage&) const = default;
};

struct StopArmyMessage {
    int32_t army = 0;
    int32_t unused = 0;
    bool operator==(const StopArmyMessage&) const = default;
};

struct PaintElevationMessage {
    int32_t location = 0;
    int32_t type = 0;
    float change = 0.0f;
    // Bit for bit, so that a NaN compares equal to itself.
    bool operator==(const PaintElevationMessage& o) const;
};

struct PaintTerrainMessage {
    int32_t location = 0;
    int32_t type = 0;
    bool operator==(const PaintTerrainMessage&) const = default;
};

// A record built for posting, its used length the type's full size; a name longer than its
// field is cut.
GameMessage Encode(const SetElevationMessage& m);
GameMessage Encode(const SetTerrainMessage& m);
GameMessage Encode(const AddUnitMessage& m);
GameMessage Encode(const UnitPairMessage& m);
GameMessage Encode(const FindMoveMessage& m);
// Packs the steps behind the count two a byte, even steps in the low half.
GameMessage Encode(const MoveArmyMessage& m);
GameMessage Encode(const StopArmyMessage& m);
GameMessage Encode(const PaintElevationMessage& m);
GameMessage Encode(const PaintTerrainMessage& m);
GameMessage Encode(const TickTimeMessage& m);
GameMessage Encode(const EndTurnMessage& m);
GameMessage Encode(const SetPlayerDataMessage& m);
GameMessage Encode(const SetPlayerNameMessage& m);
GameMessage Encode(const SetLeaderMessage& m);

// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, SetElevationMessage* out);
bool Decode(MessageView msg, SetTerrainMessage* out);
bool Decode(MessageView msg, AddUnitMessage* out);
// Any of the three types it carries.
bool Decode(MessageView msg, UnitPairMessage* out);
bool Decode(MessageView msg, FindMoveMessage* out);
bool Decode(MessageView msg, MoveArmyMessage* out);
bool Decode(MessageView msg, StopArmyMessage* out);
bool Decode(MessageView msg, PaintElevationMessage* out);
bool Decode(MessageView msg, PaintTerrainMessage* out);
bool Decode(MessageView msg, TickTimeMessage* out);
bool Decode(MessageView msg, EndTurnMessage* out);
bool Decode(MessageView msg, SetPlayerDataMessage* out);
bool Decode(MessageView msg, SetPlayerNameMessage* out);
bool Decode(MessageView msg, SetLeaderMessage* out);

// The handlers of the game core's messages, one row per type.
std::span<const MessageHandlerEntry<Game>> GameMessageHandlers();

}  // namespace qorse
