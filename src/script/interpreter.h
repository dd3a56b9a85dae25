#pragma once
// The one interpreter of the stack language: operand and dictionary stacks, the name table,
// the value store, execution with its call records, and the error record. Operator handlers
// of every subsystem receive it as their only argument and reach the stacks through
// Push/Pop/PopInt; everything else here is for the engine and the core operators.

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "script/constant_table.h"
#include "script/element.h"
#include "script/names.h"
#include "script/object.h"
#include "script/store.h"

namespace qorse {

class App;
namespace platform {
class SettingsKey;
}

class Interpreter;
class FileSlot;
class ScriptWindow;

using OperatorHandler = void (*)(Interpreter&);

struct OperatorEntry {
    const char* name;
    OperatorHandler handler;
};

enum ScriptError : int {
    kErrNone = 0,
    kErrFileOpen = 1,
    kErrNoMemory = 2,
    kErrStackOverflow = 3,
    kErrDictStackOverflow = 4,
    kErrExecStackOverflow = 5,
    kErrStackUnderflow = 6,
    kErrDictStackUnderflow = 7,
    kErrExecStackUnderflow = 8,
    kErrSyntax = 9,
    kErrKeyFailure = 10,
    kErrMarkNotFound = 11,
    kErrOddOperands = 12,
    kErrDictFull = 13,
    kErrInvalidType = 14,
    kErrRange = 15,
    kErrUnknown = 16,
    kErrNameNotFound = 17,
    kErrInvalidOperand = 18,
    kErrUnknownType = 19,
    kErrFile = 20,
    kErrMaxFiles = 21,
    kErrQuit = 22,
};

const char* ErrorText(int code);

// Message-box styles and answers of the original platform, which scripts also pass around.
inline constexpr uint32_t kMbOk = 0, kMbAbortRetryIgnore = 2, kMbYesNo = 4;
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5,
                     kIdYes = 6, kIdNo = 7;

// Sizes that scripts can observe or that bound what they can do.
inline constexpr int kOperandStackSize = 10000;
inline constexpr int kDictStackSize = 200;
inline constexpr int kCallRecords = 100;
inline constexpr int kNameCapacity = 20000;
inline constexpr int kFileSlots = 10;
inline constexpr int kPathSize = 260;
inline constexpr int kErrorDescriptionSize = 200;
inline constexpr int kMessageSize = 500;
// Nested procedure runs and operator calls beyond this report "Execution Stack Overflow"
// rather than exhaust the native stack.
inline constexpr int kNativeDepthLimit = 2500;
// Where `if` and `ifelse` stand in the core operator table: procedures choose their branch
// without the handlers' call.
inline constexpr uint32_t kOpIfIndex = 29;
inline constexpr uint32_t kOpIfElseIndex = 30;
// Where `def` stands: the procedure loop stores a plain definition without the handler's call.
inline constexpr uint32_t kOpDefIndex = 1;
// The tag of the two objects below the deepest operand: the procedure loop's fast operators
// read them for a short stack, and decline (an object with this tag only makes them decline).
inline constexpr uint32_t kStackSentinel = 0xffffffff;
// Largest array, procedure, dictionary or string a script may create.
inline constexpr int32_t kMaxCompositeSize = 1 << 24;
// What scripts may hold in all (arrays, procedures, dictionaries, strings and name texts, as
// the memory counters count them) unless the settings say otherwise: far above what the
// game's scripts use, and far below what a machine that runs the game has.
inline constexpr int64_t kDefaultScriptMemoryLimit = int64_t{1} << 30;

enum MemoryCounter : int {
    kMemString, kMemDict, kMemArray, kMemOperandStack, kMemDictStack,
    kMemKeys, kMemDebug, kMemTrace, kMemOverhead, kMemCounterCount
};
extern const char* const kMemoryCounterLabels[kMemCounterCount];

struct SourcePos {  // trivial: zero bytes are line 0, column 0
    int32_t line;
    int32_t column;
};

// Trivial (no member initializers; NameCache{} is all zeros), so that tables of them copy as
// bytes when an interpreter starts.
struct NameCache {
    uint32_t dict;   // handle of the dictionary the name was last found in
    int32_t index;   // entry index there
};


// What every interpreter of one operator table and constant table starts with: the
// operators, the built-in names and the system dictionary's entries. Making it is most of the
// cost of a new interpreter, so drivers that make many (the fuzzer) make it once. It never
// changes after it is made, and interpreters copy what they may change.
class SystemImage {
public:
    SystemImage(std::span<const OperatorEntry> game_operators,
                std::span<const ConstantEntry> constants);

private:
    friend class Interpreter;
    std::vector<OperatorEntry> operators_;  // core operators first
    int32_t core_count_ = 0;
    NameTable names_;
    std::vector<OperatorHandler> handlers_;
    std::array<uint8_t, 128> fast_kind_{};  // as Interpreter::fast_kind_
    std::vector<DictEntry> entries_;  // of the system dictionary
    // By name id: its first entry (a repeated name keeps it); the dictionary handle is
    // filled in when an interpreter has made its system dictionary.
    std::vector<NameCache> name_cache_;
    int64_t key_bytes_ = 0;
};

class Interpreter {
public:
    Interpreter(std::span<const OperatorEntry> game_operators,
                std::span<const ConstantEntry> constants);
    explicit Interpreter(const SystemImage& image);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // ---- operands ----
    void Push(ScriptObject o) {
        if (top_ == 0) {
            RaiseCode(kErrStackOverflow);
            return;
        }
        stack_[--top_] = o;
    }
    void Push(uint32_t tag, uint32_t value) { Push(ScriptObject{tag, value}); }
    void PushInt(int32_t v) { Push(MakeInt(v)); }
    void PushBool(bool b) { Push(MakeBool(b)); }
    ScriptObject Pop() {
        if (top_ >= kOperandStackSize) return Underflow();
        return stack_[top_++];
    }
    bool PopInt(int32_t* out);
    int Count() const { return kOperandStackSize - top_; }
    // n = 0 is the topmost operand; the caller has checked n < Count().
    ScriptObject& Peek(int n = 0) { return stack_[top_ + n]; }
    SourcePos& PositionOf(int n) { return positions_[top_ + n]; }
    void ClearStack() { top_ = kOperandStackSize; }
    void Drop(int n) { top_ += n; }

