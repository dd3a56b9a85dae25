// Array, string and conversion operators. Every count, index and length comes from a script,
// so each is checked against the storage before it is used; strings never grow, and writers
// refuse (15) what does not fit or may not be written.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/equality.h"
#include "script/file_slot.h"
#include "script/operators.h"

namespace qorse {

namespace {

// Arrays nested deeper than this are refused by `replace` rather than followed down the
// native stack.
constexpr int kReplaceDepthLimit = 1000;

bool IsWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipWhite(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsWhite(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

float ReadRealText(std::string_view text) {
    text = SkipWhite(text);
    float f = 0.0f;
    if (ScanReal(text.data(), text.size(), &f) == 0) return 0.0f;
    return f;
}

// A writer's view of a string: null (and 15 reported) for a read-only one.
StringRec* Writable(Interpreter& in, StringRec* s) {
    if (s->read_only) {
        in.RaiseCode(kErrRange);
        return nullptr;
    }
    return s;
}

// Stores text into a string within its capacity, with the terminator; false when it was cut.
bool StoreText(StringRec* s, std::string_view text) {
    const size_t room = static_cast<size_t>(s->capacity);
    const size_t n = std::min(text.size(), room);
    std::memmove(s->data, text.data(), n);
    s->data[n] = 0;
    return n == text.size();
}

// Index operand of `get` and `put`: the integer part of a number.
bool ReadIndex(Interpreter& in, ScriptObject index, int32_t* out) {
    if (!index.is_number()) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    *out = IntegerPart(index);
    return true;
}

const char* TypeText(ScriptObject o) {
    static constexpr const char* kNames[] = {
        "nulltype", "integertype", "fixed8type", "filetype", "realtype", "nametype",
        "arraytype", "dicttype", "stringtype", "operatortype",
    };
    const uint32_t t = o.type();
    if (t < std::size(kNames)) return kNames[t];
    if (t <= kMarkDictClose) return "marktype";
    return "unknowntype";
}

std::string FormatNumber(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// The replacement walks a graph the script built, which may share arrays or contain itself.
// Each array is visited once per call (shared ones would otherwise be walked once per path,
// exponentially often); meeting one still being walked means the array contains itself,
// which is refused like excessive nesting.
class Replacer {
public:
    Replacer(Interpreter& in, ScriptObject old_value, ScriptObject new_value)
        : in_(in), old_(old_value), new_(new_value) {}

    bool Replace(ScriptObject array, int level) {
        ArrayRec* a = in_.GetArray(array);
        if (!a) return true;
        if (level >= kReplaceDepthLimit) return false;
        auto [it, fresh] = state_.try_emplace(array.value, kWalking);
        if (!fresh) return it->second == kDone;
        for (int32_t i = 0; i < a->size(); ++i) {
            ScriptObject& e = a->elems[static_cast<size_t>(i)];
            if (ObjectsEqual(in_, e, old_)) {
                e = new_;
                a->Wrote();
            } else if (e.type() == kArray) {
                if (!Replace(e, level + 1)) return false;
            }
        }
        state_[array.value] = kDone;
        return true;
    }

private:
    enum State : uint8_t { kWalking, kDone };
    Interpreter& in_;
    ScriptObject old_;
    ScriptObject new_;
    std::unordered_map<uint32_t, State> state_;
};

// Runs the script's comparison: negative when a sorts before b. A comparison that leaves no
// number counts as equal.
int32_t Compare(Interpreter& in, ScriptObject proc, ScriptObject a, ScriptObject b) {
    // After `quit` nothing runs any more; the remaining comparisons count as equal so that a
    // long sort ends at once.
    if (in.stop_flag) return 0;
    in.Push(a);
    in.Push(b);
    in.Execute(proc);
    ScriptObject r = in.Pop();
    if (!r.is_number()) {
        in.RaiseCode(kErrInvalidType);
        return 0;
    }
    return IntegerPart(r);
}

// Merge sort over a private copy: the comparison is a script that may lie, change its mind,
// or change the array, and none of that can make the sort index outside the copy.
void MergeSort(Interpreter& in, ScriptObject proc, std::vector<ScriptObject>& items) {
    const size_t n = items.size();
    std::vector<ScriptObject> buffer(n);
    std::vector<ScriptObject>* from = &items;
    std::vector<ScriptObject>* to = &buffer;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t l = lo, r = mid, k = lo;
            while (l < mid && r < hi) {
                if (Compare(in, proc, (*from)[l], (*from)[r]) <= 0)
                    (*to)[k++] = (*from)[l++];
                else
                    (*to)[k++] = (*from)[r++];
            }
            while (l < mid) (*to)[k++] = (*from)[l++];
            while (r < hi) (*to)[k++] = (*from)[r++];
        }
        std::swap(from, to);
    }
    if (from != &items) items = *from;
}

void CopyCount(Interpreter& in, int32_t n) {
    if (n < 0) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    if (n > in.Count()) {
        in.RaiseCode(kErrStackUnderflow);
        return;
    }
    if (n > kOperandStackSize - in.Count()) {
        in.RaiseCode(kErrStackOverflow);
        return;
    }
    for (int32_t i = 0; i < n; ++i) in.Push(in.Peek(n - 1));
}

void CopyArray(Interpreter& in, ScriptObject dest_obj) {
    ScriptObject src_obj = in.Pop();
    ArrayRec* src = in.GetArray(src_obj);
    ArrayRec* dest = in.GetArray(dest_obj);
    if (!src || !dest) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    const int32_t n = src->size();
    if (dest->size() < n) {
        in.RaiseCode(kErrRange);
        return;
    }
    if (src != dest) std::copy_n(src->elems.get(), n, dest->elems.get());
    dest->Wrote();
    // The store gives every array its own elements, so the result holds copies of the
    // elements just written rather than sharing the destination's.
    ScriptObject sub = in.NewArray(n, false);
    ArrayRec* s = in.GetArray(sub);
    if (!s) return;
    dest = in.GetArray(dest_obj);
    if (dest) std::copy_n(dest->elems.get(), n, s->elems.get());
    in.Push(sub);
}

void CopyDict(Interpreter& in, ScriptObject dest_obj) {
    ScriptObject src_obj = in.Pop();
    DictRec* src = in.GetDict(src_obj);
    DictRec* dest = in.GetDict(dest_obj);
    if (!src || !dest) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    const int32_t n = src->capacity;
    if (dest->capacity < n) {
        in.RaiseCode(kErrRange);
        return;
    }
    // Every entry the copy overwrites must be free, not only the first one, or keys of the
    // destination would vanish without a word.
    const int32_t checked = std::max<int32_t>(n, dest->capacity > 0 ? 1 : 0);
    for (int32_t i = 0; i < checked; ++i) {
        if (dest->entries[static_cast<size_t>(i)].key.type() != kNull) {
            in.RaiseCode(kErrInvalidOperand);
            return;
        }
    }
    if (src != dest) std::copy_n(src->entries.get(), n, dest->entries.get());
    in.NoteDictChange();
    if (src->lowest_id < dest->lowest_id) dest->lowest_id = src->lowest_id;
    if (src->highest_id > dest->highest_id) dest->highest_id = src->highest_id;
    in.Push(dest_obj);
}

void CopyString(Interpreter& in, ScriptObject dest_obj) {
    ScriptObject src_obj = in.Pop();
    StringRec* src = in.GetString(src_obj);
    StringRec* dest = in.GetString(dest_obj);
    if (!src || !dest) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    const int32_t n = src->length();
    if (dest->capacity < n) {
        in.RaiseCode(kErrRange);
        return;
    }
    if (!Writable(in, dest)) return;
    std::memmove(dest->data, src->data, static_cast<size_t>(n));
    dest->data[n] = 0;
    in.Push(dest_obj);
}

}  // namespace

void op_array(Interpreter& in) {
    ScriptObject n = in.Pop();
    if (n.type() != kInteger) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    ScriptObject a = in.NewArray(n.as_int(), true);
    if (!a.is_null()) in.Push(a);
}

void op_string(Interpreter& in) {
    ScriptObject n = in.Pop();
    if (n.type() != kInteger) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    if (n.as_int() <= 0) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    ScriptObject s = in.NewString(n.as_int());
    if (!s.is_null()) in.Push(s);
}

void op_length(Interpreter& in) {
    ScriptObject o = in.Pop();
    switch (o.type()) {
        case kArray:
            if (ArrayRec* a = in.GetArray(o)) {
                in.PushInt(a->count);
                return;
            }
            break;
        case kDict:
            if (DictRec* d = in.GetDict(o)) {
                in.PushInt(d->capacity);
                return;
            }
            break;
        case kString:
            if (StringRec* s = in.GetString(o)) {
                in.PushInt(s->length());
                return;
            }
            break;
        case kFile: {
            int64_t size = FileSlotSize(in, o);
            if (size < 0) {
                in.RaiseCode(kErrFile);
                return;
            }
            in.PushInt(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
            return;
        }
        default:
            break;
    }
    in.RaiseCode(kErrInvalidType);
}

void op_get(Interpreter& in) {
    ScriptObject index = in.Pop();
    ScriptObject container = in.Pop();
    int32_t i = 0;
    if (ArrayRec* a = in.GetArray(container)) {
        if (!ReadIndex(in, index, &i)) return;
        if (i < 0 || i >= a->size()) {
            in.RaiseCode(kErrRange);
            return;
        }
        in.Push(a->elems[static_cast<size_t>(i)]);
    } else if (DictRec* d = in.GetDict(container)) {
        DictEntry* e = in.FindInDict(d, container.value, index);
        if (!e) {
            in.undefined_object = index;
            in.RaiseCode(kErrNameNotFound);
            return;
        }
        in.Push(e->value);
    } else if (StringRec* s = in.GetString(container)) {
        if (!ReadIndex(in, index, &i)) return;
        if (i < 0 || i >= s->length()) {
            in.RaiseCode(kErrRange);
            return;
        }
        in.PushInt(static_cast<signed char>(s->data[i]));
    } else {
        in.RaiseCode(kErrInvalidType);
    }
}

void op_put(Interpreter& in) {
    ScriptObject value = in.Pop();
    ScriptObject index = in.Pop();
    ScriptObject container = in.Pop();
    int32_t i = 0;
    if (ArrayRec* a = in.GetArray(container)) {
        if (!ReadIndex(in, index, &i)) return;
        if (i < 0 || i >= a->size()) {
            in.RaiseCode(kErrRange);
            return;
        }
        a->elems[static_cast<size_t>(i)] = value;
        a->Wrote();
    } else if (DictRec* d = in.GetDict(container)) {
        if (int code = in.DictPut(d, container.value, index, value)) in.RaiseCode(code);
    } else if (StringRec* s = in.GetString(container)) {
        if (!ReadIndex(in, index, &i)) return;
        if (!Writable(in, s)) return;
        if (i < 0 || i >= s->capacity) {
            in.RaiseCode(kErrRange);
            return;
        }
        if (value.type() != kInteger) {
            in.RaiseCode(kErrInvalidType);
            return;
        }
        // The capacity is kept in the record, so any byte value may be stored.
        s->data[i] = static_cast<char>(value.value & 0xff);
    } else {
        in.RaiseCode(kErrInvalidType);
    }
}

void op_aload(Interpreter& in) {
    ScriptObject o;
    ArrayRec* a = PopArray(in, &o);
    if (!a) return;
    const int32_t n = a->size();
    // One report instead of one per element that does not fit.
    if (n >= kOperandStackSize - in.Count()) {
        in.RaiseCode(kErrStackOverflow);
        return;
    }
    for (int32_t i = 0; i < n; ++i) in.Push(a->elems[static_cast<size_t>(i)]);
    in.Push(o);
}

void op_astore(Interpreter& in) {
    ScriptObject o;
    ArrayRec* a = PopArray(in, &o);
    if (!a) return;
    const int32_t n = a->size();
    const int32_t available = std::min(n, in.Count());
    // The elements below what the stack holds become null, as popping an empty stack gives,
    // with one report instead of one per missing operand.
    if (available < n) in.RaiseCode(kErrStackUnderflow);
    for (int32_t i = n - 1; i >= n - available; --i) a->elems[static_cast<size_t>(i)] = in.Pop();
    for (int32_t i = 0; i < n - available; ++i) a->elems[static_cast<size_t>(i)] = kNullObject;
    a->Wrote();
    in.Push(o);
}

void op_copy(Interpreter& in) {
    ScriptObject top = in.Pop();
    switch (top.type()) {
        case kInteger: CopyCount(in, top.as_int()); return;
        case kArray: CopyArray(in, top); return;
        case kDict: CopyDict(in, top); return;
        case kString: CopyString(in, top); return;
        default: in.RaiseCode(kErrInvalidType); return;
    }
}

void op_sort(Interpreter& in) {
    ScriptObject proc = in.Pop();
    ScriptObject j_obj = in.Pop();
    ScriptObject i_obj = in.Pop();
    ScriptObject array = in.Pop();
    // A killed procedure would fail at every one of the comparisons.
    if (!proc.is_proc() || !in.GetArray(proc)) {
        in.RaiseCode(kErrInvalidOperand);
        return;
    }
    if (!i_obj.is_number() || !j_obj.is_number()) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    ArrayRec* a = in.GetArray(array);
    if (!a) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    const int32_t i = IntegerPart(i_obj);
    const int32_t j = IntegerPart(j_obj);
    if (i < 0 || j >= a->size()) {
        in.RaiseCode(kErrRange);
        return;
    }
    if (i >= j) return;
    std::vector<ScriptObject> items(a->elems.get() + i, a->elems.get() + j + 1);
    MergeSort(in, proc, items);
    // The comparison may have killed or replaced the array meanwhile.
    a = in.GetArray(array);
    if (!a || a->size() <= j) return;
    std::copy(items.begin(), items.end(), a->elems.get() + i);
    a->Wrote();
}

void op_replace(Interpreter& in) {
    ScriptObject new_value = in.Pop();
    ScriptObject old_value = in.Pop();
    ScriptObject array = in.Pop();
    if (array.is_null() || old_value.is_null() || new_value.is_null()) return;
    if (!in.GetArray(array)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    Replacer replacer(in, old_value, new_value);
    if (!replacer.Replace(array, 0)) in.RaiseCode(kErrInvalidOperand);
    in.Push(array);
}

void op_strcpy(Interpreter& in) {
    ScriptObject src_obj = in.Pop();
    ScriptObject dest_obj = in.Pop();
    StringRec* src = in.GetString(src_obj);
    StringRec* dest = in.GetString(dest_obj);
    if (!src || !dest) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    if (!Writable(in, dest)) return;
    // StoreText moves the bytes, so a string copied onto itself needs no copy of its own.
    if (!StoreText(dest, in.StringText(src_obj))) in.RaiseCode(kErrRange);
}

void op_strcat(Interpreter& in) {
    ScriptObject src_obj = in.Pop();
    ScriptObject dest_obj = in.Pop();
    StringRec* src = in.GetString(src_obj);
    StringRec* dest = in.GetString(dest_obj);
    if (!src || !dest) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    if (!Writable(in, dest)) return;
    // Appended in place: the text before stays as it is, and a string appended to itself is
    // read from where nothing is written.
    const std::string_view tail = in.StringText(src_obj);
    const int32_t length = dest->length();
    const size_t n = std::min(tail.size(), static_cast<size_t>(dest->capacity - length));
    if (n) std::memmove(dest->data + length, tail.data(), n);
    dest->data[static_cast<size_t>(length) + n] = 0;
    if (n != tail.size()) in.RaiseCode(kErrRange);
}

void op_strcmp(Interpreter& in) {
    ScriptObject b_obj = in.Pop();
    ScriptObject a_obj = in.Pop();
    if (!in.GetString(a_obj) || !in.GetString(b_obj)) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    const std::string_view a = in.StringText(a_obj);
    const std::string_view b = in.StringText(b_obj);
    const size_t n = std::min(a.size(), b.size());
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;  // memcmp compares unsigned bytes
    if (c == 0) c = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    in.PushInt(c < 0 ? -1 : (c > 0 ? 1 : 0));
}

void op_type(Interpreter& in) {
    ScriptObject o = in.Pop();
    const int32_t id = in.Intern(TypeText(o));
    if (id < 0) {
        in.RaiseCode(Interpreter::InternError(id));
        return;
    }
    in.Push(ScriptObject{kName, static_cast<uint32_t>(id)});
}

void op_cvi(Interpreter& in) {
    ScriptObject o = in.Pop();
    if (o.is_number()) {
        in.PushInt(IntegerPart(o));
    } else if (in.GetString(o)) {
        std::string_view text = SkipWhite(in.StringText(o));
        int32_t v = 0;
        if (ScanInteger(text.data(), text.size(), &v) == 0) v = 0;
        in.PushInt(v);
    } else {
        in.RaiseCode(kErrInvalidType);
        in.PushInt(0);
    }
}

void op_cvr(Interpreter& in) {
    ScriptObject o = in.Pop();
    float f = 0.0f;
    if (CoerceNumber(o, nullptr, nullptr, &f)) {
        in.Push(MakeReal(f));
    } else if (in.GetString(o)) {
        in.Push(MakeReal(ReadRealText(in.StringText(o))));
    } else {
        in.RaiseCode(kErrInvalidType);
        in.Push(MakeReal(0.0f));
    }
}

void op_cvf(Interpreter& in) {
    ScriptObject o = in.Pop();
    int32_t fixed = 0;
    if (CoerceNumber(o, nullptr, &fixed, nullptr)) {
        in.Push(MakeFixed(fixed));
    } else if (in.GetString(o)) {
        const float f = ReadRealText(in.StringText(o));
        in.Push(MakeFixed(TruncToInt32(static_cast<double>(f) * 256.0)));
    } else {
        in.RaiseCode(kErrInvalidType);
        in.Push(MakeFixed(0));
    }
}

void op_cvn(Interpreter& in) {
    ScriptObject s;
    if (!PopString(in, &s)) return;
    const int32_t id = in.Intern(in.StringText(s));
    if (id < 0) {
        in.RaiseCode(Interpreter::InternError(id));
        return;
    }
    in.Push(ScriptObject{kName | (s.literal() ? kLiteralBit : 0u), static_cast<uint32_t>(id)});
}

void op_cvs(Interpreter& in) {
    ScriptObject dest_obj = in.Pop();
    StringRec* dest = in.GetString(dest_obj);
    if (!dest) {
        in.RaiseCode(kErrInvalidType);
        in.Push(dest_obj);
        return;
    }
    ScriptObject o = in.Pop();
    // Integers and strings, the common cases, are stored without a text of their own.
    char digits[16];
    std::string text;
    std::string_view view;
    switch (o.type()) {
        case kInteger: {
            const char* end = std::to_chars(digits, digits + sizeof digits, o.as_int()).ptr;
            view = std::string_view(digits, static_cast<size_t>(end - digits));
            break;
        }
        case kFixed: text = FormatNumber("%g", o.as_int() / 256.0); break;
        case kReal: text = FormatNumber("%g", static_cast<double>(o.as_real())); break;
        case kName:
            if (o.literal()) text = "/";
            if (in.ValidName(o.value)) text += in.NameText(o.as_int());
            break;
        case kString: view = in.StringText(o); break;
        default: text = in.ObjectText(o, false); break;
    }
    if (o.type() != kInteger && o.type() != kString) view = text;
    if (dest->read_only) {
        in.RaiseCode(kErrRange);
    } else if (!StoreText(dest, view)) {
        in.RaiseCode(kErrRange);
    }
    in.Push(dest_obj);
}

void op_cvlit(Interpreter& in) {
    ScriptObject o = in.Pop();
    in.Push(ScriptObject{o.tag | kLiteralBit, o.value});
}

void op_cvx(Interpreter& in) {
    ScriptObject o = in.Pop();
    in.Push(ScriptObject{o.tag & ~kLiteralBit, o.value});
}

void op_xcheck(Interpreter& in) { in.PushBool(!in.Pop().literal()); }

void op_kill(Interpreter& in) {
    if (int code = in.Kill(in.Pop())) in.RaiseCode(code);
}

}  // namespace qorse
