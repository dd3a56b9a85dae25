// The loop operators' passes over a body (`repeat`, the integer `for`, `loop` and `forall`
// over arrays): each pass is what Execute(body) would do, and bodies of plain pushes and fast
// operators run in a form decoded once for many passes.

#include "script/procedure_loop.h"

namespace qorse {

// A loop body that can run without a call: every element pushes a value or is a fast
// operator, directly or through a name. While nothing else runs, neither the elements nor
// what their names find can change, so such a body is decoded once for many passes.
struct Interpreter::PureOp {
    uint8_t kind;          // a FastKind; kFastNone pushes `value`
    bool sets_current;     // the element sets current_object to `current`
    ScriptObject value;
    ScriptObject current;
};

bool Interpreter::DecodePure(const ScriptObject* elems, int32_t count, PureOp* ops,
                             int32_t* n) {
    if (count > kMaxPureOps) return false;
    auto fast = [&](ScriptObject op, PureOp* o) {
        if (op.value >= kFastOperators || fast_kind_[op.value] == kFastNone) return false;
        o->kind = fast_kind_[op.value];
        o->current = op;
        o->sets_current = true;
        return true;
    };
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ScriptObject e = elems[i];
        PureOp o{kFastNone, false, e, e};
        switch (ActionOf(e.tag, true)) {
            case Action::kNothing:
                continue;
            case Action::kPush:
                break;
            case Action::kPushLiteralName:
                o.sets_current = true;
                break;
            case Action::kCall:
                if (!fast(e, &o)) return false;
                break;
            case Action::kLookUp: {
                const DictEntry* found = Resolve(e.value);
                if (!found) return false;
                const ScriptObject v = found->value;
                o.sets_current = true;
                switch (ActionOf(v.tag, false)) {
                    case Action::kCall:
                        if (!fast(v, &o)) return false;
                        break;
                    case Action::kPush:
                        o.value = v;  // a name of plain data pushes it
                        break;
                    case Action::kPushLiteralName:
                        o.value = o.current = v;
                        break;
                    default:
                        return false;
                }
                break;
            }
            default:
                return false;
        }
        ops[k++] = o;
    }
    *n = k;
    return true;
}

