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
