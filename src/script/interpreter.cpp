// The interpreter's construction from its system image, and the operand helpers that every
// operator handler uses. Names, the store, dictionaries and execution have their own files.

#include "script/interpreter.h"

#include <algorithm>
#include <cstring>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/quit.h"
#include "script/fast_operators.h"
#include "script/file_slot.h"

namespace qorse {

// The bound comes from kMemCounterCount: one label too many fails to compile, but one too few
// leaves a null pointer at the end.
const char* const kMemoryCounterLabels[kMemCounterCount] = {
    "string", "dict", "array", "operand stack", "dict stack",
    "keys", "debug", "trace", "object overhead",
};

// Core operators come first, then game operators, then constants. An operator's position in
// operators_ is both the value of its kOperator object and its index in handlers_, so the two
// lists must keep the same order.
SystemImage::SystemImage(std::span<const OperatorEntry> game_operators,
                         std::span<const ConstantEntry> constants) {
    auto core = CoreOperators();
    core_count_ = static_cast<int32_t>(core.size());
    operators_.assign(core.begin(), core.end());
    operators_.insert(operators_.end(), game_operators.begin(), game_operators.end());
    entries_.reserve(operators_.size() + constants.size());
    auto add = [&](const char* name, ScriptObject value) {
        int32_t id = names_.Find(name);
        // A repeated name keeps its id and its cache entry, which still points at the first
        // definition, but adds another entry. The names a, b, a, c get ids 0, 1, 0, 2, so c has id
        // 2 but entry 3.
        if (id < 0) {
            id = names_.Add(name);
            key_bytes_ += NameKeyBytes(name);
            name_cache_.push_back(NameCache{0, static_cast<int32_t>(entries_.size())});
        }
        entries_.push_back(DictEntry{ScriptObject{kName, static_cast<uint32_t>(id)}, value});
    };
    for (size_t i = 0; i < operators_.size(); ++i)
        add(operators_[i].name, ScriptObject{kOperator, static_cast<uint32_t>(i)});
    for (const ConstantEntry& c : constants) add(c.name, MakeInt(c.value));
    for (const OperatorEntry& op : operators_) handlers_.push_back(op.handler);
    // fast_kind_ has a fixed size, so handlers beyond its end are not looked up.
    for (size_t i = 0; i < handlers_.size() && i < fast_kind_.size(); ++i)
        fast_kind_[i] = FastKindOf(handlers_[i]);
}

// The image here is a temporary that ends with construction, so the interpreter must keep no
// pointer into it.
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

    // The stack grows downwards, with two sentinels above its highest operand slot. The fast
    // operators look at sp[0] and sp[1] without a count, and on an empty stack both must be
    // sentinels.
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
    // This points into the storage of handlers_, so it is taken after the assignment, and
    // handlers_ must not grow afterwards.
    op_handlers_ = handlers_.data();
    op_count_ = static_cast<uint32_t>(handlers_.size());
    static_assert(sizeof(fast_kind_) == sizeof(image.fast_kind_));
    fast_kind_ = image.fast_kind_;

    // The system dictionary: while no name repeats, the entry index equals the name id.
    const auto entries = static_cast<int32_t>(image.entries_.size());
    // The capacity must match the image's entry count, because the copy below writes every entry
    // straight into the record.
    ScriptObject sys = NewDict(entries);
    DictRec* d = GetDict(sys);
    std::copy(image.entries_.begin(), image.entries_.end(), d->entries.get());
    d->lowest_id = 0;
    d->highest_id = NameCount() - 1;
    const size_t names = static_cast<size_t>(NameCount());
    name_cache_.reserve(names + 512);
    name_cache_.insert(name_cache_.end(), image.name_cache_.begin(), image.name_cache_.end());
    // The image stored 0 as the dictionary, since the system dictionary did not exist yet. The
    // entry indexes carry over unchanged because the entries were copied in order.
    for (NameCache& c : name_cache_) c.dict = sys.value;
    // Every id there can be, zeroed: the system hands out untouched zero pages for what no
    // name reaches, and the bound of Resolve stays a constant.
    resolved_ = AllocateZeroed<ResolvedName>(kNameCapacity);

    Push(sys);
    BeginDict(Pop());

    error_source_view = ViewString(error_source_file.data(), kPathSize - 1);
    error_description_view = ViewString(error_description.data(), kErrorDescriptionSize - 1);
    search_name_view = ViewString(search_name.data(), kPathSize - 1);
}

Interpreter::~Interpreter() {
    if (debug_file) std::fclose(debug_file);
    // Resetting a slot runs FileSlot's destructor, which flushes and closes a file that a script
    // left open.
    for (auto& f : files) f.reset();
}

// The code is set for the report and cleared after it, so no error state lingers. The caller
// receives a null object in place of the missing operand.
ScriptObject Interpreter::Underflow() {
    error_code = kErrStackUnderflow;
    ReportError();
    error_code = 0;
    handled = false;
    return kNullObject;
}

// The operand is already off the stack when the type error is raised.
bool Interpreter::PopInt(int32_t* out) {
    ScriptObject o = Pop();
    if (!CoerceNumber(o, out, nullptr, nullptr)) {
        RaiseCode(kErrInvalidType);
        return false;
    }
    return true;
}

// The lookup doubles as the type test. `out` may be null when only the record is wanted, and is
// left unwritten on failure.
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

// Unlike PopString, this needs a non-null `out` and fills it even on failure. The number keeps its
// own type, where PopInt converts it.
bool PopNumber(Interpreter& in, ScriptObject* out) {
    *out = in.Pop();
    if (!out->is_number()) {
        in.RaiseCode(kErrInvalidType);
        return false;
    }
    return true;
}

}  // namespace qorse
