// Dictionary and name operators: creating dictionaries, the dictionary stack and its
// protection, defining, removing and looking up keys, and binding procedures to the
// built-in operators.

#include <unordered_map>

#include "script/operators.h"

namespace qorse {

namespace {

// Procedures nested deeper than this are refused by `bind` rather than followed down the
// native stack; scripts nest a handful of levels.
constexpr int kBindDepthLimit = 1000;

ScriptObject DictObject(uint32_t handle) { return ScriptObject{kDict, handle}; }

void RecomputeRange(DictRec* d) {
    d->lowest_id = kNameCapacity;
    d->highest_id = -1;
    for (int32_t i = 0; i < d->capacity; ++i) {
        const ScriptObject key = d->entries[static_cast<size_t>(i)].key;
        if (key.type() == kName) {
            const int32_t id = key.as_int();
            if (id < d->lowest_id) d->lowest_id = id;
            if (id > d->highest_id) d->highest_id = id;
        }
    }
}

void StepCurrentValue(Interpreter& in, int32_t step) {
    ScriptObject key = in.Pop();
    DictEntry* e = in.FindInDict(in.CurrentDict(), in.CurrentDictHandle(), key);
    if (!e) {
        in.undefined_object = key;
        in.RaiseCode(kErrNameNotFound);
        return;
    }
    if (e->value.type() != kInteger) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    e->value = MakeInt(WrapAdd(e->value.as_int(), step));
}

// Binding walks a graph the script built, which may share procedures or contain itself.
// Each procedure is bound once per call (shared ones would otherwise be walked once per path,
// exponentially often); meeting one that is still being bound means the procedure contains
// itself, which is refused like excessive nesting.
class Binder {
public:
    explicit Binder(Interpreter& in) : in_(in) {}

    bool Bind(ScriptObject proc, int level) {
        ArrayRec* a = in_.GetArray(proc);
        if (!a) return true;  // killed: nothing left to bind
        if (level >= kBindDepthLimit) return false;
        auto [it, fresh] = state_.try_emplace(proc.value, kBinding);
        if (!fresh) return it->second == kBound;
        DictRec* sys = in_.SystemDict();
        const uint32_t sys_handle = in_.SystemDictHandle();
        a->Wrote();
        for (int32_t i = 0; i < a->size(); ++i) {
            ScriptObject& e = a->elems[static_cast<size_t>(i)];
            if (e.literal()) continue;
            if (e.type() == kName) {
                if (DictEntry* found = in_.FindInDict(sys, sys_handle, e)) e = found->value;
            } else if (e.type() == kArray) {
                if (!Bind(e, level + 1)) return false;
            }
        }
        state_[proc.value] = kBound;
        return true;
    }

private:
    enum State : uint8_t { kBinding, kBound };
    Interpreter& in_;
    std::unordered_map<uint32_t, State> state_;
};

}  // namespace

void op_dict(Interpreter& in) {
    ScriptObject n = in.Pop();
    if (n.type() != kInteger) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    ScriptObject d = in.NewDict(n.as_int());
    if (!d.is_null()) in.Push(d);
}

void op_begin(Interpreter& in) { in.BeginDict(in.Pop()); }

void op_end(Interpreter& in) {
    if (in.DictDepth() <= 1) {
        in.RaiseCode(kErrDictStackUnderflow);
        return;
    }
    // The stack grows toward index 0, so "at or below the floor" is an index at or above it.
    if (in.dict_top() >= in.protection_floor) {
        in.RaiseError("dictionary stack protection error");
        return;
    }
    in.EndDict();
}

void op_protectdictstack(Interpreter& in) { in.protection_floor = in.dict_top(); }

void op_unprotectdictstack(Interpreter& in) { in.protection_floor = kDictStackSize; }

void op_currentdict(Interpreter& in) { in.Push(DictObject(in.CurrentDictHandle())); }

void op_systemdict(Interpreter& in) { in.Push(DictObject(in.SystemDictHandle())); }

void op_def(Interpreter& in) {
    ScriptObject value = in.Pop();
    ScriptObject key = in.Pop();
    if (in.CurrentDictHandle() == in.SystemDictHandle()) {
        in.RaiseCode(kErrDictStackUnderflow);
        return;
    }
    if (key.type() != kName || !key.literal()) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    if (int code = in.Define(key, value)) in.RaiseCode(code);
}

void op_undef(Interpreter& in) {
    ScriptObject key = in.Pop();
    DictRec* d = in.CurrentDict();
    DictEntry* e = in.FindInDict(d, in.CurrentDictHandle(), key);
    if (!e) {
        in.undefined_object = key;
        in.RaiseCode(kErrNameNotFound);
        return;
    }
    // The range is recomputed while the key is still in place, so it keeps covering it; a
    // range that is too wide only costs a scan.
    if (key.type() == kName &&
        (key.as_int() == d->lowest_id || key.as_int() == d->highest_id))
        RecomputeRange(d);
    e->key = kNullObject;
    e->value = kNullObject;
}

void op_load(Interpreter& in) {
    ScriptObject key = in.Pop();
    DictEntry* e = in.FindName(key);
    if (!e) {
        in.undefined_object = key;
        in.RaiseCode(kErrNameNotFound);
        return;
    }
    in.Push(e->value);
}

void op_known(Interpreter& in) {
    ScriptObject key = in.Pop();
    ScriptObject dict = in.Pop();
    DictRec* d = in.GetDict(dict);
    if (!d) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    in.PushBool(in.FindInDict(d, dict.value, key) != nullptr);
}

void op_knownanywhere(Interpreter& in) {
    ScriptObject key = in.Pop();
    in.PushBool(in.FindName(key) != nullptr);
}

void op_increment(Interpreter& in) { StepCurrentValue(in, 1); }

void op_decrement(Interpreter& in) { StepCurrentValue(in, -1); }

void op_bind(Interpreter& in) {
    ScriptObject proc = in.Pop();
    if (!proc.is_proc() || !in.GetArray(proc)) {
        in.RaiseCode(kErrInvalidType);
        in.Push(proc);
        return;
    }
    Binder binder(in);
    if (!binder.Bind(proc, 0)) in.RaiseCode(kErrInvalidOperand);
    in.Push(proc);
}

}  // namespace qorse
