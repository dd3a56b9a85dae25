#pragma once
// The procedure loop: what runs the elements of a procedure, shared by procedure runs
// (execute.cpp) and the loop operators' passes (loop_passes.cpp), and inlined into both.
//
// Three caches spare it lookups, each with its own rule of validity:
// - a procedure's record and elements, by handle (proc_slots_), good until any storage is
//   freed (the kill epoch moves on);
// - the entry an executable name finds through the dictionary stack (resolved_), good until
//   a key is entered, the dictionary stack changes or a dictionary is freed (the lookup
//   epoch moves on);
// - the entry index a name was last found at in one dictionary (name_cache_), good while
//   that entry still holds the name, which every use checks.

#include "platform/clock.h"
#include "script/element.h"
#include "script/fast_operators.h"
#include "script/interpreter.h"

namespace qorse {

// The operator call of the procedure loop: CallOperator's bookkeeping without its call.
QORSE_LOOP_INLINE int Interpreter::EnterOperator(ScriptObject op) {
    ++native_depth_;
    const int d = depth;
    if (__builtin_expect(d < kCallRecords, 1)) {
        call_records[static_cast<size_t>(d)] = op;
        element_index[static_cast<size_t>(d) + 1] = 0;
        depth = d + 1;
    }
    return d;
}

QORSE_LOOP_INLINE void Interpreter::LeaveOperator(int d) {
    depth = d;
    --native_depth_;
}

QORSE_LOOP_INLINE void Interpreter::CallOperatorInline(ScriptObject op) {
    if (__builtin_expect(op.value >= op_count_ || native_depth_ >= depth_guard_, 0)) {
        if (op.value >= op_count_ || native_depth_ >= kNativeDepthLimit) {
            CallOperator(op);  // reports the failure
            return;
        }
        SpendBudget();
    }
    const int d = EnterOperator(op);
    if (__builtin_expect(op.value - kOpIfIndex < 2u, 0)) {
        // `if` and `ifelse` on an integer condition choose here; the branch still runs inside
        // the operator's call record, as it would from the handler.
        const int t = top_;
        const int need = op.value == kOpIfIndex ? 2 : 3;
        if (kOperandStackSize - t >= need && stack_[t + need - 1].type() == kInteger) {
            const bool yes = stack_[t + need - 1].value != 0;
            const ScriptObject chosen = need == 2 ? stack_[t] : stack_[yes ? t + 1 : t];
            top_ = t + need;
            if (need == 3 || yes) Execute(chosen);
        } else {
            op_handlers_[op.value](*this);
        }
    } else {
        op_handlers_[op.value](*this);
    }
    LeaveOperator(d);
}

QORSE_LOOP_INLINE bool Interpreter::Refresh(RunningProc& r) {
    // A record stays where it is and keeps its elements until it is freed, and every free
    // moves the kill epoch on: a remembered lookup holds until then.
    ProcSlot& c = proc_slots_[r.proc.value % kProcSlots];
    if (__builtin_expect(c.handle != r.proc.value || c.epoch != kill_epoch_ || c.rec->kinds_stale,
                         0) &&
        !FillProcSlot(c, r.proc.value)) {
        r.rec = nullptr;
        return false;
    }
    r.rec = c.rec;
    r.elems = c.elems;
    r.kinds = c.kinds;
    r.count = c.count;
    r.epoch = c.epoch;
    return true;
}

QORSE_LOOP_INLINE void Interpreter::AddRunTime(ArrayRec* rec, uint32_t ticks_before) {
    rec->ms = WrapAdd(rec->ms, static_cast<int32_t>(platform::TickCount() - ticks_before));
}

QORSE_LOOP_INLINE int Interpreter::EnterPass(RunningProc& r) {
    const int d = depth;
    if (__builtin_expect(d < kCallRecords, 1)) {
        call_records[static_cast<size_t>(d)] = r.proc;
        depth = d + 1;
    }
    return d;
}

QORSE_LOOP_INLINE int Interpreter::BeginPass(RunningProc& r) {
    const int d = EnterPass(r);
    ++r.rec->hits;
    return d;
}

QORSE_LOOP_INLINE void Interpreter::EndPass(RunningProc& r, int d, uint32_t ticks) {
    if (__builtin_expect(r.epoch != kill_epoch_, 0)) Relookup(r);
    if (r.rec) AddRunTime(r.rec, ticks);
    depth = d;
}

QORSE_LOOP_INLINE void Interpreter::RunPass(RunningProc& r) {
    const int d = BeginPass(r);
    const uint32_t ticks = platform::TickCount();
    RunElements(r, 0);
    EndPass(r, d, ticks);
}

// Procedures longer than this seldom hold only pushes and fast operators, and one that stops
// midway costs more than a run that makes its call record first: they always make it.
inline constexpr int32_t kMaxLeafElements = 4;

QORSE_LOOP_INLINE int32_t Interpreter::RunLeafElements(const RunningProc& r, ScriptObject* s,
                                                        ScriptObject*& sp) {
    // As the procedure loop below runs them.
    const ScriptObject* const elems = r.elems;
    for (int32_t k = 0; k < r.count; ++k) {
        const ScriptObject e = elems[k];
        if ((e.tag == kInteger || e.tag == kArray) && sp != s) {
            *--sp = e;
            continue;
        }
        ScriptObject op = e;
        if (e.tag == kName) {
            const DictEntry* found = Resolve(e.value);
            if (!found) return k;
            const ScriptObject v = found->value;
            if (v.tag != kOperator) {
                if (ActionOf(v.tag, false) != Action::kPush || sp == s) return k;
                current_object = e;
                *--sp = v;
                continue;
            }
            op = v;
        } else if (e.tag == (kName | kLiteralBit) && sp != s) {
            current_object = e;
            *--sp = e;
            continue;
        } else if (e.tag != kOperator && e.tag != (kOperator | kLiteralBit)) {
            return k;
        }
        if (op.value >= kFastOperators || !RunFastOperator(fast_kind_[op.value], s, sp)) return k;
        current_object = op;
    }
    return r.count;
}

QORSE_LOOP_INLINE bool Interpreter::RunShortProc(RunningProc& c, ScriptObject* s,
                                                  ScriptObject*& sp, const ScriptObject* op) {
    ++c.rec->hits;
    const uint32_t ticks = platform::TickCount();
    const int32_t k = c.count <= kMaxLeafElements ? RunLeafElements(c, s, sp) : 0;
    if (k == c.count) {
        AddRunTime(c.rec, ticks);
        return true;
    }
    top_ = static_cast<int>(sp - s);
    if (op) {
        const int d = EnterOperator(*op);
        ResumeProc(c, k, ticks);
        LeaveOperator(d);
    } else {
        ResumeProc(c, k, ticks);
    }
    return false;
}

// The kinds of an element that pushes itself, of an executable and a literal name, of the
// operators `if` and `ifelse`, and of the end of the elements; the fast operators' kinds come before them, and kFastNone (0) is
// every other element.
#define QORSE_ONE_KIND(name, ...) +1
inline constexpr uint8_t kElementPush = 1 QORSE_FAST_OPERATORS(QORSE_ONE_KIND, QORSE_ONE_KIND);
#undef QORSE_ONE_KIND
inline constexpr uint8_t kElementName = kElementPush + 1;
inline constexpr uint8_t kElementLiteralName = kElementName + 1;
inline constexpr uint8_t kElementChoice = kElementLiteralName + 1;  // `if` and `ifelse`
inline constexpr uint8_t kElementEnd = kElementChoice + 1;

QORSE_LOOP_INLINE void Interpreter::ResumeProc(RunningProc& r, int32_t first, uint32_t ticks) {
    ++native_depth_;
    const int d = EnterPass(r);
    RunElements(r, first);
    EndPass(r, d, ticks);
    --native_depth_;
}

}  // namespace qorse
