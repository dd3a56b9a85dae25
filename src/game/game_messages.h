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
#include "messages/wire_fields.h"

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

// MOVE_ARMY's steps, two a byte in its last 200 bytes, even steps in the low half; the halves
// behind the step count are 0.
void PutMoveArmySteps(const MoveArmyMessage& m, RecordWriter& w);
bool GetMoveArmySteps(RecordReader& r, MoveArmyMessage& m);

// The messages' fields, in payload order.
inline constexpr auto kSetElevationWire = Wire<SetElevationMessage>(
    SET_ELEVATION, Int32<&SetElevationMessage::x>("x"), Int32<&SetElevationMessage::y>("y"),
    Float32Bits<&SetElevationMessage::elevation>("elevation"));
inline constexpr auto kSetTerrainWire =
    Wire<SetTerrainMessage>(SET_TERRAIN, Int32<&SetTerrainMessage::x>("x"), Int32<&SetTerrainMessage::y>("y"),
                            Int32<&SetTerrainMessage::type>("terrain type"));
inline constexpr auto kAddUnitWire = Wire<AddUnitMessage>(
    ADD_UNIT, Int32<&AddUnitMessage::x>("x"), Int32<&AddUnitMessage::y>("y"), Int32<&AddUnitMessage::player>("player"),
    Int32<&AddUnitMessage::unit_type>("unit type"), Int32<&AddUnitMessage::facing>("facing"));  // -1 keeps the army's
inline constexpr auto kSwitchUnitsWire = Wire<UnitPairMessage>(
    SWITCH_UNITS, Int32<&UnitPairMessage::army>("army id"), Int32<&UnitPairMessage::first>("unit index a"),
    Int32<&UnitPairMessage::second>("unit index b"));
inline constexpr auto kSwitchCommandersWire = Wire<UnitPairMessage>(
    SWITCH_COMMANDERS, Int32<&UnitPairMessage::army>("army id"), Int32<&UnitPairMessage::first>("champion index a"),
    Int32<&UnitPairMessage::second>("champion index b"));
inline constexpr auto kSetUnitCommanderWire = Wire<UnitPairMessage>(
    SET_UNIT_COMMANDER, Int32<&UnitPairMessage::army>("army id"), Int32<&UnitPairMessage::first>("unit index"),
    Int32<&UnitPairMessage::second>("champion index"));
inline constexpr auto kMoveArmyWire = Wire<MoveArmyMessage>(
    MOVE_ARMY, Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::army>("army id"),
    Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::target_army>("target army id"),
    Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::unit_mask>("unit mask"),
    Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::step_count>("step count"),
    Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::start>("start"),
    Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::target>("destination"),
    Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::army_flags>("army flags"),
    Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::event_id>("order id"),
    Int32<&MoveArmyMessage::order, &PathOrder::head, &PathRequestHead::prisoner_mask>("prisoner mask"),
    Custom<MoveArmyMessage, kMoveArmyMaxSteps / 2, PutMoveArmySteps, GetMoveArmySteps>("steps"));
inline constexpr auto kFindMoveWire = Wire<FindMoveMessage>(
    FIND_MOVE, Int32<&FindMoveMessage::head, &PathRequestHead::army>("army id"),
    Int32<&FindMoveMessage::head, &PathRequestHead::target_army>("target army id"),
    Int32<&FindMoveMessage::head, &PathRequestHead::unit_mask>("unit mask"),
    Int32<&FindMoveMessage::head, &PathRequestHead::step_count>("step count"),
    Int32<&FindMoveMessage::head, &PathRequestHead::start>("start"),
    Int32<&FindMoveMessage::head, &PathRequestHead::target>("target"),
    Int32<&FindMoveMessage::head, &PathRequestHead::army_flags>("army flags"),
    Int32<&FindMoveMessage::head, &PathRequestHead::event_id>("event id"),
    Int32<&FindMoveMessage::head, &PathRequestHead::prisoner_mask>("prisoner mask"),
    Int32<&FindMoveMessage::mode>("mode"));
inline constexpr auto kStopArmyWire = Wire<StopArmyMessage>(
    STOP_ARMY, Int32<&StopArmyMessage::army>("army id"), Int32<&StopArmyMessage::unused>("unused"));  // carried, never read
inline constexpr auto kEndTurnWire = Wire<EndTurnMessage>(END_TURN, Int32<&EndTurnMessage::player>("player"));
inline constexpr auto kPaintElevationWire = Wire<PaintElevationMessage>(
    PAINT_ELEVATION, Int32<&PaintElevationMessage::location>("location"),
    Int32<&PaintElevationMessage::type>("terrain type"), Float32Bits<&PaintElevationMessage::change>("change"));
inline constexpr auto kPaintTerrainWire = Wire<PaintTerrainMessage>(
    PAINT_TERRAIN, Int32<&PaintTerrainMessage::location>("location"), Int32<&PaintTerrainMessage::type>("terrain type"));
inline constexpr auto kTickTimeWire =
    Wire<TickTimeMessage>(TICK_TIME, Int32<&TickTimeMessage::ms>("ms"));  // the tick interval asked for
inline constexpr auto kSetPlayerDataWire = Wire<SetPlayerDataMessage>(
    SET_PLAYER_DATA, Int32<&SetPlayerDataMessage::player>("player"), Int32<&SetPlayerDataMessage::kind>("kind"),
    Int32<&SetPlayerDataMessage::resource>("resource"), Int32<&SetPlayerDataMessage::value>("value"));
inline constexpr auto kSetPlayerNameWire = Wire<SetPlayerNameMessage>(
    SET_PLAYER_NAME, Int32<&SetPlayerNameMessage::player>("player"), Text<&SetPlayerNameMessage::name, 31>("name"));
inline constexpr auto kSetLeaderWire = Wire<SetLeaderMessage>(
    SET_LEADER, Int32<&SetLeaderMessage::sprite_id>("sprite id"),  // an army, or a city
    Int32<&SetLeaderMessage::unit_index>("unit index"));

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