    // ---- errors ----
    int TakeError() {
        int c = error_code;
        error_code = 0;
        handled = false;
        return c;
    }
    void SetError(int code) { error_code = code; }
    void RaiseCode(int code);
    void RaiseError(std::string_view text);
    void RaiseErrorF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportError();
    void DefaultErrorHandler();
    void DumpCallStack(const char* log_path);
    // The printable form of an object (`cvs` uses the plain form, `print` the detailed one).
    std::string ObjectText(ScriptObject o, bool detailed);
    void SetDebugMode(bool on) { debug_mode = on; }
    bool SetErrorLogPath(std::string_view path);
    bool SetOutputPath(std::string_view path);
    bool SetDebugDataPath(std::string_view path);
    void WriteOutput(std::string_view text);

    // ---- execution ----
    void Execute(ScriptObject o) {
        if (o.tag == kArray) {  // a procedure: the loops' common case, without a call
            RunProc(o);
            return;
        }
        ExecuteOther(o);
    }
    void ExecuteOther(ScriptObject o);
    void CallOperator(ScriptObject op);
    // The loop operators' passes over a body, each pass as Execute(proc) after the pass's
    // operands are pushed, ending early when a pass leaves the exit flag set (LoopShouldEnd).
    void RepeatProc(ScriptObject proc, int32_t times);
    void CountProc(ScriptObject proc, int32_t first, int32_t step, int32_t limit);
    void LoopProc(ScriptObject proc);
    void ForallArrayProc(ScriptObject array, ScriptObject proc);  // null elements are skipped
    int ExecuteChecked(ScriptObject o, int expected_change);
    bool ExecuteText(std::string_view text);
    // What became of a file that RunFile was given; its failures are reported as script
    // errors either way, the result only lets a caller say more (the start script's).
    enum class FileRun { kRan, kNotFound, kNotScanned };
    FileRun RunFile(const char* name);
    ScriptObject Scan(char* text);
    ScriptObject MakeString(char* text);
    // After a loop body: the exit flag takes the stop flag; true when the loop must end.
    bool LoopShouldEnd() {
        if (__builtin_expect(Interrupted(), 0)) stop_flag = exit_flag = 1;
        bool end = exit_flag != 0;
        exit_flag = stop_flag;
        return end;
    }

