// The debug-data file: while a script file is scanned in debug mode, every closed procedure
// leaves a group of records (one position per element, last element first, then the
// procedure's identity), and error reports look positions up by reading the file again.

#include "script/debug_data.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/debug_output.h"
#include "platform/paths.h"
#include "script/interpreter.h"

namespace qorse {

void WriteDebugFileRecord(RecordWriter& out, std::string_view name) {
    out.WriteU8(kDebugFileRecord);
    out.WriteFixedString(name.substr(0, std::min(name.find('\0'), kDebugNameFieldSize - 1)), kDebugNameFieldSize);
}

void WriteDebugPositionRecord(RecordWriter& out, int32_t line, int32_t column) {
    out.WriteU8(kDebugPositionRecord);
    out.WriteI32(line);
    out.WriteI32(column);
}

void WriteDebugIdentityRecord(RecordWriter& out, uint32_t serial) {
    out.WriteU8(kDebugIdentityRecord);
    out.WriteU32(serial);
}

bool FindDebugPosition(std::span<const uint8_t> data, int32_t element_count, uint32_t serial,
                       int32_t element, DebugPosition* out) {
    RecordReader in(data);
    // 64 bits: a group of more position records than any procedure has elements must not
    // wrap the count below the elements.
    int64_t countdown = element_count;
    std::string name;
    int32_t kept_line = 0, kept_column = 0;
    for (uint8_t type; in.ReadU8(&type);) {
        if (type == kDebugFileRecord) {
            if (!in.ReadFixedString(kDebugNameFieldSize, &name)) break;
            // A field with no zero byte was never written by us; its name is cut where ours
            // would have been, so that a name always fits the field with its end.
            if (name.size() >= kDebugNameFieldSize) name.resize(kDebugNameFieldSize - 1);
            kept_line = kept_column = 0;
            countdown = element_count;
        } else if (type == kDebugPositionRecord) {
            int32_t l, c;
            if (!in.ReadI32(&l) || !in.ReadI32(&c)) break;
            if (element == countdown - 1) {
                kept_line = l;
                kept_column = c;
            }
            --countdown;
        } else if (type == kDebugIdentityRecord) {
            uint32_t id;
            if (!in.ReadU32(&id)) break;
            if (id == serial) {
                out->file = name;
                out->line = kept_line;
                out->column = kept_column;
                return true;
            }
            countdown = element_count;
        } else {
            platform::DebugOutput("Unknown record_type in script debug data file\r\n");
            break;
        }
    }
    return false;
}

bool Interpreter::SetDebugDataPath(std::string_view path) {
    if (path.size() >= kPathSize) return false;
    debug_data_path.assign(path);
    std::error_code ec;
    std::filesystem::remove(debug_data_path, ec);
    return true;
}

void Interpreter::WriteDebugRecordFile(const char* name) {
    RecordWriter record;
    WriteDebugFileRecord(record, name);
    std::fwrite(record.bytes().data(), 1, record.size(), debug_file);
}

void Interpreter::WriteDebugGroup(int first_slot, int count, uint32_t serial) {
    RecordWriter group;
    for (int i = 0; i < count; ++i) {  // the topmost slot holds the last element
        const SourcePos& pos = positions_[first_slot + i];
        WriteDebugPositionRecord(group, pos.line, pos.column);
    }
    WriteDebugIdentityRecord(group, serial);
    std::fwrite(group.bytes().data(), 1, group.size(), debug_file);
}

bool Interpreter::FindDebugPosition(const ArrayRec& proc, int32_t element, std::string* file,
                                    int32_t* line, int32_t* column) {
    *line = 0;
    *column = 0;
    if (!debug_mode) return false;
    const bool reopen = debug_file != nullptr;
    if (reopen) {
        std::fclose(debug_file);
        debug_file = nullptr;
    }
    bool found = false;
    std::string data;
    DebugPosition position;
    if (platform::ReadWholeFile(debug_data_path, &data) &&
        qorse::FindDebugPosition(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
                                 proc.size(), proc.serial, element, &position)) {
        *file = position.file;
        *line = position.line;
        *column = position.column;
        found = true;
    }
    if (reopen) debug_file = std::fopen(debug_data_path.c_str(), "ab");
    return found;
}

}  // namespace qorse
