// Conditionals, loops, explicit execution, leaving loops and the run, output and the
// per-procedure profiling readouts.
//
// Bodies run as Interpreter::Execute runs them (the integer, array and plain loops through
// the interpreter's pass runners), so they may be any object. A body may also kill or shrink
// what a loop walks over, so every pass looks the collection up again by its handle instead
// of keeping a pointer across the call.

#include <cstdint>

#include "script/operators.h"

namespace qorse {

namespace {

bool IsTrue(ScriptObject cond) { return IntegerPart(cond) != 0; }

// The counted loop in one arithmetic; `make` turns a control value into the object pushed.
template <class T, class Add, class Make>
void CountedLoop(Interpreter& in, T v, T inc, T limit, ScriptObject proc, Add add, Make make) {
    const bool up = inc > 0;
    while (up ? v <= limit : v >= limit) {
        in.Push(make(v));
        in.Execute(proc);
        if (in.LoopShouldEnd()) break;
        v = add(v, inc);
    }
}

void ForallDict(Interpreter& in, ScriptObject coll, ScriptObject proc) {
    for (int32_t i = 0;; ++i) {
        DictRec* d = in.GetDict(coll);
        if (!d || !d->entries || i >= d->capacity) return;
        const DictEntry e = d->entries[static_cast<size_t>(i)];
        if (e.key.type() == kNull) continue;
        in.Push(e.key);
        in.Push(e.value);
        in.Execute(proc);
        if (in.LoopShouldEnd()) return;
    }
}

void ForallString(Interpreter& in, ScriptObject coll, ScriptObject proc) {
    StringRec* s = in.GetString(coll);
    const int32_t length = s->length();
    for (int32_t i = 0; i < length; ++i) {
        s = in.GetString(coll);
        if (!s || !s->data || i >= s->capacity) return;
        in.PushInt(static_cast<signed char>(s->data[i]));
        in.Execute(proc);
        if (in.LoopShouldEnd()) return;
    }
}

template <class Field>
void ProcReadout(Interpreter& in, Field field) {
    ScriptObject o = in.Pop();
    if (o.is_null()) return;
    ArrayRec* a = in.GetArray(o);
    in.PushInt(a ? field(*a) : -1);
}

}  // namespace

void op_exec(Interpreter& in) { in.Execute(in.Pop()); }

void op_if(Interpreter& in) {
    ScriptObject proc = in.Pop();
    ScriptObject cond = in.Pop();
    if (!cond.is_number()) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    if (IsTrue(cond)) in.Execute(proc);
}

void op_ifelse(Interpreter& in) {
    ScriptObject proc2 = in.Pop();
    ScriptObject proc1 = in.Pop();
    ScriptObject cond = in.Pop();
    if (!cond.is_number()) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    in.Execute(IsTrue(cond) ? proc1 : proc2);
}

void op_repeat(Interpreter& in) {
    ScriptObject proc = in.Pop();
    ScriptObject n = in.Pop();
    if (!n.is_number()) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    in.RepeatProc(proc, IntegerPart(n));
}

void op_for(Interpreter& in) {
    ScriptObject proc = in.Pop();
    ScriptObject limit = in.Pop();
    ScriptObject inc = in.Pop();
    ScriptObject init = in.Pop();
    if (!init.is_number() || !inc.is_number() || !limit.is_number()) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    auto any = [&](uint32_t type) {
        return init.type() == type || inc.type() == type || limit.type() == type;
    };
    if (any(kReal)) {
        float v = 0, i = 0, l = 0;
        CoerceNumber(init, nullptr, nullptr, &v);
        CoerceNumber(inc, nullptr, nullptr, &i);
        CoerceNumber(limit, nullptr, nullptr, &l);
        CountedLoop(in, v, i, l, proc, [](float x, float y) { return x + y; },
                    [](float x) { return MakeReal(x); });
    } else if (any(kFixed)) {
        int32_t v = 0, i = 0, l = 0;
        CoerceNumber(init, nullptr, &v, nullptr);
        CoerceNumber(inc, nullptr, &i, nullptr);
        CoerceNumber(limit, nullptr, &l, nullptr);
        CountedLoop(in, v, i, l, proc, WrapAdd, MakeFixed);
    } else {
        in.CountProc(proc, init.as_int(), inc.as_int(), limit.as_int());
    }
}

void op_loop(Interpreter& in) {
    ScriptObject proc = in.Pop();
    // Running nothing can never set the exit flag: with an empty stack this would spin forever
    // in silence, so the underflow report ends it.
    if (proc.is_null()) return;
    in.LoopProc(proc);
}

void op_forall(Interpreter& in) {
    ScriptObject proc = in.Pop();
    ScriptObject coll = in.Pop();
    if (in.GetArray(coll)) {
        in.ForallArrayProc(coll, proc);
    } else if (in.GetDict(coll)) {
        ForallDict(in, coll, proc);
    } else if (in.GetString(coll)) {
        ForallString(in, coll, proc);
    } else {
        in.RaiseCode(kErrInvalidType);  // also a collection whose storage was killed
    }
}

void op_exit(Interpreter& in) { in.exit_flag = 1; }

void op_quit(Interpreter& in) {
    // Left pending on purpose: the procedure loop's report of 22 only marks it handled.
    in.SetError(kErrQuit);
    in.stop_flag = 1;
    in.exit_flag = 1;
}

void op_print(Interpreter& in) { in.WriteOutput(in.ObjectText(in.Pop(), true)); }

void op_trace(Interpreter& in) { in.WriteOutput("trace disabled in this EXE"); }

void op_proc_hits(Interpreter& in) {
    ProcReadout(in, [](const ArrayRec& a) { return a.hits; });
}

void op_proc_ms(Interpreter& in) {
    ProcReadout(in, [](const ArrayRec& a) { return a.ms; });
}

}  // namespace qorse