    // Raised from outside the scripts, from any thread or a signal handler (the program is
    // asked to end): the next loop pass stops every script as `quit` does. A script that
    // loops on its own never returns to the frame loop that reads the quit message.
    std::atomic<int32_t> interrupt{0};
    bool Interrupted() const { return interrupt.load(std::memory_order_relaxed) != 0; }

    // ---- names ----
    // Returns the id, -1 when the table is full, or kInternNoMemory when the memory bound or
    // the system refused the text's storage.
    static constexpr int32_t kInternNoMemory = -2;
    int32_t Intern(std::string_view text);
    // The error an Intern failure reports: 10 "Key Failure" for a full table, else 2.
    static int InternError(int32_t id) { return id == kInternNoMemory ? kErrNoMemory : kErrKeyFailure; }
    // The text, followed by a zero byte.
    std::string_view NameText(int32_t id) const { return names_.Text(id); }
    bool ValidName(uint32_t id) const { return id < static_cast<uint32_t>(names_.Count()); }
    int32_t NameCount() const { return names_.Count(); }
    bool WriteName(ScriptObject o, std::FILE* f);
    bool ReadName(ScriptObject* out, std::FILE* f);

    // ---- store ----
    ScriptObject NewArray(int32_t count, bool literal);       // null object + code 2 on failure
    ScriptObject NewDict(int32_t capacity);
    ScriptObject NewString(int32_t capacity);                 // zero-filled
    ScriptObject NewStringFrom(std::string_view text);        // capacity = length
    ScriptObject ViewString(char* buffer, int32_t capacity);  // read-only view of engine text
    ArrayRec* GetArray(ScriptObject o) {
        return o.type() == kArray ? arrays_.Get(o.value) : nullptr;
    }
    DictRec* GetDict(ScriptObject o) { return o.type() == kDict ? dicts_.Get(o.value) : nullptr; }
    StringRec* GetString(ScriptObject o) {
        return o.type() == kString ? strings_.Get(o.value) : nullptr;
    }
    std::string_view StringText(ScriptObject o);
    // Frees the storage of an array, procedure, dictionary or string; false (nothing freed)
    // for anything else, for dead handles and for storage the interpreter still runs on.
    int Kill(ScriptObject o);
    void ReleaseProc(ScriptObject o);  // header and elements only
    // Each array ever created gets a new serial; running procedures cache their element
    // block and re-read it whenever storage was freed since they looked.
    uint64_t kill_epoch() const { return kill_epoch_; }

