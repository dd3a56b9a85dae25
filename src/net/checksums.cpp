// Divergence checksums. After every message of a type marked with a checksum after it, each
// computer sends a record of its state, and each computer compares the records of all the
// computers for that message: a difference is reported in words, the host keeps the game for
// later inspection in "multisav/multi", and the script's divergence procedure decides what
// happens next.

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "net/lockstep.h"
#include "net/multiplayer.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/replace_file.h"

namespace qorse::net {

namespace {

// The row number is the check number, which is also the index into a record's values, so rows and
// values must stay in the same order. Each format takes number, name, number, name, in that order.
constexpr const char* kCheckLines[kChecks] = {
    "* Computer #%d (%s) has a different 'EXE' version than computer #%d (%s) *\r\n",
    "* Computer #%d (%s) has different 'GS' files than computer #%d (%s) *\r\n",
    "* Computer #%d (%s) now has a different 'Random-Seed' than computer #%d (%s) *\r\n",
    "* Computer #%d (%s) now has different 'Player-Stats' than computer #%d (%s) *\r\n",
    "* Computer #%d (%s) has different 'KEL' files than computer #%d (%s) *\r\n",
    "* Computer #%d (%s) now has a different 'PlayAnimation Count' than computer #%d (%s) *\r\n",
};

// The byte sum of this program's own file, read in pieces: the program with its debugging
// information is tens of megabytes, which held whole would double the game's memory.
int32_t ProgramFileSum() {
    std::FILE* f = std::fopen(platform::ProgramFilePath().c_str(), "rb");
    if (!f) return 0;
    // Unsigned, so that a sum past 32 bits wraps in a defined way and comes out the same on each
    // computer.
    uint32_t sum = 0;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        for (size_t i = 0; i < n; ++i) sum += buffer[i];
    }
    // A read error ends the loop just as the end of the file does. Only this test tells them
    // apart, and a partial sum is given up for 0.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok ? static_cast<int32_t>(sum) : 0;
}

}  // namespace

void Multiplayer::ResetChecksums() {
    check_enabled_.fill(true);
    for (ChecksumEntry& e : checksum_queue_) e = ChecksumEntry{};
    // Zero means "not summed yet", so the file is read once and later resets reuse the sum. If the
    // read failed, the next reset tries again.
    if (exe_sum_ == 0) exe_sum_ = ProgramFileSum();
}

// Builds this computer's record for one message and posts it as a game message; nothing is
// compared here. Comparison happens in CheckChecksum, as the records arrive.
void Multiplayer::SendChecksum(int32_t message_id, int type) {
    NetInterface* n = net();
    if (!n || n->CountComputers() < 2) return;
    const int phase = lockstep_.LocalPhase();
    ChecksumRecord r;
    r.computer = lockstep_.ThisComputer();
    r.message_id = message_id;
    r.type = type;
    r.tick = static_cast<int32_t>(lockstep_.current_tick());
    r.values[0] = exe_sum_;
    // In phase 0 only the program sum is filled in; the other values keep the record's initial
    // ones.
    if (phase != 0) {
        r.values[1] = app_.interpreter ? app_.interpreter->script_checksum : 0;
        r.values[2] = game().RandomState + diverge_for_test_;
        if (app_.interpreter && checksum_proc.is_proc()) {
            Interpreter& in = *app_.interpreter;
            in.Execute(checksum_proc);
            int32_t v = 0;
            // The script procedure leaves its result on the interpreter's stack. If no integer can
            // be popped, the value keeps its initial one.
            if (in.PopInt(&v)) r.values[3] = v;
        }
    }
    GameMessage msg = Encode(r);
    app_.PostGameMessage(msg);
}

