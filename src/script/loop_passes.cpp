// The loop operators' passes over a body (`repeat`, the integer `for`, `loop` and `forall`
// over arrays): each pass is what Execute(body) would do, and bodies of plain pushes and fast
// operators run in a form decoded once for many passes.

#include "script/procedure_loop.h"

namespace qorse {

// A loop body that can run without a call: every element pushes a value or is a fast
// operator, directly or through a name, or is a name of a procedure whose elements all are.
// While nothing else runs, neither the elements nor what their names find can change, so such
// a body is decoded once for many passes.
//
// A procedure run by name is decoded in its place between an entry and an exit operation,
// which count its hits and milliseconds as its run would; what stops inside it resumes there
// with its call record (see RunPasses).
//
// An integer pushed right before a binary fast operator becomes the operator's second operand
// (`1 add`, `1023 and`, `2 lt`): one operation that changes the topmost operand in place.
// When it cannot run, it stops at the push, and the push and the operator then run as
// elements do, so nothing of the pair has happened before.
struct Interpreter::PureOp {
    const void* at;     // where RunDecoded runs it, filled there
    uint8_t kind;       // a PureKind
    bool sets_current;  // the operation sets current_object to `current`
    int32_t element;    // the element where the operation starts, of the body or its procedure
    // The entry of the procedure run by name that the operation belongs to; -1: the body's own.
    int32_t call;
    ScriptObject value;  // pushed, the fused operator's integer operand, or the entered procedure
    ScriptObject current;
    // An entry: the procedure's record, and its hits and milliseconds since the passes started.
    ArrayRec* rec;
    uint32_t hits;
    uint32_t ms;
};

namespace {

// kPurePush, then the fast operators by their FastKind, then the fused binary ones in the
// same order, then the entry and exit of a procedure run by name.
enum PureKind : uint8_t { kPurePush = kFastNone };
#define QORSE_ONE(name, ...) +1
#define QORSE_NONE(name, ...)
inline constexpr uint8_t kFastKinds = 1 QORSE_FAST_OPERATORS(QORSE_ONE, QORSE_ONE);
inline constexpr uint8_t kBinaryKinds = 0 QORSE_FAST_OPERATORS(QORSE_NONE, QORSE_ONE);
#undef QORSE_ONE
#undef QORSE_NONE
#define QORSE_STACK_FLAG(name) false,
#define QORSE_BINARY_FLAG(name, ...) true,
inline constexpr bool kIsBinary[] = {QORSE_FAST_OPERATORS(QORSE_STACK_FLAG, QORSE_BINARY_FLAG)};
#undef QORSE_STACK_FLAG
#undef QORSE_BINARY_FLAG
constexpr bool BinariesComeLast() {
    for (int k = 0; k + 1 < kFastKinds - 1; ++k)
        if (kIsBinary[k] && !kIsBinary[k + 1]) return false;
    return true;
}
static_assert(BinariesComeLast());
// The binary operators follow the stack operators in the list.
inline constexpr uint8_t kFirstBinary = kFastKinds - kBinaryKinds;
inline constexpr uint8_t kFusedBase = kFastKinds - kFirstBinary;  // fused = kind + this
inline constexpr uint8_t kPureEnter = kFastKinds + kBinaryKinds;
inline constexpr uint8_t kPureLeave = kPureEnter + 1;

}  // namespace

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
    auto append = [&](const PureOp& o) {
        if (k >= kMaxPureOps) return false;
        if (o.kind >= kFirstBinary && o.kind < kFastKinds && k > 0) {
            PureOp& prev = ops[k - 1];
            if (prev.kind == kPurePush && prev.value.type() == kInteger) {
                // What the push would set, the operator sets again right after it.
                prev.kind = static_cast<uint8_t>(o.kind + kFusedBase);
                prev.sets_current = true;
                prev.current = o.current;
                return true;
            }
        }
        ops[k++] = o;
        return true;
    };
    // Decodes the element `e` at `index` of the body (call -1) or of the procedure entered at
    // `call`; kRun: a name of a procedure, for the caller to decode, into `o->value`.
    auto element = [&](ScriptObject e, int32_t index, int32_t call, PureOp* o) {
        *o = PureOp{nullptr, kPurePush, false, index, call, e, e, nullptr, 0, 0};
        switch (ActionOf(e.tag, true)) {
            case Action::kNothing:
                return Action::kNothing;
            case Action::kPush:
                return Action::kPush;
            case Action::kPushLiteralName:
                o->sets_current = true;
                return Action::kPush;
            case Action::kCall:
                return fast(e, o) ? Action::kCall : Action::kUnknownType;
            case Action::kLookUp: {
                const DictEntry* found = Resolve(e.value);
                if (!found) return Action::kUnknownType;
                const ScriptObject v = found->value;
                o->sets_current = true;
                switch (ActionOf(v.tag, false)) {
                    case Action::kCall:
                        return fast(v, o) ? Action::kCall : Action::kUnknownType;
                    case Action::kPush:
                        o->value = v;  // a name of plain data pushes it
                        return Action::kPush;
                    case Action::kPushLiteralName:
                        o->value = o->current = v;
                        return Action::kPush;
                    case Action::kRun:
                        o->value = v;
                        return Action::kRun;
                    default:
                        return Action::kUnknownType;
                }
            }
            default:
                return Action::kUnknownType;
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        PureOp o;
        const Action a = element(elems[i], i, -1, &o);
        if (a == Action::kNothing) continue;
        if (a == Action::kUnknownType) return false;
        if (a != Action::kRun) {
            if (!append(o)) return false;
            continue;
        }
        // The procedure loop runs it in its place while the native depth allows, no budget
        // is spent and nothing is pending, which the passes keep so.
        RunningProc c;
        c.proc = o.value;
        if (native_depth_ >= depth_guard_ || (error_code | exit_flag) != 0 || !Refresh(c))
            return false;
        const int32_t call = k;
        o.kind = kPureEnter;
        o.rec = c.rec;
        if (!append(o)) return false;
        for (int32_t j = 0; j < c.count; ++j) {
            PureOp inner;
            const Action b = element(c.elems[j], j, call, &inner);
            if (b == Action::kNothing) continue;
            if ((b != Action::kPush && b != Action::kCall) || !append(inner)) return false;
        }
        PureOp leave{nullptr, kPureLeave, false, i, call, o.value, o.value, nullptr, 0, 0};
        if (!append(leave)) return false;
    }
    *n = k;
    return true;
}

// Runs decoded passes of the body `ops` until one cannot go on here. The first pass has
// started (its operand is pushed when `waiting`); without a budget, an exit or a stop, nothing
// between two passes can be seen (the exit check finds nothing to do), so the next passes run
// here as well, until the loop ends, a pass's push would report (kTaken: next() has taken its
// operand) or an operation cannot run here (kStopped).
//
// Nothing that runs here can see the call record, the depth, the object being executed or the
// procedure's hit count and milliseconds, so they are written once when the passes stop, as
// the last operation that ran left them. Each operation jumps to the next one's code
// directly: a jump of its own for every kind of operation is one the processor predicts well.
template <bool kPushes, class Next>
Interpreter::DecodedStop Interpreter::RunDecoded(PureOp* ops, int32_t n, ArrayRec* rec,
                                                 bool waiting, ScriptObject* operand,
                                                 Next& next) {
    using namespace fast;
#define QORSE_AT_STACK(name) &&op_##name,
#define QORSE_AT_BINARY(name, ...) &&op_##name,
#define QORSE_AT_FUSED(name, ...) &&fused_##name,
#define QORSE_AT_NONE(name)
    static const void* const kAt[] = {
        &&op_push,
        QORSE_FAST_OPERATORS(QORSE_AT_STACK, QORSE_AT_BINARY)
        QORSE_FAST_OPERATORS(QORSE_AT_NONE, QORSE_AT_FUSED)
        &&op_enter,
        &&op_leave,
    };
#undef QORSE_AT_STACK
#undef QORSE_AT_BINARY
#undef QORSE_AT_FUSED
#undef QORSE_AT_NONE
    static_assert(sizeof kAt / sizeof kAt[0] == kPureLeave + 1);
    for (int32_t k = 0; k < n; ++k) ops[k].at = kAt[ops[k].kind];
    ops[n].at = &&pass_end;

    const bool more = depth_guard_ != 0 && (stop_flag | exit_flag) == 0;
    // Copies that no store through the stack can reach stay in registers.
    Next passes = next;
    ScriptObject pass_operand = *operand;
    ScriptObject* const s = stack_.get();
    ScriptObject* sp = s + top_;
    if (waiting) *--sp = pass_operand;
    uint32_t hits = 1;
    // The milliseconds of the passes: less the tick count at each start, plus the count at
    // each end. A pass that stops leaves its start in it, and EndPass adds the end.
    uint32_t ms = 0u - platform::TickCount();
    DecodedStop stop{DecodedEnd::kStopped, nullptr, 0};
    PureOp* o = ops;
    goto *o->at;

op_enter:
    ++o->hits;
    o->ms -= platform::TickCount();
    ++o;
    goto *o->at;

op_leave:
    ops[o->call].ms += platform::TickCount();
    ++o;
    goto *o->at;

op_push:
    if (sp == s) goto stopped;
    *--sp = o->value;
    ++o;
    goto *o->at;

#define QORSE_RUN_STACK(name)                      \
    op_##name:                                      \
    if (!FastStack_##name(s, sp)) goto stopped;     \
    ++o;                                            \
    goto *o->at;
#define QORSE_RUN_BINARY(name, result)                                             \
    op_##name: {                                                                    \
        const ScriptObject yo = sp[0], xo = sp[1];                                  \
        if (xo.type() != kInteger || yo.type() != kInteger) goto stopped;           \
        const int32_t x = xo.as_int(), y = yo.as_int();                             \
        sp[1] = result;                                                             \
        ++sp;                                                                       \
        ++o;                                                                        \
        goto *o->at;                                                                \
    }                                                                               \
    fused_##name: {                                                                 \
        const ScriptObject xo = sp[0];                                              \
        if (sp == s || xo.type() != kInteger) goto stopped;                         \
        const int32_t x = xo.as_int(), y = o->value.as_int();                       \
        sp[0] = result;                                                             \
        ++o;                                                                        \
        goto *o->at;                                                                \
    }
    QORSE_FAST_OPERATORS(QORSE_RUN_STACK, QORSE_RUN_BINARY)
#undef QORSE_RUN_STACK
#undef QORSE_RUN_BINARY

pass_end:
    ms += platform::TickCount();
    if (!more || Interrupted()) {
        stop.how = DecodedEnd::kPassDone;
        goto done;
    }
    if (!passes(&pass_operand)) {
        stop.how = DecodedEnd::kLoopDone;
        goto done;
    }
    if (kPushes && sp == s) {
        stop.how = DecodedEnd::kTaken;
        goto done;
    }
    ++hits;
    ms -= platform::TickCount();
    if (kPushes) *--sp = pass_operand;
    o = ops;
    goto *o->at;

stopped:
    stop.op = o;
done:
    next = passes;
    *operand = pass_operand;
    top_ = static_cast<int>(sp - s);
    rec->hits = WrapAdd(rec->hits, static_cast<int32_t>(hits));
    rec->ms = WrapAdd(rec->ms, static_cast<int32_t>(ms));
    // A procedure entered and not left (the stop is inside it) keeps its start in its
    // milliseconds, and its run's end adds the end.
    for (PureOp* p = ops; p != ops + n; ++p) {
        if (p->kind != kPureEnter) continue;
        p->rec->hits = WrapAdd(p->rec->hits, static_cast<int32_t>(p->hits));
        p->rec->ms = WrapAdd(p->rec->ms, static_cast<int32_t>(p->ms));
        p->hits = p->ms = 0;
    }
    // The object being executed is the last one an operation that ran set: in this pass
    // before the stop, else at the end of the pass before.
    const PureOp* setter = nullptr;
    for (const PureOp* p = o; p != ops && !setter;)
        if ((--p)->sets_current) setter = p;
    const bool whole_pass = hits > (stop.how == DecodedEnd::kStopped ? 1u : 0u);
    if (!setter && whole_pass)
        for (const PureOp* p = ops + n; p != ops && !setter;)
            if ((--p)->sets_current) setter = p;
    if (setter) current_object = setter->current;
    return stop;
}