    // ---- dictionaries ----
    DictEntry* FindName(ScriptObject key);
    DictEntry* FindInDict(DictRec* d, uint32_t handle, ScriptObject key);
    // Stores into a dictionary as `put` does; returns an error code (0 on success).
    int DictPut(DictRec* d, uint32_t handle, ScriptObject key, ScriptObject value);
    void WidenRange(DictRec* d, ScriptObject key) {
        if (key.type() != kName) return;
        const auto id = static_cast<int32_t>(key.value);
        if (id < d->lowest_id) d->lowest_id = id;
        if (id > d->highest_id) d->highest_id = id;
    }
    // `def` of a literal name in the current dictionary, not the system one: replaces the
    // name's first entry or takes the first empty one; returns an error code (0 on success).
    int Define(ScriptObject key, ScriptObject value);
    uint32_t SystemDictHandle() const { return dict_stack_[kDictStackSize - 1]; }
    DictRec* SystemDict() { return dict_ptrs_[kDictStackSize - 1]; }
    DictRec* CurrentDict() { return dict_ptrs_[dict_top_]; }
    uint32_t CurrentDictHandle() const { return dict_stack_[dict_top_]; }
    int DictDepth() const { return kDictStackSize - dict_top_; }
    int dict_top() const { return dict_top_; }
    bool BeginDict(ScriptObject d);  // false: 4 already raised
    bool OnDictStack(uint32_t handle) const;
    void EndDict() {
        ++dict_top_;
        NoteDictChange();
    }
    int protection_floor = kDictStackSize;
    // Every change that can make a name resolve to another entry (a key entered into a
    // dictionary, the dictionary stack changed, a dictionary freed) calls this, so that the
    // resolved-name cache of execution never hands out a stale entry. Values changed in
    // place need no call: the cache holds the entry, not the value.
    void NoteDictChange() { ++lookup_epoch_; }

    // ---- operators ----
    std::span<const OperatorEntry> Operators() const { return operators_; }
    int32_t core_operator_count() const { return core_count_; }

    // ---- state the core operators and the console use ----
    std::array<std::unique_ptr<FileSlot>, kFileSlots> files;
    int32_t exit_flag = 0;
    int32_t stop_flag = 0;
    bool debug_mode = false;
    int32_t percent_comments = 1;
    int error_code = 0;
    bool handled = false;
    ScriptObject current_object{};   // reported as `erroroperator`
    ScriptObject undefined_object{};
    std::array<ScriptObject, kCallRecords> call_records{};
    std::array<int32_t, kCallRecords + 1> element_index{};
    int depth = 0;
    std::string error_log_path = "GS.LOG";
    std::string output_path = "GS.LOG";
    std::string debug_data_path = "GSDEBUG.DAT";
    std::FILE* debug_file = nullptr;
    const char* current_file = nullptr;  // set while RunFile runs a file
    int32_t scan_line = 0;
    int32_t scan_column = 0;
    std::array<char, kPathSize> error_source_file{};
    std::array<char, kErrorDescriptionSize> error_description{};
    int32_t error_line = 0;
    int32_t error_column = 0;
    int32_t error_depth = 0;
    ScriptObject error_operator{};
    ScriptObject error_proc{};
    int32_t tab_width = 4;
    int32_t error_count = 0;
    // Every error raised, whether the log or an error procedure took it; the error count
    // above counts only the reports of an error code.
    int64_t errors_raised = 0;
    // 64 bits: a script may allocate and free far more than 2 GiB over a run.
    std::array<int64_t, kMemCounterCount> memory{};
    // Views of the error record's texts, made once so that `errorsourcefile` allocates nothing.
    ScriptObject error_source_view{};
    ScriptObject error_description_view{};
    // Buffer and view that `enumfiles` hands to its procedure.
    std::array<char, kPathSize> search_name{};
    ScriptObject search_name_view{};

