/*
 * Lets scripts read and write fields of native records by number. A DataIdTable points at an array
 * of descriptors, each giving a field's kind and byte offset; Init counts them, and Get and Set
 * check the id, then move the value between the record and the interpreter's stack. The record
 * pointer itself is not checked, so the caller must pass one that fits the table.
 */
#include "script/data_id.h"

#include <cstring>

namespace qorse {

namespace {

// Fields may sit at any offset of any record, so they are copied rather than cast.
template <class T>
T Load(const void* record, int32_t offset) {
    T v;
    std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
    return v;
}

template <class T>
void Store(void* record, int32_t offset, T v) {
    std::memcpy(static_cast<char*>(record) + offset, &v, sizeof v);
}

// Init has to run first: a table with no descriptors rejects every id.
bool CheckId(Interpreter& in, const DataIdTable& table, int32_t data_id) {
    if (data_id < 0 || data_id >= table.count || !table.fields) {
        in.RaiseError("invalid data_id");
        return false;
    }
    return true;
}

}  // namespace

// A negative kind ends the array, and without one the count would run past its end. Only the
// pointer is kept, so the descriptors must outlive the table.
int32_t DataIdTable::Init(const DataIdField* descriptors) {
    fields = descriptors;
    count = 0;
    if (descriptors)
        while (descriptors[count].kind >= 0) ++count;
    return count;
}

bool DataIdTable::Get(Interpreter& in, int32_t data_id, const void* record) const {
    if (!CheckId(in, *this, data_id)) return false;
    const DataIdField& f = fields[data_id];
    switch (f.kind) {
        case kDataInt32: in.PushInt(Load<int32_t>(record, f.offset)); break;
        case kDataInt16: in.PushInt(Load<int16_t>(record, f.offset)); break;
        case kDataUint8: in.PushInt(Load<uint8_t>(record, f.offset)); break;
        case kDataFloat: in.Push(MakeReal(Load<float>(record, f.offset))); break;
        case kDataFixed: in.Push(MakeFixed(Load<int32_t>(record, f.offset))); break;
        case kDataString: {
            // A field that never got a string, or whose string was killed, reads as empty.
            ScriptObject s{kString, Load<uint32_t>(record, f.offset)};
            if (!in.GetString(s)) s = in.NewString(0);
            if (!s.is_null()) in.Push(s);
            break;
        }
        case kDataObject:
        case kDataObject7: in.Push(Load<ScriptObject>(record, f.offset)); break;
        default: return false;
    }
    return true;
}

bool DataIdTable::Set(Interpreter& in, int32_t data_id, void* record) const {
    if (!CheckId(in, *this, data_id)) return false;
    const DataIdField& f = fields[data_id];
    // Tested before the Pop, so a refused kind leaves the value on the stack.
    if (f.kind > kDataObject7) return false;
    ScriptObject o = in.Pop();
    if (f.kind == kDataObject || f.kind == kDataObject7) {
        Store(record, f.offset, o);
        // A null object is stored too, but reported as false.
        return !o.is_null();
    }
    if (f.kind == kDataString) {
        // The handle, not the text: a string killed later reads back as empty, not freed
        // memory.
        if (!in.GetString(o)) {
            in.RaiseCode(kErrInvalidType);
            return false;
        }
        Store(record, f.offset, o.value);
        return true;
    }
    int32_t i = 0, fixed = 0;
    float real = 0;
    // One call fills the integer, fixed and real forms; the field's kind then picks which is
    // stored.
    if (!CoerceNumber(o, &i, &fixed, &real)) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    switch (f.kind) {
        case kDataInt32: Store(record, f.offset, i); break;
        // Narrowing keeps the low bits without an error: 70000 is stored as 4464 here, and 300 as
        // 44 in a byte field.
        case kDataInt16: Store(record, f.offset, static_cast<int16_t>(i)); break;
        case kDataUint8: Store(record, f.offset, static_cast<uint8_t>(i)); break;
        case kDataFloat: Store(record, f.offset, real); break;
        case kDataFixed: Store(record, f.offset, fixed); break;
        default: break;
    }
    return true;
}

}  // namespace qorse