// A pass of the body `r` that stopped at the element `first` of the procedure its element
// `enter.element` runs by name, its call record made: the procedure's run from there with its
// own call record, then the rest of the pass as RunElements goes on after an element.
void Interpreter::ResumeCall(RunningProc& r, const PureOp& enter, int32_t first) {
    element_index[static_cast<size_t>(depth)] = enter.element;
    RunningProc c;
    c.proc = enter.value;
    if (!Refresh(c)) return;  // nothing was freed since the passes were decoded
    ResumeProc(c, first, 0);  // the milliseconds hold the start already
    if ((error_code | exit_flag) != 0) {
        if (error_code && !handled) ReportError();
        if (exit_flag) return;
    }
    if (r.epoch != kill_epoch_ && !Relookup(r)) return;
    RunElements(r, enter.element + 1);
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
        PureOp ops[kMaxPureOps + 1];  // and the end of the pass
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
                const DecodedStop stop =
                    RunDecoded<kPushes>(ops, n, r.rec, waiting, &operand, next);
                if (stop.how == DecodedEnd::kLoopDone) {
                    --native_depth_;
                    return;
                }
                if (stop.how == DecodedEnd::kTaken) {
                    taken = true;  // that pass starts above, where its push reports
                    continue;
                }
                if (stop.how == DecodedEnd::kStopped) {
                    // The operation that cannot run here runs, with the rest, as elements do.
                    pure = false;
                    const int d = EnterPass(r);
                    if (stop.op->call < 0)
                        RunElements(r, stop.op->element);
                    else
                        ResumeCall(r, ops[stop.op->call], stop.op->element);
                    EndPass(r, d, stop.ticks);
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

// The loops' pass counters: small values that RunDecoded keeps in registers for its passes.
namespace {

struct RepeatPasses {
    int32_t done;
    int32_t times;
    bool operator()(ScriptObject*) {
        if (done >= times) return false;
        ++done;
        return true;
    }
};

template <bool kUp>
struct CountPasses {
    int32_t v;  // the value of the pass before
    int32_t step;
    int32_t limit;
    bool operator()(ScriptObject* operand) {
        v = WrapAdd(v, step);
        if (!(kUp ? v <= limit : v >= limit)) return false;
        *operand = MakeInt(v);
        return true;
    }
};

struct EndlessPasses {
    bool operator()(ScriptObject*) { return true; }
};

}  // namespace

void Interpreter::RepeatProc(ScriptObject proc, int32_t times) {
    RunPasses<false>(proc, RepeatPasses{0, times});
}

void Interpreter::CountProc(ScriptObject proc, int32_t first, int32_t step, int32_t limit) {
    // Each pass adds the step first; wrapping undoes this.
    if (step > 0)
        RunPasses<true>(proc, CountPasses<true>{WrapSub(first, step), step, limit});
    else
        RunPasses<true>(proc, CountPasses<false>{WrapSub(first, step), step, limit});
}

void Interpreter::LoopProc(ScriptObject proc) { RunPasses<false>(proc, EndlessPasses{}); }

// The body may kill the array: it is looked up again for every element once storage was
// freed (a live record stays where it is until then).
struct Interpreter::ArrayPasses {
    Interpreter* in;
    ScriptObject array;
    int32_t i;
    ArrayRec* c = nullptr;
    uint64_t epoch = ~uint64_t{0};  // of `c`; matches no kill epoch before the first lookup
    bool operator()(ScriptObject* operand) {
        for (;;) {
            if (epoch != in->kill_epoch_) {
                c = in->GetArray(array);
                epoch = in->kill_epoch_;
            }
            if (!c || i >= c->size()) return false;
            const ScriptObject e = c->elems[static_cast<size_t>(i++)];
            if (e.is_null()) continue;
            *operand = e;
            return true;
        }
    }
};

void Interpreter::ForallArrayProc(ScriptObject array, ScriptObject proc) {
    RunPasses<true>(proc, ArrayPasses{this, array, 0});
}

}  // namespace qorse