// Every pass is what Execute(proc) would do; the lookup of the procedure and the native depth
// check are done once, since nothing between two passes can change them but freed storage
// (a report of the pass's push may run the error procedure): then the procedure is looked up
// again, and once it is gone each pass runs through Execute.
template <bool kPushes, class Next>
QORSE_LOOP_INLINE void Interpreter::RunPasses(ScriptObject proc, Next next) {
    RunningProc r;
    r.proc = proc;
    bool started = false;  // next() has started a pass that Execute must run
    if (proc.tag == kArray && native_depth_ < kNativeDepthLimit && Refresh(r)) {
        ++native_depth_;
        PureOp ops[kMaxPureOps];
        int32_t n = 0;
        bool pure = false;
        int decodes = 0;  // a body that keeps leaving the decoded form is not decoded again
        ScriptObject operand;  // what the pass starts with on the stack, when kPushes
        bool taken = false;    // the decoded passes below took this pass's operand already
        for (;;) {
            if (!taken && !next(&operand)) {
                --native_depth_;
                return;
            }
            taken = false;
            // A push onto a full stack reports, and the error procedure may change anything;
            // any other push waits for the pass, which makes it where it runs.
            bool waiting = false;
            if (kPushes) {
                if (__builtin_expect(top_ == 0, 0)) {
                    pure = false;
                    Push(operand);
                } else {
                    waiting = true;
                }
            }
            if (__builtin_expect(r.epoch != kill_epoch_ || !pure, 0)) {
                if (r.epoch != kill_epoch_) {
                    pure = false;
                    if (!Refresh(r)) {
                        if (waiting) Push(operand);
                        started = true;
                        break;
                    }
                }
                if (!pure && decodes < kMaxPureDecodes) {
                    ++decodes;
                    pure = DecodePure(r.elems, r.count, ops, &n);
                }
            }
            SpendBudget();
            // A pending report or exit is seen after elements that the decoded form runs
            // without looking: such a pass runs as elements do.
            if (pure && (error_code | exit_flag) == 0) {
                // Nothing runs but these operations, so the call record and depth that a
                // pass writes are needed only once the operations stop.
                ArrayRec* const rec = r.rec;  // nothing here frees storage
                ++rec->hits;
                uint32_t ticks = platform::TickCount();
                ScriptObject* const s = stack_.get();
                ScriptObject* sp = s + top_;
                if (waiting) *--sp = operand;
                // Without a budget, an exit or a stop nothing between two passes can be seen
                // (the exit check finds nothing to do), so the next passes run here as well,
                // until one cannot: its push would report, or an operation cannot run here.
                const bool more = depth_guard_ != 0 && (stop_flag | exit_flag) == 0;
                const PureOp* const end = ops + n;
                const PureOp* o;  // the operation that stopped, or `end`
                for (;;) {
                    for (o = ops; o != end; ++o) {
                        if (o->kind == kFastNone) {
                            if (sp == s) break;
                            *--sp = o->value;
                            if (o->sets_current) current_object = o->current;
                        } else {
                            current_object = o->current;
                            if (!RunFastOperator(o->kind, s, sp)) break;
                        }
                    }
                    if (o != end || !more || Interrupted()) break;
                    AddRunTime(rec, ticks);
                    if (!next(&operand)) {
                        top_ = static_cast<int>(sp - s);
                        --native_depth_;
                        return;
                    }
                    if (kPushes && sp == s) {
                        taken = true;
                        break;
                    }
                    ++rec->hits;
                    ticks = platform::TickCount();
                    if (kPushes) *--sp = operand;
                }
                top_ = static_cast<int>(sp - s);
                if (taken) continue;  // that pass starts above, where its push reports
                if (__builtin_expect(o != end, 0)) {
                    // The operation that cannot run here runs, with the rest, as elements do.
                    pure = false;
                    const int d = EnterPass(r);
                    RunElements(r, ElementOf(r.elems, static_cast<int32_t>(o - ops)));
                    EndPass(r, d, ticks);
                } else {
                    AddRunTime(r.rec, ticks);
                }
            } else {
                if (waiting) Push(operand);
                const int d = BeginPass(r);
                const uint32_t ticks = platform::TickCount();
                RunElements(r, 0);
                EndPass(r, d, ticks);
            }
            if (LoopShouldEnd()) {
                --native_depth_;
                return;
            }
            if (!r.rec) break;
        }
        --native_depth_;
    }
    ScriptObject operand;
    while (started || next(&operand)) {
        if (kPushes && !started) Push(operand);
        started = false;
        Execute(proc);
        if (LoopShouldEnd()) return;
    }
}

// The element index of decoded operation k: elements that do nothing were left out.
int32_t Interpreter::ElementOf(const ScriptObject* elems, int32_t k) {
    int32_t i = 0;
    for (;; ++i) {
        if (ActionOf(elems[i].tag, true) == Action::kNothing) continue;
        if (k-- == 0) return i;
    }
}

void Interpreter::RepeatProc(ScriptObject proc, int32_t times) {
    int32_t done = 0;
    RunPasses<false>(proc, [&](ScriptObject*) { return done < times ? (++done, true) : false; });
}

void Interpreter::CountProc(ScriptObject proc, int32_t first, int32_t step, int32_t limit) {
    const bool up = step > 0;
    int32_t v = first;
    bool started = false;
    RunPasses<true>(proc, [&](ScriptObject* operand) {
        if (started) v = WrapAdd(v, step);
        started = true;
        if (!(up ? v <= limit : v >= limit)) return false;
        *operand = MakeInt(v);
        return true;
    });
}

void Interpreter::LoopProc(ScriptObject proc) {
    RunPasses<false>(proc, [](ScriptObject*) { return true; });
}

void Interpreter::ForallArrayProc(ScriptObject array, ScriptObject proc) {
    int32_t i = 0;
    RunPasses<true>(proc, [&](ScriptObject* operand) {
        // The body may kill or shrink the array: it is looked up again for every element.
        for (;;) {
            ArrayRec* c = GetArray(array);
            if (!c || i >= c->size()) return false;
            const ScriptObject e = c->elems[static_cast<size_t>(i++)];
            if (e.is_null()) continue;
            *operand = e;
            return true;
        }
    });
}

}  // namespace qorse
