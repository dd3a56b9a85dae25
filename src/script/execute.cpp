// Running objects: Execute, names and what they find, procedure runs, operator calls, the
// closing marks and checked hook runs. What an object does is decided by element.h; the
// procedure loop itself is procedure_loop.h.

#include "script/procedure_loop.h"

namespace qorse {

void Interpreter::ExecuteOther(ScriptObject o) {
    ExecuteSingle(o);
    if (error_code && !handled) ReportError();
}

void Interpreter::ExecuteSingle(ScriptObject o) { Perform(o, ActionOf(o.tag, false)); }

void Interpreter::RunDataElement(ScriptObject e) {
    // Pushes, the commonest elements here, take no frame of their own.
    const Action action = ActionOf(e.tag, true);
    if (__builtin_expect(top_ != 0, 1)) {
        if (action == Action::kPush) {
            stack_[--top_] = e;
            return;
        }
        if (action == Action::kPushLiteralName) {
            current_object = e;
            stack_[--top_] = e;
            return;
        }
    }
    Perform(e, action);
}

void Interpreter::Perform(ScriptObject o, Action action) {
    switch (action) {
        case Action::kNothing:
            return;
        case Action::kPush:
            Push(o);
            return;
        case Action::kPushLiteralName:
            current_object = o;
            Push(o);
            return;
        case Action::kLookUp:
            ExecuteName(o);
            return;
        case Action::kCall:
            current_object = o;
            CallOperator(o);
            return;
        case Action::kRun:
            RunProc(o);
            return;
        case Action::kCloseArray:
            current_object = o;
            CloseArray(kMarkArrayOpen, true);
            return;
        case Action::kCloseProc:
            current_object = o;
            CloseArray(kMarkProcOpen, false);
            return;
        case Action::kCloseDict:
            current_object = o;
            CloseDict();
            return;
        case Action::kUnknownType:
            RaiseCode(kErrUnknownType);
            return;
    }
}

// A name's value runs as Execute runs it.
void Interpreter::ExecuteFound(ScriptObject v) {
    const Action action = ActionOf(v.tag, false);
    if (__builtin_expect(action == Action::kPush && top_ != 0, 1)) {  // a name of data
        stack_[--top_] = v;
        return;
    }
    ExecuteFoundOther(v, action);
}

void Interpreter::ExecuteFoundOther(ScriptObject v, Action action) {
    if (action == Action::kLookUp) {
        // A name bound to an executable name: guard the chain against binding to itself.
        if (native_depth_ >= kNativeDepthLimit) {
            RaiseCode(kErrExecStackOverflow);
            return;
        }
        ++native_depth_;
        ExecuteName(v);
        --native_depth_;
        return;
    }
    Perform(v, action);
}

// An executable name.
void Interpreter::ExecuteName(ScriptObject o) {
    current_object = o;
    if (DictEntry* e = Resolve(o.value)) {
        ExecuteFound(e->value);
        return;
    }
    undefined_object = o;
    RaiseCode(kErrNameNotFound);
}

bool Interpreter::Relookup(RunningProc& r) { return Refresh(r); }

// Out of the procedure loop: the other operators' calls pay only the compare that comes here.
bool Interpreter::DefineInline() {
    const ScriptObject* const sp = stack_.get() + top_;
    if (sp[0].tag == kStackSentinel || sp[1].tag == kStackSentinel) return false;
    const ScriptObject key = sp[1];
    if (key.type() != kName || !key.literal() || CurrentDictHandle() == SystemDictHandle())
        return false;
    if (Define(key, sp[0]) != 0) return false;  // a full dictionary: the handler reports it
    top_ += 2;
    return true;
}

void Interpreter::RunProc(ScriptObject proc) {
    RunningProc r;
    r.proc = proc;
    if (!Refresh(r)) {
        RaiseCode(kErrInvalidOperand);  // a procedure whose storage was killed
        return;
    }
    if (__builtin_expect(native_depth_ >= depth_guard_, 0)) {
        if (native_depth_ >= kNativeDepthLimit) {
            RaiseCode(kErrExecStackOverflow);
            return;
        }
        SpendBudget();
    }
    ++native_depth_;
    RunPass(r);
    --native_depth_;
}

void Interpreter::ResumeProc(RunningProc& r, int32_t first, uint32_t ticks) {
    ++native_depth_;
    const int d = EnterPass(r);
    RunElements(r, first);
    EndPass(r, d, ticks);
    --native_depth_;
}

void Interpreter::CallOperator(ScriptObject op) {
    if (op.value >= op_count_) {
        RaiseCode(kErrUnknownType);
        return;
    }
    if (native_depth_ >= kNativeDepthLimit) {
        RaiseCode(kErrExecStackOverflow);
        return;
    }
    CallOperatorInline(op);
}

int Interpreter::FindMark(uint32_t mark) const {
    for (int i = top_; i < kOperandStackSize; ++i)
        if (stack_[i].tag == mark) return i - top_;
    return -1;
}

void Interpreter::CloseArray(uint32_t open_mark, bool literal) {
    int n = FindMark(open_mark);
    if (n < 0) {
        RaiseCode(kErrMarkNotFound);
        return;
    }
    ScriptObject arr = NewArray(n, literal);
    ArrayRec* a = GetArray(arr);
    if (!a) return;
    for (int i = 0; i < n; ++i) a->elems[static_cast<size_t>(i)] = stack_[top_ + n - 1 - i];
    top_ += n + 1;
    Push(arr);
}

void Interpreter::CloseDict() {
    int n = FindMark(kMarkDictOpen);
    if (n < 0) {
        RaiseCode(kErrMarkNotFound);
        return;
    }
    if (n % 2) {
        RaiseCode(kErrOddOperands);
        return;
    }
    ScriptObject dict = NewDict(n / 2);
    DictRec* d = GetDict(dict);
    if (!d) return;
    for (int p = 0; p < n / 2; ++p) {
        DictEntry& e = d->entries[static_cast<size_t>(p)];
        e.key = stack_[top_ + n - 1 - 2 * p];
        e.value = stack_[top_ + n - 2 - 2 * p];
        WidenRange(d, e.key);
        if (e.key.type() == kName && e.key.value < name_cache_.size())
            name_cache_[e.key.value] = NameCache{dict.value, p};
    }
    // Duplicate keys are all stored; lookups must find the deepest pair, so point each
    // name's cache at its first entry.
    for (int p = n / 2 - 1; p >= 0; --p) {
        const DictEntry& e = d->entries[static_cast<size_t>(p)];
        if (e.key.type() == kName && e.key.value < name_cache_.size())
            name_cache_[e.key.value] = NameCache{dict.value, p};
    }
    top_ += n + 1;
    Push(dict);
}

int Interpreter::ExecuteChecked(ScriptObject o, int expected_change) {
    const int dict_before = dict_top_;
    const int count_before = Count();
    Execute(o);
    if (stop_flag) return 1;
    const bool dict_same = dict_top_ == dict_before;
    const bool count_same = Count() - count_before == expected_change;
    if (dict_same && count_same) return 0;
    const int d = depth;
    if (o.tag == kArray && d < kCallRecords) {
        call_records[static_cast<size_t>(d)] = o;
        depth = d + 1;
    }
    if (dict_same)
        RaiseError("bad operand stack change");
    else if (count_same)
        RaiseError("bad dictionary stack change");
    else
        RaiseError("bad dictionary and operand stack changes");
    depth = d;
    return 1;
}

}  // namespace qorse
