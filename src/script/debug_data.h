#pragma once
// The records of the debug-data file. While a script file is scanned in debug mode each
// closed procedure leaves, behind the file record of the script it came from, one position
// record per element (the last element first) and then an identity record with the
// procedure's serial number. Each record is a type byte and its fields:
//   0 file:      the script's name in a field of 260 bytes, zero-padded
//   1 identity:  u32 serial
//   2 position:  i32 line, i32 column

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/record_io.h"

namespace qorse {

inline constexpr uint8_t kDebugFileRecord = 0;
inline constexpr uint8_t kDebugIdentityRecord = 1;
inline constexpr uint8_t kDebugPositionRecord = 2;
inline constexpr size_t kDebugNameFieldSize = 260;

// Names longer than 259 bytes are cut, so that the field always ends in a zero byte.
void WriteDebugFileRecord(RecordWriter& out, std::string_view name);
void WriteDebugPositionRecord(RecordWriter& out, int32_t line, int32_t column);
void WriteDebugIdentityRecord(RecordWriter& out, uint32_t serial);

struct DebugPosition {
    std::string file;
    int32_t line = 0;
    int32_t column = 0;
};

// Where element `element` of the procedure with `element_count` elements and that serial was
// scanned, from the bytes of a debug-data file. False when no group of that serial is found
// before the bytes end or a record is cut short or of an unknown type (which goes to the
// debug output); *out is set only when found.
bool FindDebugPosition(std::span<const uint8_t> data, int32_t element_count, uint32_t serial,
                       int32_t element, DebugPosition* out);

}  // namespace qorse