    // Services of the program around the interpreter; defaults work standalone.
    std::function<int(std::string_view text, std::string_view caption, uint32_t style)>
        show_message;
    std::function<void()> post_quit;
    // Loads a whole script file; false when it does not exist.
    std::function<bool(const char* name, std::string* out)> load_file;
    ScriptWindow* script_window = nullptr;
    // The App whose game operators run here; null for an interpreter of its own (the script
    // runner, tests), whose game operators then take their operands and change nothing.
    App* host() const { return host_; }
    void set_host(App* app) { host_ = app; }
    // While on, RunFile adds every byte it loads (signed, before unscrambling) to the sum.
    int32_t script_checksum_on = 0;
    int32_t script_checksum = 0;
    // When positive, the procedure runs, operator calls and error reports left before
    // execution stops as after `quit`; drivers that run untrusted text unattended (the
    // fuzzer) bound it so. 0: no bound.
    void SetRunBudget(int64_t runs) {
        run_budget_ = runs > 0 ? runs : 0;
        depth_guard_ = run_budget_ > 0 ? 0 : kNativeDepthLimit;
    }
    int64_t run_budget() const { return run_budget_; }
    // The largest array, procedure, dictionary or string a script may create.
    int32_t max_composite_size = kMaxCompositeSize;
    // Creating storage that would take HeldBytes() above this reports 2 "Insufficient
    // Memory", as a refused allocation does, so a runaway script stops long before the
    // machine runs out.
    int64_t memory_limit = kDefaultScriptMemoryLimit;
    int64_t HeldBytes() const {
        return memory[kMemString] + memory[kMemDict] + memory[kMemArray] + memory[kMemKeys] +
               memory[kMemOverhead];
    }
    // Tests of the out-of-memory paths: after this many more blocks of script storage, every
    // allocation fails as a refusal of the system would (negative: never).
    void FailAllocationsAfter(int64_t blocks) { allocations_before_failure_ = blocks; }

