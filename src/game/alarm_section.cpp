// The save game's alarm section as the game reads and writes it while the computer players
// keep no alarm lists of their own: six empty lists are written, and the lists of a file are
// read record by record in their saved form, checked, and dropped (there is nothing to hold
// them yet). The computer players' subsystem overrides both with its lists.

#include "game/game_parts.h"

#include "platform/debug_output.h"
#include "platform/record_io.h"

namespace qorse {

namespace {

constexpr uint32_t kMaxAlarms = 1u << 16;
constexpr uint32_t kMaxNameLength = 4096;
constexpr int32_t kMaxAlarmArguments = 10;

// The words that stand before the procedure name, the names, and what follows the arguments.
struct AlarmLayout {
    const char* failure;
    int leading_words;
    int names;           // procedure names before the argument count
    int words_between;   // words between the first and the second name (the move alarm's repeat count)
};

constexpr AlarmLayout kLists[] = {
    {"error loading tick_alarm_list\r\n", 4, 1, 0},
    {"error loading turn_alarm_list\r\n", 5, 1, 0},
    {"error loading event_alarm_list\r\n", 0, 1, 0},
    {"error loading move_alarm_list\r\n", 0, 2, 1},
    {"error loading discover_alarm_list\r\n", 3, 1, 0},
    {"error loading champion_brain_list\r\n", 4, 1, 0},
};
constexpr int kDiscoverList = 4;
constexpr int kChampionBrains = 5;

bool SkipName(RecordReader& in) {
    uint32_t length = 0;
    return in.ReadCount(kMaxNameLength, 1, &length) && in.Skip(length);
}

bool SkipRecord(RecordReader& in, const AlarmLayout& l) {
    if (!in.Skip(static_cast<size_t>(l.leading_words) * 4) || !SkipName(in)) return false;
    if (l.names == 2 && (!in.Skip(static_cast<size_t>(l.words_between) * 4) || !SkipName(in))) return false;
    int32_t n = 0;
    if (!in.ReadI32(&n) || n < 0 || n > kMaxAlarmArguments) return false;
    return in.Skip(static_cast<size_t>(n) * 4 + 4);  // the arguments and the id
}

bool SkipList(RecordReader& in, const AlarmLayout& l) {
    // The least record: its leading words, a name's length, the argument count and the id.
    const size_t least = static_cast<size_t>(l.leading_words + l.names + l.words_between + 2) * 4;
    uint32_t count = 0;
    if (!in.ReadCount(kMaxAlarms, least, &count)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!SkipRecord(in, l)) return false;
    return true;
}

}  // namespace

int ComputerPlayersPart::SaveAlarms(RecordWriter& out) {
    for (size_t i = 0; i < std::size(kLists); ++i) out.WriteI32(0);
    return 1;
}

int ComputerPlayersPart::LoadAlarms(RecordReader& in, int32_t version) {
    const size_t start = in.position();
    for (int list = 0; list < static_cast<int>(std::size(kLists)); ++list) {
        if (list == kDiscoverList && version < 69) continue;
        if (list == kChampionBrains && version < 70) continue;
        if (!SkipList(in, kLists[list])) {
            platform::DebugOutput(kLists[list].failure);
            in.Rewind(start);
            return 0;
        }
    }
    return 1;
}

}  // namespace qorse
