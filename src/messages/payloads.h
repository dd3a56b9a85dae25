#pragma once
// The offsets of the payloads of the messages that are still laid out field by field here,
// and the shape of a subsystem's handler table. Each message is encoded, decoded and handled
// in the file of the subsystem that owns it; that subsystem enters its handlers as rows of its
// own `MessageHandlerEntry` table, which the dispatcher registers in one loop. A new message
// is described by a field list beside its struct (messages/wire_fields.h), not here.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "messages/game_message.h"
#include "messages/message_types.h"
#include "messages/wire_fields.h"
#include "platform/record_io.h"

namespace qorse {

namespace payload {
namespace tick_time {
inline constexpr PayloadField kMs = Int32Field(0);  // the tick interval asked for
}
namespace end_turn {
inline constexpr PayloadField kPlayer = Int32Field(0);
}
namespace set_player_data {
inline constexpr PayloadField kPlayer = Int32Field(0);
inline constexpr PayloadField kKind = Int32Field(4);
inline constexpr PayloadField kResource = Int32Field(8);
inline constexpr PayloadField kValue = Int32Field(12);
}  // namespace set_player_data
namespace set_player_name {
inline constexpr PayloadField kPlayer = Int32Field(0);
inline constexpr PayloadField kName = TextField(4, 31);
}  // namespace set_player_name
namespace set_leader {
inline constexpr PayloadField kSpriteId = Int32Field(0);  // an army, or a city
inline constexpr PayloadField kUnitIndex = Int32Field(4);
}  // namespace set_leader
namespace set_elevation {
inline constexpr PayloadField kX = Int32Field(0);
inline constexpr PayloadField kY = Int32Field(4);
inline constexpr PayloadField kElevation = Int32Field(8);  // the bits of a float32
}  // namespace set_elevation
namespace set_terrain {
inline constexpr PayloadField kX = Int32Field(0);
inline constexpr PayloadField kY = Int32Field(4);
inline constexpr PayloadField kType = Int32Field(8);
}  // namespace set_terrain
namespace add_unit {
inline constexpr PayloadField kX = Int32Field(0);
inline constexpr PayloadField kY = Int32Field(4);
inline constexpr PayloadField kPlayer = Int32Field(8);
inline constexpr PayloadField kUnitType = Int32Field(12);
inline constexpr PayloadField kFacing = Int32Field(16);  // -1 keeps the army's facing
}  // namespace add_unit
// SWITCH_UNITS, SWITCH_COMMANDERS and SET_UNIT_COMMANDER: an army and two of its indexes.
namespace unit_pair {
inline constexpr PayloadField kArmy = Int32Field(0);
inline constexpr PayloadField kFirst = Int32Field(4);
inline constexpr PayloadField kSecond = Int32Field(8);
}  // namespace unit_pair
// The head of a path request and of its result, at the start of FIND_MOVE and MOVE_ARMY.
namespace path_head {
inline constexpr PayloadField kArmy = Int32Field(0);
inline constexpr PayloadField kTargetArmy = Int32Field(4);
inline constexpr PayloadField kUnitMask = Int32Field(8);
inline constexpr PayloadField kStepCount = Int32Field(12);
inline constexpr PayloadField kStart = Int32Field(16);
inline constexpr PayloadField kTarget = Int32Field(20);
inline constexpr PayloadField kArmyFlags = Int32Field(24);
inline constexpr PayloadField kEventId = Int32Field(28);
inline constexpr PayloadField kPrisonerMask = Int32Field(32);
}  // namespace path_head
namespace move_army {
// Two steps a byte, even steps in the low half; the halves behind the last step are 0.
inline constexpr PayloadField kSteps = BytesField(36, 200);
}  // namespace move_army
namespace find_move {
inline constexpr PayloadField kMode = Int32Field(36);
}  // namespace find_move
namespace stop_army {
inline constexpr PayloadField kArmy = Int32Field(0);
inline constexpr PayloadField kUnused = Int32Field(4);  // carried, never read
}  // namespace stop_army
namespace paint_elevation {
inline constexpr PayloadField kLocation = Int32Field(0);
inline constexpr PayloadField kType = Int32Field(4);
inline constexpr PayloadField kChange = Int32Field(8);  // the bits of a float32
}  // namespace paint_elevation
namespace paint_terrain {
inline constexpr PayloadField kLocation = Int32Field(0);
inline constexpr PayloadField kType = Int32Field(4);
}  // namespace paint_terrain
// REENTER: an army goes back into the building or city it stands in.
namespace reenter {
inline constexpr PayloadField kArmy = Int32Field(0);
inline constexpr PayloadField kBuilding = Int32Field(4);
}  // namespace reenter
// NETMERGE: an army joins another army at the same location.
namespace net_merge {
inline constexpr PayloadField kArmy = Int32Field(0);
inline constexpr PayloadField kOtherArmy = Int32Field(4);
}  // namespace net_merge
namespace autoplay {
inline constexpr PayloadField kOn = Int32Field(0);
}  // namespace autoplay
namespace add_tree {
inline constexpr PayloadField kX = Int32Field(0);
inline constexpr PayloadField kY = Int32Field(4);
inline constexpr PayloadField kType = Int32Field(8);  // terrain sprite type index
}  // namespace add_tree
namespace destroy_tree {
inline constexpr PayloadField kSpriteId = Int32Field(0);
}  // namespace destroy_tree
namespace request_start_game {
inline constexpr PayloadField kLength = Int32Field(0);  // the host's scenario file
inline constexpr PayloadField kSum = Int32Field(4);
}  // namespace request_start_game
namespace request_scenario {
inline constexpr PayloadField kComputer = Int32Field(0);
inline constexpr PayloadField kLength = Int32Field(4);
inline constexpr PayloadField kSum = Int32Field(8);
}  // namespace request_scenario
// START_GAME and COMPUTERS_ASSIGNED: the seed every computer's generator starts from.
namespace seed {
inline constexpr PayloadField kSeed = Int32Field(0);
}  // namespace seed
// GAME_STARTED and REQUEST_GAME: the sending computer.
namespace computer {
inline constexpr PayloadField kComputer = Int32Field(0);
}  // namespace computer
namespace set_player {
inline constexpr PayloadField kComputer = Int32Field(0);
inline constexpr PayloadField kPlayer = Int32Field(4);
inline constexpr PayloadField kCurrentPlayer = Int32Field(8);
}  // namespace set_player
// XFER: a chunk of a file transfer, whose layout is the transfer's own.
namespace xfer {
inline constexpr PayloadField kChunk = BytesField(0, 136);
// The chunk's fields, read from the chunk field's bytes.
inline constexpr PayloadField kKind = BytesField(0, 1);
inline constexpr PayloadField kTarget = BytesField(1, 1);
inline constexpr PayloadField kLevel = BytesField(2, 2);
inline constexpr PayloadField kOffset = Int32Field(4);
inline constexpr PayloadField kSize = Int32Field(8);
inline constexpr PayloadField kPercent = Int32Field(12);
inline constexpr PayloadField kData = BytesField(16, 120);
}  // namespace xfer
namespace checksum {
inline constexpr PayloadField kComputer = Int32Field(0);
inline constexpr PayloadField kMessageId = Int32Field(4);
inline constexpr PayloadField kType = Int32Field(8);
inline constexpr PayloadField kTick = Int32Field(12);
inline constexpr PayloadField kValues = BytesField(16, 24);  // six values, EXE first
}  // namespace checksum
namespace leader_choice {  // REQUEST_LEADER and ASSIGN_LEADER
inline constexpr PayloadField kPlayer = Int32Field(0);
inline constexpr PayloadField kUnitType = Int32Field(4);
}  // namespace leader_choice
namespace just_entered {
inline constexpr PayloadField kComputer = Int32Field(0);
inline constexpr PayloadField kGuid = BytesField(4, 16);
}  // namespace just_entered
namespace saved_guids {
inline constexpr PayloadField kGuids = BytesField(0, 64);
inline constexpr PayloadField kKnownMask = Int32Field(64);
}  // namespace saved_guids
namespace chat {
inline constexpr PayloadField kPlayer = Int32Field(0);
inline constexpr PayloadField kTarget = Int32Field(4);
inline constexpr PayloadField kText = TextField(8, 100);
}  // namespace chat
namespace multiplayer_options {
inline constexpr PayloadField kBlock = BytesField(0, 164);
}  // namespace multiplayer_options
namespace xfer_progress {
inline constexpr PayloadField kHead = BytesField(0, 2);  // carried, never read
inline constexpr PayloadField kPercent = BytesField(2, 1);
}  // namespace xfer_progress
namespace add_sprite_unit {
inline constexpr PayloadField kObject = Int32Field(0);
inline constexpr PayloadField kUnitType = Int32Field(4);
inline constexpr PayloadField kOwner = Int32Field(8);     // of a new army; -1: the object's owner
inline constexpr PayloadField kFourth = Int32Field(12);   // the operator's fourth operand, unread
inline constexpr PayloadField kMaxMps = Int32Field(16);   // the type's UNITTYPE_MAX_MPS when sent, unread
}  // namespace add_sprite_unit
namespace set_sprite_proc {
inline constexpr PayloadField kSpriteId = Int32Field(0);
inline constexpr PayloadField kProcId = Int32Field(4);
}  // namespace set_sprite_proc
namespace game_setup {
inline constexpr PayloadField kScenario = Int32Field(0);
}  // namespace game_setup
namespace enter_building {
inline constexpr PayloadField kArmy = Int32Field(0);
inline constexpr PayloadField kContainer = Int32Field(4);
}  // namespace enter_building
namespace get_army_out {
inline constexpr PayloadField kArmy = Int32Field(0);
}  // namespace get_army_out
namespace prisoner_pair {  // REMOVE_PRISONERS (prisoner, reason), EXE_PRISONERS (escort, prisoner), PRISONER_ESCORT (prisoner, escort), MOVE_ARMY_STEALTHILY (army, mode)
inline constexpr PayloadField kFirst = Int32Field(0);
inline constexpr PayloadField kSecond = Int32Field(4);
}  // namespace prisoner_pair
namespace prisoner_escape {
inline constexpr PayloadField kPrisoner = Int32Field(0);
inline constexpr PayloadField kUnitMask = Int32Field(4);  // the units that go free, -1 all
inline constexpr PayloadField kRescuer = Int32Field(8);
inline constexpr PayloadField kMode = BytesField(12, 1);  // 1 escape, 2 rescued, 3 freed by the escort
}  // namespace prisoner_escape
namespace maintain_prisoner {
inline constexpr PayloadField kPrisoner = Int32Field(0);
}  // namespace maintain_prisoner
namespace detect_thief {
inline constexpr PayloadField kArmy = Int32Field(0);
}  // namespace detect_thief
namespace thief_message {
inline constexpr PayloadField kThief = Int32Field(0);
inline constexpr PayloadField kTarget = Int32Field(4);
inline constexpr PayloadField kValue = Int32Field(8);
inline constexpr PayloadField kMission = Int32Field(12);
inline constexpr PayloadField kResult = Int32Field(16);
}  // namespace thief_message
namespace thief_stolen_resource {
inline constexpr PayloadField kPlayer = Int32Field(0);
inline constexpr PayloadField kOther = Int32Field(4);
inline constexpr PayloadField kValue = Int32Field(8);
inline constexpr PayloadField kEntry = Int32Field(12);  // 0..2 an amount, 3 or more an id kept
}  // namespace thief_stolen_resource
}  // namespace payload

// The rows of the payloads above, in payload order; qorse/payload_layouts.h joins them with
// the rows derived from the subsystems' field lists.
inline constexpr PayloadLayoutRow kOffsetLayoutRows[] = {
    {SET_ELEVATION, "x", payload::set_elevation::kX},
    {SET_ELEVATION, "y", payload::set_elevation::kY},
    {SET_ELEVATION, "elevation", payload::set_elevation::kElevation},
    {SET_TERRAIN, "x", payload::set_terrain::kX},
    {SET_TERRAIN, "y", payload::set_terrain::kY},
    {SET_TERRAIN, "terrain type", payload::set_terrain::kType},
    {ADD_UNIT, "x", payload::add_unit::kX},
    {ADD_UNIT, "y", payload::add_unit::kY},
    {ADD_UNIT, "player", payload::add_unit::kPlayer},
    {ADD_UNIT, "unit type", payload::add_unit::kUnitType},
    {ADD_UNIT, "facing", payload::add_unit::kFacing},
    {SWITCH_UNITS, "army id", payload::unit_pair::kArmy},
    {SWITCH_UNITS, "unit index a", payload::unit_pair::kFirst},
    {SWITCH_UNITS, "unit index b", payload::unit_pair::kSecond},
    {SWITCH_COMMANDERS, "army id", payload::unit_pair::kArmy},
    {SWITCH_COMMANDERS, "champion index a", payload::unit_pair::kFirst},
    {SWITCH_COMMANDERS, "champion index b", payload::unit_pair::kSecond},
    {SET_UNIT_COMMANDER, "army id", payload::unit_pair::kArmy},
    {SET_UNIT_COMMANDER, "unit index", payload::unit_pair::kFirst},
    {SET_UNIT_COMMANDER, "champion index", payload::unit_pair::kSecond},
    {MOVE_ARMY, "army id", payload::path_head::kArmy},
    {MOVE_ARMY, "target army id", payload::path_head::kTargetArmy},
    {MOVE_ARMY, "unit mask", payload::path_head::kUnitMask},
    {MOVE_ARMY, "step count", payload::path_head::kStepCount},
    {MOVE_ARMY, "start", payload::path_head::kStart},
    {MOVE_ARMY, "destination", payload::path_head::kTarget},
    {MOVE_ARMY, "army flags", payload::path_head::kArmyFlags},
    {MOVE_ARMY, "order id", payload::path_head::kEventId},
    {MOVE_ARMY, "prisoner mask", payload::path_head::kPrisonerMask},
    {MOVE_ARMY, "steps", payload::move_army::kSteps},
    {FIND_MOVE, "army id", payload::path_head::kArmy},
    {FIND_MOVE, "target army id", payload::path_head::kTargetArmy},
    {FIND_MOVE, "unit mask", payload::path_head::kUnitMask},
    {FIND_MOVE, "step count", payload::path_head::kStepCount},
    {FIND_MOVE, "start", payload::path_head::kStart},
    {FIND_MOVE, "target", payload::path_head::kTarget},
    {FIND_MOVE, "army flags", payload::path_head::kArmyFlags},
    {FIND_MOVE, "event id", payload::path_head::kEventId},
    {FIND_MOVE, "prisoner mask", payload::path_head::kPrisonerMask},
    {FIND_MOVE, "mode", payload::find_move::kMode},
    {STOP_ARMY, "army id", payload::stop_army::kArmy},
    {STOP_ARMY, "unused", payload::stop_army::kUnused},
    {END_TURN, "player", payload::end_turn::kPlayer},
    {PAINT_ELEVATION, "location", payload::paint_elevation::kLocation},
    {PAINT_ELEVATION, "terrain type", payload::paint_elevation::kType},
    {PAINT_ELEVATION, "change", payload::paint_elevation::kChange},
    {PAINT_TERRAIN, "location", payload::paint_terrain::kLocation},
    {PAINT_TERRAIN, "terrain type", payload::paint_terrain::kType},
    {TICK_TIME, "ms", payload::tick_time::kMs},
    {SET_PLAYER_DATA, "player", payload::set_player_data::kPlayer},
    {SET_PLAYER_DATA, "kind", payload::set_player_data::kKind},
    {SET_PLAYER_DATA, "resource", payload::set_player_data::kResource},
    {SET_PLAYER_DATA, "value", payload::set_player_data::kValue},
    {SET_PLAYER_NAME, "player", payload::set_player_name::kPlayer},
    {SET_PLAYER_NAME, "name", payload::set_player_name::kName},
    {SET_LEADER, "sprite id", payload::set_leader::kSpriteId},
    {SET_LEADER, "unit index", payload::set_leader::kUnitIndex},
    {REENTER, "army id", payload::reenter::kArmy},
    {REENTER, "building id", payload::reenter::kBuilding},
    {NETMERGE, "army id", payload::net_merge::kArmy},
    {NETMERGE, "other army id", payload::net_merge::kOtherArmy},
    {AUTOPLAY, "on", payload::autoplay::kOn},
    {ADD_TREE, "x", payload::add_tree::kX},
    {ADD_TREE, "y", payload::add_tree::kY},
    {ADD_TREE, "terrain sprite type", payload::add_tree::kType},
    {DESTROY_TREE, "sprite id", payload::destroy_tree::kSpriteId},
    {XFER, "chunk", payload::xfer::kChunk},
    {REQUEST_GAME, "computer", payload::computer::kComputer},
    {SET_PLAYER, "computer", payload::set_player::kComputer},
    {SET_PLAYER, "player", payload::set_player::kPlayer},
    {SET_PLAYER, "current player", payload::set_player::kCurrentPlayer},
    {START_GAME, "random seed", payload::seed::kSeed},
    {COMPUTERS_ASSIGNED, "random seed", payload::seed::kSeed},
    {GAME_STARTED, "computer", payload::computer::kComputer},
    {REQUEST_SCENARIO, "computer", payload::request_scenario::kComputer},
    {REQUEST_SCENARIO, "scenario file length", payload::request_scenario::kLength},
    {REQUEST_SCENARIO, "byte sum", payload::request_scenario::kSum},
    {REQUEST_START_GAME, "scenario file length", payload::request_start_game::kLength},
    {REQUEST_START_GAME, "byte sum", payload::request_start_game::kSum},
    {XFER_PROGRESS, "head", payload::xfer_progress::kHead},
    {XFER_PROGRESS, "progress", payload::xfer_progress::kPercent},
    {ADD_SPRITE_UNIT, "map object id", payload::add_sprite_unit::kObject},
    {ADD_SPRITE_UNIT, "unit type", payload::add_sprite_unit::kUnitType},
    {ADD_SPRITE_UNIT, "owner", payload::add_sprite_unit::kOwner},
    {ADD_SPRITE_UNIT, "fourth operand", payload::add_sprite_unit::kFourth},
    {ADD_SPRITE_UNIT, "max mps", payload::add_sprite_unit::kMaxMps},
    {SET_SPRITE_PROC, "terrain sprite id", payload::set_sprite_proc::kSpriteId},
    {SET_SPRITE_PROC, "procedure id", payload::set_sprite_proc::kProcId},
    {GAME_SETUP, "scenario", payload::game_setup::kScenario},
    {REMOVE_PRISONERS, "prisoner army", payload::prisoner_pair::kFirst},
    {REMOVE_PRISONERS, "reason", payload::prisoner_pair::kSecond},
    {EXE_PRISONERS, "escort", payload::prisoner_pair::kFirst},
    {EXE_PRISONERS, "prisoner army", payload::prisoner_pair::kSecond},
    {GET_ARMY_OUT, "army", payload::get_army_out::kArmy},
    {MOVE_ARMY_STEALTHILY, "army", payload::prisoner_pair::kFirst},
    {MOVE_ARMY_STEALTHILY, "mode", payload::prisoner_pair::kSecond},
    {DETECT_THIEF, "army", payload::detect_thief::kArmy},
    {THIEF_MESSAGE, "thief army", payload::thief_message::kThief},
    {THIEF_MESSAGE, "target", payload::thief_message::kTarget},
    {THIEF_MESSAGE, "free value", payload::thief_message::kValue},
    {THIEF_MESSAGE, "mission", payload::thief_message::kMission},
    {THIEF_MESSAGE, "result", payload::thief_message::kResult},
    {THIEF_STOLEN_RESOURCE, "player", payload::thief_stolen_resource::kPlayer},
    {THIEF_STOLEN_RESOURCE, "other player", payload::thief_stolen_resource::kOther},
    {THIEF_STOLEN_RESOURCE, "value", payload::thief_stolen_resource::kValue},
    {THIEF_STOLEN_RESOURCE, "entry", payload::thief_stolen_resource::kEntry},
    {PRISONER_ESCAPE, "prisoner army", payload::prisoner_escape::kPrisoner},
    {PRISONER_ESCAPE, "unit mask", payload::prisoner_escape::kUnitMask},
    {PRISONER_ESCAPE, "rescuer", payload::prisoner_escape::kRescuer},
    {PRISONER_ESCAPE, "mode", payload::prisoner_escape::kMode},
    {PRISONER_ESCORT, "prisoner army", payload::prisoner_pair::kFirst},
    {PRISONER_ESCORT, "escort", payload::prisoner_pair::kSecond},
    {MAINTAIN_PRISONER, "prisoner army", payload::maintain_prisoner::kPrisoner},
    {ENTER_BUILDING, "army", payload::enter_building::kArmy},
    {ENTER_BUILDING, "container", payload::enter_building::kContainer},
    {CHECKSUM, "computer", payload::checksum::kComputer},
    {CHECKSUM, "message id", payload::checksum::kMessageId},
    {CHECKSUM, "message type", payload::checksum::kType},
    {CHECKSUM, "tick", payload::checksum::kTick},
    {CHECKSUM, "values", payload::checksum::kValues},
    {REQUEST_LEADER, "player", payload::leader_choice::kPlayer},
    {REQUEST_LEADER, "unit type", payload::leader_choice::kUnitType},
    {ASSIGN_LEADER, "player", payload::leader_choice::kPlayer},
    {ASSIGN_LEADER, "unit type", payload::leader_choice::kUnitType},
    {JUST_ENTERED, "computer", payload::just_entered::kComputer},
    {JUST_ENTERED, "machine identifier", payload::just_entered::kGuid},
    {SAVED_GUIDS, "machine identifiers", payload::saved_guids::kGuids},
    {SAVED_GUIDS, "known mask", payload::saved_guids::kKnownMask},
    {SEND_CHAT_STRING, "player", payload::chat::kPlayer},
    {SEND_CHAT_STRING, "target", payload::chat::kTarget},
    {SEND_CHAT_STRING, "text", payload::chat::kText},
    {SET_MULTIPLAYER_OPTIONS, "options block", payload::multiplayer_options::kBlock},
};

// ---- reading and writing the fields ----

// False when the payload does not hold the field.
inline bool ReadField(const RecordReader& payload, PayloadField field, int32_t* out) {
    RecordReader at = payload.Sub(field.offset, field.width);
    return field.kind == FieldKind::kInt32 && at.ReadI32(out);
}
// A run of raw bytes of the field's width.
inline bool ReadField(const RecordReader& payload, PayloadField field, std::span<uint8_t> out) {
    RecordReader at = payload.Sub(field.offset, field.width);
    return field.kind == FieldKind::kBytes && out.size() == field.width && at.ReadBytes(out.data(), out.size());
}
// A text field up to its first zero byte.
inline bool ReadField(const RecordReader& payload, PayloadField field, std::string* out) {
    RecordReader at = payload.Sub(field.offset, field.width);
    return field.kind == FieldKind::kText && at.ReadFixedString(field.width, out);
}

inline void WriteField(GameMessage& msg, PayloadField field, int32_t value) { msg.SetPayloadI32(field.offset, value); }
inline void WriteField(GameMessage& msg, PayloadField field, uint32_t value) {
    msg.SetPayloadI32(field.offset, static_cast<int32_t>(value));
}
// A run of raw bytes, cut to the field's width and padded with zero bytes.
inline void WriteField(GameMessage& msg, PayloadField field, std::span<const uint8_t> bytes) {
    for (int i = 0; i < field.width; ++i)
        msg.SetPayloadU8(field.offset + i, i < static_cast<int>(bytes.size()) ? bytes[static_cast<size_t>(i)] : 0);
}
inline void WriteField(GameMessage& msg, PayloadField field, std::string_view text) {
    for (int i = 0; i < field.width; ++i)
        msg.SetPayloadU8(field.offset + i,
                         i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : 0);
}

// ---- handler tables ----

// A row of a subsystem's handler table: the type, and the function that decodes the payload
// and applies it to the subsystem's state. It returns false, having changed nothing, when the
// payload does not decode; the dispatcher reports the refusal. A payload that decodes but
// names nothing that exists is the handler's to ignore, and counts as handled.
template <class Owner>
struct MessageHandlerEntry {
    uint8_t type;
    bool (*handle)(Owner& owner, MessageView msg);
};

}  // namespace qorse
