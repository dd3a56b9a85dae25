// The debug-data file: while a script file is scanned in debug mode, every closed procedure
// leaves a group of records (one position per element, last element first, then the
// procedure's identity), and error reports look positions up by reading the file again.

#include <cstdio>
#include <filesystem>

#include "platform/debug_output.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

void PutInt32(std::FILE* f, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

bool GetInt32(std::FILE* f, int32_t* v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *v = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

constexpr int kNameRecordSize = 260;

}  // namespace

bool Interpreter::SetDebugDataPath(std::string_view path) {
    if (path.size() >= kPathSize) return false;
    debug_data_path.assign(path);
    std::error_code ec;
    std::filesystem::remove(debug_data_path, ec);
    return true;
}

void Interpreter::WriteDebugRecordFile(const char* name) {
    char record[kNameRecordSize] = {};
    std::snprintf(record, sizeof record, "%s", name);
    std::fputc(0, debug_file);
    std::fwrite(record, 1, sizeof record, debug_file);
}

void Interpreter::WriteDebugGroup(int first_slot, int count, uint32_t serial) {
    for (int i = 0; i < count; ++i) {  // the topmost slot holds the last element
        const SourcePos& pos = positions_[first_slot + i];
        std::fputc(2, debug_file);
        PutInt32(debug_file, static_cast<uint32_t>(pos.line));
        PutInt32(debug_file, static_cast<uint32_t>(pos.column));
    }
    std::fputc(1, debug_file);
    PutInt32(debug_file, serial);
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
    if (std::FILE* f = std::fopen(debug_data_path.c_str(), "rb")) {
        const int32_t count = proc.size();
        int32_t countdown = count;
        char name[kNameRecordSize + 1] = {};
        int32_t kept_line = 0, kept_column = 0;
        for (int type; !found && (type = std::fgetc(f)) != EOF;) {
            if (type == 0) {
                if (std::fread(name, 1, kNameRecordSize, f) != kNameRecordSize) break;
                name[kNameRecordSize] = 0;
                kept_line = kept_column = 0;
                countdown = count;
            } else if (type == 2) {
                int32_t l, c;
                if (!GetInt32(f, &l) || !GetInt32(f, &c)) break;
                if (element == countdown - 1) {
                    kept_line = l;
                    kept_column = c;
                }
                --countdown;
            } else if (type == 1) {
                int32_t id;
                if (!GetInt32(f, &id)) break;
                if (static_cast<uint32_t>(id) == proc.serial) {
                    *file = name;
                    *line = kept_line;
                    *column = kept_column;
                    found = true;
                } else {
                    countdown = count;
                }
            } else {
                platform::DebugOutput("Unknown record_type in script debug data file\r\n");
                break;
            }
        }
        std::fclose(f);
    }
    if (reopen) debug_file = std::fopen(debug_data_path.c_str(), "ab");
    return found;
}

}  // namespace qorse
