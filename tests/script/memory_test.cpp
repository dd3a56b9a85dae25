// Script storage that cannot be had: the memory bound, refused allocations, and memory
// counters past 32 bits. Every failure reports 2 "Insufficient Memory" where the storage was
// to be made, pushes nothing, and leaves the interpreter as usable as before.
//
// The large arrays here cost address space only: their zeroed blocks are not touched.

#include "platform/settings.h"
#include "script_fixture.h"

namespace qorse::testing {
namespace {

class MemoryTest : public ScriptTest {};

// What `16777216 array` adds to the held bytes: header, elements and two allocation records.
constexpr int64_t kLargestArrayBytes = 16 + int64_t{16777216} * 8 + 16;

// A script that creates storage in a loop and never frees it ends, at the bound, in its
// error procedure; what it created before stays, and small things still fit afterwards.
TEST_F(MemoryTest, RunawayLoopReportsInsufficientMemoryAtTheBound) {
    Run("100 dict begin /n 0 def /e 0 def /Insufficient cvn pop "
        "/onerror { /e errordescription cvn cvlit def exit } def "
        "/runaway { 16777216 array pop /n n 1 add def } def");
    const int64_t base = in_->HeldBytes();
    int64_t created = 0;
    for (int64_t fitting : {0, 1, 3}) {
        SCOPED_TRACE(fitting);
        in_->memory_limit = in_->HeldBytes() + fitting * kLargestArrayBytes + kLargestArrayBytes / 2;
        Run("/n 0 def /onerror load seterrorproc /runaway load loop n e");
        EXPECT_EQ(Stack(), "int:" + std::to_string(fitting) + " lit:/Insufficient Memory");
        in_->ClearStack();
        created += fitting;
    }
    const int64_t name_bytes = 19 + 29;  // the text "Insufficient Memory" as a name
    EXPECT_EQ(in_->HeldBytes(), base + created * kLargestArrayBytes + name_bytes);
    in_->error_proc = kNullObject;
    Lines();
    EXPECT_EQ(Run("1 2 add 10 array length"), "int:3 int:10");
    in_->ClearStack();
    EXPECT_EQ(Run("16777216 array"), "");
    EXPECT_EQ(Joined(), "array : Insufficient Memory");
}

// Each kind of storage at the bound: the bytes it would take are one more than are left.
TEST_F(MemoryTest, EveryKindOfStorageStopsAtTheBound) {
    struct Case {
        const char* text;
        int64_t bytes;  // what the storage of the last operation would add
        const char* stack;
        const char* lines;
    };
    const Case kCases[] = {
        {"5 array", 16 + 5 * 8 + 16, "", "array : Insufficient Memory"},
        {"0 array", 16 + 8, "", "array : Insufficient Memory"},
        {"5 dict", 16 + 5 * 16 + 16, "", "dict : Insufficient Memory"},
        {"5 string", 5 + 2 + 8, "", "string : Insufficient Memory"},
        {"[ 1 2 ]", 16 + 2 * 8 + 16, "mark:[ int:1 int:2", "] : Insufficient Memory"},
        {"<< /k 1 >>", 16 + 16 + 16, "mark:<< lit:/k int:1", ">> : Insufficient Memory"},
        {"\"abcdefgh\" cvn", 8 + 29, "", "cvn : Insufficient Memory"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The text's own procedure and strings are made before the limit is set.
        in_->memory_limit = kDefaultScriptMemoryLimit;
        ScriptObject proc = in_->Scan(std::string(c.text).data());
        in_->Pop();
        Lines();
        in_->memory_limit = in_->HeldBytes() + c.bytes - 1;
        in_->Execute(proc);
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_EQ(Joined(), c.lines);
        in_->ClearStack();
        in_->memory_limit = in_->HeldBytes() + c.bytes;
        in_->Execute(proc);
        EXPECT_EQ(Joined(), "") << "exactly at the bound it fits";
        in_->ClearStack();
        in_->Kill(proc);
    }
}

// A refusal by the system (here a test's) shows as the bound does, wherever storage is made,
// the scanner's own included.
TEST_F(MemoryTest, RefusedAllocationsReportInsufficientMemory) {
    const ScriptCase kCases[] = {
        {"5 array", "", "array : Insufficient Memory"},
        {"5 dict", "", "dict : Insufficient Memory"},
        {"5 string", "", "string : Insufficient Memory"},
        {"[ 1 2 ]", "mark:[ int:1 int:2", "] : Insufficient Memory"},
        {"<< /k 1 >>", "mark:<< lit:/k int:1", ">> : Insufficient Memory"},
    };
    for (const ScriptCase& c : kCases) {
        in_->FailAllocationsAfter(1);  // the text's own procedure is made
        Check(c);
        in_->FailAllocationsAfter(-1);
    }
    // Nothing at all can be made, not even the text's procedure: one report, then the
    // scanner's, and what was scanned stays.
    Run("clear");
    in_->FailAllocationsAfter(0);
    Lines();
    EXPECT_EQ(Run("1 2 add"), "mark:{ int:1 int:2 name:add");
    EXPECT_EQ(Joined(), "clear : Insufficient Memory|clear : scan failed: line 1 column 8|");
    in_->ClearStack();
    EXPECT_EQ(Run("\"abc\" 1"), "null");  // the scan's base marker
    EXPECT_EQ(Joined(), "clear : Insufficient Memory|clear : scan failed: line 1 column 1|");
    in_->FailAllocationsAfter(-1);
    in_->ClearStack();
    EXPECT_EQ(Run("1 2 add 3 array length"), "int:3 int:3");
}

// The counters count in 64 bits: scripts may hold more than 2 GiB when the bound allows it.
TEST_F(MemoryTest, CountersHoldMoreThanTwoGigabytes) {
    in_->memory_limit = int64_t{8} << 30;
    Run("100 dict begin /make { 16777216 array } def /free { kill } def");
    const int64_t base = in_->HeldBytes();
    const int64_t array_bytes = in_->memory[kMemArray];
    Run("17 /make load repeat");
    ASSERT_EQ(in_->Count(), 17);
    EXPECT_EQ(in_->HeldBytes(), base + 17 * kLargestArrayBytes);
    EXPECT_GT(in_->memory[kMemArray], int64_t{1} << 31);
    Run("17 /free load repeat");
    EXPECT_EQ(Stack(), "");
    EXPECT_EQ(in_->memory[kMemArray], array_bytes);
    EXPECT_EQ(in_->HeldBytes(), base);
}

TEST_F(MemoryTest, TheBoundComesFromTheSettings) {
    const struct {
        const char* value;
        int64_t limit;
    } kCases[] = {
        {"ScriptMemoryMB=64", int64_t{64} << 20},
        {"ScriptMemoryMB=0x1000", int64_t{4096} << 20},
        {"ScriptMemoryMB=4294967295", int64_t{4294967295} << 20},
        {"ScriptMemoryMB=0", kDefaultScriptMemoryLimit},
        {"ScriptMemoryMB=lots", kDefaultScriptMemoryLimit},
        {"CDPath=/cd", kDefaultScriptMemoryLimit},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        auto settings = platform::Settings::Parse(std::string("[Game]\n") + c.value + "\n");
        auto key = settings.OpenKey("Game");
        ASSERT_TRUE(key);
        EXPECT_EQ(ScriptMemoryLimit(*key), c.limit);
    }
}

}  // namespace
}  // namespace qorse::testing
