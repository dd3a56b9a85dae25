#pragma once
// The armies' game messages: SET_ARMY_DATA and SET_UNIT_DATA (a field set on every
// computer), REMOVE_UNIT, DISMISS_UNIT and TRANSFORM_UNIT. Each is encoded by its sender,
// decoded from a received record and handled here; the armies part hands the handler table
// to the dispatcher.

#include <cstdint>
#include <span>

#include "messages/game_message.h"
#include "messages/payloads.h"
#include "messages/wire_fields.h"
#include "script/object.h"

namespace qorse {

class Game;

struct SetArmyDataMessage {
    int32_t army = -1;
    int32_t data_id = 0;
    uint32_t tag = 0;
    uint32_t value = 0;
    bool operator==(const SetArmyDataMessage&) const = default;
};

struct SetUnitDataMessage {
    int32_t army = -1;
    int32_t unit = 0;
    int32_t data_id = 0;
    uint32_t tag = 0;
    uint32_t value = 0;
    bool operator==(const SetUnitDataMessage&) const = default;
};

// REMOVE_UNIT (army, unit mask), DISMISS_UNIT (army, unit index), TRANSFORM_UNIT (army,
// unit type), UNPOLYMORPH (army, unit index) and ARMY_ANIM (army, action): an army and one
// integer.
struct ArmyUnitMessage {
    uint8_t type = REMOVE_UNIT;
    int32_t army = -1;
    int32_t argument = 0;
    bool operator==(const ArmyUnitMessage&) const = default;
};

// The messages' fields, in payload order; the three army-and-integer messages share a struct.
inline constexpr auto kSetArmyDataWire = Wire<SetArmyDataMessage>(
    SET_ARMY_DATA, Int32<&SetArmyDataMessage::army>("army"), Int32<&SetArmyDataMessage::data_id>("data id"),
    Int32<&SetArmyDataMessage::tag>("tag"), Int32<&SetArmyDataMessage::value>("value"));
inline constexpr auto kSetUnitDataWire = Wire<SetUnitDataMessage>(
    SET_UNIT_DATA, Int32<&SetUnitDataMessage::army>("army"), Int32<&SetUnitDataMessage::unit>("unit"),
    Int32<&SetUnitDataMessage::data_id>("data id"), Int32<&SetUnitDataMessage::tag>("tag"),
    Int32<&SetUnitDataMessage::value>("value"));
inline constexpr auto kRemoveUnitWire = Wire<ArmyUnitMessage>(
    REMOVE_UNIT, Int32<&ArmyUnitMessage::army>("army"), Int32<&ArmyUnitMessage::argument>("unit mask"));  // -1: every unit
inline constexpr auto kDismissUnitWire =
    Wire<ArmyUnitMessage>(DISMISS_UNIT, Int32<&ArmyUnitMessage::army>("army"), Int32<&ArmyUnitMessage::argument>("unit"));
inline constexpr auto kTransformUnitWire = Wire<ArmyUnitMessage>(
    TRANSFORM_UNIT, Int32<&ArmyUnitMessage::army>("army"), Int32<&ArmyUnitMessage::argument>("unit type"));
inline constexpr auto kUnpolymorphWire =
    Wire<ArmyUnitMessage>(UNPOLYMORPH, Int32<&ArmyUnitMessage::army>("army"), Int32<&ArmyUnitMessage::argument>("unit"));
inline constexpr auto kArmyAnimWire =
    Wire<ArmyUnitMessage>(ARMY_ANIM, Int32<&ArmyUnitMessage::army>("army"), Int32<&ArmyUnitMessage::argument>("action"));

// ARMY_KILLUNIT: the army dies whole.
struct ArmyKillUnitMessage {
    int32_t army = -1;
    bool operator==(const ArmyKillUnitMessage&) const = default;
};
inline constexpr auto kArmyKillUnitWire =
    Wire<ArmyKillUnitMessage>(ARMY_KILLUNIT, Int32<&ArmyKillUnitMessage::army>("army"));

// TRANSFER_ARTIFACT (an artifact from one unit to another, wielded on arrival when asked),
// WIELD_ARTIFACT (1 wield, 0 unwield) and TELEPORT_ARTIFACTS (left to the scripts).
struct TransferArtifactMessage {
    int32_t source = -1;
    int32_t source_unit = 0;
    int32_t destination = -1;
    int32_t destination_unit = 0;
    int32_t unique_id = -1;
    int32_t wield = 0;
    bool operator==(const TransferArtifactMessage&) const = default;
};
struct WieldArtifactMessage {
    int32_t army = -1;
    int32_t unit = 0;
    int32_t unique_id = -1;
    int32_t wield = 0;
    bool operator==(const WieldArtifactMessage&) const = default;
};
struct TeleportArtifactsMessage {
    int32_t source = -1;
    int32_t destination = -1;
    bool operator==(const TeleportArtifactsMessage&) const = default;
};
inline constexpr auto kTransferArtifactWire = Wire<TransferArtifactMessage>(
    TRANSFER_ARTIFACT, Int32<&TransferArtifactMessage::source>("source army"),
    Int32<&TransferArtifactMessage::source_unit>("source unit"),
    Int32<&TransferArtifactMessage::destination>("destination army"),
    Int32<&TransferArtifactMessage::destination_unit>("destination unit"),
    Int32<&TransferArtifactMessage::unique_id>("unique id"), Int32<&TransferArtifactMessage::wield>("wield"));
inline constexpr auto kWieldArtifactWire = Wire<WieldArtifactMessage>(
    WIELD_ARTIFACT, Int32<&WieldArtifactMessage::army>("army"), Int32<&WieldArtifactMessage::unit>("unit"),
    Int32<&WieldArtifactMessage::unique_id>("unique id"), Int32<&WieldArtifactMessage::wield>("wield"));
inline constexpr auto kTeleportArtifactsWire = Wire<TeleportArtifactsMessage>(
    TELEPORT_ARTIFACTS, Int32<&TeleportArtifactsMessage::source>("source army"),
    Int32<&TeleportArtifactsMessage::destination>("destination army"));

// UNPAUSE_ARMY and UNPAUSEALL_ARMY: a paused army keeps its planned path until one of these
// releases it.
struct UnpauseArmyMessage {
    int32_t army = -1;
    bool operator==(const UnpauseArmyMessage&) const = default;
};
struct UnpauseAllArmiesMessage {
    int32_t player = 0;
    bool operator==(const UnpauseAllArmiesMessage&) const = default;
};
inline constexpr auto kUnpauseArmyWire =
    Wire<UnpauseArmyMessage>(UNPAUSE_ARMY, Int32<&UnpauseArmyMessage::army>("army"));
inline constexpr auto kUnpauseAllArmiesWire =
    Wire<UnpauseAllArmiesMessage>(UNPAUSEALL_ARMY, Int32<&UnpauseAllArmiesMessage::player>("player"));

GameMessage Encode(const SetArmyDataMessage& m);
GameMessage Encode(const SetUnitDataMessage& m);
GameMessage Encode(const ArmyUnitMessage& m);
// False when the record is of another type or does not carry the whole payload.
bool Decode(MessageView msg, SetArmyDataMessage* out);
bool Decode(MessageView msg, SetUnitDataMessage* out);
bool Decode(MessageView msg, ArmyUnitMessage* out);
GameMessage Encode(const ArmyKillUnitMessage& m);
GameMessage Encode(const TransferArtifactMessage& m);
GameMessage Encode(const WieldArtifactMessage& m);
GameMessage Encode(const TeleportArtifactsMessage& m);
bool Decode(MessageView msg, ArmyKillUnitMessage* out);
bool Decode(MessageView msg, TransferArtifactMessage* out);
bool Decode(MessageView msg, WieldArtifactMessage* out);
bool Decode(MessageView msg, TeleportArtifactsMessage* out);
GameMessage EncodeUnpauseArmy(int32_t army);
GameMessage EncodeUnpauseAllArmies(int32_t player);
bool DecodeUnpauseArmy(MessageView msg, int32_t* army);
bool DecodeUnpauseAllArmies(MessageView msg, int32_t* player);

// The senders: 0 without an App to post through; the data setters also refuse (silently) a
// value that is a handle into this process's store.
int SendSetArmyData(Game& game, int32_t army, int32_t data_id, ScriptObject value);
int SendSetUnitData(Game& game, int32_t army, int32_t unit, int32_t data_id, ScriptObject value);
int SendRemoveUnit(Game& game, int32_t army, int32_t unit_mask);
int SendDismissUnit(Game& game, int32_t army, int32_t unit);
int SendTransformUnit(Game& game, int32_t army, int32_t unit_type);
int SendUnpolymorph(Game& game, int32_t army, int32_t unit);
int SendArmyAnim(Game& game, int32_t army, int32_t action);
int SendArmyKillUnit(Game& game, int32_t army);
int SendTransferArtifact(Game& game, const TransferArtifactMessage& m);
int SendWieldArtifact(Game& game, const WieldArtifactMessage& m);
int SendTeleportArtifacts(Game& game, int32_t source, int32_t destination);
int SendUnpauseArmy(Game& game, int32_t army);
int SendUnpauseAllArmies(Game& game, int32_t player);

// The handlers, run on every computer: an army that is gone makes them do nothing.
void msg_SetArmyData(Game& game, const SetArmyDataMessage& m);
void msg_SetUnitData(Game& game, const SetUnitDataMessage& m);
void msg_RemoveUnit(Game& game, int32_t army, uint32_t unit_mask);
void msg_DismissUnit(Game& game, int32_t army, int32_t unit);
// The paused bit cleared: of the army, or of every army of the player (held ones too).
void OnUnpauseArmy(Game& game, int32_t army);
void OnUnpauseAllArmies(Game& game, int32_t player);
void msg_TransformUnit(Game& game, int32_t army, int32_t unit_type);
void msg_Unpolymorph(Game& game, int32_t army, int32_t unit);
// An army sprite of the id plays the action (ARMY_KILLUNIT: DIE).
void msg_ArmyAnim(Game& game, int32_t army, int32_t action);
// The artifact handlers look everything up again and do nothing (0) when the armies, units
// or the artifact are gone or refuse.
int msg_TransferArtifact(Game& game, const TransferArtifactMessage& m);
int msg_WieldArtifact(Game& game, const WieldArtifactMessage& m);
int msg_TeleportArtifacts(Game& game, const TeleportArtifactsMessage& m);

std::span<const MessageHandlerEntry<Game>> ArmyMessageHandlers();

}  // namespace qorse
