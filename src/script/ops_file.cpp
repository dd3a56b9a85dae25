// Files, byte and line reading, directory listings and the per-file procedure run.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/wildcard.h"
#include "script/file_slot.h"
#include "script/game_operators.h"
#include "script/operators.h"

namespace qorse {

namespace {

// The slot of a popped operand; reports 14 for anything but a file and 20 for a free slot.
FileSlot* SlotOf(Interpreter& in, ScriptObject o) {
    // A null return means the error has already been raised, so callers just return without
    // reporting again. The type is tested first, so only file objects reach FileSlotOf.
    if (o.type() != kFile) {
        in.RaiseCode(kErrInvalidType);
        return nullptr;
    }
    FileSlot* slot = FileSlotOf(in, o);
    if (!slot) in.RaiseCode(kErrFile);
    return slot;
}

}  // namespace

void op_file(Interpreter& in) {
    ScriptObject mode = in.Pop();
    ScriptObject name = in.Pop();
    if (!in.GetString(mode) || !in.GetString(name)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    // The first empty entry wins, so a number freed by op_closefile is handed out again: with 0
    // and 2 open, the next file gets 1, and an old object still holding 1 then refers to the new
    // file.
    auto free_slot = std::find(in.files.begin(), in.files.end(), nullptr);
    if (free_slot == in.files.end()) {
        in.RaiseCode(kErrMaxFiles);
        return;
    }
    std::string name_text(in.StringText(name));
    std::string mode_text(in.StringText(mode));
    std::unique_ptr<FileSlot> slot = FileSlot::Open(name_text.c_str(), mode_text.c_str());
    if (!slot) {
        in.RaiseCode(kErrFile);
        return;
    }
    *free_slot = std::move(slot);
    // The object carries only the index into in.files; the table owns the slot.
    in.Push(kFile, static_cast<uint32_t>(free_slot - in.files.begin()));
}

void op_closefile(Interpreter& in) {
    ScriptObject o = in.Pop();
    FileSlot* slot = SlotOf(in, o);
    if (!slot) return;
    // The slot is free whatever happens; a write that only failed at the close is reported.
    const bool closed = slot->Close();
    // The result of Close is kept beforehand because this destroys the slot and leaves the pointer
    // dangling. SlotOf has already matched o to an open slot, so its value can index the table.
    in.files[o.value].reset();
    if (!closed) in.RaiseCode(kErrFile);
}

// Leaves the byte with true above it, or false alone at the end of the file, so a script must test
// the flag before expecting a byte.
void op_read(Interpreter& in) {
    FileSlot* slot = SlotOf(in, in.Pop());
    if (!slot) return;
    if (slot->Eof()) {
        in.PushBool(false);
        return;
    }
    in.PushInt(slot->ReadByte());
    in.PushBool(true);
}

void op_write(Interpreter& in) {
    ScriptObject value = in.Pop();
    ScriptObject file = in.Pop();
    if (value.type() != kInteger || file.type() != kFile) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    FileSlot* slot = SlotOf(in, file);
    if (!slot) return;
    // Only the low eight bits are written: 321 goes out as 65 and -1 as 255.
    if (!slot->WriteByte(static_cast<uint8_t>(value.value))) in.RaiseCode(kErrFile);
}

void op_readline(Interpreter& in) {
    ScriptObject string = in.Pop();
    ScriptObject file = in.Pop();
    StringRec* s = in.GetString(string);
    if (!s || file.type() != kFile) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    FileSlot* slot = SlotOf(in, file);
    if (!slot) return;
    // Tested before ReadLine, so a refused string does not use up a line of the file.
    if (s->read_only) {
        in.RaiseCode(kErrRange);
        return;
    }
    if (slot->Eof() || !slot->ReadLine(s->data, s->capacity)) {
        in.PushBool(false);
        return;
    }
    // The line ending is dropped by cutting at the first CR or LF, so "abc\r\n" becomes "abc" and
    // an empty line becomes an empty string, still reported with true.
    if (char* cut = std::strpbrk(s->data, "\r\n")) *cut = '\0';
    in.Push(string);
    in.PushBool(true);
}

// Once the filespec proves to be a string, each path pushes exactly one integer, the number of
// names stored, even when an error is raised as well.
void op_dir(Interpreter& in) {
    ScriptObject array = in.Pop();
    ScriptObject filespec = in.Pop();
    if (!in.GetString(filespec)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    std::vector<std::string> names;
    switch (platform::ListMatching(in.StringText(filespec), true, &names)) {
        case platform::ListStatus::kOk: break;
        case platform::ListStatus::kNoMatch: in.PushInt(0); return;
        case platform::ListStatus::kInvalidFilespec:
            in.RaiseError("dir - invalid filespec");
            in.PushInt(0);
            return;
        case platform::ListStatus::kError:
            in.RaiseError("dir - unknown error");
            in.PushInt(0);
            return;
    }
    // Nothing below runs script text before it returns, so the array stays as it is.
    ArrayRec* a = in.GetArray(array);
    if (!a) {
        in.RaiseError("dir - invalid argument");
        in.PushInt(0);
        return;
    }

    // One element per entry; "." and ".." use theirs up without storing.
    int32_t stored = 0;
    // The end test sits at the bottom, so three names fit an array of three, while an array of two
    // stops at i = 2 with the error. It relies on kOk coming with at least one name.
    for (size_t i = 0;; ++i) {
        if (i >= static_cast<size_t>(a->size())) {
            in.RaiseError("dir - reached end of array before end of files");
            in.PushInt(stored);
            return;
        }
        StringRec* s = in.GetString(a->elems[i]);
        if (!s) {
            in.PushInt(stored);
            in.RaiseError("dir - invalid array element type");
            return;
        }
        const std::string& name = names[i];
        if (name != "." && name != "..") {
            if (s->read_only) {
                in.PushInt(stored);
                in.RaiseCode(kErrRange);
                return;
            }
            size_t room = static_cast<size_t>(s->capacity);
            size_t n = std::min(name.size(), room);
            std::memcpy(s->data, name.data(), n);
            // When the name fills the string, n equals capacity, so the storage needs one byte
            // beyond it for the terminator.
            s->data[n] = '\0';
            ++stored;
            // The shortened name is already stored and counted when the listing stops here.
            if (name.size() > room) {
                in.RaiseError("dir - filename wouldn't fit in string");
                in.PushInt(stored);
                return;
            }
        }
        if (i + 1 == names.size()) {
            in.PushInt(stored);
            return;
        }
    }
}

// The working directory belongs to the whole process, so the procedure also runs inside the listed
// directory. Names are gathered before the first call, so files it creates or deletes do not alter
// the list.
void op_enumfiles(Interpreter& in) {
    namespace fs = std::filesystem;
    ScriptObject proc = in.Pop();
    ScriptObject pattern = in.Pop();
    ScriptObject directory = in.Pop();
    if (!in.GetString(directory) || !in.GetString(pattern)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    std::error_code ec;
    fs::path saved = fs::current_path(ec);
    if (ec) return;  // without a way back, going elsewhere would strand the rest of the run
    fs::current_path(platform::ResolvePath(in.StringText(directory)), ec);
    if (ec) return;

    std::vector<std::string> names;
    // The status is ignored: an empty list simply runs nothing.
    platform::ListMatching(in.StringText(pattern), false, &names);
    // One buffer that lives as long as the interpreter: a name a procedure keeps changes
    // with the next entry but never dangles.
    const size_t room = in.search_name.size() - 1;
    for (const std::string& name : names) {
        // Skips every name with a leading dot, not just "." and "..".
        if (name[0] == '.') continue;
        size_t n = std::min(name.size(), room);
        std::memcpy(in.search_name.data(), name.data(), n);
        in.search_name[n] = '\0';
        // A nested op_enumfiles writes to this same buffer, so the outer procedure's name changes
        // under it.
        in.Push(in.search_name_view);
        in.Execute(proc);
        // Breaks rather than returns, so that the saved directory is still restored below.
        if (in.LoopShouldEnd()) break;
    }
    fs::current_path(saved, ec);
}

}  // namespace qorse
