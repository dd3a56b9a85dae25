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

bool Interpreter::FillProcSlot(ProcSlot& c, uint32_t handle) {
    ArrayRec* rec = arrays_.Get(handle);
    if (!rec) return false;
    const int32_t n = rec->size();
    if (!rec->kinds || rec->kinds_stale) {
        if (!rec->kinds) {
            rec->kinds = std::make_unique<uint8_t[]>(static_cast<size_t>(n) + 1);
            rec->kinds[static_cast<size_t>(n)] = kElementEnd;
        }
        for (int32_t i = 0; i < n; ++i) {
            const ScriptObject e = rec->elems[static_cast<size_t>(i)];
            uint8_t kind = kFastNone;
            if (e.tag == kInteger || e.tag == kArray)
                kind = kElementPush;
            else if (e.tag == kName)
                kind = kElementName;
            else if (e.tag == (kName | kLiteralBit))
                kind = kElementLiteralName;
            else if ((e.tag == kOperator || e.tag == (kOperator | kLiteralBit)) &&
                     e.value - kOpIfIndex < 2u)
                kind = kElementChoice;
            else if ((e.tag == kOperator || e.tag == (kOperator | kLiteralBit)) &&
                     e.value < kFastOperators)
                kind = fast_kind_[e.value];
            rec->kinds[static_cast<size_t>(i)] = kind;
        }
        rec->kinds_stale = false;
    }
    c = ProcSlot{handle, kill_epoch_, rec, rec->elems.get(), rec->kinds.get(), rec->count};
    return true;
}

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