    // Debug data (the positions of procedure elements while a file is scanned in debug mode).
    bool FindDebugPosition(const ArrayRec& proc, int32_t element, std::string* file,
                           int32_t* line, int32_t* column);

private:
    friend struct InterpreterAccess;
    ScriptObject Underflow();
    // Storage of script values: true when `bytes` more stay within the memory limit.
    bool WithinMemoryLimit(int64_t bytes) const { return HeldBytes() + bytes <= memory_limit; }
    // One block of script storage; throws std::bad_alloc when the system (or a test through
    // FailAllocationsAfter) refuses it. Callers catch it where they make the storage.
    template <class T>
    Block<T> AllocateBlock(size_t n) {
        if (allocations_before_failure_ >= 0 && allocations_before_failure_-- == 0) {
            allocations_before_failure_ = 0;
            throw std::bad_alloc();
        }
        return AllocateZeroed<T>(n);
    }
    ScriptObject NoMemory() {
        RaiseCode(kErrNoMemory);
        return kNullObject;
    }
    void RunProc(ScriptObject proc);
    // A procedure being run: its record and elements as last looked up, and the kill epoch
    // of the store they are good for. Refresh fills all but `proc`, and nothing reads them
    // before it has.
    struct RunningProc {
        ScriptObject proc;
        ArrayRec* rec;
        const ScriptObject* elems;
        const uint8_t* kinds;  // the record's decoded kinds (see ArrayRec::kinds)
        int32_t count;
        uint64_t epoch;
    };
    bool Refresh(RunningProc& r);  // false (rec null) once the procedure is gone
    // Refresh for the rare runs that freed storage, kept out of the procedure loop.
    __attribute__((noinline)) bool Relookup(RunningProc& r);
    // One run of a live procedure, its native depth already counted; `r` is looked up again
    // when storage was freed meanwhile, and holds a null record once it is gone.
    void RunPass(RunningProc& r);
    // One run of the budget, when there is one (the depth guard is 0 while it lasts).
    void SpendBudget() {
        if (run_budget_ > 0 && --run_budget_ == 0) {
            stop_flag = exit_flag = 1;
            depth_guard_ = kNativeDepthLimit;
        }
    }
    int EnterPass(RunningProc& r);  // the call record; returns the depth to restore
    int BeginPass(RunningProc& r);  // the call record and the hit
    void EndPass(RunningProc& r, int depth_before, uint32_t ticks_before);
    void AddRunTime(ArrayRec* rec, uint32_t ticks_before);  // the procedure's milliseconds
    // Runs the elements of a live procedure from `first` on: the one procedure loop, kept out
    // of line so that its dispatch is a jump of its own for every kind of element.
    __attribute__((noinline)) void RunElements(RunningProc& r, int32_t first);
    // What a procedure run does from the element `first` on, for a run whose elements before
    // it needed no call record and whose hit is counted: the record, the rest of the elements
    // and the milliseconds since `ticks`.
    void ResumeProc(RunningProc& r, int32_t first, uint32_t ticks);
    // Runs the elements of a live procedure on the stack top `sp` while each is a push or a
    // fast operator, which neither report nor run more; returns the index of the first one
    // that is not, or its count when all ran.
    int32_t RunLeafElements(const RunningProc& r, ScriptObject* s, ScriptObject*& sp);
    // A procedure run by name or as the chosen branch of `if` or `ifelse` (`op`, whose call
    // record then holds the run; null for a name), its record live in `c`: its hit, then its
    // elements while RunLeafElements can run them, the rest through ResumeProc. True when
    // all ran here, with no call record made (the stack top stays in `sp`); false when
    // ResumeProc ran the rest (the stack top is in top_).
    bool RunShortProc(RunningProc& c, ScriptObject* s, ScriptObject*& sp, const ScriptObject* op);
    // `def` of a literal name in a dictionary that takes it at once; false (nothing
    // changed) when the handler must run.
    bool DefineInline();
    struct PureOp;
    struct ArrayPasses;
    static constexpr int32_t kMaxPureOps = 32;
    static constexpr int kMaxPureDecodes = 8;
    __attribute__((noinline)) bool DecodePure(const ScriptObject* elems, int32_t count, PureOp* ops,
                                              int32_t* n);
    template <bool kPushes, class Next>
    void RunPasses(ScriptObject proc, Next next);
    __attribute__((noinline)) void ResumeCall(RunningProc& r, const PureOp& enter, int32_t first);
    // How a run of decoded passes ended (see RunDecoded).
    enum class DecodedEnd : uint8_t { kStopped, kPassDone, kLoopDone, kTaken };
    struct DecodedStop {
        DecodedEnd how;
        const PureOp* op;  // kStopped: the operation that could not run
        uint32_t ticks;    // kStopped: the tick count when its pass started
    };
    template <bool kPushes, class Next>
    __attribute__((noinline)) DecodedStop RunDecoded(PureOp* ops, int32_t n, ArrayRec* rec,
                                                     bool waiting, ScriptObject* operand,
                                                     Next& next);
    void CallOperatorInline(ScriptObject op);
    int EnterOperator(ScriptObject op);  // an operator's call record; returns the depth before
    void LeaveOperator(int depth_before);
    // An element that the procedure loop's shortcuts did not take.
    __attribute__((noinline)) void RunDataElement(ScriptObject e);
    void ExecuteSingle(ScriptObject o);
    __attribute__((noinline)) void Perform(ScriptObject o, Action action);  // what ActionOf decided
    void ExecuteName(ScriptObject o);  // an executable name
    void ExecuteFound(ScriptObject value);  // what a name found
    __attribute__((noinline)) void ExecuteFoundOther(ScriptObject value, Action action);
    DictEntry* ResolveSlow(uint32_t id);
    // The entry an executable name finds through the dictionary stack, or null.
    DictEntry* Resolve(uint32_t id) {
        if (id < static_cast<uint32_t>(kNameCapacity)) {
            const ResolvedName& r = resolved_[id];
            if (r.epoch == lookup_epoch_ && r.entry->key.value == id &&
                (r.entry->key.tag & 0xff) == kName)
                return r.entry;
        }
        return ResolveSlow(id);
    }
    void CloseArray(uint32_t open_mark, bool literal);
    void CloseDict();
    bool CloseProcAtScan();
    int FindMark(uint32_t mark) const;  // operand offset of the nearest mark, -1 none
    uint32_t NewSerial() { return ++serial_; }
    void WriteDebugRecordFile(const char* name);
    void WriteDebugGroup(int first_slot, int count, uint32_t serial);

