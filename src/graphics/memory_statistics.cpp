/*
 * Gathers live-byte counters into one ordered list of labels and values, and offers that list to
 * scripts through two operators. CollectMemoryStatistics builds the list afresh on each call, from
 * the class table, then the display's terrain view, then the interpreter's own counters. One
 * operator writes the list as text lines, the other hands each entry to a script procedure. The
 * counters are only read here; the classes they belong to keep them up to date.
 */
#include "graphics/memory_statistics.h"

#include <algorithm>
#include <cstdio>

#include "graphics/armies_live_bytes.h"
#include "graphics/magic_live_bytes.h"
#include "graphics/cities_live_bytes.h"
#include "graphics/sound_live_bytes.h"
#include "graphics/display.h"
#include "graphics/font.h"
#include "graphics/graphic_page.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "graphics/kel.h"
#include "graphics/kel_player.h"

namespace qorse {

namespace {

// The classes' counters in table order; null where the class has no counter yet (its
// objects are not built, or are kept by a part that does not count them).
struct ClassCounter {
    const char* label;
    // Points at the live counter itself, so each collection reads the current value.
    const int64_t* bytes;
};

// The position in this array is the position scripts see, so a new row shifts all rows after it.
const ClassCounter kClassCounters[] = {
    {"GraphicPage", &live_bytes::graphic_page},
    {"Doodad", &live_bytes::doodad},
    {"XYWH", &live_bytes::xywh},
    {"Button", &live_bytes::button},
    {"ButtonFrame", &live_bytes::button_frame},
    {"Font", &live_bytes::font},
    {"EditBox", nullptr},
    {"Slider", nullptr},
    {"BarGraph", nullptr},
    {"Container", nullptr},
    {"Crop", &live_bytes::crop},
    {"Remap", &live_bytes::remap},
    {"Tree", nullptr},
    {"TickAlarm", nullptr},
    {"TurnAlarm", nullptr},
    {"EventAlarm", nullptr},
    {"MoveAlarm", nullptr},
    {"DiscoverAlarm", nullptr},
    {"ChampionBrain", nullptr},
    {"Army", &live_bytes::army},
    {"Building", &live_bytes::building},
    {"BuildingRequirements", &live_bytes::building_requirements},
    {"BuildingInfo", &live_bytes::building_info},
    {"City", &live_bytes::city},
    {"CityMod", &live_bytes::city_mod},
    {"Follower", nullptr},
    {"Kel", &live_bytes::kel},
    {"KelPlayer", &live_bytes::kel_player},
    {"Missile", &live_bytes::missile},
    {"PathIndicator", nullptr},
    {"SpellDef", &live_bytes::spell_def},
    {"UnitType", &live_bytes::unit_type},
    {"UnitModifier", &live_bytes::unit_modifier},
    {"Artifact", &live_bytes::artifact},
    {"ArtifactType", &live_bytes::artifact_type},
    {"TerrainSound", &live_bytes::terrain_sound},
    {"SoundFX (filenames)", &live_bytes::sound_fx_names},
    {"SoundList", &live_bytes::sound_list},
    {"Sound (raw data)", &live_bytes::sound_raw},
};
// Catches a row added or dropped by accident: 39 classes, the terrain view and the interpreter's
// counters make up the 49 entries the header promises.
static_assert(std::size(kClassCounters) == 39);

// The terrain view's counter (the bytes of the display's view and its vertex grid).
constexpr const char* kTerrainViewLabel = "SS3D";

// Counters are 64-bit but scripts get 32-bit integers. A count of 3000000000 is reported as
// 2147483647 instead of wrapping to a negative number.
int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void op_memorystatistics(Interpreter& in) {
    for (const MemoryStatistic& s : CollectMemoryStatistics(in)) {
        char line[64];
        // The label is padded to 30 characters and the number right-aligned in 10, so the equals
        // signs line up; snprintf cuts a longer line to the buffer.
        std::snprintf(line, sizeof line, "%-30s=%10d", s.label, static_cast<int>(s.value));
        in.WriteOutput(line);
    }
}

void op_enummemorystatistics(Interpreter& in) {
    const ScriptObject proc = in.Pop();
    if (!proc.is_proc()) {
        in.RaiseCode(kErrInvalidType);
        return;
    }
    // The whole list is collected before the first call, so objects the procedure creates or frees
    // do not alter the values still to come.
    for (const MemoryStatistic& s : CollectMemoryStatistics(in)) {
        // The label goes below the value, so the procedure finds the value on top of the stack.
        in.Push(in.NewStringFrom(s.label));
        in.PushInt(s.value);
        in.Execute(proc);
        // Checked after each run of the procedure; ending early leaves the remaining statistics
        // unvisited.
        if (in.LoopShouldEnd() || in.stop_flag) break;
    }
}

constexpr OperatorEntry kMemoryStatisticsOperators[] = {
    {"memorystatistics", op_memorystatistics},
    {"enummemorystatistics", op_enummemorystatistics},
};

}  // namespace

std::vector<MemoryStatistic> CollectMemoryStatistics(Interpreter& in) {
    std::vector<MemoryStatistic> out;
    for (const ClassCounter& c : kClassCounters) out.push_back({c.label, c.bytes ? Clamp(*c.bytes) : 0});
    const Display* display = DisplayOf(in);
    // Without a display the row stays, with value 0, so the rows after it keep their places.
    out.push_back({kTerrainViewLabel, display ? display->terrain_view.byte_counter : 0});
    for (int i = 0; i < kMemCounterCount; ++i) out.push_back({kMemoryCounterLabels[i], Clamp(in.memory[static_cast<size_t>(i)])});
    return out;
}

std::span<const OperatorEntry> MemoryStatisticsOperators() { return kMemoryStatisticsOperators; }

}  // namespace qorse
