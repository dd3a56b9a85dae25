#include "script/interpreter.h"

#include <algorithm>
#include <cstring>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/quit.h"
#include "platform/settings.h"
#include "script/file_slot.h"
#include "script/operators.h"

namespace qorse {

const char* const kMemoryCounterLabels[kMemCounterCount] = {
    "string", "dict", "array", "operand stack", "dict stack",
    "keys", "debug", "trace", "object overhead",
};

// Nominal sizes of the original records, which `memorystatistics` reports.
namespace {
constexpr int32_t kArrayHeaderBytes = 16;
constexpr int32_t kDictHeaderBytes = 16;
constexpr int32_t kObjectBytes = 8;
constexpr int32_t kEntryBytes = 16;
constexpr int32_t kAllocRecordBytes = 8;
}  // namespace

namespace {

enum FastKind : uint8_t {
    kFastNone, kFastPop, kFastDup, kFastExch, kFastAdd, kFastSub, kFastMul, kFastAnd, kFastOr,
    kFastXor, kFastLt, kFastGt, kFastLe, kFastGe, kFastEq, kFastNe,
};

uint8_t FastKindOf(OperatorHandler h) {
    const struct {
        OperatorHandler handler;
        FastKind kind;
    } kFast[] = {
        {op_pop, kFastPop}, {op_dup, kFastDup}, {op_exch, kFastExch}, {op_add, kFastAdd},
        {op_sub, kFastSub}, {op_mul, kFastMul}, {op_and, kFastAnd},   {op_or, kFastOr},
        {op_xor, kFastXor}, {op_lt, kFastLt},   {op_gt, kFastGt},     {op_le, kFastLe},
        {op_ge, kFastGe},   {op_eq, kFastEq},   {op_ne, kFastNe},
    };
    for (const auto& f : kFast)
        if (f.handler == h) return f.kind;
    return kFastNone;
}

}  // namespace

namespace {
constexpr int64_t NameKeyBytes(std::string_view text) {
    return static_cast<int64_t>(text.size()) + 25 + 4;  // the text and node, one id slot
}
}  // namespace

SystemImage::SystemImage(std::span<const OperatorEntry> game_operators,
                         std::span<const ConstantEntry> constants) {
    auto core = CoreOperators();
    core_count_ = static_cast<int32_t>(core.size());
    operators_.assign(core.begin(), core.end());
    operators_.insert(operators_.end(), game_operators.begin(), game_operators.end());
    entries_.reserve(operators_.size() + constants.size());
    auto add = [&](const char* name, ScriptObject value) {
        int32_t id = names_.Find(name);
        if (id < 0) {
            id = names_.Add(name);
            key_bytes_ += NameKeyBytes(name);
            name_info_.push_back(NameInfo{0, nullptr, NameCache{0, static_cast<int32_t>(entries_.size())}});
        }
        entries_.push_back(DictEntry{ScriptObject{kName, static_cast<uint32_t>(id)}, value});
    };
    for (size_t i = 0; i < operators_.size(); ++i)
        add(operators_[i].name, ScriptObject{kOperator, static_cast<uint32_t>(i)});
    for (const ConstantEntry& c : constants) add(c.name, MakeInt(c.value));
    for (const OperatorEntry& op : operators_) handlers_.push_back(op.handler);
    for (size_t i = 0; i < handlers_.size() && i < fast_kind_.size(); ++i)
        fast_kind_[i] = FastKindOf(handlers_[i]);
}

Interpreter::Interpreter(std::span<const OperatorEntry> game_operators,
                         std::span<const ConstantEntry> constants)
    : Interpreter(SystemImage(game_operators, constants)) {}

Interpreter::Interpreter(const SystemImage& image) : names_(image.names_) {
    SetDebugDataPath("GSDEBUG.DAT");

    show_message = [](std::string_view text, std::string_view caption, uint32_t style) {
        return platform::ShowMessageBox(text, caption, style);
    };
    post_quit = [] { platform::PostQuitMessage(0); };
    load_file = [](const char* name, std::string* out) {
        return platform::ReadWholeFile(platform::ResolvePath(name), out);
    };

    stack_ = AllocateZeroed<ScriptObject>(kOperandStackSize + 2);
    positions_ = AllocateZeroed<SourcePos>(kOperandStackSize);
    stack_[kOperandStackSize] = stack_[kOperandStackSize + 1] = ScriptObject{kStackSentinel, 0};
    memory[kMemOperandStack] = kOperandStackSize * kObjectBytes;
    memory[kMemDebug] = kOperandStackSize * 8;
    memory[kMemDictStack] = kDictStackSize * 4;
    memory[kMemKeys] = image.key_bytes_;

    core_count_ = image.core_count_;
    operators_ = image.operators_;
    handlers_ = image.handlers_;
    op_handlers_ = handlers_.data();
    op_count_ = static_cast<uint32_t>(handlers_.size());
    static_assert(sizeof(fast_kind_) == sizeof(image.fast_kind_));
    fast_kind_ = image.fast_kind_;

    // The system dictionary: while no name repeats, the entry index equals the name id.
    const auto entries = static_cast<int32_t>(image.entries_.size());
    ScriptObject sys = NewDict(entries);
    DictRec* d = GetDict(sys);
    std::copy(image.entries_.begin(), image.entries_.end(), d->entries.get());
    d->lowest_id = 0;
    d->highest_id = NameCount() - 1;
    const size_t names = static_cast<size_t>(NameCount());
    name_info_.reserve(names + 512);
    name_info_.insert(name_info_.end(), image.name_info_.begin(), image.name_info_.end());
    for (NameInfo& n : name_info_) n.cache.dict = sys.value;

    Push(sys);
    BeginDict(Pop());

    error_source_view = ViewString(error_source_file.data(), kPathSize - 1);
    error_description_view = ViewString(error_description.data(), kErrorDescriptionSize - 1);
    search_name_view = ViewString(search_name.data(), kPathSize - 1);
}

Interpreter::~Interpreter() {
    if (debug_file) std::fclose(debug_file);
    for (auto& f : files) f.reset();
}

// ---------------------------------------------------------------- operands

ScriptObject Interpreter::Underflow() {
    error_code = kErrStackUnderflow;
    ReportError();
    error_code = 0;
    handled = false;
    return kNullObject;
}

bool Interpreter::PopInt(int32_t* out) {
    ScriptObject o = Pop();
    if (!CoerceNumber(o, out, nullptr, nullptr)) {
        RaiseCode(kErrInvalidType);
        return false;
    }
    return true;
}

StringRec* PopString(Interpreter& in, ScriptObject* out) {
    ScriptObject o = in.Pop();
    StringRec* s = in.GetString(o);
    if (!s) {
        in.RaiseCode(kErrInvalidType);
        return nullptr;
    }
    if (out) *out = o;
    return s;
}

ArrayRec* PopArray(Interpreter& in, ScriptObject* out) {
    ScriptObject o = in.Pop();
    ArrayRec* a = in.GetArray(o);
    if (!a) {
        in.RaiseCode(kErrInvalidType);
        return nullptr;
    }
    if (out) *out = o;
    return a;
}

bool PopNumber(Interpreter& in, ScriptObject* out) {
    *out = in.Pop();
    if (!out->is_number()) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- names

int32_t Interpreter::Intern(std::string_view text) {
    const int32_t found = names_.Find(text);
    if (found >= 0) return found;
    if (NameCount() >= kNameCapacity) return -1;
    const int64_t bytes = NameKeyBytes(text);
    if (!WithinMemoryLimit(bytes)) return kInternNoMemory;
    int32_t id;
    try {
        // Room first, so that nothing after the name is added can fail.
        if (name_info_.size() == name_info_.capacity()) name_info_.reserve(2 * name_info_.size() + 512);
        id = names_.Add(text);
    } catch (const std::bad_alloc&) {
        return kInternNoMemory;
    }
    name_info_.push_back(NameInfo{});
    memory[kMemKeys] += bytes;
    return id;
}

bool Interpreter::WriteName(ScriptObject o, std::FILE* f) {
    if (o.type() != kName || o.literal() || !ValidName(o.value)) return false;
    const std::string_view text = NameText(static_cast<int32_t>(o.value));
    // The reader refuses 200 bytes or more; refusing here makes the failure show when saving.
    if (text.size() >= 200) return false;
    uint8_t len[4];
    uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) len[i] = static_cast<uint8_t>(n >> (8 * i));
    return std::fwrite(len, 1, 4, f) == 4 && std::fwrite(text.data(), 1, n, f) == n;
}

bool Interpreter::ReadName(ScriptObject* out, std::FILE* f) {
    uint8_t len[4];
    if (std::fread(len, 1, 4, f) != 4) return false;
    int32_t n = static_cast<int32_t>(len[0] | (len[1] << 8) | (len[2] << 16) |
                                     (static_cast<uint32_t>(len[3]) << 24));
    if (n < 0 || n >= 200) return false;
    char buf[200];
    if (std::fread(buf, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) return false;
    int32_t id = Intern(std::string_view(buf, static_cast<size_t>(n)));
    if (id < 0) return false;
    *out = ScriptObject{kName, static_cast<uint32_t>(id)};
    return true;
}

// ---------------------------------------------------------------- store

int64_t ScriptMemoryLimit(const platform::SettingsKey& key) {
    uint32_t mib = 0;
    if (key.ReadUint32("ScriptMemoryMB", &mib) != platform::SettingRead::kOk || mib == 0)
        return kDefaultScriptMemoryLimit;
    return int64_t{mib} << 20;
}

ScriptObject Interpreter::NewArray(int32_t count, bool literal) {
    if (count > max_composite_size) return NoMemory();
    const int64_t bytes = kArrayHeaderBytes + (count > 0 ? int64_t{count} * kObjectBytes : 0);
    const int64_t overhead = kAllocRecordBytes * (count > 0 ? 2 : 1);
    if (!WithinMemoryLimit(bytes + overhead)) return NoMemory();
    uint32_t h = 0;
    try {
        ArrayRec rec;
        rec.count = count;
        if (count > 0) rec.elems = AllocateBlock<ScriptObject>(static_cast<size_t>(count));
        rec.serial = NewSerial();
        h = arrays_.Add(std::move(rec));
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    if (!h) return NoMemory();
    memory[kMemArray] += bytes;
    memory[kMemOverhead] += overhead;
    return ScriptObject{kArray | (literal ? kLiteralBit : 0u), h};
}

ScriptObject Interpreter::NewDict(int32_t capacity) {
    if (capacity > max_composite_size) return NoMemory();
    const int64_t bytes =
        kDictHeaderBytes + (capacity > 0 ? int64_t{capacity} * kEntryBytes : 0);
    const int64_t overhead = kAllocRecordBytes * (capacity > 0 ? 2 : 1);
    if (!WithinMemoryLimit(bytes + overhead)) return NoMemory();
    uint32_t h = 0;
    try {
        DictRec rec;
        rec.capacity = capacity > 0 ? capacity : 0;
        rec.lowest_id = kNameCapacity;
        rec.highest_id = -1;
        if (rec.capacity > 0)
            rec.entries = AllocateBlock<DictEntry>(static_cast<size_t>(rec.capacity));
        h = dicts_.Add(std::move(rec));
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    if (!h) return NoMemory();
    memory[kMemDict] += bytes;
    memory[kMemOverhead] += overhead;
    return ScriptObject{kDict, h};
}

ScriptObject Interpreter::NewString(int32_t capacity) {
    if (capacity < 0 || capacity > max_composite_size) return NoMemory();
    const int64_t bytes = int64_t{capacity} + 2;
    if (!WithinMemoryLimit(bytes + kAllocRecordBytes)) return NoMemory();
    uint32_t h = 0;
    try {
        StringRec rec;
        rec.owned = AllocateBlock<char>(static_cast<size_t>(bytes));  // zero-filled
        rec.owned[static_cast<size_t>(capacity) + 1] = 1;
        rec.data = rec.owned.get();
        rec.capacity = capacity;
        h = strings_.Add(std::move(rec));
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
    if (!h) return NoMemory();
    memory[kMemString] += bytes;
    memory[kMemOverhead] += kAllocRecordBytes;
    return ScriptObject{kString, h};
}

ScriptObject Interpreter::NewStringFrom(std::string_view text) {
    if (text.size() > static_cast<size_t>(max_composite_size)) return NoMemory();
    ScriptObject s = NewString(static_cast<int32_t>(text.size()));
    if (StringRec* r = GetString(s)) std::memcpy(r->data, text.data(), text.size());
    return s;
}

ScriptObject Interpreter::ViewString(char* buffer, int32_t capacity) {
    StringRec rec;
    rec.data = buffer;
    rec.capacity = capacity;
    rec.read_only = true;
    uint32_t h = 0;
    try {
        h = strings_.Add(std::move(rec));
    } catch (const std::bad_alloc&) {
    }
    return h ? ScriptObject{kString, h} : kNullObject;
}

std::string_view Interpreter::StringText(ScriptObject o) {
    StringRec* s = GetString(o);
    if (!s) return {};
    return std::string_view(s->data, static_cast<size_t>(s->length()));
}

bool Interpreter::OnDictStack(uint32_t handle) const {
    for (int i = dict_top_; i < kDictStackSize; ++i)
        if (dict_stack_[i] == handle) return true;
    return false;
}

int Interpreter::Kill(ScriptObject o) {
    switch (o.type()) {
        case kArray: {
            ArrayRec* a = arrays_.Get(o.value);
            if (!a) return kErrInvalidOperand;
            memory[kMemArray] -= kArrayHeaderBytes + int64_t{a->size()} * kObjectBytes;
            memory[kMemOverhead] -= kAllocRecordBytes * (a->size() > 0 ? 2 : 1);
            arrays_.Remove(o.value);
            ++kill_epoch_;
            return 0;
        }
        case kDict: {
            DictRec* d = dicts_.Get(o.value);
            // The dictionaries on the dictionary stack are what every lookup walks.
            if (!d || OnDictStack(o.value)) return kErrInvalidOperand;
            memory[kMemDict] -= kDictHeaderBytes + int64_t{d->capacity} * kEntryBytes;
            memory[kMemOverhead] -= kAllocRecordBytes * (d->capacity > 0 ? 2 : 1);
            dicts_.Remove(o.value);
            ++kill_epoch_;
            NoteDictChange();
            return 0;
        }
        case kString: {
            StringRec* s = strings_.Get(o.value);
            if (!s || s->read_only) return kErrInvalidOperand;
            memory[kMemString] -= int64_t{s->capacity} + 2;
            memory[kMemOverhead] -= kAllocRecordBytes;
            strings_.Remove(o.value);
            ++kill_epoch_;
            return 0;
        }
        default:
            return kErrInvalidType;
    }
}

void Interpreter::ReleaseProc(ScriptObject o) {
    if (GetArray(o)) Kill(o);
}

// ---------------------------------------------------------------- dictionaries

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
    dict_ptrs_[dict_top_] = d;
    NoteDictChange();
    return true;
}

static inline bool SameKey(ScriptObject a, ScriptObject b) {
    return (a.tag & 0xff) == (b.tag & 0xff) && a.value == b.value;
}

DictEntry* Interpreter::FindInDict(DictRec* d, uint32_t handle, ScriptObject key) {
    const int32_t cap = d->capacity;
    DictEntry* entries = d->entries.get();
    if (key.type() == kName) {
        const uint32_t id = key.value;
        if (handle == SystemDictHandle() && id < static_cast<uint32_t>(cap)) {
            DictEntry& e = entries[id];
            if (e.key.type() == kName && e.key.value == id) {
                if (id < name_info_.size()) name_info_[id].cache = NameCache{handle, static_cast<int32_t>(id)};
                return &e;
            }
        }
        if (id < name_info_.size()) {
            const NameCache& c = name_info_[id].cache;
            if (c.dict == handle && c.index < cap) {
                DictEntry& e = entries[c.index];
                if (e.key.type() == kName && e.key.value == id) return &e;
            }
        }
        if (static_cast<int32_t>(id) < d->lowest_id || static_cast<int32_t>(id) > d->highest_id)
            return nullptr;
        for (int32_t i = 0; i < cap; ++i) {
            DictEntry& e = entries[i];
            if (e.key.type() == kName && e.key.value == id) {
                if (id < name_info_.size()) name_info_[id].cache = NameCache{handle, i};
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

void Interpreter::WidenRange(DictRec* d, ScriptObject key) {
    if (key.type() != kName) return;
    int32_t id = static_cast<int32_t>(key.value);
    if (id < d->lowest_id) d->lowest_id = id;
    if (id > d->highest_id) d->highest_id = id;
}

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

// ---------------------------------------------------------------- execution

void Interpreter::ExecuteOther(ScriptObject o) {
    ExecuteSingle(o);
    if (error_code && !handled) ReportError();
}

DictEntry* Interpreter::ResolveSlow(uint32_t id) {
    DictEntry* e = FindName(ScriptObject{kName, id});
    if (e && id < name_info_.size()) {
        name_info_[id].epoch = lookup_epoch_;
        name_info_[id].entry = e;
    }
    return e;
}

void Interpreter::ExecuteFound(ScriptObject o, ScriptObject v) {
    if (v.tag == kArray) {
        RunProc(v);
    } else if (v.type() == kOperator) {
        current_object = v;
        CallOperator(v);
    } else if (v.type() == kName && !v.literal()) {
        // A name bound to an executable name: guard the chain against binding to itself.
        if (native_depth_ >= kNativeDepthLimit) {
            RaiseCode(kErrExecStackOverflow);
            return;
        }
        ++native_depth_;
        ExecuteName(v);
        --native_depth_;
    } else {
        ExecuteSingle(v);
    }
}

void Interpreter::ExecuteName(ScriptObject o) {
    current_object = o;
    if (o.literal()) {
        Push(o);
        return;
    }
    if (DictEntry* e = Resolve(o.value)) {
        ExecuteFound(o, e->value);
        return;
    }
    undefined_object = o;
    RaiseCode(kErrNameNotFound);
}

void Interpreter::ExecuteSingle(ScriptObject o) {
    switch (o.type()) {
        case kNull:
            return;
        case kName:
            ExecuteName(o);
            return;
        case kOperator:
            current_object = o;
            CallOperator(o);
            return;
        case kArray:
            if (!o.literal()) {
                RunProc(o);
                return;
            }
            Push(o);
            return;
        case kMarkArrayClose:
            current_object = o;
            CloseArray(kMarkArrayOpen, true);
            return;
        case kMarkProcClose:
            current_object = o;
            CloseArray(kMarkProcOpen, false);
            return;
        case kMarkDictClose:
            current_object = o;
            CloseDict();
            return;
        default:
            if (o.type() >= 16) {
                RaiseCode(kErrUnknownType);
                return;
            }
            Push(o);
            return;
    }
}

// Inlined into the procedure loop when optimizing. Unoptimized builds keep them out of line:
// there every inlined copy keeps its own stack slots (with the sanitizer's red zones), and
// the loop's frame is paid once for every level of nested procedures.
#if defined(__OPTIMIZE__)
#define QORSE_LOOP_INLINE inline __attribute__((always_inline))
#else
#define QORSE_LOOP_INLINE inline
#endif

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


namespace {

// A binary integer operator on the two topmost operands, when both are integers; `sp`
// points at the top. The two sentinels below the deepest operand are no integers, so a
// short stack needs no check of its own.
template <class Op>
QORSE_LOOP_INLINE bool FastBinary(ScriptObject*& sp, Op op) {
    const ScriptObject yo = sp[0], xo = sp[1];
    if (xo.type() != kInteger || yo.type() != kInteger) return false;
    sp[1] = op(xo.as_int(), yo.as_int());
    ++sp;
    return true;
}

// Integers compare as single-precision values, as the comparison operators do.
inline float Single(int32_t v) { return static_cast<float>(v); }

// The commonest operators, run without a call when their operands are plain and they
// cannot fail. Nothing they do is observable but their result: the call record an operator
// call writes is seen only when that call reports an error, and these cannot. Everything
// else (a short stack, other types, a full stack) takes the handler's path. `sp` is the
// top of the operand stack `s`.
QORSE_LOOP_INLINE bool RunFastOperator(uint8_t kind, ScriptObject* s, ScriptObject*& sp) {
    switch (static_cast<FastKind>(kind)) {
        case kFastNone:
            return false;
        case kFastPop:
            if (sp[0].tag == kStackSentinel) return false;
            ++sp;
            return true;
        case kFastDup:
            if (sp[0].tag == kStackSentinel || sp == s) return false;
            sp[-1] = sp[0];
            --sp;
            return true;
        case kFastExch:
            if (sp[1].tag == kStackSentinel) return false;
            std::swap(sp[0], sp[1]);
            return true;
        case kFastAdd:
            return FastBinary(sp, [](int32_t x, int32_t y) { return MakeInt(WrapAdd(x, y)); });
        case kFastSub:
            return FastBinary(sp, [](int32_t x, int32_t y) { return MakeInt(WrapSub(x, y)); });
        case kFastMul:
            return FastBinary(sp, [](int32_t x, int32_t y) { return MakeInt(WrapMul(x, y)); });
        case kFastAnd:
            return FastBinary(sp, [](int32_t x, int32_t y) { return MakeInt(x & y); });
        case kFastOr:
            return FastBinary(sp, [](int32_t x, int32_t y) { return MakeInt(x | y); });
        case kFastXor:
            return FastBinary(sp, [](int32_t x, int32_t y) { return MakeInt(x ^ y); });
        case kFastLt:
            return FastBinary(
                sp, [](int32_t x, int32_t y) { return MakeBool(Single(x) < Single(y)); });
        case kFastGt:
            return FastBinary(
                sp, [](int32_t x, int32_t y) { return MakeBool(Single(x) > Single(y)); });
        case kFastLe:
            return FastBinary(
                sp, [](int32_t x, int32_t y) { return MakeBool(Single(x) <= Single(y)); });
        case kFastGe:
            return FastBinary(
                sp, [](int32_t x, int32_t y) { return MakeBool(Single(x) >= Single(y)); });
        case kFastEq:
            return FastBinary(sp, [](int32_t x, int32_t y) { return MakeBool(x == y); });
        case kFastNe:
            return FastBinary(sp, [](int32_t x, int32_t y) { return MakeBool(x != y); });
    }
    __builtin_unreachable();  // the table holds FastKind values only
}

}  // namespace

QORSE_LOOP_INLINE bool Interpreter::Refresh(RunningProc& r) {
    // A record stays where it is and keeps its elements until it is freed, and every free
    // moves the kill epoch on: a remembered lookup holds until then.
    ProcSlot& c = proc_slots_[r.proc.value % kProcSlots];
    if (c.handle != r.proc.value || c.epoch != kill_epoch_) {
        ArrayRec* rec = arrays_.Get(r.proc.value);
        if (!rec) {
            r.rec = nullptr;
            return false;
        }
        c = ProcSlot{r.proc.value, kill_epoch_, rec, rec->elems.get(), rec->count};
    }
    r.rec = c.rec;
    r.elems = c.elems;
    r.count = c.count;
    r.epoch = c.epoch;
    return true;
}

bool Interpreter::Relookup(RunningProc& r) { return Refresh(r); }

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

namespace {

// Values a procedure holds as data are pushed as they stand (a procedure in a procedure is
// data too), and so are the marks that open.
bool PushedAsData(uint32_t tag) {
    constexpr uint32_t kPushed = 1u << kInteger | 1u << kFixed | 1u << kReal | 1u << kFile |
                                 1u << kString | 1u << kDict | 1u << kArray;
    constexpr uint32_t kPushedPlain =
        kPushed | 1u << kMarkArrayOpen | 1u << kMarkProcOpen | 1u << kMarkDictOpen;
    const uint32_t type = tag & 0xff;
    const uint32_t mask = (tag & kLiteralBit) ? kPushed : kPushedPlain;
    return tag <= (kLiteralBit | 0xff) && type < 16 && ((mask >> type) & 1);
}

}  // namespace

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
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ScriptObject e = elems[i];
        PureOp o{kFastNone, false, e, e};
        if (e.tag == kName) {
            const DictEntry* found = Resolve(e.value);
            if (!found) return false;
            const ScriptObject v = found->value;
            o.sets_current = true;
            if (v.tag == kOperator) {
                if (v.value >= kFastOperators || fast_kind_[v.value] == kFastNone) return false;
                o.kind = fast_kind_[v.value];
                o.current = v;
            } else if (v.tag == kInteger || v.tag == kFixed || v.tag == kReal ||
                       v.tag == kString || v.tag == kDict || v.tag == (kArray | kLiteralBit)) {
                o.value = v;  // a name of plain data pushes it
            } else {
                return false;
            }
        } else if ((e.tag & ~kLiteralBit) == kOperator) {
            if (e.value >= kFastOperators || fast_kind_[e.value] == kFastNone) return false;
            o.kind = fast_kind_[e.value];
            o.sets_current = true;
        } else if (e.tag == (kName | kLiteralBit)) {
            o.sets_current = true;
        } else if (e.tag == kNull || e.tag == (kNull | kLiteralBit)) {
            continue;
        } else if (!PushedAsData(e.tag)) {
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
                ++r.rec->hits;
                uint32_t ticks = platform::TickCount();
                ScriptObject* const s = stack_.get();
                ScriptObject* sp = s + top_;
                if (waiting) *--sp = operand;
                // Without a budget, an exit or a stop nothing between two passes can be seen
                // (the exit check finds nothing to do), so the next passes run here as well,
                // until one cannot: its push would report, or an operation cannot run here.
                const bool more = depth_guard_ != 0 && (stop_flag | exit_flag) == 0;
                int32_t k;
                for (;;) {
                    for (k = 0; k < n; ++k) {
                        const PureOp& o = ops[k];
                        if (o.kind == kFastNone) {
                            if (sp == s) break;
                            *--sp = o.value;
                            if (o.sets_current) current_object = o.current;
                        } else {
                            current_object = o.current;
                            if (!RunFastOperator(o.kind, s, sp)) break;
                        }
                    }
                    if (k < n || !more) break;
                    AddRunTime(r.rec, ticks);
                    if (!next(&operand)) {
                        top_ = static_cast<int>(sp - s);
                        --native_depth_;
                        return;
                    }
                    if (kPushes && sp == s) {
                        taken = true;
                        break;
                    }
                    ++r.rec->hits;
                    ticks = platform::TickCount();
                    if (kPushes) *--sp = operand;
                }
                top_ = static_cast<int>(sp - s);
                if (taken) continue;  // that pass starts above, where its push reports
                if (__builtin_expect(k < n, 0)) {
                    // The operation that cannot run here runs, with the rest, as elements do.
                    pure = false;
                    const int d = EnterPass(r);
                    RunElements(r, ElementOf(r.elems, k));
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

// The element index of decoded operation k: null elements were left out.
int32_t Interpreter::ElementOf(const ScriptObject* elems, int32_t k) {
    int32_t i = 0;
    for (;; ++i) {
        const uint32_t tag = elems[i].tag;
        if (tag == kNull || tag == (kNull | kLiteralBit)) continue;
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

void Interpreter::RunDataElement(ScriptObject e) {
    if (PushedAsData(e.tag)) {
        Push(e);
    } else if (e.tag == (kName | kLiteralBit)) {
        current_object = e;
        Push(e);
    } else if (e.tag != kNull && e.tag != (kNull | kLiteralBit)) {
        ExecuteSingle(e);
    }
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

QORSE_LOOP_INLINE void Interpreter::RunElements(RunningProc& r, int32_t first) {
    const ScriptObject* elems = r.elems;
    const int32_t count = r.count;
    int32_t* const index_slot = &element_index[static_cast<size_t>(depth)];
    // The operand stack's top stays in a local while elements run here and is handed back
    // around every call. The element index is stored only before what can report or run
    // more: the fast operators and the plain pushes can do neither.
    ScriptObject* const s = stack_.get();
    ScriptObject* sp = s + top_;
    for (int32_t i = first; i < count; ++i) {
        const ScriptObject e = elems[i];
        ScriptObject op{};  // the operator the element comes to, if any
        DictEntry* found = nullptr;
        // The commonest elements first: operators of bound procedures, then plain pushes
        // (a procedure inside a procedure is data), then names.
        if (e.tag == kOperator) {
            op = e;
        } else if ((e.tag == kInteger || e.tag == kArray) && sp != s) {
            *--sp = e;
            continue;
        } else if (e.tag == kName) {
            found = Resolve(e.value);
            if (found && found->value.tag == kOperator) op = found->value;
        } else if (e.tag == (kOperator | kLiteralBit)) {
            op = e;
        }
        if (op.tag != kNull) {
            current_object = op;
            if (op.value < kFastOperators && RunFastOperator(fast_kind_[op.value], s, sp))
                continue;
            top_ = static_cast<int>(sp - s);
            *index_slot = i;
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
                if (v.tag == kArray)
                    RunProc(v);
                else
                    ExecuteFound(e, v);
            }
        }
        if (__builtin_expect((error_code | exit_flag) != 0, 0)) {
            if (error_code && !handled) ReportError();
            if (exit_flag) {
                sp = s + top_;
                break;
            }
        }
        sp = s + top_;
        // Only what ran here can have freed storage (fast operators and pushes free
        // nothing; an error procedure may): this procedure may be gone.
        if (__builtin_expect(r.epoch != kill_epoch_, 0)) {
            if (!Relookup(r)) break;
            elems = r.elems;
        }
    }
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
        if (e.key.type() == kName && e.key.value < name_info_.size())
            name_info_[e.key.value].cache = NameCache{dict.value, p};
    }
    // Duplicate keys are all stored; lookups must find the deepest pair, so point each
    // name's cache at its first entry.
    for (int p = n / 2 - 1; p >= 0; --p) {
        const DictEntry& e = d->entries[static_cast<size_t>(p)];
        if (e.key.type() == kName && e.key.value < name_info_.size())
            name_info_[e.key.value].cache = NameCache{dict.value, p};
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