    // The operand stack, deepest operand at the end, followed by two kStackSentinel objects,
    // and the source positions beside it.
    Block<ScriptObject> stack_;
    Block<SourcePos> positions_;
    int top_ = kOperandStackSize;

    std::array<uint32_t, kDictStackSize> dict_stack_{};
    std::array<DictRec*, kDictStackSize> dict_ptrs_{};
    int dict_top_ = kDictStackSize;

    // 64-bit epochs: a remembered entry must never match again after the epoch wraps.
    struct ResolvedName {  // trivial: zero bytes match no epoch
        uint64_t epoch;
        DictEntry* entry;
    };
    Block<ResolvedName> resolved_;  // by name id
    std::vector<NameCache> name_cache_;  // by name id
    uint64_t lookup_epoch_ = 1;

    NameTable names_;

    SlotTable<ArrayRec> arrays_;
    // The last lookups of procedures run, by handle (see Refresh).
    struct ProcSlot {
        uint32_t handle = 0;
        uint64_t epoch = ~uint64_t{0};  // matches no kill epoch until filled
        ArrayRec* rec = nullptr;
        const ScriptObject* elems = nullptr;
        const uint8_t* kinds = nullptr;
        int32_t count = 0;
    };
    // Looks the procedure `handle` up into `c` and decodes its elements' kinds where they are
    // missing or stale; false when it is gone.
    __attribute__((noinline)) bool FillProcSlot(ProcSlot& c, uint32_t handle);
    static constexpr uint32_t kProcSlots = 64;
    std::array<ProcSlot, kProcSlots> proc_slots_{};
    SlotTable<DictRec> dicts_;
    SlotTable<StringRec> strings_;
    uint64_t kill_epoch_ = 0;  // 64 bits, as lookup_epoch_
    uint32_t serial_ = 0;

    std::vector<OperatorEntry> operators_;
    std::vector<OperatorHandler> handlers_;
    OperatorHandler* op_handlers_ = nullptr;
    uint32_t op_count_ = 0;
    // By operator id: the stack and integer operators that a procedure runs in its own loop
    // when their operands are plain (see RunFastOperator); 0 for all others.
    static constexpr uint32_t kFastOperators = 128;  // only core operators are ever fast
    std::array<uint8_t, kFastOperators> fast_kind_{};
    int32_t core_count_ = 0;
    int native_depth_ = 0;
    int64_t run_budget_ = 0;
    int64_t allocations_before_failure_ = -1;
    // Procedure runs and operator calls at this native depth or deeper take the slow path:
    // kNativeDepthLimit, or 0 while a run budget is spent, so that one compare covers both.
    int depth_guard_ = kNativeDepthLimit;
    App* host_ = nullptr;
};

// The memory limit that the value "ScriptMemoryMB" (in MiB, at least 1) of the game's settings
// key sets, or kDefaultScriptMemoryLimit when it is absent or unreadable.
int64_t ScriptMemoryLimit(const platform::SettingsKey& key);

// The number forms the scanner reads ("%f" and "%d" without the platform's extras);
// they return the bytes used, 0 when nothing is readable. `cvi`, `cvr` and `cvf` use them too.
size_t ScanReal(const char* s, size_t n, float* out);
size_t ScanInteger(const char* s, size_t n, int32_t* out);

// Core operator table, in the language's fixed order.
std::span<const OperatorEntry> CoreOperators();

// Pops an operand and reports 14 unless it is a string; the helpers below keep operator
// handlers short without hiding what they check.
StringRec* PopString(Interpreter& in, ScriptObject* out = nullptr);
ArrayRec* PopArray(Interpreter& in, ScriptObject* out = nullptr);
bool PopNumber(Interpreter& in, ScriptObject* out);

}  // namespace qorse
