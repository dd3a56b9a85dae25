#pragma once
// Records that scripts read and write one field at a time: each record class has a static
// table of field descriptors indexed by the data id, a small integer the scripts know as a
// constant. The owners of the records look the record up and let the table convert.
//
// Offsets are taken with offsetof into a standard-layout data struct of the record class.

#include <cstdint>

#include "script/interpreter.h"

namespace qorse {

enum DataIdType : int32_t {
    kDataInt32 = 0,
    kDataInt16 = 1,
    kDataUint8 = 2,
    kDataFloat = 3,
    kDataFixed = 4,    // int32 holding 24.8 fixed point
    kDataString = 5,   // uint32 value word of a string object (0: none)
    kDataObject = 6,   // a whole ScriptObject
    kDataObject7 = 7,  // the same as 6
    kDataEnd = -1,     // ends a descriptor array
};

struct DataIdField {
    int32_t offset;
    int32_t kind;  // a DataIdType
};

struct DataIdTable {
    const DataIdField* fields = nullptr;  // a static table of the owner, not owned
    int32_t count = 0;

    // Binds the descriptors up to the first negative kind and returns how many there are.
    int32_t Init(const DataIdField* descriptors);
    // Pushes the field; false for an unknown data id ("invalid data_id") or kind.
    bool Get(Interpreter& in, int32_t data_id, const void* record) const;
    // Pops a value into the field; false when the id, the kind or the operand is refused.
    bool Set(Interpreter& in, int32_t data_id, void* record) const;
};

}  // namespace qorse
