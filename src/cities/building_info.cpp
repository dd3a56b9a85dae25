/*
 * Keeps the two tables that scripts fill about buildings: descriptions found by faith, type and
 * level, and cost records found by type, faith and level. Create sets the room of a table and must
 * come first, because Add and Set refuse a new record when there is none left. A description's
 * animation is loaded only when GetKel asks for it: the record's procedure names a file for the
 * zoom mode, and the handle and mode are stored in the record. Both tables also keep shared byte
 * counters in step with their records.
 */
#include "cities/building_info.h"

#include <cstddef>
#include <new>
#include <string>

#include "app/app.h"
#include "graphics/cities_live_bytes.h"
#include "game/game.h"
#include "graphics/graphic_pool.h"
#include "graphics/graphics_host.h"
#include "graphics/kel.h"
#include "script/interpreter.h"

namespace qorse {

namespace {

// The position in this table is the BI_ data id: name is 0 and kel_file_proc is 5, as the
// constants in the header say. Moving an entry would change what scripts read and write.
constexpr DataIdField kBuildingInfoFields[] = {
    {static_cast<int32_t>(offsetof(BuildingInfo, name)), kDataString},
    {static_cast<int32_t>(offsetof(BuildingInfo, icon)), kDataInt32},
    {static_cast<int32_t>(offsetof(BuildingInfo, begin_turn_proc)), kDataObject},
    {static_cast<int32_t>(offsetof(BuildingInfo, combat_proc)), kDataObject},
    {static_cast<int32_t>(offsetof(BuildingInfo, sight_radius)), kDataInt32},
    {static_cast<int32_t>(offsetof(BuildingInfo, kel_file_proc)), kDataObject},
    {0, kDataEnd},
};

// Every type draws its single "BUILDING" sequence, except the eighth slot type, whose kel
// also carries the add-ons drawn over a city.
const char* const kBuildingSequence[] = {"BUILDING", nullptr};
const char* const kWallSequences[] = {"BUILDING", "SHIPYARD", "BLACKSMITH", "MISSILE", "STABLE", nullptr};

const SequenceNames* SequencesOf(int32_t type) {
    // Built on first use and kept until the program ends, so the returned pointers stay valid for
    // whoever holds them.
    static const SequenceNames single(kBuildingSequence);
    static const SequenceNames wall(kWallSequences);
    return type == 8 ? &wall : &single;
}

// The file the record's kel-file procedure names for the zoom mode; false when it names none.
bool KelFileName(BuildingInfo& info, Interpreter& in, int32_t zoom, std::string* name) {
    if (info.kel_file_proc.tag == 0) return false;
    // Only a procedure gets the four operands, with the level on top. For a plain value they would
    // be left on the stack under the result.
    if (info.kel_file_proc.is_proc()) {
        in.PushInt(zoom);
        in.PushInt(info.faith);
        in.PushInt(info.faith_key);
        in.PushInt(info.level);
    }
    in.Execute(info.kel_file_proc);
    const ScriptObject result = in.Pop();
    if (!in.GetString(result)) return false;
    *name = std::string(in.StringText(result));
    return true;
}

}  // namespace

const DataIdField* BuildingInfoFields() { return kBuildingInfoFields; }

bool BuildingInfoList::Create(int32_t n) {
    if (n <= 0) return false;
    // The new list is had before the old one goes: a list the system refuses keeps the old.
    std::vector<BuildingInfo> fresh;
    try {
        fresh.assign(static_cast<size_t>(n), BuildingInfo{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    // From here nothing can fail, so the old records and their share of the byte counter may go.
    Destroy();
    records_ = std::move(fresh);
    // The whole capacity is counted at once, used or not: 10 records add 1080 bytes.
    live_bytes::building_info += static_cast<int64_t>(n) * kBuildingInfoRecordSize;
    count_ = 0;
    return true;
}

void BuildingInfoList::Destroy() {
    // The size is 0 after the clear, so a second call, such as the destructor's, subtracts
    // nothing.
    live_bytes::building_info -= static_cast<int64_t>(records_.size()) * kBuildingInfoRecordSize;
    records_.clear();
    count_ = 0;
}

int32_t BuildingInfoList::Add(const BuildingInfo& record) {
    // Without a list the size is 0, so this one test covers both a missing and a full table.
    if (static_cast<size_t>(count_) >= records_.size()) return -1;
    BuildingInfo& r = records_[static_cast<size_t>(count_)];
    r = record;
    // Find compares faith_key, so it is taken from faith here, whatever the passed record held in
    // it.
    r.faith_key = r.faith;
    return count_++;
}

int32_t BuildingInfoList::Find(int32_t faith, int32_t type, int32_t level) const {
    // Stops at count_, because the unused records are defaults and would match faith 0, type 0,
    // level 0. Of two records with the same key the earlier is found.
    for (int32_t i = 0; i < count_; ++i) {
        const BuildingInfo& r = records_[static_cast<size_t>(i)];
        if (r.faith_key == faith && r.type == type && r.level == level) return i;
    }
    return -1;
}

void BuildingInfoList::ReleaseGraphics(Game& game) {
    for (int32_t i = 0; i < count_; ++i) ReleaseKel(records_[static_cast<size_t>(i)], game);
}

int32_t BuildingInfoList::GetKel(BuildingInfo& info, Game& game, Interpreter& in, int32_t zoom) {
    std::string name;
    if (info.kel < 0) {
        if (!KelFileName(info, in, zoom, &name)) return -1;
        GraphicPool* pool = PoolOrNull(in);
        info.kel = pool ? pool->CreateKel(name.c_str(), SequencesOf(info.type)) : -1;
        // Set even when no kel was made; the negative handle is tested first, so the next call
        // still tries to load again.
        info.kel_zoom = zoom;
        return info.kel;
    }
    if (info.kel_zoom == zoom) return info.kel;
    // Another zoom mode: the same kel takes the other file; while that fails the old handle
    // stays, and the next call tries again.
    if (!KelFileName(info, in, zoom, &name) || !game.Kels || !game.Kels->ReloadKel(info.kel, name.c_str()))
        return -1;
    info.kel_zoom = zoom;
    return info.kel;
}

void BuildingInfoList::ReleaseKel(BuildingInfo& info, Game& game) {
    if (info.kel < 0 || !game.Kels) return;
    // The handle is kept and only the zoom mode is forgotten, so the next GetKel sees a different
    // mode and reloads into the same handle.
    if (game.Kels->UnloadKel(info.kel)) info.kel_zoom = -1;
}

bool BuildingRequirementsList::Create(int32_t n) {
    if (n <= 0) return false;
    std::vector<BuildingRequirements> fresh;
    try {
        // Room is reserved without making records, so size() counts only those that were set.
        // Appending up to n then moves nothing, and pointers from Find last until the table is
        // destroyed.
        fresh.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    Destroy();
    records_ = std::move(fresh);
    capacity_ = n;
    return true;
}

void BuildingRequirementsList::Destroy() {
    // Set counts each record as it is appended, so the size, not the capacity, is taken off.
    live_bytes::building_requirements -= static_cast<int64_t>(records_.size()) * kBuildingRequirementsRecordSize;
    records_.clear();
    capacity_ = 0;
}

BuildingRequirements* BuildingRequirementsList::Find(int32_t type, int32_t faith, int32_t level) {
    for (BuildingRequirements& r : records_)
        if (r.type == type && r.faith == faith && r.level == level) return &r;
    return nullptr;
}

const BuildingRequirements* BuildingRequirementsList::Find(int32_t type, int32_t faith, int32_t level) const {
    return const_cast<BuildingRequirementsList*>(this)->Find(type, faith, level);
}

bool BuildingRequirementsList::Set(const BuildingRequirements& record) {
    // Replacing a record works in a full table too and leaves the byte counter alone.
    if (BuildingRequirements* r = Find(record.type, record.faith, record.level)) {
        *r = record;
        return true;
    }
    if (static_cast<int32_t>(records_.size()) >= capacity_) return false;
    records_.push_back(record);
    live_bytes::building_requirements += kBuildingRequirementsRecordSize;
    return true;
}

}  // namespace qorse