// Files one computer's record under its message, then compares all the records gathered so far, so
// a difference shows as soon as two records disagree, without waiting for the last computer.
void Multiplayer::CheckChecksum(const ChecksumRecord& record, int phase) {
    // The number is used below as an array index and as a shift count, so it must be in range
    // first.
    if (record.computer < 1 || record.computer > kMaxComputers) {
        platform::DebugOutput("CHECKSUM from a computer outside 1..4: ignored\r\n");
        return;
    }
    NetInterface* n = net();
    const int here = lockstep_.ThisComputer();
    // Bit c stands for computer c and bit 0 is unused: computers 1 to 3 give binary 1110. This
    // computer counts even without a network.
    uint32_t present = 1u << here;
    for (int c = 1; c <= kMaxComputers; ++c)
        if (n && n->GetComputer(c) && !n->GetComputer(c)->lost) present |= 1u << c;

    ChecksumEntry* entry = nullptr;
    // An id of 0 marks a free slot, hence the extra test before matching.
    for (ChecksumEntry& e : checksum_queue_)
        if (e.id != 0 && e.id == record.message_id) entry = &e;
    if (!entry) {
        for (ChecksumEntry& e : checksum_queue_)
            if (e.id == 0) {
                entry = &e;
                break;
            }
        if (!entry) {
            char line[96];
            std::snprintf(line, sizeof line, "Error: Checksum queue is full for ID #%d...\r\n", record.message_id);
            platform::DebugOutput(line);
            return;
        }
        *entry = ChecksumEntry{};
        // A message of the combat map runs on the battle's computers only; the message that
        // starts a battle runs everywhere, though its battle's computers answer it from there.
        const bool combat_only = phase == 2 && record.type != START_COMBAT;
        // Worked example: with computers 1 to 3 present (1110) and 1 and 2 in the battle (0110),
        // pending starts as 0110. The record of computer 1 leaves 0100, that of computer 2 leaves
        // 0, and the slot is freed.
        entry->pending = combat_only ? present & lockstep_.CombatComputersMask() : present;
    }
    entry->records[static_cast<size_t>(record.computer)] = record;
    entry->phases[static_cast<size_t>(record.computer)] = phase;
    entry->received |= 1u << record.computer;
    entry->id = record.message_id;
    // Masking with the computers present now also drops those lost since the slot was opened, so
    // that it does not wait for them.
    entry->pending &= present & ~(1u << record.computer);

    bool diverged = false, fatal = false;
    for (int i = 0; i < kChecks; ++i) {
        // A check is reported once per message, however many records follow.
        if (!check_enabled_[static_cast<size_t>(i)] || entry->reported[static_cast<size_t>(i)]) continue;
        bool found = false;
        // Stops at the first differing pair. With values 5, 5 and 7, the pair 1 and 2 agrees, 1
        // and 3 is reported, and 2 and 3 is not looked at.
        for (int l = 1; l <= kMaxComputers && !found; ++l) {
            for (int j = l + 1; j <= kMaxComputers && !found; ++j) {
                const uint32_t both = (1u << l) | (1u << j);
                if ((present & both) != both || (entry->received & both) != both) continue;
                // Records made in different phases are not comparable.
                if (entry->phases[static_cast<size_t>(l)] != entry->phases[static_cast<size_t>(j)]) continue;
                const ChecksumRecord& a = entry->records[static_cast<size_t>(l)];
                const ChecksumRecord& b = entry->records[static_cast<size_t>(j)];
                if (a.values[static_cast<size_t>(i)] == b.values[static_cast<size_t>(i)]) continue;
                found = true;
                entry->reported[static_cast<size_t>(i)] = true;
                diverged = true;
                // Checks 0 and 1, the program and script sums, count as fatal.
                fatal = fatal || i <= 1;
                ReportDivergence(i, l, j, a, b, entry->id);
            }
        }
    }
    // Cleared only after the loops, since the records passed to ReportDivergence are references
    // into this slot.
    if (entry->pending == 0) *entry = ChecksumEntry{};
    if (!diverged) return;
    // Without a network this computer acts as the host.
    if (!n || n->IsHost()) {
        std::error_code ec;
        std::filesystem::create_directory("multisav", ec);
        const std::string target = platform::ResolvePath("multisav/multi");
        // In view mode 3 the world save already on disk is copied; otherwise a fresh save is
        // written.
        if (app_.LocalSelection().view_mode == 3) {
            std::string bytes;
            if (!platform::ReadWholeFile(game().WorldSaveFileName(), &bytes) || !platform::ReplaceFile(target, bytes))
                platform::DebugOutput("the world save could not be kept as multisav/multi\r\n");
        } else if (!game().SaveGame("multisav/multi")) {
            platform::DebugOutput("the game could not be saved as multisav/multi\r\n");
        }
    }
    if (app_.interpreter) {
        // The argument goes on the stack before the call: -1 for a fatal difference, 0 for
        // another.
        app_.interpreter->PushInt(fatal ? -1 : 0);
        app_.interpreter->Execute(game().CallbackSlots[2]);  // the divergence procedure
    }
}

void Multiplayer::ReportDivergence(int check, int l, int j, const ChecksumRecord& a, const ChecksumRecord& b,
                                   int32_t id) {
    // Computers count from 1 and players from 0; a missing player gives an empty name.
    const auto name = [this](int computer) {
        const Player* p = game().GetPlayer(computer - 1);
        return p ? std::string(p->name.data()) : std::string();
    };
    char text[512];
    std::snprintf(text, sizeof text, kCheckLines[check], l, name(l).c_str(), j, name(j).c_str());
    std::string report = text;
    // The buffer is used again here, which is why the first line was copied into the report. The
    // first tick comes from computer l's record, the second is this computer's tick now.
    std::snprintf(text, sizeof text,
                  "Value for computer #%d=%d, value for computer #%d=%d\r\nDivergence occurred after processing "
                  "message ID #%d (%s), which occurred at Tick #%d\r\nDivergence was detected at Tick#%d\r\n",
                  l, a.values[static_cast<size_t>(check)], j, b.values[static_cast<size_t>(check)], id,
                  GetMessageName(a.type).c_str(), a.tick, static_cast<int>(lockstep_.current_tick()));
    report += text;
    platform::DebugOutput(report);
    if (stat_logging) RunHook(stat_log_proc);
}

}  // namespace qorse::net