void Interpreter::RunElements(RunningProc& r, int32_t first) {
    using namespace fast;
    const ScriptObject* elems = r.elems;
    const uint8_t* kinds = r.kinds;
    const int32_t count = r.count;
    int32_t* const index_slot = &element_index[static_cast<size_t>(depth)];
    // The operand stack's top stays in a local while elements run here and is handed back
    // around every call. The element index is stored only before what can report or run
    // more: the fast operators and the plain pushes can do neither.
    ScriptObject* const s = stack_.get();
    ScriptObject* sp = s + top_;
    // The shortcuts below take the rule of element.h for their tags.
    static_assert(ActionOf(kOperator, true) == Action::kCall &&
                  ActionOf(kOperator | kLiteralBit, true) == Action::kCall &&
                  ActionOf(kInteger, true) == Action::kPush &&
                  ActionOf(kArray, true) == Action::kPush &&
                  ActionOf(kName, true) == Action::kLookUp &&
                  ActionOf(kName | kLiteralBit, true) == Action::kPushLiteralName);
    static_assert(ActionOf(kOperator, false) == Action::kCall &&
                  ActionOf(kArray, false) == Action::kRun);  // what names find
    // The elements whose kind was decoded (FillProcSlot) run without looking at their tags,
    // each kind jumping to the next element's code directly; where one cannot run there, the
    // plain path takes it from the start.
#define QORSE_AT_KIND(name, ...) &&kind_##name,
    static const void* const kAt[] = {
        &&plain, QORSE_FAST_OPERATORS(QORSE_AT_KIND, QORSE_AT_KIND) &&kind_push, &&kind_name,
        &&kind_literal_name, &&kind_choice, &&done,
    };
#undef QORSE_AT_KIND
    static_assert(sizeof kAt / sizeof kAt[0] == kElementEnd + 1);
    int32_t i = first;
    ScriptObject e;        // the element the plain path runs
    ScriptObject op;       // the operator it comes to, if any (null: none)
    DictEntry* found;      // what it finds, when it is a name
    goto *kAt[kinds[i]];

#define QORSE_KIND_STACK(name)         \
    kind_##name:                       \
    if (!FastStack_##name(s, sp)) goto plain; \
    current_object = elems[i];         \
    goto *kAt[kinds[++i]];
#define QORSE_KIND_BINARY(name, result)                                          \
    kind_##name: {                                                               \
        const ScriptObject yo = sp[0], xo = sp[1];                               \
        if (xo.type() != kInteger || yo.type() != kInteger) goto plain;          \
        const int32_t x = xo.as_int(), y = yo.as_int();                          \
        sp[1] = result;                                                          \
        ++sp;                                                                    \
        current_object = elems[i];                                               \
        goto *kAt[kinds[++i]];                                                   \
    }
    QORSE_FAST_OPERATORS(QORSE_KIND_STACK, QORSE_KIND_BINARY)
#undef QORSE_KIND_STACK
#undef QORSE_KIND_BINARY

kind_push:
    if (sp == s) goto plain;
    *--sp = elems[i];
    goto *kAt[kinds[++i]];

kind_name:
    // An executable name: what the plain path does with one after its tag is known.
    e = elems[i];
    op = ScriptObject{};
    found = Resolve(e.value);
    if (found) {
        const ScriptObject v = found->value;
        if (v.tag == kOperator) {
            op = v;
        } else if (ActionOf(v.tag, false) == Action::kPush && sp != s &&
                   (error_code | exit_flag) == 0) {
            current_object = e;
            *--sp = v;
            goto *kAt[kinds[++i]];
        }
    }
    goto element;

kind_choice:
    // `if` and `ifelse`, as the plain path comes to them: neither is a fast operator nor `def`.
    static_assert(kOpIfIndex != kOpDefIndex && kOpIfElseIndex != kOpDefIndex);
    op = elems[i];
    current_object = op;
    top_ = static_cast<int>(sp - s);
    *index_slot = i;
    goto choice;

kind_literal_name:
    if (sp == s || (error_code | exit_flag) != 0) goto plain;
    current_object = elems[i];
    *--sp = elems[i];
    goto *kAt[kinds[++i]];

plain:
    e = elems[i];
    op = ScriptObject{};
    found = nullptr;
    {
        // The commonest elements first: operators of bound procedures, then plain pushes
        // (a procedure inside a procedure is data), then names.
        if (e.tag == kOperator) {
            op = e;
        } else if ((e.tag == kInteger || e.tag == kArray) && sp != s) {
            *--sp = e;
            goto next;
        } else if (e.tag == kName) {
            found = Resolve(e.value);
            if (found) {
                const ScriptObject v = found->value;
                if (v.tag == kOperator) {
                    op = v;
                } else if (ActionOf(v.tag, false) == Action::kPush && sp != s &&
                           (error_code | exit_flag) == 0) {
                    // A name of data, as ExecuteFound pushes it: nothing to report, and
                    // nothing that what follows an element would see.
                    current_object = e;
                    *--sp = v;
                    goto next;
                }
            }
        } else if (e.tag == (kName | kLiteralBit) && sp != s && (error_code | exit_flag) == 0) {
            // As RunDataElement pushes it, and as the name of data above.
            current_object = e;
            *--sp = e;
            goto next;
        } else if (e.tag == (kOperator | kLiteralBit)) {
            op = e;
        }
    }
element: {
        if (op.tag != kNull) {
            current_object = op;
            if (op.value < kFastOperators && RunFastOperator(fast_kind_[op.value], s, sp))
                goto next;
            top_ = static_cast<int>(sp - s);
            // A definition that succeeds reports nothing and runs nothing, so its call
            // record is never seen; a spent budget still counts every call.
            if (__builtin_expect(op.value == kOpDefIndex, 0) && native_depth_ < depth_guard_ &&
                DefineInline()) {
                sp = s + top_;
                goto next;
            }
            *index_slot = i;
        choice:
            if (op.value - kOpIfIndex < 2u && native_depth_ + 1 < depth_guard_ &&
                (error_code | exit_flag) == 0) {
                // `if` and `ifelse` on an integer condition, choosing a procedure whose
                // elements all push or are fast operators: the branch runs here, and the call
                // records of the operator and the branch are made only if one of its
                // elements needs them. What runs before cannot see them.
                const int t = top_;
                const int need = op.value == kOpIfIndex ? 2 : 3;
                if (kOperandStackSize - t >= need && s[t + need - 1].type() == kInteger) {
                    const bool yes = s[t + need - 1].value != 0;
                    RunningProc c;
                    c.proc = need == 2 ? s[t] : s[yes ? t + 1 : t];
                    if (c.proc.tag == kArray && (need == 3 || yes) && Refresh(c)) {
                        sp = s + t + need;
                        if (RunShortProc(c, s, sp, &op)) goto next;
                        goto after_element;
                    }
                }
            }
            CallOperatorInline(op);
        } else {
            top_ = static_cast<int>(sp - s);
            *index_slot = i;
            if (e.tag != kName) {
                RunDataElement(e);
            } else if (!found) {
                current_object = e;
                undefined_object = e;
                RaiseCode(kErrNameNotFound);
            } else {
                current_object = e;
                const ScriptObject v = found->value;
                if (v.tag != kArray) {
                    ExecuteFound(v);
                } else if (native_depth_ < depth_guard_ && (error_code | exit_flag) == 0) {
                    // As `if` above: a procedure of pushes and fast operators needs no call
                    // record unless one of its elements does.
                    RunningProc c;
                    c.proc = v;
                    if (Refresh(c)) {
                        if (RunShortProc(c, s, sp, nullptr)) goto next;
                    } else {
                        RunProc(v);
                    }
                } else {
                    RunProc(v);
                }
            }
        }
    }
after_element:
    if (__builtin_expect((error_code | exit_flag) != 0, 0)) {
        if (error_code && !handled) ReportError();
        if (exit_flag) {
            sp = s + top_;
            goto done;
        }
    }
    sp = s + top_;
    // Only what ran here can have freed storage (fast operators and pushes free nothing; an
    // error procedure may): this procedure may be gone.
    if (__builtin_expect(r.epoch != kill_epoch_, 0)) {
        // A record of another count under the handle is another array's: stop here.
        if (!Relookup(r) || r.count != count) goto done;
        elems = r.elems;
        kinds = r.kinds;
    }
next:
    goto *kAt[kinds[++i]];

done:
    top_ = static_cast<int>(sp - s);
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
