#pragma once
// The payloads of the messages that are built, field by field, and the shape of a
// subsystem's handler table. Each message is encoded, decoded and handled in the file of the
// subsystem that owns it; that subsystem enters its handlers as rows of its own
// `MessageHandlerEntry` table, which the dispatcher registers in one loop. A later subsystem
// adds a message as a layout here and one row in its own table.
//
// A received payload is read through a RecordReader over the bytes the record's used length
// covers, so a record that carries less than its type's payload fails to decode instead of
// reading what lies behind it.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "messages/game_message.h"
#include "messages/message_types.h"
#include "platform/record_io.h"

namespace qorse {

enum class FieldKind : uint8_t {
    kInt32,  // little-endian, 4 bytes
    kText,   // a fixed run of bytes, cut to its width and padded with zero bytes
};

// A field of a payload: offset from the start of the payload and width in bytes.
struct PayloadField {
    uint8_t offset;
    uint8_t width;
    FieldKind kind;
};

constexpr PayloadField Int32Field(int offset) {
    return {static_cast<uint8_t>(offset), 4, FieldKind::kInt32};
}
constexpr PayloadField TextField(int offset, int width) {
    return {static_cast<uint8_t>(offset), static_cast<uint8_t>(width), FieldKind::kText};
}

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
namespace pulse {
inline constexpr PayloadField kComputer = Int32Field(0);
inline constexpr PayloadField kTick = Int32Field(4);  // the sender's lockstep tick
}  // namespace pulse
}  // namespace payload

// Every field of every built payload, in payload order: what the tests and the checks below
// walk.
struct PayloadLayoutRow {
    uint8_t type;
    const char* field;
    PayloadField at;
};

inline constexpr PayloadLayoutRow kPayloadLayouts[] = {
    {TICK_TIME, "ms", payload::tick_time::kMs},
    {END_TURN, "player", payload::end_turn::kPlayer},
    {SET_PLAYER_DATA, "player", payload::set_player_data::kPlayer},
    {SET_PLAYER_DATA, "kind", payload::set_player_data::kKind},
    {SET_PLAYER_DATA, "resource", payload::set_player_data::kResource},
    {SET_PLAYER_DATA, "value", payload::set_player_data::kValue},
    {SET_PLAYER_NAME, "player", payload::set_player_name::kPlayer},
    {SET_PLAYER_NAME, "name", payload::set_player_name::kName},
    {SET_LEADER, "sprite id", payload::set_leader::kSpriteId},
    {SET_LEADER, "unit index", payload::set_leader::kUnitIndex},
    {PULSE, "computer", payload::pulse::kComputer},
    {PULSE, "tick", payload::pulse::kTick},
};

// Each layout's fields follow one another from offset 0, an int32 is 4 wide, and the last
// field ends where the type table says the payload ends.
constexpr bool PayloadLayoutsAgreeWithTable() {
    const size_t n = std::size(kPayloadLayouts);
    for (size_t i = 0; i < n; ++i) {
        const PayloadLayoutRow& row = kPayloadLayouts[i];
        const bool first = i == 0 || kPayloadLayouts[i - 1].type != row.type;
        const int expected = first ? 0 : kPayloadLayouts[i - 1].at.offset + kPayloadLayouts[i - 1].at.width;
        if (!IsValidMessageType(row.type) || row.at.offset != expected) return false;
        if (row.at.kind == FieldKind::kInt32 && row.at.width != 4) return false;
        const bool last = i + 1 == n || kPayloadLayouts[i + 1].type != row.type;
        if (last && row.at.offset + row.at.width != MessageTypeOf(row.type).payload_bytes) return false;
        for (size_t j = 0; j < i; ++j)  // one run of rows per type
            if (kPayloadLayouts[j].type == row.type && !(j + 1 == i || kPayloadLayouts[j + 1].type == row.type))
                return false;
    }
    return true;
}
static_assert(PayloadLayoutsAgreeWithTable());

// ---- reading and writing the fields ----

// A reader over the payload bytes a record carries: from offset 21 up to its used length.
// Failed from the start when the used length is outside 21..257.
inline RecordReader PayloadReader(MessageView msg) {
    const int32_t used = msg.used_length();
    if (used < kHeaderSize || used > kMaxUsedLength) return RecordReader::Failed();
    return RecordReader(std::span<const uint8_t>(msg.data() + kHeaderSize, static_cast<size_t>(used - kHeaderSize)));
}

// False when the payload does not hold the field.
inline bool ReadField(const RecordReader& payload, PayloadField field, int32_t* out) {
    RecordReader at = payload.Sub(field.offset, field.width);
    return field.kind == FieldKind::kInt32 && at.ReadI32(out);
}
// A text field up to its first zero byte.
inline bool ReadField(const RecordReader& payload, PayloadField field, std::string* out) {
    RecordReader at = payload.Sub(field.offset, field.width);
    return field.kind == FieldKind::kText && at.ReadFixedString(field.width, out);
}

inline void WriteField(GameMessage& msg, PayloadField field, int32_t value) { msg.SetPayloadI32(field.offset, value); }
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
