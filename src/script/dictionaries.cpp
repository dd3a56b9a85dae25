// Dictionaries: the dictionary stack, finding keys (Interpreter::FindInDict's three ways for
// a name), storing into a dictionary, and the resolution of executable names through the
// whole stack that the procedure loop remembers.

#include "script/interpreter.h"

namespace qorse {

// The stack grows downward: slots dict_top_ to kDictStackSize - 1 are in use, so the scan runs
// from the innermost dictionary outwards, and dict_top_ at 0 means the stack is full.
bool Interpreter::OnDictStack(uint32_t handle) const {
    for (int i = dict_top_; i < kDictStackSize; ++i)
        if (dict_stack_[i] == handle) return true;
    return false;
}

bool Interpreter::BeginDict(ScriptObject o) {
    DictRec* d = GetDict(o);
    if (!d) {
        RaiseCode(kErrInvalidType);
        return false;
    }
    if (dict_top_ == 0) {
        RaiseCode(kErrDictStackOverflow);
        return false;
    }
    --dict_top_;
    dict_stack_[dict_top_] = o.value;
    // The record pointer sits at the same index as the handle, so FindName walks the stack without
    // turning handles back into records.
    dict_ptrs_[dict_top_] = d;
    NoteDictChange();
    return true;
}

// Of the tag only the low byte counts, so the literal bit makes no difference, while integer 1 and
// real 1.0 stay different keys.
static inline bool SameKey(ScriptObject a, ScriptObject b) {
    return (a.tag & 0xff) == (b.tag & 0xff) && a.value == b.value;
}

DictEntry* Interpreter::FindInDict(DictRec* d, uint32_t handle, ScriptObject key) {
    const int32_t cap = d->capacity;
    DictEntry* entries = d->entries.get();
    if (key.type() == kName) {
        const uint32_t id = key.value;
        // The system dictionary is first tried at the index equal to the id, so name 12 at entry
        // 12; the key is compared because another one may be there.
        if (handle == SystemDictHandle() && id < static_cast<uint32_t>(cap)) {
            DictEntry& e = entries[id];
            if (e.key.type() == kName && e.key.value == id) {
                if (id < name_cache_.size()) name_cache_[id] = NameCache{handle, static_cast<int32_t>(id)};
                return &e;
            }
        }
        if (id < name_cache_.size()) {
            // One remembered place per name id, shared by all dictionaries: the handle tells whose
            // it is, and index and key are checked again before use.
            const NameCache& c = name_cache_[id];
            if (c.dict == handle && c.index < cap) {
                DictEntry& e = entries[c.index];
                if (e.key.type() == kName && e.key.value == id) return &e;
            }
        }
        // An id outside the range cannot be here, which spares the scan; an id inside it may still
        // be absent.
        if (static_cast<int32_t>(id) < d->lowest_id || static_cast<int32_t>(id) > d->highest_id)
            return nullptr;
        for (int32_t i = 0; i < cap; ++i) {
            DictEntry& e = entries[i];
            if (e.key.type() == kName && e.key.value == id) {
                if (id < name_cache_.size()) name_cache_[id] = NameCache{handle, i};
                return &e;
            }
        }
        return nullptr;
    }
    for (int32_t i = 0; i < cap; ++i)
        if (SameKey(entries[i].key, key)) return &entries[i];
    return nullptr;
}

DictEntry* Interpreter::FindName(ScriptObject key) {
    for (int i = dict_top_; i < kDictStackSize; ++i)
        if (DictEntry* e = FindInDict(dict_ptrs_[i], dict_stack_[i], key)) return e;
    return nullptr;
}

int Interpreter::Define(ScriptObject key, ScriptObject value) {
    DictRec* d = CurrentDict();
    const uint32_t handle = CurrentDictHandle();
    DictEntry* target = nullptr;
    // The entry the name's cache holds, when it holds this name here, is the name's first
    // entry in this dictionary: a name is entered only where it is not found, and the cache
    // is filled only by a scan from the first entry or by ">>", which points it at the first.
    if (key.value < name_cache_.size()) {
        const NameCache& c = name_cache_[key.value];
        if (c.dict == handle && c.index < d->capacity) {
            DictEntry& e = d->entries[static_cast<size_t>(c.index)];
            if (e.key.type() == kName && e.key.value == key.value) target = &e;
        }
    }
    // The scan cannot stop at an empty entry, since the name may lie behind it; the first empty
    // one is used only after the whole dictionary was searched.
    if (!target) {
        DictEntry* first_empty = nullptr;
        for (int32_t i = 0; i < d->capacity; ++i) {
            DictEntry& e = d->entries[static_cast<size_t>(i)];
            if (e.key.type() == kName && e.key.value == key.value) {
                target = &e;
                break;
            }
            if (!first_empty && e.key.type() == kNull) first_empty = &e;
        }
        if (!target) target = first_empty;
        if (!target) return kErrDictFull;
    }
    // Read before the key is overwritten. Replacing a value needs no note, because resolved_
    // points at the entry and sees the new value through it.
    const bool inserted = target->key.type() == kNull;
    target->key = ScriptObject{kName | kLiteralBit, key.value};
    target->value = value;
    WidenRange(d, key);
    if (inserted) NoteDictChange();
    return 0;
}

// Unlike Define, this is not limited to names and stores a new key as given, literal bit included;
// an entry already there keeps its key and gets only the value.
int Interpreter::DictPut(DictRec* d, uint32_t handle, ScriptObject key, ScriptObject value) {
    if (DictEntry* e = FindInDict(d, handle, key)) {
        e->value = value;
        return 0;
    }
    for (int32_t i = 0; i < d->capacity; ++i) {
        DictEntry& slot = d->entries[i];
        if (slot.key.type() == kNull) {
            slot.key = key;
            slot.value = value;
            WidenRange(d, key);
            NoteDictChange();
            return 0;
        }
    }
    return kErrDictFull;
}

// Only hits are remembered, under the current lookup epoch; an undefined name searches the whole
// stack again.
DictEntry* Interpreter::ResolveSlow(uint32_t id) {
    DictEntry* e = FindName(ScriptObject{kName, id});
    if (e && id < static_cast<uint32_t>(kNameCapacity)) resolved_[id] = ResolvedName{lookup_epoch_, e};
    return e;
}

}  // namespace qorse
