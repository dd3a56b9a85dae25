// The storage of arrays, procedures, dictionaries and strings: made within the memory
// limit, counted in the memory counters at the original records' sizes, freed by `kill`.

#include <new>

#include "platform/settings.h"
#include "script/interpreter.h"

namespace qorse {

// Reads the limit in mebibytes and returns it in bytes. A setting that is missing, unreadable or
// zero gives the default, so a limit of zero never comes from here. Widening before the shift
// matters: 4096 becomes 4294967296, which 32 bits cannot hold.
int64_t ScriptMemoryLimit(const platform::SettingsKey& key) {
    uint32_t mib = 0;
    if (key.ReadUint32("ScriptMemoryMB", &mib) != platform::SettingRead::kOk || mib == 0)
        return kDefaultScriptMemoryLimit;
    return int64_t{mib} << 20;
}

ScriptObject Interpreter::NewArray(int32_t count, bool literal) {
    // A negative count passes this test and makes an array with a header and no elements; the
    // record keeps the negative number.
    if (count > max_composite_size) return NoMemory();
    const int64_t bytes = kArrayHeaderBytes + (count > 0 ? int64_t{count} * kObjectBytes : 0);
    // One allocation record for the header and a second for the element block, if there is one. A
    // count of 10 takes 16 + 80 = 96 bytes plus 16 of overhead.
    const int64_t overhead = kAllocRecordBytes * (count > 0 ? 2 : 1);
    if (!WithinMemoryLimit(bytes + overhead)) return NoMemory();
    uint32_t h = 0;
    try {
        ArrayRec rec;
        rec.count = count;
        if (count > 0) rec.elems = AllocateBlock<ScriptObject>(static_cast<size_t>(count));
        rec.serial = NewSerial();
        h = arrays_.Add(std::move(rec));
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    // A full table returns 0 without having moved the record, so its block is freed on leaving the
    // try block. The counters grow only past this point, so a failed call leaves them as they
    // were.
    if (!h) return NoMemory();
    memory[kMemArray] += bytes;
    memory[kMemOverhead] += overhead;
    return ScriptObject{kArray | (literal ? kLiteralBit : 0u), h};
}

ScriptObject Interpreter::NewDict(int32_t capacity) {
    if (capacity > max_composite_size) return NoMemory();
    const int64_t bytes =
        kDictHeaderBytes + (capacity > 0 ? int64_t{capacity} * kEntryBytes : 0);
    const int64_t overhead = kAllocRecordBytes * (capacity > 0 ? 2 : 1);
    if (!WithinMemoryLimit(bytes + overhead)) return NoMemory();
    uint32_t h = 0;
    try {
        DictRec rec;
        // A negative capacity is stored as 0, because Kill multiplies the stored capacity without
        // clamping it.
        rec.capacity = capacity > 0 ? capacity : 0;
        // The id range starts inverted, lowest above highest, which stands for no ids at all.
        rec.lowest_id = kNameCapacity;
        rec.highest_id = -1;
        if (rec.capacity > 0)
            rec.entries = AllocateBlock<DictEntry>(static_cast<size_t>(rec.capacity));
        h = dicts_.Add(std::move(rec));
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    if (!h) return NoMemory();
    memory[kMemDict] += bytes;
    memory[kMemOverhead] += overhead;
    return ScriptObject{kDict, h};
}

ScriptObject Interpreter::NewString(int32_t capacity) {
    // Unlike arrays and dictionaries, a string refuses a negative size. Zero is allowed and still
    // takes two bytes.
    if (capacity < 0 || capacity > max_composite_size) return NoMemory();
    const int64_t bytes = int64_t{capacity} + 2;
    if (!WithinMemoryLimit(bytes + kAllocRecordBytes)) return NoMemory();
    uint32_t h = 0;
    try {
        StringRec rec;
        rec.owned = AllocateBlock<char>(static_cast<size_t>(bytes));  // zero-filled
        // The end byte follows the terminating zero: with capacity 5 the block has 7 bytes, byte 5
        // stays 0 and byte 6 is 1.
        rec.owned[static_cast<size_t>(capacity) + 1] = 1;
        rec.data = rec.owned.get();
        rec.capacity = capacity;
        h = strings_.Add(std::move(rec));
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    if (!h) return NoMemory();
    memory[kMemString] += bytes;
    memory[kMemOverhead] += kAllocRecordBytes;
    return ScriptObject{kString, h};
}

ScriptObject Interpreter::NewStringFrom(std::string_view text) {
    // Tested at full width, before the cast below could turn a huge size into a small or negative
    // one.
    if (text.size() > static_cast<size_t>(max_composite_size)) return NoMemory();
    ScriptObject s = NewString(static_cast<int32_t>(text.size()));
    // An empty view may carry no pointer at all, and memcpy must not be given one.
    if (StringRec* r = GetString(s); r && !text.empty()) std::memcpy(r->data, text.data(), text.size());
    return s;
}

// The record only points at the caller's buffer, which must outlive it and have capacity + 1
// readable bytes, since length() searches that far for the zero. Nothing is added to the memory
// counters, and Kill refuses such a string, so nothing is subtracted either.
ScriptObject Interpreter::ViewString(char* buffer, int32_t capacity) {
    StringRec rec;
    rec.data = buffer;
    rec.capacity = capacity;
    rec.read_only = true;
    uint32_t h = 0;
    try {
        h = strings_.Add(std::move(rec));
    } catch (const std::bad_alloc&) {
    }
    return h ? ScriptObject{kString, h} : kNullObject;
}

// The text ends at the first zero byte, not at the capacity. The result points into the string's
// own storage, so it must not be used after the string is killed.
std::string_view Interpreter::StringText(ScriptObject o) {
    StringRec* s = GetString(o);
    if (!s) return {};
    return std::string_view(s->data, static_cast<size_t>(s->length()));
}


// Returns 0 or an error code. A stale handle finds no record, so killing the same value twice
// reports an error and the counters are reduced once.
int Interpreter::Kill(ScriptObject o) {
    switch (o.type()) {
        case kArray: {
            ArrayRec* a = arrays_.Get(o.value);
            if (!a) return kErrInvalidOperand;
            // These amounts must mirror NewArray and be taken before Remove, which resets the
            // record. size() turns a negative count into 0, as at creation.
            memory[kMemArray] -= kArrayHeaderBytes + int64_t{a->size()} * kObjectBytes;
            memory[kMemOverhead] -= kAllocRecordBytes * (a->size() > 0 ? 2 : 1);
            arrays_.Remove(o.value);
            ++kill_epoch_;
            return 0;
        }
        case kDict: {
            DictRec* d = dicts_.Get(o.value);
            // The dictionaries on the dictionary stack are what every lookup walks.
            if (!d || OnDictStack(o.value)) return kErrInvalidOperand;
            memory[kMemDict] -= kDictHeaderBytes + int64_t{d->capacity} * kEntryBytes;
            memory[kMemOverhead] -= kAllocRecordBytes * (d->capacity > 0 ? 2 : 1);
            dicts_.Remove(o.value);
            ++kill_epoch_;
            NoteDictChange();
            return 0;
        }
        case kString: {
            StringRec* s = strings_.Get(o.value);
            if (!s || s->read_only) return kErrInvalidOperand;
            memory[kMemString] -= int64_t{s->capacity} + 2;
            memory[kMemOverhead] -= kAllocRecordBytes;
            strings_.Remove(o.value);
            ++kill_epoch_;
            return 0;
        }
        default:
            return kErrInvalidType;
    }
}

// Does nothing where GetArray finds no array, and drops Kill's result, so the caller learns of no
// error.
void Interpreter::ReleaseProc(ScriptObject o) {
    if (GetArray(o)) Kill(o);
}

}  // namespace qorse
